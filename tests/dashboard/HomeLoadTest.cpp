// Home's loading run against a fake App Store Connect that counts what it is
// asked: one request per datum per load, independent requests side by side
// within the bound, report days without a report not asked again that day,
// the app list reused by Analytics, and last month read whole for the forecast.
#include "DashboardFixture.h"
#include "ReportFixtures.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/LiveSales.h"
#include "analytics/SalesForecast.h"
#include "connect/ASCService.h"
#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "pricing/SubscriptionsCardModel.h"
#include "support/AwaitSync.h"
#include "support/Patience.h"
#include "ui/LiveStatsModel.h"

#include <QUrlQuery>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));

QString query(const FakeServer::Request &request, const char *name) {
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QString::fromLatin1(name));
}

// Sunday 13 December is yesterday in Los Angeles; the device's month is December.
FixedClock noonInLosAngeles() { return FixedClock(QDateTime(QDate(2026, 12, 14), QTime(20, 0), Qt::UTC)); }

// Counts the requests under way at once. Each one waits (on a condition, with
// the tests' patience as its only limit) until two were seen together, so a
// client that asks one at a time is caught, and a bounded one isn't slowed.
class InFlight {
public:
    void enter() {
        std::unique_lock lock(m_mutex);
        m_most = std::max(m_most, ++m_now);
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::milliseconds(patientMs), [this] { return m_most >= 2; });
    }
    void leave() {
        std::lock_guard lock(m_mutex);
        --m_now;
    }
    int most() const {
        std::lock_guard lock(m_mutex);
        return m_most;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_now = 0;
    int m_most = 0;
};

// An account of six apps with a sales report on even days of the month (the
// units are the day's number) and none on odd days, and no subscription report.
struct HomeLoadTest : DashboardFixture {
    AscFakeServer asc;
    InFlight inFlight;
    bool refuseOldDays = false;   // days before 14 November answer 500

    void SetUp() override {
        DashboardFixture::SetUp();
        asc.setFallback([this](const FakeServer::Request &request) {
            inFlight.enter();
            const auto response = answer(request);
            inFlight.leave();
            return response;
        });
    }

    FakeServer::Response answer(const FakeServer::Request &request) const {
        const QString path = QString::fromLatin1(request.path);
        if (path == QStringLiteral("/v1/apps")) {
            QList<QJsonObject> apps;
            for (int i = 1; i <= 6; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
            return FakeServer::json(dataList(apps));
        }
        if (path.endsWith(QStringLiteral("/customerReviews")))
            return FakeServer::json(dataList({reviewItem(path.section(u'/', 3, 3) + QStringLiteral("-r"), 4, QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC))}));
        if (path.endsWith(QStringLiteral("/appStoreVersions")))
            return FakeServer::json(dataList({versionItem(path.section(u'/', 3, 3) + QStringLiteral("-v"), QStringLiteral("1.0"), QStringLiteral("READY_FOR_SALE"))}));
        if (path == QStringLiteral("/v1/salesReports")) {
            const QDate day = QDate::fromString(query(request, "filter[reportDate]"), Qt::ISODate);
            if (query(request, "filter[reportType]") != QStringLiteral("SALES") || day.day() % 2 == 1)
                return FakeServer::json(R"({"errors":[{"status":"404","code":"NOT_FOUND"}]})", 404);
            if (refuseOldDays && day < QDate(2026, 11, 14)) return FakeServer::json(R"({"errors":[{"status":"500"}]})", 500);
            const QString units = QString::number(day.day());
            return FakeServer::text(ReportFixtures::tsv({ReportFixtures::salesHeader(),
                                                        ReportFixtures::salesRow(QStringLiteral("1"), units, QStringLiteral("0.70"), QStringLiteral("USD"),
                                                                                 QStringLiteral("USD"), QStringLiteral("111"), QStringLiteral("Focus"))}),
                                    200, "text/plain");
        }
        return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
    }

    static ASCCredentials account() {
        auto credentials = testCredentials();
        credentials.vendorNumber = QStringLiteral("85012345");
        return credentials;
    }

    // How often each datum was asked for: "/v1/apps", "/v1/apps/a1/customerReviews", "SALES 2026-11-02" …
    QMap<QString, int> asked() const {
        QMap<QString, int> counts;
        for (const auto &request : asc.requests()) {
            const QString path = QString::fromLatin1(request.path);
            ++counts[path == QStringLiteral("/v1/salesReports") ? query(request, "filter[reportType]") + u' ' + query(request, "filter[reportDate]")
                                                                : path];
        }
        return counts;
    }
    static int startingWith(const QMap<QString, int> &counts, const QString &prefix) {
        int total = 0;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            if (it.key().startsWith(prefix)) total += it.value();
        return total;
    }
};

}

