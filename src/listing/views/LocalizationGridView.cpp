/*
 * Shows one draft as a matrix of locales by fields that can be edited in place, with summary
 * tiles, a draft picker and a row for adding locales. Typing in a GridCell writes to the model;
 * the model's changed signal runs LocalizationGridView::sync, which writes the current values back
 * to the widgets. rebuildMatrix keeps the existing cells while the draft and its rows stay the
 * same, so the editor in use survives. Focus takes its own path, from the application's
 * focusChanged signal through syncFocus to the highlighted cell. The model is flushed when the
 * view hides and when it is destroyed.
 */
#include "listing/views/LocalizationGridView.h"

#include "listing/LocaleLabels.h"
#include "listing/views/ListingWidgets.h"
#include "store/ObjectStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/ElidingComboBox.h"
#include "ui/views/GlassCard.h"
#include "ui/views/SymbolLabel.h"
#include "ui/views/TextStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString wastedSentence =
    QStringLiteral("Some words also appear in name/subtitle \u2014 Apple already indexes those, so they're wasting budget.");

QFont gridCaption(QFont::Weight weight = QFont::Normal) {
    QFont font = TextStyle::caption();
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.9));
    font.setWeight(weight);
    return font;
}

// A fifth larger than body text, so a 13 point body gives 15.6.
QFont title3(QFont::Weight weight = QFont::Normal) {
    QFont font = TextStyle::body();
    font.setPointSizeF(font.pointSizeF() * 1.2);
    font.setWeight(weight);
    return font;
}

QColor dividerColour(const QPalette &palette, qreal alpha) {
    return ListingColors::withAlpha(palette.color(QPalette::WindowText), 0.12 * alpha / 0.4);
}

QColor toneColor(LocalizationGridModel::CounterTone tone, const QPalette &palette) {
    switch (tone) {
    case LocalizationGridModel::CounterTone::over: return ListingColors::red(palette);
    case LocalizationGridModel::CounterTone::warning: return ListingColors::orange(palette);
    // Leaves the switch for the return below, which also covers a value outside the enum. With no
    // default label, the compiler can warn when a new tone is added but not handled.
    case LocalizationGridModel::CounterTone::secondary: break;
    }
    return TextStyle::secondary(palette);
}

// A cell with a trailing divider, optionally a bottom one and a fill.
class LinedCell : public QWidget {
public:
    LinedCell(QWidget *parent, bool bottom = false) : QWidget(parent), m_bottom(bottom) {}
    void setFill(const QColor &fill) {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        if (m_fill.isValid()) painter.fillRect(rect(), m_fill);
        painter.setPen(dividerColour(palette(), 0.4));
        // The last pixel column is width() - 1; a line at width() would fall outside the widget
        // and not show.
        painter.drawLine(width() - 1, 0, width() - 1, height());
        if (m_bottom) painter.drawLine(0, height() - 1, width(), height() - 1);
    }

private:
    bool m_bottom;
    // Invalid until setFill is called. The fill is then skipped, so a locale cell lets the row's
    // stripe show through.
    QColor m_fill;
};

// The matrix: on the window background, rounded and outlined.
class MatrixFrame : public QWidget {
public:
    explicit MatrixFrame(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Half of the 0.5 pen width, which keeps the outline within the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
        painter.fillPath(path, palette().color(QPalette::Window));
        painter.setPen(QPen(dividerColour(palette(), 0.4), 0.5));
        painter.drawPath(path);
    }
};

class LegendDot : public QWidget {
public:
    // The fixed square size is what makes the ellipse drawn over rect() a circle.
    LegendDot(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_color);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(rect());
    }

private:
    QColor m_color;
};

}

// MARK: - Cells

