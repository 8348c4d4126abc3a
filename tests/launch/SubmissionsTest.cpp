// The submissions tracker: the state table, the model's loads against a fake
// App Store Connect, and the screen with its app cards and status guide.
#include "platform/StoreWords.h"
#include "ScreenFixture.h"

#include "connect/RequestAllowance.h"
#include "launch/SubmissionsModel.h"
#include "launch/VersionStates.h"
#include "launch/views/SubmissionsView.h"
#include "support/Patience.h"
#include "ui/KeyringSecret.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace TestFlightFixture;

namespace {

FakeServer::Response versionList(const QList<QJsonObject> &attributes) {
    QJsonArray data;
    int n = 0;
    for (const auto &a : attributes) data.append(resource(QStringLiteral("appStoreVersions"), QStringLiteral("v%1").arg(++n), a));
    return document({{"data", data}});
}

struct Submissions : ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        asc.on("GET", "/v1/apps/app1/appStoreVersions",
               versionList({{{"versionString", "1.3"}, {"platform", "IOS"}, {"appStoreState", "WAITING_FOR_REVIEW"},
                             {"createdDate", "2026-12-11T10:00:00Z"}},
                            {{"versionString", "1.2"}, {"platform", "MAC_OS"}, {"appStoreState", "READY_FOR_SALE"}},
                            {{"platform", "watchos"}, {"appVersionState", "DEVELOPER_REJECTED"}}}));
        asc.on("GET", "/v1/apps/app2/appStoreVersions", failure(500));
    }
};

}

TEST(VersionStates, TheTableLooksUpUpperCasedNamesAndFallsBackToGrayWords) {
    ASSERT_EQ(StateInfo::all().size(), 18);
    const auto review = StateInfo::lookup(QStringLiteral("in_review"));
    EXPECT_EQ(review.state, QStringLiteral("IN_REVIEW"));
    EXPECT_EQ(review.label, QStringLiteral("In Review"));
    EXPECT_EQ(review.tint, TestFlightTexts::Tone::blue);
    EXPECT_EQ(StateInfo::lookup(QStringLiteral("DEVELOPER_REJECTED")).tint, TestFlightTexts::Tone::gray);
    EXPECT_EQ(StateInfo::lookup(QStringLiteral("PROCESSING_FOR_DISTRIBUTION")).label, QStringLiteral("Processing"));
    const auto unknown = StateInfo::lookup(QStringLiteral("UNKNOWN"));
    EXPECT_EQ(unknown.label, QStringLiteral("Unknown"));
    EXPECT_EQ(unknown.tint, TestFlightTexts::Tone::gray);
    EXPECT_EQ(StateInfo::lookup(QStringLiteral("ready_FOR_review")).label, QStringLiteral("Ready For Review"));
    EXPECT_EQ(StateInfo::lookup(QStringLiteral("ready_FOR_review")).state, QStringLiteral("ready_FOR_review"));
    EXPECT_EQ(StateInfo::lookup(QString()).label, QString());
    // A state told in its own words is spelled as on every other screen and line.
    for (const auto &row : StateInfo::all())
        if (row.label.split(QLatin1Char(' ')).size() == row.state.split(QLatin1Char('_')).size())
            EXPECT_EQ(row.label, StoreWords::state(row.state)) << row.state.toStdString();
    EXPECT_EQ(SubmissionsView::platformIcon(QStringLiteral("ios")), QStringLiteral("iphone"));
    EXPECT_EQ(SubmissionsView::platformIcon(QStringLiteral("VISIONOS")), QStringLiteral("vision.pro"));
    EXPECT_EQ(SubmissionsView::platformIcon(QStringLiteral("\u2014")), QStringLiteral("app.dashed"));
}

