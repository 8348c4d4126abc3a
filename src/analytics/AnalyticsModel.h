#pragma once

#include "analytics/ExchangeRatesService.h"
#include "analytics/SalesForecast.h"
#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"
#include "platform/Clock.h"
#include "ui/AccountRecord.h"
#include "ui/FailedAgainNote.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ASCService;
class Defaults;

// The screen model of the analytics screen: the developer's apps, the daily
// sales of the last 30 days, the exchange rates for proceeds, and the figures
// derived from them. It also owns the shared daily sales cache, which the
// dashboard and the live statistics read and write through the type-level
// operations, so one successful sales request serves all of them for the rest
// of the Pacific day.
class AnalyticsModel : public QObject {
    Q_OBJECT
public:
    struct CachedSales {
        QList<SalesPoint> points;
        QDateTime fetchedAt;
    };
    struct AppUnits {
        QString appID;
        QString title;     // "—" when no day names the app
        qint64 units = 0;
        bool operator==(const AppUnits &) const = default;
    };
    struct DayUnits {
        QDateTime date;
        qint64 units = 0;
        bool operator==(const DayUnits &) const = default;
    };
    // An approximate total: the sum of what could be converted, and the
    // currencies left out for want of a usable rate.
    struct ConvertedTotal {
        double amount = 0;
        QStringList excluded;   // in code order
        // Nothing was converted although there were proceeds: no figure to show.
        bool isEmpty() const { return included == 0 && !excluded.isEmpty(); }
        int included = 0;
    };
    // The downloads figures of the KPI row.
    struct DownloadFigures {
        qint64 total = 0;
        qint64 last7 = 0;
        qint64 prior7 = 0;
        qint64 changePercent = 0;   // truncated toward zero; 0 without a prior week
    };

    struct Options {
        QUrl ascBase;                 // empty: the App Store Connect API
        QUrl ratesBase;               // empty: the public rate service
        Defaults *defaults = nullptr; // none: Defaults::shared()
        const Clock *clock = nullptr; // none: the system clock
    };

    static const QString credentialsHint;
    static const QString vendorNumberHint;
    static const QString noReportsHint;
    static constexpr int salesDays = 30;

    explicit AnalyticsModel(QObject *parent = nullptr);
    explicit AnalyticsModel(Options options, QObject *parent = nullptr);
    ~AnalyticsModel() override;

    // ---- The shared sales cache (no instance needed) -----------------------------

    // The cache holds one account's sales: `account` is ASCCredentials::accountID,
    // and a cache written for another account (or for none) reads as no cache.

    // "America/Los_Angeles", the day boundary of App Store sales.
    static QTimeZone pacificTimeZone();
    // Both keys readable and the account's, or nothing. An empty list is a valid cache.
    static std::optional<CachedSales> loadCachedPoints(const QString &account, Defaults *defaults = nullptr);
    // Writes the points, then `now` as their fetch time, as the owner's
    // (nothing without an account, nor once the owner's lease is revoked).
    static void saveCachedPoints(const AccountRecord::Owner &owner, const QList<SalesPoint> &points, const QDateTime &now,
                                 Defaults *defaults = nullptr);
    // Whether the cache's fetch time lies on another Pacific calendar day than `now`
    // (or there is none for the account). Looks at the date key only.
    static bool isCacheStale(const QString &account, const QDateTime &now, Defaults *defaults = nullptr);

    // ---- State -----------------------------------------------------------------------------

    // Whether App Store Connect answered the last refresh: unknown before any
    // answer (or without credentials), connected once the apps were read,
    // failed with the reason when they couldn't be.
    enum class Connection { unknown, connected, failed };

    const QList<SalesPoint> &points() const { return m_points; }
    const QList<ASCApp> &apps() const { return m_apps; }
    Connection connection() const { return m_connection; }
    QString connectionProblem() const { return m_connectionProblem; }
    // What happened, when the connection failed: "Couldn't connect to App
    // Store Connect" only when it didn't answer.
    QString connectionTitle() const { return m_connectionTitle; }
    // "\nTried again at 18:04:12; it failed again." after a refresh asked
    // while a failure showed failed again; empty otherwise.
    QString retriedNote() const { return m_failedAgain.note(m_clock.timeZone()); }
    std::optional<QString> status() const { return m_status; }
    // The last refresh has ended and couldn't read the apps or the sales: the screen offers to try again.
    bool loadFailed() const { return !m_refreshing && (m_connection == Connection::failed || m_salesFailed); }
    bool isLoading() const { return m_isLoading; }
    // A refresh runs, from its apps to its sales.
    bool isRefreshing() const { return m_refreshing; }
    std::optional<QDateTime> lastFetched() const { return m_lastFetched; }
    const std::optional<ExchangeRatesService::Rates> &rates() const { return m_rates; }
    // The host name of the exchange-rate service, for the rates' footnote.
    QString ratesHost() const;