TEST_F(HomeLoadTest, EachDatumIsAskedForOncePerLoadAFewAtATimeAndNoReportIsAskedForTwiceADay) {
    FixedClock clock = noonInLosAngeles();
    LiveStatsModel stats(&defaults);
    LiveStatsRefresher refresher(stats, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, nullptr});
    DashboardModel model(DashboardModel::Options{asc.url(), &defaults, &clock});
    SubscriptionsCardModel subscriptions(SubscriptionsCardModel::Options{asc.url(), nowhere, &defaults, &clock});
    const auto visit = [&] {
        DashboardLoader loader(model, stats, refresher, &defaults);
        auto card = subscriptions.load(true, account());   // the subscriptions card loads beside the page
        awaitSync(loader.load(account()));
        awaitSync(std::move(card));
    };

    visit();
    auto counts = asked();
    EXPECT_EQ(counts.value(QStringLiteral("/v1/apps")), 1);
    for (int i = 1; i <= 6; ++i) {
        // The focus app's lists serve the page and the live checks alike.
        SCOPED_TRACE(i);
        EXPECT_EQ(counts.value(QStringLiteral("/v1/apps/a%1/customerReviews").arg(i)), 1);
        EXPECT_EQ(counts.value(QStringLiteral("/v1/apps/a%1/appStoreVersions").arg(i)), 1);
    }
    // 30 sales days back from yesterday, then the rest of November; each day once.
    for (QDate day(2026, 11, 1); day <= QDate(2026, 12, 13); day = day.addDays(1))
        EXPECT_EQ(counts.value(QStringLiteral("SALES ") + day.toString(Qt::ISODate)), 1) << day.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(startingWith(counts, QStringLiteral("SALES ")), 43);
    EXPECT_EQ(startingWith(counts, QStringLiteral("SUBSCRIPTION ")), SubscriptionsCardModel::reportDays);
    EXPECT_GT(inFlight.most(), 1);
    EXPECT_LE(inFlight.most(), DashboardLoader::requestsAtOnce);
    EXPECT_EQ(model.selectedAppID(), std::optional<QString>(QStringLiteral("a1")));
    EXPECT_EQ(model.reviews().size(), 1);

    // A second visit a moment later: the app list and the focus app's lists
    // are fresh, the live checks ran a moment ago, the sales are today's
    // cache, and the subscription days that had no report aren't asked again.
    asc.clear();
    clock.advance(100);
    visit();
    counts = asked();
    EXPECT_EQ(counts.value(QStringLiteral("/v1/apps")), 0);
    EXPECT_EQ(startingWith(counts, QStringLiteral("SALES ")), 0);
    EXPECT_EQ(startingWith(counts, QStringLiteral("SUBSCRIPTION ")), 0);
    EXPECT_EQ(startingWith(counts, QStringLiteral("/v1/apps/")), 0);
    EXPECT_EQ(model.reviews().size(), 1);

    // Once the live refresh is no longer recent, a visit runs it again: the
    // checks look once per app and list.
    asc.clear();
    clock.advance(LiveStatsRefresher::visitReuseSeconds);
    visit();
    EXPECT_EQ(startingWith(asked(), QStringLiteral("/v1/apps/")), 12);

    // Analytics opened after Home takes the fresh app list and today's sales.
    asc.clear();
    AnalyticsModel analytics(AnalyticsModel::Options{asc.url(), nowhere, &defaults, &clock});
    awaitSync(analytics.refresh(account(), false));
    EXPECT_EQ(analytics.connection(), AnalyticsModel::Connection::connected);
    EXPECT_EQ(analytics.apps().size(), 6);
    EXPECT_EQ(asc.count(), 0);
    // Refresh asks again.
    awaitSync(analytics.refresh(account(), true));
    EXPECT_EQ(asked().value(QStringLiteral("/v1/apps")), 1);
}

TEST_F(HomeLoadTest, TheForecastComparesWithTheWholeLastMonthOrWithNothing) {
    struct Case {
        const char *name;
        bool refuseOldDays;
        std::optional<qint64> lastMonth;   // what the forecast compares with
    };
    // November's even days: 2 + 4 + … + 30 = 240, of which only 14 … 30 (198) lie in the 30 loaded days.
    const Case cases[] = {{"the days before the window are read", false, 240}, {"they are refused", true, std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AnalyticsModel::removeCachedPoints(&defaults);
        ASCService::forgetMissingReports();
        refuseOldDays = c.refuseOldDays;
        FixedClock clock = noonInLosAngeles();
        LiveStatsModel stats(&defaults);
        ASCService service(asc.url(), clock);
        awaitSync(LiveSales::refresh(stats, service, account(), &defaults, clock));
        awaitSync(LiveSales::completePreviousMonth(service, account(), &defaults, clock));

        const auto cache = AnalyticsModel::loadCachedPoints(account().accountID(), &defaults);
        ASSERT_TRUE(cache);
        const auto previous = AnalyticsModel::previousMonth(account().accountID(), cache->fetchedAt, clock.now(), clock.timeZone(), &defaults);
        // The kept month belongs to its account: another one is told nothing of it.
        EXPECT_FALSE(AnalyticsModel::previousMonth(QStringLiteral("OTHER-ISSUER/OTHERKEY"), cache->fetchedAt, clock.now(), clock.timeZone(),
                                                   &defaults).total);
        EXPECT_EQ(previous.loadedFrom, QDate(2026, 11, 14));
        EXPECT_EQ(previous.total, c.lastMonth);
        const auto forecast = SalesForecast::make(cache->points, clock.now(), clock.timeZone(), QLocale(QLocale::English), previous);
        ASSERT_TRUE(forecast);
        EXPECT_EQ(forecast->mtdUnits, 2 + 4 + 6 + 8 + 10 + 12);
        EXPECT_EQ(forecast->prevMonthName, QStringLiteral("November"));
        EXPECT_EQ(forecast->lastMonthKnown, c.lastMonth.has_value());
        if (c.lastMonth) {
            EXPECT_EQ(forecast->lastMonthTotal, *c.lastMonth);
            const qint64 expected = qint64(std::trunc((double(forecast->forecastMonth) - 240.0) / 240.0 * 100.0));
            EXPECT_EQ(forecast->percentVsLastMonth(), std::optional<qint64>(expected));
        } else {
            EXPECT_FALSE(forecast->percentVsLastMonth());   // a part of November is not November
        }

        // Kept once read: the next refresh asks for nothing more of November.
        asc.clear();
        awaitSync(LiveSales::completePreviousMonth(service, account(), &defaults, clock));
        EXPECT_EQ(asc.count() == 0, c.lastMonth.has_value());
    }
}
