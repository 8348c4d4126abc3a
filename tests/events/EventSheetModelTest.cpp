// The event sheet's writes against a fake App Store Connect: identity create
// and update, submission, localizations, images and the schedule.
#include "EventsFixture.h"

#include "events/AppEventsModel.h"
#include "events/EventImagesModel.h"
#include "events/EventSheetModel.h"

#include <QCryptographicHash>
#include <QFile>

using namespace EventsFixture;
using namespace EventVocabulary;

namespace {

struct EventSheet : Account {
    std::unique_ptr<EventSheetModel> sheet(std::optional<ASCService::ASCEvent> existing = std::nullopt) {
        auto model = std::make_unique<EventSheetModel>("app1", "Focus", std::move(existing), store, asc.url(), clock);
        model->service().setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        return model;
    }
    static ASCService::ASCEvent draft(QString state = QStringLiteral("DRAFT")) {
        return {"ev1", "Summer Cup", "LIVE_EVENT", state, "en-US", QStringLiteral("HIGH"), QStringLiteral("KEEP_ACTIVE_USERS_INFORMED"),
                std::nullopt, QStringLiteral("focus://cup"), {}};
    }
};

}

TEST_F(EventSheet, ANewEventWithTheStartValuesCreatesADraftThenUpdatesIt) {
    asc.on("POST", "/v1/appEvents", created("appEvents", "ev9"));
    asc.on("PATCH", "/v1/appEvents/ev9", noContent());
    auto model = sheet();
    EXPECT_FALSE(model->isTabUsable(Tab::localizations));
    model->referenceName = QStringLiteral("  Summer Launch ");
    awaitSync(model->saveIdentity());

    ASSERT_EQ(asc.count(), 1);
    EXPECT_EQ(jsonBody(asc.last()), json(R"({"data":{"type":"appEvents","attributes":{"referenceName":"  Summer Launch ",
        "badge":"SPECIAL_EVENT","primaryLocale":"en-US","priority":"NORMAL","purpose":"APPROPRIATE_FOR_ALL_USERS",
        "purchaseRequirement":"NO_COST_ASSOCIATED"},"relationships":{"app":{"data":{"type":"apps","id":"app1"}}}}})"));
    EXPECT_EQ(model->eventID(), "ev9");
    EXPECT_EQ(model->status(), "Draft created. Now add a localization and event images.");
    EXPECT_EQ(model->tab(), Tab::localizations);
    EXPECT_TRUE(model->isTabUsable(Tab::schedule));
    EXPECT_EQ(model->saveIdentityLabel(), "Create draft event");   // presented as new all along

    // The next save updates that draft, with today's codes and the deep link.
    model->purpose = Purpose::keepActive;
    model->purchaseReq = PurchaseReq::subRequired;
    model->deepLink = QStringLiteral("focus://summer");
    awaitSync(model->saveIdentity());
    ASSERT_EQ(asc.count(), 2);
    EXPECT_EQ(asc.last().method, "PATCH");
    EXPECT_EQ(jsonBody(asc.last()), json(R"({"data":{"type":"appEvents","id":"ev9","attributes":{"referenceName":"  Summer Launch ",
        "badge":"SPECIAL_EVENT","priority":"NORMAL","purpose":"KEEP_ACTIVE_USERS_INFORMED","purchaseRequirement":"IN_APP_PURCHASE",
        "deepLink":"focus://summer"}}})"));
    EXPECT_EQ(model->status(), "Identity saved.");
}

TEST_F(EventSheet, AnExistingEventPrefillsAndAnEmptyDeepLinkIsLeftOut) {
    asc.on("PATCH", "/v1/appEvents/ev1", noContent());
    auto model = sheet(draft());
    EXPECT_EQ(model->referenceName, "Summer Cup");
    EXPECT_EQ(model->badge, Badge::liveEvent);
    EXPECT_EQ(model->priority, Priority::high);
    EXPECT_EQ(model->purpose, Purpose::keepActive);
    EXPECT_EQ(model->purchaseReq, PurchaseReq::noCost);
    EXPECT_EQ(model->saveIdentityLabel(), "Save identity");
    EXPECT_TRUE(model->isTabUsable(Tab::images));
    model->deepLink.clear();
    awaitSync(model->saveIdentity());
    const QJsonObject attributes = jsonBody(asc.last())["data"].toObject()["attributes"].toObject();
    EXPECT_FALSE(attributes.contains("deepLink"));
    EXPECT_FALSE(attributes.contains("primaryLocale"));
}

