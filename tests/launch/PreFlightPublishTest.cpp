// The Publish card's model against a fake App Store Connect: the default
// choices, the submission through a review submission, its gate, and choices
// that change while answers are on their way.
#include "PreFlightFixture.h"
#include "ReviewSubmissionFake.h"

#include "connect/ASCService.h"
#include "connect/WriteRecords.h"
#include "launch/PreFlightPublishModel.h"
#include "support/EndedWrites.h"
#include "support/Patience.h"
#include "support/Settle.h"
#include "support/UnansweredWaits.h"
#include "connect/UnansweredWrite.h"

#include <QFile>

#include <atomic>

using namespace PreFlightFixture;
using namespace std::chrono_literals;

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
    // A conflict reads the version's state back: still a draft, so it wasn't submitted.
    EXPECT_EQ(model->status(), QStringLiteral("Submit failed: App Store Connect answered HTTP 409 (Conflict).\nMissing build.\n"
                                              "App Store Connect shows v1.1 as Prepare For Submission."));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions").size(), versionReads + 1);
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

// What a submission said belongs to the app it was sent for: another app's card shows none
// of it, also when the answer comes after the switch.
TEST_F(Publish, ASubmissionsLineStaysWithItsApp) {
    awaitSync(model->loadPublish());
    asc.on("PATCH", "/v1/reviewSubmissions/rs1", failure(409, R"({"errors":[{"status":"409","title":"Missing build"}]})"));
    awaitSync(model->publish());
    ASSERT_TRUE(model->status());
    model->chooseApp(QStringLiteral("app2"));
    EXPECT_FALSE(model->status());

    model->chooseApp(QStringLiteral("app1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoading() && model->canSubmit(); }, patientMs));
    auto refused = failure(409, R"({"errors":[{"status":"409","title":"Missing build"}]})");
    refused.delay = std::chrono::milliseconds(300);
    asc.on("PATCH", "/v1/reviewSubmissions/rs1", refused);
    auto sending = model->publish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo(asc, "PATCH", "/v1/reviewSubmissions/rs1").isEmpty(); }, patientMs));
    model->chooseApp(QStringLiteral("app2"));
    awaitSync(std::move(sending));
    EXPECT_FALSE(model->status());
    EXPECT_FALSE(model->isPublishing());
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
        // Not shown after the quick reads isn't "not submitted": the watch reads on, and Submit reads first and asks.
        EXPECT_EQ(untimed(model->status()), QStringLiteral("App Store Connect doesn't show your submission of v1.1 of Focus yet; it may still appear. Tolvaren keeps looking until HH:MM."));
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

// The versions read after an unanswered submission no longer hold it among
// the app's newest ten (newer ones were made meanwhile): the version is read
// by itself, and its state decides the line.
TEST_F(Publish, AVersionNoLongerAmongTheNewestIsReadBackByItself) {
    auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
    fake->hangUpAfter(Step::submit, {});
    const auto reads = std::make_shared<std::atomic_int>(0);
    asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [fake, reads](const FakeServer::Request &request) {
        const bool submitted = fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v2"));
        const auto v2 = version("v2", "1.1", submitted ? "WAITING_FOR_REVIEW" : "PREPARE_FOR_SUBMISSION", "MAC_OS");
        if (request.query.contains("filter")) return versions({v2});
        if ((*reads)++ == 0) return versions({version("v1", "1.0", "READY_FOR_SALE"), v2});
        QList<QJsonObject> newer;
        for (int i = 0; i < 10; ++i) newer.append(version(QStringLiteral("n%1").arg(i), QStringLiteral("2.%1").arg(i), "PREPARE_FOR_SUBMISSION"));
        return versions(newer);
    });
    model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
    awaitSync(model->loadPublish());
    ASSERT_EQ(model->selectedVersionID(), QStringLiteral("v2"));
    asc.clear();
    awaitSync(model->publish());
    EXPECT_EQ(model->status(), QStringLiteral("v1.1 was submitted for review: App Store Connect didn't answer, but now shows it as "
                                              "Waiting For Review. Track progress in the Submissions tab."));
    const auto read = requestsTo(asc, "GET", "/v1/apps/app1/appStoreVersions");
    EXPECT_TRUE(std::any_of(read.cbegin(), read.cend(), [](const FakeServer::Request &request) { return request.query.contains("v2"); }));
    EXPECT_EQ(fake->sent(Step::submit), 1);
}

