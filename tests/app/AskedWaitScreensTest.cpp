// App Store Connect answers 429 with Retry-After: 3600 to one screen: every
// screen after it (a visit, Refresh, Retry) sends nothing until the hour
// ends and says until when; then they read again. The clock is fixed and
// moved by the test, so the hour passes at once.
#include "ConnectTestSupport.h"
#include "ScreenTexts.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/CrashesModel.h"
#include "analytics/views/AnalyticsView.h"
#include "connect/RateLimitWaits.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/views/DashboardView.h"
#include "launch/SubmissionsModel.h"
#include "launch/TestFlightModel.h"
#include "launch/views/SubmissionsView.h"
#include "launch/views/TestFlightView.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "pricing/views/SubscriptionsCard.h"
#include "reviews/ReviewsModel.h"
#include "reviews/views/ReviewsView.h"
#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Settle.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"
#include "ui/LiveStatsModel.h"
#include "ui/SidebarSelectionStore.h"

#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A screen's load, made with the screen's own model, and what it then says.
struct WaitingScreen {
    const char *name;
    bool readsAnew;   // Refresh, Retry: asks App Store Connect whatever it read a moment ago
    std::function<QCoro::Task<QString>()> visit;
};

}

TEST(AskedWaitScreens, AnHoursWaitHoldsEveryScreenUntilItEndsAndEachSaysUntilWhen) {
    FixedClock clock(QDateTime(QDate(2026, 5, 17), QTime(17, 4), QTimeZone::utc()));
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    AscFakeServer asc;
    asc.on("GET", "/v1/apps", {tooManyRequests("3600"), FakeServer::json(R"({"data":[{"type":"apps","id":"a1","attributes":)"
                                                                          R"({"name":"Pocket Ledger","bundleId":"com.me.ledger"}}]})")});
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(R"({"data":[]})"); });
    ASCCredentials credentials = testCredentials();
    credentials.lease = AccountLease::issue();
    const QUrl url = asc.url();

    const auto home = [&](bool reuse) -> QCoro::Task<QString> {
        DashboardModel model(DashboardModel::Options{url, &defaults, &clock});
        co_await model.loadApps(credentials, reuse);
        co_return model.appsError().value_or(QString());
    };
    const auto reviews = [&](bool refresh) -> QCoro::Task<QString> {
        ReviewsModel model(ReviewsModel::Options{url, &clock});
        co_await model.loadApps(credentials);
        if (refresh) co_await model.reload(credentials);
        co_return model.statusMessage().value_or(QString());
    };
    const auto submissions = [&](bool readAnew) -> QCoro::Task<QString> {
        SubmissionsModel model(url, clock);
        co_await model.refresh(credentials, readAnew);
        co_return model.status().value_or(QString());
    };
    const auto analytics = [&](bool force) -> QCoro::Task<QString> {
        // The exchange rates are no App Store Connect request: asked where nothing listens.
        AnalyticsModel model(AnalyticsModel::Options{url, QUrl(QStringLiteral("http://127.0.0.1:9")), &defaults, &clock});
        co_await model.refresh(credentials, force);
        co_return model.connectionProblem() + model.status().value_or(QString());
    };
    const auto crashes = [&](bool force) -> QCoro::Task<QString> {
        CrashesModel model(CrashesModel::Options{url, true, &defaults, nullptr, &clock});
        co_await model.load(credentials, force);
        co_return model.errorMessage();
    };
    const auto testFlight = [&](bool readAnew) -> QCoro::Task<QString> {
        TestFlightModel model(url, clock);
        co_await model.loadApps(credentials, readAnew);
        co_return model.status().value_or(QString());
    };
    const WaitingScreen screens[] = {
        {"Home", false, [&] { return home(true); }},
        {"Home, Retry", true, [&] { return home(false); }},
        {"Reviews", false, [&] { return reviews(false); }},
        {"Reviews, Refresh", true, [&] { return reviews(true); }},
        {"Submissions", false, [&] { return submissions(false); }},
        {"Submissions, Refresh", true, [&] { return submissions(true); }},
        {"Analytics", false, [&] { return analytics(false); }},
        {"Analytics, Refresh", true, [&] { return analytics(true); }},
        {"Crashes", false, [&] { return crashes(false); }},
        {"Crashes, Refresh", true, [&] { return crashes(true); }},
        {"TestFlight", false, [&] { return testFlight(false); }},
        {"TestFlight, Refresh", true, [&] { return testFlight(true); }},
    };

    // Home asks first and is told to wait an hour.
    const QString told = rateLimitedText("18:04");
    EXPECT_TRUE(awaitSync(home(true)).contains(told));
    ASSERT_EQ(asc.count(), 1);
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        const QString said = awaitSync(screen.visit());
        EXPECT_TRUE(said.contains(told)) << said.toStdString();
        EXPECT_EQ(asc.count(), 1);
        clock.advance(299);   // visits spread over the hour
    }
    clock.set(QDateTime(QDate(2026, 5, 17), QTime(18, 3, 59), QTimeZone::utc()));
    EXPECT_TRUE(awaitSync(submissions(true)).contains(told));
    EXPECT_EQ(asc.count(), 1);

    // The hour is over: each screen reads again, and no longer says so.
    clock.advance(1);
    for (const auto &screen : screens) {
        SCOPED_TRACE(screen.name);
        const int before = asc.count();
        const QString said = awaitSync(screen.visit());
        EXPECT_FALSE(said.contains(QStringLiteral("asked Tolvaren to wait"))) << said.toStdString();
        if (screen.readsAnew) {
            EXPECT_GT(asc.count(), before);
        }
    }
    credentials.lease.revoke();
}

