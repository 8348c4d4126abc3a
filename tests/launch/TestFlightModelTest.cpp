// The TestFlight screen model against a fake App Store Connect: what it asks
// for, how it chooses the app and the group, what a failure leaves on screen,
// and the writes (promote, invite, take a tester out of a group).
#include "TestFlightFixture.h"
#include "launch/BetaTesterListModel.h"
#include "launch/TestFlightSheets.h"

#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QSignalSpy>

#include <atomic>
#include <memory>

using namespace TestFlightFixture;
using namespace std::chrono_literals;

namespace {

struct TestFlight : Account {
    TestFlightModel model{asc.url()};
};

// The first app's builds answer HTTP 500 each time, the second app's are read;
// the time is fixed at 10:00 UTC until a test moves it on.
struct FirstAppsBuildsFail : Account {
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc())};
    TestFlightModel model{asc.url(), clock};

    void SetUp() override {
        Account::SetUp();
        asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &request) {
            return request.query.contains("app2") ? builds({{.id = "t1", .number = "7"}}) : failure(500);
        });
    }
    // The status line after a first load, which failed at the builds.
    QString firstLoadFails() {
        awaitSync(model.loadApps(credentials));
        return model.status().value_or(QString());
    }
};

}

TEST_F(TestFlight, AFullLoadAsksForTheAppsThenTheFirstAppsBuildsGroupsAndTesters) {
    awaitSync(model.loadApps(credentials));

    // Builds and groups are asked for at once, so they may arrive in either order.
    auto sent = gets();
    ASSERT_EQ(sent.size(), 4);
    std::sort(sent.begin() + 1, sent.begin() + 3);
    EXPECT_EQ(sent, (QStringList{"/v1/apps?limit=200",
                                 "/v1/betaGroups?filter[app]=app1&limit=50&sort=name",
                                 "/v1/builds?filter[app]=app1&limit=20&sort=-uploadedDate&include=preReleaseVersion,betaAppReviewSubmission",
                                 "/v1/betaGroups/g1/betaTesters?limit=200"}));
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("app1"));
    EXPECT_EQ(ids(model.builds()), (QStringList{"b3", "b2", "b1"}));
    EXPECT_EQ(model.builds().first().versionString, QStringLiteral("1.2"));
    EXPECT_EQ(model.builds().first().betaReviewState, QStringLiteral("IN_REVIEW"));
    EXPECT_EQ(ids(model.groups()), (QStringList{"g1", "g2"}));
    EXPECT_EQ(model.selectedGroupID(), QStringLiteral("g1"));   // the first by name
    ASSERT_TRUE(model.selectedGroup());
    EXPECT_EQ(model.selectedGroup()->name, QStringLiteral("Friends"));
    EXPECT_EQ(ids(model.testers()), (QStringList{"u1", "u2"}));
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.status());
}

TEST_F(TestFlight, IncompleteCredentialsOnlySetTheHint) {
    QSignalSpy loading(&model, &TestFlightModel::loadingChanged);
    awaitSync(model.loadApps(ASCCredentials{QStringLiteral("issuer"), QStringLiteral(" \n"), QStringLiteral("key"), {}}));
    EXPECT_EQ(model.status(), QStringLiteral("Add App Store Connect API credentials in Settings (Ctrl+,)."));
    EXPECT_EQ(asc.count(), 0);
    EXPECT_EQ(loading.count(), 0);
    EXPECT_FALSE(model.isLoading());
}

TEST_F(TestFlight, AnAccountWithoutAppsLoadsNoDetailsAndClearsTheStatus) {
    asc.on("GET", "/v1/apps", apps({}));
    model.setStatus(QStringLiteral("old"));
    awaitSync(model.loadApps(credentials));
    EXPECT_TRUE(model.apps().isEmpty());
    EXPECT_FALSE(model.selectedAppID());
    EXPECT_EQ(asc.count(), 1);
    EXPECT_FALSE(model.status());
    EXPECT_FALSE(model.isLoading());
}

TEST_F(TestFlight, RefreshKeepsTheChosenAppEvenWhenItIsNoLongerListed) {
    awaitSync(model.selectApp(QStringLiteral("app2"), credentials));
    asc.on("GET", "/v1/apps", apps({{"app1", "Focus"}}));
    asc.clear();
    awaitSync(model.loadApps(credentials, true));   // Refresh
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("app2"));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/builds").size(), 1);
    EXPECT_EQ(ids(model.builds()), (QStringList{"t1"}));
}

TEST_F(TestFlight, TheChosenGroupStaysWhileItExistsElseTheFirstOrNone) {
    awaitSync(model.loadApps(credentials));
    awaitSync(model.selectGroup(QStringLiteral("g2"), credentials));
    EXPECT_EQ(ids(model.testers()), (QStringList{"u3"}));

    awaitSync(model.loadDetails(QStringLiteral("app1"), credentials, true));   // read anew, as Refresh does
    EXPECT_EQ(model.selectedGroupID(), QStringLiteral("g2"));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/betaGroups/g2/betaTesters").size(), 2);

    asc.onHandler("GET", "/v1/betaGroups", [](const FakeServer::Request &) { return groups({{.id = "g1", .name = "Friends"}}); });
    awaitSync(model.loadDetails(QStringLiteral("app1"), credentials, true));   // read anew, as Refresh does
    EXPECT_EQ(model.selectedGroupID(), QStringLiteral("g1"));
    EXPECT_EQ(ids(model.testers()), (QStringList{"u1", "u2"}));

    asc.onHandler("GET", "/v1/betaGroups", [](const FakeServer::Request &) { return groups({}); });
    awaitSync(model.loadDetails(QStringLiteral("app1"), credentials, true));   // read anew, as Refresh does
    EXPECT_FALSE(model.selectedGroupID());
    EXPECT_FALSE(model.selectedGroup());
    EXPECT_TRUE(model.testers().isEmpty());
}

TEST_F(TestFlight, AFailedLoadShowsTheBareDescriptionAndKeepsWhatItHad) {
    awaitSync(model.loadApps(credentials));

    // Builds refused: nothing changes but the status.
    asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &) { return failure(500, "Server is down"); });
    awaitSync(model.loadDetails(QStringLiteral("app1"), credentials, true));   // read anew, as Refresh does
    EXPECT_EQ(model.status(), QStringLiteral("App Store Connect answered HTTP 500 (Internal Server Error)."));
    EXPECT_EQ(ids(model.builds()), (QStringList{"b3", "b2", "b1"}));
    EXPECT_EQ(ids(model.groups()), (QStringList{"g1", "g2"}));
    EXPECT_FALSE(model.isLoading());

    // Groups refused: the new builds are in, groups and testers stay.
    asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &) { return builds({{.id = "b9", .number = "50"}}); });
    asc.onHandler("GET", "/v1/betaGroups", [](const FakeServer::Request &) { return failure(403, ""); });
    asc.clear();
    awaitSync(model.loadDetails(QStringLiteral("app1"), credentials, true));   // read anew, as Refresh does
    EXPECT_EQ(model.status(), QStringLiteral("App Store Connect answered HTTP 403 (Forbidden)."));
    EXPECT_EQ(ids(model.builds()), (QStringList{"b9"}));
    EXPECT_EQ(ids(model.groups()), (QStringList{"g1", "g2"}));
    EXPECT_EQ(ids(model.testers()), (QStringList{"u1", "u2"}));
    EXPECT_TRUE(requestsTo(asc, "GET", "/v1/betaGroups/g1/betaTesters").isEmpty());

    // A testers answer that doesn't decode: the group's card says so (not the
    // status line, which stays the screen's), the list stays.
    asc.on("GET", "/v1/betaGroups/g1/betaTesters", FakeServer::json(R"({"data":[{"id":7}]})"));
    awaitSync(model.loadTesters(credentials, true));
    ASSERT_TRUE(model.testersFailure());
    EXPECT_TRUE(model.testersFailure()->startsWith(QStringLiteral("Couldn't parse the App Store Connect response.")));
    EXPECT_EQ(model.status(), QStringLiteral("App Store Connect answered HTTP 403 (Forbidden)."));
    EXPECT_EQ(ids(model.testers()), (QStringList{"u1", "u2"}));
    EXPECT_FALSE(model.testersLoading());

    // The apps refused: the apps and the choice stay.
    asc.on("GET", "/v1/apps", failure(401, R"({"errors":[{"status":"401"}]})"));
    awaitSync(model.loadApps(credentials, true));   // Refresh
    EXPECT_TRUE(model.status()->startsWith(QStringLiteral("App Store Connect answered HTTP 401 (Unauthorized)")));
    EXPECT_EQ(model.apps().size(), 2);
    EXPECT_FALSE(model.isLoading());
}

