// What a visit of Submissions or TestFlight sends with a large account: a
// second visit within two minutes takes the answers read a moment ago, while
// Refresh reads again; and what the cards say before and after each answer.
#include "ScreenFixture.h"

#include "launch/SubmissionsModel.h"
#include "launch/views/SubmissionsView.h"
#include "connect/KeptAnswers.h"
#include "launch/views/TestersPanel.h"
#include "support/AppPickerChecks.h"
#include "support/Screenshot.h"
#include "ui/views/AppPickerComboBox.h"

#include <QMutex>
#include <QPushButton>
#include <QSet>

#include <functional>

using namespace TestFlightFixture;

namespace {

constexpr int largeAccount = 230;

QList<QPair<QString, QString>> manyApps(int count) {
    QList<QPair<QString, QString>> list;
    for (int i = 1; i <= count; ++i) list.append({QStringLiteral("a%1").arg(i), QStringLiteral("App %1").arg(i, 3, 10, QLatin1Char('0'))});
    return list;
}

// Every app answers one version; app "a2" (and any other path set by a test) as routed.
struct LargeAccount : ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        asc.on("GET", "/v1/apps", apps(manyApps(largeAccount)));
        asc.setFallback([](const FakeServer::Request &request) {
            if (request.path.endsWith("/appStoreVersions")) return oneVersion();
            return FakeServer::json({}, 404);
        });
    }
};

struct VisitCase {
    const char *screen;
    // One visit: a screen model made anew (as the screen is on each visit) loads; `readAnew` as Refresh does.
    std::function<void(LargeAccount &, bool readAnew)> visit;
    int firstVisit;   // requests the first visit sends
};

}

TEST_F(LargeAccount, ASecondVisitWithinTwoMinutesSendsNothingAndRefreshReadsAgain) {
    const QList<VisitCase> cases{
        {"Submissions",
         [](LargeAccount &f, bool readAnew) {
             SubmissionsModel model(f.asc.url(), f.clock);
             awaitSync(model.refresh(f.credentials, readAnew));
             EXPECT_EQ(model.versionsByApp().size(), largeAccount);
         },
         1 + largeAccount},
        {"TestFlight",
         [](LargeAccount &f, bool readAnew) {
             TestFlightModel model(f.asc.url(), f.clock);
             awaitSync(model.loadApps(f.credentials, readAnew));
             EXPECT_EQ(model.testers().size(), 2);
             EXPECT_EQ(model.builds().size(), 3);
         },
         4},   // the apps, then the first app's builds and groups, then its first group's testers
    };
    // The TestFlight routes of the fixture's first app, for the large account's first app.
    asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &) {
        return builds({{.id = "b3", .number = "45"}, {.id = "b2", .number = "44"}, {.id = "b1", .number = "40"}});
    });
    asc.on("GET", "/v1/betaGroups", groups({{.id = "g1", .name = "Friends"}}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        ASCService::forgetAppLists();   // each screen starts from nothing kept
        asc.clear();
        c.visit(*this, false);
        EXPECT_EQ(asc.count(), c.firstVisit);

        clock.advance(60);
        asc.clear();
        c.visit(*this, false);
        EXPECT_EQ(asc.count(), 0);

        asc.clear();
        c.visit(*this, true);   // Refresh, Retry
        EXPECT_EQ(asc.count(), c.firstVisit);

        // Two minutes after that read its answers are no longer fresh.
        clock.advance(KeptAnswers::freshSeconds);
        asc.clear();
        c.visit(*this, false);
        EXPECT_EQ(asc.count(), c.firstVisit - 1);   // the app list is kept by its own timer
    }
}

TEST_F(LargeAccount, AnotherAccountNeverSeesTheVersionsReadForTheFirst) {
    SubmissionsModel model(asc.url(), clock);
    auto first = credentials;
    first.lease = AccountLease::issue();
    awaitSync(model.refresh(first));
    ASSERT_EQ(model.versionsByApp().size(), largeAccount);

    // The account is replaced (its lease revoked): the next one's visit asks again.
    first.lease.revoke();
    auto other = credentials;
    other.lease = AccountLease::issue();
    asc.clear();
    awaitSync(model.refresh(other));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 1);
    EXPECT_EQ(asc.count(), 1 + largeAccount);
}

