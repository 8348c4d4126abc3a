// The push sheet's logic against a fake App Store Connect: targets, the
// row-by-row push with its decision tables and report lines, and the
// submission of the pushed version for review.
#include "ReviewSubmissionFake.h"
#include "SyncTestSupport.h"
#include "support/AppPickerChecks.h"

#include "listing/ASCSyncSheetModel.h"
#include "support/UnansweredWaits.h"
#include "connect/UnansweredWrite.h"

#include <atomic>

using namespace SyncTest;

namespace {

struct PushSheet : Fixture {
    MetadataDraft draft;
    std::unique_ptr<ASCSyncSheetModel> model;

    void SetUp() override {
        Fixture::SetUp();
        draft = addDraft(QStringLiteral("en-US"), QStringLiteral("Focus"));
        servePushAccount();
    }

    ASCSyncSheetModel &open() {
        model = std::make_unique<ASCSyncSheetModel>(store, draft.id, credentials, asc.url());
        awaitSync(model->loadApps());
        return *model;
    }
    void push() {
        asc.clear();
        awaitSync(model->push());
    }
    // A write held past a short write deadline goes unanswered; the reads keep their own deadline.
    void shortenDeadline() {
        ASCService::Limits limits;
        limits.writeDeadline = heldWriteDeadline;
        model->service().setLimits(limits);
    }
    // The app's review submissions as made, and versions that show v1.1 as
    // Waiting For Review once its submission was sent.
    std::shared_ptr<ReviewSubmissionFake> serveSubmissions() {
        auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
        asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [fake](const FakeServer::Request &) {
            const bool submitted = fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v-next"));
            return list(QStringLiteral("appStoreVersions"),
                        {version(QStringLiteral("v-live"), QStringLiteral("1.0"), QStringLiteral("READY_FOR_SALE")),
                         version(QStringLiteral("v-next"), QStringLiteral("1.1"),
                                 submitted ? QStringLiteral("WAITING_FOR_REVIEW") : QStringLiteral("PREPARE_FOR_SUBMISSION"))});
        });
        return fake;
    }
};

}

TEST_F(PushSheet, RowsAreTheDraftsOwnLocaleThenTheOthersByCode) {
    auto &sheet = *(model = std::make_unique<ASCSyncSheetModel>(store, draft.id, credentials, asc.url()));
    ASSERT_EQ(sheet.buildRows().size(), 1);
    EXPECT_EQ(sheet.buildRows().first().locale, QStringLiteral("en-US"));
    EXPECT_EQ(sheet.buildRows().first().name, QStringLiteral("Focus"));

    addLocale(draft, QStringLiteral("fr-FR"), QStringLiteral("Focus FR"));
    addLocale(draft, QStringLiteral("de-DE"));
    addLocale(draft, QStringLiteral("en-GB"));
    addLocale(draft, QStringLiteral("de-DE"), QStringLiteral("second de"));
    QStringList order;
    QStringList names;
    for (const auto &row : sheet.buildRows()) {
        order.append(row.locale);
        names.append(row.name);
    }
    EXPECT_EQ(order, (QStringList{"en-US", "de-DE", "de-DE", "en-GB", "fr-FR"}));
    EXPECT_EQ(names, (QStringList{"Focus", "", "second de", "", "Focus FR"}));   // a stable sort
    EXPECT_EQ(asc.count(), 0);   // building rows reads only the store
}

TEST_F(PushSheet, OpeningPreselectsTheDraftsAppAndAnEditableVersion) {
    // Without a bundle identifier on the draft the first app is taken.
    auto &first = open();
    EXPECT_EQ(first.selectedAppID(), QStringLiteral("app1"));
    EXPECT_EQ(first.versions().size(), 2);
    EXPECT_EQ(first.selectedVersionID(), QStringLiteral("v-next"));   // the first editable one
    EXPECT_EQ(first.appInfoID(), QStringLiteral("info1"));
    EXPECT_FALSE(first.isLoading());
    EXPECT_TRUE(first.canPush());
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions").first().pathAndQuery(),
              QByteArray("/v1/apps/app1/appStoreVersions?limit=10"));

    // A draft imported from the second app opens on it.
    draft.cachedBundleID = QStringLiteral("com.example.tides");
    ASSERT_FALSE(store.save(draft));
    auto &second = open();
    EXPECT_EQ(second.selectedAppID(), QStringLiteral("app2"));
    EXPECT_EQ(second.selectedVersionID(), QStringLiteral("t-live"));   // nothing editable: the first
    EXPECT_FALSE(second.selectedVersionIsEditable());
    EXPECT_EQ(ASCSyncSheetModel::stateWords(second.selectedVersion()->state), QStringLiteral("Ready For Sale"));
    EXPECT_EQ(second.appInfoID(), QStringLiteral("tinfo"));
}

TEST_F(PushSheet, TheAppInfoIsTheFirstLiveOrPendingOne) {
    const struct {
        QList<QPair<QString, QJsonObject>> infos;
        std::optional<QString> chosen;
    } cases[] = {
        {{appInfo("a", "READY_FOR_DISTRIBUTION"), appInfo("b", "PREPARE_FOR_SUBMISSION")}, QStringLiteral("a")},
        {{appInfo("a", "PREPARE_FOR_SUBMISSION"), appInfo("b", "READY_FOR_DISTRIBUTION")}, QStringLiteral("a")},
        {{appInfo("a", "REPLACED_WITH_NEW_INFO"), appInfo("b", "READY_FOR_DISTRIBUTION")}, QStringLiteral("b")},
        {{appInfo("a", "REPLACED_WITH_NEW_INFO"), appInfo("b", "WAITING_FOR_REVIEW")}, QStringLiteral("a")},
        {{}, std::nullopt},
    };
    for (const auto &c : cases) {
        asc.on("GET", "/v1/apps/app1/appInfos", list(QStringLiteral("appInfos"), c.infos));
        auto &sheet = open();
        EXPECT_EQ(sheet.appInfoID(), c.chosen);
        // Without an app info nothing could receive the names: no push.
        EXPECT_EQ(sheet.canPush(), c.chosen.has_value());
    }
}

TEST_F(PushSheet, ChoosingAnotherAppClearsEveryTargetAndDropsTheEarlierLoad) {
    auto &sheet = open();
    // The second app's versions arrive slowly; the user returns to the first meanwhile.
    auto slow = list(QStringLiteral("appStoreVersions"), {version(QStringLiteral("t-live"), QStringLiteral("3.0"), QStringLiteral("READY_FOR_SALE"))});
    slow.delay = std::chrono::milliseconds(400);
    asc.on("GET", "/v1/apps/app2/appStoreVersions", slow);

    auto toSecond = sheet.chooseApp(QStringLiteral("app2"));
    EXPECT_TRUE(sheet.versions().isEmpty());
    EXPECT_FALSE(sheet.selectedVersionID());
    EXPECT_FALSE(sheet.appInfoID());
    EXPECT_FALSE(sheet.canPush());
    EXPECT_TRUE(sheet.isLoading());

    // The placeholder: nothing is targeted, nothing loads.
    awaitSync(sheet.chooseApp(QString()));
    EXPECT_FALSE(sheet.selectedAppID());
    EXPECT_FALSE(sheet.canPush());
    EXPECT_FALSE(sheet.isLoading());

    awaitSync(sheet.chooseApp(QStringLiteral("app1")));
    awaitSync(std::move(toSecond));
    // The second app's late answer published nothing.
    EXPECT_EQ(sheet.selectedAppID(), QStringLiteral("app1"));
    EXPECT_EQ(sheet.selectedVersionID(), QStringLiteral("v-next"));
    EXPECT_EQ(sheet.appInfoID(), QStringLiteral("info1"));
    EXPECT_EQ(sheet.versions().size(), 2);
    EXPECT_FALSE(sheet.isLoading());
}

TEST_F(PushSheet, CanPushNeedsCredentialsTargetsAndAGroupThatSendsSomething) {
    auto &sheet = open();
    ASSERT_TRUE(sheet.canPush());
    sheet.setIncludeAppInfo(false);
    sheet.setIncludeVersion(false);
    EXPECT_FALSE(sheet.canPush());   // "What's New" alone
    sheet.setIncludeVersion(true);
    EXPECT_TRUE(sheet.canPush());
    sheet.chooseVersion(QString());
    EXPECT_FALSE(sheet.canPush());
    sheet.chooseVersion(QStringLiteral("v-live"));   // Ready For Sale: App Store Connect takes no changes to it
    EXPECT_FALSE(sheet.canPush());
    sheet.chooseVersion(QStringLiteral("v-next"));
    EXPECT_TRUE(sheet.canPush());
    clearCredentials();
    EXPECT_FALSE(sheet.canPush());
}

TEST_F(PushSheet, FailedLoadsSayWhyAndKeepTheEarlierTargets) {
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[]})", 401));
    auto &failed = open();
    EXPECT_EQ(failed.statusMessage(), QStringLiteral("App Store Connect answered HTTP 401 (Unauthorized)."));
    EXPECT_TRUE(failed.apps().isEmpty());
    EXPECT_FALSE(failed.isLoading());

    asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), {app(QStringLiteral("app1"), QStringLiteral("Focus"), QStringLiteral("com.example.focus"))}));
    asc.on("GET", "/v1/apps/app1/appInfos", FakeServer::json("", 500));
    auto &sheet = open();
    EXPECT_EQ(sheet.versions().size(), 2);   // the versions had arrived
    EXPECT_FALSE(sheet.appInfoID());
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("App Store Connect answered HTTP 500 (Internal Server Error)."));
    EXPECT_FALSE(sheet.canPush());
}