namespace {

// The screens whose failure says when a Retry failed again.
class RetryDuringAWait : public ::testing::Test {
protected:
    // Where nothing listens: the exchange rates, the store lookup and the model
    // are no App Store Connect requests, and none reaches the fake that counts them.
    const QUrl nowhere{QStringLiteral("http://127.0.0.1:9")};
    TempFolder folder;
    ObjectStore store;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    FixedClock clock{QDateTime(QDate(2026, 5, 17), QTime(15, 30), QTimeZone::utc())};
    QString service = testKeyringService();
    CredentialsStore credentials{defaults, service};
    SidebarSelectionStore selection;
    LiveStatsModel stats{&defaults};
    AscFakeServer asc;
    LiveStatsRefresher refresher{stats, LiveStatsRefresher::Options{asc.url(), &defaults, &clock, nullptr}};

    struct Screen {
        const char *name;
        std::function<QWidget *(RetryDuringAWait &)> make;
        // The button that asks again; a screen whose Refresh is that button
        // shows it before its load ends, so it says too when its failure is known.
        QString tryAgain = QStringLiteral("Retry");
        std::function<bool(QWidget *)> failed = {};
        // Whether the button stays while the wait holds (a screen's Refresh does); a Retry alone goes until the wait ends.
        bool askableDuringWait = true;
    };

    void SetUp() override {
        ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        credentials.setCredentials(testCredentials());   // with a vendor number: sales and subscriptions are asked for
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }

    static QList<Screen> screens() {
        return {
            {"Home",
             [](RetryDuringAWait &t) -> QWidget * {
                 DashboardView::Options options;
                 options.store = &t.store;
                 options.credentials = &t.credentials;
                 options.selection = &t.selection;
                 options.stats = &t.stats;
                 options.refresher = &t.refresher;
                 options.defaults = &t.defaults;
                 options.clock = &t.clock;
                 options.ascBase = t.asc.url();
                 options.lookupBase = t.nowhere;
                 options.fullName = QStringLiteral("Ada Lovelace");
                 options.openUrl = [](const QUrl &) {};
                 options.subscriptionsCard = [](QWidget *parent) { return new QWidget(parent); };   // a row of its own
                 return new DashboardView(options);
             },
             QStringLiteral("Retry"), {}, false},
            {"Reviews",
             [](RetryDuringAWait &t) -> QWidget * {
                 ReviewsView::Options options;
                 options.model = {t.asc.url(), &t.clock};
                 options.aiEndpoint = AIEndpoint{t.nowhere, {}};
                 options.credentials = &t.credentials;
                 options.clock = &t.clock;
                 return new ReviewsView(std::move(options));
             }},
            {"Sales Analytics",
             [](RetryDuringAWait &t) -> QWidget * {
                 return new AnalyticsView(
                     AnalyticsView::Options{{t.asc.url(), t.nowhere, &t.defaults, &t.clock}, {}, {}, false, &t.clock, &t.credentials});
             },
             QStringLiteral("Refresh"),
             [](QWidget *view) { return static_cast<AnalyticsView *>(view)->model().loadFailed(); }},
            {"Subscriptions card",
             [](RetryDuringAWait &t) -> QWidget * {
                 return new SubscriptionsCard(t.credentials, {t.asc.url(), t.nowhere, &t.defaults, &t.clock});
             },
             QStringLiteral("Retry"), {}, false},
            {"Submissions",
             [](RetryDuringAWait &t) -> QWidget * { return new SubmissionsView(t.credentials, [] {}, t.asc.url(), t.clock); }},
            {"TestFlight",
             [](RetryDuringAWait &t) -> QWidget * { return new TestFlightView(t.credentials, [] {}, t.asc.url(), t.clock); }},
        };
    }
};

}

