/*
 * Loads the subscription report, turns each row's revenue into US dollars and keeps the result for
 * the card to draw. load() fetches the snapshot, asks for exchange rates when a row holds another
 * currency, and hands both to publish(), which replaces the rows, total and exclusions together.
 * Starting a load or calling clear() raises m_generation, and a load that wakes to a different
 * number returns without touching the state. A failure keeps the earlier snapshot and rows; a
 * rate-limit failure may also start m_waitOver, which announces the end of the wait.
 */
#include "pricing/SubscriptionsCardModel.h"

#include "analytics/AnalyticsModel.h"
#include "connect/RateLimitWaits.h"
#include "platform/CountText.h"
#include "platform/Defaults.h"
#include "pricing/PricingText.h"
#include "pricing/PricingKeys.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString usd = QStringLiteral("USD");

// The rows' amounts by currency; a row that names none is in US dollars.
QMap<QString, double> rowRevenue(const ASCService::SubscriptionRow &row) {
    // The single figure counts only when the map is empty: 12.5 with an empty map gives {USD:
    // 12.5}, while {EUR: 9} is returned as it is and monthlyRevenue is ignored.
    if (row.monthlyRevenueByCurrency.isEmpty() && row.monthlyRevenue != 0) return {{usd, row.monthlyRevenue}};
    return row.monthlyRevenueByCurrency;
}

}

QString SubscriptionsCardModel::vendorNumberHint() {
    return QStringLiteral("Add your Sales & Trends Vendor Number in Settings \u2192 App Store Connect to enable subscriber reports.");
}

QString SubscriptionsCardModel::Row::name() const {
    return row.subscriptionName.isEmpty() ? row.subscriptionAppleID : row.subscriptionName;
}

qint64 SubscriptionsCardModel::Row::atRisk() const {
    qint64 total = row.billingRetry;
    // Signed overflow is undefined in C++, so the addition is checked and a sum that doesn't fit
    // is held at the largest qint64.
    if (__builtin_add_overflow(total, row.gracePeriod, &total)) return std::numeric_limits<qint64>::max();
    return total;
}

SubscriptionsCardModel::SubscriptionsCardModel(QObject *parent) : SubscriptionsCardModel(Options{}, parent) {}

// The clock and the defaults are borrowed and must outlive the model. m_clock is declared before
// the two services, so it is already bound when they receive it.
SubscriptionsCardModel::SubscriptionsCardModel(Options options, QObject *parent)
    : QObject(parent), m_defaults(options.defaults), m_clock(options.clock ? *options.clock : Clock::system()),
      m_service(std::make_unique<ASCService>(options.ascBase, m_clock)),
      m_rates(std::make_unique<ExchangeRatesService>(options.ratesBase, options.defaults, m_clock)) {
    // A report request dropped unanswered fails the card after one wait, as
    // Home's app list does, not after every try Qt makes on its own.
    ASCService::Limits limits = m_service->limits();
    limits.sendOnce = true;
    m_service->setLimits(limits);
    m_waitOver = new QTimer(this);
    m_waitOver->setSingleShot(true);
    m_waitOver->setTimerType(Qt::PreciseTimer);   // said over when it is, not seconds after
    // Nothing is stored here: errorText() and waitHolds() compare m_waitEnds with the clock, and
    // changed() has listeners read them again before waitEnded() goes out.
    connect(m_waitOver, &QTimer::timeout, this, [this] {
        emit changed();
        emit waitEnded();
    });
}

QString SubscriptionsCardModel::errorText() const {
    if (!m_waitEnds || m_clock.now() < *m_waitEnds) return m_errorText;
    return ASCError::waitOverText(RateLimitWaits::untilText(*m_waitEnds, m_clock.now(), m_clock.timeZone()));
}

SubscriptionsCardModel::~SubscriptionsCardModel() = default;

Defaults &SubscriptionsCardModel::defaults() const { return m_defaults ? *m_defaults : Defaults::shared(); }