GridCell::GridCell(LocalizationGridModel &model, LocalizationGridModel::LocaleRow row, ListingField field, QWidget *parent)
    : QWidget(parent), m_model(model), m_row(std::move(row)), m_field(field) {
    const auto column = LocalizationGridModel::column(field);
    // The width comes from the column and the height is shared by all rows, so cells line up
    // without their contents being measured.
    setFixedSize(column.width, LocalizationGridModel::rowHeight());
    setObjectName(QStringLiteral("gridCell"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 5);
    layout->setSpacing(2);

    if (!column.isMultiline) {
        auto *edit = new QLineEdit(this);
        edit->setFrame(false);
        edit->setPlaceholderText(column.placeholder);
        edit->setFont(TextStyle::callout());
        // The cell paints its own focus border, so the native macOS ring would be a second one
        // around the editor.
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);
        QPalette palette = edit->palette();
        // Lets the tint that the cell paints for focus, wasted words or excess length show behind
        // the text.
        palette.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(palette);
        // textEdited fires for user edits and not for setText, so sync() can write into this
        // editor without the text coming back to the model.
        connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setValue(m_field, m_row, text); });
        m_editor = edit;
        layout->addWidget(edit);
        layout->addStretch(1);
    } else {
        auto *edit = new QPlainTextEdit(this);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setPlaceholderText(column.placeholder);
        edit->setFont(TextStyle::callout());
        // Tab moves on to the next widget instead of putting a tab character into the text.
        edit->setTabChangesFocus(true);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Removes the document's built-in margin, so the text starts at the cell's own margins and
        // the height below needs to allow only for lines.
        edit->document()->setDocumentMargin(0);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(palette);
        edit->viewport()->setAutoFillBackground(false);
        // Four lines show; longer texts scroll inside the cell.
        edit->setFixedHeight(QFontMetrics(edit->font()).lineSpacing() * 4 + 2);
        // Unlike textEdited, textChanged also fires when sync() calls setPlainText. Without the
        // m_syncing check, a refresh from the model would be written back to it as if the user had
        // typed it.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] {
            if (!m_syncing) m_model.setValue(m_field, m_row, edit->toPlainText());
        });
        m_editor = edit;
        layout->addWidget(edit);
    }
    m_editor->setAccessibleName(m_row.locale + QLatin1Char(' ') + column.label);

    auto *foot = new QHBoxLayout;
    foot->setSpacing(4);
    // Both glyphs exist in each cell from the start; sync() and setFocused() just show or hide
    // them.
    m_scissors = SymbolLabel::image(QStringLiteral("scissors"), ListingColors::orange(palette()), 9, this);
    m_pencil = SymbolLabel::image(QStringLiteral("pencil"), TextStyle::accent(palette()), 9, this);
    foot->addWidget(m_scissors);
    foot->addWidget(m_pencil);
    foot->addStretch(1);
    m_counter = new QLabel(this);
    m_counter->setFont(gridCaption(QFont::DemiBold));
    foot->addWidget(m_counter);
    layout->addLayout(foot);
    // Has to come last, since it fills the editor, the glyphs and the counter created above.
    sync();
}

QString GridCell::cellKey() const { return LocalizationGridModel::cellKey(m_row, m_field); }

// The constructor makes either a QLineEdit or a QPlainTextEdit, so when the first cast fails the
// second type is certain. A third kind of editor would need its own branch here.
QString GridCell::text() const {
    if (auto *line = qobject_cast<QLineEdit *>(m_editor)) return line->text();
    return static_cast<QPlainTextEdit *>(m_editor)->toPlainText();
}

QString GridCell::counterText() const { return m_counter->text(); }

// Pulls the value from the model and derives the rest from it: counter, tone, wasted and over
// flags, tooltip and glyphs. The counts use the model's value, not the editor's text, so both show
// the same state once this returns.
void GridCell::sync() {
    const QString value = m_model.value(m_field, m_row);
    m_syncing = true;
    if (auto *line = qobject_cast<QLineEdit *>(m_editor)) {
        // Setting the text moves the cursor and drops the undo history, even if the text is equal.
        // Comparing first leaves the editor alone when it already holds what the user just typed.
        if (line->text() != value) {
            line->setText(value);
            if (!line->hasFocus()) line->setCursorPosition(0);   // show the start of a long text
        }
    } else if (auto *edit = qobject_cast<QPlainTextEdit *>(m_editor)) {
        // The same comparison protects the cursor and the scroll position of a multi-line editor.
        if (edit->toPlainText() != value) edit->setPlainText(value);
    }
    m_syncing = false;

    const int limit = LocalizationGridModel::column(m_field).limit;
    const int count = Listing::length(value);
    // A text exactly at the limit still fits: with a limit of 30, 30 characters are fine and 31
    // are over.
    m_over = count > limit;
    // The field is tested first, so the model is asked to count wasted words just for the keywords
    // cell.
    m_wasted = m_field == ListingField::keywords && m_model.wastedKeywordCount(m_row) > 0;
    m_tone = LocalizationGridModel::counterTone(count, limit);
    m_counter->setText(QString::number(count) + QLatin1Char('/') + QString::number(limit));
    TextStyle::setForeground(m_counter, toneColor(m_tone, palette()));
    m_scissors->setVisible(m_wasted);
    QString tip = QStringLiteral("%1 / %2 chars").arg(count).arg(limit);
    if (m_wasted) tip += QStringLiteral(" \u00b7 ") + wastedSentence;
    setToolTip(tip);
    // The editor covers much of the cell, so it carries the tooltip as well.
    m_editor->setToolTip(tip);
    m_pencil->setVisible(m_focused);
    // The flags set above decide the background, which is painted by hand and so needs an explicit
    // repaint.
    update();
}