// Each screen fails its load (App Store Connect answers 503), then a Retry
// is sent and refused for an hour: it failed again, and the screen says so
// beside until when. A Retry during that hour sends nothing: the screen says
// just the wait, with no "failed again" for a try that never went out. Home
// and the subscriptions card offer no Retry at all while the wait holds.
TEST_F(RetryDuringAWait, ARetryThatSendsNothingDoesNotSayItFailedAgain) {
    using namespace ScreenTexts;
    for (const Screen &screen : screens()) {
        SCOPED_TRACE(screen.name);
        const QString now = clock.now().toString(QStringLiteral("HH:mm:ss"));
        const QString told = rateLimitedText(qPrintable(clock.now().addSecs(3600).toString(QStringLiteral("HH:mm"))));
        const QString failedAgain = QStringLiteral("Tried again at %1; it failed again.").arg(now);
        asc.setFallback([](const FakeServer::Request &) {
            return FakeServer::json(R"({"errors":[{"status":"503","detail":"Down for maintenance"}]})", 503);
        });
        std::unique_ptr<QWidget> widget(screen.make(*this));
        widget->resize(1100, 1400);
        widget->show();
        const auto retry = [&]() -> QAbstractButton * {
            if (screen.failed && !screen.failed(widget.get())) return nullptr;
            return visibleButton(widget.get(), screen.tryAgain);
        };
        const auto shown = [&] { return visibleTexts(widget.get()).join(u'\n'); };
        bool waiting = false;   // told to wait: a screen that offers no Retry then has settled without one
        const auto settled = [&] { return asc.answering() == 0 && (retry() != nullptr || (waiting && !screen.askableDuringWait)); };
        ASSERT_TRUE(QTest::qWaitFor(settled, patientMs)) << shown().toStdString();
        settleEvents();

        // Sent, and told to wait an hour: it failed again, and says so.
        asc.setFallback([](const FakeServer::Request &) { return tooManyRequests("3600"); });
        int sent = asc.count();
        ASSERT_TRUE(retry());
        retry()->click();
        waiting = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled() && shown().contains(told) && shown().contains(failedAgain); }, patientMs))
            << shown().toStdString();
        EXPECT_GT(asc.count(), sent);
        settleEvents();

        // During the wait: nothing is sent, and only the wait is said.
        sent = asc.count();
        if (!screen.askableDuringWait) {
            // No Retry is offered while only time helps.
            EXPECT_EQ(retry(), nullptr);
            widget.reset();
            clock.advance(3600 + 60);
            continue;
        }
        ASSERT_TRUE(retry());
        retry()->click();
        settleEvents();
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled() && shown().contains(told) && !shown().contains(failedAgain); }, patientMs))
            << shown().toStdString();
        settleEvents();
        EXPECT_TRUE(shown().contains(told)) << shown().toStdString();
        EXPECT_FALSE(shown().contains(failedAgain)) << shown().toStdString();
        EXPECT_EQ(asc.count(), sent);

        widget.reset();
        clock.advance(3600 + 60);   // the next screen starts after the wait, on the same day
    }
}