TEST_F(PushSheet, MissingCredentialsLoadNothing) {
    clearCredentials();
    auto &sheet = open();
    EXPECT_FALSE(sheet.hasCredentials());
    EXPECT_FALSE(sheet.canPush());
    EXPECT_EQ(asc.count(), 0);
    awaitSync(sheet.push());
    EXPECT_EQ(asc.count(), 0);
    EXPECT_FALSE(sheet.statusMessage());
}

TEST_F(PushSheet, EachRowTakesTheRequestsItsDecisionTableNames) {
    draft.subtitle = QString();
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    ASSERT_FALSE(store.save(draft));
    addLocale(draft, QStringLiteral("de-DE"), QStringLiteral("Fokus"), QStringLiteral("Ruhig"), QStringLiteral("Ruhige Sitzungen."));
    addLocale(draft, QStringLiteral("en-us"));                                        // no remote twin: codes match exactly
    addLocale(draft, QStringLiteral("es-ES"));                                        // remote twins, nothing to send
    addLocale(draft, QStringLiteral("fr-FR"), QString(), QStringLiteral("Calme"));    // a subtitle without a name
    addLocale(draft, QStringLiteral("it"), QStringLiteral("Fuoco"), {}, QStringLiteral("Testo"));   // its app info fails
    auto japanese = addLocale(draft, QStringLiteral("ja"));
    japanese.whatsNew = QStringLiteral("Fixes");
    ASSERT_FALSE(store.save(japanese));

    asc.on("GET", "/v1/appInfos/info1/appInfoLocalizations",
           list(QStringLiteral("appInfoLocalizations"), {localization("ai-en", "en-US"), localization("ai-es", "es-ES"),
                                                         localization("ai-it", "it"), localization("ai-en-2", "en-US")}));
    asc.on("GET", "/v1/appStoreVersions/v-next/appStoreVersionLocalizations",
           list(QStringLiteral("appStoreVersionLocalizations"), {localization("vl-en", "en-US"), localization("vl-es", "es-ES"),
                                                                 localization("vl-it", "it"), localization("vl-ja", "ja")}));
    asc.on("PATCH", "/v1/appInfoLocalizations/ai-en", FakeServer::json(R"({"data":{"type":"appInfoLocalizations","id":"ai-en"}})"));
    asc.on("PATCH", "/v1/appInfoLocalizations/ai-it", FakeServer::json(R"({"errors":[{"status":"409"}]})", 409));
    asc.on("PATCH", "/v1/appStoreVersionLocalizations/vl-en", FakeServer::json(R"({"data":{"type":"appStoreVersionLocalizations","id":"vl-en"}})"));
    asc.on("PATCH", "/v1/appStoreVersionLocalizations/vl-ja", FakeServer::json(R"({"data":{"type":"appStoreVersionLocalizations","id":"vl-ja"}})"));
    asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("ai-de")));
    asc.on("POST", "/v1/appStoreVersionLocalizations", created(QStringLiteral("appStoreVersionLocalizations"), QStringLiteral("vl-de")));

    auto &sheet = open();
    push();

    // The two lists were fetched, then the writes went out one row after another.
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/appInfos/info1/appInfoLocalizations").first().pathAndQuery(),
              QByteArray("/v1/appInfos/info1/appInfoLocalizations?limit=200"));
    EXPECT_EQ(writes(asc), (QList<QByteArray>{
                               "PATCH /v1/appInfoLocalizations/ai-en",               // en-US: name only
                               "PATCH /v1/appStoreVersionLocalizations/vl-en",      // en-US: description only
                               "POST /v1/appInfoLocalizations",                      // de-DE: new
                               "POST /v1/appStoreVersionLocalizations",              // de-DE: new
                               "PATCH /v1/appInfoLocalizations/ai-it",               // it: refused, its version skipped
                               "PATCH /v1/appStoreVersionLocalizations/vl-ja",      // ja: what's new only
                           }));
    const auto bodies = [&](const QByteArray &method, const QByteArray &path) {
        QList<QJsonObject> found;
        for (const auto &request : requestsTo(asc, method, path)) found.append(jsonBody(request));
        return found;
    };
    EXPECT_EQ(bodies("PATCH", "/v1/appInfoLocalizations/ai-en").first(),
              json(R"({"data":{"type":"appInfoLocalizations","id":"ai-en","attributes":{"name":"Focus"}}})"));
    EXPECT_EQ(bodies("PATCH", "/v1/appStoreVersionLocalizations/vl-en").first(),
              json(R"({"data":{"type":"appStoreVersionLocalizations","id":"vl-en","attributes":{"description":"Calm focus sessions."}}})"));
    EXPECT_EQ(bodies("POST", "/v1/appInfoLocalizations").first(),
              json(R"({"data":{"type":"appInfoLocalizations","attributes":{"locale":"de-DE","name":"Fokus","subtitle":"Ruhig"},
                       "relationships":{"appInfo":{"data":{"type":"appInfos","id":"info1"}}}}})"));
    EXPECT_EQ(bodies("POST", "/v1/appStoreVersionLocalizations").first(),
              json(R"({"data":{"type":"appStoreVersionLocalizations","attributes":{"locale":"de-DE","description":"Ruhige Sitzungen.",
                       "keywords":"","promotionalText":"","whatsNew":""},
                       "relationships":{"appStoreVersion":{"data":{"type":"appStoreVersions","id":"v-next"}}}}})"));
    EXPECT_EQ(bodies("PATCH", "/v1/appStoreVersionLocalizations/vl-ja").first(),
              json(R"({"data":{"type":"appStoreVersionLocalizations","id":"vl-ja","attributes":{"whatsNew":"Fixes"}}})"));

    const QMap<QString, QString> expected{
        {"en-US", "\u2713 app info \u00B7 \u2713 version"},
        {"de-DE", "\u2713 app info (new) \u00B7 \u2713 version (new)"},
        {"en-us", "no changes"},
        {"es-ES", "no changes"},
        {"fr-FR", "app info needs a name"},
        {"it", "\u2717 app info: App Store Connect answered HTTP 409 (Conflict)."},
        {"ja", "\u2713 version"},
    };
    EXPECT_EQ(sheet.report(), expected);
    // "it" keeps its old description (its app info was refused, so its texts weren't sent): nothing to submit yet.
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Done. Review the rows above; \u2713 means accepted by App Store Connect. Submit for "
                                                    "review is offered once App Store Connect holds every locale's version texts: push "
                                                    "again."));
    EXPECT_TRUE(sheet.didSyncOK());
    EXPECT_FALSE(sheet.canOfferSubmission());
    EXPECT_FALSE(sheet.isSyncing());
}

