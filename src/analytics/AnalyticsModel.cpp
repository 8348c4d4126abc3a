#include "analytics/AnalyticsModel.h"
#include <QTimeZone>

#include "analytics/AnalyticsKeys.h"
#include "analytics/LiveSales.h"
#include "connect/ASCService.h"
#include "connect/ReportTables.h"
#include "connect/reports/ReportDecoding.h"
#include "platform/Defaults.h"
#include "ui/AccountRecord.h"
#include "platform/UiLocale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

const QString AnalyticsModel::credentialsHint = QStringLiteral("Add your App Store Connect API credentials in Settings (Ctrl+,).");
const QString AnalyticsModel::vendorNumberHint =
    QStringLiteral("Connected — add a Vendor Number in Settings to fetch sales reports.");
const QString AnalyticsModel::noReportsHint = QStringLiteral("Connected — no sales reports were returned for the last 30 days.");

namespace {

Defaults &resolve(Defaults *defaults) { return defaults ? *defaults : Defaults::shared(); }

QString trimSpacesAndTabs(const QString &text) {
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

qint64 saturatingAdd(qint64 total, qint64 value) {
    ReportTables::addSaturating(total, value);
    return total;
}

}

AnalyticsModel::AnalyticsModel(QObject *parent) : AnalyticsModel(Options{}, parent) {}

AnalyticsModel::AnalyticsModel(Options options, QObject *parent)
    : QObject(parent), m_options(options), m_clock(options.clock ? *options.clock : Clock::system()) {
    m_service = makeService();
    m_ratesService = std::make_unique<ExchangeRatesService>(
        options.ratesBase.isEmpty() ? ExchangeRatesService::defaultBaseUrl() : options.ratesBase, options.defaults, m_clock);
}

AnalyticsModel::~AnalyticsModel() = default;

std::unique_ptr<ASCService> AnalyticsModel::makeService() const {
    return std::make_unique<ASCService>(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase, m_clock);
}

Defaults &AnalyticsModel::defaults() const { return resolve(m_options.defaults); }

QString AnalyticsModel::ratesHost() const { return m_ratesService->baseUrl().host(); }

// ---- The shared sales cache ---------------------------------------------------------------

QTimeZone AnalyticsModel::pacificTimeZone() {
    static const QTimeZone zone = [] {
        QTimeZone pacific(QByteArrayLiteral("America/Los_Angeles"));
        return pacific.isValid() ? pacific : QTimeZone::systemTimeZone();
    }();
    return zone;
}

std::optional<AnalyticsModel::CachedSales> AnalyticsModel::loadCachedPoints(const QString &account, Defaults *defaults) {
    Defaults &store = resolve(defaults);
    if (!AccountRecord::belongsTo(store, AnalyticsKeys::salesPoints, account)) return std::nullopt;
    const QJsonValue stored = store.value(AnalyticsKeys::salesPoints);
    if (!stored.isArray()) return std::nullopt;
    auto points = SalesPoint::decodeList(stored.toArray());
    if (!points) return std::nullopt;
    const auto fetchedAt = store.dateValue(AnalyticsKeys::salesLastFetched);
    if (!fetchedAt) return std::nullopt;
    return CachedSales{std::move(*points), *fetchedAt};
}

void AnalyticsModel::saveCachedPoints(const AccountRecord::Owner &owner, const QList<SalesPoint> &points, const QDateTime &now,
                                      Defaults *defaults) {
    const QJsonDocument document = QJsonDocument::fromJson(SalesPoint::encodeList(points));
    if (!document.isArray()) return;
    Defaults &store = resolve(defaults);
    AccountRecord::write(store, AnalyticsKeys::salesPoints, owner, [&] {
        store.setValue(AnalyticsKeys::salesPoints, document.array());
        store.setDate(AnalyticsKeys::salesLastFetched, now);
    });
}

void AnalyticsModel::removeCachedPoints(Defaults *defaults) {
    Defaults &store = resolve(defaults);
    AccountRecord::disown(store, AnalyticsKeys::salesPoints);
    store.remove(AnalyticsKeys::salesPoints);
    store.remove(AnalyticsKeys::salesLastFetched);
    AccountRecord::disown(store, AnalyticsKeys::previousMonthUnits);
    store.remove(AnalyticsKeys::previousMonthUnits);
}

QDate AnalyticsModel::firstFetchedDay(const QDateTime &fetchedAt) {
    return fetchedAt.toTimeZone(pacificTimeZone()).date().addDays(-salesDays);
}

SalesForecast::PreviousMonth AnalyticsModel::previousMonth(const QString &account, const std::optional<QDateTime> &fetchedAt,
                                                           const QDateTime &now, const QTimeZone &zone, Defaults *defaults) {
    SalesForecast::PreviousMonth previous;
    if (!fetchedAt || !fetchedAt->isValid()) return previous;
    previous.loadedFrom = firstFetchedDay(*fetchedAt);
    if (!AccountRecord::belongsTo(resolve(defaults), AnalyticsKeys::previousMonthUnits, account)) return previous;
    const QJsonObject kept = resolve(defaults).value(AnalyticsKeys::previousMonthUnits).toObject();
    const QString month = SalesForecast::previousMonthDays(now, zone).first.toString(QStringLiteral("yyyy-MM"));
    const QJsonValue units = kept.value(QStringLiteral("units"));
    if (kept.value(QStringLiteral("month")).toString() == month && units.isDouble() && units.toDouble() >= 0 &&
        units.toDouble() == std::trunc(units.toDouble()))
        previous.total = qint64(units.toDouble());
    return previous;
}

void AnalyticsModel::savePreviousMonthUnits(const AccountRecord::Owner &owner, const QDate &monthStart, qint64 units, Defaults *defaults) {
    Defaults &store = resolve(defaults);
    AccountRecord::write(store, AnalyticsKeys::previousMonthUnits, owner, [&] {
        store.setValue(AnalyticsKeys::previousMonthUnits,
                       QJsonObject{{QStringLiteral("month"), monthStart.toString(QStringLiteral("yyyy-MM"))},
                                   {QStringLiteral("units"), QJsonValue(double(units))}});
    });
}

bool AnalyticsModel::isCacheStale(const QString &account, const QDateTime &now, Defaults *defaults) {
    if (!AccountRecord::belongsTo(resolve(defaults), AnalyticsKeys::salesPoints, account)) return true;
    const auto fetchedAt = resolve(defaults).dateValue(AnalyticsKeys::salesLastFetched);
    if (!fetchedAt) return true;
    return fetchedAt->toTimeZone(pacificTimeZone()).date() != now.toTimeZone(pacificTimeZone()).date();
}

// ---- Loading ----------------------------------------------------------------------------------

void AnalyticsModel::setPoints(QList<SalesPoint> points, std::optional<QDateTime> fetched) {
    m_points = std::move(points);
    Q_EMIT pointsChanged();
    if (m_lastFetched != fetched) {
        m_lastFetched = std::move(fetched);
        Q_EMIT lastFetchedChanged();
    }
}

void AnalyticsModel::setStatus(std::optional<QString> status) {
    if (m_status == status) return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void AnalyticsModel::setRefreshing(bool refreshing) {
    if (m_refreshing == refreshing) return;
    m_refreshing = refreshing;
    Q_EMIT isLoadingChanged();   // what loadFailed() says changes with it
}

void AnalyticsModel::setLoading(bool loading) {
    if (m_isLoading == loading) return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void AnalyticsModel::setConnection(Connection connection, QString problem, QString title) {
    if (m_connection == connection && m_connectionProblem == problem && m_connectionTitle == title) return;
    m_connection = connection;
    m_connectionProblem = std::move(problem);
    m_connectionTitle = std::move(title);
    Q_EMIT connectionChanged();
}

namespace {

// The banner's heading for a failed read of the apps: what happened.
QString failureTitle(const ASCError &error) {
    if (error.kind() == ASCError::Kind::transport) return QStringLiteral("Couldn't connect to App Store Connect");
    if (error.isRateLimited()) return QStringLiteral("App Store Connect asked Tolvaren to wait");
    if (error.kind() == ASCError::Kind::http && error.status() >= 500) return QStringLiteral("App Store Connect couldn't answer");
    if (error.kind() == ASCError::Kind::http) return QStringLiteral("App Store Connect refused the request");
    return QStringLiteral("Couldn't read from App Store Connect");
}

}

void AnalyticsModel::clear() {
    // The old account's refresh publishes nothing more (its lease is revoked);
    // its requests end with their service.
    m_service = makeService();
    setPoints({}, std::nullopt);
    m_account.clear();
    m_apps.clear();
    Q_EMIT appsChanged();
    setConnection(Connection::unknown);
    m_salesFailed = false;
    m_failedAgain.reset();
    setStatus(std::nullopt);
    setLoading(false);
    setRefreshing(false);
}

void AnalyticsModel::applyCachedPoints(const QString &account) {
    if (auto cache = loadCachedPoints(account, m_options.defaults)) setPoints(std::move(cache->points), cache->fetchedAt);
}

QCoro::Task<> AnalyticsModel::refresh(ASCCredentials credentials, bool force) {
    const quint64 generation = ++m_generation;
    QPointer<AnalyticsModel> self(this);
    // Superseded by a newer refresh, or its account replaced or cleared.
    const auto current = [&] { return self && m_generation == generation && credentials.lease.isLive(); };
    const QString account = credentials.accountID();
    m_account = account;

    // A refresh that stops before asking for sales still ends the spinner of a sales
    // request it replaced: that request's answer is dropped and would never clear it.
    const auto stopEarly = [this] {
        setLoading(false);
        setRefreshing(false);
    };
    // Another try after a failed one: the old failure gives way to the try,
    // which shows as under way until it ends (and then says what it found,
    // and when it failed again).
    m_failedAgain.start(loadFailed());
    if (loadFailed()) {
        if (m_connection == Connection::failed) setConnection(Connection::unknown);
        if (m_salesFailed) setStatus(std::nullopt);
        m_salesFailed = false;
    }
    setRefreshing(true);

    if (!credentials.isComplete()) {
        setConnection(Connection::unknown);
        setStatus(credentialsHint);
        applyCachedPoints(account);
        stopEarly();
        co_return;
    }

    // App Store Connect refused for too many requests, or couldn't be reached
    // (refused connection, no answer in time): it is asked nothing more in this
    // refresh (the banner says why, the cache shows). Days asked of a peer that
    // doesn't answer would each wait out their time-out, keep Refresh busy
    // under a banner that says it failed, and hold the connections the next
    // press needs.
    bool refused = false;
    try {
        // The list another screen read a moment ago serves, unless the user asked for a fresh one.
        auto listing = m_service->listAppsReusing(credentials, force);
        auto apps = co_await std::move(listing);
        if (!current()) co_return;
        m_apps = std::move(apps);
        setConnection(Connection::connected);
        Q_EMIT appsChanged();
    } catch (const ASCError &error) {
        if (!current()) co_return;
        // No stale list under a failed read: the screen shows the figure as unknown, with the reason.
        m_apps.clear();
        m_failedAgain.fail(m_clock.now(), !error.refusedBeforeSending());
        setConnection(Connection::failed, error.description(), failureTitle(error));
        Q_EMIT appsChanged();
        refused = error.isRateLimited() || error.kind() == ASCError::Kind::transport;
    }

    // The exchange rates come from another service, read once App Store
    // Connect's part is over: a slow or silent rates service keeps neither
    // the sales nor the screen's Refresh waiting.
    if (refused) {
        applyCachedPoints(account);
        stopEarly();
        auto reading = readRates(generation, credentials);
        co_await std::move(reading);
        co_return;
    }

    if (!force && !isCacheStale(account, m_clock.now(), m_options.defaults)) {
        if (auto cache = loadCachedPoints(account, m_options.defaults)) {
            setPoints(std::move(cache->points), cache->fetchedAt);
            stopEarly();
            auto reading = readRates(generation, credentials);
            co_await std::move(reading);
            if (!current()) co_return;   // the screen went while the rates were read
            auto completing = completePreviousMonth(credentials);
            co_await std::move(completing);
            co_return;
        }
    }

    if (trimSpacesAndTabs(credentials.vendorNumber).isEmpty()) {
        setStatus(vendorNumberHint);
        applyCachedPoints(account);
        stopEarly();
        auto reading = readRates(generation, credentials);
        co_await std::move(reading);
        co_return;
    }

    // Sales of one vendor number: a new one ends the load and writes nothing.
    credentials = credentials.forReports();
    setLoading(true);
    m_salesFailed = false;
    setStatus(std::nullopt);
    // Refresh asks again for days that had no report earlier today: yesterday's comes some hours into the day.
    if (force) ASCService::forgetMissingReports(credentials.vendorNumber);
    try {
        auto points = co_await m_service->fetchSalesPoints(credentials, salesDays);
        if (!current()) co_return;
        const QDateTime now = m_clock.now();
        saveCachedPoints(credentials, points, now, m_options.defaults);
        const bool empty = points.isEmpty();
        setPoints(std::move(points), now);
        if (empty) setStatus(noReportsHint);
    } catch (const ASCError &error) {
        if (!current()) co_return;
        m_salesFailed = true;
        // The failure the banner shows already (the apps couldn't be read for
        // the same reason) is said once.
        const QString description = error.description();
        const bool sameAsBanner = m_connection == Connection::failed &&
                                  description.section(QLatin1Char('\n'), 0, 0) == m_connectionProblem.section(QLatin1Char('\n'), 0, 0);
        // A Retry that failed again says so where its failure shows: here unless the banner shows one.
        const bool bannerFailed = m_connection == Connection::failed;
        if (!bannerFailed) m_failedAgain.fail(m_clock.now(), !error.refusedBeforeSending());
        setStatus(sameAsBanner ? std::nullopt : std::optional<QString>(description + (bannerFailed ? QString() : retriedNote())));
        applyCachedPoints(account);
        refused = error.isRateLimited() || error.kind() == ASCError::Kind::transport;
    }
    setLoading(false);
    setRefreshing(false);
    auto reading = readRates(generation, credentials);
    co_await std::move(reading);
    // Last month's days wait for a later refresh; nothing goes on for a screen that went.
    if (refused || !current()) co_return;
    auto completing = completePreviousMonth(credentials);
    co_await std::move(completing);
}

QCoro::Task<> AnalyticsModel::readRates(quint64 generation, ASCCredentials credentials) {
    QPointer<AnalyticsModel> self(this);
    std::optional<ExchangeRatesService::Rates> rates;
    try {
        rates = co_await m_ratesService->rates(QStringLiteral("USD"));
    } catch (const ExchangeRatesError &) {
    }
    // Superseded by a newer refresh, or its account replaced or cleared.
    if (!self || m_generation != generation || !credentials.lease.isLive()) co_return;
    m_rates = std::move(rates);
    Q_EMIT ratesChanged();
}

QCoro::Task<> AnalyticsModel::completePreviousMonth(ASCCredentials credentials) {
    credentials = credentials.forReports();
    const quint64 generation = m_generation;
    QPointer<AnalyticsModel> self(this);
    const auto before = previousMonth(m_account, m_lastFetched, m_clock.now(), m_clock.timeZone(), m_options.defaults).total;
    auto completing = LiveSales::completePreviousMonth(*m_service, credentials, m_options.defaults, m_clock);
    co_await std::move(completing);
    // Another refresh took over, or the account went.
    if (!self || generation != m_generation || credentials.lease.isRevoked()) co_return;
    // The forecast compares with the whole month now.
    if (previousMonth(m_account, m_lastFetched, m_clock.now(), m_clock.timeZone(), m_options.defaults).total != before)
        Q_EMIT pointsChanged();
}

std::optional<SalesForecast> AnalyticsModel::forecast() const {
    return SalesForecast::make(m_points, m_clock.now(), m_clock.timeZone(), UiLocale::dates(),
                               previousMonth(m_account, m_lastFetched, m_clock.now(), m_clock.timeZone(), m_options.defaults));
}

// ---- Derived figures ------------------------------------------------------------------------

QMap<QString, double> AnalyticsModel::currencyTotals(const QList<SalesPoint> &points) {
    QMap<QString, double> totals;
    for (const auto &point : points) {
        for (auto it = point.proceedsByCurrency.begin(); it != point.proceedsByCurrency.end(); ++it)
            ReportDecoding::addSaturating(totals[it.key()], it.value());
    }
    return totals;
}

QStringList AnalyticsModel::rankedCurrencies(const QMap<QString, double> &totals) {
    QStringList codes = totals.keys();   // in code order, so equal totals keep it
    std::stable_sort(codes.begin(), codes.end(), [&](const QString &a, const QString &b) { return totals[a] > totals[b]; });
    return codes;
}

QList<AnalyticsModel::AppUnits> AnalyticsModel::appBreakdown(const QList<SalesPoint> &points) {
    QMap<QString, qint64> units;
    QMap<QString, QString> titles;
    for (const auto &point : points) {
        for (auto it = point.unitsByApp.begin(); it != point.unitsByApp.end(); ++it) units[it.key()] = saturatingAdd(units[it.key()], it.value());
    }
    for (const auto &point : points) {
        for (auto it = point.titlesByApp.begin(); it != point.titlesByApp.end(); ++it) {
            if (!titles.contains(it.key())) titles.insert(it.key(), it.value());
        }
    }
    QList<AppUnits> entries;
    entries.reserve(units.size());
    for (auto it = units.begin(); it != units.end(); ++it) {
        entries.append(AppUnits{it.key(), titles.value(it.key(), QStringLiteral("—")), it.value()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const AppUnits &a, const AppUnits &b) { return a.units > b.units; });
    return entries;
}

QList<AnalyticsModel::DayUnits> AnalyticsModel::dailyUnits(const QList<SalesPoint> &points, const std::optional<QString> &appID) {
    QList<DayUnits> series;
    series.reserve(points.size());
    for (const auto &point : points) series.append(DayUnits{point.date, appID ? point.unitsByApp.value(*appID, 0) : point.units});
    return series;
}

AnalyticsModel::ConvertedTotal AnalyticsModel::convert(const QMap<QString, double> &totals, const ExchangeRatesService::Rates &rates,
                                                       const QString &target) {
    ConvertedTotal result;
    for (auto it = totals.begin(); it != totals.end(); ++it) {
        if (it.key() == target) {
            ReportDecoding::addSaturating(result.amount, it.value());
            ++result.included;
            continue;
        }
        const auto rate = rates.rates.find(it.key());
        if (rate == rates.rates.end() || !std::isfinite(*rate) || !(*rate > 0)) {
            result.excluded.append(it.key());
            continue;
        }
        ReportDecoding::addSaturating(result.amount, it.value() / *rate);
        ++result.included;
    }
    return result;
}

std::optional<AnalyticsModel::ConvertedTotal> AnalyticsModel::convertedTotal(const QString &target) const {
    if (!m_rates) return std::nullopt;
    return convert(currencyTotals(), *m_rates, target);
}

AnalyticsModel::DownloadFigures AnalyticsModel::downloadFigures(const QList<SalesPoint> &points) {
    DownloadFigures figures;
    const qsizetype n = points.size();
    const qsizetype lastStart = std::max<qsizetype>(0, n - 7);
    const qsizetype priorStart = std::max<qsizetype>(0, n - 14);
    for (qsizetype i = 0; i < n; ++i) {
        figures.total = saturatingAdd(figures.total, points[i].units);
        if (i >= lastStart) figures.last7 = saturatingAdd(figures.last7, points[i].units);
        else if (i >= priorStart) figures.prior7 = saturatingAdd(figures.prior7, points[i].units);
    }
    if (figures.prior7 != 0) {
        const double change = (double(figures.last7) - double(figures.prior7)) / double(figures.prior7) * 100.0;
        figures.changePercent = qint64(std::clamp(std::trunc(change), -9.0e15, 9.0e15));
    }
    return figures;
}