// "Tried again …; it failed again." belongs to the Retry: picking another app
// (or group) is no Retry, and its failure reads as a first one.
TEST_F(FirstAppsBuildsFail, AnotherAppOrGroupTakesTheFailedAgainNoteAway) {
    const QString failed = firstLoadFails();
    ASSERT_TRUE(failed.contains(QStringLiteral("HTTP 500"))) << failed.toStdString();
    clock.advance(5);
    awaitSync(model.loadApps(credentials, true));   // Retry
    EXPECT_EQ(model.status(), failed + QStringLiteral("\nTried again at 10:00:05; it failed again."));
    auto picking = model.selectApp(QStringLiteral("app2"), credentials);
    EXPECT_EQ(model.status(), failed);
    awaitSync(std::move(picking));
    EXPECT_EQ(model.status(), failed);   // a load of details leaves the line as it was

    asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [](const FakeServer::Request &) { return failure(503); });
    awaitSync(model.selectApp(QStringLiteral("app1"), credentials));
    awaitSync(model.selectGroup(QStringLiteral("g1"), credentials));
    const QString notRead = model.testersFailure().value_or(QString());
    ASSERT_TRUE(notRead.contains(QStringLiteral("HTTP 503"))) << notRead.toStdString();
    awaitSync(model.loadTesters(credentials, true));   // the testers card's Retry
    EXPECT_EQ(model.testersFailure(), notRead + QStringLiteral("\nTried again at 10:00:05; it failed again."));
    awaitSync(model.selectGroup(QStringLiteral("g2"), credentials));
    EXPECT_FALSE(model.testersFailure());
    awaitSync(model.selectGroup(QStringLiteral("g1"), credentials));
    EXPECT_EQ(model.testersFailure(), notRead);
}

// Picking the chosen app again is how its details are tried again: when they
// fail again the line says so, as after Retry; another app then takes it away.
TEST_F(FirstAppsBuildsFail, PickingTheChosenAppAgainSaysWhenItFailedAgain) {
    const QString failed = firstLoadFails();
    ASSERT_TRUE(failed.contains(QStringLiteral("HTTP 500"))) << failed.toStdString();
    const auto asked = asc.count();
    clock.advance(7);
    QSignalSpy shown(&model, &TestFlightModel::statusChanged);
    awaitSync(model.selectApp(QStringLiteral("app1"), credentials));
    EXPECT_GT(asc.count(), asked);   // asked again, not taken from what was kept
    EXPECT_EQ(model.status(), failed + QStringLiteral("\nTried again at 10:00:07; it failed again."));
    EXPECT_GE(shown.count(), 1);
    awaitSync(model.selectApp(QStringLiteral("app2"), credentials));
    EXPECT_EQ(model.status(), failed);
}

TEST_F(TestFlight, AnotherAppClearsTheListsAtOnceAndALateAnswerForTheFormerIsDropped) {
    awaitSync(model.loadApps(credentials));
    ASSERT_EQ(model.testers().size(), 2);

    // The first app's builds answer slowly; the user picks the second app meanwhile.
    asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &request) {
        if (request.query.contains("app2")) return builds({{.id = "t1", .number = "7", .version = "3.0"}});
        auto late = builds({{.id = "late", .number = "1"}});
        late.delay = std::chrono::milliseconds(400);
        return late;
    });
    auto stale = model.loadDetails(QStringLiteral("app1"), credentials);
    auto chosen = model.selectApp(QStringLiteral("app2"), credentials);
    EXPECT_TRUE(model.builds().isEmpty());
    EXPECT_TRUE(model.groups().isEmpty());
    EXPECT_TRUE(model.testers().isEmpty());
    EXPECT_FALSE(model.selectedGroupID());
    awaitSync(std::move(chosen));
    awaitSync(std::move(stale));
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("app2"));
    EXPECT_EQ(ids(model.builds()), (QStringList{"t1"}));
    EXPECT_TRUE(model.groups().isEmpty());
    EXPECT_FALSE(model.isLoading());
}

TEST_F(TestFlight, ALateTestersAnswerForAnEarlierGroupIsDropped) {
    awaitSync(model.loadApps(credentials));
    auto slow = testers({{.id = "old", .email = "old@example.com"}});
    slow.delay = std::chrono::milliseconds(400);
    asc.on("GET", "/v1/betaGroups/g1/betaTesters", slow);
    auto first = model.selectGroup(QStringLiteral("g1"), credentials);
    auto second = model.selectGroup(QStringLiteral("g2"), credentials);
    awaitSync(std::move(second));
    awaitSync(std::move(first));
    EXPECT_EQ(model.selectedGroupID(), QStringLiteral("g2"));
    EXPECT_EQ(ids(model.testers()), (QStringList{"u3"}));
}

// The testers shown go with their group: a removal captured from the group
// left (a click on a row still drawn) reaches neither that group nor the next.
TEST_F(TestFlight, ChangingTheGroupDropsItsTestersAtOnceAndNoRemovalReachesTheNextGroup) {
    awaitSync(model.loadApps(credentials));
    ASSERT_EQ(model.selectedGroupID(), QStringLiteral("g1"));
    ASSERT_FALSE(model.testers().isEmpty());
    const auto shown = model.testers().first();
    auto slow = testers({{.id = shown.id, .email = shown.email.value_or(QString())}});
    slow.delay = std::chrono::milliseconds(300);
    asc.on("GET", "/v1/betaGroups/g2/betaTesters", slow);
    asc.on("DELETE", "/v1/betaGroups/g2/relationships/betaTesters", noContent());
    asc.clear();

    auto picking = model.selectGroup(QStringLiteral("g2"), credentials);
    EXPECT_TRUE(model.testers().isEmpty());
    EXPECT_FALSE(model.testersLoaded());
    awaitSync(model.removeTester(shown, credentials));
    awaitSync(std::move(picking));
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/betaGroups/g2/relationships/betaTesters").isEmpty());
    EXPECT_TRUE(model.testersLoaded());
}

// A removal that ends after another app was picked belongs to the app it was
// sent for: its outcome, refused or unanswered, is said nowhere under the app
// shown now, and nothing is read back for it there.
TEST_F(TestFlight, ARemovalEndingAfterAnotherAppWasPickedSaysNothingUnderIt) {
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "refused" : "unanswered");
        TestFlightModel screen{asc.url()};
        awaitSync(screen.loadApps(credentials));
        ASSERT_FALSE(screen.testers().isEmpty());
        auto gate = std::make_shared<FakeServer::Gate>();
        FakeServer::Response held = answered ? failure(404, R"({"errors":[{"detail":"No such tester"}]})") : FakeServer::hungUp();
        held.gate = gate;
        asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", held);
        auto removing = screen.removeTester(screen.testers().first(), credentials);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        awaitSync(screen.selectApp(QStringLiteral("app2"), credentials));
        const auto shown = screen.status();
        asc.clear();
        gate->open();
        awaitSync(std::move(removing));
        EXPECT_EQ(screen.status(), shown);
        EXPECT_EQ(asc.count(), 0);
    }
}

TEST_F(TestFlight, PromotingSendsOneRelationshipRequestAndReportsTheGroupCount) {
    awaitSync(model.loadApps(credentials));
    asc.on("POST", "/v1/builds/b1/relationships/betaGroups", noContent());
    asc.clear();
    // Only a listed build is promoted, only to listed groups.
    TestFlightModel::ASCBuild build;
    build.id = QStringLiteral("b9");
    EXPECT_FALSE(awaitSync(model.promoteBuild(build, {QStringLiteral("g1")}, credentials)));
    build.id = QStringLiteral("b1");
    EXPECT_FALSE(awaitSync(model.promoteBuild(build, {QStringLiteral("g1"), QStringLiteral("g7")}, credentials)));
    EXPECT_EQ(asc.count(), 0);
    build.buildNumber = QStringLiteral("45");   // no version string
    EXPECT_TRUE(awaitSync(model.promoteBuild(build, {QStringLiteral("g2"), QStringLiteral("g1")}, credentials)));
    ASSERT_EQ(asc.count(), 1);   // nothing is reloaded
    EXPECT_EQ(jsonBody(asc.last()), json(R"({"data":[{"type":"betaGroups","id":"g2"},{"type":"betaGroups","id":"g1"}]})"));
    EXPECT_EQ(model.status(), QStringLiteral("Build v45 promoted to 2 groups."));

    build.versionString = QStringLiteral("1.3");
    asc.on("POST", "/v1/builds/b1/relationships/betaGroups", failure(409, "Build is not ready"));
    EXPECT_FALSE(awaitSync(model.promoteBuild(build, {QStringLiteral("g1")}, credentials)));
    EXPECT_EQ(model.status(), QStringLiteral("Promote failed: App Store Connect answered HTTP 409 (Conflict)."));
}