void GridCell::setFocused(bool focused) {
    // syncFocus() calls this on each cell whenever focus moves, so cells whose state is unchanged
    // skip the repaint.
    if (m_focused == focused) return;
    m_focused = focused;
    m_pencil->setVisible(focused);
    update();
}

// One tint at a time, with focus before wasted words before excess length. A keywords cell that is
// both over its limit and repeating words is therefore orange, and turns to the accent colour
// while it has focus. An invalid colour means no fill, which lets the row's stripe show.
QColor GridCell::background() const {
    if (m_focused) return ListingColors::withAlpha(TextStyle::accent(palette()), 0.06);
    if (m_wasted) return ListingColors::withAlpha(ListingColors::orange(palette()), 0.10);
    if (m_over) return ListingColors::withAlpha(ListingColors::red(palette()), 0.10);
    return {};
}

void GridCell::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QColor fill = background();
    if (fill.isValid()) painter.fillRect(rect(), fill);
    painter.setPen(dividerColour(palette(), 0.35));
    painter.drawLine(width() - 1, 0, width() - 1, height());
    if (m_focused) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ListingColors::withAlpha(TextStyle::accent(palette()), 0.5), 1.5));
        // Inset by half the 1.5 pen, so that the focus border is not cut off at the cell's edge.
        painter.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

void GridCell::mousePressEvent(QMouseEvent *event) {
    // A tap anywhere in the cell puts the keyboard into its text field.
    m_editor->setFocus(Qt::MouseFocusReason);
    event->accept();
}

// MARK: - Tiles

