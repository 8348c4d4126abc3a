// The Publish card's model against a fake App Store Connect: the default
// choices, the submission through a review submission, its gate, and choices
// that change while answers are on their way.
#include "PreFlightFixture.h"
#include "ReviewSubmissionFake.h"

#include "connect/ASCService.h"
#include "launch/PreFlightPublishModel.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <atomic>

using namespace PreFlightFixture;

namespace {

QJsonObject version(const QString &id, const QString &number, const QString &state, const QString &platform = QStringLiteral("IOS")) {
    return resource(QStringLiteral("appStoreVersions"), id, {{"versionString", number}, {"platform", platform}, {"appStoreState", state}});
}

FakeServer::Response versions(const QList<QJsonObject> &items) {
    QJsonArray data;
    for (const auto &item : items) data.append(item);
    return document({{"data", data}});
}

struct Publish : Store {
    int failures = 0;
    std::unique_ptr<PreFlightPublishModel> model;

    void SetUp() override {
        Store::SetUp();
        signIn();
        asc.on("GET", "/v1/apps", apps({{"app1", "Focus"}, {"app2", "Tides"}}));
        asc.on("GET", "/v1/apps/app1/appStoreVersions",
               versions({version("v1", "1.0", "READY_FOR_SALE"), version("v2", "1.1", "PREPARE_FOR_SUBMISSION", "MAC_OS")}));
        asc.on("GET", "/v1/apps/app2/appStoreVersions", versions({version("t1", "3.0", "IN_REVIEW"), version("t2", "2.9", "READY_FOR_SALE")}));
        asc.on("GET", "/v1/apps/app1/reviewSubmissions", document({{"data", QJsonArray()}}));
        asc.on("POST", "/v1/reviewSubmissions", document({{"data", resource("reviewSubmissions", "rs1", {{"platform", "MAC_OS"}})}}, 201));
        asc.on("POST", "/v1/reviewSubmissionItems", document({{"data", resource("reviewSubmissionItems", "item1", {})}}, 201));
        asc.on("PATCH", "/v1/reviewSubmissions/rs1", document({{"data", resource("reviewSubmissions", "rs1", {{"submitted", true}})}}));
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
    }
    void TearDown() override {
        model.reset();
        Store::TearDown();
    }
    qsizetype submissionRequests() const {
        qsizetype n = 0;
        for (const auto &request : asc.requests()) n += request.path.contains("reviewSubmission");
        return n;
    }
};

}