TEST_F(PushSheet, FieldGroupsDecideWhatTheVersionRequestCarries) {
    auto row = LocaleMetadata::create(QStringLiteral("de-DE"));
    row.draft = draft.id;
    row.appDescription = QStringLiteral("Text");
    row.keywords = QStringLiteral("fokus,timer");
    row.whatsNew = QStringLiteral("Neu");
    ASSERT_FALSE(store.insert(row));
    draft.appName = QString();   // the draft's own row sends nothing
    ASSERT_FALSE(store.save(draft));

    const struct {
        bool remote, includeVersion, includeWhatsNew;
        std::optional<const char *> body;   // the one version write, when any
        const char *line;
    } cases[] = {
        {true, true, true, R"({"data":{"type":"appStoreVersionLocalizations","id":"vl-de","attributes":{"description":"Text","keywords":"fokus,timer","whatsNew":"Neu"}}})", "\u2713 version"},
        {true, false, true, R"({"data":{"type":"appStoreVersionLocalizations","id":"vl-de","attributes":{"whatsNew":"Neu"}}})", "\u2713 version"},
        {true, true, false, R"({"data":{"type":"appStoreVersionLocalizations","id":"vl-de","attributes":{"description":"Text","keywords":"fokus,timer"}}})", "\u2713 version"},
        // A new localization carries all four texts, what's new whatever its toggle says.
        {false, true, false, R"({"data":{"type":"appStoreVersionLocalizations","attributes":{"locale":"de-DE","description":"Text","keywords":"fokus,timer","promotionalText":"","whatsNew":"Neu"},"relationships":{"appStoreVersion":{"data":{"type":"appStoreVersions","id":"v-next"}}}}})", "\u2713 version (new)"},
        // Only "What's New": a missing localization is not created.
        {false, false, true, std::nullopt, "no changes"},
    };
    auto &sheet = open();
    sheet.setIncludeAppInfo(false);
    asc.on("PATCH", "/v1/appStoreVersionLocalizations/vl-de", FakeServer::json(R"({"data":{"type":"appStoreVersionLocalizations","id":"vl-de"}})"));
    asc.on("POST", "/v1/appStoreVersionLocalizations", created(QStringLiteral("appStoreVersionLocalizations"), QStringLiteral("vl-de")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        asc.on("GET", "/v1/appStoreVersions/v-next/appStoreVersionLocalizations",
               list(QStringLiteral("appStoreVersionLocalizations"),
                    c.remote ? QList<QPair<QString, QJsonObject>>{localization("vl-de", "de-DE")} : QList<QPair<QString, QJsonObject>>{}));
        sheet.setIncludeVersion(c.includeVersion);
        sheet.setIncludeWhatsNew(c.includeWhatsNew);
        push();
        QList<FakeServer::Request> versionWrites;
        for (const auto &request : asc.requests())
            if (request.method != "GET") versionWrites.append(request);
        if (c.body) {
            ASSERT_EQ(versionWrites.size(), 1);
            EXPECT_EQ(jsonBody(versionWrites.first()), json(*c.body));
        } else {
            EXPECT_TRUE(versionWrites.isEmpty());
        }
        EXPECT_EQ(sheet.report().value(QStringLiteral("de-DE")), QString::fromUtf8(c.line));
        EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")), QStringLiteral("no changes"));
    }
}

TEST_F(PushSheet, APassWithoutAcceptedRequestsIsNoSuccess) {
    asc.on("GET", "/v1/appInfos/info1/appInfoLocalizations", list(QStringLiteral("appInfoLocalizations"), {localization("ai-en", "en-US")}));
    asc.on("PATCH", "/v1/appInfoLocalizations/ai-en", FakeServer::json(R"({"errors":[]})", 403));
    auto &sheet = open();
    push();
    EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")), QStringLiteral("\u2717 app info: App Store Connect answered HTTP 403 (Forbidden)."));
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Done. Review the rows above; \u2713 means accepted by App Store Connect."));
    EXPECT_FALSE(sheet.didSyncOK());
    EXPECT_FALSE(sheet.canOfferSubmission());

    // Nothing to send at all is no success either.
    asc.on("GET", "/v1/appInfos/info1/appInfoLocalizations", list(QStringLiteral("appInfoLocalizations"), {}));
    draft.appName = QString();
    ASSERT_FALSE(store.save(draft));
    push();
    EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")), QStringLiteral("no changes"));
    EXPECT_FALSE(sheet.didSyncOK());
    EXPECT_TRUE(writes(asc).isEmpty());
}

TEST_F(PushSheet, RowsWithTheSameCodeAreEachPushedAndTheLastLineStays) {
    addLocale(draft, QStringLiteral("en-US"), QStringLiteral("Focus again"));
    asc.on("POST", "/v1/appInfoLocalizations", QList<FakeServer::Response>{created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")),
                                                                           FakeServer::json(R"({"errors":[{"code":"ENTITY_ERROR"}]})", 409)});
    auto &sheet = open();
    push();
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appInfoLocalizations").size(), 2);
    EXPECT_EQ(sheet.report().size(), 1);
    EXPECT_TRUE(sheet.report().value(QStringLiteral("en-US")).startsWith(QStringLiteral("\u2717 app info: App Store Connect answered HTTP 409 (Conflict)")));
    EXPECT_TRUE(sheet.didSyncOK());   // the first row's create was accepted
}

TEST_F(PushSheet, AFailedPreFetchPushesNothingAndKeepsTheLastOutcome) {
    auto &sheet = open();
    asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
    push();
    ASSERT_TRUE(sheet.didSyncOK());

    asc.on("GET", "/v1/appStoreVersions/v-next/appStoreVersionLocalizations", FakeServer::json("gone", 404));
    push();
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Pre-fetch failed: App Store Connect answered HTTP 404 (Not Found)."));
    EXPECT_TRUE(sheet.report().isEmpty());
    EXPECT_TRUE(writes(asc).isEmpty());
    EXPECT_TRUE(sheet.didSyncOK());
    EXPECT_FALSE(sheet.isSyncing());
}

TEST_F(PushSheet, APushWithoutAnAppInfoChangesNothing) {
    asc.on("GET", "/v1/apps/app1/appInfos", list(QStringLiteral("appInfos"), {}));
    auto &sheet = open();
    ASSERT_TRUE(sheet.selectedVersionID());
    asc.clear();
    awaitSync(sheet.push());
    EXPECT_EQ(asc.count(), 0);
    EXPECT_FALSE(sheet.statusMessage());
    EXPECT_TRUE(sheet.report().isEmpty());
}

TEST_F(PushSheet, SubmissionIsOfferedOnlyForTheVersionJustPushed) {
    auto &sheet = open();
    EXPECT_FALSE(sheet.canOfferSubmission());   // before any push
    asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
    push();
    ASSERT_TRUE(sheet.didSyncOK());
    EXPECT_TRUE(sheet.canOfferSubmission());
    EXPECT_EQ(sheet.submissionMessage(),
              QStringLiteral("Sends v1.1 to Apple for review. Once submitted you can't make further metadata changes until it's reviewed or rejected."));

    // Another version, even an editable one, is not what was pushed.
    sheet.chooseVersion(QStringLiteral("v-live"));
    EXPECT_FALSE(sheet.canOfferSubmission());
    EXPECT_EQ(sheet.submissionMessage(), QStringLiteral("Sends v1.0 to Apple for review. Once submitted you can't make further metadata changes until it's reviewed or rejected."));
    asc.clear();
    awaitSync(sheet.submitForReview());
    EXPECT_EQ(asc.count(), 0);
    sheet.chooseVersion(QStringLiteral("v-next"));
    EXPECT_TRUE(sheet.canOfferSubmission());

    // Another app, and back: the pushed version was cleared with its list and comes back with it.
    awaitSync(sheet.chooseApp(QStringLiteral("app2")));
    EXPECT_FALSE(sheet.canOfferSubmission());
    awaitSync(sheet.chooseApp(QStringLiteral("app1")));
    EXPECT_TRUE(sheet.canOfferSubmission());
}

// A version App Store Connect takes no changes to (Waiting For Review, Ready
// For Sale, …) gets no push, so nothing to submit either, and says why.
TEST_F(PushSheet, AVersionThatTakesNoChangesIsOfferedNeitherPushNorSubmit) {
    for (const char *state : {"WAITING_FOR_REVIEW", "IN_REVIEW", "READY_FOR_SALE"}) {
        SCOPED_TRACE(state);
        asc.on("GET", "/v1/apps/app1/appStoreVersions",
               list(QStringLiteral("appStoreVersions"), {version(QStringLiteral("v-only"), QStringLiteral("1.2"), QString::fromLatin1(state))}));
        asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
        auto &sheet = open();
        ASSERT_EQ(sheet.selectedVersionID(), QStringLiteral("v-only"));
        EXPECT_FALSE(sheet.canPush());
        EXPECT_EQ(sheet.versionStateNote(), QStringLiteral("v1.2 is %1: App Store Connect doesn't take changes to it now. Pick a draft "
                                                           "version if available.")
                                                .arg(ASCSyncSheetModel::stateWords(QString::fromLatin1(state))));
        push();
        EXPECT_EQ(asc.count(), 0);
        EXPECT_FALSE(sheet.didSyncOK());
        EXPECT_FALSE(sheet.canOfferSubmission());
    }
}

// A refused submission says why and stays on offer; one that goes through
// reads the version's state back, and a version submitted is offered neither
// Push nor Submit again, the line under the version saying why.
TEST_F(PushSheet, SubmittingGoesThroughAReviewSubmissionAndSaysHowItWent) {
    asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {}));
    asc.on("POST", "/v1/reviewSubmissions", created(QStringLiteral("reviewSubmissions"), QStringLiteral("rs1")));
    asc.on("POST", "/v1/reviewSubmissionItems", created(QStringLiteral("reviewSubmissionItems"), QStringLiteral("it1")));
    asc.on("PATCH", "/v1/reviewSubmissions/rs1", FakeServer::json(R"({"errors":[{"detail":"not ready"}]})", 409));
    auto &sheet = open();
    push();
    asc.clear();
    awaitSync(sheet.submitForReview());
    // The conflict reads the state back: a draft still, so it wasn't submitted.
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Submit failed: App Store Connect answered HTTP 409 (Conflict).\nnot ready.\n"
                                                    "App Store Connect shows v1.1 as Prepare For Submission."));
    EXPECT_TRUE(sheet.canOfferSubmission());   // nothing went: it may be tried again
    EXPECT_EQ(writes(asc), (QList<QByteArray>{"POST /v1/reviewSubmissions", "POST /v1/reviewSubmissionItems", "PATCH /v1/reviewSubmissions/rs1"}));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/reviewSubmissions").first().pathAndQuery(),
              QByteArray("/v1/apps/app1/reviewSubmissions?filter[state]=READY_FOR_REVIEW&filter[platform]=IOS&limit=1"));
    EXPECT_EQ(jsonBody(requestsTo(asc, "POST", "/v1/reviewSubmissionItems").first())
                  .value("data").toObject().value("relationships").toObject().value("appStoreVersion").toObject(),
              json(R"({"data":{"type":"appStoreVersions","id":"v-next"}})"));

    const auto fake = serveSubmissions();
    asc.clear();
    auto running = sheet.submitForReview();
    EXPECT_TRUE(sheet.isSubmitting());
    awaitSync(std::move(running));
    EXPECT_FALSE(sheet.isSubmitting());
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Submitted for review. Track status in the Submissions tab."));
    EXPECT_EQ(writes(asc), (QList<QByteArray>{"POST /v1/reviewSubmissions", "POST /v1/reviewSubmissionItems", "PATCH /v1/reviewSubmissions/rs1"}));
    EXPECT_EQ(sheet.selectedVersion()->state, QStringLiteral("WAITING_FOR_REVIEW"));
    EXPECT_FALSE(sheet.canOfferSubmission());
    EXPECT_FALSE(sheet.canPush());
    EXPECT_EQ(sheet.versionStateNote(), QStringLiteral("v1.1 is Waiting For Review: App Store Connect doesn't take changes to it now. "
                                                       "Pick a draft version if available."));
    asc.clear();
    awaitSync(sheet.push());
    awaitSync(sheet.submitForReview());
    EXPECT_EQ(asc.count(), 0);
}

