/*
 * Shows an App Store Connect account's downloads and proceeds as a column of cards built from an
 * AnalyticsModel that the view owns. load() puts the account's cached days into the model, awaits
 * a refresh and then picks the currency to show, while refreshNow() only refreshes. Model signals,
 * a picked currency and a picked app filter lead to scheduleRebuild(), after which
 * rebuildSections() throws the cards away and makes new ones, so no card is updated in place. What
 * has to outlive a rebuild is therefore kept in the view: the selected currency, the filtered app
 * and the open breakdown popup. The card builders read that state and the model, and
 * rebuildSections() drops a stale filter before it calls them.
 */
#include "analytics/views/AnalyticsView.h"

#include "analytics/AnalyticsText.h"
#include "analytics/LiveSales.h"
#include "analytics/SalesForecast.h"
#include "analytics/views/AnalyticsWidgets.h"
#include "analytics/views/DailyChart.h"
#include "platform/CountText.h"
#include "ui/CredentialsStore.h"
#include "ui/FeatureHeader.h"
#include "ui/GlassCard.h"
#include "ui/ProjectPickerBar.h"
#include "ui/LiveStatsModel.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyle.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/views/RetryRow.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace AnalyticsWidgets;

// Stands in m_selectedCurrency where a currency code would, and means the converted total of all
// currencies. It is not a key of the currency totals, so code that looks an amount up by the
// selection has to test for it first.
const QString AnalyticsView::approximateUSD = QStringLiteral("≈USD");

namespace {

// The figure tiles side by side while each gets the width it needs, else two
// to a row: a large account's totals don't fit four abreast beside the
// sidebar of the smallest window.
class TileRow : public QWidget {
public:
    explicit TileRow(QWidget *parent) : QWidget(parent), m_grid(new QGridLayout(this)) {
        // widthFor() adds up tiles and gaps only, so the margins have to stay zero for its widths
        // to be right.
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setSpacing(14);
    }
    // Lays all tiles added so far in one row. The next resize decides whether they fit that way or
    // fold to two columns.
    void add(QWidget *tile) {
        m_tiles.append(tile);
        arrange(int(m_tiles.size()));
    }
    // Asks for no more than two columns need, even while the tiles stand in one row. Without this
    // the row's own minimum would keep the window from getting narrow enough for the fold to
    // happen. With a widest tile of 150, four columns need 642 but the hint says 314. The height
    // is that of the current arrangement.
    QSize minimumSizeHint() const override {
        const QSize whole = QWidget::minimumSizeHint();
        return {std::min(whole.width(), widthFor(2)), whole.height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        // With four tiles whose widest minimum is 150, a width of 642 or more keeps one row and
        // 641 folds to two by two. arrange() does nothing when the number of columns stays the
        // same, so most steps of a drag cost only the measuring.
        arrange(event->size().width() >= widthFor(int(m_tiles.size())) ? int(m_tiles.size()) : 2);
        QWidget::resizeEvent(event);
    }

private:
    // The narrowest width that gives every tile in `columns` columns its minimum.
    int widthFor(int columns) const {
        // The columns share the width evenly, so the widest tile sets the need of each column:
        // four tiles at 150 with gaps of 14 make 4 * 150 + 3 * 14 = 642.
        int widest = 0;
        for (const auto *tile : m_tiles) widest = std::max(widest, tile->minimumSizeHint().width());
        return columns * widest + (columns - 1) * m_grid->spacing();
    }
    void arrange(int columns) {
        // A row without tiles asks for 0 columns on a resize; at least one keeps the divisions by
        // columns below from dividing by zero.
        columns = std::max(1, columns);
        if (columns == m_columns) return;
        m_columns = columns;
        // Takes the tiles out of the grid without deleting them, so each can be put into its new
        // cell.
        for (auto *tile : m_tiles) m_grid->removeWidget(tile);
        // A QGridLayout never gives up columns it once had. After a fold from four to two, columns
        // 2 and 3 are empty but would still claim their share of the width if their stretch stayed
        // at 1.
        for (int c = 0; c < m_grid->columnCount(); ++c) m_grid->setColumnStretch(c, 0);
        // Fills row by row in the order of add(): with two columns the fourth tile (i = 3) goes to
        // row 1, column 1.
        for (qsizetype i = 0; i < m_tiles.size(); ++i) m_grid->addWidget(m_tiles[i], int(i / columns), int(i % columns));
        for (int c = 0; c < columns; ++c) m_grid->setColumnStretch(c, 1);
    }

    QGridLayout *m_grid;
    // The order of add(), which is the order of the cells. The list owns nothing: the tiles are
    // children of this row and go with it.
    QList<QWidget *> m_tiles;
    // The arrangement in force. Zero matches no real one, as arrange() raises its argument to at
    // least 1, so the first add() is sure to lay out.
    int m_columns = 0;
};

// A plain three-line tile of the KPI row.
GlassCard *kpiTile(const QString &label, const QString &value, const QString &caption, const QColor &tint, QWidget *parent) {
    // The label doubles as the tile's object name ("kpi.Downloads"), while its figure and caption
    // are the children "value" and "caption" in each tile. Changing a label therefore changes the
    // name the tile is found by.
    auto *tile = card(14, 4, parent);
    tile->setObjectName(QStringLiteral("kpi.") + label);
    tile->contentLayout()->addWidget(tileLabel(label, QColor(), tile));
    auto *valueLabel = tinted(value, rounded(TextStyle::body().pointSizeF() * 1.7, QFont::Bold), tint, tile);
    valueLabel->setObjectName(QStringLiteral("value"));
    tile->contentLayout()->addWidget(valueLabel);
    auto *captionLabel = secondary(caption, TextStyle::caption(), tile);
    captionLabel->setObjectName(QStringLiteral("caption"));
    tile->contentLayout()->addWidget(captionLabel);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return tile;
}

// The chart filter's chip: "<name> · <count>". A name too long for the room the
// chip is given is cut with "…" (the count stays whole; the whole name is the
// tooltip while it is cut), so a long app name never widens the page.
class FilterChip : public QToolButton {
public:
    FilterChip(const QString &name, const QString &count, QWidget *parent) : QToolButton(parent) {
        // The button itself has no text, since name and count are child labels, so a screen reader
        // needs the whole wording set here.
        setAccessibleName(name + QStringLiteral(" · ") + count);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        // The menu's arrow stands in the right margin.
        row->setContentsMargins(6, 3, 6 + style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this), 3);
        row->setSpacing(0);
        auto *shownName = PlainLabel::eliding(name, font(), this);
        shownName->setObjectName(QStringLiteral("filterChipName"));
        // The labels cover the button; letting mouse events through makes a click on the words
        // open the button's menu.
        shownName->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The name has the stretch and can elide, the count has neither: when room runs out only
        // the name gives way.
        row->addWidget(shownName, 1);
        auto *shownCount = new QLabel(QStringLiteral(" · ") + count, this);
        shownCount->setObjectName(QStringLiteral("filterChipCount"));
        shownCount->setTextFormat(Qt::PlainText);
        shownCount->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(shownCount);
    }

