/*
 * Builds a dashboard of eight figure tiles, a per-campaign performance table and a campaign list,
 * and redraws them from one model. The constructor builds the widgets once, connects the model's
 * change signals to the show methods and calls each of these for the first picture. User input
 * goes the other way: the date pickers write the range into the model, and the reload button
 * starts a load whose results come back through the signals. Table and list rows are thrown away
 * and rebuilt on each change, while tiles, headers and empty lines stay and only change text or
 * visibility. Each row carries its texts in a dynamic property, from which the row text methods
 * read.
 */
#include "ads/views/SearchAdsDashboardView.h"

#include "ads/SearchAdsDashboard.h"
#include "ads/SearchAdsModel.h"
#include "search/views/BusyIndicator.h"
#include "search/views/ViewHelpers.h"
#include "ui/GlassCard.h"
#include "platform/CountText.h"
#include "platform/UiLocale.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

using namespace SearchViews;
using namespace SearchAdsDashboard;

namespace {

// Gray leaves the switch and shares the secondary colour with a value outside the enumerators.
// With no default case, a compiler that checks switches can point out a newly added tint.
QColor statusColor(StatusTint tint, const QPalette &palette) {
    switch (tint) {
    case StatusTint::green: return tintColor(Tint::Green, palette);
    case StatusTint::orange: return tintColor(Tint::Orange, palette);
    case StatusTint::red: return tintColor(Tint::Red, palette);
    case StatusTint::gray: break;
    }
    return tintColor(Tint::Secondary, palette);
}

// Empties a layout of rows so that it can be refilled at once. Rows must have been added as
// widgets: those inside a nested layout would stay on the screen, since only an item's own widget
// is looked at.
void clearRows(QVBoxLayout *layout) {
    while (auto *item = layout->takeAt(0)) {
        if (auto *widget = item->widget()) {
            // deleteLater waits for the event loop, so without hiding, the old row could still be
            // painted beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands ownership of the item to the caller. Deleting the item frees only the
        // layout's wrapper, not the widget.
        delete item;
    }
}

// Starts without words: showLoading sets the text and syncEmptyLines decides whether the label
// shows. The minimum height keeps room for the line in an otherwise empty card.
QLabel *emptyText(int minimumHeight) {
    auto *label = secondaryLabel({}, TextStyle::callout());
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(minimumHeight);
    return label;
}

// A name from outside never widens the screen: the label takes the width it
// is given, and the whole name is in its tooltip.
void keepNarrow(QLabel *label) {
    // Ignored makes the layout disregard the text's own width, so a long name is clipped instead
    // of pushing the other columns out.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(60);
    // Reads the text at this moment, so the label must already hold its name; a later setText
    // would leave the old tooltip. At most 1000 characters are taken.
    label->setToolTip(label->text().left(1000));
}

// One column of the report table. Header and data rows both take their widths from here, which is
// what keeps them lined up.
struct Column {
    const char *header;
    int width;   // 0: the rest
};
// The order is a contract: tableRow looks up the width by cell index, so the cells built in
// showReports must follow it and must not outnumber the columns. The fixed widths add up to 620,
// so in a row 1000 wide the campaign name gets the remaining 380.
const Column reportColumns[] = {{"Campaign", 0}, {"Impr.", 80}, {"Taps", 70}, {"Installs", 80}, {"Spend", 100},
                                {"CPT", 80},     {"CPA", 90},   {"TTR", 60},  {"CVR", 60}};

// Makes the header and the data rows alike, so that both get the same margins and zero spacing.
// The header flag changes only colours and the treatment of the first cell.
QWidget *tableRow(const QStringList &cells, const QFont &font, bool header, const QPalette &palette) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(0);
    for (int i = 0; i < cells.size(); ++i) {
        auto *label = textLabel(cells[i], font);
        const int width = reportColumns[i].width;
        if (width > 0) {
            label->setFixedWidth(width);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        // In a data row, index 5 and up are the derived values CPT, CPA, TTR and CVR, which are
        // toned down against the counts and the spend. A column inserted before them shifts this
        // limit.
        if (header || i >= 5) TextStyle::setForeground(label, TextStyle::secondary(palette));
        if (!header && i == 0) {
            label->setFont(semibold(font));
            keepNarrow(label);
        }
        // Only the column of width 0 gets a stretch factor, so it alone takes up the spare width.
        line->addWidget(label, width == 0 ? 1 : 0);
    }
    // Read back by reportRowTexts. The header row has the property too, but it sits outside
    // m_reportRows and so isn't reported.
    row->setProperty("rowTexts", cells.join(QLatin1Char('|')));
    return row;
}

}

// The model is held by reference, so no show method may run once it has gone. The three builders
// must come before the connections and the first show calls, which use the widgets without null
// checks.
SearchAdsDashboardView::SearchAdsDashboardView(SearchAdsModel &model, std::function<SearchAdsCredentials()> credentials, QWidget *parent)
    : QWidget(parent), m_model(model), m_credentials(std::move(credentials)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_tiles = buildTiles();
    column->addWidget(m_tiles);
    column->addWidget(buildPerformanceCard());
    column->addWidget(buildCampaignCard());

    // The tiles combine campaigns and reports, so a change of either list recalculates them as
    // well as redrawing its own section.
    connect(&m_model, &SearchAdsModel::campaignsChanged, this, [this] {
        showFigures();
        showCampaigns();
    });
    connect(&m_model, &SearchAdsModel::reportsChanged, this, [this] {
        showFigures();
        showReports();
    });
    connect(&m_model, &SearchAdsModel::rangeChanged, this, &SearchAdsDashboardView::showRange);
    connect(&m_model, &SearchAdsModel::loadingChanged, this, &SearchAdsDashboardView::showLoading);
    // The signals tell only of later changes; these calls show what the model already holds when
    // the view is made.
    showFigures();
    showRange();
    showReports();
    showCampaigns();
    showLoading();
}

// ---- KPI tiles -------------------------------------------------------------------------------

QWidget *SearchAdsDashboardView::buildTiles() {
    auto *block = new QWidget;
    auto *rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(14);
    // The position ties a tile to its figure: showFigures fills m_tileValues in this same order.
    // Adding or moving a tile means changing that array too, along with the size of m_tileValues
    // and the loops that count to 8.
    const std::tuple<const char *, const char *, Tint, const char *> tiles[] = {
        {"Total", "rectangle.stack.fill", Tint::Blue, "Campaigns"},
        {"Enabled", "checkmark.circle.fill", Tint::Green, "Running"},
        {"Daily budget", "dollarsign.circle.fill", Tint::Purple, "Sum of enabled"},
        {"Spend", "creditcard.fill", Tint::Red, "In range"},
        {"Installs", "arrow.down.app.fill", Tint::Green, "Acquired"},
        {"CPA", "person.fill.badge.plus", Tint::Orange, "Cost per acquisition"},
        {"CPT", "hand.tap.fill", Tint::Yellow, "Cost per tap"},
        {"TTR \u00B7 CVR", "percent", Tint::Blue, "Tap rate \u00B7 Conversion"}};
    QHBoxLayout *row = nullptr;
    QFont valueFont = TextStyle::body();
    // Scales with the body font instead of fixing a size: a 13 point body gives 22 points, a 26
    // point one 44.
    valueFont.setPointSizeF(valueFont.pointSizeF() * 22.0 / 13.0);
    valueFont.setBold(true);
    for (int i = 0; i < 8; ++i) {
        // Starts a new line of tiles at i = 0 and i = 4, giving two rows of four. The pass at 0
        // also gives row its first value before it is used.
        if (i % 4 == 0) {
            row = new QHBoxLayout;
            row->setSpacing(14);
            rows->addLayout(row);
        }
        const auto &[title, symbol, tint, caption] = tiles[i];
        auto *tile = new GlassCard(14);
        tile->contentLayout()->setSpacing(4);
        auto *label = new QHBoxLayout;
        label->setSpacing(4);
        const QColor colour = tintColor(tint, palette());
        label->addWidget(iconLabel(QString::fromLatin1(symbol), colour, 12));
        // Titles and captions hold a middle dot, which takes two bytes in UTF-8; fromLatin1 would
        // turn it into two characters. The symbol names are plain ASCII, so either conversion
        // suits them.
        auto *titleLabel = textLabel(QString::fromUtf8(title).toUpper(), semibold(caption2()));
        TextStyle::setForeground(titleLabel, colour);
        label->addWidget(titleLabel, 1);
        tile->contentLayout()->addLayout(label);
        m_tileValues[i] = textLabel({}, valueFont);
        m_tileValues[i]->setWordWrap(true);
        tile->contentLayout()->addWidget(m_tileValues[i]);
        tile->contentLayout()->addWidget(secondaryLabel(QString::fromUtf8(caption), caption2()));
        // Kept because the title and caption labels aren't stored, and tileTexts needs their
        // words. The lists are only appended to, so this method must run once per view.
        m_tileTitles.append(QString::fromUtf8(title).toUpper());
        m_tileCaptions.append(QString::fromUtf8(caption));
        row->addWidget(tile, 1);
    }
    return block;
}

void SearchAdsDashboardView::showFigures() {
    // Recalculates from both whole lists, so the result doesn't depend on which of them changed or
    // on the order in which they arrived.
    const auto f = figures(m_model.campaigns(), m_model.reports());
    const QString values[] = {CountText::of(f.campaignCount),
                              CountText::of(f.enabledCount),
                              moneySum(f.enabledDailyBudget),
                              moneySum(f.spend),
                              groupedInteger(f.installs),
                              moneyRatios(f.costPerAcquisition),
                              moneyRatios(f.costPerTap),
                              percent(f.tapRate) + QStringLiteral(" \u00B7 ") + percent(f.conversion)};
    for (int i = 0; i < 8; ++i) m_tileValues[i]->setText(values[i]);
    // Figures of lists never read would be zeros that nobody measured.
    m_tiles->setVisible(m_model.campaignsLoaded() && m_model.reportsLoaded());
}

// Reads the values from the labels themselves but doesn't ask whether the tiles are visible, so it
// returns eight entries even while they are hidden.
QStringList SearchAdsDashboardView::tileTexts() const {
    QStringList texts;
    for (int i = 0; i < 8; ++i) texts.append(m_tileTitles[i] + QLatin1Char('|') + m_tileValues[i]->text() + QLatin1Char('|') + m_tileCaptions[i]);
    return texts;
}

// ---- Performance card ---------------------------------------------------------------------------

GlassCard *SearchAdsDashboardView::buildPerformanceCard() {
    auto *card = new GlassCard(20);
    auto *stack = card->contentLayout();
    stack->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(QStringLiteral("chart.bar.fill"), TextStyle::accent(palette()), 16));
    header->addWidget(textLabel(QStringLiteral("Performance \u00B7 per campaign"), TextStyle::headline()));
    header->addStretch(1);
    m_start = new QDateEdit;
    m_end = new QDateEdit;
    for (auto *picker : {m_start, m_end}) {
        picker->setCalendarPopup(true);
        picker->setLocale(UiLocale::dates());
        // Must follow setLocale, because the format is taken from the picker's own locale.
        picker->setDisplayFormat(picker->locale().dateFormat(QLocale::ShortFormat));
        picker->setToolTip(QStringLiteral("Days as UTC counts them, as Search Ads reports them"));
    }
    m_start->setAccessibleName(QStringLiteral("Start date"));
    m_end->setAccessibleName(QStringLiteral("End date"));
    // Set once here, because showRange moves only the end's minimum and leaves this limit alone.
    m_end->setMaximumDate(QDate(9999, 12, 31));
    // A picked date goes only into the model; showRange then brings both pickers in line when the
    // model reports the range changed.
    connect(m_start, &QDateEdit::dateChanged, this, [this](QDate date) { m_model.setRangeStart(date); });
    connect(m_end, &QDateEdit::dateChanged, this, [this](QDate date) { m_model.setRangeEnd(date); });
    header->addWidget(m_start);
    header->addWidget(secondaryLabel(QStringLiteral("\u2192"), TextStyle::body()));
    header->addWidget(m_end);
    m_reload = new QPushButton(SymbolIcon::icon(QStringLiteral("arrow.clockwise")), QStringLiteral("Reload"));
    connect(m_reload, &QPushButton::clicked, this, &SearchAdsDashboardView::reloadReports);
    header->addWidget(m_reload);
    auto *spinner = new BusyIndicator(16);
    // showLoading finds the spinner by this name and uses the result unchecked, so both strings
    // must change together.
    spinner->setObjectName(QStringLiteral("reportsSpinner"));
    header->addWidget(spinner);
    stack->addLayout(header);

