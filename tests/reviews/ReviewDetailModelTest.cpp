#include "ReviewsFixture.h"
#include "reviews/ReviewDetailModel.h"

#include "ai/AIService.h"
#include "ai/FakeModel.h"
#include "support/Patience.h"

using namespace ReviewsTest;
using namespace std::chrono_literals;

namespace {

struct ReviewDetail : Fixture {
    FakeModel fake{"Vielen Dank f\u00fcr Ihr Feedback!"};
    std::unique_ptr<ReviewDetailModel> pane;

    void SetUp() override {
        loadMixed();
        pane = std::make_unique<ReviewDetailModel>(model, fake.endpoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane->ai().isAvailabilityChecked(); }, patientMs));
        pane->setCredentials(testCredentials());
        show("r4");
    }
    // The reply POST (answered as "n1") held past a short write deadline: it ends unanswered; the gate lets it go.
    std::shared_ptr<FakeServer::Gate> holdReplyPastTheDeadline() {
        ASCService::Limits limits;
        limits.writeDeadline = heldWriteDeadline;
        model.service().setLimits(limits);
        auto gate = std::make_shared<FakeServer::Gate>();
        FakeServer::Response held = FakeServer::json(createdResponse("n1"), 201);
        held.gate = gate;
        asc.on("POST", "/v1/customerReviewResponses", held);
        return gate;
    }
    void show(const QString &id) {
        model.setSelectedReviewID(id);
        pane->setReview(*model.selectedReview());
    }
};

}

TEST_F(ReviewDetail, TheEditorFollowsTheShownReviewsPublishedResponse) {
    EXPECT_EQ(pane->replyDraft(), QString());
    EXPECT_EQ(pane->headerText(), QStringLiteral("Your reply"));
    EXPECT_EQ(pane->submitLabel(), QStringLiteral("Submit reply"));
    EXPECT_FALSE(pane->canDelete());

    pane->setReplyDraft(QStringLiteral("typed but not sent"));
    show("r5");
    EXPECT_EQ(pane->replyDraft(), QStringLiteral("Thanks!"));
    // Sent but not published yet: the reply is headed as the user's, beside its state.
    EXPECT_EQ(pane->headerText(), QStringLiteral("Your reply"));
    EXPECT_EQ(pane->stateBadgeText(), QStringLiteral("PENDING PUBLISH"));
    EXPECT_EQ(pane->submitLabel(), QStringLiteral("Update reply"));
    EXPECT_TRUE(pane->canDelete());

    // The same review again (a reload) keeps what is being typed.
    pane->setReplyDraft(QStringLiteral("Thanks! Edited"));
    pane->setReview(*model.selectedReview());
    EXPECT_EQ(pane->replyDraft(), QStringLiteral("Thanks! Edited"));
    show("r4");
    EXPECT_EQ(pane->replyDraft(), QString());

    // A response App Store Connect published is headed so.
    auto published = mixedReviews();
    published[0].responseState = QStringLiteral("PUBLISHED");
    serveReviews("app1", published);
    awaitSync(model.reload(testCredentials()));
    show("r5");
    EXPECT_EQ(pane->headerText(), QStringLiteral("Your published reply"));
    EXPECT_EQ(pane->stateBadgeText(), QStringLiteral("PUBLISHED"));
}

TEST_F(ReviewDetail, SubmitNeedsVisibleTextAndCountsEveryCharacter) {
    struct Case {
        QString draft;
        bool canSubmit;
        const char *count;
    };
    const QList<Case> cases{
        {QString(), false, "0 chars"},
        {QStringLiteral("  \t "), false, "4 chars"},
        {QStringLiteral("\n\n"), false, "2 chars"},
        {QStringLiteral(" ok\n"), true, "4 chars"},
        {QStringLiteral("e\u0301\U0001F1E9\U0001F1EA"), true, "2 chars"},
    };
    for (const auto &c : cases) {
        pane->setReplyDraft(c.draft);
        EXPECT_EQ(pane->canSubmit(), c.canSubmit) << c.draft.toStdString();
        EXPECT_EQ(pane->countText(), QString::fromUtf8(c.count)) << c.draft.toStdString();
    }
}