TEST_F(Submissions, ARefreshReadsEveryAppsTenNewestVersionsAndAFailedAppHasNone) {
    SubmissionsModel model(asc.url(), clock);
    awaitSync(model.refresh(credentials));
    EXPECT_EQ(model.apps().size(), 2);
    ASSERT_EQ(model.versions(QStringLiteral("app1")).size(), 3);
    EXPECT_EQ(model.versions(QStringLiteral("app1")).first().state, QStringLiteral("WAITING_FOR_REVIEW"));
    EXPECT_EQ(model.versionsState(QStringLiteral("app2")), SubmissionsModel::VersionsState::failed);
    EXPECT_TRUE(model.versionsFailure(QStringLiteral("app2")).contains(QStringLiteral("500")));
    EXPECT_TRUE(model.versions(QStringLiteral("app2")).isEmpty());
    EXPECT_FALSE(model.status());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions").first().target,
              QByteArray("/v1/apps/app1/appStoreVersions?limit=10"));

    // An answer longer than the ten asked for is cut, in its own order.
    QList<QJsonObject> many;
    for (int i = 0; i < 12; ++i) many.append({{"versionString", QStringLiteral("2.%1").arg(i)}, {"appStoreState", "READY_FOR_SALE"}});
    asc.on("GET", "/v1/apps/app2/appStoreVersions", versionList(many));
    awaitSync(model.refresh(credentials));
    ASSERT_EQ(model.versions(QStringLiteral("app2")).size(), SubmissionsModel::versionLimit);
    EXPECT_EQ(model.versions(QStringLiteral("app2")).last().versionString, QStringLiteral("2.9"));

    // A visit takes the app list read a moment ago; Refresh asks again. A
    // failed app list keeps the earlier cards and says why.
    asc.on("GET", "/v1/apps", failure(401, "Unauthorized"));
    const int listsRead = int(requestsTo(asc, "GET", "/v1/apps").size());
    awaitSync(model.refresh(credentials));
    EXPECT_FALSE(model.status());
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), listsRead);
    awaitSync(model.refresh(credentials, true));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), listsRead + 1);
    EXPECT_EQ(model.status(), QStringLiteral("App Store Connect answered HTTP 401 (Unauthorized)."));
    EXPECT_EQ(model.apps().size(), 2);
    EXPECT_EQ(model.versions(QStringLiteral("app1")).size(), 3);

    // Incomplete credentials only set the hint.
    asc.clear();
    awaitSync(model.refresh(ASCCredentials{}));
    EXPECT_EQ(model.status(), QStringLiteral("Add your App Store Connect API credentials in Settings (Ctrl+,)."));
    EXPECT_EQ(asc.count(), 0);
    EXPECT_FALSE(model.isLoading());
}

TEST_F(Submissions, ARefusalForTooManyRequestsStopsAskingAndIsSaidOnce) {
    QList<QPair<QString, QString>> many;
    for (int i = 1; i <= 3 * SubmissionsModel::appsAtOnce; ++i)
        many.append({QStringLiteral("s%1").arg(i), QStringLiteral("App %1").arg(i)});   // none of the fixture's routes
    asc.clear();
    asc.on("GET", "/v1/apps", apps(many));
    asc.setFallback([](const FakeServer::Request &) { return tooManyRequests("3600"); });
    SubmissionsModel model(asc.url(), clock);
    awaitSync(model.refresh(credentials));
    // The first few were asked at once; none after the refusal.
    EXPECT_EQ(asc.count(), 1 + SubmissionsModel::appsAtOnce);
    EXPECT_EQ(model.status(), rateLimitedText("11:00"));
    EXPECT_TRUE(model.loadFailed());
    EXPECT_FALSE(model.isLoading());
    ASSERT_EQ(model.apps().size(), many.size());
    for (const auto &app : model.apps()) EXPECT_TRUE(model.versionsFailed(app.id)) << app.id.toStdString();

    // The screen (its credentials under the store's own lease, so it lists the
    // apps itself) says it once, and offers to try again.
    SubmissionsView screen(store, [] {}, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().loadFailed() && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(screen.statusText(), rateLimitedText("11:00"));
    EXPECT_TRUE(screen.retryButton()->isVisible());
    int told = 0;
    for (const auto *label : screen.findChildren<QLabel *>()) told += label->isVisible() && label->text().contains(rateLimitedText("11:00")) ? 1 : 0;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(asc.count(), 2 * (1 + SubmissionsModel::appsAtOnce));
}

TEST_F(Submissions, TheScreenShowsOneCardPerAppAndTheGuide) {
    SubmissionsView screen(store, [this] { ++settingsOpened; }, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading() && !screen.model().versionsByApp().isEmpty(); }, patientMs));
    EXPECT_FALSE(screen.showsConnectCard());
    EXPECT_FALSE(screen.showsLoadingCard());
    EXPECT_EQ(screen.legendCount(), 18);
    // The subtitle names the states as the badges spell them.
    QStringList subtitles;
    for (const auto *label : screen.findChildren<QLabel *>())
        if (label->text().startsWith(QStringLiteral("Live App Store review status"))) subtitles.append(label->text());
    EXPECT_EQ(subtitles, QStringList{QStringLiteral("Live App Store review status \u2014 In Review, Rejected, Ready For Sale \u2014 across every app in your team.")});
    const auto cards = screen.appCards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].headerBadge, QStringLiteral("Waiting For Review"));   // the first listed, not the furthest
    ASSERT_EQ(cards[0].versions.size(), 3);
    EXPECT_EQ(cards[0].versions[0], (QPair<QString, QString>{QStringLiteral("v1.3 \u00B7 iOS"), QStringLiteral("Waiting For Review")}));
    EXPECT_EQ(cards[0].versions[1].first, QStringLiteral("v1.2 \u00B7 macOS"));
    EXPECT_EQ(cards[0].versions[2], (QPair<QString, QString>{QStringLiteral("v\u2014 \u00B7 watchOS"), QStringLiteral("Developer Rejected")}));
    EXPECT_EQ(cards[1].headerBadge, QStringLiteral("Couldn't load versions"));   // its versions weren't read: no "No versions"
    EXPECT_TRUE(screen.refreshButton()->isEnabled());

    const auto folderName = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    const QImage image = screen.grab().toImage();
    if (!folderName.isEmpty()) {
        QDir().mkpath(folderName);
        image.save(QDir(folderName).filePath(QStringLiteral("submissions.png")));
    }
    EXPECT_FALSE(image.isNull());

    store.setCredentials(ASCCredentials{});
    EXPECT_TRUE(screen.showsConnectCard());
}