SummaryTile::SummaryTile(const QString &symbol, const QString &label, QWidget *parent) : QWidget(parent), m_symbol(symbol) {
    setObjectName(QStringLiteral("summaryTile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    row->addWidget(m_icon);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    m_label = new QLabel(label, this);
    m_label->setFont(gridCaption(QFont::Bold));
    TextStyle::makeSecondary(m_label);
    column->addWidget(m_label);
    m_number = new QLabel(this);
    m_number->setFont(title3(QFont::Bold));
    column->addWidget(m_number);
    row->addLayout(column);
}

void SummaryTile::setValue(int value, const QColor &color) {
    // sync() calls this for each tile on every refresh, so an equal value and colour skip
    // rendering the icon.
    if (value == m_value && color == m_color) return;
    m_value = value;
    m_color = color;
    m_number->setText(QString::number(value));
    // The icon takes its size from the number's font, so the two scale together.
    const int size = QFontMetrics(title3()).height();
    m_icon->setPixmap(SymbolIcon::icon(m_symbol, color).pixmap(size, size));
}

QString SummaryTile::label() const { return m_label->text(); }

// MARK: - Screen

LocalizationGridView::LocalizationGridView(const ScreenEnvironment &environment, QWidget *parent)
    : LocalizationGridView(*environment.store, *environment.clock, parent) {}

// build() must run before the connections and the first sync(), because sync() and syncFocus() use
// the widgets and lists that it fills.
LocalizationGridView::LocalizationGridView(ObjectStore &store, const Clock &clock, QWidget *parent)
    : BackgroundGradient(parent), m_model(std::make_unique<LocalizationGridModel>(store, clock)) {
    setObjectName(QStringLiteral("localizationGrid"));
    setWindowTitle(QStringLiteral("Localization Grid"));
    build();
    connect(m_model.get(), &LocalizationGridModel::changed, this, &LocalizationGridView::sync);
    // focusChanged covers the whole application, so the highlight also clears when focus goes to a
    // widget outside this view.
    connect(qApp, &QApplication::focusChanged, this, &LocalizationGridView::syncFocus);
    sync();
}

// The model is a member and is destroyed before the child widgets, which the QWidget base deletes
// later. Everything that could still call into the view or the model in that gap is cut here
// first. The flush comes last, so any change it signals no longer reaches sync().
LocalizationGridView::~LocalizationGridView() {
    m_model->disconnect(this);
    disconnect(qApp, nullptr, this, nullptr);
    // The editors' handlers hold a reference to the model, and the cells outlive it for a moment.
    for (const auto &row : std::as_const(m_cells))
        for (auto *cell : row) cell->editor()->disconnect(cell);
    m_model->flush();
}

void LocalizationGridView::build() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the page itself scrolls just vertically; the
    // wide matrix scrolls sideways in its own area.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(14);
    scroll->setWidget(content);
    // Must follow setWidget(), which turns background filling on for the widget it is given.
    content->setAutoFillBackground(false);   // the backdrop shows through

    auto *header = new QWidget(content);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 20, 20, 0);
    headerColumn->setSpacing(4);
    auto *title = new QLabel(QStringLiteral("Localization Grid"), header);
    title->setFont(TextStyle::largeTitle());
    headerColumn->addWidget(title);
    auto *subtitle = new QLabel(QStringLiteral("Every locale \u00d7 every field in one scrollable matrix. Edit in place, watch char "
                                               "counters, spot wasted keywords across the whole catalogue at a glance."),
                                header);
    subtitle->setWordWrap(true);
    TextStyle::makeSecondary(subtitle);
    headerColumn->addWidget(subtitle);

    // No draft: the empty state.
    m_empty = new QWidget(header);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto *emptyRow = new QHBoxLayout(m_empty);
    emptyRow->setContentsMargins(16, 16, 16, 16);
    emptyRow->setSpacing(12);
    // Sizes the symbol by the large title's line height instead of a fixed pixel count.
    const int iconSize = QFontMetrics(TextStyle::largeTitle()).height();
    emptyRow->addWidget(SymbolLabel::image(QStringLiteral("tablecells"), TextStyle::secondary(palette()), iconSize, m_empty), 0, Qt::AlignTop);
    auto *emptyText = new QVBoxLayout;
    emptyText->setSpacing(4);
    auto *emptyTitle = new QLabel(QStringLiteral("No drafts yet"), m_empty);
    emptyTitle->setFont(TextStyle::headline());
    emptyText->addWidget(emptyTitle);
    auto *emptyBody = new QLabel(QStringLiteral("Pull an app from App Store Connect or create a draft in the Metadata Editor \u2014 the "
                                                "grid view then shows every locale and field at once."),
                                 m_empty);
    emptyBody->setWordWrap(true);
    TextStyle::makeSecondary(emptyBody);
    emptyText->addWidget(emptyBody);
    emptyRow->addLayout(emptyText, 1);
    headerColumn->addWidget(m_empty);

    // The draft picker and the tiles.
    m_pickerRow = new QWidget(header);
    auto *pickerRow = new QHBoxLayout(m_pickerRow);
    pickerRow->setContentsMargins(0, 10, 0, 0);
    pickerRow->setSpacing(10);
    auto *draftLabel = new SymbolLabel(QStringLiteral("doc.text"), QStringLiteral("Draft"), m_pickerRow);
    QFont semibold = TextStyle::callout();
    semibold.setWeight(QFont::DemiBold);
    draftLabel->setTextFont(semibold);
    pickerRow->addWidget(draftLabel);
    m_draftPicker = new ElidingComboBox(m_pickerRow);
    m_draftPicker->setObjectName(QStringLiteral("draftPicker"));
    m_draftPicker->setMaximumWidth(360);
    m_draftPicker->setMinimumWidth(220);
    m_draftPicker->setAccessibleName(QStringLiteral("Draft"));
    // activated reports a choice by the user and not a change made in code, so sync() can set the
    // index without selecting a draft again. The item's data carries the draft's id, since two
    // drafts may share a name.
    connect(m_draftPicker, &QComboBox::activated, this, [this](int index) {
        m_model->setSelectedDraftIDString(m_draftPicker->itemData(index).toString());
    });
    pickerRow->addWidget(m_draftPicker);
    pickerRow->addStretch(1);
    // The order matters: sync() addresses the tiles by index, with 0 for locales, 1 for over
    // budget and 2 for wasted words.
    const QList<std::pair<QString, QString>> tiles{{QStringLiteral("globe"), QStringLiteral("Locales")},
                                                   {QStringLiteral("exclamationmark.octagon"), QStringLiteral("Over budget")},
                                                   {QStringLiteral("scissors"), QStringLiteral("Wasted kw words")}};
    for (const auto &[symbol, label] : tiles) {
        auto *tile = new SummaryTile(symbol, label, m_pickerRow);
        m_tiles.append(tile);
        pickerRow->addWidget(tile);
    }
    headerColumn->addWidget(m_pickerRow);
    column->addWidget(header);

    // The matrix.
    auto *matrixHolder = new QWidget(content);
    auto *matrixRow = new QHBoxLayout(matrixHolder);
    matrixRow->setContentsMargins(12, 0, 12, 0);
    m_matrixArea = new QScrollArea(matrixHolder);
    m_matrixArea->setObjectName(QStringLiteral("matrixArea"));
    m_matrixArea->setFrameShape(QFrame::NoFrame);
    // The matrix keeps its natural size, and the area scrolls in both directions when it does not
    // fit.
    m_matrixArea->setWidgetResizable(false);
    m_matrixArea->setMinimumHeight(420);
    m_matrixArea->setMaximumHeight(640);
    m_matrixArea->viewport()->setAutoFillBackground(false);
    matrixRow->addWidget(m_matrixArea);
    column->addWidget(matrixHolder);

    // The footer: add a locale, the legend, the hint.
    m_footer = new QWidget(content);
    auto *footer = new QVBoxLayout(m_footer);
    footer->setContentsMargins(20, 0, 20, 0);
    footer->setSpacing(14);
    auto *addRow = new QHBoxLayout;
    addRow->setSpacing(10);
    auto *addLabel = new SymbolLabel(QStringLiteral("plus.circle.fill"), QStringLiteral("Add locale"), m_footer);
    addLabel->setTextFont(semibold);
    addRow->addWidget(addLabel);
    m_addPicker = new QComboBox(m_footer);
    m_addPicker->setObjectName(QStringLiteral("addLocalePicker"));
    m_addPicker->setMaximumWidth(300);
    m_addPicker->setAccessibleName(QStringLiteral("Add locale"));
    // Each item shows a label but carries the raw locale code as data, which is what the model is
    // asked about and given.
    for (const auto locale : allCases<AppStoreLocale>()) m_addPicker->addItem(Listing::gridPickerLabel(locale), rawValue(locale));
    // Should the code not be in the list, findData gives -1 and the picker starts with nothing
    // selected.
    m_addPicker->setCurrentIndex(m_addPicker->findData(QStringLiteral("fr-FR")));
    // Connected after the items and the initial index are set. Those steps change the index too,
    // and would run sync() while m_add and m_status do not exist yet.
    connect(m_addPicker, &QComboBox::currentIndexChanged, this, &LocalizationGridView::sync);
    addRow->addWidget(m_addPicker);
    m_add = symbolButton(QStringLiteral("plus"), QStringLiteral("Add"), m_footer);
    m_add->setObjectName(QStringLiteral("addLocaleButton"));
    makeProminent(m_add);
    // Reads the picker at the moment of the click; sync() has already disabled the button if the
    // draft has that locale.
    connect(m_add, &QPushButton::clicked, this, [this] { m_model->addLocale(m_addPicker->currentData().toString()); });
    addRow->addWidget(m_add);
    m_status = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), {}, m_footer);
    m_status->setTextFont(TextStyle::caption());
    addRow->addWidget(m_status);
    addRow->addStretch(1);
    footer->addLayout(addRow);

    auto *legend = new QHBoxLayout;
    legend->setSpacing(16);
    // The dots use the same orange and red as the cell tints, at 0.5 instead of 0.10, since such a
    // small spot would be hard to see that faint.
    const QList<std::pair<QColor, QString>> items{
        {ListingColors::withAlpha(ListingColors::orange(palette()), 0.5), QStringLiteral("Wasted keywords \u2014 word repeated in name/subtitle")},
        {ListingColors::withAlpha(ListingColors::red(palette()), 0.5), QStringLiteral("Field over Apple's character limit")}};
    for (const auto &[color, text] : items) {
        auto *item = new QHBoxLayout;
        item->setSpacing(6);
        item->addWidget(new LegendDot(color, m_footer));
        auto *label = new QLabel(text, m_footer);
        label->setFont(gridCaption());
        TextStyle::makeSecondary(label);
        item->addWidget(label);
        legend->addLayout(item);
    }
    legend->addStretch(1);
    footer->addLayout(legend);
    auto *tip = new QLabel(QStringLiteral("Tip: changes save instantly to the draft \u2014 push to ASC from the Metadata Editor when ready."), m_footer);
    tip->setFont(gridCaption());
    TextStyle::setForeground(tip, ListingColors::withAlpha(palette().color(QPalette::WindowText), 0.4));
    footer->addWidget(tip);
    column->addWidget(m_footer);
    column->addStretch(1);
}

