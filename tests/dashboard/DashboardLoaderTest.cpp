// The dashboard's loading run: live figures, personal best, since-last-visit
// counts and the visit record, with and without credentials.
#include "DashboardFixture.h"

#include "analytics/AnalyticsModel.h"
#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "ui/LiveStatsModel.h"
#include "support/Patience.h"

#include <QTest>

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