    // QToolButton works its size out from its own text and icon, of which it has none here, so
    // both hints come from the layout of the labels. The minimum lets the name shrink while the
    // count keeps its width.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
};

// A row that reacts to a click anywhere in it.
class ClickableRow : public QWidget {
public:
    // The callback is called without a test, so an empty function must not be passed.
    explicit ClickableRow(std::function<void()> onClick, QWidget *parent = nullptr) : QWidget(parent), m_onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Fires on release, and only while the pointer is still over the row, so dragging off it
        // before letting go cancels the click as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// "Issuer 69a6de70… · Key 2X9R4HXF34" with the spaces inside each part and before
// the "·" unbreakable: a label that must wrap it does so after the separator.
QString keepPartsTogether(const QString &caption) {
    // Only the ordinary space after each "·" is left as a place to break. A caption without the
    // separator is one part and becomes wholly unbreakable.
    QStringList parts = caption.split(QStringLiteral(" · "));
    for (auto &part : parts) part.replace(QLatin1Char(' '), QChar::Nbsp);
    return parts.join(QStringLiteral("\u00A0· "));
}

}

// The base class is initialised first, so it reads the credentials and the store from options
// before they are moved into m_options. m_clock in turn reads m_options and has to be initialised
// after it. Without a clock in the options the system clock is used.
AnalyticsView::AnalyticsView(Options options, QWidget *parent)
    : AnalyticsScreen(options.credentials, options.store, parent), m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : Clock::system()) {
    // Gives the model the view's clock unless it was handed one of its own, so both measure time
    // alike. This has to come before the model is made from these options.
    if (!m_options.model.clock) m_options.model.clock = m_options.clock;
    m_model = std::make_unique<AnalyticsModel>(m_options.model);
    QVBoxLayout *column = makeScaffold(this, 18);
    column->addWidget(new FeatureHeader(QStringLiteral("Analytics"), QStringLiteral("Live downloads + proceeds straight from App Store Connect."),
                                        QStringLiteral("chart.line.uptrend.xyaxis"), this));
    // Creates m_sections, which rebuildSections() fills, so it has to come before the rebuild() at
    // the end.
    addSections(column, 18);

    // The model tells only that something changed, and each signal leads to the same full rebuild.
    // A refresh that emits several of them in a row still costs one, as scheduleRebuild() merges
    // them. The list holds pointers of one type, so a signal with other parameters needs its own
    // connect().
    for (auto signal : {&AnalyticsModel::pointsChanged, &AnalyticsModel::appsChanged, &AnalyticsModel::statusChanged,
                        &AnalyticsModel::isLoadingChanged, &AnalyticsModel::lastFetchedChanged, &AnalyticsModel::ratesChanged,
                        &AnalyticsModel::connectionChanged}) {
        connect(m_model.get(), signal, this, &AnalyticsView::scheduleRebuild);
    }
    // Built at once rather than scheduled, so the view has its banner before the event loop first
    // runs.
    rebuild();
}

AnalyticsView::~AnalyticsView() = default;

// Takes a currency code or approximateUSD. Setting the current value again does nothing, so load()
// can call it after each refresh without causing a rebuild.
void AnalyticsView::setSelectedCurrency(const QString &currency) {
    if (currency == m_selectedCurrency) return;
    m_selectedCurrency = currency;
    // The menu action that leads here belongs to a card the rebuild will delete. Scheduling lets
    // its handler return before that happens.
    scheduleRebuild();
}

// No value means all apps. As with the currency, the rebuild is only scheduled, because the call
// comes from a row or menu that the rebuild replaces.
void AnalyticsView::setFilterAppID(std::optional<QString> appID) {
    if (appID == m_filterAppID) return;
    m_filterAppID = std::move(appID);
    scheduleRebuild();
}

QCoro::Task<> AnalyticsView::load() {
    // The view can be destroyed while the refresh is awaited. The coroutine then still resumes,
    // and this guard is what tells it to touch no member any more.
    QPointer<AnalyticsView> self(this);
    const ASCCredentials credentials = this->credentials();
    // Puts the stored days of this account into the model first, so there can be figures on screen
    // while the refresh is still running.
    m_model->applyCachedPoints(credentials.accountID());
    auto refreshing = m_model->refresh(credentials, false);
    co_await std::move(refreshing);
    if (!self) co_return;

    // Runs after each load, so the approximate total takes over from a picked currency whenever
    // USD conversion is possible. Otherwise a code the account still has figures in is kept, and
    // anything else, approximateUSD included, falls back to the first ranked code. With EUR and
    // JPY ranked in that order and approximateUSD selected, EUR is shown; with nothing ranked,
    // USD.
    if (m_model->convertedTotal(QStringLiteral("USD"))) {
        setSelectedCurrency(approximateUSD);
    } else {
        const QStringList ranked = m_model->rankedCurrencies();
        if (!ranked.contains(m_selectedCurrency)) setSelectedCurrency(ranked.isEmpty() ? QStringLiteral("USD") : ranked.first());
    }

    // Feeds the model shared across the program, not this view's own, so it happens only when the
    // options ask for it.
    if (m_options.armLiveStatistics) {
        // The account in use now: the credentials may have changed while the refresh ran.
        LiveSales::applyCachedSales(LiveStatsModel::shared(), this->credentials().accountID(), m_options.model.defaults);
        // The shared timer outlives this screen: it reads the credentials at each firing, never through the screen.
        LiveStatsModel::shared().startTimer(m_options.credentials ? m_options.credentials
                                                                  : [] { return CredentialsStore::shared().credentials(); });
    }
}