// Brings all widgets in line with the model. It runs after each change signal and after a new
// choice in the add picker, so it has to be repeatable: the picker, the tiles and the matrix are
// each compared with what they show before being replaced.
void LocalizationGridView::sync() {
    const auto draft = m_model->selectedDraft();
    m_empty->setVisible(!draft);
    m_pickerRow->setVisible(draft.has_value());
    // Hides the holder around the scroll area, so that its margins go too.
    m_matrixArea->parentWidget()->setVisible(draft.has_value());
    m_footer->setVisible(draft.has_value());

    // The picker: one item per draft in query order, named by its app name, else its name.
    QStringList ids, names;
    for (const auto &each : m_model->drafts()) {
        ids.append(each.id.toString());
        names.append(each.appName.isEmpty() ? each.name : each.appName);
    }
    // The picker is refilled only if its count, an id or a name differs. With three items and two
    // drafts the count settles it at once; with equal counts, one renamed draft is enough.
    bool same = m_draftPicker->count() == ids.size();
    for (int i = 0; same && i < ids.size(); ++i)
        same = m_draftPicker->itemData(i).toString() == ids[i] && m_draftPicker->itemText(i) == names[i];
    if (!same) {
        // Clearing and adding change the current index along the way, and those steps should not
        // leave the picker as signals.
        const QSignalBlocker blocker(m_draftPicker);
        m_draftPicker->clear();
        for (int i = 0; i < ids.size(); ++i) m_draftPicker->addItem(names[i], ids[i]);
    }
    {
        const QSignalBlocker blocker(m_draftPicker);
        // Runs even when the items were kept, because the selection may have changed alone. An id
        // that is not listed gives -1 and an empty picker.
        m_draftPicker->setCurrentIndex(m_draftPicker->findData(m_model->selectedDraftIDString()));
    }

    // Without a draft the tiles are hidden with their row, so their old numbers can stay.
    if (draft) {
        const int over = m_model->overBudgetCount();
        const int wasted = m_model->wastedKeywordWords();
        m_tiles[0]->setValue(m_model->localeCount(), ListingColors::blue(palette()));
        m_tiles[1]->setValue(over, over == 0 ? ListingColors::green(palette()) : ListingColors::red(palette()));
        m_tiles[2]->setValue(wasted, wasted == 0 ? ListingColors::green(palette()) : ListingColors::orange(palette()));
    }
    rebuildMatrix();

    // Off without a draft, and off when the draft already has the chosen locale, so the button
    // cannot ask for a duplicate.
    m_add->setEnabled(draft && !m_model->hasLocale(m_addPicker->currentData().toString()));
    const QString status = m_model->statusMessage();
    // Hiding the label on an empty message also matters to statusText(), which goes by its
    // visibility.
    m_status->setVisible(!status.isEmpty());
    m_status->setText(status);
    m_status->setSymbol(m_model->statusIsError() ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("checkmark.circle.fill"));
    m_status->setColor(m_model->statusIsError() ? ListingColors::red(palette()) : ListingColors::green(palette()));
    if (m_model->statusIsError()) TextStyle::setForeground(m_status->textLabel(), ListingColors::red(palette()));
    else TextStyle::setForeground(m_status->textLabel(), palette().color(QPalette::WindowText));
}