// A write of the push that App Store Connect took but never answered may
// have been saved: the push stops there (no later write, no second try of
// that one), the row and the status say that its outcome isn't known, and
// the localization is read back: the row then says whether App Store Connect
// holds what was sent.
TEST_F(PushSheet, AnUnansweredWriteStopsThePushAndIsReadBack) {
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    ASSERT_FALSE(store.save(draft));
    addLocale(draft, QStringLiteral("fr-FR"), QStringLiteral("Focus FR"), {}, QStringLiteral("Sessions calmes."));
    const QByteArray infos = "/v1/appInfos/info1/appInfoLocalizations";
    const QByteArray texts = "/v1/appStoreVersions/v-next/appStoreVersionLocalizations";
    const auto names = [](const QString &id, const QString &name) {
        return list(QStringLiteral("appInfoLocalizations"), {{id, attrs({{"locale", "en-US"}, {"name", name}})}});
    };
    const auto descriptions = [](const QString &id, const QJsonValue &description) {
        return list(QStringLiteral("appStoreVersionLocalizations"),
                    {{id, attrs({{"locale", "en-US"}, {"description", description}, {"keywords", QJsonValue()}})}});
    };
    const auto none = [](const QString &type) { return list(type, {}); };
    // fr-FR's version texts come after the write that went unanswered: never sent, so the version isn't offered for review.
    const QString stopped = QStringLiteral(" The push stopped there and sent nothing more.");
    const QString notOffered = QStringLiteral(" Submit for review is offered once App Store Connect holds every locale's version texts: "
                                              "push again.");
    const QString appInfoSaved = QStringLiteral("en-US's app info was saved: App Store Connect didn't answer, but holds what was sent.") +
                                 stopped + notOffered;
    // Not found after the quick reads isn't "not saved": the watch reads on.
    const QString keepsLooking = QStringLiteral(" yet; it may still appear. Tolvaren keeps looking until HH:MM.");
    const QString appInfoNotSaved = QStringLiteral("en-US's app info may have been saved: App Store Connect didn't answer.") + stopped +
                                    QStringLiteral(" App Store Connect doesn't show en-US's app info in Focus as sent") + keepsLooking;
    const QString versionSaved =
        QStringLiteral("en-US's version texts were saved: App Store Connect didn't answer, but holds what was sent.") + stopped + notOffered;
    const QString versionMayHave = QStringLiteral("en-US's version texts may have been saved: App Store Connect didn't answer.") + stopped;
    const QString versionNotSaved = versionMayHave + QStringLiteral(" App Store Connect doesn't show en-US's version texts of v1.1 in Focus as sent") + keepsLooking;
    const QString newVersionNotSaved = versionMayHave + QStringLiteral(" App Store Connect doesn't show en-US's new version texts of v1.1 in Focus") + keepsLooking;
    struct Case {
        const char *name;
        bool appInfo;                          // the write is the app info's; else the version's (app info off)
        QByteArray method, path;               // the write that goes unanswered
        QList<FakeServer::Response> listed;    // its list: before the push, then as read back
        QString report, status;
        bool succeeded;
    };
    const Case cases[] = {
        {"app info update, saved", true, "PATCH", "/v1/appInfoLocalizations/ai-en",
         {names("ai-en", "Old name"), names("ai-en", "Focus")},
         "\u2713 app info (read back after no answer)", appInfoSaved, true},
        {"app info update, not saved", true, "PATCH", "/v1/appInfoLocalizations/ai-en",
         {names("ai-en", "Old name")},
         "\u26A0 app info: may have been saved (App Store Connect didn't answer)", appInfoNotSaved, false},
        {"app info create, saved", true, "POST", "/v1/appInfoLocalizations",
         {none("appInfoLocalizations"), names("ai-new", "Focus")},
         "\u2713 app info (new, read back after no answer)", appInfoSaved, true},
        {"version update, not saved", false, "PATCH", "/v1/appStoreVersionLocalizations/vl-en",
         {descriptions("vl-en", "Old text.")},
         "\u26A0 version: may have been saved (App Store Connect didn't answer)", versionNotSaved, false},
        // A new localization's empty texts read back as null.
        {"version create, saved", false, "POST", "/v1/appStoreVersionLocalizations",
         {none("appStoreVersionLocalizations"), descriptions("vl-new", QStringLiteral("Calm focus sessions."))},
         "\u2713 version (new, read back after no answer)", versionSaved, true},
        {"version create, not saved", false, "POST", "/v1/appStoreVersionLocalizations",
         {none("appStoreVersionLocalizations")},
         "\u26A0 version: may have been saved (App Store Connect didn't answer)", newVersionNotSaved, false},
    };
    auto &sheet = open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        servePushAccount();
        asc.on(c.method, c.path, FakeServer::hungUp());
        asc.on("GET", c.appInfo ? infos : texts, c.listed);
        sheet.setIncludeAppInfo(c.appInfo);
        push();

        EXPECT_EQ(writes(asc), QList<QByteArray>{c.method + ' ' + c.path});   // once, and nothing after it
        EXPECT_EQ(requestsTo(asc, "GET", c.appInfo ? infos : texts).size(), 2);   // the pre-fetch and the read-back
        EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")), c.report);
        EXPECT_FALSE(sheet.report().contains(QStringLiteral("fr-FR")));
        EXPECT_EQ(untimed(sheet.statusMessage()), c.status);
        EXPECT_EQ(sheet.didSyncOK(), c.succeeded);
        EXPECT_FALSE(sheet.canOfferSubmission());
        EXPECT_FALSE(sheet.isSyncing());
        UnansweredWrite::Writes::instance().forgetAll();   // each case's write is its own
    }

    // Pushed again, the localization that was created after all is updated, not created twice.
    servePushAccount();
    asc.on("GET", infos, names("ai-new", "Focus"));
    asc.on("PATCH", "/v1/appInfoLocalizations/ai-new", FakeServer::json(R"({"data":{"type":"appInfoLocalizations","id":"ai-new"}})"));
    asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("ai-fr")));
    sheet.setIncludeAppInfo(true);
    sheet.setIncludeVersion(false);
    push();
    EXPECT_EQ(writes(asc), (QList<QByteArray>{"PATCH /v1/appInfoLocalizations/ai-new", "POST /v1/appInfoLocalizations"}));
    EXPECT_EQ(jsonBody(requestsTo(asc, "POST", "/v1/appInfoLocalizations").first())
                  .value("data").toObject().value("attributes").toObject().value("locale").toString(),
              QStringLiteral("fr-FR"));
}

// The read-back fails: the row keeps saying that the write may have been
// saved, the status adds why it couldn't be told, and nothing counts as accepted.
TEST_F(PushSheet, AFailedReadBackLeavesTheOutcomeUnknown) {
    asc.on("GET", "/v1/appInfos/info1/appInfoLocalizations",
           QList<FakeServer::Response>{list(QStringLiteral("appInfoLocalizations"), {}), FakeServer::json("", 500)});
    asc.on("POST", "/v1/appInfoLocalizations", FakeServer::hungUp());
    auto &sheet = open();
    push();
    EXPECT_EQ(writes(asc), QList<QByteArray>{"POST /v1/appInfoLocalizations"});
    EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")),
              QStringLiteral("\u26A0 app info: may have been saved (App Store Connect didn't answer)"));
    EXPECT_EQ(sheet.statusMessage(),
              QStringLiteral("en-US's app info may have been saved: App Store Connect didn't answer. The push stopped there and "
                             "sent nothing more. Couldn't read it back: App Store Connect answered HTTP 500 (Internal Server Error)."));
    EXPECT_FALSE(sheet.didSyncOK());
    EXPECT_FALSE(sheet.isSyncing());
}

// The credentials change while the unanswered write or its read-back is
// under way: the push ends as stopped, its row keeps "may have been saved",
// and nothing is read back with either account once the change is known.
TEST_F(PushSheet, AnAccountChangeDuringAnUnansweredWriteOrItsReadBackStopsThePush) {
    enum class Held { write, readBack };
    for (const Held held : {Held::write, Held::readBack}) {
        SCOPED_TRACE(held == Held::write ? "write" : "read-back");
        UnansweredWrite::Writes::instance().forgetAll();   // each case's create is its first
        credentials.setCredentials(testCredentials());
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        servePushAccount();
        const auto gate = std::make_shared<FakeServer::Gate>();
        auto hungUp = FakeServer::hungUp();
        auto readBack = list(QStringLiteral("appInfoLocalizations"), {localization("ai-en", "en-US")});
        (held == Held::write ? hungUp : readBack).gate = gate;
        asc.on("POST", "/v1/appInfoLocalizations", hungUp);
        asc.on("GET", "/v1/appInfos/info1/appInfoLocalizations",
               QList<FakeServer::Response>{list(QStringLiteral("appInfoLocalizations"), {}), readBack});
        auto &sheet = open();
        asc.clear();
        auto pushing = sheet.push();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        clearCredentials();
        sheet.clear();   // as the sheet does
        gate->open();
        awaitSync(std::move(pushing));

        EXPECT_EQ(writes(asc), QList<QByteArray>{"POST /v1/appInfoLocalizations"});
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/appInfos/info1/appInfoLocalizations").size(), held == Held::write ? 1 : 2);
        EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")),
                  QStringLiteral("\u26A0 app info: may have been saved (App Store Connect didn't answer) \u00B7 stopped: the "
                                 "credentials changed"));
        EXPECT_TRUE(sheet.statusMessage()->startsWith(QStringLiteral("The push stopped when the App Store Connect credentials changed.")));
        EXPECT_FALSE(sheet.isSyncing());
        EXPECT_FALSE(sheet.canOfferSubmission());
    }
}

