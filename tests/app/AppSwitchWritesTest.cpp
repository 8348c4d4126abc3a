// Every screen with an app picker and a write action, against a fake App
// Store Connect that holds the next app's list: once another app is picked,
// the previous app's objects are no longer listed, and a write started on one
// of them (as a click on a row still drawn, or a question answered late,
// would start it) sends nothing, before the next list arrives or after.
#include "ConnectTestSupport.h"
#include "ModelWork.h"

#include "analytics/ConversionFunnelModel.h"
#include "events/AppEventsModel.h"
#include "events/CustomProductPagesModel.h"
#include "launch/PreFlightPublishModel.h"
#include "launch/TestFlightModel.h"
#include "listing/ASCSyncSheetModel.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "reviews/ReviewsModel.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/ScreenshotProject.h"
#include "studio/ScreenshotUploadModel.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>


#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace modelwork;

// Builds a list answer with "data" as an array, so `document({})` is an app with an empty list,
// not a failed request. "included" is added only when it has entries; the reviews row needs it for
// the reply that belongs to a review.
FakeServer::Response document(QJsonArray data, QJsonArray included = {}) {
    QJsonObject root{{"data", data}};
    if (!included.isEmpty()) root.insert("included", included);
    return FakeServer::json(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

// Takes the response by value and hangs the gate on that copy. Responses that share one gate are
// released together when the test opens it, and `gate->waiting()` tells the test that a request
// has arrived and is being held.
FakeServer::Response held(FakeServer::Response response, std::shared_ptr<FakeServer::Gate> gate) {
    response.gate = std::move(gate);
    return response;
}

// The screen model of one row, driven as its view drives it.
struct Screen {
    // Blocks until the load is done, because the test reads `listed()` straight afterwards.
    std::function<void()> loadFirstApp;            // app1 and its objects listed
    // Hands back the running task instead of waiting for it: the app2 answer is held, so the test
    // must keep the task and await it only after opening the gate.
    std::function<QCoro::Task<>()> pickSecondApp;  // the picker's choice of app2
    // Where a screen shows several kinds of object this is their sum, so 0 means that none of them
    // is left.
    std::function<qsizetype()> listed;             // objects shown now
    // Runs twice per row, once while the next list is held and once after it has arrived, so it
    // must not use up what it captured.
    std::function<void()> writeToFirstAppsObjects; // every write action on an object of app1 captured before the pick
};

// `make` registers the server's answers before any load starts and must put `gate` on at least one
// request for app2. Without that, the test's wait for a held request would time out.
struct SwitchRow {
    const char *screen;
    std::function<Screen(FakeServer &asc, std::shared_ptr<FakeServer::Gate> gate, CredentialsStore &store)> make;
};

Screen reviews(FakeServer &asc, std::shared_ptr<FakeServer::Gate> gate, CredentialsStore &) {
    const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate);
    QJsonObject review = resource("customerReviews", "r1", {{"rating", 1}, {"body", "Crashes"}, {"createdDate", yesterday}, {"territory", "USA"}});
    // Links r1 to the included resource resp1 by type and id. The same two ids are passed to
    // `deleteReply` below, so the late delete names a reply that did exist for app1.
    review.insert("relationships", QJsonObject{{"response", QJsonObject{{"data", QJsonObject{{"type", "customerReviewResponses"}, {"id", "resp1"}}}}}});
    asc.on("GET", "/v1/apps/app1/customerReviews",
           document({review}, {resource("customerReviewResponses", "resp1", {{"responseBody", "Sorry"}, {"state", "PUBLISHED"}})}));
    asc.on("GET", "/v1/apps/app2/customerReviews", held(document({}), gate));
    // The lambdas share ownership of the model, so it lives as long as the Screen that holds them.
    auto model = std::make_shared<ReviewsModel>(ReviewsModel::Options{asc.url(), nullptr});
    return {[model] { awaitSync(model->loadApps(testCredentials())); },
            [model]() -> QCoro::Task<> {
                // The selection changes first, then the load for the same id starts. The lambda is
                // a plain function that returns the model's task, so no coroutine frame depends on
                // the lambda's own captures.
                model->setSelectedAppID(QStringLiteral("app2"));
                return model->loadReviews(QStringLiteral("app2"), testCredentials());
            },
            [model] { return model->reviews().size(); },
            [model] {
                // Both writes name app1's review by id, as a row still on screen would: one
                // removes the existing reply, the other sends a new one.
                awaitSync(model->deleteReply(QStringLiteral("r1"), QStringLiteral("resp1"), testCredentials()));
                awaitSync(model->submitReply(QStringLiteral("r1"), QStringLiteral("Fixed in 1.1"), testCredentials()));
            }};
}

// A screen whose model lists objects of the chosen app (`items`) and deletes one (`remove`).
template <class Model, class Items, class Remove> Screen deletingScreen(std::shared_ptr<Model> model, Items items, Remove remove) {
    using Item = typename decltype(items(*model))::value_type;
    // Filled by the first lambda and read by the last. Each lambda ends up in its own
    // `std::function`, so the slot is shared through a pointer; a plain captured optional would be
    // a separate copy in each.
    auto captured = std::make_shared<std::optional<Item>>();
    return {[model, items, captured] {
                awaitSync(model->loadApps());
                // Copies the item out while app1 is still listed, since the pick empties the list.
                // The check keeps `first()` from being called on an empty list.
                if (!items(*model).isEmpty()) *captured = items(*model).first();
            },
            [model] { return model->selectApp(QStringLiteral("app2")); }, [model, items] { return items(*model).size(); },
            [model, remove, captured] {
                // A failure here leaves only this lambda, not the test, but it is still recorded
                // as fatal. It stops the dereference of an empty optional on the next line.
                ASSERT_TRUE(*captured);
                awaitSync(remove(*model, **captured));
            }};
}

Screen appEvents(FakeServer &asc, std::shared_ptr<FakeServer::Gate> gate, CredentialsStore &store) {
    asc.on("GET", "/v1/apps/app1/appEvents", document({resource("appEvents", "ev1", {{"referenceName", "Summer Cup"}, {"badge", "LIVE_EVENT"}, {"eventState", "DRAFT"},
                                                                                   {"primaryLocale", "en-US"}, {"priority", "NORMAL"}, {"purpose", "ATTRACT_NEW_USERS"},
                                                                                   {"purchaseRequirement", "NO_COST_ASSOCIATED"}})}));
    asc.on("GET", "/v1/apps/app2/appEvents", held(document({}), gate));
    // The `items` lambda has no declared return type, so it returns the list by value.
    // `deletingScreen` relies on that: it takes `value_type` from the result type, which a
    // reference type does not have.
    return deletingScreen(
        std::make_shared<AppEventsModel>(store, asc.url()), [](AppEventsModel &model) { return model.events(); },
        [](AppEventsModel &model, const AppEventsModel::ASCEvent &event) { return model.deleteEvent(event); });
}

Screen productPages(FakeServer &asc, std::shared_ptr<FakeServer::Gate> gate, CredentialsStore &store) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", document({resource("appCustomProductPages", "abc", {{"name", "Spring"}, {"visible", true}})}));
    asc.on("GET", "/v1/apps/app2/appCustomProductPages", held(document({}), gate));
    return deletingScreen(std::make_shared<CustomProductPagesModel>(store, asc.url()), [](CustomProductPagesModel &model) { return model.pages(); },
                          [](CustomProductPagesModel &model, const CustomProductPagesModel::Page &page) {
                              model.setDeleteTarget(page);   // as the question does before it is answered
                              // The task is returned unawaited; `deletingScreen` awaits it, so the
                              // delete target is already set when the delete starts.
                              return model.deletePage(page);
                          });
}