TEST_F(Publish, TheFirstAppAndItsFirstSubmittableVersionAreChosen) {
    awaitSync(model->loadPublish());
    EXPECT_EQ(model->selectedAppID(), QStringLiteral("app1"));
    EXPECT_EQ(model->selectedVersionID(), QStringLiteral("v2"));
    EXPECT_TRUE(model->canSubmit());
    EXPECT_EQ(model->confirmationMessage(),
              QStringLiteral("Submits v1.1 of Focus to Apple. Once submitted you can't make further metadata changes until reviewed or rejected."));
    EXPECT_TRUE(requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions").first().target.endsWith("?limit=10"));

    // A reload keeps both choices; a version that is no draft blocks.
    model->chooseVersion(QStringLiteral("v1"));
    awaitSync(model->loadPublish());
    EXPECT_EQ(model->selectedVersionID(), QStringLiteral("v1"));
    EXPECT_FALSE(model->isSubmittable());
    EXPECT_FALSE(model->canSubmit());
    model->chooseVersion(QString());
    EXPECT_FALSE(model->selectedVersion());
    EXPECT_FALSE(model->confirmationMessage());
    EXPECT_FALSE(model->canSubmit());

    // A longer answer than the ten asked for is cut.
    QList<QJsonObject> many;
    for (int i = 0; i < 50; ++i) many.append(version(QStringLiteral("m%1").arg(i), QStringLiteral("0.%1").arg(i), "READY_FOR_SALE"));
    asc.on("GET", "/v1/apps/app1/appStoreVersions", versions(many));
    awaitSync(model->loadVersions());
    EXPECT_EQ(model->versions().size(), PreFlightPublishModel::versionLimit);

    // Every editable state may be submitted, nothing else: not one submitted already.
    for (const auto *state : {"PREPARE_FOR_SUBMISSION", "DEVELOPER_REJECTED", "REJECTED", "METADATA_REJECTED"})
        EXPECT_TRUE(AppStoreVersionInfo::isEditableState(QString::fromLatin1(state))) << state;
    for (const auto *state : {"WAITING_FOR_REVIEW", "IN_REVIEW", "INVALID_BINARY", "PENDING_DEVELOPER_RELEASE", "READY_FOR_SALE"})
        EXPECT_FALSE(AppStoreVersionInfo::isEditableState(QString::fromLatin1(state))) << state;
}

TEST_F(Publish, ASubmissionCreatesAReviewSubmissionWithTheVersionAndCanNotBeSentTwice) {
    awaitSync(model->loadPublish());
    asc.on("GET", "/v1/apps/app1/appStoreVersions",
           versions({version("v1", "1.0", "READY_FOR_SALE"), version("v2", "1.1", "WAITING_FOR_REVIEW", "MAC_OS")}));
    auto sending = model->publish();
    EXPECT_TRUE(model->isPublishing());
    EXPECT_FALSE(model->canSubmit());
    awaitSync(model->publish());   // a second press while the first runs sends nothing
    awaitSync(std::move(sending));

    const auto find = requestsTo(asc, "GET", "/v1/apps/app1/reviewSubmissions");
    ASSERT_EQ(find.size(), 1);
    EXPECT_TRUE(find.first().query.contains("filter%5Bplatform%5D=MAC_OS") || find.first().query.contains("filter[platform]=MAC_OS"));
    const auto created = requestsTo(asc, "POST", "/v1/reviewSubmissions");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(jsonBody(created.first()), json(R"({"data":{"type":"reviewSubmissions","attributes":{"platform":"MAC_OS"},
        "relationships":{"app":{"data":{"type":"apps","id":"app1"}}}}})"));
    const auto items = requestsTo(asc, "POST", "/v1/reviewSubmissionItems");
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(jsonBody(items.first()), json(R"({"data":{"type":"reviewSubmissionItems","relationships":{
        "reviewSubmission":{"data":{"type":"reviewSubmissions","id":"rs1"}},
        "appStoreVersion":{"data":{"type":"appStoreVersions","id":"v2"}}}}})"));
    const auto submitted = requestsTo(asc, "PATCH", "/v1/reviewSubmissions/rs1");
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_EQ(jsonBody(submitted.first()), json(R"({"data":{"type":"reviewSubmissions","id":"rs1","attributes":{"submitted":true}}})"));

    // The versions were read again; the version stays chosen, but is submitted and can't go twice.
    EXPECT_EQ(model->status(), PreFlightPublishModel::successText());
    EXPECT_FALSE(model->isPublishing());
    EXPECT_EQ(model->selectedVersion()->state, QStringLiteral("WAITING_FOR_REVIEW"));
    EXPECT_FALSE(model->isSubmittable());
    EXPECT_TRUE(model->awaitsStateChange());
    EXPECT_FALSE(model->canSubmit());
    const auto sent = submissionRequests();
    awaitSync(model->publish());
    EXPECT_EQ(submissionRequests(), sent);

    // Once App Store Connect reports another state, it may be submitted again.
    asc.on("GET", "/v1/apps/app1/appStoreVersions", versions({version("v2", "1.1", "REJECTED", "MAC_OS")}));
    awaitSync(model->loadVersions());
    EXPECT_FALSE(model->awaitsStateChange());
    EXPECT_TRUE(model->canSubmit());
}