    // Shows the account's cached sales, when there are any.
    void applyCachedPoints(const QString &account);
    // Apps, rates, then the sales (from today's cache unless forced). A refresh
    // started later supersedes this one: its results are dropped.
    QCoro::Task<> refresh(ASCCredentials credentials, bool force);
    // Forgets the figures, apps, connection and status of credentials that
    // were replaced or cleared (the rates stay: they are no account's). A
    // refresh under way for them publishes nothing, as their lease is
    // revoked, and its requests end with the service.
    void clear();
    // Removes the shared sales cache, whoever's it was.
    static void removeCachedPoints(Defaults *defaults = nullptr);
    // What the forecast knows of last month besides sales days read at
    // `fetchedAt` (salesDays days back from the Pacific day before it): where
    // they begin, and the month's whole total when it was kept for `account`
    // (another account's total counts as none).
    static SalesForecast::PreviousMonth previousMonth(const QString &account, const std::optional<QDateTime> &fetchedAt,
                                                      const QDateTime &now, const QTimeZone &zone, Defaults *defaults = nullptr);
    // Keeps the owner's whole units of the month that begins on `monthStart`
    // (through AccountRecord, as every record of an account).
    static void savePreviousMonthUnits(const AccountRecord::Owner &owner, const QDate &monthStart, qint64 units, Defaults *defaults = nullptr);
    // The first Pacific day of a sales fetch made at `fetchedAt`.
    static QDate firstFetchedDay(const QDateTime &fetchedAt);

    // ---- Derived figures -------------------------------------------------------------------

    QMap<QString, double> currencyTotals() const { return currencyTotals(m_points); }
    QStringList rankedCurrencies() const { return rankedCurrencies(currencyTotals()); }
    QList<AppUnits> appBreakdown() const { return appBreakdown(m_points); }
    QList<DayUnits> dailyUnits(const std::optional<QString> &appID) const { return dailyUnits(m_points, appID); }
    // Nothing without a rate table.
    std::optional<ConvertedTotal> convertedTotal(const QString &target) const;
    // The month's forecast from the loaded days, compared with the whole
    // previous month only where that is known.
    std::optional<SalesForecast> forecast() const;

    static QMap<QString, double> currencyTotals(const QList<SalesPoint> &points);
    // Largest total first; equal totals by code.
    static QStringList rankedCurrencies(const QMap<QString, double> &totals);
    static QList<AppUnits> appBreakdown(const QList<SalesPoint> &points);
    static QList<DayUnits> dailyUnits(const QList<SalesPoint> &points, const std::optional<QString> &appID);
    // An amount in `target` is added as it is; any other is divided by its
    // rate when the table has a finite rate above 0, else it is excluded.
    static ConvertedTotal convert(const QMap<QString, double> &totals, const ExchangeRatesService::Rates &rates,
                                  const QString &target);
    static DownloadFigures downloadFigures(const QList<SalesPoint> &points);

Q_SIGNALS:
    void pointsChanged();
    void appsChanged();
    void statusChanged();
    void isLoadingChanged();
    void lastFetchedChanged();
    void ratesChanged();
    void connectionChanged();

private:
    Defaults &defaults() const;
    std::unique_ptr<ASCService> makeService() const;
    void setPoints(QList<SalesPoint> points, std::optional<QDateTime> fetched);
    void setStatus(std::optional<QString> status);
    void setRefreshing(bool refreshing);
    void setLoading(bool loading);
    void setConnection(Connection connection, QString problem = {}, QString title = {});
    // Reads the rest of last month for the forecast, where the loaded days don't reach back to its start.
    QCoro::Task<> completePreviousMonth(ASCCredentials credentials);
    QCoro::Task<> readRates(quint64 generation, ASCCredentials credentials);

    Options m_options;
    const Clock &m_clock;
    std::unique_ptr<ASCService> m_service;
    std::unique_ptr<ExchangeRatesService> m_ratesService;
    quint64 m_generation = 0;   // the newest refresh's: an older one (same account) publishes nothing

    QList<SalesPoint> m_points;
    QList<ASCApp> m_apps;
    Connection m_connection = Connection::unknown;
    QString m_connectionProblem;
    QString m_connectionTitle;
    FailedAgain m_failedAgain;
    std::optional<QString> m_status;
    bool m_salesFailed = false;
    bool m_refreshing = false;   // a refresh runs, from its apps to its sales (isLoading covers the sales only)
    bool m_isLoading = false;
    std::optional<QDateTime> m_lastFetched;
    QString m_account;   // whose sales the points are (ASCCredentials::accountID)
    std::optional<ExchangeRatesService::Rates> m_rates;
};