// The read of the versions after an unanswered submission fails: both are
// said, and nothing is marked submitted. Other credentials while the
// submission or that read runs: nothing of the old account shows.
TEST_F(Publish, AnUnansweredSubmissionsReadFailingOrOutlivedByItsCredentialsShowsNoGuess) {
    enum class Then { readFails, newCredentialsDuringTheWrite, newCredentialsDuringTheRead };
    for (const Then then : {Then::readFails, Then::newCredentialsDuringTheWrite, Then::newCredentialsDuringTheRead}) {
        SCOPED_TRACE(int(then));
        UnansweredWrite::Writes::instance().forgetAll();   // each case's submission is its own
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
            EXPECT_EQ(model->status(), mayHaveBeenSubmitted + QStringLiteral(" Couldn't read its state back: App Store Connect answered "
                                                                             "HTTP 500 (Internal Server Error)."));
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

namespace {

// A write held past it goes unanswered; reads keep their own deadline.
ASCService::Limits shortDeadline() {
    ASCService::Limits limits;
    limits.writeDeadline = heldWriteDeadline;
    return limits;
}

// The app's versions as App Store Connect shows them at each read: v2 (1.1,
// macOS) Waiting For Review once its submission went, else `before`. At the
// read numbered `applyAt` (1 is the card's own load) the write `fake` holds
// is made, and that read's answer waits at `gate` when one is given.
void serveVersions(AscFakeServer &asc, std::shared_ptr<ReviewSubmissionFake> fake, int applyAt = 0,
                   std::shared_ptr<FakeServer::Gate> gate = {}, QList<QJsonObject> more = {}, const char *before = "PREPARE_FOR_SUBMISSION") {
    const auto reads = std::make_shared<std::atomic_int>(0);
    asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [=](const FakeServer::Request &) {
        const int read = ++*reads;
        if (read == applyAt) fake->applyHeld();
        const bool submitted = read > 1 && fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v2"));
        QList<QJsonObject> listed{version("v2", "1.1", submitted ? "WAITING_FOR_REVIEW" : before, "MAC_OS")};
        listed += more;
        auto answer = versions(listed);
        if (read == applyAt) answer.gate = gate;
        return answer;
    });
}

// `model` loads and publishes a submission whose final step App Store Connect leaves
// unanswered and makes only when the test says (applyHeld()).
std::shared_ptr<ReviewSubmissionFake> publishUnanswered(AscFakeServer &asc, PreFlightPublishModel &model) {
    auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
    fake->holdThenApply(Step::submit);
    serveVersions(asc, fake);
    model.service().setLimits(shortDeadline());
    awaitSync(model.loadPublish());
    awaitSync(model.publish());
    return fake;
}

}

// The final step, which App Store Connect makes only after the deadline: the
// card reads the version's state, says it isn't submitted yet while it shows
// none, reads again and settles once it shows Waiting For Review. Submit,
// pressed in between, sends nothing.
TEST_F(Publish, AFinalStepMadeAfterTheDeadlineIsReadAgainUntilItShowsAndNeverSentTwice) {
    UnansweredWrite::setWaits({4, 20ms});
    const auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
    fake->holdThenApply(Step::submit);
    const auto gate = std::make_shared<FakeServer::Gate>();
    serveVersions(asc, fake, 3, gate);   // the second read-back finds it made
    model->service().setLimits(shortDeadline());
    awaitSync(model->loadPublish());
    ASSERT_TRUE(model->canSubmit());

    auto sending = model->publish();
    EXPECT_EQ(model->status(), QStringLiteral("Submitting v1.1 of Focus for review\u2026 App Store Connect may take up to 30 seconds to answer."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    EXPECT_EQ(model->status(), QStringLiteral("v1.1 isn't submitted yet: App Store Connect didn't answer in time, and shows it as Prepare "
                                              "For Submission. It may still be making the change; reading again in 1 second."));
    EXPECT_FALSE(model->canSubmit());
    const int sent = asc.count();
    awaitSync(model->publish());   // pressed in between
    EXPECT_EQ(asc.count(), sent);
    gate->open();
    awaitSync(std::move(sending));

    EXPECT_EQ(model->status(), QStringLiteral("v1.1 was submitted for review: App Store Connect didn't answer in time, but now shows it as "
                                              "Waiting For Review. Track progress in the Submissions tab."));
    EXPECT_EQ(model->selectedVersion()->state, QStringLiteral("WAITING_FOR_REVIEW"));
    EXPECT_FALSE(model->canSubmit());
    EXPECT_EQ(fake->submissions(), 1);
    EXPECT_EQ(fake->sent(Step::addItem), 1);
    EXPECT_EQ(fake->sent(Step::submit), 1);
}

// An earlier step App Store Connect makes after the deadline: the quick reads
// run out with the version a draft ("doesn't show your submission … yet"), and
// the next press reads the state first, then goes on from what was made late:
// one submission, one item, one submit.
TEST_F(Publish, AnEarlierStepMadeLateIsTakenUpByTheNextPressWhichReadsFirst) {
    UnansweredWrite::setWaits({3, 20ms});
    const auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
    fake->holdThenApply(Step::create);
    serveVersions(asc, fake, 3);   // made while the card reads again
    model->service().setLimits(shortDeadline());
    awaitSync(model->loadPublish());
    awaitSync(model->publish());
    EXPECT_EQ(untimed(model->status()), QStringLiteral("App Store Connect doesn't show your submission of v1.1 of Focus yet; it may still appear. Tolvaren keeps looking until HH:MM."));
    ASSERT_EQ(fake->submissions(), 1);
    ASSERT_TRUE(model->canSubmit());

    asc.clear();
    awaitSync(model->publish());
    EXPECT_EQ(model->status(), PreFlightPublishModel::successText());
    QList<QByteArray> sent;
    for (const auto &request : asc.requests()) sent.append(request.method + ' ' + request.path);
    // The state read first, and again once the user said yes (the first attempt may have landed meanwhile).
    ASSERT_GE(sent.size(), 6);
    EXPECT_EQ(sent.mid(0, 6), (QList<QByteArray>{"GET /v1/apps/app1/appStoreVersions", "GET /v1/apps/app1/appStoreVersions",
                                                 "GET /v1/apps/app1/reviewSubmissions",
                                                 "GET /v1/reviewSubmissions/rs1/items", "POST /v1/reviewSubmissionItems",
                                                 "PATCH /v1/reviewSubmissions/rs1"}));
    EXPECT_EQ(fake->submissions(), 1);
    EXPECT_EQ(fake->sent(Step::create), 1);
    EXPECT_EQ(fake->sent(Step::addItem), 1);
    EXPECT_EQ(fake->sent(Step::submit), 1);
    EXPECT_TRUE(fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v2")));
}

// The final step made only after the quick reads ran out ("doesn't show your
// submission … yet"): the next press reads the state first and, finding
// it submitted, sends nothing, whether Submit asks first (prepareSubmission)
// or sends at once; a read that can't tell asks so, and No sends nothing.
TEST_F(Publish, APressAfterASubmissionNotKnownToBeMadeReadsFirstAndSendsNothingWhenItWent) {
    enum class Press { asked, sent, unreadable };
    for (const Press press : {Press::asked, Press::sent, Press::unreadable}) {
        SCOPED_TRACE(int(press));
        ResendAnswers no(false);
        UnansweredWrite::Writes::instance().forgetAll();   // each case's submission is its own
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
        const auto fake = publishUnanswered(asc, *model);
        ASSERT_EQ(untimed(model->status()), QStringLiteral("App Store Connect doesn't show your submission of v1.1 of Focus yet; it may still appear. Tolvaren keeps looking until HH:MM."));
        ASSERT_TRUE(fake->applyHeld());   // made after all
        if (press == Press::unreadable)
            asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [](const FakeServer::Request &) { return failure(503); });
        asc.clear();
        if (press == Press::asked) {
            EXPECT_FALSE(awaitSync(model->prepareSubmission()));
            EXPECT_EQ(model->status(), QStringLiteral("v1.1 is already submitted for review: App Store Connect shows it as Waiting For "
                                                      "Review. Track progress in the Submissions tab."));
        } else {
            awaitSync(model->publish());
            EXPECT_EQ(model->status(),
                      press == Press::sent
                          ? QStringLiteral("v1.1 is already submitted for review: App Store Connect shows it as Waiting For Review, so "
                                           "nothing was sent. Track progress in the Submissions tab.")
                          : QStringLiteral("Nothing was sent: your first attempt to submit v1.1 of Focus for review may still arrive. Its state "
                                           "couldn't be read: App Store Connect answered HTTP 503 (Service Unavailable).\nBoom."));
        }
        ASSERT_EQ(no.asked.size(), press == Press::unreadable ? 1 : 0);
        if (press == Press::unreadable)
            EXPECT_EQ(no.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("submit v1.1 of Focus for review"), UnansweredWrite::Repeat::changesNothing).unreadText);
        for (const auto &request : asc.requests()) EXPECT_EQ(request.method, "GET") << request.path.constData();
        EXPECT_EQ(model->canSubmit(), press == Press::unreadable);
        EXPECT_EQ(fake->sent(Step::submit), 1);
    }
}

// A version the card shows as a draft is in review already (submitted
// elsewhere, or by a step made late): App Store Connect refuses the item
// with 409, the card reads the state and shows it, and offers no Submit. The
// empty submission that attempt made is the one the next one uses.
TEST_F(Publish, ARefusalThatSaysItIsThereShowsTheVersionsStateAndTheEmptySubmissionIsUsedNext) {
    const auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
    fake->addSubmitted(QStringLiteral("MAC_OS"), {{QStringLiteral("appStoreVersions"), QStringLiteral("v2")}});
    serveVersions(asc, fake, 0, {}, {version("v3", "1.2", "PREPARE_FOR_SUBMISSION", "MAC_OS")});
    awaitSync(model->loadPublish());
    ASSERT_EQ(model->selectedVersion()->state, QStringLiteral("PREPARE_FOR_SUBMISSION"));   // as read before
    awaitSync(model->publish());
    EXPECT_EQ(model->status(), QStringLiteral("v1.1 is already submitted for review: App Store Connect refused to submit it again and "
                                              "shows it as Waiting For Review. Track progress in the Submissions tab."));
    EXPECT_EQ(model->selectedVersion()->state, QStringLiteral("WAITING_FOR_REVIEW"));
    EXPECT_FALSE(model->canSubmit());
    EXPECT_EQ(fake->submissions(), 2);   // the one made for it, left open and empty

    model->chooseVersion(QStringLiteral("v3"));
    ASSERT_TRUE(awaitSync(model->prepareSubmission()));
    awaitSync(model->publish());
    EXPECT_EQ(model->status(), PreFlightPublishModel::successText());
    EXPECT_EQ(fake->submissions(), 2);
    EXPECT_EQ(fake->sent(Step::create), 1);
    EXPECT_TRUE(fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v3")));
}

// Before the question, what the open review submission holds is read: another
// version stops Submit, which says which; an in-app event left there is
// named in the question and goes along; an item that came after the question
// stops the submission with nothing sent.
TEST_F(Publish, WhatTheOpenSubmissionHoldsIsSaidBeforeAnythingGoesToReview) {
    const auto serve = [&](const QList<QPair<QString, QString>> &items) {
        const auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
        if (!items.isEmpty()) fake->addOpen(QStringLiteral("MAC_OS"), items);
        fake->name(QStringLiteral("appStoreVersions"), QStringLiteral("v9"), QStringLiteral("1.3"));
        fake->name(QStringLiteral("appEvents"), QStringLiteral("ev1"), QStringLiteral("Spring Sale"));
        serveVersions(asc, fake);
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
        awaitSync(model->loadPublish());
        return fake;
    };

    // Another version: nothing is asked and nothing sent.
    auto fake = serve({{QStringLiteral("appStoreVersions"), QStringLiteral("v9")}});
    asc.clear();
    auto preparing = model->prepareSubmission();
    EXPECT_TRUE(model->isPreparing());
    EXPECT_FALSE(model->canSubmit());
    EXPECT_EQ(model->status(), QStringLiteral("Reading what App Store Connect's open review submission holds\u2026 App Store Connect may "
                                              "take up to 30 seconds to answer."));
    EXPECT_FALSE(awaitSync(std::move(preparing)));
    EXPECT_EQ(model->status(), QStringLiteral("v1.1 can't be submitted now: App Store Connect's open review submission already holds v1.3, "
                                              "and a submission takes one version. Submit v1.3, or remove it from that submission in App "
                                              "Store Connect first."));
    for (const auto &request : asc.requests()) EXPECT_EQ(request.method, "GET") << request.path.constData();
    EXPECT_TRUE(model->canSubmit());   // pressed again, it reads again

    // An in-app event: named in the question, and it goes with the version as said.
    fake = serve({{QStringLiteral("appEvents"), QStringLiteral("ev1")}});
    ASSERT_TRUE(awaitSync(model->prepareSubmission()));
    EXPECT_FALSE(model->status());
    EXPECT_EQ(model->confirmationMessage(),
              QStringLiteral("Submits v1.1 of Focus to Apple, together with what App Store Connect's open review submission already holds: "
                             "the in-app event \u201CSpring Sale\u201D. Once submitted you can't make further metadata changes until "
                             "reviewed or rejected."));
    awaitSync(model->publish());
    EXPECT_EQ(model->status(), PreFlightPublishModel::successText());
    EXPECT_TRUE(fake->isSubmitted(QStringLiteral("appEvents"), QStringLiteral("ev1")));
    EXPECT_TRUE(fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v2")));

    // Nothing was open when asked; an event turned up in one before the submission went.
    fake = serve({});
    ASSERT_TRUE(awaitSync(model->prepareSubmission()));
    EXPECT_EQ(model->confirmationMessage(), QStringLiteral("Submits v1.1 of Focus to Apple. Once submitted you can't make further metadata "
                                                           "changes until reviewed or rejected."));
    fake->addOpen(QStringLiteral("MAC_OS"), {{QStringLiteral("appEvents"), QStringLiteral("ev1")}});
    awaitSync(model->publish());
    EXPECT_EQ(model->status(), QStringLiteral("Submit failed: App Store Connect's open review submission also holds the in-app event "
                                              "\u201CSpring Sale\u201D, which wasn't named before submitting, so nothing was sent."));
    EXPECT_EQ(fake->sent(Step::addItem), 0);
    EXPECT_EQ(fake->sent(Step::submit), 0);
    EXPECT_FALSE(fake->isSubmitted(QStringLiteral("appEvents"), QStringLiteral("ev1")));
    EXPECT_TRUE(model->canSubmit());
}

TEST(PreFlightConformance, EveryRequestOfThePreFlightTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    expectRecordedRequestsConform(QStringLiteral("Publish.*:PreFlightModelTest.*:PreFlightScreen.*"),
                                  {"/v1/reviewSubmissionItems\"", "/v1/reviewSubmissions/rs1\"", "/v1/apps/app1/reviewSubmissions?",
                                   "/v1/reviewSubmissions/rs1/items?",
                                   "/v1/apps/app1/appStoreVersions?limit=10\""},
                                  8);
}

// The final step made only after the quick reads, while the watch reads on.
// Another account and back: Submit still reads first and asks, and "No"
// sends nothing. The card takes it up when the versions show it: its line
// says so and the version shows Waiting For Review, with one submit in all.
TEST_F(Publish, AFinalStepMadeInsideTheWatchIsTakenUpByTheCard) {
    UnansweredWaits waiting(1, 0ms, std::chrono::minutes(10), 20ms);
    const auto fake = publishUnanswered(asc, *model);
    ASSERT_EQ(untimed(model->status()), QStringLiteral("App Store Connect doesn't show your submission of v1.1 of Focus yet; it may still appear. "
                                                       "Tolvaren keeps looking until HH:MM."));
    model->clear();   // what the screen does when the credentials change, and then change back
    awaitSync(model->loadPublish());
    ResendAnswers no(false);
    // Until it would send again, the press only reads, and the card says so.
    std::optional<QString> whileAsked;
    UnansweredWrite::setAsk([&, answer = UnansweredWrite::ask()](UnansweredWrite::Question question) {
        whileAsked = model->status();
        return answer(std::move(question));
    });
    ASSERT_TRUE(awaitSync(model->prepareSubmission()));
    awaitSync(model->publish());
    EXPECT_EQ(no.asked.size(), 1);
    EXPECT_EQ(whileAsked, UnansweredWrite::readingText(QStringLiteral("v1.1 is submitted for review already")));
    EXPECT_EQ(model->status(), QStringLiteral("Nothing was sent: your first attempt to submit v1.1 of Focus for review may still arrive."));
    EXPECT_EQ(fake->sent(Step::submit), 1);

    // Submissions and Home keep the app's versions: read while App Store Connect doesn't show it yet.
    ASCService other(asc.url(), clock);
    awaitSync(other.fetchVersionsReusing(QStringLiteral("app1"), credentials.credentials()));
    ASSERT_TRUE(other.keptVersions(QStringLiteral("app1"), credentials.credentials()));

    ASSERT_TRUE(fake->applyHeld());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->selectedVersion() && model->selectedVersion()->state == QStringLiteral("WAITING_FOR_REVIEW"); },
                                patientMs));
    EXPECT_EQ(model->status(), QStringLiteral("App Store Connect shows your submission of v1.1 of Focus now. Track progress in the Submissions tab."));
    // Found by the watch, what they kept shows it unsubmitted: it is forgotten, and their next visit reads anew.
    EXPECT_FALSE(other.keptVersions(QStringLiteral("app1"), credentials.credentials()));
    EXPECT_FALSE(model->canSubmit());
    EXPECT_EQ(fake->submissions(), 1);
    EXPECT_EQ(fake->sent(Step::submit), 1);
}

// A submission left unanswered, then Submit pressed while App Store Connect
// asks the account to wait: Yes sends nothing (the wait refuses it before it
// goes), so the first attempt stays unconfirmed and the next press reads first.
TEST_F(Publish, AResendRefusedBeforeItWentLeavesTheFirstAttemptUnconfirmed) {
    UnansweredWaits waiting(1, 0ms, std::chrono::minutes(10), std::chrono::minutes(5));
    const auto fake = publishUnanswered(asc, *model);
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID());
    const QString key = QStringLiteral("submit:app1/v2");
    ASSERT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(account, key));
    model->clear();
    awaitSync(model->loadPublish());
    ASSERT_TRUE(awaitSync(model->prepareSubmission()));

    FakeServer::Response wait = FakeServer::json(R"({"errors":[{"status":"429","code":"RATE_LIMIT_EXCEEDED"}]})", 429);
    wait.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("3600")));
    asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [wait](const FakeServer::Request &) { return wait; });
    ResendAnswers yes(true);
    awaitSync(model->publish());
    EXPECT_EQ(yes.asked.size(), 1);
    EXPECT_EQ(fake->sent(Step::submit), 1);
    EXPECT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(account, key));
}

