/*
 * Builds a screen on which the user picks a draft and competitors, starts a search and works
 * through a table of found terms. The model holds the state: the controls call its methods, and
 * its three signals lead back into showInputs, showResults and showStatus, which copy that state
 * into the widgets. These three can run any number of times, so showResults rebuilds the rows only
 * when their ids or order change and otherwise just sets the ticks. The constructor must create
 * the model, then the widgets, then the connections, since each step uses the one before. Chips
 * and rows are buttons that paint themselves with shared helpers.
 */
#include "search/views/KeywordOpportunityView.h"

#include "search/Tint.h"
#include "ui/views/AdaptiveGridLayout.h"
#include "ui/views/ElidingComboBox.h"
#include "ui/views/NumberField.h"
#include "ui/views/ScreenColumn.h"
#include "search/views/ViewHelpers.h"

#include "listing/views/ASCPullSheet.h"
#include "listing/views/PullFromASCButton.h"
#include "platform/CountText.h"
#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/views/BackgroundGradient.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/GlassCard.h"
#include "ui/views/ToggleSwitch.h"
#include "ui/views/PlainLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>

#include <qcoro/qcorotask.h>

using namespace SearchViews;

namespace {

// Width of the score, competitor count and frequency columns. The headings in buildResultsCard and
// the cells in OpportunityRow::paintEvent both use it, so a change moves them together.
constexpr int kNumberColumn = 50;
// Room for the check box left of the term, reserved in the heading line as well as in the rows.
constexpr int kCheckColumn = 24;

// A check box or circle drawn in place: filled with a check mark when on.
void paintCheck(QPainter &painter, const QRectF &box, bool on, bool round, const QPalette &palette) {
    // The caller's pen, brush and render hints come back at restore, so a paintEvent can go on
    // with the state it had.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = TextStyle::accent(palette);
    // Half the width turns the square into a circle, as the chips want it; rows pass false and get
    // corners of 3.
    const qreal radius = round ? box.width() / 2 : 3;
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawRoundedRect(box, radius, radius);
        QPen tick(palette.color(QPalette::HighlightedText), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        const auto w = box.width();
        // The points are fractions of the box width, so the mark scales with it: in a box of 15
        // they lie at (3.9, 7.8), (6.45, 10.5) and (11.4, 4.8) from the top left.
        painter.drawPolyline(QList<QPointF>{box.topLeft() + QPointF(w * 0.26, w * 0.52), box.topLeft() + QPointF(w * 0.43, w * 0.7),
                                            box.topLeft() + QPointF(w * 0.76, w * 0.32)});
    } else {
        painter.setPen(QPen(TextStyle::secondary(palette), 1.3));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen's width of 1.3. It keeps the whole stroke inside the box, so
        // the empty and the filled state have the same outer size.
        painter.drawRoundedRect(box.adjusted(0.65, 0.65, -0.65, -0.65), radius, radius);
    }
    painter.restore();
}

void paintFill(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

// Derived from the text colour, so the faint fill stands out from the background in light and dark
// palettes alike.
QColor neutralFill(const QPalette &palette) { return withAlpha(palette.color(QPalette::WindowText), 0.05); }

QPushButton *linkButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    tintButton(button, TextStyle::accent(button->palette()));
    return button;
}

QPushButton *borderedButton(const QString &text, const QString &symbol, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    // An empty symbol name leaves the button without an icon, as for "Select all" and "Select
    // none".
    if (!symbol.isEmpty()) button->setIcon(SymbolIcon::icon(symbol));
    return button;
}

QLabel *sectionTitle(const QString &text, QWidget *parent) { return textLabel(text, semibold(TextStyle::callout()), parent); }

// The sample clause under a term: at most two lines, cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString shown;
    for (int line = 0; line < 2; ++line) {
        auto textLine = layout.createLine();
        // createLine returns an invalid line once the text is used up, so a short text leaves the
        // loop after its first line.
        if (!textLine.isValid()) break;
        // The line is broken only when it gets its width; its start and length can't be read
        // before this.
        textLine.setLineWidth(width);
        const auto piece = text.mid(textLine.textStart(), textLine.textLength());
        // If the second line doesn't reach the end of the text, all that remains from its start is
        // shortened to one line. With 100 characters and breaks at 40 and 80, the first 40 stay as
        // they are and the other 60 are elided to the width.
        if (line == 1 && textLine.textStart() + textLine.textLength() < text.size())
            shown += QFontMetrics(font).elidedText(text.mid(textLine.textStart()), Qt::ElideRight, width);
        else
            shown += piece;
    }
    layout.endLayout();
    return shown;
}

}