TEST_F(TestFlight, RemovingTakesTheTesterOutOfTheShownGroupOnlyThenReloadsIt) {
    awaitSync(model.loadApps(credentials));
    asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", noContent());
    asc.on("GET", "/v1/betaGroups/g1/betaTesters", testers({{.id = "u2", .email = "bo@example.com"}}));
    asc.clear();

    awaitSync(model.removeTester(model.testers().first(), credentials));
    ASSERT_EQ(asc.count(), 2);
    const auto removal = asc.requests().first();
    EXPECT_EQ(removal.method, QByteArray("DELETE"));
    EXPECT_EQ(removal.target, QByteArray("/v1/betaGroups/g1/relationships/betaTesters"));
    EXPECT_EQ(jsonBody(removal), json(R"({"data":[{"type":"betaTesters","id":"u1"}]})"));
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/betaTesters/u1").isEmpty());   // the account stays
    EXPECT_EQ(ids(model.testers()), (QStringList{"u2"}));
    EXPECT_EQ(model.status(), QStringLiteral("ana@example.com was removed from \u201CFriends\u201D."));
}

TEST_F(TestFlight, ARemovalInFlightIgnoresASecondPressAndAFailureKeepsTheRow) {
    awaitSync(model.loadApps(credentials));
    auto refused = failure(404, R"({"errors":[{"status":"404","detail":"No such tester"}]})");
    refused.delay = std::chrono::milliseconds(200);
    asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", refused);
    asc.clear();
    auto unlisted = model.testers().first();
    unlisted.id = QStringLiteral("u9");   // not among the shown group's testers
    awaitSync(model.removeTester(unlisted, credentials));
    EXPECT_EQ(asc.count(), 0);
    const auto tester = model.testers().first();

    auto first = model.removeTester(tester, credentials);
    EXPECT_TRUE(model.isRemoving(tester.id));
    awaitSync(model.removeTester(tester, credentials));   // ignored
    awaitSync(std::move(first));
    EXPECT_EQ(asc.count(), 1);
    EXPECT_FALSE(model.isRemoving(tester.id));
    // Named as the removal that succeeds is: the tester, and the group the row stays in.
    EXPECT_TRUE(model.status()->startsWith(QStringLiteral("Remove failed: ana@example.com stays in \u201CFriends\u201D. App Store Connect answered HTTP 404 (Not Found)")))
        << model.status()->toStdString();
    EXPECT_EQ(ids(model.testers()), (QStringList{"u1", "u2"}));
}

TEST_F(TestFlight, AHostileAnswerIsCutToWhatWasAskedAndThousandsOfTestersArePaged) {
    QList<Build> many;
    for (int i = 0; i < 300; ++i) many.append({.id = QStringLiteral("b%1").arg(i), .number = QString::number(i)});
    asc.onHandler("GET", "/v1/builds", [many](const FakeServer::Request &) { return builds(many); });
    QList<Group> lots;
    for (int i = 0; i < 80; ++i) lots.append({.id = QStringLiteral("g%1").arg(i), .name = QStringLiteral("Group %1").arg(i)});
    asc.onHandler("GET", "/v1/betaGroups", [lots](const FakeServer::Request &) { return groups(lots); });
    // Three pages of 1,000 testers each, linked on the fake's own origin.
    const QString base = asc.url().toString();
    asc.onHandler("GET", "/v1/betaGroups/g0/betaTesters", [base](const FakeServer::Request &request) {
        const int page = request.query.contains("cursor=2") ? 2 : request.query.contains("cursor=1") ? 1 : 0;
        QList<Tester> list;
        for (int i = 0; i < 1000; ++i) list.append({.id = QStringLiteral("u%1-%2").arg(page).arg(i), .email = QStringLiteral("t%1@example.com").arg(i)});
        return testers(list, page < 2 ? base + QStringLiteral("/v1/betaGroups/g0/betaTesters?limit=200&cursor=%1").arg(page + 1) : QString());
    });
    awaitSync(model.loadApps(credentials));
    EXPECT_EQ(model.builds().size(), TestFlightModel::buildLimit);
    EXPECT_EQ(model.builds().first().id, QStringLiteral("b0"));
    EXPECT_EQ(model.groups().size(), TestFlightModel::groupLimit);
    EXPECT_EQ(model.testers().size(), 3000);
}

// A server that keeps linking one more page of testers: paging stops at the
// cap and the model says the list was cut. A group that ends before the cap
// says nothing of the kind.
TEST_F(TestFlight, TestersStopAtThePageCapAndSaySo) {
    const QString base = asc.url().toString();
    constexpr int pagesOffered = 3 * ASCService::betaTesterPageLimit;
    asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [base](const FakeServer::Request &request) {
        int page = 0;
        for (const auto &pair : request.query.split('&'))
            if (pair.startsWith("cursor=")) page = pair.mid(7).toInt();
        const QString next = page + 1 < pagesOffered
                                 ? base + QStringLiteral("/v1/betaGroups/g1/betaTesters?limit=200&cursor=%1").arg(page + 1)
                                 : QString();
        return testers({{.id = QStringLiteral("u%1").arg(page), .email = QStringLiteral("t%1@example.com").arg(page)}}, next);
    });
    awaitSync(model.loadApps(credentials));
    EXPECT_EQ(model.testers().size(), ASCService::betaTesterPageLimit);
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/betaGroups/g1/betaTesters").size(), ASCService::betaTesterPageLimit);
    EXPECT_TRUE(model.testersCut());

    // The other group ends on its own: not cut, and choosing it clears the mark.
    awaitSync(model.selectGroup(QStringLiteral("g2"), credentials));
    EXPECT_EQ(ids(model.testers()), (QStringList{"u3"}));
    EXPECT_FALSE(model.testersCut());
}

// A show of the screen takes the app list another screen read a moment ago;
// Refresh reads it anew.
TEST_F(TestFlight, AShowReusesAFreshAppListAndRefreshReadsItAnew) {
    ASCService other(asc.url());
    awaitSync(other.listAppsReusing(credentials));   // another screen, a moment ago
    ASSERT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 1);
    awaitSync(model.loadApps(credentials));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 1);
    EXPECT_EQ(model.apps().size(), 2);
    EXPECT_EQ(ids(model.builds()), (QStringList{"b3", "b2", "b1"}));
    awaitSync(model.loadApps(credentials, true));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 2);
}

namespace {

// A write of the screen that App Store Connect leaves unanswered, applied or
// not, and the list that shows which once read again.
struct UnansweredCase {
    const char *write;
    QByteArray method, path;
    QString mayHave;              // the status line while that isn't known, and when the read fails
    QString made, notMade;        // the status line once the read shows it made, or not
    QByteArray readPath;          // the list read back
    FakeServer::Response applied;     // that list as App Store Connect holds it once the write was made
    FakeServer::Response unapplied;   // and when it wasn't
    bool readFailsOnStatusLine;   // else in the group's card
    bool hasSheet;                // sent from a sheet, which stays open when it wasn't made
    std::function<QCoro::Task<bool>(TestFlightModel &, const ASCCredentials &)> send;
    std::function<void(const TestFlightModel &, bool applied)> showsAfter;
};

QList<UnansweredCase> unansweredWrites() {
    const auto before = testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}});
    return {
        {"invite", "POST", "/v1/betaTesters", QStringLiteral("new@example.com may have been invited as a tester: App Store Connect didn't answer."),
         QStringLiteral("new@example.com was invited as a tester: App Store Connect didn't answer, but \u201CFriends\u201D lists them now."),
         notShownYet(QStringLiteral("new@example.com as a tester")),
         "/v1/betaGroups/g1/betaTesters",
         testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com", .state = "INVITED"}}),
         before, false, true,
         [](TestFlightModel &model, const ASCCredentials &credentials) {
             return model.addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g1")}, credentials);
         },
         [](const TestFlightModel &model, bool applied) {
             EXPECT_EQ(ids(model.testers()), (applied ? QStringList{"u1", "u2", "u9"} : QStringList{"u1", "u2"}));
         }},
        {"promote", "POST", "/v1/builds/b3/relationships/betaGroups",
         QStringLiteral("Build v1.2 may have been promoted to 1 group: App Store Connect didn't answer."),
         QStringLiteral("Build v1.2 was promoted to 1 group: App Store Connect didn't answer, but \u201CFriends\u201D holds it now."),
         notShownYet(QStringLiteral("build v1.2 in its groups")),
         "/v1/builds", builds({{.id = "b3", .number = "45", .version = "1.2", .review = "WAITING_FOR_REVIEW"}}),
         builds({{.id = "b3", .number = "45", .version = "1.2", .review = "IN_REVIEW"}}), true, true,
         [](TestFlightModel &model, const ASCCredentials &credentials) {
             return model.promoteBuild(model.builds().first(), {QStringLiteral("g1")}, credentials);
         },
         [](const TestFlightModel &model, bool applied) {
             ASSERT_EQ(ids(model.builds()), (QStringList{"b3"}));
             EXPECT_EQ(model.builds().first().betaReviewState, applied ? QStringLiteral("WAITING_FOR_REVIEW") : QStringLiteral("IN_REVIEW"));
         }},
        {"remove", "DELETE", "/v1/betaGroups/g1/relationships/betaTesters",
         QStringLiteral("ana@example.com may have been removed from \u201CFriends\u201D: App Store Connect didn't answer."),
         QStringLiteral("ana@example.com was removed from \u201CFriends\u201D: App Store Connect didn't answer, but the group no longer lists them."),
         notShownYet(QStringLiteral("ana@example.com as removed from \u201CFriends\u201D")),
         "/v1/betaGroups/g1/betaTesters", testers({{.id = "u2", .email = "bo@example.com"}}), before, false, false,
         [](TestFlightModel &model, const ASCCredentials &credentials) -> QCoro::Task<bool> {
             co_await model.removeTester(model.testers().first(), credentials);
             co_return true;
         },
         [](const TestFlightModel &model, bool applied) {
             EXPECT_EQ(ids(model.testers()), (applied ? QStringList{"u2"} : QStringList{"u1", "u2"}));
         }},
    };
}