    m_reportsEmpty = emptyText(80);
    stack->addWidget(m_reportsEmpty);
    // Header, divider and rows share this widget, so showReports can hide the table as a whole
    // when there are no reports.
    m_reportTable = new QWidget;
    auto *table = new QVBoxLayout(m_reportTable);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(10);
    QStringList headers;
    for (const auto &column : reportColumns) {
        const QString text = QString::fromLatin1(column.header);
        headers.append(column.width == 0 ? text : text.toUpper());
    }
    table->addWidget(tableRow(headers, semibold(caption2()), true, palette()));
    table->addWidget(divider());
    // The data rows have a layout of their own, so clearRows can empty it without touching the
    // column headers.
    m_reportRows = new QVBoxLayout;
    m_reportRows->setSpacing(10);
    table->addLayout(m_reportRows);
    stack->addWidget(m_reportTable);
    return card;
}

void SearchAdsDashboardView::showRange() {
    // Both setting a date and tightening a limit can emit dateChanged, which would write a
    // half-updated range back into the model. The blockers hold until the method returns.
    const QSignalBlocker startBlocker(m_start);
    const QSignalBlocker endBlocker(m_end);
    // The start can't pass the end; the end can't come before the start.
    m_start->setMaximumDate(m_model.rangeEnd());
    m_end->setMinimumDate(m_model.rangeStart());
    // The limits move before the dates, because a picker keeps its date within its limits. Going
    // from 1–10 January to 20–30 January, a start still capped at the 10th couldn't take the 20th.
    m_start->setDate(m_model.rangeStart());
    m_end->setDate(m_model.rangeEnd());
}