bool SubscriptionsCardModel::collapsed() const { return defaults().read(PricingKeys::subscriptionsCollapsed); }

void SubscriptionsCardModel::setCollapsed(bool collapsed) {
    defaults().setValue(PricingKeys::subscriptionsCollapsed, collapsed);
    emit changed();
}

void SubscriptionsCardModel::setShowAllRows(bool on) {
    m_showAllRows = on;
    emit changed();
}

QList<SubscriptionsCardModel::Row> SubscriptionsCardModel::displayedRows() const {
    if (m_showAllRows || m_rows.size() <= topRows) return m_rows;
    return m_rows.first(topRows);
}

// Idle, loading and failed states count as visible, so a card hidden by an empty report comes back
// while a new load runs.
bool SubscriptionsCardModel::isVisible(const ASCCredentials &credentials) const {
    return credentials.isComplete() && m_status != Status::empty;
}

QString SubscriptionsCardModel::exclusionNote() const {
    if (m_excluded.isEmpty()) return {};
    QStringList names;
    // An empty currency code is put in words, so the list has no gap in it.
    for (const auto &code : m_excluded) names.append(code.isEmpty() ? QStringLiteral("unnamed currency") : code);
    return QStringLiteral("Not counted in MRR: ") + names.join(QStringLiteral(", ")) + QStringLiteral(" (no exchange rate).");
}

void SubscriptionsCardModel::clear() {
    // Any load still suspended finds its number outdated at its next check and returns.
    // m_showAllRows is left alone, being a choice of display and not report data.
    ++m_generation;
    m_status = Status::idle;
    m_errorText.clear();
    m_refusal = LiveStatsModel::ReportRefusal::none;
    m_vendorMissing = false;
    m_waitEnds.reset();
    m_waitOver->stop();
    m_failedAgain.reset();
    m_snapshot.reset();
    m_rows.clear();
    m_mrr.reset();
    m_excluded.clear();
    emit changed();
}

// The credentials are taken by value because the coroutine outlives the call; a reference could
// dangle after the first co_await.
QCoro::Task<> SubscriptionsCardModel::load(bool force, ASCCredentials credentials) {
    credentials = credentials.forReports();   // reports of one vendor number: another ends the load
    if (!credentials.isComplete()) co_return;
    // While a load runs, a plain call is dropped; a forced one sends its own request and
    // supersedes the first.
    if (m_status == Status::loading && !force) co_return;
    const int generation = ++m_generation;
    // The model can be destroyed while the coroutine is suspended, so after each wait self is
    // tested before m_generation, a member, is read.
    QPointer self(this);
    // Asked again over a failure (or over such a load still under way).
    m_failedAgain.start(m_status == Status::error || (m_status == Status::loading && m_failedAgain.isRetrying()));
    m_status = Status::loading;
    emit changed();
    try {
        auto snapshot = co_await m_service->fetchSubscriptionSnapshot(credentials, reportDays);
        if (!self || generation != m_generation) co_return;
        std::optional<ExchangeRatesService::Rates> rates;
        // Rows of {USD: 30} and {USD: 5} need no rates; a single {EUR: 9} makes the request
        // necessary. Without a snapshot this is false.
        const bool foreign = snapshot && std::any_of(snapshot->rows.begin(), snapshot->rows.end(), [](const auto &row) {
                                 const auto amounts = rowRevenue(row);
                                 return std::any_of(amounts.keyBegin(), amounts.keyEnd(), [](const QString &code) { return code != usd; });
                             });
        if (foreign) {
            try {
                rates = co_await m_rates->rates(usd);
            } catch (const ExchangeRatesError &error) {
                // Without rates only the US-dollar amounts count; the others are named.
                qWarning("Subscriptions: no exchange rates: %s", qPrintable(error.description()));
            }
            // Reached after a failed rates request as well, since the catch above falls through.
            if (!self || generation != m_generation) co_return;
        }
        publish(std::move(snapshot), std::move(rates));
    } catch (const ASCError &error) {
        if (!self || generation != m_generation) co_return;
        m_status = Status::error;
        m_vendorMissing = error.kind() == ASCError::Kind::missingVendorNumber;
        m_errorText = m_vendorMissing ? vendorNumberHint() : error.description();
        m_refusal = LiveStatsModel::refusalOf(error);
        // The previous failure's wait goes first, so an error of another kind doesn't inherit its
        // end time.
        m_waitEnds.reset();
        m_waitOver->stop();
        if (error.isRateLimited()) {
            const QDateTime now = m_clock.now();
            m_waitEnds = RateLimitWaits::shared().askedWaitEnd(m_service->baseUrl(), credentials.accountID(), credentials.lease, now);
            // QTimer takes milliseconds as an int: an end already past becomes 0, and a wait
            // beyond about 24.8 days is cut to the largest int.
            if (m_waitEnds) m_waitOver->start(int(std::clamp<qint64>(now.msecsTo(*m_waitEnds), 0, std::numeric_limits<int>::max())));
        }
        m_failedAgain.fail(m_clock.now(), !error.refusedBeforeSending());
        emit changed();
    }
}

