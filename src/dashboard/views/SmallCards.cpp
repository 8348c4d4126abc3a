/*
 * Builds four dashboard cards: what changed since the last visit, the suggestion of the day, a
 * sales forecast and a row of shortcut buttons. The constructors create the widgets once, leaving
 * blank the texts that depend on data; setCounts, setSuggestion and setForecast then refill or
 * hide those same widgets, so they can be called again at no cost in new widgets. Navigation runs
 * through the SidebarSelectionStore passed in by reference: a click sets its selection, so the
 * store must outlive the cards. The shownTexts methods read back the labels themselves, leaving
 * out what is hidden.
 */
#include "dashboard/views/SmallCards.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "dashboard/DashboardCards.h"
#include "dashboard/views/DashboardColors.h"
#include "platform/CountText.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/FlowLayout.h"
#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace W = AnalyticsWidgets;

namespace {

// Takes the font by value, so the caller's font keeps its own weight.
QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont bold(QFont font) {
    font.setWeight(QFont::Bold);
    return font;
}

// Scales the caption font to nine tenths, so 10 pt becomes 9 pt. This needs a font sized in
// points: pointSizeF() returns -1 for one sized in pixels.
QFont smallCaption() {
    QFont font = TextStyle::caption();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

// The pixel height of a line in this font, so a symbol drawn at that size matches text set in it.
int iconSize(const QFont &font) { return QFontMetrics(font).height(); }

// A symbol and a count's label, in one colour.
QWidget *countItem(const QString &symbol, const QColor &color, QLabel **label, QWidget *parent) {
    // The caller gets both widgets: the returned item, to hide symbol and text together, and the
    // label through the out parameter, to change the text later. Qt's parent chain owns both.
    auto *item = new QWidget(parent);
    auto *layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const QFont font = semibold(TextStyle::caption());
    layout->addWidget(W::icon(symbol, color, iconSize(font), item));
    *label = W::tinted(QString(), font, color, item);
    layout->addWidget(*label);
    return item;
}

}

// ---- SinceVisitCard ------------------------------------------------------------------------------

SinceVisitCard::SinceVisitCard(QWidget *parent) : GlassCard(14, parent) {
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    contentLayout()->addLayout(row);
    // This font is only measured, for the symbol's size; the text beside it uses another.
    const QFont title3 = TextStyle::title2();
    row->addWidget(W::icon(QStringLiteral("clock.arrow.circlepath"), TextStyle::accent(palette()), iconSize(title3), this));
    row->addWidget(W::text(QStringLiteral("Since your last visit"), semibold(TextStyle::subheadline()), this));
    // The counts wrap under each other in a narrow window.
    auto *counts = new QWidget(this);
    auto *flow = new FlowLayout(counts, 16);
    flow->setContentsMargins(0, 0, 0, 0);
    m_downloadsItem = countItem(QStringLiteral("arrow.down.app.fill"), W::Tint::green(), &m_downloads, counts);
    m_reviewsItem = countItem(QStringLiteral("bubble.left.fill"), W::Tint::blue(), &m_reviews, counts);
    m_movesItem = countItem(QStringLiteral("checkmark.seal.fill"), W::Tint::purple(), &m_moves, counts);
    flow->addWidget(m_downloadsItem);
    flow->addWidget(m_reviewsItem);
    flow->addWidget(m_movesItem);
    // The stretch hands the rest of the row to the counts, which gives the flow layout the width
    // it wraps within.
    row->addWidget(counts, 1);
}

// Writes all three texts, then shows only the items with something to count. With 1 download, 2
// reviews and 0 moves the card reads "1 download" and "2 new reviews", and the third item is
// hidden although its label now says 0 submissions.
void SinceVisitCard::setCounts(const SinceVisit &counts) {
    // Said by the count: "1 new review", "2 new reviews".
    m_downloads->setText(QStringLiteral("%1 %2").arg(CountText::of(counts.downloads),
                                                     counts.downloads == 1 ? QStringLiteral("download") : QStringLiteral("downloads")));
    m_reviews->setText(QStringLiteral("%1 %2").arg(CountText::of(counts.reviews),
                                                   counts.reviews == 1 ? QStringLiteral("new review") : QStringLiteral("new reviews")));
    m_moves->setText(QStringLiteral("%1 %2").arg(CountText::of(counts.submissionMoves)).arg(counts.submissionMoves == 1 ? QStringLiteral("submission moved")
                                                                                                          : QStringLiteral("submissions moved")));
    // Hiding the whole item rather than its label takes the symbol away too.
    m_downloadsItem->setVisible(counts.downloads >= 1);
    m_reviewsItem->setVisible(counts.reviews >= 1);
    m_movesItem->setVisible(counts.submissionMoves >= 1);
}

QStringList SinceVisitCard::shownTexts() const {
    QStringList texts;
    // Naming std::pair in the first element fixes the list's type, which the bare braces after it
    // rely on. The order matches the one on the card.
    for (auto [item, label] : {std::pair{m_downloadsItem, m_downloads}, {m_reviewsItem, m_reviews}, {m_movesItem, m_moves}}) {
        // isHidden() tells whether the item itself was hidden; isVisible() would also be false
        // while the card or its window isn't on screen.
        if (!item->isHidden()) texts.append(label->text());
    }
    return texts;
}

// ---- SuggestionCard ------------------------------------------------------------------------------

SuggestionCard::SuggestionCard(SidebarSelectionStore &selection, QWidget *parent) : GlassCard(14, parent), m_selection(selection) {
    contentLayout()->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    const QFont small = bold(smallCaption());
    header->addWidget(W::icon(QStringLiteral("lightbulb.fill"), W::Tint::yellow(), iconSize(TextStyle::caption()), this));
    header->addWidget(W::secondary(QStringLiteral("SMART SUGGESTION OF THE DAY"), small, this));
    header->addStretch(1);
    auto *pinned = W::secondary(QStringLiteral("Pinned for today"), smallCaption(), this);
    TextStyle::setForeground(pinned, DashboardColors::faded(palette().color(QPalette::WindowText), 0.4));
    header->addWidget(pinned);
    contentLayout()->addLayout(header);

    auto *body = new QHBoxLayout;
    body->setSpacing(12);
    m_icon = new QLabel(this);
    body->addWidget(m_icon);
    m_title = W::text(QString(), semibold(TextStyle::callout()), this);
    // With wrapping and the stretch below, a long title grows downwards instead of pushing the
    // button out of the row.
    m_title->setWordWrap(true);
    body->addWidget(m_title, 1);
    auto *go = new QPushButton(QStringLiteral("Go"), this);
    go->setDefault(true);
    connect(go, &QPushButton::clicked, this, &SuggestionCard::pressGo);
    body->addWidget(go);
    contentLayout()->addLayout(body);
}

// Keeps the whole suggestion, not just its title and icon, because pressGo reads the tool from it
// at click time. A new suggestion therefore needs no new connection.
void SuggestionCard::setSuggestion(const DailySuggestion::Suggestion &suggestion) {
    m_suggestion = suggestion;
    const int size = iconSize(TextStyle::title2());
    m_icon->setPixmap(SymbolIcon::icon(suggestion.icon, DashboardColors::suggestion(suggestion.tint, palette())).pixmap(size, size));
    m_icon->setFixedSize(size, size);
    m_title->setText(suggestion.title);
}

// Needs an earlier setSuggestion, which supplies the tool to open.
void SuggestionCard::pressGo() { m_selection.setSelection(m_suggestion.tool); }

// ---- ForecastCard --------------------------------------------------------------------------------

ForecastCard::ForecastCard(SidebarSelectionStore &selection, QWidget *parent) : GlassCard(14, parent) {
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    contentLayout()->addLayout(row);
    const QColor accent = TextStyle::accent(palette());
    row->addWidget(W::icon(QStringLiteral("chart.line.uptrend.xyaxis.circle.fill"), accent, iconSize(TextStyle::title2()), this));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setSpacing(4);
    // The sentence is split over three labels because only the total in the middle is bold,
    // accented and set in digits of equal width. The stretch after them keeps the parts together
    // at the left.
    m_headline = W::text(QString(), TextStyle::callout(), this);
    m_total = W::tinted(QString(), W::monospaceDigits(bold(TextStyle::callout())), accent, this);
    line->addWidget(m_headline);
    line->addWidget(m_total);
    m_unit = W::text(QString(), TextStyle::callout(), this);
    line->addWidget(m_unit);
    line->addStretch(1);
    texts->addLayout(line);
    m_detail = W::secondary(QString(), TextStyle::caption(), this);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    // A widget of its own, so that one setVisible hides the change and the previous month
    // together.
    m_changeColumn = new QWidget(this);
    auto *change = new QVBoxLayout(m_changeColumn);
    change->setContentsMargins(0, 0, 0, 0);
    change->setSpacing(0);
    m_change = W::text(QString(), bold(TextStyle::callout()), m_changeColumn);
    m_previous = W::secondary(QString(), smallCaption(), m_changeColumn);
    change->addWidget(m_change, 0, Qt::AlignRight);
    change->addWidget(m_previous, 0, Qt::AlignRight);
    row->addWidget(m_changeColumn);

    auto *chevron = new QToolButton(this);
    chevron->setAutoRaise(true);
    chevron->setIcon(SymbolIcon::icon(QStringLiteral("chevron.right")));
    chevron->setToolTip(QStringLiteral("Analytics"));
    // Capturing the reference parameter by reference binds to the store itself, so the lambda
    // stays valid after the constructor returns, for as long as the store lives.
    connect(chevron, &QToolButton::clicked, this, [&selection] { selection.setSelection(SidebarItem::analytics); });
    row->addWidget(chevron);
}

void ForecastCard::setForecast(const SalesForecast &forecast) {
    const auto lines = DashboardCards::forecastLines(forecast);
    m_headline->setText(lines.headline);
    m_total->setText(lines.total);
    m_unit->setText(lines.unit);
    m_detail->setText(lines.detail);
    // Without a change to report the column disappears; its labels are still filled below, but not
    // seen.
    m_changeColumn->setVisible(lines.change.has_value());
    m_change->setText(lines.changeText);
    // Only a negative change is red: -5 gives red, 0 and 5 give green.
    TextStyle::setForeground(m_change, lines.change && *lines.change < 0 ? W::Tint::red() : W::Tint::green());
    m_previous->setText(lines.previousMonth);
}

// Returns two strings, or four when the change column is shown. The first joins headline, total
// and unit with spaces, which stay even if a part is empty.
QStringList ForecastCard::shownTexts() const {
    QStringList texts{m_headline->text() + QLatin1Char(' ') + m_total->text() + QLatin1Char(' ') + m_unit->text(), m_detail->text()};
    if (!m_changeColumn->isHidden()) texts << m_change->text() << m_previous->text();
    return texts;
}

// ---- QuickActionsCard ----------------------------------------------------------------------------

QuickActionsCard::QuickActionsCard(SidebarSelectionStore &selection, QWidget *parent) : GlassCard(16, parent) {
    contentLayout()->setSpacing(10);
    contentLayout()->addWidget(W::iconText(QStringLiteral("bolt.fill"), QStringLiteral("Quick actions"), TextStyle::headline(), {}, this));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    const QFont labelFont = semibold(TextStyle::caption());
    const int symbolSize = iconSize(TextStyle::title2());
    for (const auto &action : DashboardCards::quickActions()) {
        const QColor tint = DashboardColors::named(action.tint, palette());
        auto *button = new FilledButton(DashboardColors::faded(tint, 0.10), 12, tint, this);
        // The button has no text of its own, as its caption is a child label, so assistive tools
        // need the name set here.
        button->setAccessibleName(action.label);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *inner = new QVBoxLayout(button);
        inner->setContentsMargins(4, 14, 4, 14);
        inner->setSpacing(6);
        auto *symbol = W::icon(action.symbol, tint, symbolSize, button);
        // Lets the mouse reach the button beneath, so that hovering and clicking work over the
        // symbol and the label too.
        symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *label = W::text(action.label, labelFont, button);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setAlignment(Qt::AlignCenter);
        // The six stay on one row: in a narrow window a label gives way rather than widening the row.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setMinimumWidth(0);
        inner->addWidget(symbol, 0, Qt::AlignHCenter);
        inner->addWidget(label);
        // A Qt button sizes itself from its own text and icon, not from a layout inside it, so the
        // height is taken from the layout once both children are in. A symbol of 24 and a label of
        // 16 give 14 + 24 + 6 + 16 + 14 = 74.
        button->setMinimumHeight(inner->sizeHint().height());
        // Copied so the lambda holds its own value: the loop's action is gone by the time of a
        // click.
        const SidebarItem tool = action.tool;
        connect(button, &QPushButton::clicked, this, [&selection, tool] { selection.setSelection(tool); });
        row->addWidget(button, 1);
        // Kept in the order of quickActions(), so an index means the same in both lists.
        m_buttons.append(button);
    }
    contentLayout()->addLayout(row);
}