void SearchAdsDashboardView::showReports() {
    clearRows(m_reportRows);
    const auto &reports = m_model.reports();
    m_reportTable->setVisible(!reports.isEmpty());
    syncEmptyLines();
    // Worked out once over all reports, for the rows that name no currency of their own.
    const QString fallback = tableFallbackCurrency(reports);
    const QFont font = monospacedDigits(TextStyle::callout());
    for (const auto &report : reports) {
        const QString currency = report.currency.value_or(fallback);
        // The cells follow the order of reportColumns. The two rates are multiplied by 100 before
        // formatting, so a ttr of 0.05 goes in as 5.
        const QStringList cells{report.campaignName,
                                compactInteger(report.impressions),
                                compactInteger(report.taps),
                                groupedInteger(report.installs),
                                money(report.spend, currency),
                                moneyOrDash(report.avgCPT, currency),
                                moneyOrDash(report.avgCPA, currency),
                                percent(report.ttr * 100),
                                percent(report.conversionRate * 100)};
        m_reportRows->addWidget(tableRow(cells, font, false, palette()));
        // A divider follows every row, the last one included. It carries no rowTexts, which is how
        // reportRowTexts tells it from a row.
        m_reportRows->addWidget(divider(nullptr, 0.2));
    }
}

QStringList SearchAdsDashboardView::reportRowTexts() const {
    QStringList texts;
    for (int i = 0; i < m_reportRows->count(); ++i) {
        // Each item here is a widget, so widget() isn't null. Rows cleared earlier can't turn up
        // even if their deletion is still pending, since clearRows took them out of the layout.
        const auto value = m_reportRows->itemAt(i)->widget()->property("rowTexts");
        if (value.isValid()) texts.append(value.toString());
    }
    return texts;
}

