// The live refresh's checks walk over every app within the hour's allowance:
// against a fake App Store Connect that enforces its limit per rolling hour
// and key, they stop at their margin (the reserve kept for the user's own
// requests; a backfill leaves room for the screen in front besides), reading
// whole apps (each app's reviews and versions together), say how far they
// got and from when the rest are read, and then read those first; the apps
// read this hour aren't read again by a start that can't read them all. A
// check whose page is left goes on in the shared refresher.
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
#include "support/Patience.h"
#include "support/PrivateBus.h"
#include "ui/LiveStatsModel.h"

#include <QRegularExpression>
#include <QTest>

namespace {

constexpr int checkedAppCount = 12;

// `count` apps, each with one review and one version.
FakeServer::Response appsWithChecks(const FakeServer::Request &request, const QDateTime &now, int count) {
    static const QRegularExpression perApp(QStringLiteral("^/v1/apps/(a\\d+)/(customerReviews|appStoreVersions)$"));
    const QString path = QString::fromLatin1(request.path);
    if (path == QStringLiteral("/v1/apps")) {
        QList<QJsonObject> apps;
        for (int i = 1; i <= count; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
        return FakeServer::json(dataList(apps));
    }
    const auto match = perApp.match(path);
    if (!match.hasMatch()) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
    const QString app = match.captured(1);
    if (match.captured(2) == QStringLiteral("customerReviews"))
        return FakeServer::json(dataList({reviewItem(app + QStringLiteral("-r1"), 5, now.addDays(-2))}));
    return FakeServer::json(dataList({versionItem(app + QStringLiteral("-v1"), QStringLiteral("1.0"), QStringLiteral("READY_FOR_SALE"))}));
}

// How often each app's list (the path's end) was asked for, by app id.
QHash<QString, int> readsOf(const FakeServer &server, const QByteArray &list) {
    QHash<QString, int> reads;
    for (const auto &request : server.requests())
        if (request.path.startsWith("/v1/apps/") && request.path.endsWith(list)) ++reads[QString::fromLatin1(request.path.split('/').value(3))];
    return reads;
}

// The apps one of whose lists was asked for.
QSet<QString> asked(const FakeServer &server, const QByteArray &list) {
    const auto reads = readsOf(server, list);
    QSet<QString> apps;
    for (auto it = reads.cbegin(); it != reads.cend(); ++it) apps.insert(it.key());
    return apps;
}

// The apps whose reviews were asked for, in order.
QStringList reviewsAskedOf(const FakeServer &server) {
    QStringList apps;
    for (const auto &request : server.requests())
        if (request.path.endsWith("/customerReviews")) apps.append(QString::fromLatin1(request.path.split('/').value(3)));
    return apps;
}

// An account of twelve apps (or `apps`) behind a fake App Store Connect that
// allows 60 requests an hour (or `limit`), with today's and last month's sales
// read already: a refresh sends only the app list and the checks' requests.
struct CheckedAccount {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    Notifier notifier{bus.bus(), testbus::notifications};
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("d.json"))};
    // 10:00 in California: the hour after stays on the sales' day, whose figures are read already.
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(18, 0, 20), QTimeZone::utc())};
    QDateTime start = clock.now();
    HourlyLimitedAsc asc;
    LiveStatsModel live{&defaults};
    LiveStatsRefresher refresher{live, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, &notifier}};
    ASCCredentials credentials = testCredentials();

    explicit CheckedAccount(int apps = checkedAppCount, int limit = 60)
        : asc(clock, limit, [start = start, apps](const FakeServer::Request &request) { return appsWithChecks(request, start, apps); }) {
        ASCService::forgetAppLists();
        credentials.lease = AccountLease::issue();
        SalesPoint today;
        today.date = clock.now().addDays(-1);
        today.units = 12;
        AnalyticsModel::saveCachedPoints(credentials, {today}, clock.now(), &defaults);
        AnalyticsModel::savePreviousMonthUnits(
            credentials, SalesForecast::previousMonthDays(clock.now(), clock.timeZone()).first, 0, &defaults);
    }
    ~CheckedAccount() { credentials.lease.revoke(); }
    int sentInHour() const { return asc.sentInHour(credentials.accountID()); }
};