Screen testFlight(FakeServer &asc, std::shared_ptr<FakeServer::Gate> gate, CredentialsStore &) {
    // Both apps use the same path here and differ only in the query, so the handlers must read it.
    // The brackets of `filter[app]` may arrive plain or percent-encoded, and both spellings are
    // accepted.
    const auto forApp2 = [](const FakeServer::Request &request) { return request.query.contains("filter[app]=app2") || request.query.contains("filter%5Bapp%5D=app2"); };
    asc.onHandler("GET", "/v1/builds", [gate, forApp2](const FakeServer::Request &request) {
        // Only a query for app2 is held and empty; any other query gets app1's build b1 at once.
        if (forApp2(request)) return held(document({}), gate);
        return document({resource("builds", "b1", {{"version", "45"}, {"processingState", "VALID"}, {"expired", false},
                                                  {"uploadedDate", "2026-12-10T09:00:00.000Z"}, {"expirationDate", "2027-03-10T09:00:00.000Z"}})});
    });
    asc.onHandler("GET", "/v1/betaGroups", [gate, forApp2](const FakeServer::Request &request) {
        if (forApp2(request)) return held(document({}), gate);
        return document({resource("betaGroups", "g1", {{"name", "Friends"}, {"isInternalGroup", false}, {"publicLinkEnabled", false}})});
    });
    // Testers are served per group, so g1 must be listed before ann can be found. This answer is
    // not held, as it belongs to app1.
    asc.on("GET", "/v1/betaGroups/g1/betaTesters", document({resource("betaTesters", "u1", {{"email", "ann@example.com"}})}));
    auto model = std::make_shared<TestFlightModel>(asc.url());
    struct Objects {
        std::optional<TestFlightModel::ASCBuild> build;
        std::optional<TestFlightModel::ASCBetaTester> tester;
    };
    // Shared by the loading and the writing lambda. Build and tester are separate optionals
    // because either list could come back empty.
    auto captured = std::make_shared<Objects>();
    return {[model, captured] {
                awaitSync(model->loadApps(testCredentials()));
                if (!model->builds().isEmpty()) captured->build = model->builds().first();
                if (!model->testers().isEmpty()) captured->tester = model->testers().first();
            },
            [model] { return model->selectApp(QStringLiteral("app2"), testCredentials()); },
            [model] { return model->builds().size() + model->groups().size() + model->testers().size(); },
            [model, captured] {
                // Both objects must have been captured from app1, or the calls below would have
                // nothing to act on.
                ASSERT_TRUE(captured->build && captured->tester);
                const QStringList groups{QStringLiteral("g1")};
                EXPECT_FALSE(awaitSync(model->promoteBuild(*captured->build, groups, testCredentials())));
                // Needs no captured tester: what ties this write to app1 is the group id g1.
                EXPECT_FALSE(awaitSync(model->addTester(QStringLiteral("bo@example.com"), {}, {}, groups, testCredentials())));
                // This call's result is not checked; a removal that went out would show up in the
                // test's count of writes.
                awaitSync(model->removeTester(*captured->tester, testCredentials()));
            }};
}