void SearchAdsDashboardView::reloadReports() {
    // The credentials are fetched at the time of the call, so a change since construction counts.
    // The callback is empty because the results arrive through the model's signals, and its
    // context is the model, so the load isn't tied to this view.
    QCoro::connect(m_model.loadReports(m_credentials()), &m_model, [] {});
}

// ---- Campaign card ------------------------------------------------------------------------------

GlassCard *SearchAdsDashboardView::buildCampaignCard() {
    auto *card = new GlassCard(20);
    auto *stack = card->contentLayout();
    stack->setSpacing(10);
    auto *header = new QHBoxLayout;
    header->addWidget(iconLabel(QStringLiteral("rectangle.stack.fill"), TextStyle::accent(palette()), 16));
    header->addWidget(textLabel(QStringLiteral("Campaigns"), TextStyle::headline()));
    header->addStretch(1);
    m_campaignCount = secondaryLabel({}, TextStyle::caption());
    header->addWidget(m_campaignCount);
    stack->addLayout(header);
    m_campaignsEmpty = emptyText(160);
    stack->addWidget(m_campaignsEmpty);
    // No wrapper widget is needed as for the report table: this list has no header row, so without
    // campaigns nothing of it is left to hide.
    m_campaignRows = new QVBoxLayout;
    m_campaignRows->setSpacing(10);
    stack->addLayout(m_campaignRows);
    return card;
}

