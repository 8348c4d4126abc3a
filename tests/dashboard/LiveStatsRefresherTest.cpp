// The live refresh end to end: sales from today's cache, the review and
// version checks against a fake App Store Connect, notifications through a
// mock notification daemon, and joined refreshes.
#include "DashboardFixture.h"

#include "ReportFixtures.h"
#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsModel.h"
#include "dashboard/DailySuggestion.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/DashboardModel.h"
#include "analytics/SalesForecast.h"
#include "dashboard/LiveStatsChecks.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/LiveStatsSeen.h"
#include "dashboard/MenuBarPanelModel.h"
#include "platform/Keychain.h"
#include "platform/Notifier.h"
#include "support/HeldNotifications.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/PrivateBus.h"
#include "ui/CredentialsStore.h"
#include "ui/LiveStatsModel.h"
#include "ui/UIKeys.h"
#include "connect/RateLimitWaits.h"
#include "connect/RequestAllowance.h"
#include "support/FixedClock.h"

#include <QTimer>
#include <QScopeGuard>

#include <QTest>
#include <QUuid>

namespace {

// A daily sales report in which the account's app was downloaded `units` times.
FakeServer::Response salesDay(int units) {
    return FakeServer::text(ReportFixtures::gzip(ReportFixtures::tsv(
                                {ReportFixtures::salesHeader(),
                                 ReportFixtures::salesRow("1", QString::number(units), "0.5", "USD", "USD", "111", "Focus")})),
                            200, "application/a-gzip");
}

// Today's and last month's sales of the account are read already: a refresh asks only the checks' questions.
void salesReadAlready(const ASCCredentials &credentials, Defaults &defaults) {
    AnalyticsModel::saveCachedPoints(credentials, {}, QDateTime::currentDateTimeUtc(), &defaults);
    AnalyticsModel::savePreviousMonthUnits(credentials,
                                           SalesForecast::previousMonthDays(QDateTime::currentDateTime(), QTimeZone::systemTimeZone()).first, 0,
                                           &defaults);
}

// The titles of the notifications shown, from the `from`th on.
QStringList titlesShown(const PrivateBus &bus, qsizetype from = 0) {
    QStringList titles;
    const auto calls = bus.notifyCalls();
    for (qsizetype i = from; i < calls.size(); ++i) titles.append(calls[i].arguments.value(3).toString());
    return titles;
}

int requestsWith(const FakeServer &server, const QByteArray &path, const QByteArray &inQuery) {
    int count = 0;
    for (const auto &request : server.requests()) count += request.path == path && request.query.contains(inQuery) ? 1 : 0;
    return count;
}

// The credentials store over a keyring service of the test's own: as it goes,
// it finishes its keyring work and removes the key it stored.
class KeyringCredentials : public CredentialsStore {
public:
    explicit KeyringCredentials(Defaults &defaults, const QString &keyring = testKeyringService())
        : CredentialsStore(defaults, keyring), m_keyring(keyring) {}
    ~KeyringCredentials() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return isIdle(); }, patientMs));
        awaitSync(Keychain::remove(m_keyring, QString::fromLatin1(keychainAccount)));
    }

private:
    QString m_keyring;
};

// A case's own notification bus, defaults and App Store Connect, with no
// report kept missing from an earlier case; download spikes aren't announced.
struct QuietCase {
    PrivateBus bus;
    Notifier notifier{bus.bus(), testbus::notifications};
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("d.json"))};
    AscFakeServer asc;
    QuietCase() {
        defaults.setValue(UIKeys::notifySpikes.name, false);
        ASCService::forgetMissingReports();
    }
};

// A refresher over a fake App Store Connect and defaults of its own, which
// shows its notifications through a mock notification daemon.
struct AnnouncingRefresher : ::testing::Test {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    Notifier notifier{bus.bus(), testbus::notifications};
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("d.json"))};
    AscFakeServer asc;
    LiveStatsModel live{&defaults};
    LiveStatsRefresher refresher{live, LiveStatsRefresher::Options{asc.url(), &defaults, nullptr, &notifier}};
};

}

