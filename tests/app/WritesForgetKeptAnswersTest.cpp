// Each write a screen sends, against a fake App Store Connect that counts what
// it is asked and answers anew for the written app once a write arrived: the
// next visit of every screen that shows the app (Submissions, Home, Reviews,
// TestFlight) shows what App Store Connect lists since, never what was kept a
// moment before, while the other app's kept answers keep serving unasked.
#include "ConnectTestSupport.h"
#include "ModelWork.h"

#include "connect/KeptAnswers.h"
#include "dashboard/DashboardModel.h"
#include "events/AppEventsModel.h"
#include "events/CustomProductPagesModel.h"
#include "launch/PreFlightPublishModel.h"
#include "launch/SubmissionsModel.h"
#include "launch/TestFlightModel.h"
#include "listing/ASCSyncSheetModel.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "reviews/ReviewsModel.h"
#include "store/MetadataDraft.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace writesforget {

using namespace modelwork;

// Builds a reply body in the JSON:API shape: the items under "data", and "included" added just
// when there is something to include. With an empty array it answers a valid empty list,
// {"data":[]}.
FakeServer::Response document(QJsonArray data, QJsonArray included = {}) {
    QJsonObject root{{"data", data}};
    if (!included.isEmpty()) root.insert("included", included);
    return FakeServer::json(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// The 201 reply to a POST: "data" is a single object here, not a list, and holds no more than the
// type and id of the new resource. The id matters where a later request names it, as sub1 does.
FakeServer::Response created(const QString &type, const QString &id) {
    return FakeServer::json(QJsonDocument(QJsonObject{{"data", QJsonObject{{"type", type}, {"id", id}}}}).toJson(QJsonDocument::Compact), 201);
}

// The members are built in the order they are declared, and that order counts: the defaults need
// the folder's path, and the credentials store needs both the defaults and the service name.
struct WritesForget : ::testing::Test {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore store{defaults, service};
    FixedClock clock{QDateTime::currentDateTimeUtc()};
    AscFakeServer asc;
    Library library;

    void SetUp() override {
        // The store works asynchronously, so it has to be idle before the credentials are set, and
        // idle again before a test reads them back through store.credentials().
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        store.setCredentials(testCredentials());
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        serveAccount();
    }
    void TearDown() override {
        // Let the store finish its own work before its keyring entry is removed, so that nothing
        // still pending runs after the removal.
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }

    // Two apps, each with what the four screens read of it, and what the writes
    // below change. Once a write arrived, app1's answers read otherwise.
    std::shared_ptr<std::atomic<bool>> written = std::make_shared<std::atomic<bool>>(false);
    // The handlers capture the flag's shared pointer by value, so each holds the same flag for as
    // long as the server keeps the handler. Resetting the flag to false puts every changing answer
    // back to its first state without registering the routes again.
    void serveAccount() {
        // Any method other than GET counts as a write, whatever its path, so one flag covers the
        // POST, PATCH and DELETE requests of all rows.
        asc.setObserver([written = written](const FakeServer::Request &request) {
            if (request.method != "GET") *written = true;
        });
        asc.on("GET", "/v1/apps",
               document({resource("apps", "app1", {{"name", "Focus"}, {"bundleId", "com.example.focus"}}),
                         resource("apps", "app2", {{"name", "Tides"}, {"bundleId", "com.example.tides"}})}));
        const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
        for (const QByteArray app : {"app1", "app2"}) {
            // True for app1 alone: app2 answers the same before and after a write. A needless new
            // request for app2 would therefore not show in the values, which is why the test
            // counts requests for it.
            const auto changed = [written = written, app] { return app == "app1" && *written; };
            asc.onHandler("GET", "/v1/apps/" + app + "/appStoreVersions", [=](const FakeServer::Request &) {
                return document({resource("appStoreVersions", "v-" + app,
                                          {{"versionString", changed() ? "1.2" : "1.1"}, {"appStoreState", "PREPARE_FOR_SUBMISSION"},
                                           {"platform", "IOS"}, {"createdDate", "2026-12-01T10:00:00Z"}})});
            });
            asc.onHandler("GET", "/v1/apps/" + app + "/customerReviews", [=](const FakeServer::Request &) {
                return document({resource("customerReviews", "r-" + app,
                                          {{"rating", 2}, {"body", changed() ? "Fast now" : "Slow"}, {"createdDate", yesterday}, {"territory", "USA"}})});
            });
        }
        const auto changed = [written = written] { return bool(*written); };
        asc.onHandler("GET", "/v1/builds", [=](const FakeServer::Request &) {
            return document({resource("builds", "b1", {{"version", changed() ? "46" : "45"}, {"processingState", "VALID"}, {"expired", false},
                                                       {"uploadedDate", "2026-12-10T09:00:00.000Z"}})});
        });
        asc.on("GET", "/v1/betaGroups", document({resource("betaGroups", "g1", {{"name", "Friends"}, {"isInternalGroup", false}})}));
        asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [=](const FakeServer::Request &) {
            return document({resource("betaTesters", "u1", {{"email", changed() ? "bo@example.com" : "ann@example.com"}})});
        });
        // From here on the answers are fixed. They give the writes something to act on, such as
        // the one event and the one page to delete, and no field of Shown is read from them.
        asc.on("GET", "/v1/apps/app1/appEvents",
               document({resource("appEvents", "ev1", {{"referenceName", "Summer Cup"}, {"badge", "LIVE_EVENT"}, {"eventState", "DRAFT"},
                                                       {"primaryLocale", "en-US"}, {"priority", "NORMAL"}, {"purpose", "ATTRACT_NEW_USERS"},
                                                       {"purchaseRequirement", "NO_COST_ASSOCIATED"}})}));
        asc.on("GET", "/v1/apps/app1/appCustomProductPages", document({resource("appCustomProductPages", "page1", {{"name", "Spring"}, {"visible", true}})}));
        asc.on("GET", "/v1/apps/app1/appInfos", document({resource("appInfos", "info1", {{"state", "READY_FOR_DISTRIBUTION"}})}));
        // No localizations are listed for the app info or the version, so a push finds none to
        // update. The POST routes below answer the creation of both kinds.
        asc.on("GET", "/v1/appInfos/info1/appInfoLocalizations", document({}));
        asc.on("GET", "/v1/appStoreVersions/v-app1/appStoreVersionLocalizations", document({}));
        asc.on("GET", "/v1/apps/app1/reviewSubmissions", document({}));

        // The three requests of a submission: create it, add an item, then PATCH it. The id handed
        // out here, sub1, is the one in the PATCH path.
        asc.on("POST", "/v1/reviewSubmissions", created("reviewSubmissions", "sub1"));
        asc.on("POST", "/v1/reviewSubmissionItems", created("reviewSubmissionItems", "item1"));
        asc.on("PATCH", "/v1/reviewSubmissions/sub1", document({}));
        asc.on("POST", "/v1/appInfoLocalizations", created("appInfoLocalizations", "il1"));
        asc.on("POST", "/v1/appStoreVersionLocalizations", created("appStoreVersionLocalizations", "vl1"));
        asc.on("DELETE", "/v1/appEvents/ev1", FakeServer::json({}, 204));
        asc.on("DELETE", "/v1/appCustomProductPages/page1", FakeServer::json({}, 204));
        asc.on("POST", "/v1/customerReviewResponses", created("customerReviewResponses", "resp1"));
        asc.on("POST", "/v1/betaTesters", created("betaTesters", "u2"));
    }

    // What a visit of each screen that shows app1 (its first app) shows of it, as each screen's visit loads.
    struct Shown {
        QString submissions, homeVersion, homeReview, reviews, build, tester;
        bool operator==(const Shown &) const = default;
    };
    // Every visit builds its models afresh, so an answer that needs no request can't come from an
    // earlier model; it was kept outside them. value(0) gives an empty default when a list is
    // empty, so a failed load turns up as a mismatch in the comparison rather than a crash.
    Shown visitEveryScreen() {
        const ASCCredentials credentials = store.credentials();
        Shown shown;
        SubmissionsModel submissions(asc.url(), clock);
        awaitSync(submissions.refresh(credentials));
        // This screen reads the versions of both apps, so app2 has kept answers too by the time
        // the write is sent.
        EXPECT_EQ(submissions.versionsByApp().size(), 2);
        shown.submissions = submissions.versions(QStringLiteral("app1")).value(0).versionString;
        DashboardModel home(DashboardModel::Options{asc.url(), &defaults, &clock});
        awaitSync(home.loadApps(credentials, true));
        shown.homeVersion = home.versions().value(0).versionString;
        shown.homeReview = home.reviews().value(0).body;
        ReviewsModel reviews(ReviewsModel::Options{asc.url(), &clock});
        awaitSync(reviews.loadApps(credentials));
        shown.reviews = reviews.reviews().value(0).body;
        TestFlightModel testFlight(asc.url(), clock);
        awaitSync(testFlight.loadApps(credentials));
        shown.build = testFlight.builds().value(0).buildNumber;
        shown.tester = testFlight.testers().value(0).email.value_or(QString());
        return shown;
    }

    // Counts the recorded requests with exactly this method and path, since the last asc.clear().
    int asked(const QByteArray &method, const QByteArray &path) const {
        const auto requests = asc.requests();
        return int(std::count_if(requests.cbegin(), requests.cend(),
                                 [&](const FakeServer::Request &r) { return r.method == method && r.path == path; }));
    }
};

// The sender gets the whole fixture, so it uses the same server, credentials and clock as the
// visits before and after it.
struct WriteRow {
    const char *write;   // what the user did to app1, and on which screen
    std::function<void(WritesForget &)> send;
};

// The model is loaded and settled before publishing. The status check catches a submission that
// stopped halfway: its first POST alone would already have set the written flag.
void submitFromPreFlight(WritesForget &f) {
    PreFlightPublishModel model(f.store, [] { return 0; }, f.asc.url());
    awaitSync(model.loadPublish());
    awaitSync(settled(&model));
    awaitSync(model.publish());
    EXPECT_EQ(model.status(), model.successText());
}

// A push starts from a stored draft, which the model finds by id. The draft has both an app name
// and a description because App Store Connect keeps the name with the app info and the description
// with the version. A failed ASSERT leaves just this function; the test goes on and then fails
// where it checks the written flag.
void pushListing(WritesForget &f) {
    auto draft = MetadataDraft::create(QStringLiteral("Launch"));
    draft.locale = QStringLiteral("en-US");
    draft.appName = QStringLiteral("Focus");
    draft.appDescription = QStringLiteral("Focus on one thing at a time.");
    ASSERT_FALSE(f.library.store.insert(draft));
    ASCSyncSheetModel model(f.library.store, draft.id, f.store, f.asc.url());
    awaitSync(model.loadApps());
    awaitSync(settled(&model));
    ASSERT_TRUE(model.canPush());
    awaitSync(model.push());
}

void deleteEvent(WritesForget &f) {
    AppEventsModel model(f.store, f.asc.url());
    awaitSync(model.loadApps());
    ASSERT_EQ(model.events().size(), 1);
    awaitSync(model.deleteEvent(model.events().first()));
}

void deleteProductPage(WritesForget &f) {
    CustomProductPagesModel model(f.store, f.asc.url());
    awaitSync(model.loadApps());
    ASSERT_EQ(model.pages().size(), 1);
    // The page is set as the delete target before deletePage is called with that same page.
    model.setDeleteTarget(model.pages().first());
    awaitSync(model.deletePage(model.pages().first()));
}

// The one review loaded is app1's, as the model opens on the first app of the list; its id goes
// into the reply.
void replyToReview(WritesForget &f) {
    ReviewsModel model(ReviewsModel::Options{f.asc.url(), &f.clock});
    awaitSync(model.loadApps(f.store.credentials()));
    ASSERT_EQ(model.reviews().size(), 1);
    awaitSync(model.submitReply(model.reviews().first().id, QStringLiteral("Faster in 1.2"), f.store.credentials()));
    EXPECT_EQ(model.statusMessage(), ReviewsModel::submittedMessage);
}

// Invites the address that the server lists as the group's tester once a write arrived, into g1,
// the one group it knows.
void inviteTester(WritesForget &f) {
    TestFlightModel model(f.asc.url(), f.clock);
    awaitSync(model.loadApps(f.store.credentials()));
    EXPECT_TRUE(awaitSync(model.addTester(QStringLiteral("bo@example.com"), {}, {}, {QStringLiteral("g1")}, f.store.credentials())));
}

}