TEST_F(ReviewDetail, AnAIDraftReplacesTheEditorAndAFailureGoesToTheStatusLine) {
    pane->setReplyDraft(QStringLiteral("mine"));
    awaitSync(pane->draftWithAI());
    EXPECT_EQ(pane->replyDraft(), QStringLiteral("Vielen Dank f\u00fcr Ihr Feedback!"));
    EXPECT_FALSE(pane->isSuggesting());
    EXPECT_TRUE(fake.user().startsWith(QStringLiteral("App: Tide Chart\nRating: 4/5 stars\nReview territory: DEU")));
    EXPECT_TRUE(fake.system().contains(QStringLiteral("German")));

    fake.server.on("POST", "/v1/chat/completions", FakeServer::json("{}", 500));
    awaitSync(pane->draftWithAI());
    ASSERT_TRUE(model.statusMessage());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("AI drafting failed: ")));
    EXPECT_EQ(pane->replyDraft(), QStringLiteral("Vielen Dank f\u00fcr Ihr Feedback!"));

    pane->setReplyDraft(QStringLiteral("Thanks"));
    awaitSync(pane->translate());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Translation failed: ")));
    EXPECT_EQ(pane->replyDraft(), QStringLiteral("Thanks"));
    EXPECT_FALSE(pane->isSuggesting());
}

TEST_F(ReviewDetail, ADraftForAReviewNoLongerShownIsDropped) {
    FakeServer::Response slow = FakeServer::json(FakeModel::completion(QStringLiteral("Reply for the German reviewer")));
    slow.delay = std::chrono::milliseconds(400);
    fake.server.on("POST", "/v1/chat/completions", slow);
    auto task = pane->draftWithAI();
    EXPECT_TRUE(pane->isSuggesting());
    EXPECT_EQ(pane->aiDraftLabel(), QStringLiteral("Drafting\u2026"));
    show("r2");
    pane->setReplyDraft(QStringLiteral("For the French reviewer"));
    awaitSync(std::move(task));
    EXPECT_EQ(pane->replyDraft(), QStringLiteral("For the French reviewer"));
    EXPECT_FALSE(pane->isSuggesting());
    EXPECT_EQ(fake.chats().size(), 1);
}

TEST_F(ReviewDetail, TranslationIsOfferedOnlyForAKnownLanguageAndADraft) {
    EXPECT_FALSE(pane->showsTranslate());   // empty draft
    pane->setReplyDraft(QStringLiteral("  "));
    EXPECT_TRUE(pane->showsTranslate());
    EXPECT_EQ(pane->translateLabel(), QStringLiteral("Translate to DEU"));
    awaitSync(pane->translate());
    EXPECT_EQ(fake.chats().size(), 1);
    EXPECT_TRUE(fake.user().startsWith(QStringLiteral("Translate to German:\n")));

    show("r5");   // USA: no language to translate into
    EXPECT_FALSE(pane->isLanguageKnown());
    EXPECT_FALSE(pane->showsTranslate());
}