// Each card says what is known of its app at that moment: "Checking…" until
// its answer arrives (also while the request waits, as during a 429 wait),
// then its versions, or why they couldn't be read; never "No versions" for
// an app not read.
TEST_F(ScreenFixture, SubmissionsCardsFillAsTheirAnswersArrive) {
    auto held = std::make_shared<FakeServer::Gate>();
    auto slow = oneVersion(QStringLiteral("IN_REVIEW"));
    slow.gate = held;
    asc.on("GET", "/v1/apps", apps({{"app1", "Focus"}, {"app2", "Tides"}, {"app3", "Norte"}}));
    asc.on("GET", "/v1/apps/app1/appStoreVersions", oneVersion());
    asc.on("GET", "/v1/apps/app2/appStoreVersions", slow);
    asc.on("GET", "/v1/apps/app3/appStoreVersions", failure(500, R"({"errors":[{"status":"500","title":"Boom","detail":"Server fault"}]})"));
    SubmissionsView screen(store, [] {}, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    const auto badge = [&](int card) { return screen.appCards().size() > card ? screen.appCards()[card].headerBadge : QString(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting() == 1 && badge(2) == QStringLiteral("Couldn't load versions") && badge(0) == QStringLiteral("Ready For Sale"); }, patientMs));
    EXPECT_EQ(badge(1), QStringLiteral("Checking\u2026"));
    EXPECT_TRUE(screen.model().isLoading());
    EXPECT_TRUE(screen.appCards()[2].detail.contains(QStringLiteral("Server fault"))) << screen.appCards()[2].detail.toStdString();
    for (const auto &card : screen.appCards()) EXPECT_NE(card.headerBadge, QStringLiteral("No versions")) << card.name.toStdString();
    Screenshot::capture(screen, QStringLiteral("submissions-checking"));

    held->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(badge(1), QStringLiteral("In Review"));
    EXPECT_EQ(screen.appCards().size(), 3);
}

// Refresh reads every app anew, but a card read before keeps its versions
// until the new answer replaces them: it never goes back to "Checking…".
TEST_F(ScreenFixture, SubmissionsRefreshKeepsTheCardsReadUntilTheirNewAnswer) {
    asc.on("GET", "/v1/apps", apps({{"app1", "Focus"}, {"app2", "Tides"}}));
    asc.on("GET", "/v1/apps/app1/appStoreVersions", oneVersion());
    asc.on("GET", "/v1/apps/app2/appStoreVersions", oneVersion());
    SubmissionsView screen(store, [] {}, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    const auto badge = [&](int card) { return screen.appCards().size() > card ? screen.appCards()[card].headerBadge : QString(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading() && badge(1) == QStringLiteral("Ready For Sale"); }, patientMs));

    auto held = std::make_shared<FakeServer::Gate>();
    auto slow = oneVersion(QStringLiteral("IN_REVIEW"));
    slow.gate = held;
    asc.on("GET", "/v1/apps/app2/appStoreVersions", slow);
    screen.refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting() == 1; }, patientMs));
    EXPECT_EQ(badge(1), QStringLiteral("Ready For Sale"));
    held->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(badge(1), QStringLiteral("In Review"));
    EXPECT_EQ(screen.appCards().size(), 2);
}

// App Store Connect refuses the pass: the apps asked before the refusal say
// they were refused, only the apps it never asked about say they weren't
// asked, and the status line says why with Retry.
TEST_F(LargeAccount, AppsLeftUnaskedAfterARefusalAreNotChecked) {
    QSet<QString> asked;
    QMutex askedLock;
    asc.setFallback([&](const FakeServer::Request &request) {
        const QStringList parts = QString::fromUtf8(request.path).split(QLatin1Char('/'));
        if (parts.size() > 3) {
            const QMutexLocker locker(&askedLock);
            asked.insert(parts[3]);
        }
        return tooManyRequests("3600");
    });
    SubmissionsView screen(store, [] {}, asc.url(), clock);
    screen.resize(960, 600);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().loadFailed() && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(screen.statusText(), rateLimitedText("11:00"));
    EXPECT_TRUE(screen.retryButton()->isVisible());
    ASSERT_EQ(screen.appCards().size(), largeAccount);
    EXPECT_EQ(asc.count(), 1 + SubmissionsModel::appsAtOnce);
    const QMutexLocker locker(&askedLock);
    ASSERT_EQ(asked.size(), SubmissionsModel::appsAtOnce);
    const auto apps = screen.model().apps();
    const auto cards = screen.appCards();
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const auto &card = cards[i];
        SCOPED_TRACE(card.name.toStdString());
        if (asked.contains(apps[i].id)) {
            EXPECT_EQ(card.headerBadge, QStringLiteral("Couldn't load versions"));
            EXPECT_EQ(card.detail, SubmissionsModel::refusedText());
        } else {
            EXPECT_EQ(card.headerBadge, QStringLiteral("Not checked"));
            EXPECT_EQ(card.detail, QStringLiteral("Not asked after App Store Connect's refusal above."));
        }
    }
}