TEST_F(AnnouncingRefresher, AnnouncesWhatIsNewAndJoinsARunningRefresh) {
    SalesPoint today;
    today.date = QDateTime::currentDateTimeUtc().addDays(-1);
    today.units = 12;
    AnalyticsModel::saveCachedPoints(testCredentials(), {today}, QDateTime::currentDateTimeUtc(), &defaults);   // today's cache: no sales request
    // and last month read whole already
    AnalyticsModel::savePreviousMonthUnits(testCredentials(), SalesForecast::previousMonthDays(QDateTime::currentDateTime(), QTimeZone::systemTimeZone()).first, 0,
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

// An app counts as checked when every check that ran read it: with reviews
// failing for two apps and versions for two others, one of five is. The
// line names those not read and each one's own reason (a 500, malformed
// JSON), on Home and in the tray (after a failure of the sales, which it
// names first), and when the next refresh is; the submissions tile counts
// the version check's own. A refresh that reads every app says nothing more.
TEST_F(AnnouncingRefresher, CountsTheAppsEveryCheckReadAndNamesTheOthers) {
    salesReadAlready(testCredentials(), defaults);
    QList<QJsonObject> apps;
    const char *names[] = {"One", "Two", "Three", "Four", "Five"};
    for (int i = 0; i < 5; ++i) apps.append(appItem(QStringLiteral("a%1").arg(i + 1), QString::fromLatin1(names[i])));
    asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
    for (const QByteArray app : {"a1", "a2", "a3", "a4", "a5"}) {
        asc.on("GET", "/v1/apps/" + app + "/customerReviews", FakeServer::json(dataList({})));
        asc.on("GET", "/v1/apps/" + app + "/appStoreVersions", FakeServer::json(dataList({})));
    }
    for (const QByteArray app : {"a2", "a3"}) asc.on("GET", "/v1/apps/" + app + "/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
    for (const QByteArray app : {"a4", "a5"}) asc.on("GET", "/v1/apps/" + app + "/appStoreVersions", FakeServer::json(R"({"data":[)"));
    awaitSync(refresher.refresh(testCredentials()));
    // The next refresh is an hour on (no hourly timer is armed).
    ASSERT_TRUE(refresher.nextRefreshAt());
    const QDateTime next = *refresher.nextRefreshAt();
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(next)), double(LiveStatsModel::refreshInterval), 120.0);
    const QString line = QStringLiteral("Checked 1 of 5 apps; the rest at %1. Couldn't read Two and Three: "
                                        "App Store Connect answered HTTP 500 (Internal Server Error). Couldn't read Four and Five: ")
                             .arg(RateLimitWaits::untilText(next, next.addSecs(-LiveStatsModel::refreshInterval), Clock::system().timeZone()));
    ASSERT_TRUE(live.checks());
    EXPECT_TRUE(live.checks()->text.startsWith(line)) << live.checks()->text.toStdString();
    EXPECT_TRUE(live.checks()->text.mid(line.size()).startsWith(QStringLiteral("Couldn't parse the App Store Connect response.")))
        << live.checks()->text.toStdString();
    const QString whole = live.checks()->text;
    // Each fact apart: the reviews of One, Four and Five were read, the versions of One, Two and Three.
    LiveStatsModel::Checks partly{false, 1, 5, 3, whole, QString(), 1, std::nullopt, false, true, {QStringLiteral("a1")},
                                  {"a1", "a4", "a5"}, {"a1", "a2", "a3"}, live.checks()->readAt};
    ASSERT_TRUE(partly.readAt);
    EXPECT_LE(std::abs(partly.readAt->secsTo(QDateTime::currentDateTimeUtc())), 120);
    EXPECT_EQ(*live.checks(), partly);
    EXPECT_FALSE(refresher.pausedUntil());
    EXPECT_EQ(MenuBarPanelModel::hint(testCredentials(), live), whole.section(u'\n', 0, 0));
    live.setSalesError(QStringLiteral("Couldn't load sales: down\nmore"));
    EXPECT_EQ(MenuBarPanelModel::hint(testCredentials(), live), QStringLiteral("Couldn't load sales: down\n") + whole.section(u'\n', 0, 0));
    live.setSalesError(std::nullopt);

    for (const QByteArray app : {"a2", "a3"}) asc.on("GET", "/v1/apps/" + app + "/customerReviews", FakeServer::json(dataList({})));
    for (const QByteArray app : {"a4", "a5"}) asc.on("GET", "/v1/apps/" + app + "/appStoreVersions", FakeServer::json(dataList({})));
    awaitSync(refresher.refresh(testCredentials()));
    const QSet<QString> every{"a1", "a2", "a3", "a4", "a5"};
    EXPECT_EQ(*live.checks(), (LiveStatsModel::Checks{true, 5, 5, 5, QString(), QString(), 5, std::nullopt, false, true, every, every, every,
                                                      live.checks()->readAt}));
    EXPECT_EQ(MenuBarPanelModel::hint(testCredentials(), live), QString());
}

// However a refresh's checks end before reading every app, the live figures
// say it in place of what the last refresh said (here: all read): which apps
// weren't read, why, and when they are tried again (a refresh of its own goes
// on then), in the line Home and the tray show. None is whole.
TEST(LiveStatsRefresher, EveryEarlyEndOfTheChecksSaysWhatWasntRead) {
    struct Case {
        const char *name;
        // Makes the second refresh end early; `asc` is App Store Connect.
        std::function<void(AscFakeServer &asc, Defaults &defaults)> breakIt;
        bool offline = false;   // the second refresh's App Store Connect refuses every connection
        // The line said, given when the rest are tried ("the next refresh", "13:00").
        std::function<QString(const QString &when)> line;
        bool goesOnByItself = false;
        int minutesLater = 0;   // after the whole refresh of 12:00
    };
    const auto spendTheHour = [](AscFakeServer &asc, const char *after) {
        asc.setAnswerFilter([after](const FakeServer::Request &request, FakeServer::Response &response) {
            if (request.path.contains(after))
                response.headers.append({QByteArrayLiteral("X-Rate-Limit"), QByteArrayLiteral("user-hour-lim:3600;user-hour-rem:0")});
        });
    };
    const QString failed = QStringLiteral("App Store Connect answered HTTP 500 (Internal Server Error).");
    const Case cases[] = {
        {"sales refused for too many requests",
         [](AscFakeServer &asc, Defaults &defaults) {
             AnalyticsModel::removeCachedPoints(&defaults);   // the day's sales aren't read yet
             asc.on("GET", "/v1/salesReports", tooManyRequests("3600"));
         },
         false,
         [](const QString &when) {
             return QStringLiteral("Couldn't check your apps; Tolvaren tries again at %1. Couldn't load sales: ").arg(when) +
                    rateLimitedText("13:00");
         },
         true},
        // The reason is said, and the three apps read at 12:00 still count, with when they were read.
        {"the hour's allowance spent before the checks", [spendTheHour](AscFakeServer &asc, Defaults &) { spendTheHour(asc, "/v1/"); }, false,
         [](const QString &when) {
             return QStringLiteral("Checked 3 of 3 apps at 12:00; Tolvaren checks again at %1. App Store Connect's hourly allowance is used up.")
                 .arg(when);
         },
         true, 10},
        {"the app list failing",
         [](AscFakeServer &asc, Defaults &) { asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[]})", 500)); }, false,
         [failed](const QString &when) {
             return QStringLiteral("Couldn't check your apps; Tolvaren tries again at %1. Couldn't load apps: ").arg(when) + failed;
         }},
        {"offline", {}, true,
         [](const QString &when) {
             return QStringLiteral("Couldn't check your apps; Tolvaren tries again at %1. Couldn't load apps: Couldn't reach App Store Connect.")
                 .arg(when);
         }},
        {"one list failing",
         [](AscFakeServer &asc, Defaults &) { asc.on("GET", "/v1/apps/a2/appStoreVersions", FakeServer::json(R"({"errors":[]})", 500)); },
         false,
         [failed](const QString &when) {
             return QStringLiteral("Checked 2 of 3 apps; the rest at %1. Couldn't read Two: ").arg(when) + failed;
         }},
        // The 429 that ends the run doesn't hide the apps that failed otherwise beside it, each with its reason.
        {"a 429 after two lists failed otherwise",
         [](AscFakeServer &asc, Defaults &) {
             asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
             asc.on("GET", "/v1/apps/a2/customerReviews", FakeServer::json(R"({"data":[)"));
             asc.on("GET", "/v1/apps/a3/customerReviews", tooManyRequests("3600"));
         },
         false,
         [failed](const QString &when) {
             return QStringLiteral("Checked 1 of 3 apps; the rest at %1. Couldn't check for new reviews: ").arg(when) + rateLimitedText("13:00") +
                    QStringLiteral(" Couldn't read One: ") + failed + QStringLiteral(" Couldn't read Two: Couldn't parse the App Store Connect response.");
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuietCase setting;
        Notifier &notifier = setting.notifier;
        Defaults &defaults = setting.defaults;
        AscFakeServer &asc = setting.asc;
        FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc()));
        ASCService::forgetAppLists();
        LiveStatsModel live(&defaults);
        LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, &notifier});
        LiveStatsRefresher offline(live, LiveStatsRefresher::Options{QUrl(QStringLiteral("http://127.0.0.1:9")), &defaults, &clock, &notifier});
        ASCCredentials credentials = testCredentials();
        credentials.lease = AccountLease::issue();
        const auto forget = qScopeGuard([account = credentials.accountID()] {
            RequestAllowance::shared().forget(account);
            RateLimitWaits::shared().forgetAskedWaits(account);
        });
        SalesPoint yesterday;
        yesterday.date = clock.now().addDays(-1);
        yesterday.units = 12;
        AnalyticsModel::saveCachedPoints(credentials, {yesterday}, clock.now(), &defaults);
        AnalyticsModel::savePreviousMonthUnits(credentials, SalesForecast::previousMonthDays(clock.now(), clock.timeZone()).first, 0,
                                               &defaults);
        asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One"), appItem("a2", "Two"), appItem("a3", "Three")})));
        asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(dataList({})); });
        awaitSync(refresher.refresh(credentials));
        ASSERT_TRUE(live.checks());
        ASSERT_TRUE(live.checks()->whole);

        ASCService::forgetAppLists();
        clock.advance(c.minutesLater * 60);
        if (c.breakIt) c.breakIt(asc, defaults);
        awaitSync((c.offline ? offline : refresher).refresh(credentials));
        const LiveStatsRefresher &ran = c.offline ? offline : refresher;
        ASSERT_TRUE(live.checks());
        EXPECT_FALSE(live.checks()->whole);
        EXPECT_EQ(ran.pausedUntil().has_value(), c.goesOnByItself);
        // A refresh goes on by itself when only time helps; else the next one is an hour on.
        ASSERT_NE(ran.pausedUntil().has_value(), ran.nextRefreshAt().has_value());
        const QString when = RateLimitWaits::untilText(ran.pausedUntil() ? *ran.pausedUntil() : *ran.nextRefreshAt(), clock.now(), clock.timeZone());
        if (!c.goesOnByItself) EXPECT_EQ(*ran.nextRefreshAt(), clock.now().addSecs(LiveStatsModel::refreshInterval));
        const QString text = live.checks()->text;
        EXPECT_TRUE(text.startsWith(c.line(when))) << text.toStdString();
        EXPECT_EQ(text.section(u'\n', 0, 0), c.line(when)) << text.toStdString();
        // The tray says it too, beside a failure of the sales it doesn't name already.
        EXPECT_TRUE(MenuBarPanelModel::hint(credentials, live).endsWith(c.line(when))) << MenuBarPanelModel::hint(credentials, live).toStdString();
        if (c.goesOnByItself) EXPECT_GT(*ran.pausedUntil(), clock.now());
    }
}

