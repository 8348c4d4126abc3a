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