// The versions of app1 (one editable) and of app2 (none editable, its list held):
// once app2 is loaded nothing of it is a target either, so any write seen is app1's.
void serveVersions(FakeServer &asc, const std::shared_ptr<FakeServer::Gate> &gate) {
    // Puts the same state under both `appStoreState` and `appVersionState`, so a model sees one
    // answer whichever attribute it reads.
    const auto version = [](const QString &id, const QString &state) {
        return resource("appStoreVersions", id, {{"versionString", "1.1"}, {"appStoreState", state}, {"appVersionState", state},
                                                 {"platform", "IOS"}, {"createdDate", "2026-12-01T10:00:00Z"}});
    };
    asc.on("GET", "/v1/apps/app1/appStoreVersions", document({version("v1", "PREPARE_FOR_SUBMISSION")}));
    // This list is not empty, so `listed()` may rise again once the gate opens. That is why the
    // test expects 0 only while the answer is held.
    asc.on("GET", "/v1/apps/app2/appStoreVersions", held(document({version("v2", "READY_FOR_SALE")}), gate));
}

// A sheet's model that keeps its store file until the model itself goes.
template <class Model, class... Args> std::shared_ptr<Model> onLibrary(std::shared_ptr<Library> library, Args &&...args) {
    // The deleter holds a reference to the library, so the store the model was built on outlives
    // it: the model is deleted first, and only then can the library go. `make_shared` takes no
    // deleter, hence the plain `new`.
    return std::shared_ptr<Model>(new Model(library->store, std::forward<Args>(args)...), [library](Model *model) { delete model; });
}