TEST_F(ReviewDetail, SubmitSendsTheDraftAsTypedAndIsBusyMeanwhile) {
    FakeServer::Response created = FakeServer::json(createdResponse("n1"), 201);
    created.delay = std::chrono::milliseconds(200);
    asc.on("POST", "/v1/customerReviewResponses", created);
    pane->setReplyDraft(QStringLiteral("  Danke!  "));
    auto task = pane->submit();
    EXPECT_TRUE(pane->isSubmitting());
    EXPECT_EQ(pane->submitLabel(), QStringLiteral("Sending\u2026"));
    EXPECT_FALSE(pane->canSubmit());
    // The line says what the screen waits for, and for how long.
    EXPECT_EQ(model.statusMessage(),
              QStringLiteral("Sending your reply\u2026 App Store Connect may take up to 30 seconds to answer."));
    awaitSync(std::move(task));
    EXPECT_FALSE(pane->isSubmitting());
    const auto posts = requestsTo(asc, "POST", "/v1/customerReviewResponses");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(jsonBody(posts[0])["data"].toObject()["attributes"].toObject()["responseBody"].toString(), QStringLiteral("  Danke!  "));
    EXPECT_EQ(model.statusMessage(), ReviewsModel::submittedMessage);
}

TEST_F(ReviewDetail, DeleteIsRefusedWhileOneRuns) {
    show("r5");
    FakeServer::Response gone = FakeServer::text("", 204);
    gone.delay = std::chrono::milliseconds(200);
    asc.on("DELETE", "/v1/customerReviewResponses/resp5", gone);
    auto first = pane->deleteReply();
    EXPECT_TRUE(pane->isDeleting());
    EXPECT_FALSE(pane->canDelete());
    auto second = pane->deleteReply();
    awaitSync(std::move(first));
    awaitSync(std::move(second));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/customerReviewResponses/resp5").size(), 1);
    EXPECT_EQ(model.statusMessage(), ReviewsModel::removedMessage);
}

// "Update reply" on the reply the review holds would post it again unchanged:
// it is offered for another text only.
TEST_F(ReviewDetail, UpdateReplyIsOfferedOnlyForAnotherText) {
    show("r5");
    EXPECT_EQ(pane->submitLabel(), QStringLiteral("Update reply"));
    EXPECT_EQ(pane->replyDraft(), QStringLiteral("Thanks!"));
    EXPECT_FALSE(pane->canSubmit());
    awaitSync(pane->submit());
    pane->setReplyDraft(QStringLiteral("Thanks! Fixed in 2.1."));
    EXPECT_TRUE(pane->canSubmit());
    pane->setReplyDraft(QStringLiteral("Thanks!"));
    EXPECT_FALSE(pane->canSubmit());
    EXPECT_EQ(writes(asc), 0);
}

// A reply App Store Connect makes after the deadline: while the pane reads
// it back (not there yet, then there) it stays busy, so a press in between
// sends nothing; once there, the same text isn't offered again.
TEST_F(ReviewDetail, APressWhileAnUnansweredReplySettlesSendsNothing) {
    UnansweredWaits reading(4, 50ms);
    const auto gate = holdReplyPastTheDeadline();
    auto made = mixedReviews();
    made[1].responseID = QStringLiteral("n1");
    made[1].responseBody = QStringLiteral("Danke!");
    asc.on("GET", responsePath(QStringLiteral("r4")),
           {FakeServer::json(responseOf(mixedReviews()[1])), FakeServer::json(responseOf(mixedReviews()[1])), FakeServer::json(responseOf(made[1]))});
    asc.clear();
    pane->setReplyDraft(QStringLiteral("Danke!"));
    auto task = pane->submit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.statusMessage() && model.statusMessage()->contains(QStringLiteral("isn't there yet")); }, patientMs));
    EXPECT_EQ(model.statusMessage(), ReviewsModel::replyNotThereYetMessage(false, ASCError::unanswered({}, true), 50ms));
    EXPECT_TRUE(pane->isSubmitting());
    EXPECT_FALSE(pane->canSubmit());
    awaitSync(pane->submit());
    awaitSync(std::move(task));
    gate->open();
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 1);
    EXPECT_EQ(model.statusMessage(), ReviewsModel::postedAfterNoAnswerMessage(inTime));
    pane->setReview(*model.selectedReview());
    EXPECT_EQ(pane->submitLabel(), QStringLiteral("Update reply"));
    EXPECT_FALSE(pane->canSubmit());
}