TEST_F(EventSheet, SaveNeedsMoreThanBlanksAndFailuresKeepTheForm) {
    auto model = sheet();
    model->referenceName = QStringLiteral(" \t ");
    EXPECT_FALSE(model->canSaveIdentity());
    model->referenceName = QStringLiteral("\n");   // a line break is no blank
    EXPECT_TRUE(model->canSaveIdentity());

    const QByteArray conflict(R"({"errors":[{"status":"409","detail":")" + QByteArray(600, 'x') + R"("}]})");
    asc.on("POST", "/v1/appEvents", failure(409, conflict));
    model->referenceName = QStringLiteral("Cup");
    awaitSync(model->saveIdentity());
    EXPECT_TRUE(model->status()->startsWith("Save failed: App Store Connect answered HTTP 409 (Conflict)"));
    EXPECT_LT(model->status()->size(), 460);
    EXPECT_FALSE(model->eventID());
    EXPECT_FALSE(model->isWorking());
    EXPECT_EQ(model->referenceName, "Cup");
}

TEST_F(EventSheet, SubmitForReviewAddsTheEventToAReviewSubmission) {
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {}));
    asc.on("POST", "/v1/reviewSubmissions", created("reviewSubmissions", "rs1"));
    asc.on("POST", "/v1/reviewSubmissionItems", created("reviewSubmissionItems", "item1"));
    asc.on("PATCH", "/v1/reviewSubmissions/rs1", document({{"data", resource("reviewSubmissions", "rs1", {})}}));
    auto model = sheet(draft());
    ASSERT_EQ(model->stateAction(), EventSheetModel::StateAction::submitForReview);
    bool finished = false;
    QObject::connect(model.get(), &EventSheetModel::finished, [&] { finished = true; });
    awaitSync(model->submitForReview());
    EXPECT_EQ(jsonBody(requestsTo(asc, "POST", "/v1/reviewSubmissionItems").value(0)),
              json(R"({"data":{"type":"reviewSubmissionItems","relationships":{
                  "reviewSubmission":{"data":{"type":"reviewSubmissions","id":"rs1"}},
                  "appEvent":{"data":{"type":"appEvents","id":"ev1"}}}}})"));
    EXPECT_EQ(jsonBody(requestsTo(asc, "PATCH", "/v1/reviewSubmissions/rs1").value(0))["data"].toObject()["attributes"].toObject(),
              json(R"({"submitted":true})"));
    EXPECT_EQ(model->status(), "Submitted for review.");
    EXPECT_TRUE(finished);

    // A published event offers archiving, on the web: there is no request for it.
    auto published = sheet(draft(QStringLiteral("PUBLISHED")));
    EXPECT_EQ(published->stateAction(), EventSheetModel::StateAction::archive);
    EXPECT_EQ(published->eventWebURL(), QUrl("https://appstoreconnect.apple.com/apps/app1/distribution/events/ev1"));
    EXPECT_EQ(sheet(draft(QStringLiteral("WAITING_FOR_REVIEW")))->stateAction(), EventSheetModel::StateAction::none);
}

TEST_F(EventSheet, LocalizationsAreCreatedEmptySavedAsTypedAndDeleted) {
    asc.on("GET", "/v1/appEvents/ev1/localizations",
           QList<FakeServer::Response>{list("appEventLocalizations", {}),
                                       list("appEventLocalizations", {{"loc1", {{"locale", "fr-FR"}, {"name", ""}}}})});
    asc.on("POST", "/v1/appEventLocalizations", created("appEventLocalizations", "loc1"));
    asc.on("PATCH", "/v1/appEventLocalizations/loc1", failure(500));
    asc.on("DELETE", "/v1/appEventLocalizations/loc1", noContent());
    auto model = sheet(draft());
    awaitSync(model->loadLocalizations());
    EXPECT_TRUE(model->localizations().isEmpty());

    awaitSync(model->createLocale(QStringLiteral("fr-FR")));
    EXPECT_EQ(jsonBody(requestsTo(asc, "POST", "/v1/appEventLocalizations").value(0))["data"].toObject()["attributes"].toObject(),
              json(R"({"locale":"fr-FR","name":"","shortDescription":"","longDescription":""})"));
    ASSERT_EQ(model->localizations().size(), 1);
    EXPECT_EQ(model->localizations().first().locale, "fr-FR");

    const QString name = QStringLiteral("Coupe d'été 🏆 ") + QString(30, QLatin1Char('x'));
    EXPECT_FALSE(awaitSync(model->saveLocalization("loc1", name, "court", "long")));
    EXPECT_EQ(jsonBody(requestsTo(asc, "PATCH", "/v1/appEventLocalizations/loc1").value(0))["data"].toObject()["attributes"].toObject()["name"],
              name);
    EXPECT_TRUE(model->status()->startsWith("Couldn't save localization: App Store Connect answered HTTP 500 (Internal Server Error)"));

    EXPECT_TRUE(awaitSync(model->deleteLocalization("loc1")));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEventLocalizations/loc1").size(), 1);
}