// A notification switched in Settings has the last checks said again at once, as the switch
// leaves them; the time the line names and the refresh due then stay where they were.
TEST(LiveStatsRefresher, ANotificationSwitchedMovesNeitherTheTimeSaidNorTheRefreshDue) {
    QuietCase setting;
    Defaults &defaults = setting.defaults;
    FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc()));
    ASCService::forgetAppLists();
    LiveStatsModel live(&defaults);
    LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{setting.asc.url(), &defaults, &clock, &setting.notifier});
    ASCCredentials credentials = testCredentials();
    credentials.lease = AccountLease::issue();
    const auto forget = qScopeGuard([account = credentials.accountID()] {
        RequestAllowance::shared().forget(account);
        RateLimitWaits::shared().forgetAskedWaits(account);
    });
    AnalyticsModel::saveCachedPoints(credentials, {}, clock.now(), &defaults);
    AnalyticsModel::savePreviousMonthUnits(credentials, SalesForecast::previousMonthDays(clock.now(), clock.timeZone()).first, 0, &defaults);
    setting.asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One"), appItem("a2", "Two"), appItem("a3", "Three")})));
    setting.asc.on("GET", "/v1/apps/a2/appStoreVersions", FakeServer::json(R"({"errors":[]})", 500));
    setting.asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(dataList({})); });
    awaitSync(refresher.refresh(credentials));
    const QDateTime due = clock.now().addSecs(LiveStatsModel::refreshInterval);
    ASSERT_EQ(refresher.nextRefreshAt(), due);
    const QString line =
        QStringLiteral("Checked 2 of 3 apps; the rest at 13:00. Couldn't read Two: App Store Connect answered HTTP 500 (Internal Server Error).");
    ASSERT_TRUE(live.checks());
    ASSERT_EQ(live.checks()->text, line);
    const auto timers = refresher.findChildren<QTimer *>();
    const auto retry = std::find_if(timers.begin(), timers.end(), [](QTimer *timer) { return timer->isActive(); });
    ASSERT_NE(retry, timers.end());
    const int remaining = (*retry)->remainingTime();

    QTest::qWait(100);   // the refresh due runs on the real clock: time passes before the switch
    clock.advance(20 * 60);
    const int sent = setting.asc.count();
    defaults.setValue(UIKeys::notifyReviews.name, false);
    // The versions alone read the same apps, twenty minutes ago now.
    EXPECT_EQ(live.checks()->text, QStringLiteral("Checked 2 of 3 apps at 12:00; the rest at 13:00. Couldn't read Two: "
                                                  "App Store Connect answered HTTP 500 (Internal Server Error)."));
    EXPECT_EQ(refresher.nextRefreshAt(), due);
    EXPECT_TRUE((*retry)->isActive());
    EXPECT_LE((*retry)->remainingTime(), remaining - 100) << "the refresh due was put off by the switch";
    EXPECT_EQ(setting.asc.count(), sent);
}