// "Update reply" App Store Connect didn't answer: while it settles and while
// it is watched, Delete is off for the review, on this pane and on one built
// later (the screen left and shown again); once App Store Connect shows the
// update, Delete is offered again. Nothing but the one POST is sent.
TEST_F(ReviewDetail, DeleteIsOffWhileAnUpdateOfTheSameReviewSettles) {
    UnansweredWaits reading(2, 20ms, std::chrono::minutes(10), 100ms);
    show("r5");
    EXPECT_TRUE(pane->canDelete());
    const auto gate = holdReplyPastTheDeadline();
    asc.clear();
    pane->setReplyDraft(QStringLiteral("Thanks! Fixed in 2.1."));
    auto task = pane->submit();
    EXPECT_TRUE(pane->isSubmitting());
    EXPECT_FALSE(pane->canDelete());
    awaitSync(pane->deleteReply());
    awaitSync(std::move(task));
    ASSERT_EQ(watchState(QStringLiteral("reply:r5")), UnansweredWrite::Watch::State::watching);
    EXPECT_TRUE(pane->keepsUnsent());
    EXPECT_FALSE(pane->canDelete());
    ReviewDetailModel later(model, fake.endpoint());
    later.setCredentials(testCredentials());
    later.setReview(*model.selectedReview());
    EXPECT_FALSE(later.canDelete());
    awaitSync(later.deleteReply());
    EXPECT_EQ(writes(asc), 1);

    auto made = mixedReviews();
    made[0].responseID = QStringLiteral("n1");
    made[0].responseBody = QStringLiteral("Thanks! Fixed in 2.1.");
    serveReviews("app1", made);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchState(QStringLiteral("reply:r5")) == UnansweredWrite::Watch::State::found; }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectedReview()->response->id == QStringLiteral("n1"); }, patientMs));
    pane->setReview(*model.selectedReview());
    EXPECT_FALSE(pane->keepsUnsent());
    EXPECT_TRUE(pane->canDelete());
    EXPECT_EQ(writes(asc), 1);
    gate->open();
}

namespace {

// A reply write of the tests below: a reply to r4 (no title, by reader), or the removal of r1's ("Bad").
struct ReplyCase {
    const char *name;
    QByteArray method, path;
    QString reviewID, responseID;   // the removal's response; empty: a reply
    QString attempt;                // as the question and the quit box name it
    QString what;                   // as the lines name it, with its app
    UnansweredWrite::Repeat repeat;
};
QList<ReplyCase> replyCases() {
    return {{"a reply", "POST", "/v1/customerReviewResponses", "r4", {}, QStringLiteral("post your reply to the review by reader in Tide Chart"),
             QStringLiteral("your reply to the review by reader in Tide Chart"), UnansweredWrite::Repeat::changesNothing},
            {"a removal", "DELETE", "/v1/customerReviewResponses/resp1", "r1", "resp1",
             QStringLiteral("remove your reply to \u201cBad\u201d by reader in Tide Chart"), QStringLiteral("your reply to \u201cBad\u201d by reader in Tide Chart as removed"),
             UnansweredWrite::Repeat::findsItGone}};
}

struct ReplyRecords : ReviewDetail {
    // A Reviews screen opened anew over app1's mixed reviews (nothing read before kept), `reviewID` selected.
    std::unique_ptr<ReviewsModel> openScreen(const QString &reviewID) {
        ReviewsModel::forgetKeptLists();
        auto screen = std::make_unique<ReviewsModel>(ReviewsModel::Options{asc.url(), &clock});
        awaitSync(screen->loadApps(testCredentials()));
        screen->setSelectedReviewID(reviewID);
        return screen;
    }
    QCoro::Task<ReviewsModel::ReplyOutcome> press(ReviewsModel &screen, const ReplyCase &c) {
        if (c.responseID.isEmpty()) return screen.submitReply(c.reviewID, QStringLiteral("Danke!"), testCredentials());
        return screen.deleteReply(c.reviewID, c.responseID, testCredentials());
    }
    UnansweredWrite::Watch::State stateOf(const ReplyCase &c) const {
        return watchState(c.responseID.isEmpty() ? QStringLiteral("reply:") + c.reviewID : QStringLiteral("removal:") + c.responseID);
    }
};

}