// The filter names an app of the old account, so it goes with the figures. It is reset directly,
// without asking for a rebuild. The selected currency stays until the next load() checks it
// against the new account's currencies.
void AnalyticsView::dropAccount() {
    m_model->clear();
    m_filterAppID.reset();
}

// Passes true where load() passes false to the model's refresh. It leaves the selected currency
// and the live statistics alone, and since it touches no member after the wait it needs no guard
// against the view being gone.
QCoro::Task<> AnalyticsView::refreshNow() {
    auto refreshing = m_model->refresh(credentials(), true);
    co_await std::move(refreshing);
}

void AnalyticsView::rebuildSections() {
    // The old widgets go first: everything below is appended, so without this each rebuild would
    // add a second set of cards.
    clear(m_sections);
    m_sections->addWidget(banner());

    // A copy of the model's text, which lets the wording be replaced below without changing the
    // model.
    if (auto status = m_model->status()) {
        // A vendor number is stored, but refused: the one to fix, not one to add.
        const QString vendor = QStringLiteral("Vendor Number");
        if (*status == AnalyticsModel::vendorNumberHint && refusedFields().contains(vendor)) status = CredentialsStore::fixInSettingsText({vendor});
        // A failed read of the sales offers its Retry here; after a failed connection the banner's Refresh is the retry.
        QPushButton *retry = nullptr;
        if (m_model->loadFailed() && m_model->connection() != AnalyticsModel::Connection::failed) {
            retry = RetryRow::button(this);
            retry->setObjectName(QStringLiteral("retryButton"));
            // Starts the coroutine with the view as context. The callback is empty because the
            // outcome arrives through the model's signals and the rebuild they cause.
            connect(retry, &QPushButton::clicked, this, [this] { QCoro::connect(refreshNow(), this, [] {}); });
        }
        m_sections->addWidget(noticeCard(QStringLiteral("statusCard"), QStringLiteral("info.circle.fill"), *status, retry));
    }

    // A filter for an app the reloaded days no longer name would plot zeros
    // under a chip that can't show it: the chart goes back to all apps.
    const auto breakdown = m_model->appBreakdown();
    // Reset directly, not through setFilterAppID(), which would schedule another rebuild from
    // within this one. It has to happen before the cards are built, as the filter, breakdown and
    // chart cards each read m_filterAppID.
    if (m_filterAppID && std::none_of(breakdown.begin(), breakdown.end(), [&](const auto &entry) { return entry.appID == *m_filterAppID; })) {
        m_filterAppID.reset();
    }

    // Without a loaded day there is nothing to total or plot, so the whole block is left out
    // rather than shown with zeros. With days but no per-app breakdown the chart still appears,
    // just without the two cards that choose an app.
    if (!m_model->points().isEmpty()) {
        m_sections->addWidget(kpiRow());
        // The model may have no forecast, in which case the builder returns null and no gap is
        // left in the column.
        if (QWidget *forecast = forecastCard()) m_sections->addWidget(forecast);
        if (!breakdown.isEmpty()) {
            m_sections->addWidget(filterCard(breakdown));
            m_sections->addWidget(breakdownCard(breakdown));
        }
        m_sections->addWidget(chartCard(breakdown));
    }
    // Depends on the app list alone, so it can appear while there are no sales figures at all.
    if (!m_model->apps().isEmpty()) m_sections->addWidget(appsCard());
}

