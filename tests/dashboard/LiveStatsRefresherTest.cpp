// The live refresh end to end: sales from today's cache, the review and
// version checks against a fake App Store Connect, notifications through a
// mock notification daemon, and joined refreshes.
#include "DashboardFixture.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/SalesForecast.h"
#include "dashboard/LiveStatsRefresher.h"
#include "platform/Notifier.h"
#include "support/PrivateBus.h"
#include "ui/LiveStatsModel.h"

TEST(LiveStatsRefresher, AnnouncesWhatIsNewAndJoinsARunningRefresh) {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    Notifier notifier(bus.bus(), testbus::notifications);
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("d.json")));
    AscFakeServer asc;
    LiveStatsModel live(&defaults);
    LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{asc.url(), &defaults, nullptr, &notifier});

    SalesPoint today;
    today.date = QDateTime::currentDateTimeUtc().addDays(-1);
    today.units = 12;
    AnalyticsModel::saveCachedPoints({today}, QDateTime::currentDateTimeUtc(), &defaults);   // today's cache: no sales request
    // and last month read whole already
    AnalyticsModel::savePreviousMonthUnits(SalesForecast::previousMonthDays(QDateTime::currentDateTime(), QTimeZone::systemTimeZone()).first, 0,
                                           &defaults);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One")})));
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList({reviewItem("r1", 5, now.addDays(-2))})));
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({versionItem("v1", "1.0", "WAITING_FOR_REVIEW")})));

    auto credentials = testCredentials();
    credentials.vendorNumber = QStringLiteral(" \t\u00a0 ");
    awaitSync(refresher.refresh(credentials));   // no vendor number: nothing at all
    EXPECT_EQ(asc.count(), 0);

    credentials.vendorNumber = QStringLiteral("85012345");
    awaitSync(refresher.refresh(credentials));   // the first run records silently
    EXPECT_EQ(live.todaysDownloads(), 12);
    EXPECT_TRUE(bus.notifyCalls().isEmpty());
    EXPECT_FALSE(refresher.hasRequestedNotifications());
    const int firstRunRequests = asc.count();
    EXPECT_EQ(firstRunRequests, 3);   // apps (once for both checks), reviews, versions

    // A 1-star review and a state change arrive; two refreshes asked for at
    // once make one round of requests.
    asc.on("GET", "/v1/apps/a1/customerReviews",
           FakeServer::json(dataList({reviewItem("r2", 1, now), reviewItem("r1", 5, now.addDays(-2))})));
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({versionItem("v1", "1.0", "IN_REVIEW")})));
    auto first = refresher.refresh(credentials);
    auto second = refresher.refresh(credentials);
    awaitSync(std::move(second));
    EXPECT_FALSE(refresher.isRefreshing());
    awaitSync(std::move(first));
    EXPECT_EQ(asc.count(), 2 * firstRunRequests);
    EXPECT_EQ(live.newReviewCount(), 1);
    EXPECT_EQ(live.stateChangeCount(), 1);

    const auto calls = bus.notifyCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].arguments.value(3).toString(), QStringLiteral("⚠️ 1★ review on One"));
    EXPECT_EQ(calls[1].arguments.value(3).toString(), QStringLiteral("One — In Review"));
    EXPECT_EQ(calls[1].arguments.value(4).toString(), QStringLiteral("v1.0: Waiting For Review → In Review"));
    EXPECT_TRUE(refresher.hasRequestedNotifications());
}