struct Unanswered : Account {
    std::unique_ptr<TestFlightModel> model;
    // Whether App Store Connect lists the build b3 in the group g1 (a promotion made).
    std::shared_ptr<std::atomic<bool>> promoted = std::make_shared<std::atomic<bool>>(false);

    // A new screen model over the account as it was before any write, loaded.
    void start() {
        Account::SetUp();
        UnansweredWrite::Writes::instance().forgetAll();   // each case as the first write of its account
        asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [](const FakeServer::Request &) {
            return testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}});
        });
        // The groups of the app, or those that hold the build asked for.
        asc.onHandler("GET", "/v1/betaGroups", [promoted = promoted](const FakeServer::Request &request) {
            const bool ofBuild = request.query.contains("filter%5Bbuilds%5D=b3") || request.query.contains("filter[builds]=b3");
            if (ofBuild && !*promoted) return groups({});
            if (ofBuild) return groups({{.id = "g1", .name = "Friends"}});
            return groups({{.id = "g1", .name = "Friends"}, {.id = "g2", .name = "Team", .internal = true}});
        });
        *promoted = false;
        model = std::make_unique<TestFlightModel>(asc.url());
        awaitSync(model->loadApps(credentials, true));
        ASSERT_EQ(ids(model->testers()), (QStringList{"u1", "u2"}));
        ASSERT_EQ(model->builds().first().betaReviewState, QStringLiteral("IN_REVIEW"));
        asc.clear();
    }
    // An invitation, a removal of ana and a promotion of the first build, each dropped before
    // App Store Connect answered.
    void leaveThreeWritesUnanswered() {
        asc.on("POST", "/v1/betaTesters", FakeServer::hungUp());
        asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", FakeServer::hungUp());
        asc.on("POST", "/v1/builds/b3/relationships/betaGroups", FakeServer::hungUp());
        EXPECT_FALSE(awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g1")}, credentials)));
        awaitSync(model->removeTester(model->testers().first(), credentials));
        EXPECT_FALSE(awaitSync(model->promoteBuild(model->builds().first(), {QStringLiteral("g1")}, credentials)));
    }
    // The write held past a short write deadline of the model's: it ends unanswered, timed out; the gate lets
    // it go. The reads keep their own deadline, however slowly a busy machine serves them.
    std::shared_ptr<FakeServer::Gate> holdPastTheDeadline(const QByteArray &method, const QByteArray &path) {
        ASCService::Limits limits;
        limits.writeDeadline = heldWriteDeadline;
        model->service().setLimits(limits);
        auto gate = std::make_shared<FakeServer::Gate>();
        FakeServer::Response held = FakeServer::json(R"({"data":{"type":"betaTesters","id":"u9"}})", 201);
        held.gate = gate;
        asc.on(method, path, held);
        return gate;
    }
    void serveRead(const UnansweredCase &c, FakeServer::Response response, std::shared_ptr<FakeServer::Gate> gate = {}) {
        response.gate = std::move(gate);
        asc.onHandler("GET", c.readPath, [response](const FakeServer::Request &) { return response; });
    }
};

}

// App Store Connect drops the line before its answer, having made the change
// or not: the write went once, the list it may have changed is read again,
// so the screen shows what is there now, and that read decides the line (a
// sheet stays open when it wasn't made, to send it again). When the read
// fails, the line stays "may have been" and the read's failure is said where
// the screen says it.
TEST_F(Unanswered, AWriteWithoutAnswerIsSaidAsWhatIsReadBackShowsIt) {
    enum class Read { applied, unapplied, fails };
    for (const auto &c : unansweredWrites()) {
        for (const Read read : {Read::applied, Read::unapplied, Read::fails}) {
            SCOPED_TRACE(std::string(c.write) + (read == Read::applied ? ", applied" : read == Read::unapplied ? ", not applied" : ", read fails"));
            start();
            *promoted = read == Read::applied;
            asc.on(c.method, c.path, FakeServer::hungUp());
            serveRead(c, read == Read::fails ? failure(500, "down") : read == Read::applied ? c.applied : c.unapplied);
            QStringList sheetSays, sheetFailures;
            QObject::connect(model.get(), &TestFlightModel::writeWatched, [&](const QString &, const QString &text) { sheetSays.append(text); });
            QObject::connect(model.get(), &TestFlightModel::writeFailed, [&](const QString &text) { sheetFailures.append(text); });
            const bool over = awaitSync(c.send(*model, credentials));
            EXPECT_EQ(over, read != Read::unapplied || !c.hasSheet);
            EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
            EXPECT_FALSE(requestsTo(asc, "GET", c.readPath).isEmpty());
            const QString readFailure = QStringLiteral("App Store Connect answered HTTP 500 (Internal Server Error).");
            if (read != Read::fails) {
                EXPECT_TRUE(says(model->status(), read == Read::applied ? c.made : c.notMade)) << model->status().value_or(QString()).toStdString();
                if (read == Read::unapplied && c.hasSheet) {
                    ASSERT_EQ(sheetSays.size(), 1);
                    EXPECT_TRUE(says(sheetSays.first(), c.notMade)) << sheetSays.first().toStdString();
                } else {
                    EXPECT_EQ(sheetSays, QStringList{});
                }
                // Not shown yet is no failure: the sheet says it as a note.
                EXPECT_EQ(sheetFailures, QStringList{});
                c.showsAfter(*model, read == Read::applied);
            } else if (c.readFailsOnStatusLine) {
                EXPECT_EQ(model->status(), c.mayHave + QLatin1Char('\n') + readFailure);
                EXPECT_TRUE(model->loadFailed());
            } else {
                EXPECT_EQ(model->status(), c.mayHave);
                EXPECT_EQ(model->testersFailure(), readFailure);
            }
            EXPECT_FALSE(model->isLoading());
            settleEvents();
            EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);   // never sent again by itself
        }
    }
}

// A build that many groups hold: the read after an unanswered promotion goes
// through every page of the build's groups and finds the group on the second
// (the first page, 50 groups by name, doesn't hold it).
TEST_F(Unanswered, APromotionIsReadBackOnEveryPageOfTheBuildsGroups) {
    start();
    const QString next = asc.url().toString() + QStringLiteral("/v1/betaGroups?filter%5Bapp%5D=app1&filter%5Bbuilds%5D=b3&limit=50&sort=name&cursor=2");
    asc.onHandler("GET", "/v1/betaGroups", [next](const FakeServer::Request &request) {
        const bool ofBuild = request.query.contains("filter%5Bbuilds%5D=b3") || request.query.contains("filter[builds]=b3");
        if (!ofBuild) return groups({{.id = "g1", .name = "Friends"}, {.id = "g2", .name = "Team", .internal = true}});
        if (request.query.contains("cursor=2")) return groups({{.id = "g1", .name = "Friends"}});
        QList<Group> others;
        for (int i = 0; i < 50; ++i) others.append({.id = QStringLiteral("a%1").arg(i), .name = QStringLiteral("A %1").arg(i)});
        return groups(others, next);
    });
    const UnansweredCase promote = unansweredWrites()[1];
    asc.on(promote.method, promote.path, FakeServer::hungUp());
    serveRead(promote, promote.applied);
    awaitSync(promote.send(*model, credentials));
    EXPECT_EQ(model->status(), promote.made);
    const auto reads = requestsTo(asc, "GET", "/v1/betaGroups");
    EXPECT_TRUE(std::any_of(reads.cbegin(), reads.cend(), [](const FakeServer::Request &request) { return request.query.contains("cursor=2"); }));
    EXPECT_EQ(requestsTo(asc, promote.method, promote.path).size(), 1);
}