// What the checks read this hour outlasts a restart: a refresh after it that
// reads no app (the review lists refused) still counts the apps read before,
// with when they were read; reads of more than an hour before count no more.
TEST(LiveStatsRefresher, TheAppsReadThisHourStillCountAfterARestart) {
    struct Case {
        const char *name;
        int minutesLater;
        QString line;   // how the line after the restart begins
    };
    const Case cases[] = {
        {"ten minutes later", 10, QStringLiteral("Checked 3 of 3 apps at 12:00; Tolvaren checks again at ")},
        {"more than an hour later", 61, QStringLiteral("Checked 0 of 3 apps; the rest at ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QuietCase setting;
        FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc()));
        ASCService::forgetAppLists();
        ASCCredentials credentials = testCredentials();
        credentials.lease = AccountLease::issue();
        const auto forget = qScopeGuard([account = credentials.accountID()] {
            RequestAllowance::shared().forget(account);
            RateLimitWaits::shared().forgetAskedWaits(account);
        });
        const auto salesRead = [&] {
            SalesPoint yesterday;
            yesterday.date = clock.now().addDays(-1);
            yesterday.units = 12;
            AnalyticsModel::saveCachedPoints(credentials, {yesterday}, clock.now(), &setting.defaults);
            AnalyticsModel::savePreviousMonthUnits(credentials, SalesForecast::previousMonthDays(clock.now(), clock.timeZone()).first, 0,
                                                   &setting.defaults);
        };
        salesRead();
        setting.asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One"), appItem("a2", "Two"), appItem("a3", "Three")})));
        setting.asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(dataList({})); });
        {
            LiveStatsModel live(&setting.defaults);
            LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{setting.asc.url(), &setting.defaults, &clock, &setting.notifier});
            awaitSync(refresher.refresh(credentials));
            ASSERT_TRUE(live.checks() && live.checks()->whole);
        }

        // The program starts again; the review lists are refused for a wait.
        clock.advance(c.minutesLater * 60);
        salesRead();
        ASCService::forgetAppLists();
        setting.asc.setFallback([](const FakeServer::Request &request) {
            if (request.path.endsWith("/customerReviews")) return tooManyRequests("3600");
            return FakeServer::json(dataList({}));
        });
        LiveStatsModel live(&setting.defaults);
        LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{setting.asc.url(), &setting.defaults, &clock, &setting.notifier});
        awaitSync(refresher.refresh(credentials));
        ASSERT_TRUE(live.checks());
        EXPECT_FALSE(live.checks()->whole);
        EXPECT_TRUE(live.checks()->text.startsWith(c.line)) << live.checks()->text.toStdString();
    }
}