// Picks symbol, title, caption and colour from two things: where the credentials stand, and only
// if they are ready, how the connection went. Button and badge follow from the model, so the
// banner is the one card present in each state.
QWidget *AnalyticsView::banner() {
    auto *banner = card(16, 0, this);
    banner->setObjectName(QStringLiteral("banner"));
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    banner->contentLayout()->addLayout(row);

    const ASCCredentials current = credentials();
    const auto state = credentialsState();
    const bool complete = state == CredentialsWatch::State::ready;
    // Connected only once App Store Connect answered; until then, or when it didn't, no green shield.
    const auto connection = complete ? m_model->connection() : AnalyticsModel::Connection::unknown;
    // These are the values for credentials that are missing or incomplete. The branches below
    // replace only what differs, so unreadable credentials and a failed connection keep the orange
    // warning shield.
    QString symbol = QStringLiteral("exclamationmark.shield.fill"), title = QStringLiteral("Not connected");
    QString captionText = QStringLiteral("Open Settings → App Store Connect to paste your API credentials.");
    QColor tint = Tint::orange();
    if (state == CredentialsWatch::State::reading) {
        // Saved credentials whose key the keyring is still reading: loading, not "not connected".
        symbol = QStringLiteral("lock.shield");
        title = QStringLiteral("Connecting to App Store Connect…");
        captionText = CredentialsWatch::readingText();
        tint = TextStyle::secondary(palette());
    } else if (state == CredentialsWatch::State::unreadable) {
        title = QStringLiteral("Couldn't read your API key");
        captionText = keyringError();
    } else if (complete) {
        // Stays for a connection that stands or is still being made; a failed one replaces it with
        // the reason.
        captionText = keepPartsTogether(AnalyticsText::issuerCaption(current));
        switch (connection) {
        case AnalyticsModel::Connection::connected:
            symbol = QStringLiteral("checkmark.shield.fill");
            title = QStringLiteral("App Store Connect connected");
            tint = Tint::green();
            break;
        case AnalyticsModel::Connection::failed:
            title = m_model->connectionTitle();
            captionText = m_model->connectionProblem() + m_model->retriedNote();   // with its reason
            break;
        case AnalyticsModel::Connection::unknown:
            symbol = QStringLiteral("lock.shield");
            title = QStringLiteral("Connecting to App Store Connect…");
            tint = TextStyle::secondary(palette());
            break;
        }
    }
    row->addWidget(icon(symbol, tint, 28, banner));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // A long failure wraps beside the buttons rather than widening the screen, also
    // where App Store Connect's answer holds a run without a place to wrap.
    auto *titleLabel = PlainLabel::wrapping(title, TextStyle::headline(), banner);
    titleLabel->setObjectName(QStringLiteral("bannerTitle"));
    texts->addWidget(titleLabel);
    auto *caption = PlainLabel::wrapping(captionText, TextStyle::caption(), banner, true);
    caption->setObjectName(QStringLiteral("bannerCaption"));
    texts->addWidget(caption);
    row->addLayout(texts, 1);   // the texts take the spare width: the caption wraps only when it runs out

    // Absent until something has been fetched, so no age is shown for data that doesn't exist.
    if (const auto fetched = m_model->lastFetched()) {
        auto *badge = new QVBoxLayout;
        badge->setSpacing(0);
        QFont small = TextStyle::caption();
        small.setWeight(QFont::DemiBold);
        auto *cached = secondary(QStringLiteral("Cached"), small, banner);
        cached->setObjectName(QStringLiteral("cachedBadge"));
        cached->setAlignment(Qt::AlignRight);
        badge->addWidget(cached);
        // The age is worked out once, when the banner is built. It doesn't tick by itself and
        // moves on only with the next rebuild.
        auto *when = text(ProjectPickerBar::relativeDescription(*fetched, m_clock.now()), monospaceDigits(TextStyle::caption()), banner);
        when->setAlignment(Qt::AlignRight);
        badge->addWidget(when);
        row->addLayout(badge);
    }

    auto *settings = new QPushButton(SymbolIcon::icon(QStringLiteral("gearshape")), QStringLiteral("Open Settings"), banner);
    connect(settings, &QPushButton::clicked, this, [this] {
        // The callback is optional; without one the button does nothing.
        if (m_options.openSettings) m_options.openSettings();
    });
    row->addWidget(settings);

    // The one button that tries again: after a failure a Refresh is the retry, and
    // it is free again as soon as App Store Connect's part of the refresh is over.
    // Busy from the refresh's first request on, so the try shows at once.
    auto *refresh = new QPushButton(banner);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setDefault(true);
    // The banner is rebuilt when the loading state changes, so the button is made either busy or
    // idle and never switched over. isRefreshing() counts only with complete credentials, while
    // isLoading() counts in any state.
    if (m_model->isLoading() || (complete && m_model->isRefreshing())) {
        refresh->setEnabled(false);
        auto *spinner = new QProgressBar(refresh);
        // A range of 0 to 0 makes the bar run back and forth without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(48, 8);
        auto *inside = new QHBoxLayout(refresh);
        inside->setContentsMargins(12, 0, 12, 0);
        inside->addWidget(spinner);
        // A push button sizes itself by its text and icon, not by a layout placed inside it, and
        // here it has neither. The spinner needs 48 plus margins of 12 on both sides, 72 in all,
        // which 84 covers.
        refresh->setMinimumWidth(84);
    } else {
        refresh->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise")));
        refresh->setText(QStringLiteral("Refresh"));
    }
    // Nothing to refresh with until the keyring has handed over the key.
    if (state == CredentialsWatch::State::reading) refresh->setEnabled(false);
    // Connected in the busy state too, which does no harm: a disabled button emits no click.
    connect(refresh, &QPushButton::clicked, this, [this] { QCoro::connect(refreshNow(), this, [] {}); });
    row->addWidget(refresh);
    return banner;
}

QWidget *AnalyticsView::kpiRow() {
    auto *row = new TileRow(this);
    QWidget *rowWidget = row;
    // The total and the last seven days come from one call on the same days, so the two tiles
    // can't contradict each other.
    const auto figures = AnalyticsModel::downloadFigures(m_model->points());
    const QLocale locale = CountText::groupingLocale();
    row->add(kpiTile(QStringLiteral("Downloads"), AnalyticsText::count(figures.total, locale),
                     AnalyticsText::lastDaysCaption(m_model->points().size()), Tint::blue(), rowWidget));
    // Built by its own method because it carries a menu, then moved under the row. showBreakdown()
    // still finds it there by name, as findChild() searches all levels.
    QWidget *proceeds = proceedsTile();
    proceeds->setParent(rowWidget);
    row->add(proceeds);
    // Colour follows isRise() alone: whatever it doesn't count as a rise is red.
    row->add(kpiTile(QStringLiteral("Last 7d"), AnalyticsText::count(figures.last7, locale),
                     AnalyticsText::weekChangeCaption(figures.changePercent),
                     AnalyticsText::isRise(figures.changePercent) ? Tint::green() : Tint::red(), rowWidget));
    // The apps figure is read with every refresh: unknown ("—") until it is, with the reason when it couldn't be.
    const auto connection = m_model->connection();
    // Only an answer from App Store Connect makes the number meaningful. An account read with no
    // apps shows its zero, while one not read yet or failed shows "—" in the secondary colour.
    const bool appsRead = connection == AnalyticsModel::Connection::connected;
    auto *apps = kpiTile(QStringLiteral("Apps"), appsRead ? AnalyticsText::count(m_model->apps().size(), locale) : QStringLiteral("—"),
                         connection == AnalyticsModel::Connection::failed ? QStringLiteral("Couldn't load apps") : QStringLiteral("In your team"),
                         appsRead ? Tint::purple() : TextStyle::secondary(palette()), rowWidget);
    if (connection == AnalyticsModel::Connection::failed) apps->setToolTip(m_model->connectionProblem());
    row->add(apps);
    return rowWidget;
}