// An address the group lists already (here after an invitation read back as
// made) is a tester: inviting it again, in any case of letters, sends nothing
// and the sheet says why.
TEST_F(Unanswered, InvitingAnAddressTheGroupListsSendsNothing) {
    const UnansweredCase invite = unansweredWrites().first();
    start();
    asc.on(invite.method, invite.path, FakeServer::hungUp());
    serveRead(invite, invite.applied);
    ASSERT_TRUE(awaitSync(invite.send(*model, credentials)));
    ASSERT_EQ(model->status(), invite.made);

    for (const QString &email : {QStringLiteral("new@example.com"), QStringLiteral("NEW@Example.com"), QStringLiteral("ana@example.com")}) {
        SCOPED_TRACE(email.toStdString());
        AddTesterSheetModel sheet(*model, credentials);
        sheet.setEmail(QStringLiteral(" ") + email);
        ASSERT_TRUE(sheet.canConfirm());
        EXPECT_FALSE(awaitSync(sheet.confirm()));
        EXPECT_EQ(sheet.failure(), email + QStringLiteral(" is already a tester in \u201CFriends\u201D: nothing was sent."));
        EXPECT_EQ(model->status(), invite.made);   // the line behind the sheet stays
    }
    EXPECT_EQ(requestsTo(asc, invite.method, invite.path).size(), 1);

    // Another address still goes.
    asc.on(invite.method, invite.path, FakeServer::json(R"({"data":{"type":"betaTesters","id":"u10"}})", 201));
    AddTesterSheetModel sheet(*model, credentials);
    sheet.setEmail(QStringLiteral("other@example.com"));
    EXPECT_TRUE(awaitSync(sheet.confirm()));
    EXPECT_EQ(requestsTo(asc, invite.method, invite.path).size(), 2);
}

// A later write's refusal is what the line says then: the earlier write's note goes.
TEST_F(Unanswered, ALaterRefusalReplacesTheNote) {
    const UnansweredCase invite = unansweredWrites().first();
    start();
    asc.on(invite.method, invite.path, FakeServer::hungUp());
    serveRead(invite, invite.applied);
    EXPECT_TRUE(awaitSync(invite.send(*model, credentials)));
    ASSERT_EQ(model->status(), invite.made);
    asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", failure(409, "busy"));
    awaitSync(model->removeTester(model->testers().first(), credentials));
    const QString status = model->status().value_or(QString());
    EXPECT_TRUE(status.startsWith(QStringLiteral("Remove failed: ana@example.com stays in \u201CFriends\u201D. App Store Connect answered HTTP 409")))
        << status.toStdString();
    EXPECT_FALSE(status.contains(invite.made));
}

// New credentials while the unanswered write or its read-back runs: nothing of
// the old account shows, and once the write ended nothing more is read for it.
TEST_F(Unanswered, OtherCredentialsMeanwhileShowNothingOfTheOldAccount) {
    for (const auto &c : unansweredWrites()) {
        for (const bool duringRead : {false, true}) {
            SCOPED_TRACE(std::string(c.write) + (duringRead ? ", during the read-back" : ", during the write"));
            start();
            auto gate = std::make_shared<FakeServer::Gate>();
            auto dropped = FakeServer::hungUp();
            if (!duringRead) dropped.gate = gate;
            asc.on(c.method, c.path, dropped);
            serveRead(c, c.applied, duringRead ? gate : nullptr);
            auto sending = c.send(*model, credentials);
            ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
            model->clear();   // the credentials were replaced
            gate->open();
            awaitSync(std::move(sending));
            settleEvents();
            EXPECT_FALSE(model->status());
            EXPECT_TRUE(model->builds().isEmpty());
            EXPECT_TRUE(model->testers().isEmpty());
            EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
            if (!duringRead) {
                EXPECT_TRUE(requestsTo(asc, "GET", c.readPath).isEmpty());
            }
            // Still the old account's unconfirmed write: a press there reads first.
                }
    }
}

// Each write App Store Connect makes after the write's deadline, and only
// after the first read-back: the line says what it waits for, then that the
// write may have been made, that it isn't there yet, and settles once a later
// read finds it; it went out once.
TEST_F(Unanswered, AWriteMadeAfterItsDeadlineIsReadAgainUntilItIsThere) {
    UnansweredWaits reading(4, std::chrono::milliseconds(20));
    const QStringList notYet{"new@example.com isn't a tester yet: App Store Connect didn't answer in time, and \u201CFriends\u201D doesn't list "
                             "them yet. It may still be making the change; reading again in 1 second.",
                             "Build v1.2 isn't promoted yet: App Store Connect didn't answer in time, and \u201CFriends\u201D doesn't hold it yet. "
                             "It may still be making the change; reading again in 1 second.",
                             "ana@example.com isn't removed from \u201CFriends\u201D yet: App Store Connect didn't answer in time, and the group "
                             "still lists them. It may still be making the change; reading again in 1 second."};
    const QStringList waiting{"Inviting new@example.com\u2026 App Store Connect may take up to 30 seconds to answer.",
                              "Promoting build v1.2 to 1 group\u2026 App Store Connect may take up to 30 seconds to answer.",
                              "Removing ana@example.com from \u201CFriends\u201D\u2026 App Store Connect may take up to 30 seconds to answer."};
    const auto writes = unansweredWrites();
    for (qsizetype i = 0; i < writes.size(); ++i) {
        const UnansweredCase &c = writes[i];
        SCOPED_TRACE(c.write);
        start();
        const auto gate = holdPastTheDeadline(c.method, c.path);
        // Not there at the first read after the deadline; there from the second on.
        auto reads = std::make_shared<std::atomic<int>>(0);
        if (c.readPath == "/v1/builds") {
            asc.onHandler("GET", "/v1/betaGroups", [reads](const FakeServer::Request &request) {
                const bool ofBuild = request.query.contains("filter%5Bbuilds%5D=b3") || request.query.contains("filter[builds]=b3");
                if (!ofBuild) return groups({{.id = "g1", .name = "Friends"}, {.id = "g2", .name = "Team", .internal = true}});
                return ++*reads >= 2 ? groups({{.id = "g1", .name = "Friends"}}) : groups({});
            });
        } else {
            asc.onHandler("GET", c.readPath, [reads, c](const FakeServer::Request &) { return ++*reads >= 2 ? c.applied : c.unapplied; });
        }
        QStringList lines;
        QObject::connect(model.get(), &TestFlightModel::statusChanged, [&] {
            if (model->status()) lines.append(*model->status());
        });
        const bool over = awaitSync(c.send(*model, credentials));
        gate->open();
        EXPECT_TRUE(over);
        // An invitation reads the address first, and says so; then each says what it waits for.
        EXPECT_EQ(lines.value(0), i == 0 ? UnansweredWrite::readingText(QStringLiteral("new@example.com is a tester already")) : waiting[i]);
        EXPECT_TRUE(lines.contains(waiting[i])) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.contains(notYet[i])) << lines.join(u'\n').toStdString();
        EXPECT_EQ(model->status(), QString(c.made).replace(QStringLiteral("didn't answer,"), QStringLiteral("didn't answer in time,")));
        EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
        EXPECT_EQ(reads->load(), 2);
        EXPECT_FALSE(model->isLoading());
    }
}

// An invitation not found after every read: while it is read again its sheet
// says so and takes no second press; once the reads ran out the sheet stays
// open to send it again. App Store Connect makes it after all: the next press
// reads first, finds the tester and sends nothing.
TEST_F(Unanswered, APressAfterAnInvitationNotFoundReadsFirst) {
    UnansweredWaits reading(3, std::chrono::milliseconds(100));
    start();
    const auto gate = holdPastTheDeadline("POST", "/v1/betaTesters");
    AddTesterSheetModel sheet(*model, credentials);
    sheet.setEmail(QStringLiteral("new@example.com"));
    auto first = sheet.confirm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.progress().value_or(QString()).contains(QStringLiteral("isn't a tester yet")); }, patientMs));
    EXPECT_FALSE(sheet.canConfirm());
    EXPECT_FALSE(awaitSync(sheet.confirm()));
    EXPECT_FALSE(awaitSync(std::move(first)));
    EXPECT_TRUE(says(sheet.watching(), notShownYet(QStringLiteral("new@example.com as a tester")))) << sheet.watching().value_or(QString()).toStdString();
    EXPECT_FALSE(sheet.failure());
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);

    memberships.append({{.id = "u9", .email = "new@example.com"}, {"g1"}});
    EXPECT_TRUE(awaitSync(sheet.confirm()));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
    // The press read first: the first attempt's answer isn't what the line goes by.
    EXPECT_EQ(model->status(), "new@example.com was invited as a tester: App Store Connect never confirmed it, but \u201CFriends\u201D lists them now.");
    gate->open();
}