// A reply or its removal whose app ended (a quit and a kill leave the same
// file) at each moment, or whose screen was left before the answer: the
// screen opened again says where it stands, the editor holds the reply sent,
// the next press reads the review first and asks, and No sends nothing. App
// Store Connect got the write once.
TEST_F(ReplyRecords, AReplyEndedAtAnyMomentIsReadFirstAndAskedAboutOnTheNextScreen) {
    using State = UnansweredWrite::Watch::State;
    enum class Moment { out, rereads, watched, screenGoneOut, screenGoneUnanswered };
    const QString next = QStringLiteral("; the next press reads first and asks before sending it again.");
    for (const ReplyCase &c : replyCases()) {
        for (const Moment moment : {Moment::out, Moment::rereads, Moment::watched, Moment::screenGoneOut, Moment::screenGoneUnanswered}) {
            SCOPED_TRACE(std::string(c.name) + " ended " + std::to_string(int(moment)));
            UnansweredWrite::Writes::instance().forgetAll();
            // Three quick reads; the watch's first read is far off.
            UnansweredWrite::setWaits({3, 10ms, 10min, 10min, 10min});
            resend.asked.clear();
            resend.yes = true;
            serveReviews("app1", mixedReviews());
            auto sender = openScreen(c.reviewID);
            asc.clear();
            auto gate = std::make_shared<FakeServer::Gate>();
            const bool heldOut = moment == Moment::out || moment == Moment::screenGoneOut || moment == Moment::screenGoneUnanswered;
            FakeServer::Response answer = moment == Moment::screenGoneUnanswered ? FakeServer::text("", 502)
                                          : c.responseID.isEmpty()               ? FakeServer::json(createdResponse("n1"), 201)
                                                                                 : FakeServer::text("", 204);
            if (heldOut) answer.gate = gate;
            asc.on(c.method, c.path, heldOut ? answer : FakeServer::hungUp());
            // The review read back holds what it held; during the re-reads the first read is held.
            FakeServer::Response unchanged = FakeServer::json(responseOf(c.reviewID == "r4" ? mixedReviews()[1] : mixedReviews()[3]));
            if (moment == Moment::rereads) unchanged.gate = gate;
            asc.on("GET", responsePath(c.reviewID), unchanged);
            std::optional<QCoro::Task<ReviewsModel::ReplyOutcome>> sending;
            sending.emplace(press(*sender, c));
            if (moment == Moment::watched) {
                EXPECT_EQ(awaitSync(std::move(*sending)), ReviewsModel::ReplyOutcome::notMade);
                sending.reset();
                ASSERT_EQ(stateOf(c), State::watching);
            } else {
                ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
                ASSERT_EQ(stateOf(c), moment == Moment::rereads ? State::settling : State::sending);
            }
            QString line;
            if (moment == Moment::screenGoneOut || moment == Moment::screenGoneUnanswered) {
                sender.reset();   // another screen opened while the write is out
                line = QStringLiteral("Tolvaren is still waiting for App Store Connect's answer about ") + c.what + next;
                if (moment == Moment::screenGoneUnanswered) {
                    gate->open();
                    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(c) == State::ranOut; }, patientMs));
                    line = QStringLiteral("App Store Connect didn't confirm ") + c.what + QStringLiteral(" before its screen closed") + next;
                }
            } else {
                EXPECT_TRUE(relaunchWrites().isEmpty());   // the app quit or was killed, and started again
                sender.reset();
                gate->open();   // a read held goes to the app that ended
                line = moment == Moment::out
                           ? QStringLiteral("Tolvaren hadn't heard from App Store Connect about ") + c.what + QStringLiteral(" when it last closed") + next
                           : QStringLiteral("App Store Connect didn't show ") + c.what + QStringLiteral(" before Tolvaren last closed") + next;
            }
            asc.on("GET", responsePath(c.reviewID), FakeServer::json(responseOf(c.reviewID == "r4" ? mixedReviews()[1] : mixedReviews()[3])));

            // The screen opened again says the write's state, naming the review.
            auto screen = openScreen(c.reviewID);
            EXPECT_EQ(screen->statusMessage(), line);
            if (c.responseID.isEmpty()) {
                // What was sent is back in the editor, not shown yet.
                ReviewDetailModel editor(*screen, fake.endpoint());
                editor.setCredentials(testCredentials());
                editor.setReview(*screen->selectedReview());
                EXPECT_EQ(editor.replyDraft(), QStringLiteral("Danke!"));
                EXPECT_TRUE(editor.keepsUnsent());
            }
            // Its press reads the review first and asks; No sends nothing.
            resend.yes = false;
            const auto readsBefore = requestsTo(asc, "GET", responsePath(c.reviewID)).size();
            EXPECT_EQ(awaitSync(press(*screen, c)), ReviewsModel::ReplyOutcome::none);
            EXPECT_EQ(requestsTo(asc, "GET", responsePath(c.reviewID)).size(), readsBefore + 1);
            ASSERT_EQ(resend.asked.size(), 1);
            EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(c.attempt, c.repeat).text);
            EXPECT_EQ(screen->statusMessage(), UnansweredWrite::notSentAgainText(c.attempt));
            gate->open();
            if (sending) awaitSync(std::move(*sending));
            EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
            EXPECT_EQ(writes(asc), 1);
        }
    }
}