QWidget *AnalyticsView::proceedsTile() {
    auto *tile = card(14, 6, this);
    tile->setObjectName(QStringLiteral("kpi.Proceeds"));
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Money is written by the default locale, unlike the counts in the other tiles, which use
    // CountText's grouping locale.
    const QLocale locale;
    const auto totals = m_model->currencyTotals();
    // Ranks the totals already fetched above, so the menu's order and its amounts come from the
    // same figures.
    const QStringList ranked = AnalyticsModel::rankedCurrencies(totals);
    // Two things can be missing: no value at all means that no conversion can be offered, an empty
    // one that it holds no amount to show. The menu entry asks for the first only, the amount
    // below for both.
    const auto converted = m_model->convertedTotal(QStringLiteral("USD"));
    const bool approximate = m_selectedCurrency == approximateUSD;

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(tileLabel(QStringLiteral("Proceeds"), QColor(), tile));
    header->addStretch(1);
    auto *menuButton = new QToolButton(tile);
    menuButton->setObjectName(QStringLiteral("currencyMenu"));
    menuButton->setText(approximate ? approximateUSD : m_selectedCurrency);
    menuButton->setAutoRaise(true);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menuButton);
    // Offered only when there is a conversion, so the approximate total can't be picked when it
    // would show nothing but a dash.
    if (converted) {
        QAction *approx = menu->addAction(QStringLiteral("Approx total (USD)"));
        if (approximate) approx->setIcon(SymbolIcon::icon(QStringLiteral("checkmark")));
        connect(approx, &QAction::triggered, this, [this] { setSelectedCurrency(approximateUSD); });
        menu->addSeparator();
    }
    menu->addSection(QStringLiteral("By currency"));
    for (const QString &code : ranked) {
        QAction *item = menu->addAction(code + QStringLiteral(" · ") + AnalyticsText::money(totals.value(code), code, locale));
        if (code == m_selectedCurrency) item->setIcon(SymbolIcon::icon(QStringLiteral("checkmark")));
        // The code is captured by value: the action is triggered long after the loop and its list
        // are gone.
        connect(item, &QAction::triggered, this, [this, code] { setSelectedCurrency(code); });
    }
    menu->addSeparator();
    QAction *full = menu->addAction(SymbolIcon::icon(QStringLiteral("list.bullet.rectangle")), QStringLiteral("See full breakdown…"));
    connect(full, &QAction::triggered, this, &AnalyticsView::showBreakdown);
    // The button uses the menu but doesn't own it. What deletes the menu at the next rebuild is
    // the button being its parent.
    menuButton->setMenu(menu);
    header->addWidget(menuButton);
    tile->contentLayout()->addLayout(header);

    // The amount: the approximate total never shows a made-up zero for missing rates.
    QString amount;
    // The caption starts from the selection and the number of currencies; the approximate total
    // then names those it had to leave out. With figures in USD and in a currency XYZ that has no
    // rate, it ends in " · excludes XYZ".
    QString caption = AnalyticsText::proceedsCaption(m_selectedCurrency, ranked.size());
    if (approximate) {
        if (!converted || converted->isEmpty()) amount = QStringLiteral("—");
        else amount = QStringLiteral("≈ ") + AnalyticsText::money(converted->amount, QStringLiteral("USD"), locale);
        if (converted && !converted->excluded.isEmpty()) caption += QStringLiteral(" · excludes ") + converted->excluded.join(QStringLiteral(", "));
    } else {
        // A selected currency without an entry in the totals shows as zero in that currency. That
        // is a true figure, not a gap: nothing was earned in it in the loaded days.
        amount = AnalyticsText::money(totals.value(m_selectedCurrency, 0), m_selectedCurrency, locale);
    }
    auto *amountLabel = tinted(amount, rounded(TextStyle::body().pointSizeF() * 1.6, QFont::Bold), Tint::green(), tile);
    amountLabel->setObjectName(QStringLiteral("value"));
    tile->contentLayout()->addWidget(amountLabel);
    auto *captionLabel = secondary(caption, TextStyle::caption(), tile);
    captionLabel->setObjectName(QStringLiteral("caption"));
    captionLabel->setWordWrap(true);
    // The rates' date is a tooltip whichever currency is selected, and is left out while no rates
    // are loaded.
    if (const auto &rates = m_model->rates()) captionLabel->setToolTip(QStringLiteral("ECB rates from ") + rates->date);
    tile->contentLayout()->addWidget(captionLabel);
    return tile;
}