// Rebuilds the whole list: an icon, the name above its status pill and regions, and the budget at
// the right.
void SearchAdsDashboardView::showCampaigns() {
    clearRows(m_campaignRows);
    const auto &campaigns = m_model.campaigns();
    m_campaignCount->setText(CountText::of(campaigns.size()));
    syncEmptyLines();
    for (qsizetype i = 0; i < campaigns.size(); ++i) {
        const auto &campaign = campaigns[i];
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        const auto look = statusLook(campaign.status);
        const QColor colour = statusColor(look.tint, palette());
        auto *icon = iconLabel(look.symbol, colour, 18);
        // Symbols differ in width; a fixed slot makes the names start at the same place in each
        // row.
        icon->setFixedWidth(22);
        icon->setAlignment(Qt::AlignCenter);
        line->addWidget(icon);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *name = textLabel(campaign.name, semibold(TextStyle::callout()));
        keepNarrow(name);
        texts->addWidget(name);
        auto *under = new QHBoxLayout;
        under->setSpacing(6);
        const QString pill = pillText(campaign.displayStatus);
        auto *pillLabel = textLabel(pill, semibold(TextStyle::caption()));
        // The pill uses the status colour twice, solid for the text and at 18% opacity behind it.
        // HexArgb is needed to carry that: 0.18 becomes the alpha byte 2e, while the default
        // colour name drops alpha and would give text and background the same colour.
        QColor fill = colour;
        fill.setAlphaF(0.18);
        pillLabel->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 7px; padding: 1px 6px; }")
                                     .arg(fill.name(QColor::HexArgb), colour.name(QColor::HexArgb)));
        under->addWidget(pillLabel);
        const QString regions = regionsText(campaign.countriesOrRegions);
        if (!regions.isEmpty()) under->addWidget(secondaryLabel(regions, TextStyle::caption()));
        under->addStretch(1);
        texts->addLayout(under);
        line->addLayout(texts, 1);

        auto *budget = new QVBoxLayout;
        budget->setSpacing(1);
        QString budgetText;
        // Both parts must be present: an amount without a currency can't be written as money and
        // counts as no budget.
        if (campaign.dailyBudgetAmount && campaign.budgetCurrency) {
            budgetText = money(*campaign.dailyBudgetAmount, *campaign.budgetCurrency);
            auto *amount = textLabel(budgetText, semibold(monospacedDigits(TextStyle::callout())));
            amount->setAlignment(Qt::AlignRight);
            budget->addWidget(amount);
            auto *caption = secondaryLabel(QStringLiteral("Daily budget"), caption2());
            caption->setAlignment(Qt::AlignRight);
            budget->addWidget(caption);
        } else {
            budgetText = QStringLiteral("No budget");
            budget->addWidget(secondaryLabel(budgetText, TextStyle::caption()), 0, Qt::AlignRight);
        }
        line->addLayout(budget);
        // Empty regions get no label above but keep their place here, as in "name|pill||budget",
        // so a reader can rely on the position of the fields as long as the texts hold no bar
        // themselves.
        row->setProperty("rowTexts", QStringList{campaign.name, pill, regions, budgetText}.join(QLatin1Char('|')));
        m_campaignRows->addWidget(row);
        // Dividers go only between rows, so three campaigns get two of them.
        if (i + 1 < campaigns.size()) m_campaignRows->addWidget(divider(nullptr, 0.3));
    }
}

QStringList SearchAdsDashboardView::campaignRowTexts() const {
    QStringList texts;
    for (int i = 0; i < m_campaignRows->count(); ++i) {
        const auto value = m_campaignRows->itemAt(i)->widget()->property("rowTexts");
        if (value.isValid()) texts.append(value.toString());
    }
    return texts;
}