// A card whose versions come from an earlier read says when they were read,
// and while the walk waits for the hour's allowance, when they are read
// again; a Refresh that can't reach it keeps its state. The status line counts
// the cards this read settled.
TEST_F(Submissions, ACardOfAnEarlierReadSaysWhenAndKeepsItsStateWhileTheWalkWaits) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    const ASCCredentials held = store.credentials();
    // Home read app1's versions at 10:00.
    ASCService home(asc.url(), clock);
    awaitSync(home.fetchVersionsReusing(QStringLiteral("app1"), held, true));
    // Walks have spent the hour down to the reserve (900 of 3,600).
    for (int i = 0; i < 2700; ++i) RequestAllowance::shared().noteSent(asc.url(), held.accountID(), held.lease, clock.now());
    clock.advance(30);
    asc.clear();

    SubmissionsView screen(store, [] {}, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.appCards().size() == 2 && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(asc.count(), 1);   // the app list, the user's own request: no app's versions
    auto cards = screen.appCards();
    EXPECT_EQ(cards[0].headerBadge, QStringLiteral("Waiting For Review"));
    EXPECT_EQ(cards[0].detail, QStringLiteral("As read at 10:00."));
    EXPECT_EQ(cards[1].headerBadge, QStringLiteral("Read later"));
    EXPECT_EQ(cards[1].detail, QString());
    EXPECT_EQ(screen.statusText(), QStringLiteral("Read 1 of 2 apps. The other one is read from 11:00, so that App Store Connect "
                                                  "stays open for your other screens."));

    // Refresh reaches neither app: the first keeps its state, and says when it is read again.
    screen.refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading(); }, patientMs));
    cards = screen.appCards();
    EXPECT_EQ(cards[0].headerBadge, QStringLiteral("Waiting For Review"));
    ASSERT_EQ(cards[0].versions.size(), 3);
    EXPECT_EQ(cards[0].detail, QStringLiteral("As read at 10:00. Read again from 11:00."));
    EXPECT_EQ(cards[1].headerBadge, QStringLiteral("Read later"));
    EXPECT_EQ(screen.statusText(), QStringLiteral("Read 0 of 2 apps. The other 2 are read from 11:00, so that App Store Connect "
                                                  "stays open for your other screens."));
    EXPECT_EQ(asc.count(), 2);
}

// A visit that takes one app's versions from Home's read a moment ago and reads the other's: each
// card says when its versions were read, so the kept one reads no newer than the other. Once a
// Refresh has read both, neither card needs the time.
TEST_F(Submissions, BesideACardOfAnEarlierReadEveryCardSaysWhenItsVersionsWereRead) {
    asc.on("GET", "/v1/apps/app2/appStoreVersions", versionList({{{"versionString", "2.0"}, {"platform", "IOS"}, {"appStoreState", "IN_REVIEW"}}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    ASCService home(asc.url(), clock);
    awaitSync(home.fetchVersionsReusing(QStringLiteral("app1"), store.credentials(), true));
    clock.advance(90);   // 10:01:30: Home's answer of 10:00 is still fresh

    SubmissionsView screen(store, [] {}, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.appCards().size() == 2 && !screen.model().isLoading(); }, patientMs));
    auto cards = screen.appCards();
    EXPECT_EQ(cards[0].detail, QStringLiteral("As read at 10:00."));
    EXPECT_EQ(cards[1].headerBadge, QStringLiteral("In Review"));
    EXPECT_EQ(cards[1].detail, QStringLiteral("As read at 10:01."));

    screen.refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading(); }, patientMs));
    cards = screen.appCards();
    EXPECT_EQ(cards[0].detail, QString());
    EXPECT_EQ(cards[1].detail, QString());
}

