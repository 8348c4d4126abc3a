/*
 * Builds a row of fixed-width panels inside a scroll area and replaces the whole row each time new
 * content is set. The constructor makes the scroll area, its strip widget and the strip's row
 * layout once; setContent then empties the row, adds the draft's panel and one panel per
 * competitor, and sets the scroll area's height from the result. Both column builders append to a
 * panel's layout through the helpers at the top. The card keeps no copy of the draft or snapshots,
 * so changed data shows only after another setContent call.
 */
#include "competitors/views/SideBySideCard.h"

#include "competitors/CompareTexts.h"
#include "competitors/views/CompetitorViewKit.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "search/views/ViewHelpers.h"

#include <QHBoxLayout>
#include <QScrollArea>

using namespace SearchViews;
using namespace CompetitorViewKit;

namespace {

// The width left for a column's contents; the padding comes on top of it.
constexpr int columnWidth = 240;
constexpr int columnPadding = 12;

// A divider with 4 of space above and below.
QWidget *spacedDivider(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(divider(box));
    return box;
}

// The stretch and the value have the same factor, so they share the spare width of a line. The
// value's object name is "value:" plus its label, which finds one value per column only while the
// labels within that column differ.
void addRows(QVBoxLayout *column, const QList<CompareTexts::Row> &rows, QWidget *parent) {
    for (const auto &row : rows) {
        auto *line = new QHBoxLayout;
        line->addWidget(secondaryLabel(row.label, TextStyle::caption(), parent));
        line->addStretch(1);
        auto *value = new ElidedLabel(row.value, monospacedDigits(semibold(TextStyle::caption())), parent);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setObjectName(QStringLiteral("value:") + row.label);
        line->addWidget(value, 1);
        column->addLayout(line);
    }
}

// The caller picks the limit, as descriptions and release notes use different ones. Both previews
// of a competitor column carry the same object name, so a lookup by name can find two.
void addPreview(QVBoxLayout *column, const QString &text, int limit, QWidget *parent) {
    auto *label = wrapping(CompareTexts::preview(text, limit), TextStyle::caption(), parent);
    TextStyle::makeSecondary(label);
    label->setObjectName(QStringLiteral("preview"));
    column->addWidget(label);
}

TintPanel *panel(const QColor &fill, QWidget *parent) {
    auto *box = new TintPanel(12, fill, parent);
    // 240 + 2 × 12 = 264 pixels outside. The fixed width keeps long texts from widening a panel,
    // so the columns stay equal.
    box->setFixedWidth(columnWidth + 2 * columnPadding);
    box->column()->setContentsMargins(columnPadding, columnPadding, columnPadding, columnPadding);
    box->column()->setSpacing(6);
    return box;
}

}

SideBySideCard::SideBySideCard(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(AnalyticsWidgets::iconText(QStringLiteral("rectangle.split.3x1.fill"), QStringLiteral("Side-by-side"),
                                                 TextStyle::headline(), QColor(), this));
    m_scroll = new QScrollArea(this);
    auto *scroll = m_scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    // Turning the bars off only hides them; the area can still be scrolled by wheel or from code.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the strip grow to the viewport when the columns are narrower than the card; the stretch
    // at the end of the row then takes the surplus.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    m_strip = new QWidget;
    m_strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(14);
    scroll->setWidget(m_strip);
    m_strip->setAutoFillBackground(false);   // setWidget turned it on: the card shows through
    layout->addWidget(scroll);
}

void SideBySideCard::setContent(const std::optional<MetadataDraft> &draft, qsizetype additionalLocales, const QList<Competitor> &competitors) {
    removeLayoutItems(m_row);
    // Top alignment leaves each panel at its own height instead of pulling it down to that of the
    // tallest.
    m_row->addWidget(youColumn(draft, additionalLocales, m_strip), 0, Qt::AlignTop);
    for (const auto &competitor : competitors) m_row->addWidget(competitorColumn(competitor, m_strip), 0, Qt::AlignTop);
    // Keeps the columns together at the left. It is a layout item without a widget, which is why
    // columns() tests for null.
    m_row->addStretch(1);
    // Must come before the measuring below: a layout leaves hidden widgets out of its size, and a
    // child created under a visible parent starts hidden.
    AnalyticsWidgets::showItems(m_row);
    // The strip is as tall as its tallest column; it scrolls only sideways.
    const int width = m_strip->sizeHint().width();
    // Wrapped labels get taller as they get narrower, so the height is asked for at the strip's
    // preferred width whenever the row can answer that.
    const int height = m_row->hasHeightForWidth() ? m_row->totalHeightForWidth(width) : m_strip->sizeHint().height();
    // The larger of the two wins: with 410 for the width and a hint of 430, the area becomes 430
    // tall. Too small a height would cut off the panels' lower ends with no bar to show it.
    m_scroll->setFixedHeight(std::max(height, m_strip->sizeHint().height()));
}