// Opens a popup with each currency's own amount and, when rates are loaded, their sum in USD. It
// is filled once from the totals at the time of the call and doesn't follow later changes.
void AnalyticsView::showBreakdown() {
    // One breakdown at a time: an open one is closed before the next is made.
    if (m_breakdown) m_breakdown->close();
    const QLocale locale;
    const auto totals = m_model->currencyTotals();
    const QStringList ranked = AnalyticsModel::rankedCurrencies(totals);
    const auto &rates = m_model->rates();

    // A child of the view and in no layout, so a rebuild that replaces the cards, the proceeds
    // tile included, leaves the open popup alone.
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("breakdownPopover"));
    // Closing also deletes the popup. Nothing here resets m_breakdown afterwards, so it has to be
    // a pointer that becomes null when its widget goes.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setFixedWidth(340);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(iconText(QStringLiteral("globe"), QStringLiteral("Proceeds by currency"), TextStyle::headline(), QColor(), popover));
    if (rates) {
        // Converts the totals fetched above rather than asking the model again, so the sum and the
        // rows below it rest on the same figures.
        const auto converted = AnalyticsModel::convert(totals, *rates, QStringLiteral("USD"));
        auto *approx = new QFrame(popover);
        approx->setStyleSheet(QStringLiteral("QFrame { background: rgba(45, 181, 80, 26); border-radius: 8px; }"));
        auto *row = new QHBoxLayout(approx);
        row->setContentsMargins(8, 8, 8, 8);
        row->addWidget(text(QStringLiteral("Approx total"), TextStyle::callout(), approx));
        row->addStretch(1);
        QFont strong = monospaceDigits(TextStyle::callout());
        strong.setWeight(QFont::DemiBold);
        // As in the tile, an empty conversion shows a dash instead of a zero that could be read as
        // no earnings.
        const QString value = converted.isEmpty() ? QStringLiteral("—")
                                                  : QStringLiteral("≈ ") + AnalyticsText::money(converted.amount, QStringLiteral("USD"), locale);
        auto *amount = tinted(value, strong, Tint::green(), approx);
        amount->setObjectName(QStringLiteral("approxTotal"));
        row->addWidget(amount);
        layout->addWidget(approx);
        if (!converted.excluded.isEmpty()) {
            auto *excluded = secondary(QStringLiteral("Not included (no rate): ") + converted.excluded.join(QStringLiteral(", ")),
                                       TextStyle::caption(), popover);
            excluded->setObjectName(QStringLiteral("excludedCurrencies"));
            excluded->setWordWrap(true);
            layout->addWidget(excluded);
        }
    }
    layout->addWidget(divider(1, popover));
    for (const QString &code : ranked) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 2, 0, 2);
        QFont bold = TextStyle::callout();
        bold.setWeight(QFont::DemiBold);
        auto *codeLabel = text(code, bold, popover);
        codeLabel->setFixedWidth(56);
        row->addWidget(codeLabel);
        row->addStretch(1);
        row->addWidget(text(AnalyticsText::money(totals.value(code, 0), code, locale), monospaceDigits(TextStyle::callout()), popover));
        layout->addLayout(row);
    }
    // Keeps the popup from showing two dividers with nothing between them.
    if (ranked.isEmpty()) layout->addWidget(secondary(QStringLiteral("No proceeds in the loaded range."), TextStyle::callout(), popover));
    layout->addWidget(divider(1, popover));
    const QString footnote =
        rates ? QStringLiteral("Converted using ECB rates dated ") + rates->date + QStringLiteral(" (via ") +
                    m_model->ratesHost() +
                    QStringLiteral("). For Apple's exact USD figures, use monthly Financial Reports — available ~5 days after month-end.")
              : QStringLiteral("Exchange rates unavailable. Approx total hidden.");
    auto *foot = secondary(footnote, TextStyle::caption(), popover);
    foot->setObjectName(QStringLiteral("footnote"));
    foot->setWordWrap(true);
    layout->addWidget(foot);

    m_breakdown = popover;
    // Looked up by name at each opening, because every rebuild makes a new tile and a stored
    // pointer would go stale. The popup opens 4 pixels below the tile's left edge, or near the
    // view's top left corner if the tile isn't there.
    QWidget *anchor = findChild<QWidget *>(QStringLiteral("kpi.Proceeds"));
    const QPoint at = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height() + 4)) : mapToGlobal(QPoint(40, 40));
    popover->move(at);
    popover->show();
}

// Returns null when the model has no forecast, which the caller has to test. Lays out the
// projected total, the change against last month where it is known, and the three figures the
// projection is made from.
QWidget *AnalyticsView::forecastCard() {
    const auto forecast = m_model->forecast();
    if (!forecast) return nullptr;
    auto *forecastCard = card(20, 12, this);
    forecastCard->setObjectName(QStringLiteral("forecastCard"));

    auto *header = new QHBoxLayout;
    header->addWidget(iconText(QStringLiteral("chart.line.uptrend.xyaxis.circle.fill"), QStringLiteral("Forecast · ") + forecast->monthName,
                               TextStyle::headline(), QColor(), forecastCard));
    header->addStretch(1);
    header->addWidget(secondary(QStringLiteral("Confidence: ") + forecast->confidenceText(), TextStyle::caption(), forecastCard));
    forecastCard->contentLayout()->addLayout(header);

    auto *projection = new QHBoxLayout;
    projection->setSpacing(10);
    auto *total = tinted(CountText::of(forecast->forecastMonth), rounded(TextStyle::body().pointSizeF() * 2.6, QFont::Bold),
                         TextStyle::accent(palette()), forecastCard);
    total->setObjectName(QStringLiteral("forecastTotal"));
    projection->addWidget(total, 0, Qt::AlignBottom);
    projection->addWidget(secondary(QStringLiteral("projected downloads"), TextStyle::callout(), forecastCard), 0, Qt::AlignBottom);
    projection->addStretch(1);
    // Without a percentage to compare with, the whole block, including last month's total, is left
    // out and the projection stands alone.
    if (const auto percent = forecast->percentVsLastMonth()) {
        auto *change = new QVBoxLayout;
        change->setSpacing(2);
        QFont strong = TextStyle::headline();
        auto *arrow = tinted(AnalyticsText::changeArrow(*percent), strong,
                             AnalyticsText::isRise(*percent) ? Tint::green() : Tint::red(), forecastCard);
        arrow->setObjectName(QStringLiteral("forecastChange"));
        arrow->setAlignment(Qt::AlignRight);
        change->addWidget(arrow);
        auto *versus = secondary(QStringLiteral("vs %1 (%2)").arg(forecast->prevMonthName, CountText::of(forecast->lastMonthTotal)),
                                 TextStyle::caption(), forecastCard);
        versus->setAlignment(Qt::AlignRight);
        change->addWidget(versus);
        projection->addLayout(change);
    }
    forecastCard->contentLayout()->addLayout(projection);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(14);
    // Makes one cell and appends it to stats, so the order of the calls below is the order on
    // screen. It captures local variables by reference and must not be kept beyond this method.
    const auto stat = [&](const QString &label, const QColor &tint, const QString &value, const QString &caption) {
        auto *cell = new QFrame(forecastCard);
        cell->setObjectName(QStringLiteral("stat.") + label);
        cell->setStyleSheet(QStringLiteral("QFrame#%1 { background: palette(alternate-base); border-radius: 10px; }")
                                .arg(cell->objectName().replace(QLatin1Char(' '), QLatin1Char('_'))));
        cell->setObjectName(cell->objectName().replace(QLatin1Char(' '), QLatin1Char('_')));
        auto *layout = new QVBoxLayout(cell);
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(4);
        layout->addWidget(tileLabel(label, tint, cell));
        QFont big = TextStyle::headline();
        big.setPointSizeF(big.pointSizeF() * 1.25);
        big.setWeight(QFont::Bold);
        auto *valueLabel = text(value, monospaceDigits(big), cell);
        valueLabel->setObjectName(QStringLiteral("value"));
        layout->addWidget(valueLabel);
        layout->addWidget(secondary(caption, TextStyle::caption(), cell));
        // An equal stretch gives the three cells the same share of the spare width, whatever the
        // length of their texts.
        stats->addWidget(cell, 1);
    };
    stat(QStringLiteral("MTD"), Tint::blue(), CountText::of(forecast->mtdUnits), QStringLiteral("Day %1").arg(forecast->daysElapsed));
    // std::llround() has no defined result for infinity or NaN, so an average that isn't finite
    // shows as 0. Otherwise it rounds to the nearest whole number, halves away from zero: 12.5
    // becomes 13.
    stat(QStringLiteral("Avg / day"), Tint::indigo(), CountText::of(std::isfinite(forecast->avgDaily) ? std::llround(forecast->avgDaily) : 0), QStringLiteral("Last 7 days"));
    stat(QStringLiteral("Projected remaining"), Tint::purple(), CountText::of(forecast->projectedRemaining),
         AnalyticsText::days(forecast->daysRemaining) + QStringLiteral(" left"));
    forecastCard->contentLayout()->addLayout(stats);

    auto *explainer = secondary(QStringLiteral("Forecast uses the 7-day rolling average × days remaining. The longer the month runs, the higher the confidence."),
                                TextStyle::caption(), forecastCard);
    explainer->setWordWrap(true);
    forecastCard->contentLayout()->addWidget(explainer);
    return forecastCard;
}