TEST_F(EventSheet, TheScheduleIsCheckedBeforeSendingAndReplacesTheEventsSchedules) {
    asc.on("PATCH", "/v1/appEvents/ev1", noContent());
    auto model = sheet(draft());
    EventSchedule::Draft schedule = model->scheduleDraft();
    EXPECT_EQ(schedule.eventStart, clock.now().addDays(5));

    schedule.eventEnd = schedule.eventStart.addSecs(-60);
    EXPECT_FALSE(awaitSync(model->saveSchedule(schedule)));
    EXPECT_EQ(asc.count(), 0);
    EXPECT_EQ(model->status(), "Save failed: " + EventSchedule::datesOutOfOrderText());

    schedule = model->scheduleDraft();
    schedule.selected = {"USA", "GBR"};
    schedule.stagger = true;
    EXPECT_TRUE(awaitSync(model->saveSchedule(schedule)));
    EXPECT_EQ(jsonBody(asc.last()), json(R"({"data":{"type":"appEvents","id":"ev1","attributes":{"territorySchedules":[
        {"territories":["GBR"],"publishStart":"2026-12-17T05:30:15Z","eventStart":"2026-12-18T05:30:15Z","eventEnd":"2026-12-25T05:30:15Z"},
        {"territories":["USA"],"publishStart":"2026-12-17T10:30:15Z","eventStart":"2026-12-18T10:30:15Z","eventEnd":"2026-12-25T10:30:15Z"}]}}})"));
    EXPECT_EQ(model->status(), "Schedule saved for 2 territories.");
    // The tab built next starts from what was saved.
    EXPECT_EQ(model->scheduleDraft().selected, (QSet<QString>{"USA", "GBR"}));
    EXPECT_TRUE(model->scheduleDraft().stagger);

    asc.on("PATCH", "/v1/appEvents/ev1", failure(409));
    EXPECT_FALSE(awaitSync(model->saveSchedule(schedule)));
    EXPECT_TRUE(model->status()->startsWith("Save failed: App Store Connect answered HTTP 409 (Conflict)"));
    EXPECT_FALSE(model->isSavingSchedule());
}

TEST_F(EventSheet, AnImageIsReservedSentInPartsWithoutTheTokenAndCommitted) {
    FakeServer uploadHost;
    uploadHost.on("PUT", "/part/1", FakeServer::text("", 200));
    uploadHost.on("PUT", "/part/2", FakeServer::text("", 200));
    QByteArray png(3000, '\0');
    for (int i = 0; i < png.size(); ++i) png[i] = char(i * 13);
    const QString path = folder.path(QStringLiteral("detail art.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();

    const QJsonArray parts{QJsonObject{{"method", "PUT"}, {"url", uploadHost.url().toString() + "/part/1"}, {"offset", 0}, {"length", 2048}},
                           QJsonObject{{"method", "PUT"}, {"url", uploadHost.url().toString() + "/part/2"}, {"offset", 2048}, {"length", 952}}};
    asc.on("GET", "/v1/appEvents/ev1/localizations", list("appEventLocalizations", {{"loc1", {{"locale", "en-US"}}}}));
    asc.on("POST", "/v1/appEventScreenshots",
           document({{"data", resource("appEventScreenshots", "img1", {{"uploadOperations", parts}})}}, 201));
    asc.on("PATCH", "/v1/appEventScreenshots/img1", document({{"data", resource("appEventScreenshots", "img1", {})}}));
    asc.on("GET", "/v1/appEventLocalizations/loc1/appEventScreenshots",
           list("appEventScreenshots", {{"img1", {{"fileName", "detail art.png"}, {"appEventAssetType", "EVENT_DETAILS_PAGE"},
                                                  {"assetDeliveryState", QJsonObject{{"state", "UPLOAD_COMPLETE"}}}}}}));
    auto model = sheet(draft());
    awaitSync(model->loadLocalizations());
    EventImagesModel images(*model);
    awaitSync(images.upload(path, EventImagesModel::Kind::detail));

    EXPECT_EQ(jsonBody(requestsTo(asc, "POST", "/v1/appEventScreenshots").value(0)),
              json(R"({"data":{"type":"appEventScreenshots","attributes":{"fileName":"detail art.png","fileSize":3000,
                  "appEventAssetType":"EVENT_DETAILS_PAGE"},"relationships":{"appEventLocalization":{"data":{"type":"appEventLocalizations","id":"loc1"}}}}})"));
    const auto sent = uploadHost.requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].body + sent[1].body, png);
    EXPECT_FALSE(sent[0].hasHeader("Authorization"));
    EXPECT_EQ(jsonBody(requestsTo(asc, "PATCH", "/v1/appEventScreenshots/img1").value(0)),
              json(R"({"data":{"type":"appEventScreenshots","id":"img1","attributes":{"uploaded":true}}})"));
    EXPECT_EQ(model->status(), "Detail image uploaded.");
    ASSERT_TRUE(images.imageOf(EventImagesModel::Kind::detail));
    EXPECT_TRUE(images.imageOf(EventImagesModel::Kind::detail)->uploaded);
    EXPECT_FALSE(images.imageOf(EventImagesModel::Kind::card));
    EXPECT_FALSE(images.isLoading());
}