// Takes one of two paths. If the draft and the sequence of row ids match what was built last, the
// cells are refreshed in place; otherwise the old matrix is discarded and a new one built. Edits
// to a text keep the ids and take the first path, while adding, removing or reordering locales
// takes the second.
void LocalizationGridView::rebuildMatrix() {
    const auto draft = m_model->selectedDraft();
    const auto rows = m_model->rows();
    QList<std::optional<PersistentId>> rowIds;
    // A row is identified by its entry's id, or by an empty optional if it has no entry. Order
    // counts: the same ids in another sequence do not compare equal.
    for (const auto &row : rows) rowIds.append(row.entry ? std::optional<PersistentId>(row.entry->id) : std::nullopt);
    const QString draftId = draft ? draft->id.toString() : QString();

    if (m_matrix && draftId == m_builtDraft && rowIds == m_builtRows) {
        // The same rows: refresh every cell in place (the one being typed in keeps its cursor).
        for (qsizetype r = 0; r < rows.size(); ++r) {
            // The rows hold data read from the model, so even unchanged ids need the fresh copies.
            // The cell gets its row before sync(), which looks up the value by that row.
            m_rows[r] = rows[r];
            for (auto *cell : std::as_const(m_cells[r])) {
                cell->setRow(rows[r]);
                cell->sync();
            }
        }
        return;
    }

    m_builtDraft = draftId;
    m_builtRows = rowIds;
    m_rows = rows;
    // The old editors live on until deleteLater() takes effect. Disconnecting them keeps late text
    // changes from being written to the model.
    for (const auto &row : std::as_const(m_cells))
        for (auto *cell : row) cell->editor()->disconnect(cell);
    // Emptied before the old matrix is hidden: hiding can move the focus and so call syncFocus(),
    // which walks this list.
    m_cells.clear();
    // takeWidget() passes ownership to the caller. Deletion is deferred because this code may be
    // running inside a signal from one of the old editors.
    if (auto *old = m_matrixArea->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // With no draft this stays null, so the next draft is built from scratch even if the recorded
    // ids happen to match.
    m_matrix = nullptr;
    if (!draft) return;

    const auto &fields = LocalizationGridModel::fields();
    auto *matrix = new MatrixFrame(m_matrixArea);
    auto *grid = new QGridLayout(matrix);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Ties the matrix to the size its layout asks for, so the scroll area cannot squeeze the
    // columns.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Header row.
    auto headerCell = [&](const QString &label, const QString &note, int width) {
        auto *cell = new LinedCell(matrix, true);
        cell->setFill(ListingColors::withAlpha(palette().color(QPalette::AlternateBase), 1.0));
        cell->setFixedWidth(width);
        auto *layout = new QVBoxLayout(cell);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(0);
        auto *title = new QLabel(label, cell);
        QFont bold = TextStyle::caption();
        bold.setWeight(QFont::Bold);
        title->setFont(bold);
        layout->addWidget(title);
        // A blank stands in for a missing note and keeps the second line's height, so the "Locale"
        // heading lines up with those that show a limit.
        auto *noteLabel = new QLabel(note.isEmpty() ? QStringLiteral(" ") : note, cell);
        noteLabel->setFont(gridCaption());
        TextStyle::setForeground(noteLabel, ListingColors::withAlpha(palette().color(QPalette::WindowText), 0.4));
        layout->addWidget(noteLabel);
        return cell;
    };
    grid->addWidget(headerCell(QStringLiteral("Locale"), {}, LocalizationGridModel::localeColumnWidth), 0, 0);
    // Column 0 belongs to the locale and row 0 to the headings, so everything is shifted by one:
    // the second field of the first locale (c = 1, r = 0) sits in grid column 2, row 1.
    for (int c = 0; c < fields.size(); ++c) {
        const auto column = LocalizationGridModel::column(fields[c]);
        grid->addWidget(headerCell(column.label, QStringLiteral("max ") + QString::number(column.limit), column.width), 0, c + 1);
    }

    const QColor stripe = ListingColors::withAlpha(TextStyle::secondary(palette()), 0.04);
    for (int r = 0; r < rows.size(); ++r) {
        const auto &row = rows[r];
        // The row's stripe and bottom divider lie behind its cells.
        auto *band = new LinedCell(matrix, true);
        // Stripes the second, fourth and further even-numbered rows, where r is 1, 3 and so on.
        if (r % 2 == 1) band->setFill(stripe);
        // Spans the locale column and all field columns. It is created before the row's cells, and
        // later siblings stack above earlier ones, which is what puts it behind them.
        grid->addWidget(band, r + 1, 0, 1, int(fields.size()) + 1);

        auto *localeCell = new LinedCell(matrix);
        localeCell->setFixedSize(LocalizationGridModel::localeColumnWidth, LocalizationGridModel::rowHeight());
        auto *localeRow = new QHBoxLayout(localeCell);
        localeRow->setContentsMargins(10, 0, 10, 0);
        localeRow->setSpacing(8);
        auto *flag = new QLabel(flagEmoji(QStringView(row.locale)), localeCell);
        flag->setFont(title3());
        localeRow->addWidget(flag);
        auto *codeColumn = new QVBoxLayout;
        codeColumn->setSpacing(2);
        // With the matching stretch below, this centres the code, and the badge if there is one,
        // within the row's height.
        codeColumn->addStretch(1);
        auto *code = new QLabel(row.locale, localeCell);
        // Shows the code literally; the default format would treat text that looks like markup as
        // rich text.
        code->setTextFormat(Qt::PlainText);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(TextStyle::caption().pointSizeF());
        mono.setWeight(QFont::DemiBold);
        code->setFont(mono);
        codeColumn->addWidget(code);
        if (row.isPrimary()) {
            auto *badge = new CapsuleLabel(QStringLiteral("PRIMARY"), localeCell);
            QFont small = TextStyle::caption();
            small.setPointSize(9);
            small.setWeight(QFont::Bold);
            badge->setFont(small);
            badge->setPadding(5, 1);
            const QColor tint = TextStyle::accent(palette());
            badge->setColors(tint, ListingColors::withAlpha(tint, 0.12));
            codeColumn->addWidget(badge, 0, Qt::AlignLeft);
        }
        codeColumn->addStretch(1);
        localeRow->addLayout(codeColumn);
        localeRow->addStretch(1);
        grid->addWidget(localeCell, r + 1, 0);

        QList<GridCell *> cells;
        for (int c = 0; c < fields.size(); ++c) {
            // Each cell gets its own copy of the row but shares the one model, which is why the
            // refresh above has to hand out new rows.
            auto *cell = new GridCell(*m_model, row, fields[c], matrix);
            grid->addWidget(cell, r + 1, c + 1);
            cells.append(cell);
        }
        // Appended in row order with the cells in field order; the in-place refresh and cell()
        // both index by that.
        m_cells.append(cells);
    }
    m_matrix = matrix;
    m_matrixGrid = grid;
    // Set once the layout and its contents are complete, so the scroll area starts from the real
    // size.
    m_matrixArea->setWidget(matrix);
    matrix->adjustSize();
    // The new cells start without a highlight, and m_focusedCellKey may still name a cell that is
    // gone.
    syncFocus();
}

// Works out the focused cell from scratch instead of tracking moves. At most one cell matches; if
// focus is elsewhere or nowhere, all highlights clear and the key stays empty.
void LocalizationGridView::syncFocus() {
    QWidget *focus = QApplication::focusWidget();
    m_focusedCellKey.clear();
    for (const auto &row : std::as_const(m_cells)) {
        for (auto *cell : row) {
            // isAncestorOf() is false for the widget itself, so the editor is compared separately
            // from the widgets inside it.
            const bool focused = focus && (focus == cell->editor() || cell->editor()->isAncestorOf(focus));
            cell->setFocused(focused);
            if (focused) m_focusedCellKey = cell->cellKey();
        }
    }
}

// Visibility is judged relative to this view, so the text is available even before the window is
// shown. With the footer hidden for want of a draft, the result is empty.
QString LocalizationGridView::statusText() const { return m_status->isVisibleTo(this) ? m_status->text() : QString(); }

// Gives null for a row out of range or a field that is not among the columns, where indexOf
// returns -1; callers have to check.
GridCell *LocalizationGridView::cell(int row, ListingField field) const {
    const int column = int(LocalizationGridModel::fields().indexOf(field));
    if (row < 0 || row >= m_cells.size() || column < 0) return nullptr;
    return m_cells[row].value(column);
}

void LocalizationGridView::showEvent(QShowEvent *event) {
    BackgroundGradient::showEvent(event);
    // onAppear() runs on the first show alone; switching back to this view later does not repeat
    // it.
    if (m_appeared) return;
    m_appeared = true;
    m_model->onAppear();
}

void LocalizationGridView::hideEvent(QHideEvent *event) {
    // Runs each time the view is hidden, so edits do not wait for its destruction to be flushed.
    m_model->flush();
    BackgroundGradient::hideEvent(event);
}
