// The live refresh's checks walk over every app within the hour's allowance:
// against a fake App Store Connect that enforces its limit per rolling hour
// and key, they stop at their margin (the reserve kept for the user's own
// requests; a backfill leaves room for the screen in front besides), say how
// far they got and from when the rest are read, and then read those first.
#include "DashboardFixture.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/SalesForecast.h"
#include "connect/ASCService.h"
#include "connect/RequestAllowance.h"
#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsChecks.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/LiveStatsSeen.h"
#include "platform/Notifier.h"
#include "support/FixedClock.h"
#include "support/HeldNotifications.h"
#include "support/PrivateBus.h"
#include "ui/LiveStatsModel.h"

#include <QRegularExpression>

namespace {

constexpr int checkedAppCount = 12;

// Twelve apps, each with one review and one version.
FakeServer::Response twelveAppsWithChecks(const FakeServer::Request &request, const QDateTime &now) {
    static const QRegularExpression perApp(QStringLiteral("^/v1/apps/(a\\d+)/(customerReviews|appStoreVersions)$"));
    const QString path = QString::fromLatin1(request.path);
    if (path == QStringLiteral("/v1/apps")) {
        QList<QJsonObject> apps;
        for (int i = 1; i <= checkedAppCount; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
        return FakeServer::json(dataList(apps));
    }
    const auto match = perApp.match(path);
    if (!match.hasMatch()) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
    const QString app = match.captured(1);
    if (match.captured(2) == QStringLiteral("customerReviews"))
        return FakeServer::json(dataList({reviewItem(app + QStringLiteral("-r1"), 5, now.addDays(-2))}));
    return FakeServer::json(dataList({versionItem(app + QStringLiteral("-v1"), QStringLiteral("1.0"), QStringLiteral("READY_FOR_SALE"))}));
}

// The apps whose reviews were asked for, in order.
QStringList reviewsAskedOf(const FakeServer &server) {
    QStringList apps;
    for (const auto &request : server.requests())
        if (request.path.endsWith("/customerReviews")) apps.append(QString::fromLatin1(request.path.split('/').value(3)));
    return apps;
}

// An account of twelve apps behind a fake App Store Connect that allows 60
// requests an hour, with today's and last month's sales read already: a
// refresh sends only the checks' requests.
struct CheckedAccount {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    Notifier notifier{bus.bus(), testbus::notifications};
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("d.json"))};
    // 10:00 in California: the hour after stays on the sales' day, whose figures are read already.
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(18, 0, 20), QTimeZone::utc())};
    QDateTime start = clock.now();
    HourlyLimitedAsc asc{clock, 60, [start = start](const FakeServer::Request &request) { return twelveAppsWithChecks(request, start); }};
    LiveStatsModel live{&defaults};
    LiveStatsRefresher refresher{live, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, &notifier}};
    ASCCredentials credentials = testCredentials();

    CheckedAccount() {
        credentials.lease = AccountLease::issue();
        SalesPoint today;
        today.date = clock.now().addDays(-1);
        today.units = 12;
        AnalyticsModel::saveCachedPoints(credentials, {today}, clock.now(), &defaults);
        AnalyticsModel::savePreviousMonthUnits(
            credentials, SalesForecast::previousMonthDays(clock.now(), clock.timeZone()).first, 0, &defaults);
    }
    int sentInHour() const { return asc.sentInHour(credentials.accountID()); }
};

}