// Answers held back a while, some longer than others: each batch's answers come back in
// another order than App Store Connect counted its requests in.
void answerOutOfOrder(FakeServer &server) {
    server.setAnswerFilter([](const FakeServer::Request &request, FakeServer::Response &response) {
        const QList<QByteArray> parts = request.path.split('/');
        if (parts.size() < 5) return;
        const int app = parts[3].mid(1).toInt();
        const bool reviews = parts[4] == "customerReviews";
        response.delay = std::chrono::milliseconds((app % 2 == 1) == reviews ? 60 : app % 3 * 10);
    });
}

}

TEST(LiveChecksAllowance, TheChecksPauseAtTheirMarginSayWhenAndThenReadTheAppsLeftFirst) {
    struct Case {
        const char *name;
        RequestAllowance::Priority priority;
        int margin;   // of the key's 60: the reserve of 15, and for a backfill room for the screen in front
        bool outOfOrder;
    };
    const Case cases[] = {
        {"Home's visit reads for the screen in front", RequestAllowance::Priority::foreground, 15, false},
        {"the hourly refresh is a backfill", RequestAllowance::Priority::backfill, 30, false},
        {"Home's visit, answers out of order", RequestAllowance::Priority::foreground, 15, true},
        {"a backfill, answers out of order", RequestAllowance::Priority::backfill, 30, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CheckedAccount account;
        HourlyLimitedAsc &asc = account.asc;
        FixedClock &clock = account.clock;
        LiveStatsRefresher &refresher = account.refresher;
        const ASCCredentials &credentials = account.credentials;
        if (c.outOfOrder) answerOutOfOrder(asc);
        // Other tools spent enough of the key's 60 that after the app list 9 apps' lists (a review and
        // a version list each) are above the margin.
        const int room = 60 - c.margin;
        asc.spendElsewhere(credentials.accountID(), room - 19);
        awaitSync(refresher.refresh(credentials, {}, c.priority));
        EXPECT_EQ(asc.refused(), 0);
        // Each request counted once, in whatever order its answer came back: 9 apps, not one fewer.
        const QStringList first = reviewsAskedOf(asc);
        EXPECT_EQ(first.size(), 9) << first.join(u' ').toStdString();
        // App by app: every app whose reviews were read had its versions read with them.
        EXPECT_EQ(QSet<QString>(first.begin(), first.end()), asked(asc, "/appStoreVersions"));
        // A first check that didn't reach every app is no first check yet.
        EXPECT_FALSE(LiveStatsSeen::hasCheckedReviews(account.defaults, credentials.accountID()));
        // Down to the margin exactly.
        EXPECT_EQ(asc.sentInHour(credentials.accountID()), room);
        // When the requests of 18:00:20 have left the hour, up to the minute.
        const QDateTime until(QDate(2026, 12, 13), QTime(19, 1), QTimeZone::utc());
        ASSERT_EQ(refresher.pausedUntil(), until);
        // Said as how far the checks got, not as a failure of the sales.
        EXPECT_FALSE(account.live.salesError());
        const auto partial = account.live.checks();
        ASSERT_TRUE(partial);
        EXPECT_FALSE(partial->whole);
        EXPECT_EQ(partial->checked, 9);
        EXPECT_EQ(partial->total, checkedAppCount);
        // The walk stopped at Tolvaren's own margin, not at App Store Connect's count: it says so, and
        // names what is left.
        EXPECT_EQ(partial->text.toStdString(), QStringLiteral("Checked 9 of 12 apps; the rest at 19:01. Tolvaren keeps the %1 App Store "
                                                              "Connect requests left this hour for what you do yourself: replies, "
                                                              "submissions, tester changes and the screens you open.")
                                                   .arg(c.margin)
                                                   .toStdString());

        // The user's own request goes out during the pause.
        ASCService screen(asc.url(), clock);
        EXPECT_EQ(awaitSync(screen.listApps(credentials)).size(), checkedAppCount);
        EXPECT_EQ(asc.refused(), 0);

        // Once the hour has gone by the walk goes on with the apps left. Other tools spent enough
        // meanwhile to leave room for the app list and 3 apps: the 3 left, whatever order the
        // requests reach App Store Connect in.
        clock.set(until);
        asc.clear();
        asc.spendElsewhere(credentials.accountID(), room - 7);
        awaitSync(refresher.refresh(credentials, {}, c.priority));
        EXPECT_EQ(asc.refused(), 0);
        const QStringList asked = reviewsAskedOf(asc);
        QSet<QString> left;
        for (int i = 1; i <= checkedAppCount; ++i)
            if (!first.contains(QStringLiteral("a%1").arg(i))) left.insert(QStringLiteral("a%1").arg(i));
        EXPECT_EQ(QSet<QString>(asked.begin(), asked.end()), left) << asked.join(u' ').toStdString();
        EXPECT_EQ(asked.size(), 3);
        ASSERT_TRUE(refresher.pausedUntil());

        // And after that hour, every app is read in one pass.
        clock.set(*refresher.pausedUntil());
        asc.clear();
        awaitSync(refresher.refresh(credentials, {}, c.priority));
        EXPECT_EQ(asc.refused(), 0);
        const QStringList readAfter = reviewsAskedOf(asc);
        EXPECT_EQ(QSet<QString>(readAfter.begin(), readAfter.end()).size(), checkedAppCount);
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
    // What is left after the app list holds 11 of the 12 apps above the reserve.
    account.asc.spendElsewhere(account.credentials.accountID(), 22);
    DashboardModel home(DashboardModel::Options{account.asc.url(), &account.defaults, &account.clock});
    DashboardLoader loader(home, account.live, account.refresher, &account.defaults);
    awaitSync(loader.load(account.credentials));
    EXPECT_EQ(account.asc.refused(), 0);
    EXPECT_GT(account.sentInHour(), 60 - RequestAllowance::marginOf(60, RequestAllowance::Priority::backfill));
    EXPECT_LE(account.sentInHour(), 60 - RequestAllowance::reserveOf(60));
    EXPECT_TRUE(account.refresher.pausedUntil());
}

// Of an account of 230 apps with 3,600 requests an hour.
constexpr int appCount = 230;

// Home is left for another screen right after it began loading: the model
// that was to hand the checks its app list is gone. The checks go on in the
// shared refresher with a list of their own, read every app, and say no
// failure that didn't happen; coming back a moment later sends nothing new.
TEST(LiveChecksAllowance, ACheckWhosePageIsLeftGoesOn) {
    CheckedAccount account(appCount, 3600);
    {
        auto home = std::make_unique<DashboardModel>(DashboardModel::Options{account.asc.url(), &account.defaults, &account.clock});
        auto loader = std::make_unique<DashboardLoader>(*home, account.live, account.refresher, &account.defaults);
        auto loading = loader->load(account.credentials);
        ASSERT_TRUE(account.refresher.isRefreshing());
        // Submissions opened: Home's page, its model and its loader go.
        loader.reset();
        home.reset();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !account.refresher.isRefreshing(); }, patientMs));
    ASSERT_TRUE(account.live.checks());
    EXPECT_TRUE(account.live.checks()->whole) << account.live.checks()->text.toStdString();
    EXPECT_EQ(account.live.checks()->checked, appCount);
    const auto reviews = readsOf(account.asc, "/customerReviews");
    EXPECT_EQ(reviews.size(), appCount);
    for (auto it = reviews.cbegin(); it != reviews.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(account.asc.refused(), 0);

    // Back on Home 20 s later: the refresh that just ended serves the visit; its checks ask nothing again.
    account.clock.advance(20);
    account.asc.clear();
    DashboardModel home(DashboardModel::Options{account.asc.url(), &account.defaults, &account.clock});
    DashboardLoader loader(home, account.live, account.refresher, &account.defaults);
    awaitSync(loader.load(account.credentials));
    // (The page's own latest-reviews card reads its focus app's week, which no screen read yet.)
    QSet<QString> checksAsked;
    for (const auto &request : account.asc.requests())
        if (request.path.startsWith("/v1/apps/") && !request.path.endsWith("/customerReviews")) checksAsked.insert(QString::fromLatin1(request.target));
    for (const auto &request : account.asc.requests())
        if (request.path.endsWith("/customerReviews") && request.query.contains("limit=30")) checksAsked.insert(QString::fromLatin1(request.target));
    EXPECT_TRUE(checksAsked.isEmpty()) << QStringList(checksAsked.begin(), checksAsked.end()).join(u' ').toStdString();
    EXPECT_TRUE(account.live.checks()->whole);
}

// With 1,149 requests left in the hour, Home's checks read whole apps (each
// app's reviews and versions) down to Tolvaren's own reserve, and say that
// it is the reserve that stopped them, not App Store Connect's count. The
// next start within the hour reads the apps left and none of those read.
TEST(LiveChecksAllowance, AShortAllowanceIsSpentAppByAppAndWhatWasReadServesTheNextStart) {
    CheckedAccount account(appCount, 3600);
    const QString key = account.credentials.accountID();
    // Other tools spent 351 requests at 18:00:20 and 2,100 at 18:40:20, when Home opens.
    account.asc.spendElsewhere(key, 351);
    account.clock.advance(40 * 60);
    account.asc.spendElsewhere(key, 2100);
    awaitSync(account.refresher.refresh(account.credentials, {}, RequestAllowance::Priority::foreground));
    EXPECT_EQ(account.asc.refused(), 0);
    const auto firstReviews = readsOf(account.asc, "/customerReviews");
    // App by app: every app read has both lists read, down to the reserve (900 of 3,600) and not past it.
    EXPECT_EQ(asked(account.asc, "/customerReviews"), asked(account.asc, "/appStoreVersions"));
    const QSet<QString> firstApps = asked(account.asc, "/customerReviews");
    // 1,148 left after the app list: 124 apps of two requests each leave the reserve of 900 exactly.
    EXPECT_EQ(firstReviews.size(), 124);
    EXPECT_EQ(3600 - account.asc.sentInHour(key), RequestAllowance::reserveOf(3600));
    ASSERT_TRUE(account.refresher.pausedUntil());
    ASSERT_TRUE(account.live.checks());
    // (When the other tools' requests leave the hour only App Store Connect knows: what its
    // answer of 18:40 said stands until 19:41.)
    EXPECT_EQ(account.live.checks()->text.toStdString(),
              QStringLiteral("Checked 124 of 230 apps; the rest at 19:41. Tolvaren keeps the 900 App Store Connect requests left this "
                             "hour for what you do yourself: replies, submissions, tester changes and the screens you open.")
                  .toStdString());

    // 19:01:20, a new start of Tolvaren: the 351 left the hour, so the 100-odd apps left fit, but not
    // a whole walk of 230. The apps read at 18:40 aren't read again; those left are, each once.
    account.clock.advance(21 * 60);
    account.asc.clear();
    LiveStatsModel restarted(&account.defaults);
    LiveStatsRefresher refresher(restarted, LiveStatsRefresher::Options{account.asc.url(), &account.defaults, &account.clock, &account.notifier});
    awaitSync(refresher.refresh(account.credentials, {}, RequestAllowance::Priority::foreground));
    EXPECT_EQ(account.asc.refused(), 0);
    const auto secondReviews = readsOf(account.asc, "/customerReviews");
    EXPECT_EQ(asked(account.asc, "/customerReviews"), asked(account.asc, "/appStoreVersions"));
    EXPECT_TRUE((firstApps & asked(account.asc, "/customerReviews")).isEmpty());
    EXPECT_EQ(firstReviews.size() + secondReviews.size(), appCount);
    for (auto it = secondReviews.cbegin(); it != secondReviews.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    ASSERT_TRUE(restarted.checks());
    EXPECT_EQ(restarted.checks()->checked, appCount);
    EXPECT_TRUE(restarted.checks()->text.startsWith(QStringLiteral("Checked 230 of 230 apps since 18:40"))) << restarted.checks()->text.toStdString();
}