// Shows what the chart plots and lets another app be picked. The breakdown is passed in by
// rebuildSections(), so this card, the breakdown and the chart title use one and the same list.
QWidget *AnalyticsView::filterCard(const QList<AnalyticsModel::AppUnits> &breakdown) {
    auto *filter = card(14, 0, this);
    filter->setObjectName(QStringLiteral("filterCard"));
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    QFont label = TextStyle::subheadline();
    label.setWeight(QFont::DemiBold);
    row->addWidget(iconText(QStringLiteral("line.3.horizontal.decrease.circle.fill"), QStringLiteral("Chart filter"), label, QColor(), filter));

    qint64 total = 0;
    for (const auto &entry : breakdown) total += entry.units;
    // The chip starts out as all apps with the sum of their units. With a filter the loop replaces
    // both by the chosen app's; rebuildSections() has already dropped a filter that matches no
    // entry.
    QString chipName = QStringLiteral("All apps");
    qint64 chipCount = total;
    if (m_filterAppID) {
        for (const auto &entry : breakdown) {
            if (entry.appID == *m_filterAppID) {
                chipName = entry.title;
                chipCount = entry.units;
                break;
            }
        }
    }
    auto *chip = new FilterChip(chipName, CountText::of(chipCount), filter);
    chip->setObjectName(QStringLiteral("filterChip"));
    chip->setPopupMode(QToolButton::InstantPopup);
    chip->setAutoRaise(true);
    auto *menu = new QMenu(chip);
    QAction *all = menu->addAction(QStringLiteral("All apps"));
    if (!m_filterAppID) all->setIcon(SymbolIcon::icon(QStringLiteral("checkmark")));
    connect(all, &QAction::triggered, this, [this] { setFilterAppID(std::nullopt); });
    menu->addSeparator();
    for (const auto &entry : breakdown) {
        QAction *item = menu->addAction(entry.title + QStringLiteral(" · ") + CountText::of(entry.units));
        // Comparing an optional with a plain value is false when it is empty, so without a filter
        // no app gets the checkmark; "All apps" has it instead.
        if (m_filterAppID == entry.appID) item->setIcon(SymbolIcon::icon(QStringLiteral("checkmark")));
        // Copied for the handler, because the breakdown list belongs to the rebuild in progress
        // and is gone by the time of a click.
        const QString appID = entry.appID;
        connect(item, &QAction::triggered, this, [this, appID] { setFilterAppID(appID); });
    }
    chip->setMenu(menu);
    row->addWidget(chip);
    row->addStretch(1);
    filter->contentLayout()->addLayout(row);
    return filter;
}