using writesforget::WritesForget;
using writesforget::WriteRow;

// Each row visits twice before its write, to fill the kept answers and to prove they serve, and
// once after it. The values show that app1 was read anew; the request counts show that app2 and
// the app list were not.
TEST_F(WritesForget, EachWriteMakesTheNextVisitOfItsAppReadAnewAndLeavesTheOtherApp) {
    using namespace writesforget;
    const WriteRow rows[] = {
        {"Pre-Flight: Submit for Review", submitFromPreFlight},
        {"Listing push", pushListing},
        {"In-app events: Delete", deleteEvent},
        {"Custom product pages: Delete", deleteProductPage},
        {"Reviews: Reply", replyToReview},
        {"TestFlight: Invite tester", inviteTester},
    };
    const Shown before{"1.1", "1.1", "Slow", "Slow", "45", "ann@example.com"};
    const Shown after{"1.2", "1.2", "Fast now", "Fast now", "46", "bo@example.com"};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.write);
        // Both resets are needed to make the rows independent. Answers kept from the row before
        // would show 1.2 at once, and a flag still set would make the server answer so.
        KeptAnswers::forgetAll();
        *written = false;
        EXPECT_EQ(visitEveryScreen(), before);
        asc.clear();
        // The models share this clock, so time passes for the kept answers as well. The same step
        // is taken after the write, and the zero count below proves that it doesn't make them too
        // old.
        clock.advance(10);
        EXPECT_EQ(visitEveryScreen(), before);
        // Fatal on purpose: if nothing was kept, the rest of the row would prove nothing about
        // forgetting.
        ASSERT_EQ(asc.count(), 0);   // a visit a moment later takes what was kept

        row.send(*this);
        EXPECT_TRUE(*written);
        // Drops the write's own requests, including the GETs its model sent while loading, so that
        // the counts below cover the last visit alone.
        asc.clear();
        clock.advance(10);
        EXPECT_EQ(visitEveryScreen(), after);
        // The other app's versions and reviews, and the app list, still serve as kept.
        EXPECT_EQ(asked("GET", "/v1/apps/app2/appStoreVersions"), 0);
        // Had the write forgotten everything, the values above would still match; these counts are
        // what tell the two apart.
        EXPECT_EQ(asked("GET", "/v1/apps/app2/customerReviews"), 0);
        EXPECT_EQ(asked("GET", "/v1/apps"), 0);
    }
}