TEST_F(EventSheet, AFailedReservationSendsNoPartAndAPartOffHttpsIsRefused) {
    FakeServer uploadHost;
    uploadHost.on("PUT", "/part/1", FakeServer::text("", 200));
    const QString path = folder.path(QStringLiteral("card.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PNG");
    file.close();
    asc.on("GET", "/v1/appEvents/ev1/localizations", list("appEventLocalizations", {{"loc1", {{"locale", "en-US"}}}}));
    asc.on("GET", "/v1/appEventLocalizations/loc1/appEventScreenshots", list("appEventScreenshots", {}));
    asc.on("POST", "/v1/appEventScreenshots", failure(403));
    auto model = sheet(draft());
    awaitSync(model->loadLocalizations());
    EventImagesModel images(*model);
    awaitSync(images.upload(path, EventImagesModel::Kind::card));
    EXPECT_TRUE(model->status()->startsWith("Upload failed: App Store Connect answered HTTP 403 (Forbidden)"));
    EXPECT_EQ(uploadHost.count(), 0);

    // With the strict rule of the app, a plain-http part address is refused before sending.
    model->service().setAssetHosts(ASCService::AssetHosts::httpsOnly);
    const QJsonArray parts{QJsonObject{{"method", "PUT"}, {"url", uploadHost.url().toString() + "/part/1"}, {"offset", 0}, {"length", 3}}};
    asc.on("POST", "/v1/appEventScreenshots", document({{"data", resource("appEventScreenshots", "img2", {{"uploadOperations", parts}})}}, 201));
    awaitSync(images.upload(path, EventImagesModel::Kind::card));
    EXPECT_EQ(model->status(), "Upload failed: Upload chunk failed");
    EXPECT_EQ(uploadHost.count(), 0);
    EXPECT_TRUE(requestsTo(asc, "PATCH", "/v1/appEventScreenshots/img2").isEmpty());

    // A file that can't be read sends nothing.
    const int before = asc.count();
    awaitSync(images.upload(folder.path(QStringLiteral("missing.png")), EventImagesModel::Kind::card));
    EXPECT_TRUE(model->status()->startsWith("Upload failed: "));
    EXPECT_EQ(asc.count(), before);
}

TEST_F(EventSheet, TheScheduleTabStartsFromTheSchedulesTheEventWasListedWith) {
    auto attributes = event("Summer Cup", "DRAFT");
    attributes.insert("territorySchedules",
                      QJsonArray{QJsonObject{{"territories", QJsonArray{"USA", "CAN"}}, {"publishStart", "2027-01-05T14:00:00.000Z"},
                                             {"eventStart", "2027-01-06T14:00:00Z"}, {"eventEnd", "2027-01-10T14:00:00Z"}}});
    asc.on("GET", "/v1/apps/app1/appEvents", list("appEvents", {{"ev1", attributes}}));
    AppEventsModel events(store, asc.url(), clock);
    awaitSync(events.loadApps());
    ASSERT_EQ(events.events().size(), 1);
    const auto listed = events.events().first();
    ASSERT_EQ(listed.territorySchedules.size(), 1);
    EXPECT_EQ(listed.territorySchedules.first().territories, QStringList({"USA", "CAN"}));

    const auto draft = sheet(listed)->scheduleDraft();
    EXPECT_EQ(draft.selected, (QSet<QString>{"USA", "CAN"}));
    EXPECT_EQ(EventSchedule::instantText(draft.publishStart), "2027-01-05T14:00:00Z");

    // A schedule whose territories aren't all texts is an unreadable answer, not a crash.
    attributes.insert("territorySchedules", QJsonArray{QJsonObject{{"territories", QJsonArray{"USA", 7}}}});
    asc.on("GET", "/v1/apps/app1/appEvents", list("appEvents", {{"ev1", attributes}}));
    awaitSync(events.loadEvents());
    EXPECT_TRUE(events.status()->startsWith("Couldn't load events: "));
    EXPECT_EQ(events.events().size(), 1);
}