TEST_F(Publish, ARefusedSubmissionSaysWhyAndFailuresOrMissingCredentialsSendNothing) {
    awaitSync(model->loadPublish());
    asc.on("PATCH", "/v1/reviewSubmissions/rs1", failure(409, R"({"errors":[{"status":"409","title":"Missing build"}]})"));
    const int versionReads = int(requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions").size());
    awaitSync(model->publish());
    ASSERT_TRUE(model->status());
    EXPECT_TRUE(model->status()->startsWith(QStringLiteral("Submit failed: App Store Connect answered HTTP 409 (Conflict)"))) << model->status()->toStdString();
    EXPECT_TRUE(model->status()->contains(QStringLiteral("Missing build")));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions").size(), versionReads);   // no reload
    EXPECT_TRUE(model->canSubmit());   // nothing was submitted: it may be tried again

    const auto sent = submissionRequests();
    failures = 1;
    EXPECT_FALSE(model->canSubmit());
    awaitSync(model->publish());
    EXPECT_EQ(submissionRequests(), sent);

    failures = 0;
    credentials.setCredentials(ASCCredentials{});
    EXPECT_FALSE(model->canSubmit());
    awaitSync(model->publish());
    const auto before = asc.count();
    awaitSync(model->loadPublish());
    EXPECT_EQ(asc.count(), before);
    EXPECT_EQ(submissionRequests(), sent);
}

TEST_F(Publish, AnotherAppClearsTheVersionsAndALateAnswerForTheFormerAppIsDropped) {
    awaitSync(model->loadPublish());
    ASSERT_EQ(model->versions().size(), 2);

    // app1's versions answer slowly; meanwhile app2 is chosen.
    asc.on("GET", "/v1/apps/app1/appStoreVersions", [] {
        auto slow = versions({version("v9", "9.0", "PREPARE_FOR_SUBMISSION")});
        slow.delay = std::chrono::milliseconds(500);
        return slow;
    }());
    auto slowLoad = model->loadVersions();
    model->chooseApp(QStringLiteral("app2"));
    EXPECT_TRUE(model->versions().isEmpty());
    EXPECT_FALSE(model->selectedVersionID());
    EXPECT_FALSE(model->canSubmit());
    awaitSync(std::move(slowLoad));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoading(); }, patientMs));
    EXPECT_EQ(ids(model->versions()), (QStringList{"t1", "t2"}));
    EXPECT_EQ(model->selectedVersionID(), QStringLiteral("t1"));   // no draft: the first one, not submittable
    EXPECT_FALSE(model->canSubmit());

    // "Select…" loads nothing and names no app.
    model->chooseApp(QString());
    EXPECT_EQ(model->selectedAppID(), QString());
    EXPECT_TRUE(model->versions().isEmpty());
    settleEvents();
    EXPECT_FALSE(model->isLoading());

    // A failing list keeps what the card showed and says why.
    asc.on("GET", "/v1/apps", failure(500));
    ASCService::forgetAppLists();   // the list read above is no longer kept
    awaitSync(model->loadPublish());
    EXPECT_EQ(model->apps().size(), 2);
    EXPECT_TRUE(model->appsError()->startsWith(QStringLiteral("Couldn't load apps: App Store Connect answered HTTP 500 (Internal Server Error)")));
}