// A step of the submission App Store Connect took but never answered: no
// later step is sent, and the version's state read back decides the line.
// Submitted: offered no more. Not shown yet: watched (Push waits), Submit
// offered, and the next press, answered yes, goes on from that step, so in
// all one submission, one item and one PATCH are sent.
TEST_F(PushSheet, AnUnansweredSubmissionStepIsReadBackFromTheVersionsState) {
    using Step = ReviewSubmissionFake::Step;
    const QString notSubmitted = QStringLiteral("App Store Connect doesn't show your submission of v1.1 of Focus yet; it may still appear. Tolvaren "
                                                "keeps looking until HH:MM.");
    const struct {
        const char *name;
        Step step;   // the one that goes unanswered
        QList<QByteArray> sent;
        QString status;
    } cases[] = {
        {"the submission's create", Step::create, {"POST /v1/reviewSubmissions"}, notSubmitted},
        {"its item", Step::addItem, {"POST /v1/reviewSubmissions", "POST /v1/reviewSubmissionItems"}, notSubmitted},
        {"the submit", Step::submit, {"POST /v1/reviewSubmissions", "POST /v1/reviewSubmissionItems", "PATCH /v1/reviewSubmissions/rs1"},
         QStringLiteral("v1.1 was submitted for review: App Store Connect didn't answer, but now shows it as Waiting For Review. "
                        "Track status in the Submissions tab.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        servePushAccount();
        asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
        const auto fake = serveSubmissions();
        fake->hangUpAfter(c.step);
        auto &sheet = open();
        push();
        ASSERT_TRUE(sheet.canSubmit());
        asc.clear();
        awaitSync(sheet.submitForReview());

        EXPECT_EQ(writes(asc), c.sent);
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions").size(), 1);
        EXPECT_EQ(untimed(sheet.statusMessage()), c.status);
        EXPECT_FALSE(sheet.isSubmitting());
        const bool went = c.step == Step::submit;
        EXPECT_EQ(sheet.selectedVersion()->state, went ? QStringLiteral("WAITING_FOR_REVIEW") : QStringLiteral("PREPARE_FOR_SUBMISSION"));
        EXPECT_EQ(sheet.canOfferSubmission(), !went);
        EXPECT_FALSE(sheet.canPush());   // submitted, or its submission watched
        if (went) continue;

        resend.asked.clear();
        awaitSync(sheet.submitForReview());
        EXPECT_EQ(resend.asked.size(), 1);
        EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Submitted for review. Track status in the Submissions tab."));
        EXPECT_EQ(fake->submissions(), 1);
        EXPECT_EQ(fake->sent(Step::addItem), 1);
        EXPECT_EQ(fake->sent(Step::submit), 1);
        EXPECT_FALSE(sheet.canOfferSubmission());
    }

    // The read-back fails: the outcome stays unknown, and the offer with it.
    servePushAccount();
    const auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
    fake->hangUpAfter(Step::submit);
    const auto reads = std::make_shared<std::atomic_int>(0);
    asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [reads](const FakeServer::Request &) {
        if ((*reads)++ > 0) return FakeServer::json("", 503);   // the read after the submission
        return list(QStringLiteral("appStoreVersions"), {version(QStringLiteral("v-next"), QStringLiteral("1.1"), QStringLiteral("PREPARE_FOR_SUBMISSION"))});
    });
    auto &sheet = open();
    push();
    awaitSync(sheet.submitForReview());
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("v1.1 may have been submitted for review: App Store Connect didn't answer. Couldn't "
                                                    "read its state back: App Store Connect answered HTTP 503 (Service Unavailable)."));
    EXPECT_TRUE(sheet.canOfferSubmission());
}

// A step of the submission answered 502 or 408 after App Store Connect made
// it, and the version still a draft when read back: the line the watch starts
// on names that answer, as the line before it did; nothing more was sent.
TEST_F(PushSheet, ASubmissionStepAnswered5xxAndNotShownNamesTheAnswerWhileWatched) {
    using Step = ReviewSubmissionFake::Step;
    const struct {
        int status;
        const char *answer;
    } answers[] = {{502, "App Store Connect answered HTTP 502 (Bad Gateway)"}, {408, "App Store Connect answered HTTP 408 (Request Timeout)"}};
    for (const Step step : {Step::create, Step::addItem}) {
        for (const auto &a : answers) {
            SCOPED_TRACE(QStringLiteral("step %1, HTTP %2").arg(int(step)).arg(a.status).toStdString());
            UnansweredWrite::Writes::instance().forgetAll();   // each case as the account's first submission
            servePushAccount();
            asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
            const auto fake = serveSubmissions();
            fake->answerAfter(step, a.status);
            auto &sheet = open();
            push();
            ASSERT_TRUE(sheet.canSubmit());
            awaitSync(sheet.submitForReview());
            EXPECT_EQ(untimed(sheet.statusMessage()),
                      QString::fromUtf8(a.answer) + QStringLiteral(", and doesn't show your submission of v1.1 of Focus yet; it may still appear. "
                                                                   "Tolvaren keeps looking until HH:MM."));
            EXPECT_EQ(fake->submissions(), 1);
            EXPECT_EQ(fake->sent(Step::submit), 0);
            EXPECT_TRUE(sheet.canOfferSubmission());
        }
    }
}