Screen conversionFunnel(FakeServer &asc, std::shared_ptr<FakeServer::Gate> gate, CredentialsStore &) {
    // Neither app has asked for reports yet: both show "Enable".
    asc.on("GET", "/v1/apps/app1/analyticsReportRequests", document({}));
    asc.on("GET", "/v1/apps/app2/analyticsReportRequests", held(document({}), gate));
    // Gives a POST a proper success answer, so an Enable that did go out would run its normal
    // course and be counted as a write.
    asc.on("POST", "/v1/analyticsReportRequests",
           FakeServer::json(R"({"data":{"type":"analyticsReportRequests","id":"req9","attributes":{"accessType":"ONGOING"}}})", 201));
    auto model = std::make_shared<ConversionFunnelModel>(ConversionFunnelModel::Options{asc.url(), true, nullptr});
    auto drawnFor = std::make_shared<QString>();   // the app the Enable button was drawn for
    // Keeps the app id from the time of drawing, so `enableReports` later gets app1 even though
    // the selection has moved to app2. With no reports to plot, the status text counts as one
    // listed object.
    return {[model, drawnFor] {
                awaitSync(model->loadApps(testCredentials()));
                *drawnFor = model->selectedAppID().value_or(QString());
            },
            [model] {
                model->select(QStringLiteral("app2"));
                return model->loadFunnel(testCredentials());
            },
            [model] { return model->points().size() + (model->providerStatus().isEmpty() ? 0 : 1); },
            [model, drawnFor] { awaitSync(model->enableReports(*drawnFor, testCredentials())); }};
}

Screen preFlightPublish(FakeServer &asc, std::shared_ptr<FakeServer::Gate> gate, CredentialsStore &store) {
    serveVersions(asc, gate);
    asc.on("POST", "/v1/reviewSubmissions", FakeServer::json(R"({"data":{"type":"reviewSubmissions","id":"sub1"}})", 201));
    auto model = std::make_shared<PreFlightPublishModel>(store, [] { return 0; }, asc.url());
    return {[model] {
                // `loadPublish` alone is not enough: `settled` is awaited too, so that the
                // versions are there when the test counts them.
                awaitSync(model->loadPublish());
                awaitSync(settled(model.get()));
            },
            [model] {
                // `chooseApp` gives the test nothing to await here, so the task from `settled`
                // stands for the whole pick.
                model->chooseApp(QStringLiteral("app2"));
                return settled(model.get());
            },
            [model] { return model->versions().size(); },
            [model] { awaitSync(model->publish()); }};
}

Screen screenshotUpload(FakeServer &asc, std::shared_ptr<FakeServer::Gate> gate, CredentialsStore &store) {
    serveVersions(asc, gate);
    asc.on("GET", "/v1/appStoreVersions/v1/appStoreVersionLocalizations",
           document({resource("appStoreVersionLocalizations", "loc-en", {{"locale", "en-US"}})}));
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", document({}));
    auto library = std::make_shared<Library>();
    // The model receives only the project's id, so the project has to be in the store before the
    // model is built.
    auto project = ScreenshotProject::create(QStringLiteral("Hero"));
    EXPECT_FALSE(library->store.insert(project));
    auto model = onLibrary<ScreenshotUploadModel>(library, project.id, store, new ASCService(asc.url()));
    return {[model] {
                awaitSync(model->loadApps());
                awaitSync(settled(model.get()));
            },
            [model] { return model->chooseApp(QStringLiteral("app2")); },
            [model] { return model->versions().size() + model->localizations().size(); },
            [model] { awaitSync(model->upload()); }};
}

Screen listingPush(FakeServer &asc, std::shared_ptr<FakeServer::Gate> gate, CredentialsStore &store) {
    serveVersions(asc, gate);
    asc.on("GET", "/v1/apps/app1/appInfos", document({resource("appInfos", "info1", {{"state", "READY_FOR_DISTRIBUTION"}})}));
    // Answered at once, unlike app2's versions. Being empty, it offers no app info id that could
    // count as listed while the versions are held.
    asc.on("GET", "/v1/apps/app2/appInfos", document({}));
    asc.on("GET", "/v1/appInfos/info1/appInfoLocalizations", document({}));
    asc.on("GET", "/v1/appStoreVersions/v1/appStoreVersionLocalizations", document({}));
    auto library = std::make_shared<Library>();
    // The draft carries a locale and an app name, so there is something to push, and it is stored
    // before the model looks it up by id.
    auto draft = MetadataDraft::create(QStringLiteral("Launch"));
    draft.locale = QStringLiteral("en-US");
    draft.appName = QStringLiteral("Focus");
    EXPECT_FALSE(library->store.insert(draft));
    auto model = onLibrary<ASCSyncSheetModel>(library, draft.id, store, asc.url());
    return {[model] {
                awaitSync(model->loadApps());
                awaitSync(settled(model.get()));
                // Shows that a push was possible for app1. Without this, the later silence could
                // just mean that the sheet was never ready to push.
                EXPECT_TRUE(model->canPush());
            },
            [model] { return model->chooseApp(QStringLiteral("app2")); },
            [model] { return model->versions().size() + (model->appInfoID() ? 1 : 0); },
            [model] { awaitSync(model->push()); }};
}