void SearchAdsDashboardView::showLoading() {
    // The button and the spinner swap places: exactly one of them is meant to show, depending on
    // whether reports are loading. Loading campaigns doesn't affect either.
    m_reload->setVisible(!m_model.isLoadingReports());
    m_reload->setEnabled(!m_model.isLoadingReports());
    findChild<BusyIndicator *>(QStringLiteral("reportsSpinner"))->setVisible(m_model.isLoadingReports());
    // The words are chosen even while the label is hidden. After a failed load the text is already
    // "No data", and it is syncEmptyLines that keeps it from being seen.
    m_reportsEmpty->setText(m_model.isLoadingReports() ? QStringLiteral("Loading reports\u2026") : QStringLiteral("No data in the selected range."));
    m_campaignsEmpty->setText(m_model.isLoading() ? QStringLiteral("Loading campaigns\u2026") : QStringLiteral("No campaigns found for this org."));
    syncEmptyLines();
}

// An empty list says "none" only once it was read; while it loads it says so, and after a
// failed load nothing (the screen's status line says why).
void SearchAdsDashboardView::syncEmptyLines() {
    // For an empty list: hidden before the first load, shown while loading, and shown once it has
    // been read. As soon as there are rows the line goes. The campaigns follow the same rule with
    // their own flags.
    m_reportsEmpty->setVisible(m_model.reports().isEmpty() && (m_model.reportsLoaded() || m_model.isLoadingReports()));
    m_campaignsEmpty->setVisible(m_model.campaigns().isEmpty() && (m_model.campaignsLoaded() || m_model.isLoading()));
    m_campaignCount->setVisible(m_model.campaignsLoaded());
    // The same condition as in showFigures, repeated because a loading change comes through here
    // without recalculating the figures. The two must stay alike.
    m_tiles->setVisible(m_model.campaignsLoaded() && m_model.reportsLoaded());
}

// ---- Guide ------------------------------------------------------------------------------------------

GlassCard *SearchAdsDashboardView::buildGuideCard() {
    auto *card = new GlassCard(20);
    auto *stack = card->contentLayout();
    stack->setSpacing(8);
    auto *header = new QHBoxLayout;
    // The method is static and has no view to ask, so the accent comes from the new card's
    // palette.
    header->addWidget(iconLabel(QStringLiteral("questionmark.circle.fill"), TextStyle::accent(card->palette()), 16));
    header->addWidget(textLabel(QStringLiteral("How to get Search Ads credentials"), TextStyle::headline()), 1);
    stack->addLayout(header);
    // Fixed texts; a pair of double asterisks marks bold.
    const char *const steps[] = {
        "Apple Search Ads uses a **separate** API key from App Store Connect \u2014 they're different products.",
        "1. Sign in to **searchads.apple.com** with your Apple ID; an account admin invites you as an API user "
        "(API Account Manager or API Account Read Only).",
        "2. Make a key pair: **openssl ecparam -genkey -name prime256v1 -noout -out private-key.pem**, then "
        "**openssl ec -in private-key.pem -pubout -out public-key.pem**.",
        "3. Paste the public key under **Account Settings \u2192 API**. Copy the Client ID, Team ID and Key ID it shows, "
        "and your Org ID.",
        "4. Paste them above and load private-key.pem. Hit Test connection. You should see \u201CConnected to [Org name]\u201D.",
    };
    for (const char *step : steps) {
        // Escaping comes before the bold tags are put in, or it would turn those tags into visible
        // text. It leaves asterisks alone, so the marks are still there for the loop.
        QString html = QString::fromUtf8(step).toHtmlEscaped();
        bool open = true;
        // Each pass replaces the first mark left, opening and closing in turn: for "**separate**"
        // the first pass opens bold and the second closes it. Marks must come in pairs, or the
        // rest of the step stays bold.
        while (html.contains(QStringLiteral("**"))) {
            html.replace(html.indexOf(QStringLiteral("**")), 2, open ? QStringLiteral("<b>") : QStringLiteral("</b>"));
            open = !open;
        }
        auto *label = new QLabel(html);
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setFont(TextStyle::callout());
        // Lets the reader copy the key commands out of the steps.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        TextStyle::makeSecondary(label);
        stack->addWidget(label);
    }
    auto *link = new QLabel(QStringLiteral("<a href=\"https://developer.apple.com/documentation/apple_search_ads\">Apple Search Ads API docs</a>"));
    link->setTextFormat(Qt::RichText);
    link->setFont(TextStyle::caption());
    // Makes the label hand a clicked link to the system's browser; without it the label would only
    // emit linkActivated, which nothing here listens to.
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    stack->addWidget(link);
    return card;
}