// Submit for review goes with the texts App Store Connect holds: it is
// offered only when every version text the push sent is there (answered, or
// read back after no answer), never after a push that left one unsaved.
TEST_F(PushSheet, SubmitIsOfferedOnlyWhenTheVersionHoldsEveryTextThePushSent) {
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    ASSERT_FALSE(store.save(draft));
    addLocale(draft, QStringLiteral("fr-FR"), QStringLiteral("Focus FR"));   // a name only: app info, no version texts
    const QByteArray texts = "/v1/appStoreVersions/v-next/appStoreVersionLocalizations";
    const auto refused = FakeServer::json(R"({"errors":[{"status":"409"}]})", 409);
    const auto held = list(QStringLiteral("appStoreVersionLocalizations"),
                           {{QStringLiteral("vl-new"), attrs({{"locale", "en-US"}, {"description", "Calm focus sessions."}})}});
    const auto none = list(QStringLiteral("appStoreVersionLocalizations"), {});
    const QString notOffered = QStringLiteral(" Submit for review is offered once App Store Connect holds every locale's version texts: "
                                              "push again.");
    const struct {
        const char *name;
        QList<FakeServer::Response> appInfo;   // en-US's, then fr-FR's
        FakeServer::Response versionTexts;     // en-US's
        QList<FakeServer::Response> listed;    // en-US's version texts before the push, then as read back
        bool offered;
        QString status;
    } cases[] = {
        {"all answered", {created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1"))},
         created(QStringLiteral("appStoreVersionLocalizations"), QStringLiteral("vl-new")), {none}, true,
         QStringLiteral("Done. Review the rows above; \u2713 means accepted by App Store Connect.")},
        {"the texts refused", {created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1"))}, refused, {none}, false,
         QStringLiteral("Done. Review the rows above; \u2713 means accepted by App Store Connect.") + notOffered},
        {"the texts never sent: their row's app info refused",
         {refused, created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1"))},
         created(QStringLiteral("appStoreVersionLocalizations"), QStringLiteral("vl-new")), {none}, false,
         QStringLiteral("Done. Review the rows above; \u2713 means accepted by App Store Connect.") + notOffered},
        {"the texts unanswered, read back saved", {created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1"))},
         FakeServer::hungUp(), {none, held}, true,
         QStringLiteral("en-US's version texts were saved: App Store Connect didn't answer, but holds what was sent. The push stopped "
                        "there and sent nothing more.")},
        {"the texts unanswered, read back not saved", {created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1"))},
         FakeServer::hungUp(), {none}, false,
         QStringLiteral("en-US's version texts may have been saved: App Store Connect didn't answer. The push stopped there and sent "
                        "nothing more. App Store Connect doesn't show en-US's new version texts of v1.1 in Focus yet; it may still appear. Tolvaren keeps "
                        "looking until HH:MM.") + notOffered},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        servePushAccount();
        asc.on("POST", "/v1/appInfoLocalizations", c.appInfo);
        asc.on("POST", "/v1/appStoreVersionLocalizations", c.versionTexts);
        asc.on("GET", texts, c.listed);
        auto &sheet = open();
        push();
        EXPECT_TRUE(sheet.didSyncOK());
        EXPECT_EQ(sheet.canOfferSubmission(), c.offered);
        EXPECT_EQ(untimed(sheet.statusMessage()), c.status);
        if (c.offered) continue;
        asc.clear();
        awaitSync(sheet.submitForReview());
        EXPECT_EQ(asc.count(), 0);
    }
}

// A write of the push that App Store Connect makes after the deadline: while
// the read-back doesn't find it the line says it isn't saved yet (and Push
// waits), a later read finds it and settles the line. The lines say what they
// wait for, and "in time" when the deadline passed.
TEST_F(PushSheet, AWriteMadeAfterTheDeadlineIsReadAgainUntilItShows) {
    UnansweredWrite::setWaits({4, std::chrono::milliseconds(20)});
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    ASSERT_FALSE(store.save(draft));
    draft.appName = QString();   // the version's texts only
    ASSERT_FALSE(store.save(draft));
    const QByteArray texts = "/v1/appStoreVersions/v-next/appStoreVersionLocalizations";
    const auto written = std::make_shared<FakeServer::Gate>();   // the PATCH, answered only when the test ends
    auto unanswered = FakeServer::json(R"({"data":{"type":"appStoreVersionLocalizations","id":"vl-en"}})");
    unanswered.gate = written;
    asc.on("PATCH", "/v1/appStoreVersionLocalizations/vl-en", unanswered);
    const auto thirdRead = std::make_shared<FakeServer::Gate>();
    const auto reads = std::make_shared<std::atomic_int>(0);
    asc.onHandler("GET", texts, [reads, thirdRead](const FakeServer::Request &) {
        const int read = ++*reads;   // 1: the pre-fetch, 2: the first read-back, 3: the next one
        auto answer = list(QStringLiteral("appStoreVersionLocalizations"),
                           {{QStringLiteral("vl-en"), attrs({{"locale", "en-US"}, {"description", read >= 3 ? "Calm focus sessions." : "Old."}})}});
        if (read == 3) answer.gate = thirdRead;
        return answer;
    });
    auto &sheet = *(model = std::make_unique<ASCSyncSheetModel>(store, draft.id, credentials, asc.url()));
    ASCService::Limits limits;
    limits.writeDeadline = heldWriteDeadline;
    sheet.service().setLimits(limits);
    awaitSync(sheet.loadApps());
    asc.clear();
    auto pushing = sheet.push();
    ASSERT_TRUE(QTest::qWaitFor([&] { return written->waiting() == 1; }, patientMs));
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Sending en-US's version texts\u2026 App Store Connect may take up to 30 seconds to answer."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return thirdRead->waiting() == 1; }, patientMs));
    EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")),
              QStringLiteral("\u26A0 version: may have been saved (App Store Connect didn't answer in time)"));
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("en-US's version texts aren't saved yet: App Store Connect didn't answer in time, and "
                                                    "doesn't hold what was sent. It may still be making the change; reading again in 1 "
                                                    "second. The push stopped there and sent nothing more."));
    EXPECT_TRUE(sheet.isSyncing());
    EXPECT_FALSE(sheet.canPush());
    awaitSync(sheet.push());   // pressed meanwhile: nothing goes
    thirdRead->open();
    awaitSync(std::move(pushing));
    written->open();

    EXPECT_EQ(writes(asc), QList<QByteArray>{"PATCH /v1/appStoreVersionLocalizations/vl-en"});
    EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")), QStringLiteral("\u2713 version (read back after no answer)"));
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("en-US's version texts were saved: App Store Connect didn't answer in time, but holds "
                                                    "what was sent. The push stopped there and sent nothing more."));
    EXPECT_TRUE(sheet.canOfferSubmission());
}

// The submission's last step, made after the deadline: the sheet reads the
// version's state again while it isn't submitted yet, and Submit, pressed in
// between, sends nothing; once the state shows Waiting For Review the line
// says it was submitted and the version is offered neither Push nor Submit.
TEST_F(PushSheet, ASubmissionMadeAfterTheDeadlineIsReadAgainAndNeverSentTwice) {
    using Step = ReviewSubmissionFake::Step;
    UnansweredWrite::setWaits({4, std::chrono::milliseconds(20)});
    asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
    const auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
    fake->holdThenApply(Step::submit);
    const auto gate = std::make_shared<FakeServer::Gate>();
    const auto reads = std::make_shared<std::atomic_int>(0);
    asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [fake, gate, reads](const FakeServer::Request &) {
        const int read = ++*reads;   // 1: the sheet's load, 2: the first read-back, 3: the next one
        if (read == 3) fake->applyHeld();
        const bool submitted = fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v-next"));
        auto answer = list(QStringLiteral("appStoreVersions"),
                           {version(QStringLiteral("v-next"), QStringLiteral("1.1"),
                                    submitted ? QStringLiteral("WAITING_FOR_REVIEW") : QStringLiteral("PREPARE_FOR_SUBMISSION"))});
        if (read == 3) answer.gate = gate;
        return answer;
    });
    auto &sheet = open();
    shortenDeadline();
    push();
    ASSERT_TRUE(awaitSync(sheet.prepareSubmission()));
    auto submitting = sheet.submitForReview();
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Submitting v1.1 of Focus for review\u2026 App Store Connect may take up to 30 seconds to answer."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("v1.1 isn't submitted yet: App Store Connect didn't answer in time, and shows it as "
                                                    "Prepare For Submission. It may still be making the change; reading again in 1 second."));
    EXPECT_FALSE(sheet.canSubmit());
    // Nor is a push: its writes would go to the version being submitted.
    EXPECT_FALSE(sheet.canPush());
    const int sent = asc.count();
    awaitSync(sheet.submitForReview());
    awaitSync(sheet.push());
    EXPECT_EQ(asc.count(), sent);
    gate->open();
    awaitSync(std::move(submitting));

    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("v1.1 was submitted for review: App Store Connect didn't answer in time, but now shows "
                                                    "it as Waiting For Review. Track status in the Submissions tab."));
    EXPECT_FALSE(sheet.canOfferSubmission());
    EXPECT_FALSE(sheet.canPush());
    EXPECT_EQ(fake->submissions(), 1);
    EXPECT_EQ(fake->sent(Step::submit), 1);
}

// The submission's last step, made only after the quick reads ran out: the
// line says App Store Connect doesn't show it yet and Push stays off while it
// is watched; Submit pressed meanwhile reads the state first, asks, and "No"
// sends nothing. Once it lands the watch takes it up: the line says so and
// the version is shown submitted, with one submission and one PATCH in all.
TEST_F(PushSheet, ASubmissionMadeInsideTheWatchIsTakenUpAndNeverSentAgainUnasked) {
    using Step = ReviewSubmissionFake::Step;
    UnansweredWaits waiting(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::milliseconds(20));
    asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
    const auto fake = serveSubmissions();
    fake->holdThenApply(Step::submit);
    auto &sheet = open();
    shortenDeadline();
    push();
    ASSERT_TRUE(awaitSync(sheet.prepareSubmission()));
    awaitSync(sheet.submitForReview());
    EXPECT_EQ(untimed(sheet.statusMessage()), QStringLiteral("App Store Connect doesn't show your submission of v1.1 of Focus yet; it may still "
                                                             "appear. Tolvaren keeps looking until HH:MM."));
    EXPECT_TRUE(sheet.canSubmit());
    EXPECT_FALSE(sheet.canPush());   // its writes would go to the version being submitted

    ResendAnswers no(false);
    ASSERT_TRUE(awaitSync(sheet.prepareSubmission()));
    awaitSync(sheet.submitForReview());
    ASSERT_EQ(no.asked.size(), 1);
    EXPECT_EQ(no.asked.first().title, QStringLiteral("Send again?"));
    EXPECT_EQ(no.asked.first().text, QStringLiteral("App Store Connect never confirmed your first attempt to submit v1.1 of Focus for review. If it "
                                                    "arrived, sending it again asks for the same change once more, and App Store Connect "
                                                    "may refuse it. Send it again?"));
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("Nothing was sent: your first attempt to submit v1.1 of Focus for review may still arrive."));
    EXPECT_EQ(fake->sent(Step::submit), 1);
    EXPECT_FALSE(sheet.canPush());

    ASSERT_TRUE(fake->applyHeld());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.selectedVersion()->state == QStringLiteral("WAITING_FOR_REVIEW"); }, patientMs));
    EXPECT_EQ(sheet.statusMessage(), QStringLiteral("App Store Connect shows your submission of v1.1 of Focus now. Track status in the Submissions tab."));
    EXPECT_FALSE(sheet.canOfferSubmission());
    EXPECT_EQ(fake->submissions(), 1);
    EXPECT_EQ(fake->sent(Step::addItem), 1);
    EXPECT_EQ(fake->sent(Step::submit), 1);
}