// An account whose one app has no review and no version yet: its first
// review is announced once, and so is its first version's first change of state.
TEST_F(AnnouncingRefresher, AnnouncesTheFirstReviewOfAnAccountThatHadNone) {
    auto credentials = testCredentials();
    credentials.vendorNumber = QStringLiteral("85012345");
    salesReadAlready(credentials, defaults);

    asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One")})));
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList({})));
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({})));
    awaitSync(refresher.refresh(credentials));

    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList({reviewItem("r1", 2, QDateTime::currentDateTimeUtc())})));
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({versionItem("v1", "1.0", "WAITING_FOR_REVIEW")})));
    awaitSync(refresher.refresh(credentials));
    EXPECT_EQ(titlesShown(bus), QStringList{QStringLiteral("⚠️ 2★ review on One")});
    EXPECT_EQ(live.newReviewCount(), 1);
    EXPECT_EQ(live.stateChangeCount(), 0);

    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList({versionItem("v1", "1.0", "IN_REVIEW")})));
    awaitSync(refresher.refresh(credentials));
    EXPECT_EQ(titlesShown(bus), (QStringList{QStringLiteral("⚠️ 2★ review on One"), QStringLiteral("One — In Review")}));
    EXPECT_EQ(live.newReviewCount(), 1);
    EXPECT_EQ(live.stateChangeCount(), 1);
}

// The first account's refresh waits on its sales answers while the
// credentials are replaced: the second account's refresh runs at once, and
// when the first account's answers come they land nowhere: not in the sales
// cache, the live figures, the tray or the seen-reviews record. The second
// account's next refresh reads its own figures and announces nothing of its
// own as new.
TEST(LiveStatsRefresher, ARefreshHeldWhileTheAccountChangesHandsNothingToTheNextAccount) {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    Notifier notifier(bus.bus(), testbus::notifications);
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("d.json")));
    defaults.setValue(UIKeys::notifySubmissions.name, false);
    KeyringCredentials credentials(defaults);
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));

    const ASCCredentials first = testCredentials();
    ASCCredentials second = testCredentials();
    second.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    second.keyID = QStringLiteral("7Q2W3E4R5T");
    second.vendorNumber = QStringLiteral("86000099");
    ASSERT_NE(first.vendorNumber, second.vendorNumber);

    // Each account has its own sales, app and reviews; the first account's
    // sales answers wait until the test lets them go.
    AscFakeServer asc;
    const auto held = std::make_shared<FakeServer::Gate>();
    asc.onHandler("GET", "/v1/salesReports", [held, first](const FakeServer::Request &request) {
        const bool ofFirst = request.query.contains(first.vendorNumber.toUtf8());
        auto answer = salesDay(ofFirst ? 10 : 99);
        if (ofFirst) answer.gate = held;
        return answer;
    });
    asc.onHandler("GET", "/v1/apps", [first](const FakeServer::Request &request) {
        const bool ofFirst = tokenClaims(request.bearerToken()).value("iss").toString() == first.issuerID;
        return FakeServer::json(dataList({ofFirst ? appItem("a1", "One") : appItem("b2", "Two")}));
    });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList({reviewItem("r1", 5, now.addDays(-1))})));
    asc.on("GET", "/v1/apps/b2/customerReviews", FakeServer::json(dataList({reviewItem("r2", 1, now.addDays(-1))})));

    credentials.setCredentials(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    // Yesterday's figures of the first account show once its credentials are read.
    SalesPoint yesterday;
    yesterday.date = now.addDays(-2);
    yesterday.units = 5;
    AnalyticsModel::saveCachedPoints(first, {yesterday}, now.addDays(-1), &defaults);
    LiveStatsModel live(&defaults);
    LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{asc.url(), &defaults, nullptr, &notifier});
    refresher.followCredentials(credentials);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.lastUpdated().has_value(); }, patientMs));
    EXPECT_EQ(live.todaysDownloads(), 5);

    auto firstRun = refresher.refresh(credentials.credentials());
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting() > 0; }, patientMs));

    credentials.setCredentials(second);
    EXPECT_FALSE(live.lastUpdated());
    EXPECT_FALSE(refresher.isRefreshing());
    EXPECT_FALSE(defaults.contains(AnalyticsKeys::salesPoints));
    // The second account's refresh doesn't wait for the first account's.
    awaitSync(refresher.refresh(credentials.credentials()));
    // Its 30 days, and the days of last month before them when the window doesn't hold the whole month.
    const int secondAsked = requestsWith(asc, "/v1/salesReports", second.vendorNumber.toUtf8());
    EXPECT_GE(secondAsked, AnalyticsModel::salesDays);
    EXPECT_EQ(live.todaysDownloads(), 99);

    held->open();
    awaitSync(std::move(firstRun));
    EXPECT_EQ(live.todaysDownloads(), 99);
    EXPECT_EQ(defaults.read(UIKeys::menuBarTodayCount), 99);
    const auto cache = AnalyticsModel::loadCachedPoints(second.accountID(), &defaults);
    ASSERT_TRUE(cache);
    ASSERT_FALSE(cache->points.isEmpty());
    EXPECT_EQ(cache->points.last().units, 99);
    EXPECT_FALSE(AnalyticsModel::loadCachedPoints(first.accountID(), &defaults));
    EXPECT_EQ(LiveStatsSeen::reviewIDs(defaults, second.accountID()), QStringList{QStringLiteral("r2")});
    EXPECT_TRUE(LiveStatsSeen::reviewIDs(defaults, first.accountID()).isEmpty());

    // The next refresh of the second account: its own figures from today's
    // cache, no sales request, and its review is nothing new.
    awaitSync(refresher.refresh(credentials.credentials()));
    EXPECT_EQ(requestsWith(asc, "/v1/salesReports", second.vendorNumber.toUtf8()), secondAsked);
    EXPECT_EQ(live.todaysDownloads(), 99);
    EXPECT_EQ(live.newReviewCount(), 0);
    EXPECT_TRUE(bus.notifyCalls().isEmpty());

    // A review that is new to the second account is announced.
    asc.on("GET", "/v1/apps/b2/customerReviews",
           FakeServer::json(dataList({reviewItem("r3", 1, now), reviewItem("r2", 1, now.addDays(-1))})));
    awaitSync(refresher.refresh(credentials.credentials()));
    const auto calls = bus.notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].arguments.value(3).toString(), QStringLiteral("⚠️ 1★ review on Two"));
}

