/*
 * Checks how reviews are picked for a summary, how the caption words their count, and how a
 * summary is generated against a fake chat server. The window and caption tests call static
 * functions and need no server. The generation tests first wait in readyModel for the model's
 * availability check, then drive generate() and read back summary, error and time. Exact time
 * comparisons rely on now() giving the same instant on each call.
 */
#include "ReviewsFixture.h"
#include <QTimeZone>
#include "reviews/ReviewsSummaryModel.h"

#include "ai/AIService.h"
#include "ai/FakeModel.h"
#include "support/Patience.h"

using namespace ReviewsTest;

namespace {

// Title and body are built from the id, so a test can recognise one review in the text sent to the
// model.
CustomerReview reviewAt(const QString &id, const QDateTime &created, int rating = 5) {
    CustomerReview review;
    review.id = id;
    review.rating = rating;
    review.title = QStringLiteral("Title ") + id;
    review.body = QStringLiteral("Body ") + id;
    review.territory = QStringLiteral("DEU");
    review.createdDate = created;
    return review;
}

QByteArray summaryAnswer(const QString &sentiment) {
    const QJsonObject result{{"sentiment", sentiment},
                             {"loving", QJsonArray{"charts", "widgets", "speed"}},
                             {"complaints", QJsonArray{"sync", "ads", "price"}},
                             {"requests", QJsonArray{"dark mode", "watch app"}}};
    return QJsonDocument(result).toJson(QJsonDocument::Compact);
}

// Returns once the availability check has finished, so that generate() doesn't run before the
// answer is known. EXPECT is used because ASSERT can't be used in a function that returns a value.
std::unique_ptr<ReviewsSummaryModel> readyModel(const FakeModel &fake) {
    auto model = std::make_unique<ReviewsSummaryModel>(fake.endpoint());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->ai().isAvailabilityChecked(); }, patientMs));
    return model;
}

}

TEST(ReviewsSummaryWindow, CountsReviewsFromTheCutoffInstantOn) {
    const QDateTime cutoff = now().addDays(-7);
    // "edge" lies exactly on the 7-day cutoff and still counts; "before" is one second older and
    // drops out until the window grows to 30 days.
    const QList<CustomerReview> reviews{reviewAt("new", now()), reviewAt("edge", cutoff), reviewAt("before", cutoff.addSecs(-1))};
    EXPECT_EQ(ids(ReviewsSummaryModel::windowedReviews(reviews, 7, now(), QTimeZone::utc())), (QStringList{"new", "edge"}));
    EXPECT_EQ(ids(ReviewsSummaryModel::windowedReviews(reviews, 30, now(), QTimeZone::utc())), (QStringList{"new", "edge", "before"}));
}

TEST(ReviewsSummaryWindow, CountsCalendarDaysWhereTheUserLives) {
    // Berlin moved its clocks forward on 30 March 2025: a week back from noon on
    // 2 April is noon on 26 March, which is 11:00 UTC, not 10:00.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const QDateTime at = QDateTime(QDate(2025, 4, 2), QTime(12, 0), berlin);
    const QDateTime cutoffUtc(QDate(2025, 3, 26), QTime(11, 0), QTimeZone::utc());
    // Taking off a fixed 168 hours would put the cutoff at 10:00 UTC and let "out", at 10:59:59
    // UTC, in as well.
    const QList<CustomerReview> reviews{reviewAt("in", cutoffUtc), reviewAt("out", cutoffUtc.addSecs(-1))};
    EXPECT_EQ(ids(ReviewsSummaryModel::windowedReviews(reviews, 7, at, berlin)), QStringList{"in"});
}

TEST(ReviewsSummaryWindow, CaptionCountsInSingularAndPlural) {
    EXPECT_EQ(ReviewsSummaryModel::captionText(1, 7),
              QStringLiteral("1 review in the last 7 days. The on-device model runs locally \u2014 no review text leaves your computer."));
    EXPECT_TRUE(ReviewsSummaryModel::captionText(2, 14).startsWith(QStringLiteral("2 reviews in the last 14 days.")));
    // Zero takes the plural form.
    EXPECT_TRUE(ReviewsSummaryModel::captionText(0, 30).startsWith(QStringLiteral("0 reviews in the last 30 days.")));
}

TEST(ReviewsSummary, GeneratesFromEveryReviewPassedAndKeepsTheLastSummaryOnFailure) {
    FakeModel fake(summaryAnswer(QStringLiteral("Mostly happy users.")));
    auto model = readyModel(fake);
    ASSERT_TRUE(model->ai().availability().isAvailable());
    QList<CustomerReview> reviews;
    // One review a minute going back from now(), with ratings cycling from 1 to 5: review 0 gets 0
    // % 5 + 1 = 1, the "1/5" looked for in the prompt below.
    for (int i = 0; i < 75; ++i) reviews.append(reviewAt(QString::number(i), now().addSecs(-i * 60), i % 5 + 1));

    awaitSync(model->generate(QString(), reviews, now()));
    ASSERT_TRUE(model->summary());
    EXPECT_EQ(model->summary()->sentiment, QStringLiteral("Mostly happy users."));
    EXPECT_EQ(model->summary()->requests, (QStringList{"dark mode", "watch app"}));
    EXPECT_EQ(model->generatedAt(), now());
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->isGenerating());
    // The model hears of every review (the service shows it the first 60) and an empty app name.
    EXPECT_TRUE(fake.user().startsWith(QStringLiteral("App: \n75 review(s)"))) << fake.user().toStdString();
    EXPECT_TRUE(fake.user().contains(QStringLiteral("(1/5, DEU) Title 0: Body 0")));

    fake.server.on("POST", "/v1/chat/completions", FakeServer::json("{}", 500));
    // The time passed is an hour later, so a generatedAt() still equal to now() shows that the
    // failed run left the old summary's time alone.
    awaitSync(model->generate(QStringLiteral("Tide Chart"), reviews, now().addSecs(3600)));
    ASSERT_TRUE(model->error());
    EXPECT_TRUE(model->error()->contains(QStringLiteral("500")));
    ASSERT_TRUE(model->summary());
    EXPECT_EQ(model->summary()->sentiment, QStringLiteral("Mostly happy users."));
    EXPECT_EQ(model->generatedAt(), now());
}

TEST(ReviewsSummary, RefusesWithoutTheModelOrWithoutReviews) {
    FakeModel fake(summaryAnswer(QStringLiteral("x")));
    auto model = readyModel(fake);
    awaitSync(model->generate(QStringLiteral("App"), {}, now()));
    EXPECT_EQ(model->error(), QStringLiteral("No reviews to summarize."));

    FakeServer nothing;   // answers 404 to the model list: not a model server
    ReviewsSummaryModel offline(AIEndpoint{QUrl(nothing.url().toString() + QStringLiteral("/v1")), {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return offline.ai().isAvailabilityChecked(); }, patientMs));
    // One review is passed so that the refusal can only come from the missing model, not from an
    // empty list.
    awaitSync(offline.generate(QStringLiteral("App"), {reviewAt("a", now())}, now()));
    EXPECT_EQ(offline.error(), QStringLiteral("The on-device model is unavailable."));
    EXPECT_TRUE(fake.chats().isEmpty());
    // The single request is the model list read by the availability check; the refused generate()
    // sent nothing.
    EXPECT_EQ(nothing.count(), 1);
}