// Counts requests with any method other than GET: two GETs and one POST give 1. The list is taken
// once into a local, so both iterators belong to the same container.
qsizetype writes(const FakeServer &server) {
    const auto requests = server.requests();
    return std::count_if(requests.cbegin(), requests.cend(), [](const FakeServer::Request &request) { return request.method != "GET"; });
}

// The members build on each other in declaration order: the folder gives the defaults their path,
// and the store takes the defaults and the service name. Reordering them would hand the store
// members not yet constructed.
struct AppSwitch : ::testing::Test {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore store{defaults, service};

    void SetUp() override {
        // The store must be idle before the credentials are set, and idle again before a row
        // starts, so no model is built while the store is still busy with them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        store.setCredentials(testCredentials());
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    }
    void TearDown() override {
        // Waits first, so that work still running in the store does not overlap the removal. It is
        // an EXPECT because the keychain entry should be removed even if the wait times out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }
};

}

TEST_F(AppSwitch, NoWriteReachesThePreviousAppsObjectsOnAnyScreen) {
    const SwitchRow rows[] = {
        {"Reviews", reviews},
        {"In-app events", appEvents},
        {"Custom product pages", productPages},
        {"TestFlight", testFlight},
        {"Conversion funnel: Enable", conversionFunnel},
        {"Pre-flight: Publish", preFlightPublish},
        {"Screenshot upload sheet", screenshotUpload},
        {"Listing push sheet", listingPush},
    };
    for (const auto &row : rows) {
        // Adds the screen's name to any failure in this pass; the assertions below are the same
        // for each row.
        SCOPED_TRACE(row.screen);
        // A new server per row starts with no recorded requests, so a write counted below can only
        // come from this row.
        AscFakeServer asc;
        // Called on the class, not on a model, and before the row builds its own, so lists kept
        // from earlier cannot stand in for the loads this row expects.
        ReviewsModel::forgetKeptLists();
        asc.on("GET", "/v1/apps",
               document({resource("apps", "app1", {{"name", "Focus"}, {"bundleId", "com.example.focus"}}),
                         resource("apps", "app2", {{"name", "Tides"}, {"bundleId", "com.example.tides"}})}));
        auto gate = std::make_shared<FakeServer::Gate>();
        // Declared after the server, so the screen and the model it owns are destroyed before the
        // server they talk to.
        Screen screen = row.make(asc, gate, store);
        screen.loadFirstApp();
        // Without something listed first, the expected 0 after the pick would prove nothing. A
        // failure here ends the whole test, so later rows do not run.
        ASSERT_GT(screen.listed(), 0);

        auto picking = screen.pickSecondApp();
        // Runs the event loop until a request for app2 is held. From here on the pick has started
        // but cannot finish.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() > 0; }, patientMs));
        EXPECT_EQ(screen.listed(), 0);   // at once, while the next list is held
        screen.writeToFirstAppsObjects();
        EXPECT_EQ(writes(asc), 0);

        // The gate must open before the pick is awaited; the other way round, the wait would be
        // for an answer that is still held.
        gate->open();
        awaitSync(std::move(picking));
        // Repeats the same writes with the same captured objects, now that app2 is fully loaded
        // and its own state is in place.
        screen.writeToFirstAppsObjects();
        EXPECT_EQ(writes(asc), 0);
        // Confirms that the screen really talked to this server, so the zero writes are not the
        // result of requests going nowhere.
        EXPECT_FALSE(asc.requests().isEmpty());
    }
}