// Two accounts used in turn through the credentials store, as Settings
// switches them: what each has seen stays its own, so a review or a state
// change that arrived for an account while the other was in use is told when
// it is in use again, once, and the other account's news is not told for it.
TEST(LiveStatsRefresher, EachAccountsNewsIsToldOnceWhicheverAccountWasInUseWhenItCame) {
    PrivateBus bus{PrivateBus::Service::notificationDaemon};
    Notifier notifier(bus.bus(), testbus::notifications);
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("d.json")));
    KeyringCredentials credentials(defaults);
    ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    ASCCredentials a = testCredentials();
    a.vendorNumber = QStringLiteral("85012345");
    ASCCredentials b = a;
    b.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    b.keyID = QStringLiteral("7Q2W3E4R5T");

    // Each account lists its own app, told apart by the token's issuer; no sales move.
    AscFakeServer asc;
    asc.onHandler("GET", "/v1/salesReports", [](const FakeServer::Request &) { return salesDay(10); });
    asc.onHandler("GET", "/v1/apps", [a](const FakeServer::Request &request) {
        const bool ofA = tokenClaims(request.bearerToken()).value("iss").toString() == a.issuerID;
        return FakeServer::json(dataList({ofA ? appItem("a1", "One") : appItem("b2", "Two")}));
    });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto serve = [&](const QByteArray &app, const QStringList &reviews, const char *state) {
        QList<QJsonObject> items;
        for (const QString &id : reviews) items.append(reviewItem(id, 4, now));
        asc.on("GET", "/v1/apps/" + app + "/customerReviews", FakeServer::json(dataList(items)));
        asc.on("GET", "/v1/apps/" + app + "/appStoreVersions", FakeServer::json(dataList({versionItem("v-" + app, "1.0", state)})));
    };
    serve("a1", {"ra1"}, "WAITING_FOR_REVIEW");
    serve("b2", {"rb1"}, "WAITING_FOR_REVIEW");

    LiveStatsModel live(&defaults);
    LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{asc.url(), &defaults, nullptr, &notifier});
    refresher.followCredentials(credentials);
    const auto use = [&](const ASCCredentials &account) {
        credentials.setCredentials(account);
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        awaitSync(refresher.refresh(credentials.credentials()));
    };

    use(a);   // each account's very first check records what is there
    use(b);
    EXPECT_TRUE(titlesShown(bus, 0).isEmpty());

    // Both accounts' news arrives while B is in use; B's own is told at once.
    serve("a1", {"ra2", "ra1"}, "IN_REVIEW");
    serve("b2", {"rb2", "rb1"}, "IN_REVIEW");
    awaitSync(refresher.refresh(credentials.credentials()));
    EXPECT_EQ(titlesShown(bus, 0), (QStringList{QStringLiteral("★★★★ review on Two"), QStringLiteral("Two — In Review")}));

    // Back to A: A's news of meanwhile is told, B's is not told again.
    const qsizetype beforeA = bus.notifyCalls().size();
    use(a);
    EXPECT_EQ(titlesShown(bus, beforeA), (QStringList{QStringLiteral("★★★★ review on One"), QStringLiteral("One — In Review")}));

    // B's news that came while A was in use is told on B's return; then nothing is new.
    serve("b2", {"rb3", "rb2", "rb1"}, "READY_FOR_SALE");
    const qsizetype beforeB = bus.notifyCalls().size();
    use(b);
    EXPECT_EQ(titlesShown(bus, beforeB), (QStringList{QStringLiteral("★★★★ review on Two"), QStringLiteral("Two — Ready For Sale")}));
    const qsizetype settled = bus.notifyCalls().size();
    awaitSync(refresher.refresh(credentials.credentials()));
    use(a);
    EXPECT_EQ(bus.notifyCalls().size(), settled);
}