// A first load that fails ends the loading state with the reason, and
// another try starts afresh: no "Loading…" that never ends.
TEST_F(Publish, AFailedFirstLoadEndsWithItsReasonAndARetryLoads) {
    asc.on("GET", "/v1/apps", failure(503, "<html><b>Service Unavailable</b>" + QByteArray(5000, 'x') + "</html>"));
    awaitSync(model->loadPublish());
    EXPECT_FALSE(model->isLoading());
    EXPECT_FALSE(model->isLoadingApps());
    EXPECT_FALSE(model->appsLoaded());
    EXPECT_TRUE(model->apps().isEmpty());
    ASSERT_TRUE(model->appsError());
    EXPECT_TRUE(model->appsError()->startsWith(QStringLiteral("Couldn't load apps: App Store Connect answered HTTP 503 (Service Unavailable)")));
    EXPECT_LT(model->appsError()->size(), 600);   // the body's excerpt only

    // The retry clears the error as it starts, then loads.
    asc.on("GET", "/v1/apps", apps({{"app1", "Focus"}}));
    auto retry = model->loadPublish();
    EXPECT_TRUE(model->isLoadingApps());
    EXPECT_FALSE(model->appsError());
    awaitSync(std::move(retry));
    EXPECT_TRUE(model->appsLoaded());
    EXPECT_EQ(model->selectedAppID(), QStringLiteral("app1"));
    EXPECT_FALSE(model->appsError());

    // An account without apps is loaded, not loading.
    asc.on("GET", "/v1/apps", apps({}));
    PreFlightPublishModel empty(credentials, [] { return 0; }, asc.url(), clock);
    awaitSync(empty.loadPublish());
    EXPECT_TRUE(empty.appsLoaded());
    EXPECT_FALSE(empty.isLoading());
    EXPECT_FALSE(empty.appsError());
}

namespace {

using Step = ReviewSubmissionFake::Step;

// App Store Connect's side of a submission that one step leaves unanswered:
// the review submissions as made (ReviewSubmissionFake), and versions read
// afterwards that show v2 Waiting For Review once its submission was sent.
// The versions read after the first load can be held at `readGate` or refused.
struct SubmissionServer {
    std::shared_ptr<ReviewSubmissionFake> fake;   // held by the handler too, which outlives a case

    void serve(AscFakeServer &asc, Step unanswered, std::shared_ptr<FakeServer::Gate> writeGate = {},
               std::shared_ptr<FakeServer::Gate> readGate = {}, bool readFails = false) {
        fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
        fake->hangUpAfter(unanswered, std::move(writeGate));
        const auto reads = std::make_shared<std::atomic_int>(0);
        asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [fake = fake, reads, readGate, readFails](const FakeServer::Request &) {
            const bool after = (*reads)++ > 0;
            const bool submitted = fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v2"));
            auto answer = readFails && after ? failure(500, "down")
                                             : versions({version("v1", "1.0", "READY_FOR_SALE"),
                                                         version("v2", "1.1", submitted ? "WAITING_FOR_REVIEW" : "PREPARE_FOR_SUBMISSION",
                                                                 "MAC_OS")});
            if (after) answer.gate = readGate;
            return answer;
        });
    }
};

const QString mayHaveBeenSubmitted = QStringLiteral("v1.1 may have been submitted for review: App Store Connect didn't answer.");

}