TEST(LiveChecksAllowance, TheChecksPauseAtTheirMarginSayWhenAndThenReadTheAppsLeftFirst) {
    struct Case {
        const char *name;
        RequestAllowance::Priority priority;
        int margin;   // of the key's 60: the reserve of 15, and for a backfill room for the screen in front
    };
    const Case cases[] = {
        {"Home's visit reads for the screen in front", RequestAllowance::Priority::foreground, 15},
        {"the hourly refresh is a backfill", RequestAllowance::Priority::backfill, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CheckedAccount account;
        HourlyLimitedAsc &asc = account.asc;
        FixedClock &clock = account.clock;
        LiveStatsRefresher &refresher = account.refresher;
        const ASCCredentials &credentials = account.credentials;
        // Other tools spent enough of the key's 60 that after the app list 9 apps' reviews are above the margin.
        const int room = 60 - c.margin;
        asc.spendElsewhere(credentials.accountID(), room - 10);
        awaitSync(refresher.refresh(credentials, {}, c.priority));
        EXPECT_EQ(asc.refused(), 0);
        // Four apps are asked at once: the requests under way when an answer was made may be counted
        // by App Store Connect and again here, which may leave up to a batch of apps more for later
        // (seen under load when answers come back out of order), never one too many read.
        const QStringList first = reviewsAskedOf(asc);
        const auto read = int(first.size());
        EXPECT_GE(read, 9 - LiveStatsChecks::appsAtOnce);
        EXPECT_LE(read, 9);
        // A first check that didn't reach every app is no first check yet.
        EXPECT_FALSE(LiveStatsSeen::hasCheckedReviews(account.defaults, credentials.accountID()));
        // Down to the margin, not past it: what the reviews left, the versions may take.
        EXPECT_LE(asc.sentInHour(credentials.accountID()), room);
        EXPECT_GE(asc.sentInHour(credentials.accountID()), room - (LiveStatsChecks::appsAtOnce - 1));
        // When the requests of 18:00:20 have left the hour, up to the minute.
        const QDateTime until(QDate(2026, 12, 13), QTime(19, 1), QTimeZone::utc());
        ASSERT_EQ(refresher.pausedUntil(), until);
        // Said as how far the checks got, not as a failure of the sales.
        EXPECT_FALSE(account.live.salesError());
        const auto partial = account.live.checks();
        ASSERT_TRUE(partial);
        EXPECT_FALSE(partial->whole);
        EXPECT_LE(partial->checked, read);
        EXPECT_EQ(partial->total, checkedAppCount);
        EXPECT_EQ(partial->text, QStringLiteral("Checked %1 of 12 apps. App Store Connect's hourly allowance is used up; the rest at 19:01.").arg(partial->checked));

        // The user's own request goes out during the pause.
        ASCService screen(asc.url(), clock);
        EXPECT_EQ(awaitSync(screen.listApps(credentials)).size(), checkedAppCount);
        EXPECT_EQ(asc.refused(), 0);

        // Once the hour has gone by the walk goes on with the apps left. Other tools spent enough
        // meanwhile to leave room for the app list and no more than 3 apps, and those are of the apps
        // left, whatever order the requests reach App Store Connect in.
        clock.set(until);
        asc.clear();
        asc.spendElsewhere(credentials.accountID(), room - 4);
        awaitSync(refresher.refresh(credentials, {}, c.priority));
        EXPECT_EQ(asc.refused(), 0);
        const QStringList asked = reviewsAskedOf(asc);
        QSet<QString> left;
        for (int i = 1; i <= checkedAppCount; ++i)
            if (!first.contains(QStringLiteral("a%1").arg(i))) left.insert(QStringLiteral("a%1").arg(i));
        EXPECT_GE(asked.size(), 1);
        EXPECT_TRUE(left.contains(QSet<QString>(asked.begin(), asked.end()))) << asked.join(u' ').toStdString();
        EXPECT_TRUE(refresher.pausedUntil());

        // And after that hour, every app is read. (As above, answers that come back out of order
        // under load may count a batch twice and leave its last requests for one hour more.)
        QSet<QString> readAfter;
        for (int hour = 0; hour < 2 && refresher.pausedUntil(); ++hour) {
            clock.set(*refresher.pausedUntil());
            asc.clear();
            awaitSync(refresher.refresh(credentials, {}, c.priority));
            EXPECT_EQ(asc.refused(), 0);
            for (const QString &app : reviewsAskedOf(asc)) readAfter.insert(app);
        }
        EXPECT_EQ(readAfter.size(), checkedAppCount);
        EXPECT_FALSE(refresher.pausedUntil());
        ASSERT_TRUE(account.live.checks());
        EXPECT_TRUE(account.live.checks()->whole);
        // The account's first check took all three passes: the reviews the
        // apps had before it was through were recorded, none told as new.
        EXPECT_TRUE(LiveStatsSeen::hasCheckedReviews(account.defaults, credentials.accountID()));
        EXPECT_EQ(account.live.newReviewCount(), 0);
    }
}

// Home's visit reads for the screen in front: its checks go on past where a
// backfill would stop (half the hour's limit left), down to the reserve.
TEST(LiveChecksAllowance, HomesVisitChecksGoWhereABackfillWaits) {
    CheckedAccount account;
    account.asc.spendElsewhere(account.credentials.accountID(), 20);
    DashboardModel home(DashboardModel::Options{account.asc.url(), &account.defaults, &account.clock});
    DashboardLoader loader(home, account.live, account.refresher, &account.defaults);
    awaitSync(loader.load(account.credentials));
    EXPECT_EQ(account.asc.refused(), 0);
    EXPECT_GT(account.sentInHour(), 60 - RequestAllowance::marginOf(60, RequestAllowance::Priority::backfill));
    EXPECT_LE(account.sentInHour(), 60 - RequestAllowance::reserveOf(60));
    EXPECT_TRUE(account.refresher.pausedUntil());
}