// A submission left unanswered: a card built later says it while it is
// watched and follows the watch's end (for the app shown only); one kept over
// a quit is said by the card built after the start.
TEST_F(Publish, ACardBuiltLaterSaysTheHeldSubmissionOfItsApp) {
    const QString what = QStringLiteral("your submission of v1.1 of Focus");
    for (const bool relaunched : {false, true}) {
        SCOPED_TRACE(relaunched ? "kept over a quit" : "lands late");
        UnansweredWaits waiting(1, 0ms, std::chrono::minutes(10), relaunched ? std::chrono::milliseconds(5min) : 20ms);
        const auto fake = publishUnanswered(asc, *model);
        ASSERT_TRUE(says(model->status(), notShownYet(what))) << model->status().value_or(QString()).toStdString();
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
        if (relaunched) {
            EXPECT_TRUE(relaunchWrites().isEmpty());
            awaitSync(model->loadPublish());
            EXPECT_EQ(model->status(), QStringLiteral("App Store Connect didn't show ") + what +
                                           QStringLiteral(" before Tolvaren last closed; the next press reads first and asks before sending it again."));
        } else {
            awaitSync(model->loadPublish());
            EXPECT_TRUE(says(model->status(), notShownYet(what))) << model->status().value_or(QString()).toStdString();
            ASSERT_TRUE(fake->applyHeld());
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() == QStringLiteral("App Store Connect shows ") + what + QStringLiteral(" now."); },
                                        patientMs))
                << model->status().value_or(QString()).toStdString();
        }
        model->chooseApp(QStringLiteral("app2"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoading(); }, patientMs));
        EXPECT_EQ(model->status(), std::nullopt);
        EXPECT_EQ(fake->sent(Step::submit), 1);
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
    }
}

