// Today's downloads and the 7-day average of the live statistics, fed from the shared sales cache.
#include "AnalyticsTestSupport.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/LiveSales.h"
#include "connect/ASCService.h"
#include "ui/LiveStatsModel.h"


#include <gtest/gtest.h>

// Feeds sales points to the live statistics, first directly and then through a refresh that reads
// the shared sales cache and turns to the report server when the cache is stale. Statistics and
// cache use the same test store, so what is saved there decides whether a refresh goes to the
// network. The fake server's request count tells the two paths apart.
TEST(LiveSales, TodayAndTheAverageOfTheDaysBefore) {
    TestDefaults store;
    LiveStatsModel live(&store.defaults);
    // Ten days with 1 to 10 downloads, in any order: today 10, the average of 3…9 is 6.
    QList<SalesPoint> points;
    for (int i : {4, 9, 1, 10, 2, 7, 3, 8, 5, 6}) points.append(salesDay(QDate(2024, 5, 1).addDays(i), i));
    live.applySalesPoints(points);
    EXPECT_EQ(live.todaysDownloads(), 10);
    EXPECT_DOUBLE_EQ(live.avg7DayDownloads(), 6.0);
    // (10 − 6) / 6 is 66.67 %; the fraction is cut off, not rounded up to 67.
    EXPECT_EQ(live.percentVsAverage(), 66);
    EXPECT_EQ(store.defaults.intValue(QStringLiteral("Tolvaren.MenuBar.TodayCount")), 10);

    live.applySalesPoints({});   // an empty series changes nothing
    EXPECT_EQ(live.todaysDownloads(), 10);
    live.applySalesPoints({salesDay(QDate(2024, 5, 1), 5)});
    // A lone day has no days before it: the average is 0 and the percentage stays empty instead of
    // dividing by zero.
    EXPECT_DOUBLE_EQ(live.avg7DayDownloads(), 0.0);
    EXPECT_FALSE(live.percentVsAverage());
}

TEST(LiveSales, TodaysCacheServesAndAStaleOneIsFetchedOnce) {
    AscFakeServer asc;
    asc.on("GET", "/v1/salesReports", FakeServer::text(ReportFixtures::gzip(ReportFixtures::tsv(
        {ReportFixtures::salesHeader(), ReportFixtures::salesRow("1", "3", "0.5", "USD", "USD", "111", "Focus")})), 200, "application/a-gzip"));
    TestDefaults store;
    LiveStatsModel live(&store.defaults);
    ASCService service(asc.url());
    auto credentials = testCredentials();
    credentials.vendorNumber = QStringLiteral(" \t ");

    awaitSync(LiveSales::refresh(live, service, credentials, &store.defaults));   // no vendor number: nothing
    EXPECT_EQ(asc.count(), 0);

    credentials.vendorNumber = QStringLiteral("85012345");
    AnalyticsModel::saveCachedPoints(testCredentials(), {salesDay(QDate(2024, 5, 1), 4)}, QDateTime::currentDateTimeUtc(), &store.defaults);
    awaitSync(LiveSales::refresh(live, service, credentials, &store.defaults));
    EXPECT_EQ(asc.count(), 0);
    EXPECT_EQ(live.todaysDownloads(), 4);

    AnalyticsModel::saveCachedPoints(testCredentials(), {salesDay(QDate(2024, 5, 1), 4)}, QDateTime::currentDateTimeUtc().addDays(-2), &store.defaults);
    awaitSync(LiveSales::refresh(live, service, credentials, &store.defaults));
    // The two-day-old cache is stale. All 30 requests get the same one-row report, whose 3
    // replaces the cached 4.
    EXPECT_EQ(asc.count(), 30);
    EXPECT_EQ(live.todaysDownloads(), 3);
    EXPECT_FALSE(AnalyticsModel::isCacheStale(testCredentials().accountID(), QDateTime::currentDateTimeUtc(), &store.defaults));
}