// A review is new and its notification waits for the notification service's
// first answer when the account is dropped: nothing is shown for it.
TEST(LiveStatsRefresher, ANotificationOfADroppedAccountIsNotShown) {
    PrivateBus bus;
    HeldNotifications service(bus);
    Notifier notifier(bus.bus(), testbus::notifications);
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("d.json")));
    defaults.setValue(UIKeys::notifySubmissions.name, false);
    AscFakeServer asc;
    LiveStatsModel live(&defaults);
    LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{asc.url(), &defaults, nullptr, &notifier});

    auto credentials = testCredentials();
    credentials.vendorNumber = QStringLiteral("85012345");
    salesReadAlready(credentials, defaults);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    asc.on("GET", "/v1/apps", FakeServer::json(dataList({appItem("a1", "One")})));
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList({reviewItem("r1", 5, now.addDays(-2))})));
    awaitSync(refresher.refresh(credentials));   // the first run records silently
    ASSERT_EQ(service.held(), 0);

    asc.on("GET", "/v1/apps/a1/customerReviews",
           FakeServer::json(dataList({reviewItem("r2", 1, now), reviewItem("r1", 5, now.addDays(-2))})));
    auto run = refresher.refresh(credentials);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.held() == 1; }, patientMs));
    refresher.forgetAccount();
    service.release();
    awaitSync(std::move(run));
    EXPECT_EQ(service.notified(), 0);
    // The service did answer (its answer is kept): nothing was shown for the dropped account alone.
    EXPECT_TRUE(awaitSync(notifier.requestAuthorization()));
    EXPECT_EQ(service.held(), 0);

    // The next account's news is shown.
    auto next = testCredentials();
    next.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    next.vendorNumber = credentials.vendorNumber;
    AnalyticsModel::saveCachedPoints(next, {}, QDateTime::currentDateTimeUtc(), &defaults);
    awaitSync(refresher.refresh(next));   // its own first check: records silently
    asc.on("GET", "/v1/apps/a1/customerReviews",
           FakeServer::json(dataList({reviewItem("r3", 1, now), reviewItem("r2", 1, now), reviewItem("r1", 5, now.addDays(-2))})));
    awaitSync(refresher.refresh(next));
    EXPECT_EQ(service.notified(), 1);

    // Back to the first account: the review dropped with it wasn't kept as seen, so it is told now.
    auto again = testCredentials();
    again.vendorNumber = credentials.vendorNumber;
    AnalyticsModel::saveCachedPoints(again, {}, QDateTime::currentDateTimeUtc(), &defaults);
    asc.on("GET", "/v1/apps/a1/customerReviews",
           FakeServer::json(dataList({reviewItem("r2", 1, now), reviewItem("r1", 5, now.addDays(-2))})));
    awaitSync(refresher.refresh(again));
    EXPECT_EQ(service.notified(), 2);
    awaitSync(refresher.refresh(again));   // and only once
    EXPECT_EQ(service.notified(), 2);
}

// A spike uses up the day of its own account, and no other account's, once the
// notification service answered: shown, or not (no notification service on the
// bus, so the authorization is refused), the next refresh asks nothing of the
// service again for it.
TEST(LiveStatsRefresher, ASpikeUsesUpTheDayOfItsAccountOnly) {
    for (const auto service : {PrivateBus::Service::none, PrivateBus::Service::notificationDaemon}) {
        const bool shows = service == PrivateBus::Service::notificationDaemon;
        SCOPED_TRACE(shows ? "shown" : "no notification service");
        PrivateBus bus{service};
        Notifier notifier(bus.bus(), testbus::notifications);
        TempFolder folder;
        Defaults defaults(folder.path(QStringLiteral("d.json")));
        defaults.setValue(UIKeys::notifyReviews.name, false);
        defaults.setValue(UIKeys::notifySubmissions.name, false);
        AscFakeServer asc;
        LiveStatsModel live(&defaults);
        LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{asc.url(), &defaults, nullptr, &notifier});
        ASCService::forgetMissingReports();
        // Yesterday 100 downloads, every day before it 10: a spike.
        const QString yesterday =
            QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("America/Los_Angeles")).date().addDays(-1).toString(Qt::ISODate);
        asc.onHandler("GET", "/v1/salesReports", [yesterday](const FakeServer::Request &request) {
            return salesDay(request.query.contains(yesterday.toUtf8()) ? 100 : 10);
        });
        asc.on("GET", "/v1/apps", FakeServer::json(dataList({})));
        auto credentials = testCredentials();
        credentials.vendorNumber = QStringLiteral("85012345");
        awaitSync(refresher.refresh(credentials));
        EXPECT_EQ(live.todaysDownloads(), 100);
        EXPECT_TRUE(refresher.hasRequestedNotifications());
        const QString today = DailySuggestion::dayKey(QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
        const QJsonObject marked = defaults.objectValue(DashboardKeys::lastSpikeNotificationByAccount);
        EXPECT_EQ(marked, (QJsonObject{{credentials.accountID(), today}}));
        if (shows) {
            ASSERT_EQ(bus.notifyCalls().size(), 1);
            EXPECT_EQ(bus.notifyCalls()[0].arguments.value(3).toString(), QStringLiteral("Download spike"));
            // Another account's spike of the same day is a notice of its own: it replaces none.
            ASCCredentials other = credentials;
            other.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
            awaitSync(refresher.refresh(other));
            ASSERT_EQ(bus.notifyCalls().size(), 2);
            EXPECT_EQ(bus.notifyCalls()[1].arguments.value(3).toString(), QStringLiteral("Download spike"));
            EXPECT_EQ(bus.notifyCalls()[1].arguments.value(1).toUInt(), 0u) << "the second account's notice replaced the first's";
        }
    }
}

