// App Store Connect answers 429 with Retry-After: 3600 to one screen: every
// screen after it (a visit, Refresh, Retry) sends nothing until the hour
// ends and says until when; then they read again. The clock is fixed and
// moved by the test, so the hour passes at once.
#include "ConnectTestSupport.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/CrashesModel.h"
#include "connect/RateLimitWaits.h"
#include "dashboard/DashboardModel.h"
#include "launch/SubmissionsModel.h"
#include "launch/TestFlightModel.h"
#include "platform/Defaults.h"
#include "reviews/ReviewsModel.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/Temp.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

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