// A removal and a promotion not found made are read first when asked again:
// a tester gone since isn't removed again, and a build goes only to the
// groups that don't hold it yet.
TEST_F(Unanswered, APressAfterAWriteNotFoundMadeSendsOnlyWhatIsMissing) {
    start();
    asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", FakeServer::hungUp());
    const auto ana = model->testers().first();
    awaitSync(model->removeTester(ana, credentials));
    ASSERT_TRUE(says(model->status(), notShownYet(QStringLiteral("ana@example.com as removed from \u201CFriends\u201D"))))
        << model->status().value_or(QString()).toStdString();
    // Made after all: the group no longer lists them when the press reads it.
    asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [](const FakeServer::Request &) { return testers({{.id = "u2", .email = "bo@example.com"}}); });
    awaitSync(model->removeTester(ana, credentials));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/betaGroups/g1/relationships/betaTesters").size(), 1);
    EXPECT_EQ(model->status(),
              "ana@example.com was removed from \u201CFriends\u201D: App Store Connect never confirmed it, but the group no longer lists them.");
    EXPECT_EQ(ids(model->testers()), QStringList{"u2"});

    asc.on("POST", "/v1/builds/b3/relationships/betaGroups", FakeServer::hungUp());
    EXPECT_FALSE(awaitSync(model->promoteBuild(model->builds().first(), {QStringLiteral("g1")}, credentials)));
    *promoted = true;   // "Friends" holds it by now
    asc.on("POST", "/v1/builds/b3/relationships/betaGroups", noContent());
    EXPECT_TRUE(awaitSync(model->promoteBuild(model->builds().first(), {QStringLiteral("g1"), QStringLiteral("g2")}, credentials)));
    const auto posts = requestsTo(asc, "POST", "/v1/builds/b3/relationships/betaGroups");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(jsonBody(posts.last()), json(R"({"data":[{"type":"betaGroups","id":"g2"}]})"));
    EXPECT_EQ(model->status(), "Build v1.2 promoted to 1 group.");
}

// An invitation App Store Connect makes after the quick reads but while it
// is watched: a press in between reads, asks, and No sends nothing; after an
// account change and back a press still reads first; then the watch finds the
// tester and the screen lists them. One POST in all.
TEST_F(Unanswered, AnInvitationMadeLateIsTakenUpByTheWatchAndNeverSentTwiceUnasked) {
    UnansweredWaits reading(2, std::chrono::milliseconds(5), std::chrono::minutes(10), std::chrono::milliseconds(100));
    start();
    auto invited = std::make_shared<std::atomic<bool>>(false);
    asc.onHandler("GET", "/v1/betaTesters", [invited](const FakeServer::Request &request) {
        Memberships listed{{{.id = "u1", .email = "ana@example.com"}, {"g1"}}};
        if (*invited) listed.append({{.id = "u9", .email = "new@example.com"}, {"g1"}});
        return testersByEmail(listed, request);
    });
    asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [invited](const FakeServer::Request &) {
        QList<Tester> listed{{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}};
        if (*invited) listed.append({.id = "u9", .email = "new@example.com", .state = "INVITED"});
        return testers(listed);
    });
    const auto gate = holdPastTheDeadline("POST", "/v1/betaTesters");
    const auto invite = [&] { return awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g1")}, credentials)); };
    EXPECT_FALSE(invite());
    EXPECT_TRUE(says(model->status(), notShownYet(QStringLiteral("new@example.com as a tester")))) << model->status().value_or(QString()).toStdString();

    resend.yes = false;
    EXPECT_FALSE(invite());
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("invite new@example.com to Focus"), UnansweredWrite::Repeat::changesNothing).text);
    EXPECT_EQ(model->status(), UnansweredWrite::notSentAgainText(QStringLiteral("invite new@example.com to Focus")));

    // Another account and back: the invitation is still the account's, read first and asked about.
    model->clear();
    awaitSync(model->loadApps(credentials, true));
    EXPECT_FALSE(invite());
    EXPECT_EQ(resend.asked.size(), 2);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);

    *invited = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ids(model->testers()).contains(QStringLiteral("u9")); }, patientMs));
    EXPECT_EQ(model->status(), "App Store Connect shows new@example.com as a tester in Focus now.");
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
    gate->open();
}

// An invitation held past its deadline while another account is shown, and
// back: it is still the account's, watched; the next press reads first, asks,
// and No sends nothing. While it is watched, the tester a later read lists
// isn't offered for removal; while a removal is watched, the address isn't
// offered for an invitation.
TEST_F(Unanswered, AWriteUnansweredAfterAnAccountSwitchIsKeptAndKeepsItsTesterOff) {
    start();
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.accountID());
    const auto gate = holdPastTheDeadline("POST", "/v1/betaTesters");
    auto sending = model->addTester(QStringLiteral("New@example.com"), {}, {}, {QStringLiteral("g1")}, credentials);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    model->clear();
    awaitSync(std::move(sending));
    const auto watch = UnansweredWrite::Writes::instance().watchOf(account, TestFlightModel::inviteKey(QStringLiteral("app1"), QStringLiteral("new@example.com")));
    EXPECT_EQ(watch.state, UnansweredWrite::Watch::State::watching);
    EXPECT_EQ(watch.item, QStringLiteral("tester:app1:new@example.com"));

    awaitSync(model->loadApps(credentials, true));
    resend.yes = false;
    asc.clear();
    EXPECT_FALSE(awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g1")}, credentials)));
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("invite new@example.com to Focus"), UnansweredWrite::Repeat::changesNothing).text);
    EXPECT_FALSE(requestsTo(asc, "GET", "/v1/betaTesters").isEmpty());
    EXPECT_TRUE(requestsTo(asc, "POST", "/v1/betaTesters").isEmpty());
    EXPECT_EQ(model->status(), UnansweredWrite::notSentAgainText(QStringLiteral("invite new@example.com to Focus")));

    // The group lists the invited tester before the watch has read it: no removal of them meanwhile.
    asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [](const FakeServer::Request &) {
        return testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u9", .email = "new@example.com", .state = "INVITED"}});
    });
    awaitSync(model->loadApps(credentials, true));
    ASSERT_EQ(ids(model->testers()), (QStringList{"u1", "u9"}));
    EXPECT_TRUE(model->isRemoving(QStringLiteral("u9")));
    EXPECT_FALSE(model->isRemoving(QStringLiteral("u1")));
    BetaTesterListModel rows(*model);
    EXPECT_TRUE(rows.index(1).data(BetaTesterListModel::removingRole).toBool());
    EXPECT_FALSE(rows.index(0).data(BetaTesterListModel::removingRole).toBool());
    awaitSync(model->removeTester(model->testers().at(1), credentials));
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/betaGroups/g1/relationships/betaTesters").isEmpty());

    // A removal of Ana left unanswered and not shown made: her address can't be invited meanwhile.
    asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", FakeServer::hungUp());
    awaitSync(model->removeTester(model->testers().first(), credentials));
    ASSERT_EQ(UnansweredWrite::Writes::instance().watchOf(account, QStringLiteral("remove:g1:u1")).state, UnansweredWrite::Watch::State::watching);
    AddTesterSheetModel sheet(*model, credentials);
    sheet.setEmail(QStringLiteral("ANA@example.com"));
    EXPECT_FALSE(sheet.canConfirm());
    sheet.setEmail(QStringLiteral("bo@example.com"));
    EXPECT_TRUE(sheet.canConfirm());
    // Nor is the removal itself kept off by its own watch: a press reads first.
    EXPECT_FALSE(model->isRemoving(QStringLiteral("u1")));
    gate->open();
}

// An invitation App Store Connect never answered, and the app quit while it
// was watched: after the start, a new screen's press of it reads the app's
// testers first and asks; No sends nothing. One POST in all.
TEST_F(Unanswered, AnInvitationLeftUnansweredBeforeAQuitIsReadFirstAndAskedAboutAfterTheStart) {
    start();
    asc.onHandler("GET", "/v1/betaTesters", [](const FakeServer::Request &request) {
        return testersByEmail(Memberships{{{.id = "u1", .email = "ana@example.com"}, {"g1"}}}, request);
    });
    asc.on("POST", "/v1/betaTesters", FakeServer::hungUp());
    EXPECT_FALSE(awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g1")}, credentials)));
    ASSERT_TRUE(says(model->status(), notShownYet(QStringLiteral("new@example.com as a tester")))) << model->status().value_or(QString()).toStdString();

    model.reset();
    EXPECT_TRUE(relaunchWrites().isEmpty());
    model = std::make_unique<TestFlightModel>(asc.url());
    awaitSync(model->loadApps(credentials, true));
    // The screen opened after the start says it.
    EXPECT_EQ(model->writeNote(), "App Store Connect didn't show new@example.com as a tester in Focus before Tolvaren last closed; the next press reads "
                                  "first and asks before sending it again.");
    const int readsBefore = requestsTo(asc, "GET", "/v1/betaTesters").size();
    resend.yes = false;
    EXPECT_FALSE(awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g1")}, credentials)));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/betaTesters").size(), readsBefore + 1);
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("invite new@example.com to Focus"), UnansweredWrite::Repeat::changesNothing).text);
    EXPECT_EQ(model->status(), UnansweredWrite::notSentAgainText(QStringLiteral("invite new@example.com to Focus")));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
}