TEST_F(Submissions, OpenedBeforeTheKeyringAnswersItShowsLoadingThenLoadsWhenTheKeyArrives) {
    auto late = storeBeforeTheKeyringAnswers();
    SubmissionsView screen(*late, [this] { ++settingsOpened; }, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.showsConnectCard());
    EXPECT_TRUE(screen.showsLoadingCard());
    EXPECT_TRUE(screen.statusText().isEmpty()) << screen.statusText().toStdString();
    EXPECT_EQ(asc.count(), 0);

    KeyringSecret::releaseReads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.appCards().size() == 2 && !screen.model().isLoading(); }, patientMs));
    EXPECT_FALSE(screen.showsLoadingCard());
    EXPECT_FALSE(screen.showsConnectCard());
    EXPECT_TRUE(QTest::qWaitFor([&] { return late->isIdle(); }, patientMs));
}

TEST_F(Submissions, ClearedCredentialsTakeTheOldErrorAlongAndAnotherAccountLoadsItsOwnApps) {
    asc.on("GET", "/v1/apps", failure(503, "Service Unavailable"));
    SubmissionsView screen(store, [this] { ++settingsOpened; }, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.statusText().isEmpty() && !screen.model().isLoading(); }, patientMs));

    // Settings → Clear: the empty state alone, nothing of the old account above it.
    auto cleared = credentials;
    cleared.privateKeyPEM.clear();
    store.setCredentials(cleared);
    EXPECT_TRUE(screen.showsConnectCard());
    EXPECT_TRUE(screen.statusText().isEmpty()) << screen.statusText().toStdString();
    EXPECT_TRUE(screen.appCards().isEmpty());

    // Another account's credentials: the screen loads again, for that account.
    asc.onHandler("GET", "/v1/apps", [](const FakeServer::Request &request) {
        if (tokenClaims(request.bearerToken()).value(QStringLiteral("iss")).toString() == QStringLiteral("other-issuer"))
            return apps({{"app1", "Other team's app"}});
        return failure(503, "Service Unavailable");
    });
    auto other = credentials;
    other.issuerID = QStringLiteral("other-issuer");
    store.setCredentials(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.appCards().size() == 1 && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(screen.appCards().first().name, QStringLiteral("Other team's app"));
    EXPECT_TRUE(screen.statusText().isEmpty()) << screen.statusText().toStdString();
    EXPECT_FALSE(screen.showsConnectCard());

    // Replaced while its cards show: they go at once, and the next account's load follows.
    auto third = other;
    third.issuerID = QStringLiteral("third-issuer");
    store.setCredentials(third);
    EXPECT_TRUE(screen.appCards().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.statusText().isEmpty() && !screen.model().isLoading(); }, patientMs));
    EXPECT_TRUE(screen.appCards().isEmpty());
}

// Another screen reads the account's app list anew while the cards show: a newer read of the same
// apps renames their cards at once, each keeping what its versions showed; a list with other apps
// waits for this screen's own next read, which checks each app. Nothing is sent meanwhile.
TEST_F(Submissions, TheCardsFollowAnotherScreensNewerReadOfTheSameApps) {
    SubmissionsView screen(store, [] {}, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading() && !screen.model().versionsByApp().isEmpty(); }, patientMs));
    const auto cards = [&] {
        QStringList shown;
        for (const auto &card : screen.appCards()) shown.append(card.name + QStringLiteral(": ") + card.headerBadge);
        return shown;
    };
    ASSERT_EQ(cards(), (QStringList{"Focus: Waiting For Review", "Tides: Couldn't load versions"}));
    struct Case {
        const char *what;
        QList<QPair<QString, QString>> apps;
        QStringList cards;
    };
    const QList<Case> cases{
        {"renamed", {{"app1", "Focus Pro"}, {"app2", "Tides"}}, {"Focus Pro: Waiting For Review", "Tides: Couldn't load versions"}},
        {"added", {{"app1", "Focus Pro"}, {"app2", "Tides"}, {"app3", "Stars"}}, {"Focus Pro: Waiting For Review", "Tides: Couldn't load versions"}},
        {"the first app removed", {{"app2", "Tides"}}, {"Focus Pro: Waiting For Review", "Tides: Couldn't load versions"}},
    };
    ASCService elsewhere(asc.url(), clock);
    // A follower of the test's own, told after the screen: once it has the list, the screen had it too.
    QObject context;
    qsizetype told = 0;
    elsewhere.followAppLists(&context, [this] { return std::optional<ASCCredentials>(store.credentials()); },
                             [&](const QList<ASCApp> &listed) { told = listed.size(); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        asc.on("GET", "/v1/apps", apps(c.apps));
        const auto requestsBefore = asc.requests().size();
        told = 0;
        awaitSync(elsewhere.listApps(store.credentials()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return told == c.apps.size(); }, patientMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return cards() == c.cards; }, patientMs)) << cards().join(u',').toStdString();
        EXPECT_FALSE(screen.model().isLoading());
        EXPECT_EQ(asc.requests().size(), requestsBefore + 1);   // the other screen's read alone
    }
}