// A localization create App Store Connect makes only after the quick reads:
// watched, and the next push, whose read before it still doesn't list the
// locale, asks before creating it again; "No" sends nothing. Once it lands
// the line says so, and the push after that updates it (the same texts
// again need no question), never creating a second one.
TEST_F(PushSheet, ALocalizationCreateMadeInsideTheWatchIsAskedAboutBeforeASecondCreate) {
    UnansweredWaits waiting(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::milliseconds(20));
    const auto landed = std::make_shared<std::atomic_bool>(false);
    asc.onHandler("GET", "/v1/appInfos/info1/appInfoLocalizations", [landed](const FakeServer::Request &) {
        if (!*landed) return list(QStringLiteral("appInfoLocalizations"), {});
        return list(QStringLiteral("appInfoLocalizations"), {{QStringLiteral("ai-new"), attrs({{"locale", "en-US"}, {"name", "Focus"}})}});
    });
    asc.on("POST", "/v1/appInfoLocalizations", FakeServer::hungUp());
    asc.on("PATCH", "/v1/appInfoLocalizations/ai-new", FakeServer::json(R"({"data":{"type":"appInfoLocalizations","id":"ai-new"}})"));
    auto &sheet = open();
    sheet.setIncludeVersion(false);
    push();
    EXPECT_EQ(untimed(sheet.statusMessage()), QStringLiteral("en-US's app info may have been saved: App Store Connect didn't answer. The push "
                                                             "stopped there and sent nothing more. App Store Connect doesn't show en-US's new "
                                                             "app info in Focus yet; it may still appear. Tolvaren keeps looking until HH:MM."));

    ResendAnswers no(false);
    push();
    ASSERT_EQ(no.asked.size(), 1);
    EXPECT_EQ(no.asked.first().text, QStringLiteral("App Store Connect never confirmed your first attempt to create en-US's app info in Focus. If it "
                                                    "arrived, sending it again asks for the same change once more, and App Store Connect may "
                                                    "refuse it. Send it again?"));
    EXPECT_EQ(writes(asc), QList<QByteArray>{});
    EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")),
              QStringLiteral("\u26A0 app info: Nothing was sent: your first attempt to create en-US's app info in Focus may still arrive."));

    *landed = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheet.statusMessage() == QStringLiteral("App Store Connect shows en-US's new app info in Focus now. Push again to go on from there."); },
        patientMs));
    push();
    EXPECT_EQ(no.asked.size(), 1);
    EXPECT_EQ(writes(asc), QList<QByteArray>{"PATCH /v1/appInfoLocalizations/ai-new"});
}

// A localization create left unconfirmed lands while the question before a
// second create stands: the yes reads the list once more, finds it, and
// updates it with the row's texts; nothing is created a second time.
TEST_F(PushSheet, ALocalizationCreateThatLandsWhileAskedIsUpdatedNotCreatedAgain) {
    struct Case {
        const char *name;
        bool appInfo;
        QByteArray list, create, update;
        QString listType, landedID, result;
    };
    const Case cases[] = {
        {"app info", true, "/v1/appInfos/info1/appInfoLocalizations", "/v1/appInfoLocalizations", "/v1/appInfoLocalizations/ai-new",
         QStringLiteral("appInfoLocalizations"), QStringLiteral("ai-new"),
         QStringLiteral("\u2713 app info (your first attempt arrived meanwhile: App Store Connect shows it, so it wasn't created again)")},
        {"version", false, "/v1/appStoreVersions/v-next/appStoreVersionLocalizations", "/v1/appStoreVersionLocalizations",
         "/v1/appStoreVersionLocalizations/vl-new", QStringLiteral("appStoreVersionLocalizations"), QStringLiteral("vl-new"),
         QStringLiteral("\u2713 version (your first attempt arrived meanwhile: App Store Connect shows it, so it wasn't created again)")},
    };
    draft = addDraft(QStringLiteral("en-US"), QStringLiteral("Focus"), {}, QStringLiteral("Deep work."));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UnansweredWaits waiting(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::minutes(5));
        const auto landed = std::make_shared<std::atomic_bool>(false);
        const QString listType = c.listType, landedID = c.landedID;
        asc.onHandler("GET", c.list, [landed, listType, landedID](const FakeServer::Request &) {
            if (!*landed) return list(listType, {});
            return list(listType, {{landedID, attrs({{"locale", "en-US"}, {"name", "Focus"}, {"description", "Deep work."}})}});
        });
        asc.on("POST", c.create, FakeServer::hungUp());
        asc.on("PATCH", c.update, FakeServer::json(QStringLiteral(R"({"data":{"type":"%1","id":"%2"}})").arg(listType, landedID).toUtf8()));
        auto &sheet = open();
        sheet.setIncludeAppInfo(c.appInfo);
        sheet.setIncludeVersion(!c.appInfo);
        push();
        ASSERT_EQ(writes(asc), QList<QByteArray>{"POST " + c.create});

        ResendAnswers yes(true);
        yes.whileAsked = [landed] { *landed = true; };   // the first attempt lands while the question stands
        push();
        ASSERT_EQ(yes.asked.size(), 1);
        EXPECT_EQ(yes.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("create en-US's ") +
                                                                          (c.appInfo ? QStringLiteral("app info in Focus") : QStringLiteral("version texts of v1.1 in Focus")),
                                                                          UnansweredWrite::Repeat::changesNothing)
                                              .text);
        EXPECT_EQ(writes(asc), QList<QByteArray>{"PATCH " + c.update});
        EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")), c.result);
        const QString account = UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID());
        EXPECT_FALSE(UnansweredWrite::Writes::instance().unconfirmed(
            account, (c.appInfo ? QStringLiteral("app-info-localization:info1/") : QStringLiteral("version-localization:v-next/")) +
                         QStringLiteral("en-US")));
    }
}

// A write of the push left unanswered (a localization's create, a
// submission): a sheet opened later says it while it is watched and follows
// the watch's find (for the app shown only); one kept over a quit is said by
// the sheet opened after the start.
TEST_F(PushSheet, ASheetOpenedLaterSaysTheHeldWritesOfItsApp) {
    using Step = ReviewSubmissionFake::Step;
    const struct {
        const char *name;
        bool submission;
        bool relaunched;   // else it lands while the later sheet is open
        QString what;
    } cases[] = {
        {"a create that lands late", false, false, QStringLiteral("en-US's new app info in Focus")},
        {"a create kept over a quit", false, true, QStringLiteral("en-US's new app info in Focus")},
        {"a submission that lands late", true, false, QStringLiteral("your submission of v1.1 of Focus")},
        {"a submission kept over a quit", true, true, QStringLiteral("your submission of v1.1 of Focus")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UnansweredWaits waiting(1, std::chrono::milliseconds(0), std::chrono::minutes(10),
                                c.relaunched ? std::chrono::milliseconds(std::chrono::minutes(5)) : std::chrono::milliseconds(20));
        servePushAccount();
        const auto fake = serveSubmissions();
        const auto landed = std::make_shared<std::atomic_bool>(false);
        if (c.submission) {
            asc.on("POST", "/v1/appInfoLocalizations", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("n1")));
            fake->holdThenApply(Step::submit);
        } else {
            asc.on("POST", "/v1/appInfoLocalizations", FakeServer::hungUp());
            asc.onHandler("GET", "/v1/appInfos/info1/appInfoLocalizations", [landed](const FakeServer::Request &) {
                if (!*landed) return list(QStringLiteral("appInfoLocalizations"), {});
                return list(QStringLiteral("appInfoLocalizations"), {{QStringLiteral("ai-new"), attrs({{"locale", "en-US"}, {"name", "Focus"}})}});
            });
        }
        open().setIncludeVersion(false);
        shortenDeadline();
        push();
        if (c.submission) {
            ASSERT_TRUE(awaitSync(model->prepareSubmission()));
            awaitSync(model->submitForReview());
        }
        ASSERT_TRUE(model->statusMessage().value_or(QString()).contains(notShownYet(c.what)))
            << model->statusMessage().value_or(QString()).toStdString();

        if (c.relaunched) {
            model.reset();
            EXPECT_TRUE(relaunchWrites().isEmpty());
            EXPECT_EQ(open().statusMessage(), QStringLiteral("App Store Connect didn't show ") + c.what +
                                                  QStringLiteral(" before Tolvaren last closed; the next press reads first and asks before "
                                                                 "sending it again."));
        } else {
            // Opened again (the first sheet closed): the line says the write as it stands, then the watch's find.
            auto &later = open();
            EXPECT_TRUE(says(later.statusMessage(), notShownYet(c.what))) << later.statusMessage().value_or(QString()).toStdString();
            if (c.submission) {
                ASSERT_TRUE(fake->applyHeld());
            }
            *landed = true;
            const QString found = QStringLiteral("App Store Connect shows ") + c.what + QStringLiteral(" now.");
            ASSERT_TRUE(QTest::qWaitFor([&] { return later.statusMessage() == found; }, patientMs))
                << later.statusMessage().value_or(QString()).toStdString();
        }
        awaitSync(model->chooseApp(QStringLiteral("app2")));
        EXPECT_EQ(model->statusMessage(), std::nullopt);
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appInfoLocalizations").size(), 1);
        EXPECT_EQ(fake->sent(Step::submit), c.submission ? 1 : 0);
    }
}