namespace {

// What each write of the screen is named by in its question and its lines, and what a second one does.
struct Named {
    QString attempt;   // the question's and the quit box's words
    QString what;      // the lines' of a screen opened later, with its app
    UnansweredWrite::Repeat repeat;
};
Named namedWrite(const std::string &write) {
    if (write == "invite") return {QStringLiteral("invite new@example.com to Focus"), QStringLiteral("new@example.com as a tester in Focus"), UnansweredWrite::Repeat::changesNothing};
    if (write == "promote")
        return {QStringLiteral("promote build v1.2 to \u201CFriends\u201D in Focus"), QStringLiteral("build v1.2 of Focus in its groups"),
                UnansweredWrite::Repeat::changesNothing};
    return {QStringLiteral("remove ana@example.com from \u201CFriends\u201D in Focus"), QStringLiteral("ana@example.com as removed from \u201CFriends\u201D in Focus"),
            UnansweredWrite::Repeat::findsItGone};
}

// The answer a write gets once its gate opens: made (201 with a tester, else 204), or `status`.
FakeServer::Response heldAnswer(const UnansweredCase &c, std::shared_ptr<FakeServer::Gate> gate, int status = 0) {
    FakeServer::Response answer = status ? failure(status)
                                  : std::string(c.write) == "invite" ? FakeServer::json(R"({"data":{"type":"betaTesters","id":"u9"}})", 201)
                                                                     : noContent();
    answer.gate = std::move(gate);
    return answer;
}

}

// A write's record outlives the app and its screen. Ended at each moment (a
// quit and a kill leave the same file: it is written before the request
// leaves) and started again, or its screen closed before the answer and opened
// again: the screen says where the write stands, the next press reads first
// and asks, and No sends nothing. App Store Connect got the write once.
TEST_F(Unanswered, AWriteEndedAtAnyMomentIsReadFirstAndAskedAboutOnTheNextScreen) {
    enum class Moment { out, rereads, watched, screenGoneOut, screenGoneUnanswered };
    const auto lineOf = [](Moment moment, const QString &what) {
        const QString next = QStringLiteral("; the next press reads first and asks before sending it again.");
        switch (moment) {
        case Moment::out: return QStringLiteral("Tolvaren hadn't heard from App Store Connect about ") + what + QStringLiteral(" when it last closed") + next;
        case Moment::rereads:
        case Moment::watched: return QStringLiteral("App Store Connect didn't show ") + what + QStringLiteral(" before Tolvaren last closed") + next;
        case Moment::screenGoneOut: return QStringLiteral("Tolvaren is still waiting for App Store Connect's answer about ") + what + next;
        case Moment::screenGoneUnanswered:
            return QStringLiteral("App Store Connect didn't confirm ") + what + QStringLiteral(" before its screen closed") + next;
        }
        return QString();
    };
    for (const auto &c : unansweredWrites()) {
        const Named named = namedWrite(c.write);
        for (const Moment moment : {Moment::out, Moment::rereads, Moment::watched, Moment::screenGoneOut, Moment::screenGoneUnanswered}) {
            SCOPED_TRACE(std::string(c.write) + " ended " + std::to_string(int(moment)));
            // Three quick reads; the watch's first read is far off.
            UnansweredWrite::setWaits({3, 10ms, 10min, 10min, 10min});
            start();
            resend.asked.clear();
            resend.yes = true;
            auto gate = std::make_shared<FakeServer::Gate>();
            const bool heldOut = moment == Moment::out || moment == Moment::screenGoneOut || moment == Moment::screenGoneUnanswered;
            if (heldOut) asc.on(c.method, c.path, heldAnswer(c, gate, moment == Moment::screenGoneUnanswered ? 502 : 0));
            else asc.on(c.method, c.path, FakeServer::hungUp());
            // The reads back find nothing; during the re-reads the first of them is held.
            serveRead(c, c.unapplied, moment == Moment::rereads ? gate : nullptr);
            std::optional<QCoro::Task<bool>> sending;
            sending.emplace(c.send(*model, credentials));
            const QString account = UnansweredWrite::accountOf(asc.url(), credentials.accountID());
            const auto state = [&] {
                const auto keys = UnansweredWrite::Writes::instance().keys(account);
                return keys.isEmpty() ? UnansweredWrite::Watch::State::none : UnansweredWrite::Writes::instance().watchOf(account, keys.first()).state;
            };
            if (moment == Moment::watched) {
                awaitSync(std::move(*sending));
                sending.reset();
                ASSERT_EQ(state(), UnansweredWrite::Watch::State::watching);
            } else {
                ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
                ASSERT_EQ(state(), moment == Moment::rereads ? UnansweredWrite::Watch::State::settling : UnansweredWrite::Watch::State::sending);
            }
            if (moment == Moment::screenGoneOut || moment == Moment::screenGoneUnanswered) {
                model.reset();   // the screen left while the write is out
                if (moment == Moment::screenGoneUnanswered) {
                    gate->open();
                    ASSERT_TRUE(QTest::qWaitFor([&] { return state() == UnansweredWrite::Watch::State::ranOut; }, patientMs));
                }
            } else {
                EXPECT_TRUE(relaunchWrites().isEmpty());   // the app quit or was killed, and started again
                model.reset();
                if (moment == Moment::rereads) gate->open();   // the read held goes to the app that ended
            }

            // The screen opened again says the write's state, under its name.
            model = std::make_unique<TestFlightModel>(asc.url());
            awaitSync(model->loadApps(credentials, true));
            EXPECT_EQ(model->writeNote(), lineOf(moment, named.what));
            // Its press reads first and asks; No sends nothing.
            resend.yes = false;
            const auto &writes = UnansweredWrite::Writes::instance();
            const auto keys = writes.keys(account);
            ASSERT_EQ(keys.size(), 1);
            EXPECT_EQ(writes.watchOf(account, keys.first()).attempt, named.attempt);
            awaitSync(c.send(*model, credentials));
            ASSERT_EQ(resend.asked.size(), 1);
            EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(named.attempt, named.repeat).text);
            EXPECT_EQ(model->status(), UnansweredWrite::notSentAgainText(named.attempt));
            EXPECT_TRUE(writes.unconfirmed(account, keys.first()));
            gate->open();
            if (sending) awaitSync(std::move(*sending));
            settleEvents();
            EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
        }
    }
}

// A gateway answers 500, 502, 503 or 504 after App Store Connect made the
// change: no refusal, but an answer that proves nothing. The write is read
// back, found, and said made with the answer it got; it went once.
TEST_F(Unanswered, AWriteAnswered5xxAfterItWasMadeIsReadBackAndSaidMade) {
    for (const auto &c : unansweredWrites()) {
        for (const int status : {500, 502, 503, 504}) {
            SCOPED_TRACE(std::string(c.write) + " answered " + std::to_string(status));
            start();
            *promoted = true;
            asc.on(c.method, c.path, failure(status));
            serveRead(c, c.applied);
            awaitSync(c.send(*model, credentials));
            const QString answered = UnansweredWrite::noAnswerText(ASCError::answeredUnknown(status, {}));
            EXPECT_TRUE(answered.startsWith(QStringLiteral("App Store Connect answered HTTP %1").arg(status))) << answered.toStdString();
            QString made = c.made;
            made.replace(QStringLiteral("App Store Connect didn't answer"), answered);
            EXPECT_EQ(model->status(), made);
            EXPECT_FALSE(model->status()->contains(QStringLiteral("failed")));
            c.showsAfter(*model, true);
            const QString account = UnansweredWrite::accountOf(asc.url(), credentials.accountID());
            const auto keys = UnansweredWrite::Writes::instance().keys(account);
            ASSERT_EQ(keys.size(), 1);
            EXPECT_EQ(UnansweredWrite::Writes::instance().watchOf(account, keys.first()).state, UnansweredWrite::Watch::State::found);
            settleEvents();
            EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
        }
    }
}