// MARK: - CompetitorChip

CompetitorChip::CompetitorChip(const QString &text, bool on, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    // A checkable button flips its own state before it emits clicked. The model is told after
    // that, and showInputs then sets the state again from the model's selection.
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
}

// Twelve pixels around the text, but no less than 28: a font 14 high gives 28, one 20 high gives
// 32.
QSize CompetitorChip::sizeHint() const { return {240, std::max(28, fontMetrics().height() + 12)}; }
QSize CompetitorChip::minimumSizeHint() const { return {120, sizeHint().height()}; }

void CompetitorChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const auto accent = TextStyle::accent(palette());
    // Half a pixel of inset puts the one pixel focus outline below on whole pixels; the fill uses
    // the same rectangle so that the two edges coincide.
    paintFill(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, isChecked() ? withAlpha(accent, 0.12) : neutralFill(palette()));
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(accent, 0.6), 1));
        // paintFill has restored the painter's empty brush, so this draws just an outline and
        // leaves the fill visible.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const qreal side = 14;
    paintCheck(painter, QRectF(10, (height() - side) / 2, side, side), isChecked(), true, palette());
    painter.setPen(palette().color(QPalette::WindowText));
    // The circle covers 10 to 24, the text starts at 32 and 8 stay free at the right. A chip 240
    // wide thus has 200 for its text, the minimum of 120 leaves 80, and longer text is elided.
    const QRect textRect(32, 0, width() - 40, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

// MARK: - OpportunityRow

OpportunityRow::OpportunityRow(const KeywordOpportunity &opportunity, bool ticked, QWidget *parent)
    : QAbstractButton(parent), m_opportunity(opportunity) {
    setCheckable(true);
    setChecked(ticked);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The row paints the term itself and sets no button text, so this name is what a screen reader
    // has to go by.
    setAccessibleName(opportunity.term);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A layout asks a widget for heightForWidth only if its size policy says so. Without the flag,
    // a row would keep the height worked out for a width of 400 when the card is narrower or
    // wider.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The bounds are inclusive and tested from the top: 75 is purple, 74 and 50 are green, 49 and 25
// are blue, and 24 or less takes the secondary text colour.
QColor OpportunityRow::scoreColor(int score, const QPalette &palette) {
    if (score >= 75) return tintColor(Tint::Purple, palette);
    if (score >= 50) return tintColor(Tint::Green, palette);
    if (score >= 25) return tintColor(Tint::Blue, palette);
    return TextStyle::secondary(palette);
}

// At least 18, so the check box of 15 fits beside a small font too. heightForWidth and paintEvent
// both start from this value, which keeps the reserved and the painted height in step.
int OpportunityRow::lineHeight() const { return std::max(TextStyle::lineHeight(TextStyle::callout()), 18); }

QSize OpportunityRow::sizeHint() const { return {400, heightForWidth(400)}; }

int OpportunityRow::heightForWidth(int width) const {
    // Padding of 8 above and below the term: a line of 18 gives 34. A sample clause with a line
    // spacing of 14 adds 3 and then 14 or 28, which makes 51 or 65.
    int height = 8 + lineHeight() + 8;
    if (m_opportunity.sampleContext.isEmpty()) return height;
    // One line of the sample clause, or two when it wraps (it is cut after two).
    const QFontMetrics context(caption2());
    const int textWidth = std::max(40, width - 8 - 32);
    const int lines = context.horizontalAdvance(m_opportunity.sampleContext) > textWidth ? 2 : 1;
    return height + 3 + lines * context.lineSpacing();
}

// Leaves the sample clause out: the minimum holds the term line and its padding.
QSize OpportunityRow::minimumSizeHint() const { return {240, 16 + lineHeight()}; }

void OpportunityRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const auto accent = TextStyle::accent(palette());
    paintFill(painter, QRectF(rect()), 8, isChecked() ? withAlpha(accent, 0.08) : neutralFill(palette()));
    if (hasFocus()) {
        painter.setPen(QPen(withAlpha(accent, 0.6), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    const QFont termFont = [] {
        QFont font = TextStyle::callout();
        font.setWeight(QFont::Medium);
        return font;
    }();
    const int lineHeight = this->lineHeight();
    const QRect line(8, 8, width() - 16, lineHeight);
    paintCheck(painter, QRectF(line.left() + 4, line.center().y() - 7.5, 15, 15), isChecked(), false, palette());

    // Measured from the right edge: three columns and the two gaps of 8 between them. In a row 400
    // wide, line.right() is 391, so the numbers start at 225, 283 and 341 and the term gets 177
    // from 40 on. At the minimum width of 240 the term still has 17.
    const int numbersLeft = line.right() - 3 * kNumberColumn - 2 * 8;
    const QRect termRect(line.left() + kCheckColumn + 8, line.top(), numbersLeft - 8 - (line.left() + kCheckColumn + 8), lineHeight);
    // The term is elided below with the metrics of this same font. The widget's own fontMetrics()
    // could cut it at the wrong place.
    painter.setFont(termFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(termRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(termFont).elidedText(m_opportunity.term, Qt::ElideRight, termRect.width()));

    painter.setFont(monospacedDigits(TextStyle::callout()));
    // The order has to match the headings Score, Comps and Freq in buildResultsCard. Only the
    // first value is coloured by its size.
    const int values[] = {m_opportunity.score, m_opportunity.competitorCount, m_opportunity.frequency};
    for (int i = 0; i < 3; ++i) {
        const QRect cell(numbersLeft + i * (kNumberColumn + 8), line.top(), kNumberColumn, lineHeight);
        painter.setPen(i == 0 ? scoreColor(values[i], palette()) : TextStyle::secondary(palette()));
        painter.drawText(cell, Qt::AlignVCenter | Qt::AlignRight, QString::number(values[i]));
    }

    if (m_opportunity.sampleContext.isEmpty()) return;
    const QFont contextFont = caption2();
    const int left = line.left() + 32;
    // Starts below the term line and leaves 6 free at the bottom. With a term line of 18 and a row
    // 65 high it begins at 28 and is 31 high, enough for two lines of 14.
    const QRect contextRect(left, line.bottom() + 3, width() - 8 - left, height() - line.bottom() - 3 - 6);
    QColor tertiary = TextStyle::secondary(palette());
    // Scales the alpha the colour already has instead of replacing it: 0.6 becomes 0.42, and an
    // opaque colour gets 0.7.
    tertiary.setAlphaF(tertiary.alphaF() * 0.7);
    painter.setFont(contextFont);
    painter.setPen(tertiary);
    // twoLines measures with the width of this rectangle and joins its two lines without a line
    // break, so word wrap is needed here to part them again.
    painter.drawText(contextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     twoLines(m_opportunity.sampleContext, contextFont, contextRect.width()));
}

// MARK: - KeywordOpportunityView

KeywordOpportunityView::KeywordOpportunityView(ObjectStore &store, const Clock &clock, QWidget *parent)
    : QWidget(parent), m_store(store), m_clock(clock) {
    // Has to exist before build, because buildFilters reads its values and the buttons connect to
    // it.
    m_model = new KeywordOpportunityModel(store, clock, this);
    build();
    connect(m_model, &KeywordOpportunityModel::inputsChanged, this, &KeywordOpportunityView::showInputs);
    connect(m_model, &KeywordOpportunityModel::resultsChanged, this, &KeywordOpportunityView::showResults);
    connect(m_model, &KeywordOpportunityModel::statusChanged, this, &KeywordOpportunityView::showStatus);
    // The signals tell only of later changes, so the first state is put in by hand. showInputs is
    // also what fills the draft row and the competitor area, which build leaves empty.
    showInputs();
    showResults();
    showStatus();
}

void KeywordOpportunityView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Runs at each show event and not just the first, so the model also hears of it when the user
    // returns to this screen.
    m_model->appear(SidebarSelectionStore::shared());
}

QList<CompetitorChip *> KeywordOpportunityView::chips() const { return m_chips; }
QList<OpportunityRow *> KeywordOpportunityView::rows() const { return m_rows; }
QWidget *KeywordOpportunityView::statusCard() const { return m_statusCard; }
QWidget *KeywordOpportunityView::resultsCard() const { return m_resultsCard; }

void KeywordOpportunityView::build() {
    auto *column = ScreenColumn::make(this, 20);
    auto *content = column->parentWidget();

    column->addWidget(new FeatureHeader(
        QStringLiteral("Keyword Opportunity"),
        QStringLiteral("Find every term competitors lean on that your metadata doesn't mention. Save the winners, ignore the rest."),
        QStringLiteral("sparkle.magnifyingglass"), content));
    column->addWidget(buildInputsCard());

    // The card keeps its place between inputs and results; showStatus makes it visible only while
    // the model has a status.
    m_statusCard = spacedCard(20, 8, content);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addWidget(iconLabel(QStringLiteral("info.circle"), TextStyle::secondary(palette()), 16, m_statusCard), 0, Qt::AlignTop);
    m_statusText = PlainLabel::wrapping(QString(), TextStyle::body(), m_statusCard, true);   // may quote a service's answer
    m_statusText->setWordWrap(true);
    m_statusText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusRow->addWidget(m_statusText, 1);
    m_statusCard->contentLayout()->addLayout(statusRow);
    column->addWidget(m_statusCard);

    column->addWidget(buildResultsCard());
    column->addStretch(1);
}

GlassCard *KeywordOpportunityView::buildInputsCard() {
    auto *inputs = spacedCard(20, 12, this);
    auto *layout = inputs->contentLayout();

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(iconLabel(QStringLiteral("tray.fill"), TextStyle::accent(palette()), 16, inputs));
    title->addWidget(textLabel(QStringLiteral("Inputs"), TextStyle::headline(), inputs));
    title->addStretch(1);
    m_competitorCount = secondaryLabel(QString(), TextStyle::caption(), inputs);
    title->addWidget(m_competitorCount);
    layout->addLayout(title);

    // An empty place that buildDraftRow fills later. It has to be part of the card's layout by
    // then, because buildDraftRow takes the parent of its widgets from the area's parentWidget(),
    // which is null for a layout that isn't installed.
    m_draftArea = new QVBoxLayout;
    m_draftArea->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_draftArea);
    layout->addWidget(divider(inputs));

    layout->addWidget(sectionTitle(QStringLiteral("Compare against"), inputs));
    // Filled in the same way by buildCompetitorArea, with either a hint or the links and chips.
    m_competitorArea = new QVBoxLayout;
    m_competitorArea->setContentsMargins(0, 0, 0, 0);
    m_competitorArea->setSpacing(8);
    layout->addLayout(m_competitorArea);
    layout->addWidget(divider(inputs));

    layout->addWidget(sectionTitle(QStringLiteral("Filters"), inputs));
    layout->addWidget(buildFilters());

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_runButton = new QPushButton(QStringLiteral("Find opportunities"), inputs);
    makeProminent(m_runButton);
    // The palette is read after makeProminent, so if that changes the text colour, the icon
    // follows it.
    m_runButton->setIcon(SymbolIcon::icon(QStringLiteral("sparkles"), m_runButton->palette().color(QPalette::ButtonText)));
    m_runButton->setDefault(true);
    // findOpportunities is a coroutine, and QCoro::connect takes its task without blocking the
    // click. The callback is empty because the view is refreshed through the model's signals.
    connect(m_runButton, &QPushButton::clicked, this, [this] { QCoro::connect(m_model->findOpportunities(), this, [] {}); });
    actions->addWidget(m_runButton);
    m_clearButton = new QPushButton(QStringLiteral("Clear"), inputs);
    connect(m_clearButton, &QPushButton::clicked, m_model, &KeywordOpportunityModel::clearResults);
    actions->addWidget(m_clearButton);
    actions->addStretch(1);
    layout->addLayout(actions);
    return inputs;
}

QWidget *KeywordOpportunityView::buildFilters() {
    auto *filters = new QWidget(this);
    auto *rows = new QVBoxLayout(filters);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);

    auto *switches = new QHBoxLayout;
    switches->setSpacing(8);
    // Creates a switch, stores it in the member passed by reference and ties it to one of the
    // model's setters. The state is set before the connection, so the starting value isn't sent
    // back to the model.
    const auto addSwitch = [&](ToggleSwitch *&toggle, const QString &label, bool on, void (KeywordOpportunityModel::*set)(bool)) {
        toggle = new ToggleSwitch(filters);
        toggle->setChecked(on);
        toggle->setAccessibleName(label);
        connect(toggle, &ToggleSwitch::toggled, m_model, set);
        switches->addWidget(toggle);
        switches->addWidget(textLabel(label, TextStyle::body(), filters));
        switches->addSpacing(12);
    };
    addSwitch(m_bigrams, QStringLiteral("Two-word phrases"), m_model->includeBigrams(), &KeywordOpportunityModel::setIncludeBigrams);
    addSwitch(m_trigrams, QStringLiteral("Three-word phrases"), m_model->includeTrigrams(), &KeywordOpportunityModel::setIncludeTrigrams);
    switches->addStretch(1);
    switches->addWidget(secondaryLabel(QStringLiteral("Min length"), TextStyle::caption(), filters));
    m_minLength = new NumberField(0, filters);
    // The range comes before the value, so that the value is judged against the right limits, and
    // the connection comes last, so that neither call reaches the model. int() then drops any
    // fraction: 3.9 becomes 3.
    m_minLength->setRange(KeywordOpportunityModel::minimumWordLength, KeywordOpportunityModel::maximumWordLength);
    m_minLength->setValue(m_model->minWordLength());
    m_minLength->setFont(monospacedDigits(TextStyle::body()));
    m_minLength->setAccessibleName(QStringLiteral("Min length"));
    connect(m_minLength, &NumberField::valueChanged, m_model, [this](double value) { m_model->setMinWordLength(int(value)); });
    switches->addWidget(m_minLength);
    rows->addLayout(switches);
    rows->addWidget(NumberField::problemLine(m_minLength, filters));

    auto *countryRow = new QHBoxLayout;
    countryRow->setSpacing(8);
    countryRow->addWidget(secondaryLabel(QStringLiteral("Country"), TextStyle::caption(), filters));
    m_countryPicker = new QComboBox(filters);
    m_countryPicker->setMinimumWidth(100);
    m_countryPicker->setAccessibleName(QStringLiteral("Country"));
    // Filled before the connection below: the first entry added moves the current index from -1 to
    // 0, and that would overwrite the model's country with the first one in the list.
    for (const auto &[label, code] : KeywordOpportunities::countries()) m_countryPicker->addItem(label, code);
    connect(m_countryPicker, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setCountry(m_countryPicker->itemData(index).toString()); });
    countryRow->addWidget(m_countryPicker);
    countryRow->addStretch(1);
    rows->addLayout(countryRow);
    return filters;
}

void KeywordOpportunityView::buildDraftRow() {
    removeLayoutItems(m_draftArea);
    // The branch without drafts creates no picker, and showInputs tests this pointer before it
    // fills one.
    m_draftPicker = nullptr;
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *host = m_draftArea->parentWidget();
    // Makes a draft that has just been pulled the selected one; both variants of the button get
    // it.
    const auto onImport = [this](const PersistentId &draft) { m_model->setSelectedDraftID(draft); };
    if (m_model->drafts().isEmpty()) {
        auto *empty = secondaryLabel(QStringLiteral("No drafts yet — pull a live App Store listing to mine for opportunities."),
                                     TextStyle::body(), host);
        empty->setWordWrap(true);
        row->addWidget(empty, 1);
        row->addWidget(new PullFromASCButton(m_store, m_clock, QStringLiteral("Pull from App Store Connect"), false, onImport, host));
    } else {
        auto *label = textLabel(QStringLiteral("Your draft"), TextStyle::body(), host);
        label->setFixedWidth(90);
        row->addWidget(label);
        m_draftPicker = new ElidingComboBox(host);
        m_draftPicker->setAccessibleName(QStringLiteral("Your draft"));
        // Sizes the picker for 24 characters instead of its longest entry, so a long draft name
        // can't widen the card.
        m_draftPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_draftPicker->setMinimumContentsLength(24);
        // activated is emitted for the user's choice only, not when showInputs sets the index. The
        // index works as a position in drafts() because showInputs adds the entries in that order.
        connect(m_draftPicker, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && index < m_model->drafts().size()) m_model->setSelectedDraftID(m_model->drafts()[index].id);
        });
        row->addWidget(m_draftPicker, 1);
        row->addWidget(new PullFromASCButton(m_store, m_clock, QStringLiteral("Pull from App Store Connect"), true, onImport, host));
    }
    m_draftArea->addLayout(row);
    // Lets showInputs tell whether the row on screen is the one for no drafts or the one with the
    // picker.
    m_draftRowDrafts = int(m_model->drafts().size());
}

