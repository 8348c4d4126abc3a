// The shared live figures' assignment rules, Mark all as seen and the hourly
// timer; the tray icon's label; the tray panel's figures and its actions.
#include "DashboardFixture.h"

#include "connect/ASCService.h"
#include "connect/RequestAllowance.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/MenuBarPanelModel.h"
#include "support/AwaitSync.h"
#include "support/DefaultLocale.h"
#include "support/Patience.h"
#include "ui/CredentialsStore.h"
#include "ui/LiveStatsModel.h"
#include "ui/MenuBarLabel.h"
#include "ui/UIKeys.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

QList<SalesPoint> series(const QList<qint64> &units) {
    QList<SalesPoint> points;
    for (qsizetype i = 0; i < units.size(); ++i) {
        SalesPoint p;
        p.date = QDateTime(QDate(2026, 3, 1).addDays(i), QTime(0, 0), QTimeZone::utc());
        p.units = units[i];
        points.append(p);
    }
    return points;
}

}

struct LiveStatusTest : DashboardFixture {
    LiveStatsModel live{&defaults};
};

TEST_F(LiveStatusTest, EveryCounterAssignmentRewritesTheBadgeEvenWithoutAChange) {
    // An earlier run left the dot on; this run's counters are all 0.
    defaults.setValue(UIKeys::menuBarHasUnread, true);
    defaults.setValue(UIKeys::menuBarUnreadCount, 4);
    live.setNewReviewCount(0);
    EXPECT_FALSE(defaults.read(UIKeys::menuBarHasUnread));
    EXPECT_EQ(defaults.read(UIKeys::menuBarUnreadCount), 0);

    live.setNewReviewCount(2);
    live.setStateChangeCount(1);
    live.addRankChanges(3);
    EXPECT_EQ(defaults.read(UIKeys::menuBarUnreadCount), 6);
    EXPECT_TRUE(defaults.read(UIKeys::menuBarHasUnread));
    EXPECT_TRUE(live.hasUnread());

    // Mark all as seen zeroes the counters and the badge, and leaves the records alone.
    defaults.setValue(DashboardKeys::seenReviewIDs, QJsonArray{QStringLiteral("r1")});
    live.markAllSeen();
    EXPECT_EQ(live.newReviewCount() + live.stateChangeCount() + live.rankChangeCount(), 0);
    EXPECT_FALSE(live.hasUnread());
    EXPECT_EQ(defaults.read(UIKeys::menuBarUnreadCount), 0);
    EXPECT_FALSE(defaults.read(UIKeys::menuBarHasUnread));
    EXPECT_EQ(defaults.value(DashboardKeys::seenReviewIDs), QJsonValue(QJsonArray{QStringLiteral("r1")}));
}

TEST_F(LiveStatusTest, TodayAndAverageFromTheSalesSeries) {
    struct Case {
        QList<qint64> units;   // oldest first
        qint64 today;
        double average;
        std::optional<qint64> percent;
    };
    const QList<Case> cases{
        {{7}, 7, 0, std::nullopt},                       // one day: no average, no percentage
        {{6, 6, 9}, 9, 6, 50},
        {{6, 6, 5}, 5, 6, -16},                          // −16.67 truncated toward zero
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 6, 66},    // the seven before the newest: 3…9
    };
    for (const auto &c : cases) {
        auto points = series(c.units);
        std::reverse(points.begin(), points.end());   // any order
        live.applySalesPoints(points);
        EXPECT_EQ(live.todaysDownloads(), c.today);
        EXPECT_DOUBLE_EQ(live.avg7DayDownloads(), c.average);
        EXPECT_EQ(live.percentVsAverage(), c.percent) << c.units.size() << " days";
        EXPECT_EQ(defaults.read(UIKeys::menuBarTodayCount), c.today);
    }
    // An empty series changes nothing, not even the tray's count.
    defaults.setValue(UIKeys::menuBarTodayCount, 99);
    live.applySalesPoints({});
    EXPECT_EQ(live.todaysDownloads(), 10);
    EXPECT_EQ(defaults.read(UIKeys::menuBarTodayCount), 99);
}