// One address invited in two apps is two writes: app 2's first invitation is
// sent at once (no question of app 1's attempt), and app 1's record stays,
// so its next press still reads first and asks.
TEST_F(Unanswered, InvitationsOfOneAddressInTwoAppsAreTwoWrites) {
    start();
    asc.onHandler("GET", "/v1/betaGroups", [](const FakeServer::Request &request) {
        if (request.query.contains("app2")) return groups({{.id = "g9", .name = "Crew"}});
        return groups({{.id = "g1", .name = "Friends"}, {.id = "g2", .name = "Team", .internal = true}});
    });
    asc.on("GET", "/v1/betaGroups/g9/betaTesters", testers({}));
    asc.on("POST", "/v1/betaTesters", FakeServer::hungUp());
    EXPECT_FALSE(awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g1")}, credentials)));
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.accountID());
    const auto &writes = UnansweredWrite::Writes::instance();
    const QString first = TestFlightModel::inviteKey(QStringLiteral("app1"), QStringLiteral("new@example.com"));
    ASSERT_EQ(writes.watchOf(account, first).state, UnansweredWrite::Watch::State::watching);

    awaitSync(model->selectApp(QStringLiteral("app2"), credentials));
    ASSERT_EQ(ids(model->groups()), QStringList{"g9"});
    EXPECT_FALSE(model->invitationBusy(QStringLiteral("new@example.com")));
    asc.on("POST", "/v1/betaTesters", FakeServer::json(R"({"data":{"type":"betaTesters","id":"u9"}})", 201));
    EXPECT_TRUE(awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g9")}, credentials)));
    EXPECT_TRUE(resend.asked.isEmpty());
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 2);
    EXPECT_EQ(writes.watchOf(account, TestFlightModel::inviteKey(QStringLiteral("app2"), QStringLiteral("new@example.com"))).state,
              UnansweredWrite::Watch::State::none);
    EXPECT_TRUE(writes.unconfirmed(account, first));

    awaitSync(model->selectApp(QStringLiteral("app1"), credentials));
    resend.yes = false;
    EXPECT_FALSE(awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g1")}, credentials)));
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("invite new@example.com to Focus"), UnansweredWrite::Repeat::changesNothing).text);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 2);
}

// After a start the screen says the app's own writes that App Store Connect
// never confirmed, each line on its own, and no other screen's (an event's);
// the Promote sheet of a build says its promotion's line; a Yes that sends one
// of them again keeps the others' lines.
TEST_F(Unanswered, AScreenAfterAStartSaysItsOwnHeldWritesAndAYesKeepsTheOthers) {
    start();
    leaveThreeWritesUnanswered();
    // Another screen's write of the same app.
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.accountID());
    UnansweredWrite::Writes::instance().unanswered(account, QStringLiteral("create:app1\nSummer Sale"), QStringLiteral("event:Summer Sale"),
                                                   QStringLiteral("create the event \u201CSummer Sale\u201D in Focus"),
                                                   UnansweredWrite::named(QStringLiteral("your event \u201CSummer Sale\u201D"), QStringLiteral("app1")));
    model.reset();
    EXPECT_TRUE(relaunchWrites().isEmpty());

    model = std::make_unique<TestFlightModel>(asc.url());
    awaitSync(model->loadApps(credentials, true));
    const auto remembered = [](const QString &what) {
        return QStringLiteral("App Store Connect didn't show ") + what +
               QStringLiteral(" before Tolvaren last closed; the next press reads first and asks before sending it again.");
    };
    const QString invited = remembered(QStringLiteral("new@example.com as a tester in Focus"));
    const QString promoted = remembered(QStringLiteral("build v1.2 of Focus in its groups"));
    const QString removed = remembered(QStringLiteral("ana@example.com as removed from \u201CFriends\u201D in Focus"));
    EXPECT_EQ(model->writeNote(), QStringList({invited, promoted, removed}).join(u'\n'));
    PromoteBuildSheetModel sheet(*model, model->builds().first(), credentials);
    EXPECT_EQ(sheet.watching(), promoted);

    asc.on("POST", "/v1/betaTesters", FakeServer::json(R"({"data":{"type":"betaTesters","id":"u9"}})", 201));
    EXPECT_TRUE(awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g1")}, credentials)));
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 2);
    EXPECT_EQ(model->writeNote(), QStringList({promoted, removed}).join(u'\n'));
    // A No keeps them too.
    resend.yes = false;
    awaitSync(model->removeTester(model->testers().first(), credentials));
    ASSERT_EQ(resend.asked.size(), 2);
    EXPECT_EQ(model->status(), promoted + u'\n' + UnansweredWrite::notSentAgainText(QStringLiteral("remove ana@example.com from \u201CFriends\u201D in Focus")));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/betaGroups/g1/relationships/betaTesters").size(), 1);
}

// An invitation, a removal and a promotion remembered from before a start,
// each landed since: the screen's reads (the shown group's testers, the
// groups that hold the listed build) find them, and the line that said
// "didn't show … before Tolvaren last closed" says each found once, naming
// it and its app; a Refresh and another visit say nothing more of them, and
// read the build's groups no more.
TEST_F(Unanswered, RememberedWritesTheScreensReadsShowMadeAreSaidFoundOnce) {
    start();
    leaveThreeWritesUnanswered();
    model.reset();
    EXPECT_TRUE(relaunchWrites().isEmpty());
    // All landed late: "Friends" lists the invitee and no longer ana, and holds the build.
    asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [](const FakeServer::Request &) {
        return testers({{.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com"}});
    });
    *promoted = true;
    asc.clear();
    const auto buildGroupReads = [&] {
        const auto requests = asc.requests();
        return std::count_if(requests.cbegin(), requests.cend(), [](const FakeServer::Request &request) {
            return request.path == "/v1/betaGroups" && request.query.contains("b3");
        });
    };

    model = std::make_unique<TestFlightModel>(asc.url());
    awaitSync(model->loadApps(credentials, true));
    EXPECT_EQ(model->writeNote(), QStringList({QStringLiteral("App Store Connect shows build v1.2 of Focus in its groups now."),
                                               QStringLiteral("App Store Connect shows new@example.com as a tester in Focus now."),
                                               QStringLiteral("App Store Connect shows ana@example.com as removed from \u201CFriends\u201D in Focus now.")})
                                      .join(u'\n'));
    EXPECT_EQ(buildGroupReads(), 1);
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.accountID());
    EXPECT_EQ(UnansweredWrite::Writes::instance().keys(account).size(), 3);
    for (const QString &key : UnansweredWrite::Writes::instance().keys(account)) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(UnansweredWrite::Writes::instance().watchOf(account, key).state, UnansweredWrite::Watch::State::found);
    }
    // The Promote sheet opened now has nothing held to say of the build.
    PromoteBuildSheetModel sheet(*model, model->builds().first(), credentials);
    EXPECT_EQ(sheet.watching(), std::nullopt);

    awaitSync(model->loadApps(credentials, true));
    EXPECT_EQ(model->writeNote(), std::nullopt);
    model = std::make_unique<TestFlightModel>(asc.url());
    awaitSync(model->loadApps(credentials, true));
    EXPECT_EQ(model->writeNote(), std::nullopt);
    EXPECT_EQ(buildGroupReads(), 1);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size() + requestsTo(asc, "POST", "/v1/builds/b3/relationships/betaGroups").size() +
                  requestsTo(asc, "DELETE", "/v1/betaGroups/g1/relationships/betaTesters").size(),
              0);
}

// An invitation to the second group, remembered from before a start: the
// first group shown can't tell, and the line says it remembered; picking the
// group that now lists the address says it found, naming it and its app.
TEST_F(Unanswered, ARememberedInvitationIsFoundByTheTestersOfTheGroupPickedLater) {
    start();
    asc.on("POST", "/v1/betaTesters", FakeServer::hungUp());
    EXPECT_FALSE(awaitSync(model->addTester(QStringLiteral("new@example.com"), {}, {}, {QStringLiteral("g2")}, credentials)));
    model.reset();
    EXPECT_TRUE(relaunchWrites().isEmpty());
    model = std::make_unique<TestFlightModel>(asc.url());
    awaitSync(model->loadApps(credentials, true));
    ASSERT_EQ(model->selectedGroupID(), QStringLiteral("g1"));
    EXPECT_EQ(model->writeNote(), QStringLiteral("App Store Connect didn't show new@example.com as a tester in Focus before Tolvaren last closed; the "
                                                 "next press reads first and asks before sending it again."));

    asc.on("GET", "/v1/betaGroups/g2/betaTesters", testers({{.id = "u9", .email = "new@example.com"}}));
    awaitSync(model->selectGroup(QStringLiteral("g2"), credentials));
    EXPECT_EQ(model->writeNote(), QStringLiteral("App Store Connect shows new@example.com as a tester in Focus now."));
    awaitSync(model->selectGroup(QStringLiteral("g1"), credentials));
    EXPECT_EQ(model->writeNote(), QStringLiteral("App Store Connect shows new@example.com as a tester in Focus now."));   // still this visit's
    awaitSync(model->loadApps(credentials, true));
    EXPECT_EQ(model->writeNote(), std::nullopt);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
}
