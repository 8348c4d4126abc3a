// The dashboard's loading run: live figures, personal best, since-last-visit
// counts and the visit record, with and without credentials.
#include "DashboardFixture.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/SalesForecast.h"
#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/LiveStatsSeen.h"
#include "platform/Notifier.h"
#include "ui/LiveStatsModel.h"
#include "support/Patience.h"
#include "support/PrivateBus.h"

#include <QTest>

namespace {

// Home over a fake App Store Connect account of one app with no version,
// today's and last month's sales read already (a visit asks only for the app
// list and the app's lists), and a mock notification daemon. Each visit comes
// a quarter of an hour after the one before, so its live refresh runs anew.
struct HomeVisits : DashboardFixture {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    Notifier notifier{bus.bus(), testbus::notifications};
    FixedClock clock{QDateTime(QDate(2026, 12, 17), QTime(20, 0), Qt::UTC)};
    AscFakeServer asc;
    LiveStatsModel stats{&defaults};
    LiveStatsRefresher refresher{stats, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, &notifier}};
    DashboardModel model{DashboardModel::Options{asc.url(), &defaults, &clock}};
    ASCCredentials credentials = testCredentials();

    void SetUp() override {
        DashboardFixture::SetUp();
        credentials.vendorNumber = QStringLiteral("85012345");
        SalesPoint yesterday;
        yesterday.date = clock.now().addDays(-1);
        yesterday.units = 3;
        AnalyticsModel::saveCachedPoints(credentials, {yesterday}, clock.now(), &defaults);
        AnalyticsModel::savePreviousMonthUnits(credentials, SalesForecast::previousMonthDays(clock.now(), clock.timeZone()).first, 0,
                                               &defaults);
        listApps();
        asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({})));
    }
    void listApps() { asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One")}))); }
    void reviews(const QList<QJsonObject> &items) { asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList(items))); }

    // What the visit counts since the one before. Its delayed record of the
    // visit is waited for, so the next visit counts from this one.
    SinceVisit visit() {
        clock.advance(LiveStatsRefresher::visitReuseSeconds);
        DashboardLoader loader(model, stats, refresher, &defaults);
        awaitSync(loader.load(credentials));
        clock.advance(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.lastSeenAt() == clock.now(); }, patientMs));
        return loader.sinceVisit();
    }
    QStringList told() const {
        QStringList titles;
        for (const auto &call : bus.notifyCalls()) titles.append(call.arguments.value(3).toString());
        return titles;
    }
};

}

// The account's app has no review at the first visit; the review that comes
// before the next is announced, counted in the live figures and since the
// visit before, and announced only once.
TEST_F(HomeVisits, AnAccountsFirstReviewIsToldAndCountedSinceTheVisitBefore) {
    reviews({});
    EXPECT_EQ(visit(), SinceVisit{});
    EXPECT_TRUE(told().isEmpty());

    reviews({reviewItem("r1", 5, clock.now().addSecs(60))});
    EXPECT_EQ(visit().reviews, 1);
    EXPECT_EQ(told(), QStringList{QStringLiteral("★★★★★ review on One")});
    EXPECT_EQ(stats.newReviewCount(), 1);

    visit();
    EXPECT_EQ(told().size(), 1);
    EXPECT_EQ(stats.newReviewCount(), 1);
}

// A visit whose app list is refused (a key ID with a typo) hasn't looked: the
// review already there when the list is read is recorded, not announced.
TEST_F(HomeVisits, AVisitWhoseAppListIsRefusedLeavesTheFirstCheckToTheNext) {
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED"}]})", 401));
    reviews({reviewItem("r1", 5, clock.now().addDays(-1))});
    visit();
    ASSERT_TRUE(model.appsError());

    listApps();
    visit();
    EXPECT_FALSE(model.appsError());
    EXPECT_TRUE(told().isEmpty());
    EXPECT_EQ(stats.newReviewCount(), 0);
    EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, credentials.accountID()), QStringList{QStringLiteral("r1")});
}

TEST_F(DashboardFixture, LoadingRunCelebratesANewBestOnceAndRecordsTheVisit) {
    FixedClock clock(QDateTime::currentDateTimeUtc());
    LiveStatsModel stats(&defaults);
    LiveStatsRefresher refresher(stats, LiveStatsRefresher::Options{QUrl(QStringLiteral("http://127.0.0.1:9")), &defaults, &clock, nullptr});
    DashboardModel model(DashboardModel::Options{QUrl(QStringLiteral("http://127.0.0.1:9")), &defaults, &clock});

    SalesPoint yesterday, today;
    yesterday.date = clock.now().addDays(-2);
    yesterday.units = 4;
    today.date = clock.now().addDays(-1);
    today.units = 7;
    AnalyticsModel::saveCachedPoints(testCredentials(), {yesterday, today}, clock.now(), &defaults);

    // The identifiers without the key: nothing is asked, the figures come from the account's cache.
    ASCCredentials identifiers = testCredentials();
    identifiers.privateKeyPEM.clear();
    DashboardLoader first(model, stats, refresher, &defaults);
    awaitSync(first.load(identifiers));
    EXPECT_EQ(stats.todaysDownloads(), 7);
    EXPECT_TRUE(first.celebrationPulse());
    EXPECT_EQ(first.sinceVisit(), SinceVisit{});   // the first visit ever
    EXPECT_EQ(model.lastSeenAt(), clock.now());

    // The record moves to the moment of the delayed write.
    clock.advance(30);
    QTRY_COMPARE_WITH_TIMEOUT(model.lastSeenAt(), std::optional<QDateTime>(clock.now()), patientMs);

    // A later visit the same day: no second celebration; the day after the
    // previous visit counts.
    clock.advance(3600);
    DashboardLoader second(model, stats, refresher, &defaults);
    today.date = clock.now();
    AnalyticsModel::saveCachedPoints(testCredentials(), {yesterday, today}, clock.now(), &defaults);
    awaitSync(second.load(identifiers));
    EXPECT_FALSE(second.celebrationPulse());
    EXPECT_EQ(second.sinceVisit().downloads, 7);
}