TEST_F(LiveStatusTest, TheTimerReadsTheCredentialsAtEachFiring) {
    QList<ASCCredentials> refreshed;
    live.setRefreshEngine([&refreshed](ASCCredentials credentials) -> QCoro::Task<> {
        refreshed.append(credentials);
        co_return;
    });
    CredentialsStore stored(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.LiveTimer"));
    auto first = testCredentials();
    first.vendorNumber = QStringLiteral("1");
    stored.setCredentials(first);
    live.startTimer([] { return ASCCredentials{}; });
    live.startTimer([&stored] { return stored.credentials(); });   // the latest arming holds
    EXPECT_TRUE(refreshed.isEmpty());   // arming doesn't refresh

    const auto timers = live.findChildren<QTimer *>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.first()->interval(), 3600 * 1000);
    EXPECT_EQ(timers.first()->timerType(), Qt::PreciseTimer);   // no drift of minutes around the hour
    EXPECT_TRUE(timers.first()->isActive());
    const auto fire = [&] { QMetaObject::invokeMethod(timers.first(), "timeout", Qt::DirectConnection); };
    fire();
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed.last().vendorNumber, QStringLiteral("1"));

    // Settings change the key and the vendor number: the next firings use the new ones.
    auto second = testCredentials();
    second.vendorNumber = QStringLiteral("2");
    second.keyID = QStringLiteral("NEWKEY1234");
    stored.setCredentials(second);
    fire();
    fire();
    ASSERT_EQ(refreshed.size(), 3);
    for (qsizetype i = 1; i < refreshed.size(); ++i) {
        EXPECT_EQ(refreshed[i].vendorNumber, QStringLiteral("2"));
        EXPECT_EQ(refreshed[i].keyID, QStringLiteral("NEWKEY1234"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.isIdle(); }, patientMs));   // the keyring write ends before the store goes
}

TEST(MenuBarLabel, ShowsTheStoredCountAndTheUnreadDot) {
    const QList<std::tuple<qint64, bool, MenuBarLabel>> cases{
        {0, false, {QStringLiteral("shippingbox"), QString(), false}},
        {-3, false, {QStringLiteral("shippingbox"), QString(), false}},
        {0, true, {QStringLiteral("shippingbox"), QString(), true}},
        {1, false, {QStringLiteral("shippingbox.fill"), QStringLiteral("1"), false}},
        {12, true, {QStringLiteral("shippingbox.fill"), QStringLiteral("12"), true}},
        {1234567, false, {QStringLiteral("shippingbox.fill"), QStringLiteral("1,234,567"), false}},
    };
    const DefaultLocale us("en_US");   // the count is grouped as the region groups it
    for (const auto &[count, unread, expected] : cases) EXPECT_EQ(MenuBarLabel::make(count, unread), expected) << count;
}

TEST(MenuBarPanelTexts, FiguresProgressAndHints) {
    const auto items = [](int done, int total) {
        QList<ChecklistItem> list;
        for (int i = 0; i < total; ++i) {
            auto item = ChecklistItem::create(QStringLiteral("t"), {}, ChecklistCategory::general, i);
            item.isDone = i < done;
            list.append(item);
        }
        return list;
    };
    const QList<std::tuple<int, int, QString>> progress{{0, 0, "0%"}, {3, 4, "75%"}, {2, 3, "66%"}, {3, 3, "100%"}, {0, 5, "0%"}};
    for (const auto &[done, total, text] : progress)
        EXPECT_EQ(MenuBarPanelModel::progressText(MenuBarPanelModel::launchProgress(items(done, total))), text) << done << "/" << total;

    EXPECT_FALSE(MenuBarPanelModel::change(std::nullopt));
    EXPECT_EQ(MenuBarPanelModel::change(50)->text, QStringLiteral("▲ 50%"));
    EXPECT_FALSE(MenuBarPanelModel::change(50)->down);
    EXPECT_EQ(MenuBarPanelModel::change(-50)->text, QStringLiteral("▼ 50%"));
    EXPECT_TRUE(MenuBarPanelModel::change(-50)->down);
    EXPECT_EQ(MenuBarPanelModel::change(0)->text, QStringLiteral("▲ 0%"));   // level reads as up
    EXPECT_EQ(MenuBarPanelModel::averageText(7.9), QStringLiteral("7-day avg: 7"));
    {
        const DefaultLocale german("de_DE");
        EXPECT_EQ(MenuBarPanelModel::change(-2500)->text, QStringLiteral("▼ 2.500%"));
        EXPECT_EQ(MenuBarPanelModel::averageText(12345.6), QStringLiteral("7-day avg: 12.345"));
    }
    EXPECT_EQ(MenuBarPanelModel::versionText({}), QStringLiteral("v?"));
    EXPECT_EQ(MenuBarPanelModel::versionText(QStringLiteral("1.4")), QStringLiteral("v1.4"));

    auto credentials = testCredentials();
    credentials.vendorNumber.clear();   // lacking only the vendor number: no hint
    EXPECT_TRUE(MenuBarPanelModel::credentialsHint(credentials).isEmpty());
    credentials.privateKeyPEM.clear();
    EXPECT_EQ(MenuBarPanelModel::credentialsHint(credentials), QStringLiteral("Connect App Store Connect in Settings to see live numbers."));
}

TEST_F(LiveStatusTest, TheUnreadPillCountsAllThreeCounters) {
    live.setNewReviewCount(2);
    live.setStateChangeCount(1);
    live.setRankChangeCount(2);
    EXPECT_EQ(MenuBarPanelModel::unreadCount(live), 5);
    live.markAllSeen();
    live.setRankChangeCount(2);
    EXPECT_EQ(MenuBarPanelModel::unreadCount(live), 2);
}