namespace {

// The app's versions as serveVersions serves them, the read numbered `holdAt` waiting at `gate`; nothing is made by a read.
void serveVersionsHolding(AscFakeServer &asc, std::shared_ptr<ReviewSubmissionFake> fake, int holdAt, std::shared_ptr<FakeServer::Gate> gate) {
    const auto reads = std::make_shared<std::atomic_int>(0);
    asc.onHandler("GET", "/v1/apps/app1/appStoreVersions", [=](const FakeServer::Request &) {
        const bool submitted = fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v2"));
        auto answer = versions({version("v2", "1.1", submitted ? "WAITING_FOR_REVIEW" : "PREPARE_FOR_SUBMISSION", "MAC_OS")});
        if (++*reads == holdAt) answer.gate = gate;
        return answer;
    });
}

const UnansweredWrite::Question submitQuestion =
    UnansweredWrite::resendQuestion(QStringLiteral("submit v1.1 of Focus for review"), UnansweredWrite::Repeat::changesNothing);

}   // namespace

// The submission ends with the app (a quit; a kill leaves the same file,
// written before each step's request left) at each moment of its final step:
// out, before its answer; while the versions are read back; while it is
// watched. The card built after the start says what the record holds; Submit
// reads the versions first and asks, its button saying "Reading…", and No
// sends nothing: one submit in all.
TEST_F(Publish, ASubmissionEndedAtAnyMomentIsReadFirstAndAskedAfterTheStart) {
    using EndedWrites::Moment;
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID());
    const auto stateOf = [&] { return UnansweredWrite::Writes::instance().watchOf(account, QStringLiteral("submit:app1/v2")).state; };
    for (const auto &c : EndedWrites::moments) {
        SCOPED_TRACE(c.name);
        UnansweredWaits waiting(3, 1ms, 10min, 5min);
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
        const auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
        fake->holdThenApply(Step::submit);   // taken, and made only when the test says
        // The card's own load is read 1; after the unanswered submit the quick reads are 2, 3 and 4: the second waits.
        const auto gate = std::make_shared<FakeServer::Gate>();
        serveVersionsHolding(asc, fake, c.moment == Moment::rereading ? 3 : 0, gate);
        if (c.moment != Moment::out) model->service().setLimits(shortDeadline());
        awaitSync(model->loadPublish());
        auto publishing = model->publish();
        // (Every step is recorded as it goes out: the final one is out once it arrived.)
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake->sent(Step::submit) == 1 && stateOf() == c.state; }, patientMs));
        if (c.moment == Moment::rereading) ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        // What a kill leaves: the record as it is on disk now.
        QFile kept(WriteRecords::fileOf(account));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(kept.readAll()).contains(QStringLiteral("submit v1.1 of Focus for review")));

        model.reset();   // the app quits
        EXPECT_TRUE(relaunchWrites().isEmpty());
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
        awaitSync(model->loadPublish());
        EXPECT_EQ(model->status(), EndedWrites::keptLine(QStringLiteral("your submission of v1.1 of Focus"), c.moment));
        ResendAnswers no(false);
        bool reading = false;
        no.whileAsked = [&] { reading = model->isReadingFirst(); };
        ASSERT_TRUE(awaitSync(model->prepareSubmission()));
        awaitSync(model->publish());
        ASSERT_EQ(no.asked.size(), 1);
        EXPECT_EQ(no.asked.first().text, submitQuestion.text);
        EXPECT_TRUE(reading);
        EXPECT_FALSE(model->isReadingFirst());
        EXPECT_EQ(model->status(), UnansweredWrite::notSentAgainText(QStringLiteral("submit v1.1 of Focus for review")));
        EXPECT_EQ(fake->sent(Step::submit), 1);

        gate->open();
        fake->applyHeld();   // the held request ends, as it would once App Store Connect made it
        awaitSync(std::move(publishing));
    }
}