// A write of the push answered 500, 502, 503 or 504 after App Store Connect
// made it: the push stops there and reads the localization back, which holds
// what was sent, so it is said saved; nothing of it is left to ask about, and
// the next push updates what was made instead of creating it a second time.
TEST_F(PushSheet, AWriteAnswered5xxAfterItWasMadeIsReadBackAndSaidSaved) {
    draft.appDescription = QStringLiteral("Calm focus sessions.");
    ASSERT_FALSE(store.save(draft));
    const QByteArray infos = "/v1/appInfos/info1/appInfoLocalizations";
    const QByteArray texts = "/v1/appStoreVersions/v-next/appStoreVersionLocalizations";
    const auto names = [](const QString &id, const QString &name) {
        return list(QStringLiteral("appInfoLocalizations"), {{id, attrs({{"locale", "en-US"}, {"name", name}})}});
    };
    const auto descriptions = [](const QString &id, const QString &description) {
        return list(QStringLiteral("appStoreVersionLocalizations"), {{id, attrs({{"locale", "en-US"}, {"description", description}})}});
    };
    const QString stopped = QStringLiteral(" The push stopped there and sent nothing more.");
    const QString notOffered = QStringLiteral(" Submit for review is offered once App Store Connect holds every locale's version texts: "
                                              "push again.");
    const struct {
        const char *name;
        bool appInfo;   // the write is the app info's; else the version's (app info off)
        QByteArray method, path;
        int status;
        const char *said;
        QList<FakeServer::Response> listed;   // its list before the push, then as read back
        QString report;
    } cases[] = {
        {"app info create, 500", true, "POST", "/v1/appInfoLocalizations", 500, "HTTP 500 (Internal Server Error)",
         {list(QStringLiteral("appInfoLocalizations"), {}), names("ai-new", "Focus")}, "\u2713 app info (new, read back after HTTP 500)"},
        {"version create, 502", false, "POST", "/v1/appStoreVersionLocalizations", 502, "HTTP 502 (Bad Gateway)",
         {list(QStringLiteral("appStoreVersionLocalizations"), {}), descriptions("vl-new", "Calm focus sessions.")},
         "\u2713 version (new, read back after HTTP 502)"},
        {"app info update, 503", true, "PATCH", "/v1/appInfoLocalizations/ai-en", 503, "HTTP 503 (Service Unavailable)",
         {names("ai-en", "Old name"), names("ai-en", "Focus")}, "\u2713 app info (read back after HTTP 503)"},
        {"version update, 504", false, "PATCH", "/v1/appStoreVersionLocalizations/vl-en", 504, "HTTP 504 (Gateway Timeout)",
         {descriptions("vl-en", "Old text."), descriptions("vl-en", "Calm focus sessions.")}, "\u2713 version (read back after HTTP 504)"},
    };
    auto &sheet = open();
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        servePushAccount();
        asc.on(c.method, c.path, FakeServer::json(R"({"errors":[{"status":"5xx"}]})", c.status));
        asc.on("GET", c.appInfo ? infos : texts, c.listed);
        for (const char *made : {"/v1/appInfoLocalizations/ai-new", "/v1/appStoreVersionLocalizations/vl-new"})
            asc.on("PATCH", made, FakeServer::json(R"({"data":{"type":"localizations","id":"made"}})"));
        sheet.setIncludeAppInfo(c.appInfo);
        push();

        EXPECT_EQ(writes(asc), QList<QByteArray>{c.method + ' ' + c.path});
        EXPECT_EQ(sheet.report().value(QStringLiteral("en-US")), c.report);
        EXPECT_EQ(sheet.statusMessage(), (c.appInfo ? QStringLiteral("en-US's app info was saved: ") : QStringLiteral("en-US's version texts were saved: ")) +
                                             QStringLiteral("App Store Connect answered ") + QLatin1String(c.said) +
                                             QStringLiteral(", but holds what was sent.") + stopped + (c.appInfo ? notOffered : QString()));
        const auto keys = UnansweredWrite::Writes::instance().keys(account);
        EXPECT_TRUE(std::none_of(keys.cbegin(), keys.cend(), [&](const QString &key) {
            return UnansweredWrite::Writes::instance().unconfirmed(account, key);
        }));

        // Pushed again: what was made is updated, never created again, and nothing is asked.
        resend.asked.clear();
        push();
        EXPECT_TRUE(resend.asked.isEmpty());
        EXPECT_FALSE(writes(asc).contains("POST " + c.path));
        UnansweredWrite::Writes::instance().forgetAll();
    }
}

// The sheet closes while a create of the push is out: App Store Connect's
// answer still settles its record, and the sheet opened again says it: made,
// that App Store Connect shows it; answered 502, that it wasn't confirmed, and
// the next push reads first and asks before it creates again (the line and
// the button say it reads meanwhile); No sends nothing: one create in all.
TEST_F(PushSheet, ASheetClosedWhileACreateIsOutSaysItWhenOpenedAgain) {
    const QString what = QStringLiteral("en-US's new app info in Focus");
    const struct {
        const char *name;
        FakeServer::Response answer;
        bool made;
        QString line;
    } cases[] = {
        {"made", created(QStringLiteral("appInfoLocalizations"), QStringLiteral("ai-new")), true,
         QStringLiteral("App Store Connect shows ") + what + QStringLiteral(" now.")},
        {"answered 502, not made", FakeServer::json(R"({"errors":[{"status":"502"}]})", 502), false,
         QStringLiteral("App Store Connect didn't confirm ") + what +
             QStringLiteral(" before its screen closed; the next press reads first and asks before sending it again.")},
    };
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID());
    const QString key = QStringLiteral("app-info-localization:info1/en-US");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UnansweredWaits waiting;
        servePushAccount();
        const auto landed = std::make_shared<std::atomic_bool>(false);
        asc.onHandler("GET", "/v1/appInfos/info1/appInfoLocalizations", [landed](const FakeServer::Request &) {
            if (!*landed) return list(QStringLiteral("appInfoLocalizations"), {});
            return list(QStringLiteral("appInfoLocalizations"), {{QStringLiteral("ai-new"), attrs({{"locale", "en-US"}, {"name", "Focus"}})}});
        });
        const auto gate = std::make_shared<FakeServer::Gate>();
        auto answer = c.answer;
        answer.gate = gate;
        asc.on("POST", "/v1/appInfoLocalizations", answer);
        asc.on("PATCH", "/v1/appInfoLocalizations/ai-new", FakeServer::json(R"({"data":{"type":"appInfoLocalizations","id":"ai-new"}})"));
        open().setIncludeVersion(false);
        asc.clear();
        auto pushing = model->push();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        EXPECT_EQ(UnansweredWrite::Writes::instance().watchOf(account, key).state, UnansweredWrite::Watch::State::sending);
        model.reset();   // the sheet closed
        *landed = c.made;
        gate->open();
        awaitSync(std::move(pushing));
        ASSERT_TRUE(QTest::qWaitFor([&] { return UnansweredWrite::Writes::instance().watchOf(account, key).state != UnansweredWrite::Watch::State::sending; },
                                    patientMs));
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appInfoLocalizations").size(), 1);

        auto &later = open();
        EXPECT_EQ(later.statusMessage(), c.line);
        ResendAnswers no(false);
        bool reading = false;
        std::optional<QString> lineWhileAsked;
        no.whileAsked = [&] {
            reading = later.isReadingBeforePush();
            lineWhileAsked = later.statusMessage();
        };
        push();
        EXPECT_EQ(no.asked.size(), c.made ? 0 : 1);
        if (c.made) {
            EXPECT_EQ(writes(asc), QList<QByteArray>{"PATCH /v1/appInfoLocalizations/ai-new"});
        } else {
            EXPECT_TRUE(reading);
            EXPECT_EQ(lineWhileAsked,
                      UnansweredWrite::readingText(QStringLiteral("your first attempt to create en-US's app info in Focus arrived")));
            EXPECT_EQ(later.report().value(QStringLiteral("en-US")),
                      QStringLiteral("\u26A0 app info: ") + UnansweredWrite::notSentAgainText(QStringLiteral("create en-US's app info in Focus")));
            EXPECT_TRUE(writes(asc).isEmpty());
        }
        EXPECT_FALSE(later.isReadingBeforePush());
    }
}

// Another screen reads the account's app list anew while the sheet is open: the picker follows each
// newer read at once and sends no list of its own; the chosen app renamed keeps its targets, and once
// it is gone nothing is chosen in its place (a push writes to the app chosen): the user picks one.
TEST_F(PushSheet, ThePickerFollowsANewerReadOfTheAppList) {
    auto &sheet = open();
    ASSERT_EQ(sheet.selectedAppID(), QStringLiteral("app1"));
    ASSERT_EQ(sheet.selectedVersionID(), QStringLiteral("v-next"));
    const auto names = [&] { return AppPickerChecks::appNames(sheet.apps()); };
    const auto focus = app(QStringLiteral("app1"), QStringLiteral("Focus Pro"), QStringLiteral("com.example.focus"));
    const auto tides = app(QStringLiteral("app2"), QStringLiteral("Tides"), QStringLiteral("com.example.tides"));
    const auto stars = app(QStringLiteral("app3"), QStringLiteral("Stars"), QStringLiteral("com.example.stars"));
    struct Case {
        const char *what;
        QList<QPair<QString, QJsonObject>> apps;
        QStringList listed;
        std::optional<QString> chosen;
        std::optional<QString> version;
    };
    const QList<Case> cases{
        {"renamed", {focus, tides}, {"Focus Pro", "Tides"}, QStringLiteral("app1"), QStringLiteral("v-next")},
        {"added", {focus, tides, stars}, {"Focus Pro", "Tides", "Stars"}, QStringLiteral("app1"), QStringLiteral("v-next")},
        {"the chosen app removed", {tides, stars}, {"Tides", "Stars"}, std::nullopt, std::nullopt},
    };
    ASCService elsewhere(asc.url());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), c.apps));
        awaitSync(elsewhere.listApps(credentials.credentials()));
        const auto requestsBefore = asc.requests().size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return names() == c.listed; }, patientMs)) << names().join(u',').toStdString();
        EXPECT_FALSE(sheet.isLoading());
        EXPECT_EQ(sheet.selectedAppID(), c.chosen);
        EXPECT_EQ(sheet.selectedVersionID(), c.version);
        EXPECT_EQ(sheet.canPush(), c.chosen.has_value());
        EXPECT_EQ(asc.requests().size(), requestsBefore);
    }
}