// A gateway answers 500, 502, 503 or 504 after App Store Connect made the
// reply (or the removal): the review is read back, the write found and said
// made with the answer it got, never sent twice.
TEST_F(ReplyRecords, AReplyAnswered5xxAfterItWasMadeIsReadBackAndSaidMade) {
    for (const ReplyCase &c : replyCases()) {
        for (const int status : {500, 502, 503, 504}) {
            SCOPED_TRACE(std::string(c.name) + " answered " + std::to_string(status));
            UnansweredWrite::Writes::instance().forgetAll();
            serveReviews("app1", mixedReviews());
            auto screen = openScreen(c.reviewID);
            asc.clear();
            asc.on(c.method, c.path, FakeServer::json(R"({"errors":[{"status":"502","title":"Bad Gateway"}]})", status));
            auto after = mixedReviews();
            for (auto &review : after) {
                if (review.id != c.reviewID) continue;
                review.responseID = c.responseID.isEmpty() ? QStringLiteral("n1") : QString();
                review.responseBody = c.responseID.isEmpty() ? QStringLiteral("Danke!") : QString();
            }
            serveResponses(after);
            EXPECT_EQ(awaitSync(press(*screen, c)), ReviewsModel::ReplyOutcome::made);
            const QString answered = UnansweredWrite::noAnswerText(ASCError::answeredUnknown(status, {}));
            EXPECT_TRUE(answered.startsWith(QStringLiteral("App Store Connect answered HTTP %1").arg(status))) << answered.toStdString();
            EXPECT_EQ(screen->statusMessage(), c.responseID.isEmpty() ? ReviewsModel::postedAfterNoAnswerMessage(answered)
                                                                      : ReviewsModel::removedAfterNoAnswerMessage(answered));
            EXPECT_EQ(stateOf(c), UnansweredWrite::Watch::State::found);
            const auto shown = screen->selectedReview();
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->response.has_value(), c.responseID.isEmpty());
            EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
            EXPECT_EQ(writes(asc), 1);
        }
    }
}