// Reads the panels back from the layout, so their order is the one in which setContent added them.
// The list is empty until setContent has run.
QList<QWidget *> SideBySideCard::columns() const {
    QList<QWidget *> found;
    for (int i = 0; i < m_row->count(); ++i)
        if (auto *widget = m_row->itemAt(i)->widget()) found.append(widget);
    return found;
}

QWidget *SideBySideCard::youColumn(const std::optional<MetadataDraft> &draft, qsizetype additionalLocales, QWidget *parent) {
    // Colours are worked out from the palette as it is now; a later palette change reaches them
    // only when setContent builds the column again.
    const QColor accent = TextStyle::accent(palette());
    auto *box = panel(withAlpha(accent, 0.06), parent);
    box->setObjectName(QStringLiteral("youColumn"));
    box->setBorder(withAlpha(accent, 0.4), 1.5);
    auto *column = box->column();

    auto *header = new QVBoxLayout;
    header->setSpacing(2);
    auto *badge = new TintPanel(8, withAlpha(accent, 0.18), box);
    badge->column()->setContentsMargins(6, 2, 6, 2);
    QFont bold = caption2();
    bold.setBold(true);
    badge->column()->addWidget(AnalyticsWidgets::iconText(QStringLiteral("app.badge.fill"), QStringLiteral("You"), bold, accent, badge));
    header->addWidget(badge, 0, Qt::AlignLeft);
    // Without a draft the title is a dash; with one, an empty appName falls back to the draft's
    // own name.
    const QString title = !draft ? QStringLiteral("—") : draft->appName.isEmpty() ? draft->name : draft->appName;
    auto *titleLabel = new ElidedLabel(title, TextStyle::headline(), box);
    titleLabel->setObjectName(QStringLiteral("title"));
    header->addWidget(titleLabel);
    if (draft && !draft->subtitle.isEmpty()) {
        auto *subtitle = wrapping(draft->subtitle, TextStyle::caption(), box, 2);
        TextStyle::makeSecondary(subtitle);
        subtitle->setObjectName(QStringLiteral("subtitle"));
        header->addWidget(subtitle);
    }
    column->addLayout(header);
    column->addWidget(spacedDivider(box));
    // The optional is passed on as it is, so rows are asked for even when there is no draft.
    addRows(column, CompareTexts::draftRows(draft, additionalLocales), box);
    // The divider is added together with the preview, so an empty description doesn't leave a
    // divider hanging at the end.
    if (draft && !draft->appDescription.isEmpty()) {
        column->addWidget(spacedDivider(box));
        addPreview(column, draft->appDescription, CompareTexts::descriptionPreview, box);
    }
    column->addStretch(1);
    return box;
}

// The name and seller come from the tracked record and appear even without a snapshot. Everything
// below the header depends on `latest`; when that is empty, only the rows that competitorRows
// gives for an empty optional follow the divider.
QWidget *SideBySideCard::competitorColumn(const Competitor &entry, QWidget *parent) {
    auto *box = panel(withAlpha(TextStyle::secondary(palette()), 0.08), parent);
    box->setObjectName(QStringLiteral("competitorColumn"));
    auto *column = box->column();
    auto *header = new QVBoxLayout;
    header->setSpacing(2);
    auto *name = new ElidedLabel(entry.competitor.name, TextStyle::headline(), box);
    name->setObjectName(QStringLiteral("title"));
    header->addWidget(name);
    auto *seller = new ElidedLabel(entry.competitor.sellerName, TextStyle::caption(), box);
    TextStyle::makeSecondary(seller);
    header->addWidget(seller);
    column->addLayout(header);
    column->addWidget(spacedDivider(box));
    addRows(column, CompareTexts::competitorRows(entry.latest), box);
    if (entry.latest && !entry.latest->appDescription.isEmpty()) {
        column->addWidget(spacedDivider(box));
        addPreview(column, entry.latest->appDescription, CompareTexts::descriptionPreview, box);
    }
    // Tested apart from the description, so either section can appear without the other.
    if (entry.latest && !entry.latest->releaseNotes.isEmpty()) {
        column->addWidget(spacedDivider(box));
        column->addWidget(secondaryLabel(QStringLiteral("What's new"), semibold(caption2()), box));
        addPreview(column, entry.latest->releaseNotes, CompareTexts::releaseNotesPreview, box);
    }
    column->addStretch(1);
    return box;
}