// Whichever step of the submission App Store Connect leaves unanswered ends
// it: nothing after it is sent, nothing before it again. The card reads the
// versions again, and they decide the line: submitted (blocked, as after an
// answered submission) or not (Submit stays, and the next press goes on from
// the step left unanswered: one item, one submission, one PATCH in all).
TEST_F(Publish, AnUnansweredStepEndsTheSubmissionAndTheVersionsReadAgainTellWhetherItWent) {
    for (const Step step : {Step::create, Step::addItem, Step::submit}) {
        SCOPED_TRACE(int(step));
        SubmissionServer server;
        server.serve(asc, step);
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
        awaitSync(model->loadPublish());
        ASSERT_EQ(model->selectedVersionID(), QStringLiteral("v2"));
        asc.clear();
        awaitSync(model->publish());

        const auto &fake = *server.fake;
        EXPECT_EQ(fake.sent(Step::create), 1);
        EXPECT_EQ(fake.sent(Step::addItem), step == Step::create ? 0 : 1);
        EXPECT_EQ(fake.sent(Step::submit), step == Step::submit ? 1 : 0);
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions").size(), 1);
        ASSERT_TRUE(model->selectedVersion());
        EXPECT_EQ(model->selectedVersion()->id, QStringLiteral("v2"));
        EXPECT_FALSE(model->isPublishing());
        if (step == Step::submit) {
            EXPECT_EQ(model->status(), QStringLiteral("v1.1 was submitted for review: App Store Connect didn't answer, but now shows it as "
                                                      "Waiting For Review. Track progress in the Submissions tab."));
            EXPECT_EQ(model->selectedVersion()->state, QStringLiteral("WAITING_FOR_REVIEW"));
            EXPECT_FALSE(model->isSubmittable());
            EXPECT_FALSE(model->canSubmit());
            continue;
        }
        EXPECT_EQ(model->status(), QStringLiteral("v1.1 wasn't submitted for review: App Store Connect didn't answer, and shows it as "
                                                  "Prepare For Submission. You can submit it again."));
        EXPECT_TRUE(model->canSubmit());
        awaitSync(model->publish());
        EXPECT_EQ(model->status(), PreFlightPublishModel::successText());
        EXPECT_EQ(fake.submissions(), 1);
        EXPECT_EQ(fake.sent(Step::addItem), 1);
        EXPECT_EQ(fake.sent(Step::submit), 1);
        EXPECT_TRUE(fake.isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v2")));
        EXPECT_FALSE(model->canSubmit());
    }
}

// The read of the versions after an unanswered submission fails: both are
// said, and nothing is marked submitted. Other credentials while the
// submission or that read runs: nothing of the old account shows.
TEST_F(Publish, AnUnansweredSubmissionsReadFailingOrOutlivedByItsCredentialsShowsNoGuess) {
    enum class Then { readFails, newCredentialsDuringTheWrite, newCredentialsDuringTheRead };
    for (const Then then : {Then::readFails, Then::newCredentialsDuringTheWrite, Then::newCredentialsDuringTheRead}) {
        SCOPED_TRACE(int(then));
        SubmissionServer server;
        auto gate = std::make_shared<FakeServer::Gate>();
        server.serve(asc, Step::submit, then == Then::newCredentialsDuringTheWrite ? gate : nullptr,
                     then == Then::newCredentialsDuringTheRead ? gate : nullptr, then == Then::readFails);
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
        awaitSync(model->loadPublish());
        asc.clear();
        auto sending = model->publish();
        if (then != Then::readFails) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
            model->clear();   // what the screen does when the credentials change
            gate->open();
        }
        awaitSync(std::move(sending));
        settleEvents();
        EXPECT_EQ(server.fake->sent(Step::submit), 1);
        EXPECT_FALSE(model->isPublishing());
        if (then == Then::readFails) {
            EXPECT_EQ(model->status(), mayHaveBeenSubmitted + QStringLiteral("\nApp Store Connect answered HTTP 500 (Internal Server Error)."));
            EXPECT_EQ(model->selectedVersion()->state, QStringLiteral("PREPARE_FOR_SUBMISSION"));   // as read before
            EXPECT_FALSE(model->awaitsStateChange());
            EXPECT_TRUE(model->canSubmit());
        } else {
            EXPECT_FALSE(model->status());
            EXPECT_TRUE(model->versions().isEmpty());
            EXPECT_FALSE(model->awaitsStateChange());
            if (then == Then::newCredentialsDuringTheWrite) {
                EXPECT_TRUE(requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions").isEmpty());
            }
        }
    }
}

TEST(PreFlightConformance, EveryRequestOfThePreFlightTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    expectRecordedRequestsConform(QStringLiteral("Publish.*:PreFlightModelTest.*:PreFlightScreen.*"),
                                  {"/v1/reviewSubmissionItems\"", "/v1/reviewSubmissions/rs1\"", "/v1/apps/app1/reviewSubmissions?",
                                   "/v1/reviewSubmissions/rs1/items?",
                                   "/v1/apps/app1/appStoreVersions?limit=10\""},
                                  8);
}