void KeywordOpportunityView::buildCompetitorArea() {
    removeLayoutItems(m_competitorArea);
    // The old chips have just been taken out of the area. Emptying the list before the early
    // return below means that chips() has none to offer while the hint is shown.
    m_chips.clear();
    auto *host = m_competitorArea->parentWidget();
    if (m_model->competitors().isEmpty()) {
        auto *hint = new QLabel(QStringLiteral("Track some apps in <b>Competitor Spy</b> first — their descriptions are the data source."), host);
        hint->setTextFormat(Qt::RichText);
        hint->setFont(TextStyle::caption());
        hint->setWordWrap(true);
        TextStyle::makeSecondary(hint);
        m_competitorArea->addWidget(hint);
        return;
    }
    auto *links = new QHBoxLayout;
    links->setSpacing(4);
    auto *all = linkButton(QStringLiteral("Select all"), host);
    connect(all, &QPushButton::clicked, m_model, &KeywordOpportunityModel::selectAllCompetitors);
    auto *none = linkButton(QStringLiteral("Clear"), host);
    connect(none, &QPushButton::clicked, m_model, &KeywordOpportunityModel::clearCompetitors);
    links->addWidget(all);
    links->addWidget(none);
    links->addStretch(1);
    m_competitorArea->addLayout(links);

    auto *grid = new QWidget(host);
    auto *gridLayout = new AdaptiveGridLayout(240, 100000, 6, grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    for (const auto &competitor : m_model->competitors()) {
        auto *chip = new CompetitorChip(KeywordOpportunityModel::chipText(competitor), m_model->isCompetitorSelected(competitor.id), grid);
        // The id is copied for the lambda, since the loop variable refers to an entry of the
        // model's list and is gone by the time of a click.
        const auto id = competitor.id;
        connect(chip, &CompetitorChip::clicked, m_model, [this, id] { m_model->toggleCompetitor(id); });
        gridLayout->addWidget(chip);
        m_chips.append(chip);
    }
    m_competitorArea->addWidget(grid);
}

void KeywordOpportunityView::showInputs() {
    const auto &drafts = m_model->drafts();
    const auto &competitors = m_model->competitors();
    m_competitorCount->setText(QStringLiteral("Competitors: %1").arg(competitors.size()));

    // The row is rebuilt only when drafts appear or run out, or when the count is negative. Going
    // from 0 to 3 drafts swaps the hint for the picker; going from 3 to 5 keeps the picker and
    // just refills it below.
    if ((m_draftRowDrafts == 0) != drafts.isEmpty() || m_draftRowDrafts < 0) buildDraftRow();
    if (m_draftPicker) {
        // Clearing and refilling moves the current index several times; the blocker keeps those
        // steps from reaching listeners.
        const QSignalBlocker blocker(m_draftPicker);
        m_draftPicker->clear();
        for (const auto &draft : drafts) m_draftPicker->addItem(KeywordOpportunityModel::draftEntryText(draft));
        m_draftRowDrafts = int(drafts.size());
        const auto shown = m_model->selectedDraft();
        for (int i = 0; i < drafts.size(); ++i)
            if (shown && drafts[i].id == shown->id) m_draftPicker->setCurrentIndex(i);
    }

    // Chips are rebuilt when the competitors change; a click only updates their state.
    bool same = m_chips.size() == competitors.size() && !competitors.isEmpty();
    // Compares the texts position by position, so a new name or a new order also leads to a
    // rebuild. An empty list never counts as the same, which brings up the hint.
    for (int i = 0; same && i < competitors.size(); ++i)
        same = m_chips[i]->text() == KeywordOpportunityModel::chipText(competitors[i]);
    if (!same || (competitors.isEmpty() && m_competitorArea->count() == 0)) buildCompetitorArea();
    // Needed even without a rebuild, as "Select all" and "Clear" change the selection in the model
    // alone. setChecked emits no clicked, so this doesn't toggle the selection back.
    for (int i = 0; i < m_chips.size() && i < competitors.size(); ++i)
        m_chips[i]->setChecked(m_model->isCompetitorSelected(competitors[i].id));

    // This picker reports through currentIndexChanged, which fires for changes made by code too.
    // Unblocked, the line below would call setCountry from within a refresh.
    const QSignalBlocker countryBlocker(m_countryPicker);
    // findData returns -1 for a country that isn't in the list; the first entry is shown then,
    // while the model keeps its value.
    m_countryPicker->setCurrentIndex(std::max(0, m_countryPicker->findData(m_model->country())));
    // Repeated in showResults, so the button follows both signals.
    ScreenColumn::setEnabledKeepingPlace(m_runButton, m_model->canRun());
}

GlassCard *KeywordOpportunityView::buildResultsCard() {
    m_resultsCard = spacedCard(20, 12, this);
    auto *layout = m_resultsCard->contentLayout();

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(iconLabel(QStringLiteral("lightbulb.fill"), tintColor(Tint::Yellow, palette()), 16, m_resultsCard));
    m_resultsCountLabel = textLabel(QString(), TextStyle::headline(), m_resultsCard);
    header->addWidget(m_resultsCountLabel);
    header->addSpacing(8);
    m_selectedCount = secondaryLabel(QString(), TextStyle::caption(), m_resultsCard);
    header->addWidget(m_selectedCount);
    header->addStretch(1);
    header->addWidget(secondaryLabel(QStringLiteral("Sort by"), TextStyle::caption(), m_resultsCard));
    m_sortPicker = new QComboBox(m_resultsCard);
    m_sortPicker->setAccessibleName(QStringLiteral("Sort by"));
    // The enum value travels as item data, so neither the connection below nor showResults depends
    // on the order of the entries.
    for (const auto sortBy : KeywordOpportunities::allSortCases())
        m_sortPicker->addItem(KeywordOpportunities::rawValue(sortBy), int(sortBy));
    connect(m_sortPicker, &QComboBox::activated, this,
            [this](int index) { m_model->setSortBy(KeywordOpportunities::SortBy(m_sortPicker->itemData(index).toInt())); });
    header->addWidget(m_sortPicker);
    layout->addLayout(header);

    auto *columns = new QHBoxLayout;
    columns->setContentsMargins(8, 0, 8, 0);
    columns->setSpacing(8);
    const QFont columnFont = semibold(TextStyle::caption());
    columns->addSpacing(kCheckColumn);
    // The stretch of 1 gives the term all the width left over and pushes the number headings to
    // the right edge, where the rows paint their numbers.
    columns->addWidget(secondaryLabel(QStringLiteral("Term"), columnFont, m_resultsCard), 1);
    for (const auto *title : {"Score", "Comps", "Freq"}) {
        auto *label = secondaryLabel(QString::fromLatin1(title), columnFont, m_resultsCard);
        label->setFixedWidth(kNumberColumn);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        columns->addWidget(label);
    }
    layout->addLayout(columns);

    // Stays empty until showResults adds an OpportunityRow for each result.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setSpacing(4);
    layout->addLayout(m_rowsLayout);
    layout->addSpacing(4);
    layout->addWidget(divider(m_resultsCard));
    layout->addSpacing(4);

    // The actions wrap into a second row when the card gets narrow.
    auto *actions = new FlowLayout(nullptr, 8);
    // The flow layout has no parent yet when the buttons are added to it, so they are created as
    // children of the card.
    auto *all = borderedButton(QStringLiteral("Select all"), {}, m_resultsCard);
    connect(all, &QPushButton::clicked, m_model, &KeywordOpportunityModel::selectAllResults);
    auto *none = borderedButton(QStringLiteral("Select none"), {}, m_resultsCard);
    connect(none, &QPushButton::clicked, m_model, &KeywordOpportunityModel::selectNoResults);
    auto *copy = borderedButton(QStringLiteral("Copy CSV"), QStringLiteral("doc.on.clipboard"), m_resultsCard);
    connect(copy, &QPushButton::clicked, m_model, [this] { m_model->copyCSV(); });
    m_appendButton = borderedButton(QStringLiteral("Append to draft keywords field"), QStringLiteral("text.append"), m_resultsCard);
    connect(m_appendButton, &QPushButton::clicked, m_model, &KeywordOpportunityModel::appendToDraftKeywords);
    m_saveButton = borderedButton(QStringLiteral("Save selected as Keywords"), QStringLiteral("bookmark.fill"), m_resultsCard);
    makeProminent(m_saveButton);
    // Replaces the icon from borderedButton by one in the button's text colour, read after
    // makeProminent as for the run button.
    m_saveButton->setIcon(SymbolIcon::icon(QStringLiteral("bookmark.fill"), m_saveButton->palette().color(QPalette::ButtonText)));
    connect(m_saveButton, &QPushButton::clicked, m_model, &KeywordOpportunityModel::saveSelectedAsKeywords);
    for (auto *button : {all, none, copy, m_appendButton, m_saveButton}) actions->addWidget(button);
    layout->addLayout(actions);
    return m_resultsCard;
}

void KeywordOpportunityView::showResults() {
    const auto &results = m_model->opportunities();
    // Without results the whole card goes, and the "Clear" button of the inputs card with it.
    m_resultsCard->setVisible(!results.isEmpty());
    m_clearButton->setVisible(!results.isEmpty());
    m_runButton->setText(m_model->isRunning() ? QStringLiteral("Scanning…") : QStringLiteral("Find opportunities"));
    ScreenColumn::setEnabledKeepingPlace(m_runButton, m_model->canRun());
    m_resultsCountLabel->setText(CountText::counted(results.size(), QStringLiteral("opportunity"), QStringLiteral("opportunities")));
    m_selectedCount->setText(QStringLiteral("Selected: %1").arg(m_model->selected().size()));
    // Emits no activated, so showing the model's order doesn't set it once more.
    m_sortPicker->setCurrentIndex(m_sortPicker->findData(int(m_model->sortBy())));
    // Appending needs a draft to write to as well as a selection; saving needs just the selection.
    m_appendButton->setEnabled(!m_model->selected().isEmpty() && m_model->selectedDraft().has_value());
    m_saveButton->setEnabled(!m_model->selected().isEmpty());

    const auto table = m_model->sortedOpportunities();
    // The rows are kept while ids and order stay the same, so a tick changes only the check marks
    // and leaves the keyboard focus where it is. A new sort order gives, say, ids 2, 1, 3 instead
    // of 1, 2, 3 and rebuilds the table at the first difference.
    bool sameOrder = m_rows.size() == table.size();
    for (int i = 0; sameOrder && i < table.size(); ++i) sameOrder = m_rows[i]->opportunity().id == table[i].id;
    if (!sameOrder) {
        removeLayoutItems(m_rowsLayout);
        m_rows.clear();
        for (const auto &opportunity : table) {
            // Created without a tick, because the loop at the end sets the ticks of old and new
            // rows alike.
            auto *row = new OpportunityRow(opportunity, false, m_resultsCard);
            const auto id = opportunity.id;
            // The row knows its result by a copied id and not by its position, which another sort
            // order would change.
            connect(row, &OpportunityRow::clicked, m_model, [this, id] { m_model->toggleSelection(id); });
            m_rowsLayout->addWidget(row);
            m_rows.append(row);
        }
    }
    // The model has the last word: a clicked row has already flipped its own tick, and this sets
    // it to what the selection says.
    for (auto *row : m_rows) row->setChecked(m_model->selected().contains(row->opportunity().id));
}

void KeywordOpportunityView::showStatus() {
    const auto status = m_model->status();
    // Presence decides, not length: a status that is set but empty still shows the card. Without
    // one the card is hidden and its text emptied, so no old message is left in it.
    m_statusCard->setVisible(status.has_value());
    m_statusText->setText(status.value_or(QString()));
}