void SubscriptionsCardModel::publish(std::optional<ASCService::SubscriptionSnapshot> snapshot,
                                     std::optional<ExchangeRatesService::Rates> rates) {
    m_snapshot = std::move(snapshot);
    ExchangeRatesService::Rates table = rates.value_or(ExchangeRatesService::Rates{});
    table.base = usd;
    m_rows.clear();
    m_mrr.reset();
    m_excluded.clear();
    if (m_snapshot) {
        for (const auto &row : m_snapshot->rows) {
            const auto converted = AnalyticsModel::convert(rowRevenue(row), table, usd);
            // A row with nothing converted gets no amount instead of 0, which keeps unknown
            // revenue apart from none.
            m_rows.append(Row{row, converted.included > 0 ? std::optional(converted.amount) : std::nullopt});
        }
        // Missing amounts sort as 0 and ties keep the report's order: 5, none, 0, 20 becomes 20,
        // 5, none, 0.
        std::stable_sort(m_rows.begin(), m_rows.end(),
                         [](const Row &a, const Row &b) { return a.monthlyUSD.value_or(0) > b.monthlyUSD.value_or(0); });
        const auto total = AnalyticsModel::convert(revenueByCurrency(*m_snapshot), table, usd);
        // The total stays unset only when nothing was converted and some currency was left out; a
        // report without any revenue still gets one.
        if (total.included > 0 || total.excluded.isEmpty()) m_mrr = total.amount;
        m_excluded = total.excluded;
    }
    m_status = m_snapshot && !m_snapshot->rows.isEmpty() ? Status::ok : Status::empty;
    m_errorText.clear();
    m_refusal = LiveStatsModel::ReportRefusal::none;
    m_vendorMissing = false;
    m_waitEnds.reset();
    m_waitOver->stop();
    m_failedAgain.reset();
    emit changed();
}

QMap<QString, double> SubscriptionsCardModel::revenueByCurrency(const ASCService::SubscriptionSnapshot &snapshot) {
    QMap<QString, double> totals;
    // Rows of {USD: 10}, {EUR: 4} and {USD: 5} give {EUR: 4, USD: 15}; a currency met for the
    // first time starts at 0.
    for (const auto &row : snapshot.rows) {
        const auto amounts = rowRevenue(row);
        for (auto it = amounts.begin(); it != amounts.end(); ++it) totals[it.key()] += it.value();
    }
    return totals;
}

QString SubscriptionsCardModel::formatMRR(double amount) {
    // The size is tested without sign and before rounding: 999.5 keeps two digits, 1000 and -1500
    // get none.
    return PricingText::currency(amount, usd, std::abs(amount) >= 1000 ? 0 : 2);
}

QString SubscriptionsCardModel::formatCount(qint64 count) { return CountText::of(count); }