TEST_F(LiveStatusTest, NewProjectsAreNumberedAfterTheOnesStored) {
    insert(ScreenshotProject::create(QStringLiteral("a")));
    insert(ScreenshotProject::create(QStringLiteral("b")));
    MenuBarPanelModel panel(store);
    EXPECT_EQ(panel.screenshotCount(), 2);
    EXPECT_FALSE(panel.createProject(MenuBarPanelModel::ProjectKind::screenshot));
    EXPECT_FALSE(panel.createProject(MenuBarPanelModel::ProjectKind::icon));
    EXPECT_FALSE(panel.createProject(MenuBarPanelModel::ProjectKind::promo));
    EXPECT_EQ(panel.screenshotCount(), 3);   // the store's change reached the panel
    const auto screenshots = store.fetch<ScreenshotProject>();
    EXPECT_EQ(screenshots.last().name, QStringLiteral("Screenshot 3"));
    EXPECT_EQ(store.fetch<IconProject>().first().name, QStringLiteral("Icon 1"));
    EXPECT_EQ(store.fetch<PromoGraphicProject>().first().name, QStringLiteral("Promo 1"));
}

// What the user hasn't looked at stays unread across a restart: the next run
// reads the badge from the defaults file as the last one wrote it, its own
// counters and syncs add to it, and only Mark all as seen clears it.
TEST_F(LiveStatusTest, TheUnreadBadgeOutlastsARestartUntilMarkedSeen) {
    const QString file = folder.path(QStringLiteral("restart.json"));
    {
        Defaults first(file);
        LiveStatsModel run(&first);
        run.setNewReviewCount(5);
        run.addRankChanges(2);
    }
    Defaults second(file);   // the next start reads the file anew
    EXPECT_EQ(second.read(UIKeys::menuBarUnreadCount), 7);
    EXPECT_TRUE(second.read(UIKeys::menuBarHasUnread));
    LiveStatsModel next(&second);
    EXPECT_TRUE(next.hasUnread());
    // The start's badge sync and this run's first counters keep what the last run left.
    next.syncMenuBarBadge();
    next.setStateChangeCount(0);
    EXPECT_EQ(second.read(UIKeys::menuBarUnreadCount), 7);
    EXPECT_TRUE(second.read(UIKeys::menuBarHasUnread));
    next.setNewReviewCount(1);
    EXPECT_EQ(MenuBarPanelModel::unreadCount(next), 8);
    EXPECT_EQ(MenuBarLabel::make(0, second.read(UIKeys::menuBarHasUnread)).showsDot, true);

    next.markAllSeen();
    EXPECT_FALSE(next.hasUnread());
    EXPECT_EQ(second.read(UIKeys::menuBarUnreadCount), 0);
    EXPECT_FALSE(second.read(UIKeys::menuBarHasUnread));
    Defaults third(file);
    LiveStatsModel after(&third);
    EXPECT_FALSE(after.hasUnread());
    EXPECT_EQ(MenuBarPanelModel::unreadCount(after), 0);
}

// The panel names every app the checks didn't read, not the first reason alone: the line of a real
// refresh with two apps failing for one reason and one for another.
TEST_F(LiveStatusTest, TheHintNamesEveryFailingApp) {
    AscFakeServer asc;
    const FixedClock clock(QDateTime(QDate(2026, 5, 17), QTime(15, 30), QTimeZone::utc()), QTimeZone::utc());
    LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, nullptr});
    const auto forget = qScopeGuard([] {
        RequestAllowance::shared().forget(testCredentials().accountID());
        ASCService::forgetAppLists();
    });
    asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One"), appItem("a2", "Two"), appItem("a3", "Three"), appItem("a4", "Four")})));
    asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
    for (const char *path : {"/v1/apps/a3/customerReviews", "/v1/apps/a4/customerReviews"})
        asc.on("GET", path, FakeServer::json(R"({"data":[{"type":)"));
    asc.setFallback([](const FakeServer::Request &request) {
        if (request.path.startsWith("/v1/salesReports")) return FakeServer::json(R"({"errors":[{"status":"404"}]})", 404);
        return FakeServer::json(dataList({}));
    });
    awaitSync(refresher.refresh(testCredentials()));
    ASSERT_TRUE(live.checks());
    const QString line = live.checks()->text;
    const QString hint = MenuBarPanelModel::hint(testCredentials(), live);
    SCOPED_TRACE(line.toStdString());
    EXPECT_TRUE(hint.startsWith(QStringLiteral("Checked 1 of 4 apps"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("Couldn't read Two: App Store Connect answered HTTP 500"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("Couldn't read Three and Four: "))) << hint.toStdString();
    // Each reason's first line: no answer's body, one line.
    EXPECT_FALSE(hint.contains(u'\n')) << hint.toStdString();
    EXPECT_FALSE(hint.contains(QStringLiteral("{\"errors\""))) << hint.toStdString();
    EXPECT_EQ(MenuBarPanelModel::statusLines(QStringLiteral("Couldn't check your apps.")), QStringLiteral("Couldn't check your apps."));
}