// Group "Night Owls": its first page of testers is empty and links a next
// page that fails. The card stays, names the group, says why and offers Retry;
// the status line at the top stays for the screen's own loads.
TEST_F(ScreenFixture, ATesterPageThatFailsIsSaidInItsGroupsCard) {
    asc.onHandler("GET", "/v1/betaGroups", [](const FakeServer::Request &request) {
        if (request.query.contains("app2")) return groups({});
        return groups({{.id = "g1", .name = "Night Owls"}, {.id = "g2", .name = "Team", .internal = true}});
    });
    const QString next = asc.url().toString() + QStringLiteral("/v1/betaGroups/g1/betaTesters?limit=200&cursor=2");
    asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [next](const FakeServer::Request &request) {
        if (!request.query.contains("cursor")) return testers({}, next);
        return failure(500, R"({"errors":[{"status":"500","code":"UNEXPECTED_ERROR"}]})");
    });
    auto &screen = build();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().testersFailure() && !screen.model().isLoading(); }, patientMs));
    EXPECT_TRUE(screen.showsTestersCard());
    EXPECT_EQ(screen.testersPanel()->headerText(), QStringLiteral("Night Owls \u00B7 testers not read"));
    EXPECT_TRUE(screen.testersPanel()->failureText().contains(QStringLiteral("500"))) << screen.testersPanel()->failureText().toStdString();
    EXPECT_FALSE(screen.testersPanel()->showsEmptyLine());
    EXPECT_TRUE(screen.testersPanel()->retryButton()->isVisible());
    EXPECT_EQ(screen.statusText(), QString());
    Screenshot::capture(screen, QStringLiteral("testflight-testers-not-read"));

    // Retry reads the group's testers again; while they load the card says so.
    auto held = std::make_shared<FakeServer::Gate>();
    asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [held](const FakeServer::Request &) {
        auto response = testers({{.id = "u1", .email = "owl@example.com"}});
        response.gate = held;
        return response;
    });
    screen.testersPanel()->retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->waiting() == 1; }, patientMs));
    EXPECT_TRUE(screen.showsTestersCard());
    EXPECT_EQ(screen.testersPanel()->headerText(), QStringLiteral("Night Owls \u00B7 loading testers\u2026"));
    EXPECT_EQ(screen.testersPanel()->failureText(), QString());
    held->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().testers().size() == 1; }, patientMs));
    EXPECT_EQ(screen.testersPanel()->headerText(), QStringLiteral("Night Owls \u00B7 1 tester"));
    EXPECT_FALSE(screen.testersPanel()->retryButton()->isVisible());
}

// At 230 apps the picker is the filterable list every screen's app picker is,
// opened from the keyboard, fitting a 960 × 600 window.
TEST_F(LargeAccount, TheTestFlightAppPickerIsAFilterableList) {
    auto &screen = build(AppPickerChecks::smallestWindow.height());
    screen.resize(AppPickerChecks::smallestWindow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().apps().size() == largeAccount && !screen.model().isLoading(); }, patientMs));
    AppPickerChecks::expectLargeListTakesTypingAndEnter(
        screen, *screen.appPicker(), [&] { return screen.appPicker()->popup(); },
        {largeAccount, QStringLiteral("\u2713 App 001"), QStringLiteral("app 21"), 10, QStringLiteral("App 210"),
         QStringLiteral("testflight-app-list")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.model().selectedAppID() == QStringLiteral("a211"); }, patientMs));
    EXPECT_EQ(screen.appPicker()->currentText(), QStringLiteral("App 211"));
}

// Another screen reads the account's app list anew while TestFlight shows: the picker follows the
// renamed and added apps at once, sending nothing itself; the chosen app stays chosen even once it
// is no longer listed, as on a Refresh.
TEST_F(ScreenFixture, TheTestFlightPickerFollowsANewerReadOfTheAppList) {
    auto &screen = open();
    const auto items = [&] { return AppPickerChecks::itemTexts(*screen.appPicker()); };
    ASSERT_EQ(items(), (QStringList{"Focus", "Tides"}));
    ASCService elsewhere(asc.url(), clock);
    const QList<std::pair<QList<QPair<QString, QString>>, QStringList>> reads{
        {{{"app1", "Focus Pro"}, {"app2", "Tides"}, {"app3", "Stars"}}, {"Focus Pro", "Tides", "Stars"}},
        {{{"app2", "Tides"}}, {"Tides"}},
    };
    for (const auto &[listed, shown] : reads) {
        asc.on("GET", "/v1/apps", apps(listed));
        awaitSync(elsewhere.listApps(store.credentials()));
        const auto lists = requestsTo(asc, "GET", "/v1/apps").size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return items().mid(0, shown.size()) == shown; }, patientMs)) << items().join(u',').toStdString();
        EXPECT_EQ(screen.model().selectedAppID(), QStringLiteral("app1"));
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), lists);
    }
}