// The card closes while its submission's step is out: the answer still
// settles the record, and the card built again says it. The final step made:
// App Store Connect shows it (also when a 502 came after it was made, which
// the card's own read of the versions finds); an earlier step made, with the
// card gone before the rest went: nothing was submitted and nothing is said,
// and the next press goes on from there, asking nothing; the final step still
// out: the card says so, and its press reads first and asks.
TEST_F(Publish, ACardClosedWhileItsSubmissionIsOutSaysItsStateWhenBuiltAgain) {
    const QString shown = QStringLiteral("App Store Connect shows your submission of v1.1 of Focus now.");
    const struct {
        const char *name;
        Step step;
        int status;       // answerAfter's; -1: held, and not answered while the card is built again
        std::optional<QString> line;
        int asked;
    } cases[] = {
        {"the final step made", Step::submit, 0, shown, 0},
        {"the final step made, answered 502", Step::submit, 502, shown + QStringLiteral(" Track progress in the Submissions tab."), 0},
        {"the review submission made", Step::create, 0, std::nullopt, 0},
        {"the final step still out", Step::submit, -1,
         QStringLiteral("Tolvaren is still waiting for App Store Connect's answer about your submission of v1.1 of Focus; the next press reads "
                        "first and asks before sending it again."),
         1},
    };
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UnansweredWaits waiting;
        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
        const auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
        const auto gate = std::make_shared<FakeServer::Gate>();
        if (c.status < 0) fake->holdThenApply(c.step);
        else fake->answerAfter(c.step, c.status, gate);
        serveVersions(asc, fake);
        awaitSync(model->loadPublish());
        auto publishing = model->publish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake->sent(c.step) == 1; }, patientMs));
        model.reset();   // the card closed
        gate->open();
        if (c.status >= 0)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !UnansweredWrite::Writes::instance().watchOf(account, QStringLiteral("submit:app1/v2")).pending(); },
                                        patientMs));

        model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
        awaitSync(model->loadPublish());
        EXPECT_EQ(model->status(), c.line);
        ResendAnswers no(false);
        if (model->canSubmit()) {
            ASSERT_TRUE(awaitSync(model->prepareSubmission()));
            awaitSync(model->publish());
        }
        EXPECT_EQ(no.asked.size(), c.asked);
        EXPECT_EQ(fake->submissions(), 1);
        EXPECT_EQ(fake->sent(Step::create), 1);
        EXPECT_EQ(fake->sent(Step::submit), 1);
        EXPECT_TRUE(fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v2")) || c.status < 0);
        fake->applyHeld();
        awaitSync(std::move(publishing));
    }
}