// One row per app with its units, a bar and its share of the total. Each row also works as a
// switch for the filter that the chart uses.
QWidget *AnalyticsView::breakdownCard(const QList<AnalyticsModel::AppUnits> &breakdown) {
    auto *breakdownCard = card(20, 10, this);
    breakdownCard->setObjectName(QStringLiteral("breakdownCard"));
    qint64 total = 0;
    for (const auto &entry : breakdown) total += entry.units;

    auto *header = new QHBoxLayout;
    header->addWidget(iconText(QStringLiteral("rectangle.grid.2x2.fill"), QStringLiteral("Per-app breakdown"), TextStyle::headline(), QColor(),
                               breakdownCard));
    header->addStretch(1);
    auto *summary = secondary(CountText::counted(breakdown.size(), QStringLiteral("app"), QStringLiteral("apps")) + QStringLiteral(" · ") +
                                  CountText::counted(total, QStringLiteral("install"), QStringLiteral("installs")), TextStyle::caption(), breakdownCard);
    summary->setObjectName(QStringLiteral("breakdownSummary"));
    header->addWidget(summary);
    breakdownCard->contentLayout()->addLayout(header);

    for (qsizetype i = 0; i < breakdown.size(); ++i) {
        const auto &entry = breakdown[i];
        const bool selected = m_filterAppID == entry.appID;
        const QString appID = entry.appID;
        // Whether the row is selected is fixed when it is built, which holds because each change
        // of the filter brings new rows. A click on the chosen app clears the filter, a click on
        // another moves the filter to it.
        const auto toggle = [this, appID, selected] { setFilterAppID(selected ? std::nullopt : std::optional<QString>(appID)); };
        auto *row = new ClickableRow(toggle, breakdownCard);
        row->setObjectName(QStringLiteral("appRow.") + entry.appID);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto *mark = icon(selected ? QStringLiteral("circle.fill") : QStringLiteral("app.fill"),
                          selected ? TextStyle::accent(palette()) : Tint::indigo(), 16, row);
        layout->addWidget(mark);
        auto *middle = new QVBoxLayout;
        middle->setSpacing(3);
        auto *titleRow = new QHBoxLayout;
        QFont semibold = TextStyle::callout();
        semibold.setWeight(QFont::DemiBold);
        titleRow->addWidget(PlainLabel::eliding(entry.title, semibold, row), 1);
        titleRow->addStretch(1);
        QFont bold = monospaceDigits(TextStyle::callout());
        bold.setWeight(QFont::Bold);
        titleRow->addWidget(text(CountText::of(entry.units), bold, row));
        middle->addLayout(titleRow);
        // With a total below 1 there is nothing to divide by, so each share is 0. With 37 of 120
        // units the share is about 0.308, the bar stands at 308 of 1000 and the label says 30%.
        const double share = total >= 1 ? double(entry.units) / double(total) : 0.0;
        auto *bar = new QProgressBar(row);
        // Steps of a tenth of a percent let the bar show differences that the whole percentages
        // beside it hide.
        bar->setRange(0, 1000);
        bar->setValue(int(std::clamp(share, 0.0, 1.0) * 1000));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        // The filled part of the bar is recoloured through a copy of its own palette, so its other
        // colours stay as they were.
        QPalette barPalette = bar->palette();
        barPalette.setColor(QPalette::Highlight, selected ? TextStyle::accent(palette()) : Tint::indigo());
        bar->setPalette(barPalette);
        middle->addWidget(bar);
        layout->addLayout(middle, 1);
        // The fraction is cut off, not rounded, so the labels can add up to less than 100: three
        // apps with equal units each show 33%.
        auto *percent = secondary(QStringLiteral("%1%").arg(qint64(std::trunc(share * 100))), monospaceDigits(TextStyle::caption()), row);
        percent->setObjectName(QStringLiteral("percent"));
        // A fixed width keeps the bars of all rows ending at the same place, whether the share has
        // one digit or three.
        percent->setFixedWidth(36);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(percent);
        auto *button = new QToolButton(row);
        button->setAutoRaise(true);
        button->setIcon(SymbolIcon::icon(selected ? QStringLiteral("xmark.circle.fill") : QStringLiteral("chart.line.uptrend.xyaxis"),
                                         TextStyle::secondary(palette())));
        button->setToolTip(selected ? QStringLiteral("Clear filter") : QStringLiteral("Filter chart to this app"));
        // Runs the same function as a click on the row. The button gives the switch a visible
        // control with a tooltip that says what a click will do, and makes it reachable by
        // keyboard, which the bare row is not.
        connect(button, &QToolButton::clicked, this, toggle);
        layout->addWidget(button);
        breakdownCard->contentLayout()->addWidget(row);
        // Dividers go between rows only, so none follows the last; a single app gets none.
        if (i + 1 < breakdown.size()) breakdownCard->contentLayout()->addWidget(divider(0.25, breakdownCard));
    }
    return breakdownCard;
}

// Plots the units per day, of the filtered app or of all apps together. A new chart is made at
// each rebuild, so it never has to go from one series to another.
QWidget *AnalyticsView::chartCard(const QList<AnalyticsModel::AppUnits> &breakdown) {
    auto *chartCard = card(20, 10, this);
    chartCard->setObjectName(QStringLiteral("chartCard"));
    QString title = QStringLiteral("Daily downloads");
    // The filter holds only an app ID, so the title is looked up in the breakdown. If no entry
    // matched, the general title would stand by itself.
    if (m_filterAppID) {
        for (const auto &entry : breakdown) {
            if (entry.appID == *m_filterAppID) {
                title += QStringLiteral(" · ") + entry.title;
                break;
            }
        }
    }
    auto *titleLabel = PlainLabel::eliding(title, TextStyle::headline(), chartCard);   // with the chosen app's name
    titleLabel->setObjectName(QStringLiteral("chartTitle"));
    chartCard->contentLayout()->addWidget(titleLabel);
    auto *chart = new DailyChart(260, false, chartCard);
    chart->setObjectName(QStringLiteral("dailyChart"));
    DailyChart::Series series{QStringLiteral("Units"), TextStyle::accent(palette()), {}, true};
    // The filter is passed on as it is: without a value the model returns the days of all apps.
    // Units are turned into doubles because the chart's points are doubles.
    for (const auto &day : m_model->dailyUnits(m_filterAppID)) series.points.append({day.date, double(day.units)});
    chart->setSeries({series});
    chartCard->contentLayout()->addWidget(chart);
    return chartCard;
}

// Lists the apps of the account by name, bundle ID and SKU. The rows do not react to clicks and
// ignore the chart filter, as an app can be here without having any sales in the loaded days.
QWidget *AnalyticsView::appsCard() {
    auto *appsCard = card(20, 10, this);
    appsCard->setObjectName(QStringLiteral("appsCard"));
    appsCard->contentLayout()->addWidget(text(QStringLiteral("Apps in your account"), TextStyle::headline(), appsCard));
    // A reference into the model, not a copy. It holds because building the card changes nothing
    // in the model and never waits.
    const auto &apps = m_model->apps();
    for (qsizetype i = 0; i < apps.size(); ++i) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 2, 0, 2);
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        QFont semibold = TextStyle::callout();
        semibold.setWeight(QFont::DemiBold);
        names->addWidget(PlainLabel::eliding(apps[i].name, semibold, appsCard));
        auto *bundle = PlainLabel::eliding(apps[i].bundleId, TextStyle::caption(), appsCard);
        TextStyle::makeSecondary(bundle);
        names->addWidget(bundle);
        // The names take the spare width and are cut with "…" when it runs out, so a long name or
        // bundle ID doesn't push the SKU off the card.
        row->addLayout(names, 1);
        QFont mono = TextStyle::caption();
        mono.setFamily(QStringLiteral("monospace"));
        row->addWidget(secondary(apps[i].sku, mono, appsCard));
        appsCard->contentLayout()->addLayout(row);
        if (i + 1 < apps.size()) appsCard->contentLayout()->addWidget(divider(0.4, appsCard));
    }
    return appsCard;
}