// App Store Connect refusing with 429 anywhere in a refresh ends the refresh:
// no further request of that refresh goes out, not to the next app nor to the
// next check, and the refusal is said once in the live figures' error line.
TEST(LiveStatsRefresher, ARefusalForTooManyRequestsEndsTheRefresh) {
    struct Case {
        const char *name;
        const char *refusedPath;   // every request to it answers 429 (past the wait the client keeps)
        bool freshCache;           // today's sales are cached: no sales request
        int refusedRequests;       // how many went out there: the first few at once, none after
        QString prefix;
    };
    const Case cases[] = {
        {"the sales", "/v1/salesReports", false, ASCService::reportDaysAtOnce, QStringLiteral("Couldn't load sales: ")},
        {"the app list", "/v1/apps", true, 1, QStringLiteral("Couldn't load apps: ")},
        {"the reviews", "/v1/apps/*/customerReviews", true, LiveStatsChecks::appsAtOnce,
         QStringLiteral("Couldn't check for new reviews: ")},
        {"the versions", "/v1/apps/*/appStoreVersions", true, LiveStatsChecks::appsAtOnce,
         QStringLiteral("Couldn't check submission states: ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QuietCase setting;
        Notifier &notifier = setting.notifier;
        Defaults &defaults = setting.defaults;
        AscFakeServer &asc = setting.asc;
        LiveStatsModel live(&defaults);
        LiveStatsRefresher refresher(live, LiveStatsRefresher::Options{asc.url(), &defaults, nullptr, &notifier});
        auto credentials = testCredentials();
        credentials.vendorNumber = QStringLiteral("85012345");
        if (c.freshCache) {
            SalesPoint yesterday;
            yesterday.date = QDateTime::currentDateTimeUtc().addDays(-1);
            yesterday.units = 12;
            AnalyticsModel::saveCachedPoints(credentials, {yesterday}, QDateTime::currentDateTimeUtc(), &defaults);
            AnalyticsModel::savePreviousMonthUnits(
                credentials, SalesForecast::previousMonthDays(QDateTime::currentDateTime(), QTimeZone::systemTimeZone()).first, 0,
                &defaults);
        }
        asc.on("GET", "/v1/salesReports", salesDay(10));
        QList<QJsonObject> apps;
        for (int i = 1; i <= 3 * LiveStatsChecks::appsAtOnce; ++i)
            apps.append(appItem(QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i)));
        asc.on("GET", "/v1/apps", FakeServer::json(dataList(apps)));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray refused(c.refusedPath);
        const auto isRefused = [refused](const QByteArray &path) {
            const qsizetype star = refused.indexOf('*');
            if (star < 0) return path == refused;
            return path.startsWith(refused.left(star)) && path.endsWith(refused.mid(star + 1));
        };
        asc.setFallback([isRefused, now](const FakeServer::Request &request) {
            if (isRefused(request.path)) return tooManyRequests("3600");
            if (request.path.endsWith("/customerReviews"))
                return FakeServer::json(dataList({reviewItem(QString::fromLatin1("r-" + request.path), 5, now)}));
            return FakeServer::json(dataList({versionItem("v1", "1.0", "READY_FOR_SALE")}));
        });
        if (refused == "/v1/salesReports" || refused == "/v1/apps") asc.on("GET", refused, tooManyRequests("3600"));

        awaitSync(refresher.refresh(credentials));

        int refusedCount = 0, afterwards = 0;
        bool past = false;
        QSet<QByteArray> appsAsked;
        for (const auto &request : asc.requests()) {
            if (request.path.startsWith("/v1/apps/")) appsAsked.insert(request.path.split('/').value(3));
            if (isRefused(request.path)) {
                ++refusedCount;
            } else if (past) {
                ++afterwards;
            }
            past = past || isRefused(request.path);
        }
        EXPECT_EQ(refusedCount, c.refusedRequests);
        if (refused.startsWith("/v1/apps/")) {
            // Each app's lists go out together: the first apps' are under way when the refusal
            // comes, and no further app is asked.
            EXPECT_EQ(appsAsked.size(), LiveStatsChecks::appsAtOnce);
        } else {
            EXPECT_EQ(afterwards, 0);   // not even the checks'
            EXPECT_TRUE(appsAsked.isEmpty());
        }
        // The sales' refusal is theirs; any refusal is why the checks didn't read the apps.
        ASSERT_TRUE(live.checks());
        EXPECT_FALSE(live.checks()->whole);
        const QString why = live.checks()->text.section(QStringLiteral(". "), 1);
        EXPECT_TRUE(isRateLimitedText(why, c.prefix)) << live.checks()->text.toStdString();
        if (refused == "/v1/salesReports") {
            EXPECT_TRUE(isRateLimitedText(live.salesError().value_or(QString()), c.prefix)) << live.salesError().value_or(QString()).toStdString();
        } else {
            EXPECT_FALSE(live.salesError());
            EXPECT_EQ(live.todaysDownloads(), 12);
        }
    }
}

// The panel's time of sales kept under a failure reads as Home's "as of" does, with its day when
// it isn't today's; without a failure it is the relative time.
TEST(LiveStatsRefresher, ThePanelsTimeOfKeptSalesNamesItsDayAsHomeDoes) {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("d.json"))};
    const QTimeZone zone("Pacific/Kiritimati");
    const QDateTime now(QDate(2026, 12, 26), QTime(9, 30), zone);
    struct Case {
        const char *name;
        QDateTime updated;
        bool failed;
        QString says;
    };
    const Case cases[] = {
        {"today, failing", now.addSecs(-3600), true, QStringLiteral("as of 08:30")},
        {"yesterday, failing", now.addDays(-1), true, QStringLiteral("as of 09:30 yesterday")},
        {"earlier, failing", now.addDays(-5), true, QStringLiteral("as of 09:30 on 21 Dec")},
        {"today, read", now.addSecs(-300), false, QStringLiteral("5 minutes ago")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiveStatsModel live(&defaults);
        live.setLastUpdated(c.updated);
        if (c.failed) live.setSalesError(QStringLiteral("Couldn't load sales: down"));
        EXPECT_EQ(MenuBarPanelModel::updatedText(live, now, zone), c.says);
        if (c.failed) EXPECT_EQ(MenuBarPanelModel::updatedText(live, now, zone), DashboardModel::asOfText(c.updated, now, zone));
    }
}