// Each step of the submission answered 500, 502, 503 or 504 after App Store
// Connect made it: nothing more is sent and the versions are read back. The
// final step is found made and said so; an earlier one leaves the version a
// draft, so it is watched (its line naming the answer), and the next press reads first, asks, and on Yes
// goes on from what was made: one submission, one item and one submit in all.
TEST_F(Publish, AStepAnswered5xxAfterItWasMadeIsReadBackAndNeverSentTwice) {
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID());
    for (const Step step : {Step::create, Step::addItem, Step::submit}) {
        for (const auto &answer : EndedWrites::gatewayAnswers) {
            SCOPED_TRACE(QStringLiteral("step %1, HTTP %2").arg(int(step)).arg(answer.status).toStdString());
            UnansweredWaits waiting;
            model = std::make_unique<PreFlightPublishModel>(credentials, [this] { return failures; }, asc.url(), clock);
            const auto fake = std::make_shared<ReviewSubmissionFake>(asc, QStringLiteral("app1"));
            fake->answerAfter(step, answer.status);
            serveVersions(asc, fake);
            awaitSync(model->loadPublish());
            awaitSync(model->publish());
            if (step == Step::submit) {
                EXPECT_EQ(model->status(), QStringLiteral("v1.1 was submitted for review: App Store Connect answered ") + QLatin1String(answer.said) +
                                               QStringLiteral(", but now shows it as Waiting For Review. Track progress in the Submissions tab."));
                EXPECT_FALSE(UnansweredWrite::Writes::instance().unconfirmed(account, QStringLiteral("submit:app1/v2")));
                EXPECT_FALSE(model->canSubmit());
            } else {
                // The line the watch starts on names the answer, as the line before it did.
                EXPECT_TRUE(says(model->status(), QStringLiteral("App Store Connect answered ") + QLatin1String(answer.said) + 
                                                      QStringLiteral(", and doesn't show your submission of v1.1 of Focus yet; it may still "
                                                                     "appear. Tolvaren keeps looking until ")))
                    << model->status().value_or(QString()).toStdString();
                ResendAnswers yes(true);
                ASSERT_TRUE(awaitSync(model->prepareSubmission()));
                awaitSync(model->publish());
                ASSERT_EQ(yes.asked.size(), 1);
                EXPECT_EQ(yes.asked.first().text, submitQuestion.text);
                EXPECT_EQ(model->status(), PreFlightPublishModel::successText());
            }
            EXPECT_EQ(fake->submissions(), 1);
            EXPECT_EQ(fake->sent(Step::create), 1);
            EXPECT_EQ(fake->sent(Step::addItem), 1);
            EXPECT_EQ(fake->sent(Step::submit), 1);
            EXPECT_TRUE(fake->isSubmitted(QStringLiteral("appStoreVersions"), QStringLiteral("v2")));
        }
    }
}
