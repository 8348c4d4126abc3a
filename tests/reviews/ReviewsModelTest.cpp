#include "ReviewsFixture.h"
#include <QTimeZone>

#include "connect/ASCService.h"
#include "connect/UnicodeText.h"
#include "reviews/ReviewsSummaryModel.h"
#include "support/Patience.h"

#include <QSignalSpy>

using namespace ReviewsTest;
using namespace std::chrono_literals;

namespace {

struct ReviewsModelTest : Fixture {
    // A new screen over the mixed reviews of app1 (none of an earlier test kept), with `reviewID` selected.
    std::unique_ptr<ReviewsModel> mixedScreen(const QString &reviewID) {
        ReviewsModel::forgetKeptLists();
        auto screen = std::make_unique<ReviewsModel>(ReviewsModel::Options{asc.url(), &clock});
        serveApps();
        serveReviews("app1", mixedReviews());
        awaitSync(screen->loadApps(testCredentials()));
        screen->setSelectedReviewID(reviewID);
        return screen;
    }
};

}

TEST_F(ReviewsModelTest, FiltersKeepTheirReviewsInOrderAndNameThemselves) {
    loadMixed();
    struct Case {
        ReviewsModel::Filter filter;
        const char *label;
        QStringList kept;
        const char *selected;   // after the previous case's selection
    };
    const QList<Case> cases{
        {ReviewsModel::Filter::all, "All", {"r5", "r4", "r2", "r1"}, "r5"},
        {ReviewsModel::Filter::unreplied, "Unreplied", {"r4", "r2"}, "r4"},
        {ReviewsModel::Filter::lowStars, "1\u20132 stars", {"r2", "r1"}, "r2"},
        {ReviewsModel::Filter::fiveStars, "5 stars", {"r5"}, "r5"},
    };
    ASSERT_EQ(ReviewsModel::allFilters().size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ReviewsModel::allFilters()[i], cases[i].filter);
        EXPECT_EQ(ReviewsModel::label(cases[i].filter), QString::fromUtf8(cases[i].label));
        model.setFilter(cases[i].filter);
        EXPECT_EQ(ids(model.filteredReviews()), cases[i].kept) << cases[i].label;
        // The selection is always a review the filter lists.
        EXPECT_EQ(model.selectedReviewID(), QString::fromLatin1(cases[i].selected));
        ASSERT_TRUE(model.selectedReview());
        EXPECT_EQ(model.selectedReview()->id, QString::fromLatin1(cases[i].selected));
    }
}

TEST_F(ReviewsModelTest, IncompleteCredentialsAskForSettingsAndSendNothing) {
    serveApps();
    awaitSync(model.loadApps(ASCCredentials{QStringLiteral("issuer"), QStringLiteral(" "), QStringLiteral("key"), {}}));
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Add App Store Connect API credentials in Settings (Ctrl+,)."));
    EXPECT_TRUE(model.apps().isEmpty());
    EXPECT_EQ(asc.count(), 0);
}

TEST_F(ReviewsModelTest, ListsAppsPicksTheFirstAndLoadsItsNewestReviewsWithResponses) {
    loadMixed();
    ASSERT_EQ(model.apps().size(), 2);
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("app1"));
    EXPECT_EQ(model.selectedAppName(), QStringLiteral("Tide Chart"));
    EXPECT_EQ(ids(model.reviews()), (QStringList{"r5", "r4", "r2", "r1"}));
    ASSERT_TRUE(model.reviews()[0].response);
    EXPECT_EQ(model.reviews()[0].response->responseBody, QStringLiteral("Thanks!"));
    EXPECT_FALSE(model.reviews()[1].response);
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("r5"));
    EXPECT_FALSE(model.isLoadingReviews());
    EXPECT_FALSE(model.statusMessage());

    const auto lists = requestsTo(asc, "GET", "/v1/apps/app1/customerReviews");
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].target, QByteArray("/v1/apps/app1/customerReviews?limit=200&sort=-createdDate&include=response"));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps")[0].target, QByteArray("/v1/apps?limit=200"));

    // Listing again keeps the chosen app even when it isn't the first.
    serveReviews("app2", {{"m1", 3, "", "Fine", "GBR"}});
    model.setSelectedAppID(QStringLiteral("app2"));
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("app2"));
    EXPECT_EQ(ids(model.reviews()), QStringList{"m1"});
}

TEST_F(ReviewsModelTest, AnAccountWithoutAppsLoadsNoReviews) {
    asc.on("GET", "/v1/apps", FakeServer::json(appList({})));
    QSignalSpy loading(&model, &ReviewsModel::isLoadingReviewsChanged);
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_TRUE(model.apps().isEmpty());
    EXPECT_FALSE(model.selectedAppID());
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(asc.count(), 1);
}

TEST_F(ReviewsModelTest, EveryLoadSelectsTheFirstFilteredReviewOrNone) {
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r2"));
    model.setFilter(ReviewsModel::Filter::unreplied);   // the filter lists r2: it stays selected
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("r2"));
    awaitSync(model.reload(testCredentials()));
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("r4"));

    auto answered = mixedReviews();
    for (auto &review : answered) review.responseID = QStringLiteral("resp-") + review.id;
    serveReviews("app1", answered);
    awaitSync(model.reload(testCredentials()));
    EXPECT_FALSE(model.selectedReviewID());
    EXPECT_FALSE(model.selectedReview());
}

TEST_F(ReviewsModelTest, FailuresShowTheClientsTextAndLeaveNoStaleRows) {
    loadMixed();
    asc.on("GET", "/v1/apps/app2/customerReviews", FakeServer::json(R"({"errors":[{"detail":"Forbidden"}]})", 403));
    model.setSelectedAppID(QStringLiteral("app2"));
    awaitSync(model.loadReviews(QStringLiteral("app2"), testCredentials()));
    ASSERT_TRUE(model.statusMessage());
    EXPECT_TRUE(model.statusMessage()->contains(QStringLiteral("403"))) << model.statusMessage()->toStdString();
    EXPECT_TRUE(model.statusMessage()->contains(QStringLiteral("Forbidden")));
    EXPECT_FALSE(model.statusMessage()->startsWith(QStringLiteral("Submit")));
    EXPECT_TRUE(model.canRetry());
    // Nothing of the previous app is listed under this one, nor selected.
    EXPECT_TRUE(model.reviews().isEmpty());
    EXPECT_FALSE(model.reviewsAppID());
    EXPECT_FALSE(model.selectedReviewID());
    EXPECT_FALSE(model.isLoadingReviews());
    // Retry meets the same failure: the line says so, and when.
    const QString failure = *model.statusMessage();
    clock.advance(75);
    awaitSync(model.reload(testCredentials()));
    EXPECT_EQ(model.statusMessage(), failure + QStringLiteral("\nTried again at 12:01:15; it failed again."));
    EXPECT_TRUE(model.canRetry());

    // A failed app list says what failed, as every screen does.
    ASCService::forgetAppLists();   // the list read a moment ago is no longer fresh
    asc.on("GET", "/v1/apps", FakeServer::json("{}", 500));
    awaitSync(model.loadApps(testCredentials()));
    ASSERT_TRUE(model.statusMessage());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Couldn't load apps: App Store Connect answered HTTP 500 (Internal Server Error)")))
        << model.statusMessage()->toStdString();
    EXPECT_EQ(model.apps().size(), 2);
    EXPECT_TRUE(model.canRetry());
    EXPECT_EQ(model.appsState(), ReviewsModel::AppsState::failed);
    // A load that isn't a Retry says nothing of one.
    EXPECT_FALSE(model.statusMessage()->contains(QStringLiteral("Tried again")));

    // Retrying asks for the app list again, though apps from before are still listed.
    serveApps();
    serveReviews("app2", {});
    awaitSync(model.reload(testCredentials()));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 3);
    EXPECT_EQ(model.appsState(), ReviewsModel::AppsState::loaded);
    EXPECT_FALSE(model.canRetry());
}

TEST_F(ReviewsModelTest, ALateLoadForAnotherAppPublishesNothing) {
    serveApps();
    FakeServer::Response slow = FakeServer::json(reviewPage({{"old", 1, "", "Slow app1 review"}}));
    slow.delay = std::chrono::milliseconds(600);
    asc.on("GET", "/v1/apps/app1/customerReviews", slow);
    serveReviews("app2", {{"m1", 5, "", "Quick"}});
    awaitSync(model.loadApps(testCredentials()));   // app1 chosen, its reviews slow
    model.setSelectedAppID(QStringLiteral("app1"));

    auto first = model.reload(testCredentials());
    model.setSelectedAppID(QStringLiteral("app2"));
    auto second = model.loadReviews(QStringLiteral("app2"), testCredentials());
    awaitSync(std::move(second));
    EXPECT_EQ(ids(model.reviews()), QStringList{"m1"});
    awaitSync(std::move(first));
    EXPECT_EQ(ids(model.reviews()), QStringList{"m1"});
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("m1"));
    EXPECT_FALSE(model.isLoadingReviews());
}

TEST_F(ReviewsModelTest, ReadsPagesUntilTheWidestSummaryWindowIsCovered) {
    serveApps();
    // Page 1: 200 reviews of the last 20 days; page 2 reaches back 40 days; page 3 must not be read.
    QList<ReviewSpec> page1, page2, page3;
    for (int i = 0; i < 200; ++i) page1.append({QStringLiteral("a%1").arg(i), 4, "", "x", "USA", now().addSecs(-i * 8000)});
    for (int i = 0; i < 200; ++i) page2.append({QStringLiteral("b%1").arg(i), 3, "", "y", "USA", now().addDays(-20).addSecs(-i * 8000)});
    page3.append({"c0", 2, "", "z", "USA", now().addDays(-60)});
    const QByteArray base = asc.url().toString().toUtf8();
    int served = 0;
    asc.onHandler("GET", "/v1/apps/app1/customerReviews", [&](const FakeServer::Request &request) {
        ++served;
        if (!request.query.contains("cursor")) return FakeServer::json(reviewPage(page1, QString::fromUtf8(base + "/v1/apps/app1/customerReviews?cursor=p2&limit=200")));
        if (request.query.contains("cursor=p2")) return FakeServer::json(reviewPage(page2, QString::fromUtf8(base + "/v1/apps/app1/customerReviews?cursor=p3&limit=200")));
        return FakeServer::json(reviewPage(page3));
    });
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(served, 2);
    EXPECT_EQ(model.reviews().size(), 400);
    EXPECT_EQ(model.reviews().first().id, QStringLiteral("a0"));
    EXPECT_EQ(model.reviews().last().id, QStringLiteral("b199"));
}

TEST_F(ReviewsModelTest, PagingCoversTheWidestWindowInTheUsersCalendarAcrossAClockChange) {
    // Berlin turned its clocks back on 26 October 2025: thirty calendar days before
    // noon on 10 November (11:00 UTC) is noon on 11 October, 10:00 UTC, an hour
    // further back than thirty times 24 hours.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    const QDateTime at(QDate(2025, 11, 10), QTime(12, 0), berlin);
    FixedClock local(at, berlin);
    ReviewsModel berlinModel{ReviewsModel::Options{asc.url(), &local}};
    serveApps();
    const QDateTime cutoff(QDate(2025, 10, 11), QTime(10, 0), QTimeZone::utc());
    const QByteArray base = asc.url().toString().toUtf8();
    asc.onHandler("GET", "/v1/apps/app1/customerReviews", [&](const FakeServer::Request &request) {
        if (!request.query.contains("cursor"))
            return FakeServer::json(reviewPage({{"new", 5, "", "x", "DEU", at.addDays(-1)}, {"late", 4, "", "x", "DEU", cutoff.addSecs(1800)}},
                                               QString::fromUtf8(base + "/v1/apps/app1/customerReviews?cursor=p2&limit=200")));
        return FakeServer::json(reviewPage({{"edge", 3, "", "x", "DEU", cutoff}, {"old", 2, "", "x", "DEU", cutoff.addSecs(-1)}}));
    });
    awaitSync(berlinModel.loadApps(testCredentials()));
    EXPECT_EQ(ids(berlinModel.reviews()), (QStringList{"new", "late", "edge", "old"}));
    EXPECT_EQ(ids(ReviewsSummaryModel::windowedReviews(berlinModel.reviews(), 30, at, berlin)), (QStringList{"new", "late", "edge"}));
}

TEST_F(ReviewsModelTest, PagingStopsAtTheCapEvenWhenTheServerLoopsOnFreshLinks) {
    serveApps();
    const QByteArray base = asc.url().toString().toUtf8();
    std::atomic<int> page{0};
    asc.onHandler("GET", "/v1/apps/app1/customerReviews", [&](const FakeServer::Request &) {
        const int n = page++;
        QList<ReviewSpec> reviews;
        for (int i = 0; i < 200; ++i) reviews.append({QStringLiteral("p%1-%2").arg(n).arg(i), 5, "", "x", "USA", now().addSecs(-n * 200 - i)});
        return FakeServer::json(reviewPage(reviews, QString::fromUtf8(base + "/v1/apps/app1/customerReviews?cursor=" + QByteArray::number(n + 1))));
    });
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(model.reviews().size(), ReviewsModel::maxReviews);
    EXPECT_EQ(page.load(), ReviewsModel::maxReviews / ReviewsModel::pageSize);
}

TEST_F(ReviewsModelTest, SubmittingCreatesTheResponseAndReloadsKeepingTheSuccessText) {
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r4"));
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(createdResponse("new"), 201));
    auto reloaded = mixedReviews();
    reloaded[1].responseID = QStringLiteral("new");
    reloaded[1].responseBody = QStringLiteral("Danke!\n");
    serveReviews("app1", reloaded);
    model.setFilter(ReviewsModel::Filter::unreplied);

    awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!\n"), testCredentials()));
    const auto posts = requestsTo(asc, "POST", "/v1/customerReviewResponses");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(jsonBody(posts[0]), json(R"({"data":{"type":"customerReviewResponses","attributes":{"responseBody":"Danke!\n"},
        "relationships":{"review":{"data":{"type":"customerReviews","id":"r4"}}}}})"));
    ASSERT_TRUE(model.reviews()[1].response);
    // The answered review has left the unreplied list: the next unanswered one is selected, and
    // the line over it says which review it is of.
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("r2"));
    EXPECT_EQ(model.statusMessage(), ReviewsModel::reviewNamed(model.reviews()[1].title, model.reviews()[1].reviewerNickname) +
                                         QStringLiteral(" in Tide Chart \u2014 Reply submitted. Apple usually publishes within an hour."));

    // Replacing a response creates it again: no PATCH exists for responses.
    model.setSelectedReviewID(QStringLiteral("r5"));
    awaitSync(model.submitReply(QStringLiteral("r5"), QStringLiteral("Thanks again"), testCredentials()));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 2);
    for (const auto &request : asc.requests()) EXPECT_NE(request.method, QByteArray("PATCH"));

    // Where the filter still lists the replied review, it stays selected: the pane shows the reply just sent.
    model.setFilter(ReviewsModel::Filter::all);
    model.setSelectedReviewID(QStringLiteral("r2"));
    awaitSync(model.submitReply(QStringLiteral("r2"), QStringLiteral("Sorry about that"), testCredentials()));
    EXPECT_EQ(model.statusMessage(), ReviewsModel::submittedMessage);
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("r2"));
}

// Home reads the week's pages of the focus app; the Reviews screen opened a
// moment later reads only the older pages its 30 days need. Refresh reads all.
TEST_F(ReviewsModelTest, AVisitTakesThePagesHomeJustReadAndRefreshReadsThemAgain) {
    serveApps();
    servePaged("app1", generatedReviews(600, 2));   // 200 reviews a page, 400 hours each
    ASCService home(asc.url(), clock);
    const auto week = awaitSync(home.fetchReviewsSince(QStringLiteral("app1"), testCredentials(), now().addDays(-7), 1000, true));
    EXPECT_EQ(week.reviews.size(), 200);
    const auto pages = [&] { return requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(); };
    const auto readByHome = pages();
    EXPECT_EQ(readByHome, 1);   // the week ends on the first page

    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(model.reviews().size(), 400);
    EXPECT_EQ(pages(), readByHome + 1);   // the second page only
    EXPECT_TRUE(requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").last().query.contains("cursor=200"));

    awaitSync(model.reload(testCredentials()));
    EXPECT_EQ(pages(), readByHome + 3);
    EXPECT_EQ(model.reviews().size(), 400);
}

TEST_F(ReviewsModelTest, ASubmissionFailsWithItsPrefixAndWithoutAReload) {
    loadMixed();
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(R"({"errors":[{"detail":"Response too long"}]})", 409));
    const int before = asc.count();
    awaitSync(model.submitReply(QStringLiteral("r5"), QStringLiteral("Hi"), testCredentials()));
    ASSERT_TRUE(model.statusMessage());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Submit failed: "))) << model.statusMessage()->toStdString();
    EXPECT_TRUE(model.statusMessage()->contains(QStringLiteral("Response too long")));
    EXPECT_EQ(asc.count(), before + 1);
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("r5"));
}

TEST_F(ReviewsModelTest, NothingIsSentWithoutASelectedReviewOrWithABlankReply) {
    loadMixed();
    model.setStatusMessage(QStringLiteral("earlier"));
    const int before = asc.count();
    for (const QString &blank : {QString(), QStringLiteral(" \t"), QStringLiteral("\n\n")}) {
        awaitSync(model.submitReply(QStringLiteral("r5"), blank, testCredentials()));
    }
    // A review that isn't the selected one, or a response it no longer has.
    awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Hello"), testCredentials()));
    awaitSync(model.deleteReply(QStringLiteral("r1"), QStringLiteral("resp1"), testCredentials()));
    awaitSync(model.deleteReply(QStringLiteral("r5"), QStringLiteral("resp1"), testCredentials()));
    model.setSelectedReviewID(QStringLiteral("gone"));
    awaitSync(model.submitReply(QStringLiteral("gone"), QStringLiteral("Hello"), testCredentials()));
    awaitSync(model.deleteReply(QStringLiteral("gone"), QStringLiteral("resp5"), testCredentials()));
    model.setSelectedReviewID(QStringLiteral("r4"));   // no response to delete
    awaitSync(model.deleteReply(QStringLiteral("r4"), QStringLiteral("resp5"), testCredentials()));
    EXPECT_EQ(asc.count(), before);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("earlier"));
}

TEST_F(ReviewsModelTest, DeletingRemovesTheResponseAndReportsEitherWay) {
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r1"));
    asc.on("DELETE", "/v1/customerReviewResponses/resp1", FakeServer::text("", 204));
    awaitSync(model.deleteReply(QStringLiteral("r1"), QStringLiteral("resp1"), testCredentials()));
    ASSERT_EQ(requestsTo(asc, "DELETE", "/v1/customerReviewResponses/resp1").size(), 1);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Reply removed."));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(), 2);

    model.setSelectedReviewID(QStringLiteral("r5"));
    asc.on("DELETE", "/v1/customerReviewResponses/resp5", FakeServer::json("{}", 404));
    awaitSync(model.deleteReply(QStringLiteral("r5"), QStringLiteral("resp5"), testCredentials()));
    ASSERT_TRUE(model.statusMessage());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Delete failed: "))) << model.statusMessage()->toStdString();
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(), 2);
}

TEST_F(ReviewsModelTest, AFailedReloadAfterAReplyReplacesTheSuccessText) {
    loadMixed();
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(createdResponse("x"), 201));
    asc.on("GET", "/v1/apps/app1/customerReviews", FakeServer::json("{}", 503));
    awaitSync(model.submitReply(QStringLiteral("r5"), QStringLiteral("Thanks"), testCredentials()));
    ASSERT_TRUE(model.statusMessage());
    EXPECT_TRUE(model.statusMessage()->contains(QStringLiteral("503")));
    EXPECT_FALSE(model.statusMessage()->startsWith(QStringLiteral("Reply submitted")));
}

// A reply write that App Store Connect never answered, applied or not: it
// went out once, the list is read again, and what the review holds then
// decides the line (posted or not, removed or not) and what is shown.
TEST_F(ReviewsModelTest, AnUnansweredReplyWriteIsSaidAsTheReviewReadBackShowsIt) {
    using Outcome = ReviewsModel::ReplyOutcome;
    struct Case {
        const char *name;
        QByteArray method;
        QByteArray path;
        QString reviewID;
        QString responseID;                     // the response a delete names
        QString body;                           // the reply a submit sends
        std::optional<QString> responseAfter;   // the review's response as App Store Connect holds it after the write
        QString status;                         // none: the line of the watch of the write
        Outcome outcome;
    };
    const QString reply = QStringLiteral("/v1/customerReviewResponses");
    const Case cases[] = {
        {"a first reply, applied", "POST", reply.toUtf8(), "r4", {}, "Danke!", QStringLiteral("Danke!"), ReviewsModel::postedAfterNoAnswerMessage(),
         Outcome::made},
        {"a first reply, not applied", "POST", reply.toUtf8(), "r4", {}, "Danke!", std::nullopt, {}, Outcome::notMade},
        {"a replaced reply, applied", "POST", reply.toUtf8(), "r5", {}, "three", QStringLiteral("three"), ReviewsModel::postedAfterNoAnswerMessage(),
         Outcome::made},
        {"a replaced reply, not applied", "POST", reply.toUtf8(), "r5", {}, "three", QStringLiteral("Thanks!"), {}, Outcome::notMade},
        {"a removed reply, applied", "DELETE", "/v1/customerReviewResponses/resp1", "r1", QStringLiteral("resp1"), {}, std::nullopt,
         ReviewsModel::removedAfterNoAnswerMessage(), Outcome::made},
        {"a removed reply, not applied", "DELETE", "/v1/customerReviewResponses/resp1", "r1", QStringLiteral("resp1"), {},
         QStringLiteral("Thanks!"), {}, Outcome::notMade},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto owned = mixedScreen(c.reviewID);
        ReviewsModel &screen = *owned;
        ASSERT_TRUE(screen.writableReview(c.reviewID));

        asc.on(c.method, c.path, FakeServer::hungUp());
        auto after = mixedReviews();
        for (auto &review : after) {
            if (review.id != c.reviewID) continue;
            const bool unchanged = c.responseAfter && !review.responseID.isEmpty() && review.responseBody == *c.responseAfter;
            review.responseID = !c.responseAfter ? QString() : unchanged ? review.responseID : QStringLiteral("posted");
            review.responseBody = c.responseAfter.value_or(QString());
        }
        serveReviews("app1", after);
        asc.clear();
        const auto outcome = c.responseID.isEmpty() ? awaitSync(screen.submitReply(c.reviewID, c.body, testCredentials()))
                                                    : awaitSync(screen.deleteReply(c.reviewID, c.responseID, testCredentials()));

        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
        EXPECT_EQ(writes(asc), 1);
        // Read back by the review's own response, not the list.
        EXPECT_EQ(requestsTo(asc, "GET", responsePath(c.reviewID)).size(), 1);
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(), 0);
        const QString key = c.responseID.isEmpty() ? QStringLiteral("reply:") + c.reviewID : QStringLiteral("removal:") + c.responseID;
        const auto watch = UnansweredWrite::Writes::instance().watchOf(account(), key);
        if (c.status.isEmpty()) {
            // Not shown after the reads: not "wasn't made", but watched, and unconfirmed.
            EXPECT_EQ(watch.state, UnansweredWrite::Watch::State::watching);
            EXPECT_EQ(screen.statusMessage(), ReviewsModel::watchedMessage(c.responseID.isEmpty(), watch));
            EXPECT_TRUE(screen.statusMessage()->contains(QStringLiteral("Tolvaren keeps looking until ")));
        } else {
            EXPECT_EQ(watch.state, UnansweredWrite::Watch::State::found);
            EXPECT_EQ(screen.statusMessage(), c.status);
        }
        EXPECT_FALSE(screen.canRetry());
        EXPECT_FALSE(screen.isLoadingReviews());
        const auto shown = screen.selectedReview();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->id, c.reviewID);
        EXPECT_EQ(shown->response.has_value(), c.responseAfter.has_value());
        if (shown->response && c.responseAfter) {
            EXPECT_EQ(shown->response->responseBody, *c.responseAfter);
        }
    }
}

// The read after an unanswered reply fails: the reply may still have been
// posted, so that stays said, with the read's failure under it; Retry reads
// the list again and sends nothing.
TEST_F(ReviewsModelTest, AFailedReadAfterAnUnansweredReplyKeepsSayingItMayHaveBeenPosted) {
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r4"));
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
    asc.on("GET", responsePath(QStringLiteral("r4")), FakeServer::json("{}", 503));
    awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials()));
    ASSERT_TRUE(model.statusMessage());
    const QString status = *model.statusMessage();
    EXPECT_TRUE(status.startsWith(ReviewsModel::mayHavePostedMessage() + u'\n')) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("HTTP 503"))) << status.toStdString();
    EXPECT_TRUE(model.canRetry());
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("r4"));

    auto after = mixedReviews();
    after[1].responseID = QStringLiteral("posted");
    after[1].responseBody = QStringLiteral("Danke!");
    serveReviews("app1", after);
    awaitSync(model.reload(testCredentials()));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 1);
    EXPECT_EQ(writes(asc), 1);
    ASSERT_EQ(ids(model.reviews()), QStringList({"r5", "r4", "r2", "r1"}));
    ASSERT_TRUE(model.reviews()[1].response);
    EXPECT_EQ(model.reviews()[1].response->responseBody, QStringLiteral("Danke!"));
    // The reply, watched since, is found by the list Refresh read: said so once.
    EXPECT_EQ(model.statusMessage(),
              QStringLiteral("Your reply to the review by reader in Tide Chart was posted after all: App Store Connect shows it now."));
    EXPECT_EQ(watchState(QStringLiteral("reply:r4")), UnansweredWrite::Watch::State::found);
    awaitSync(model.reload(testCredentials()));
    EXPECT_FALSE(model.statusMessage());
}

// Credentials cleared while a reply goes out: however it ends, nothing of
// the old account is said or read again by the screen; unanswered, the write
// stays the old account's, handed to the watch.
TEST_F(ReviewsModelTest, AReplyEndingAfterTheCredentialsChangedShowsNothing) {
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "answered with a refusal" : "unanswered");
        ReviewsModel::forgetKeptLists();
        UnansweredWrite::Writes::instance().forgetAll();   // each case as the first write of its account
        ReviewsModel screen{ReviewsModel::Options{asc.url(), &clock}};
        serveApps();
        serveReviews("app1", mixedReviews());
        awaitSync(screen.loadApps(testCredentials()));
        auto gate = std::make_shared<FakeServer::Gate>();
        FakeServer::Response held = answered ? FakeServer::json(R"({"errors":[{"detail":"Nope"}]})", 409) : FakeServer::hungUp();
        held.gate = gate;
        asc.on("POST", "/v1/customerReviewResponses", held);
        asc.clear();
        auto reply = screen.submitReply(QStringLiteral("r5"), QStringLiteral("Hi"), testCredentials());
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        screen.clear();
        gate->open();
        awaitSync(std::move(reply));
        EXPECT_FALSE(screen.statusMessage());
        EXPECT_TRUE(screen.reviews().isEmpty());
        EXPECT_EQ(asc.count(), 1);   // the write alone: no read with the old credentials
        EXPECT_EQ(watchState(QStringLiteral("reply:r5")), answered ? UnansweredWrite::Watch::State::none : UnansweredWrite::Watch::State::watching);
    }
}

namespace {

// A write App Store Connect holds past the test's short write deadline (it
// times out unanswered) and never answers while the test runs; reads keep
// their own deadline.
FakeServer::Response heldPastTheDeadline(ReviewsModel &screen, std::shared_ptr<FakeServer::Gate> gate) {
    ASCService::Limits limits;
    limits.writeDeadline = heldWriteDeadline;
    screen.service().setLimits(limits);
    FakeServer::Response held = FakeServer::json(createdResponse(QStringLiteral("resp9")), 201);
    held.gate = std::move(gate);
    return held;
}

// Every status line the model says from now on.
QStringList *recordLines(ReviewsModel &screen) {
    auto *lines = new QStringList;
    QObject::connect(&screen, &ReviewsModel::statusMessageChanged, &screen, [&screen, lines] {
        if (screen.statusMessage()) lines->append(*screen.statusMessage());
    });
    QObject::connect(&screen, &QObject::destroyed, [lines] { delete lines; });
    return lines;
}

}

// App Store Connect makes a reply (and a removal) after the write's deadline:
// the line says it is sent and waits, the first read doesn't find it ("isn't
// there yet"), the next does and settles the line; it went out once.
TEST_F(ReviewsModelTest, AReplyWriteMadeAfterItsDeadlineIsReadAgainUntilItIsThere) {
    UnansweredWaits reading(4, 20ms);
    struct Case {
        const char *name;
        QByteArray method;
        QByteArray path;
        QString reviewID;
        QString responseID;
        QStringList lines;
    };
    const Case cases[] = {
        {"a first reply", "POST", "/v1/customerReviewResponses", "r4", {},
         {ReviewsModel::sendingMessage(), ReviewsModel::mayHavePostedMessage(inTime), ReviewsModel::replyNotThereYetMessage(false, ASCError::unanswered({}, true), 20ms),
          ReviewsModel::postedAfterNoAnswerMessage(inTime)}},
        {"a removal", "DELETE", "/v1/customerReviewResponses/resp1", "r1", "resp1",
         {ReviewsModel::removingMessage(), ReviewsModel::mayHaveRemovedMessage(inTime), ReviewsModel::removalNotThereYetMessage(ASCError::unanswered({}, true), 20ms),
          ReviewsModel::removedAfterNoAnswerMessage(inTime)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto owned = mixedScreen(c.reviewID);
        ReviewsModel &screen = *owned;
        auto gate = std::make_shared<FakeServer::Gate>();
        asc.on(c.method, c.path, heldPastTheDeadline(screen, gate));
        // Not there at the first read after the deadline, there from the second on.
        auto made = mixedReviews();
        made[1].responseID = QStringLiteral("resp9");
        made[1].responseBody = QStringLiteral("Danke!");
        made[3].responseID.clear();
        const int index = c.reviewID == QStringLiteral("r4") ? 1 : 3;
        asc.on("GET", responsePath(c.reviewID), {FakeServer::json(responseOf(mixedReviews()[index])), FakeServer::json(responseOf(made[index]))});
        asc.clear();
        const QStringList *lines = recordLines(screen);
        const auto outcome = c.responseID.isEmpty() ? awaitSync(screen.submitReply(c.reviewID, QStringLiteral("Danke!"), testCredentials()))
                                                    : awaitSync(screen.deleteReply(c.reviewID, c.responseID, testCredentials()));
        gate->open();
        EXPECT_EQ(outcome, ReviewsModel::ReplyOutcome::made);
        EXPECT_EQ(*lines, c.lines);
        EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
        EXPECT_EQ(writes(asc), 1);
        EXPECT_EQ(requestsTo(asc, "GET", responsePath(c.reviewID)).size(), 2);
        EXPECT_FALSE(screen.isLoadingReviews());
    }
}

// Not found after every read, the reply is the review's unsettled write: the
// next press reads the review first. Made since, it is shown and nothing is
// sent; a read that fails sends nothing and says so; a reply the review
// doesn't hold is sent.
TEST_F(ReviewsModelTest, APressAfterAReplyNotFoundReadsTheReviewFirst) {
    UnansweredWaits reading(3, 5ms);
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r4"));
    auto gate = std::make_shared<FakeServer::Gate>();
    asc.on("POST", "/v1/customerReviewResponses", heldPastTheDeadline(model, gate));
    asc.clear();
    const auto outcome = awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials()));
    EXPECT_EQ(outcome, ReviewsModel::ReplyOutcome::notMade);
    EXPECT_EQ(model.statusMessage(), ReviewsModel::watchedMessage(true, UnansweredWrite::Writes::instance().watchOf(account(), QStringLiteral("reply:r4"))));
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("App Store Connect doesn't show your reply yet; it may still appear.")))
        << model.statusMessage()->toStdString();
    EXPECT_EQ(requestsTo(asc, "GET", responsePath(QStringLiteral("r4"))).size(), 3);

    // App Store Connect made it after all: the press reads it and sends nothing.
    auto made = mixedReviews();
    made[1].responseID = QStringLiteral("resp9");
    made[1].responseBody = QStringLiteral("Danke!");
    // A read that fails can't tell: the press asks so, and No sends nothing.
    asc.on("GET", responsePath(QStringLiteral("r4")), FakeServer::json("{}", 503));
    asc.clear();
    {
        ResendAnswers no(false);
        EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::none);
        ASSERT_EQ(no.asked.size(), 1);
        EXPECT_EQ(no.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("post your reply to the review by reader in Tide Chart"), UnansweredWrite::Repeat::changesNothing).unreadText);
    }
    EXPECT_EQ(writes(asc), 0);
    EXPECT_EQ(model.statusMessage(), UnansweredWrite::notSentAgainText(QStringLiteral("post your reply to the review by reader in Tide Chart")));

    serveReviews("app1", made);
    asc.clear();
    EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::made);
    EXPECT_EQ(writes(asc), 0);
    EXPECT_EQ(requestsTo(asc, "GET", responsePath(QStringLiteral("r4"))).size(), 1);
    EXPECT_EQ(model.statusMessage(), ReviewsModel::postedAfterNoAnswerMessage(ReviewsModel::neverConfirmed()));
    ASSERT_TRUE(model.selectedReview() && model.selectedReview()->response);
    EXPECT_EQ(model.selectedReview()->response->responseBody, QStringLiteral("Danke!"));

    // Settled: another text for the review is an update, sent at once.
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(createdResponse(QStringLiteral("resp10")), 201));
    asc.clear();
    EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke sch\u00f6n!"), testCredentials())),
              ReviewsModel::ReplyOutcome::made);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 1);
    EXPECT_EQ(model.statusMessage(), ReviewsModel::submittedMessage);
    gate->open();
}

// A reply App Store Connect makes after the quick reads but while it is
// watched: a press in between reads first and asks; No sends nothing, and
// neither does an account change and back (the press still reads first);
// the watch then finds the reply and the screen shows it. One POST in all.
TEST_F(ReviewsModelTest, AReplyMadeAfterTheQuickReadsIsTakenUpAndNeverSentTwiceUnasked) {
    UnansweredWaits reading(2, 5ms, std::chrono::minutes(10), 50ms);
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r4"));
    auto gate = std::make_shared<FakeServer::Gate>();
    asc.on("POST", "/v1/customerReviewResponses", heldPastTheDeadline(model, gate));
    asc.clear();
    EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
    EXPECT_EQ(watchState(QStringLiteral("reply:r4")), UnansweredWrite::Watch::State::watching);

    // Pressed while watched: read, not there, asked; No sends nothing. Until then the press only
    // reads, and its line and button say so.
    resend.yes = false;
    asc.clear();
    std::optional<std::pair<std::optional<QString>, bool>> whileAsked;
    const UnansweredWrite::Ask answers = UnansweredWrite::ask();
    UnansweredWrite::setAsk([&, answer = answers](UnansweredWrite::Question question) {
        whileAsked = std::pair(model.statusMessage(), model.readsFirst(QStringLiteral("r4")));
        return answer(std::move(question));
    });
    EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::none);
    ASSERT_TRUE(whileAsked);
    EXPECT_EQ(whileAsked->first, UnansweredWrite::readingText(QStringLiteral("the review holds your reply already")));
    EXPECT_TRUE(whileAsked->second);
    EXPECT_FALSE(model.readsFirst(QStringLiteral("r4")));
    UnansweredWrite::setAsk(answers);
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("post your reply to the review by reader in Tide Chart"), UnansweredWrite::Repeat::changesNothing).text);
    EXPECT_EQ(writes(asc), 0);
    EXPECT_GE(requestsTo(asc, "GET", responsePath(QStringLiteral("r4"))).size(), 1);   // the press's read (the watch may read too)
    EXPECT_EQ(model.statusMessage(), UnansweredWrite::notSentAgainText(QStringLiteral("post your reply to the review by reader in Tide Chart")));

    // Another account and back: the write is still the account's, so the press reads first again.
    model.clear();
    awaitSync(model.loadApps(testCredentials()));
    model.setSelectedReviewID(QStringLiteral("r4"));
    asc.clear();
    awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials()));
    EXPECT_EQ(resend.asked.size(), 2);   // asked only after a read that didn't show it
    EXPECT_EQ(writes(asc), 0);

    // App Store Connect shows it now: the watch's next read finds it, and the screen reads its list and says so.
    auto made = mixedReviews();
    made[1].responseID = QStringLiteral("resp9");
    made[1].responseBody = QStringLiteral("Danke!");
    serveReviews("app1", made);
    const auto found = UnansweredWrite::Writes::instance().watchOf(account(), QStringLiteral("reply:r4"));
    // Said a while after the press, the line names the review and its app.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.statusMessage() == QStringLiteral("Your reply to the review by reader in Tide Chart was posted after all: "
                                                                                        "App Store Connect shows it now."); },
                                patientMs))
        << model.statusMessage().value_or(QString()).toStdString();
    EXPECT_EQ(watchState(QStringLiteral("reply:r4")), UnansweredWrite::Watch::State::found);
    ASSERT_TRUE(model.selectedReview() && model.selectedReview()->response);
    EXPECT_EQ(model.selectedReview()->response->responseBody, QStringLiteral("Danke!"));
    EXPECT_EQ(writes(asc), 0);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 0);
    gate->open();
}

// The watch finds a reply while another app is shown: that app's line stays
// its own, and the first app, picked again while its list is still fresh,
// reads it anew and shows the reply as App Store Connect holds it now.
TEST_F(ReviewsModelTest, AReplyTheWatchFoundWhileAnotherAppWasShownIsReadAnewOnReturn) {
    UnansweredWaits reading(1, 0ms, std::chrono::minutes(10), 20ms);
    loadMixed();
    serveReviews("app2", {{"m1", 3, "", "Fine", "GBR"}});
    model.setSelectedReviewID(QStringLiteral("r4"));
    auto gate = std::make_shared<FakeServer::Gate>();
    asc.on("POST", "/v1/customerReviewResponses", heldPastTheDeadline(model, gate));
    EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
    model.setSelectedAppID(QStringLiteral("app2"));
    awaitSync(model.loadReviews(QStringLiteral("app2"), testCredentials()));
    const auto shownLine = model.statusMessage();

    auto made = mixedReviews();
    made[1].responseID = QStringLiteral("resp9");
    made[1].responseBody = QStringLiteral("Danke!");
    serveReviews("app1", made);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchState(QStringLiteral("reply:r4")) == UnansweredWrite::Watch::State::found; }, patientMs));
    EXPECT_EQ(model.statusMessage(), shownLine);

    asc.clear();
    model.setSelectedAppID(QStringLiteral("app1"));
    awaitSync(model.loadReviews(QStringLiteral("app1"), testCredentials()));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(), 1);
    const auto r4 = std::find_if(model.reviews().cbegin(), model.reviews().cend(), [](const CustomerReview &review) { return review.id == "r4"; });
    ASSERT_NE(r4, model.reviews().cend());
    ASSERT_TRUE(r4->response);
    EXPECT_EQ(r4->response->responseBody, QStringLiteral("Danke!"));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 0);
    gate->open();
}

// An update of a reply held past its deadline while the account is switched
// away (before the write timed out) and back: the write is still the
// account's, watched; the same text pressed again reads first, asks, and No
// sends nothing.
TEST_F(ReviewsModelTest, AReplyUnansweredAfterAnAccountSwitchIsKeptAndReadFirst) {
    UnansweredWaits reading(1, 0ms);
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r1"));
    auto gate = std::make_shared<FakeServer::Gate>();
    asc.on("POST", "/v1/customerReviewResponses", heldPastTheDeadline(model, gate));
    asc.clear();
    auto reply = model.submitReply(QStringLiteral("r1"), QStringLiteral("Fixed in 2.1"), testCredentials());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    model.clear();
    EXPECT_EQ(awaitSync(std::move(reply)), ReviewsModel::ReplyOutcome::none);
    EXPECT_EQ(watchState(QStringLiteral("reply:r1")), UnansweredWrite::Watch::State::watching);
    EXPECT_EQ(UnansweredWrite::Writes::instance().watchOf(account(), QStringLiteral("reply:r1")).item, QStringLiteral("review:r1"));

    awaitSync(model.loadApps(testCredentials()));
    model.setSelectedReviewID(QStringLiteral("r1"));
    resend.yes = false;
    asc.clear();
    EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r1"), QStringLiteral("Fixed in 2.1"), testCredentials())), ReviewsModel::ReplyOutcome::none);
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("post your reply to \u201cBad\u201d by reader in Tide Chart"), UnansweredWrite::Repeat::changesNothing).text);
    EXPECT_GE(requestsTo(asc, "GET", responsePath(QStringLiteral("r1"))).size(), 1);
    EXPECT_EQ(writes(asc), 0);
    EXPECT_EQ(model.statusMessage(), UnansweredWrite::notSentAgainText(QStringLiteral("post your reply to \u201cBad\u201d by reader in Tide Chart")));
    gate->open();
}

// The same, answered yes: the press sends the reply once more, and only once.
TEST_F(ReviewsModelTest, AYesToTheQuestionSendsTheReplyOnce) {
    UnansweredWaits reading(1, 0ms);
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r4"));
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
    awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials()));
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(createdResponse(QStringLiteral("resp9")), 201));
    asc.clear();
    EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::made);
    EXPECT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 1);
    EXPECT_EQ(model.statusMessage(), ReviewsModel::submittedMessage);
    EXPECT_EQ(watchState(QStringLiteral("reply:r4")), UnansweredWrite::Watch::State::none);
}

// A reply to the 250th of 296 reviews (past the first page, shown by "Load
// more") that App Store Connect doesn't answer is read back by the review's
// own response, never by the first page of the list, which doesn't hold it.
// Applied late, the watch finds it and the screen shows it on that review;
// never applied, the watch's reads went through while another app was shown
// (so it stopped at "still didn't show", not "couldn't be read"), and a press
// reads the one response, asks, and No sends nothing.
TEST_F(ReviewsModelTest, AReplyToAReviewPastTheFirstPageIsReadBackByItsOwnResponse) {
    const auto year = generatedReviews(296, 365.0 * 24 / 296);
    const QString id = year[249].id;
    const auto listReads = [&] { return requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(); };
    const auto responseReads = [&] { return requestsTo(asc, "GET", responsePath(id)).size(); };
    const auto showAll = [&] {
        awaitSync(model.loadReviews(QStringLiteral("app1"), testCredentials()));
        awaitSync(model.loadMoreReviews(testCredentials()));
        ASSERT_EQ(model.reviews().size(), 296);
        model.setSelectedReviewID(id);
        ASSERT_TRUE(model.writableReview(id));
    };
    for (const bool applied : {true, false}) {
        SCOPED_TRACE(applied ? "applied late" : "never applied");
        UnansweredWaits reading(2, 5ms, applied ? std::chrono::minutes(10) : 300ms, 30ms);
        ReviewsModel::forgetKeptLists();
        serveApps();
        servePaged("app1", year);
        serveReviews("app2", mixedReviews());
        awaitSync(model.loadApps(testCredentials()));
        showAll();
        asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
        asc.clear();
        EXPECT_EQ(awaitSync(model.submitReply(id, QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
        EXPECT_EQ(watchState(QStringLiteral("reply:") + id), UnansweredWrite::Watch::State::watching);
        EXPECT_GE(responseReads(), 2);   // the quick reads (the watch may have read since)
        EXPECT_EQ(listReads(), 0);
        EXPECT_EQ(model.reviews().size(), 296);   // nothing read put the review out of the list
        EXPECT_EQ(model.selectedReviewID(), id);

        if (applied) {
            auto made = year[249];
            made.responseID = QStringLiteral("resp-new");
            made.responseBody = QStringLiteral("Danke!");
            serveResponses({made});
            ASSERT_TRUE(QTest::qWaitFor([&] { return model.statusMessage() == QStringLiteral("Your reply to \u201cReview 249\u201d by reader in Tide Chart was "
                                                                                                "posted after all: App Store Connect shows it now."); },
                                        patientMs))
                << model.statusMessage().value_or(QString()).toStdString();
            EXPECT_TRUE(UnansweredWrite::Writes::instance().watchOf(account(), QStringLiteral("reply:") + id).byWatch);
            ASSERT_EQ(model.reviews().size(), 296);
            const auto shown = model.selectedReview();
            ASSERT_TRUE(shown && shown->response);
            EXPECT_EQ(shown->id, id);
            EXPECT_EQ(shown->response->responseBody, QStringLiteral("Danke!"));
            EXPECT_EQ(listReads(), 0);
        } else {
            // Another app shown meanwhile: the watch reads the review all the same.
            model.setSelectedAppID(QStringLiteral("app2"));
            awaitSync(model.loadReviews(QStringLiteral("app2"), testCredentials()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return watchState(QStringLiteral("reply:") + id) == UnansweredWrite::Watch::State::ranOut; }, patientMs));
            const auto watch = UnansweredWrite::Writes::instance().watchOf(account(), QStringLiteral("reply:") + id);
            EXPECT_TRUE(watch.lastRead.isValid());
            EXPECT_TRUE(ReviewsModel::watchedMessage(true, watch).startsWith(QStringLiteral("App Store Connect still didn't show your reply at ")));
            EXPECT_GT(responseReads(), 2);

            // Back on the app, the same reply pressed again: the one response read, then the question; No sends nothing.
            model.setSelectedAppID(QStringLiteral("app1"));
            showAll();
            resend.yes = false;
            asc.clear();
            EXPECT_EQ(awaitSync(model.submitReply(id, QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::none);
            ASSERT_EQ(resend.asked.size(), 1);
            EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("post your reply to \u201cReview 249\u201d by reader in Tide Chart"), UnansweredWrite::Repeat::changesNothing).text);
            EXPECT_EQ(asc.count(), 1);
            EXPECT_EQ(responseReads(), 1);
            EXPECT_EQ(model.statusMessage(), UnansweredWrite::notSentAgainText(QStringLiteral("post your reply to \u201cReview 249\u201d by reader in Tide Chart")));
        }
        EXPECT_EQ(writes(asc), applied ? 1 : 0);
        model.setSelectedAppID(QStringLiteral("app1"));
    }
}

// An answered reply to a review "Load more" showed: its own response is read
// (a read of the list wouldn't hold it), so the list keeps every page and the
// review stays selected, holding the reply.
TEST_F(ReviewsModelTest, AnAnsweredReplyPastTheFirstPageKeepsTheListAndItsSelection) {
    serveApps();
    const auto year = generatedReviews(296, 365.0 * 24 / 296);
    servePaged("app1", year);
    awaitSync(model.loadApps(testCredentials()));
    awaitSync(model.loadMoreReviews(testCredentials()));
    const QString id = year[250].id;
    model.setSelectedReviewID(id);
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(createdResponse(QStringLiteral("new")), 201));
    auto made = year[250];
    made.responseID = QStringLiteral("new");
    made.responseBody = QStringLiteral("Danke!");
    serveResponses({made});
    asc.clear();
    EXPECT_EQ(awaitSync(model.submitReply(id, QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::made);
    EXPECT_EQ(model.statusMessage(), ReviewsModel::submittedMessage);
    EXPECT_EQ(model.reviews().size(), 296);
    EXPECT_EQ(model.selectedReviewID(), id);
    ASSERT_TRUE(model.selectedReview() && model.selectedReview()->response);
    EXPECT_EQ(model.selectedReview()->response->responseBody, QStringLiteral("Danke!"));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(), 0);
    EXPECT_EQ(requestsTo(asc, "GET", responsePath(id)).size(), 1);
}

// 296 reviews over a year: the first page already reaches back past the
// summary's widest window, so the list holds 200 and says so; the filter
// counts what is loaded, and "load more" reads the rest onto the end.
TEST_F(ReviewsModelTest, AListThatGoesOnSaysWhatItHoldsAndLoadsTheRest) {
    serveApps();
    const auto year = generatedReviews(296, 365.0 * 24 / 296);
    servePaged("app1", year);
    awaitSync(model.loadApps(testCredentials()));
    ASSERT_EQ(model.reviews().size(), 200);
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(), 1);
    EXPECT_TRUE(model.hasMoreReviews());
    EXPECT_EQ(model.reviewTotal(), 296);
    EXPECT_EQ(model.coverageNote(), QStringLiteral("The newest 200 of 296 reviews"));
    model.setFilter(ReviewsModel::Filter::fiveStars);
    EXPECT_EQ(model.coverageNote(), QStringLiteral("%1 among the newest 200 of 296 reviews").arg(fiveStars(year.mid(0, 200))));
    model.setSelectedReviewID(QStringLiteral("g0150"));

    QSignalSpy appended(&model, &ReviewsModel::reviewsAppended);
    awaitSync(model.loadMoreReviews(testCredentials()));
    QStringList everyID;
    for (const auto &review : year) everyID.append(review.id);
    EXPECT_EQ(ids(model.reviews()), everyID);
    ASSERT_EQ(appended.size(), 1);
    EXPECT_EQ(appended.first().first().value<qsizetype>(), 200);
    EXPECT_FALSE(model.hasMoreReviews());
    EXPECT_EQ(model.coverageNote(), std::nullopt);
    EXPECT_EQ(model.filteredReviews().size(), fiveStars(year));
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("g0150"));   // reading on moves nothing
    // The second page went where the first one's next link pointed.
    const auto pages = requestsTo(asc, "GET", "/v1/apps/app1/customerReviews");
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[1].query.contains("cursor=200"));
    // With every review read there is nothing more to ask for.
    awaitSync(model.loadMoreReviews(testCredentials()));
    EXPECT_EQ(asc.count(), 3);   // the app list and two pages
}

TEST_F(ReviewsModelTest, CoverageWordsFollowWhatIsKnown) {
    const struct {
        qsizetype loaded;
        std::optional<qint64> total;
        std::optional<qsizetype> kept;
        const char *text;
    } cases[] = {
        {200, 296, std::nullopt, "The newest 200 of 296 reviews"},
        {200, std::nullopt, std::nullopt, "The newest 200 reviews"},
        {200, 296, 42, "42 among the newest 200 of 296 reviews"},
        {200, std::nullopt, 0, "0 among the newest 200 reviews"},
        {1, 5, std::nullopt, "The newest review of 5"},
        {1, std::nullopt, 1, "1 among the newest review"},
        // Counts past 999 are grouped, the C locale's included.
        {2000, 2027, 1274, "1,274 among the newest 2,000 of 2,027 reviews"},
    };
    const QLocale before;
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        for (const auto &c : cases) EXPECT_EQ(ReviewsModel::coverageText(c.loaded, c.total, c.kept), QString::fromUtf8(c.text)) << c.text;
    }
    QLocale::setDefault(before);
}

// A page of more that fails leaves the list and the way on as they were; a
// load of the whole list meanwhile drops the page that was still on its way.
TEST_F(ReviewsModelTest, LoadingMoreFailsWithoutHarmAndGivesWayToAReload) {
    serveApps();
    const auto reviews = generatedReviews(450, 48);
    servePaged("app1", reviews, false);
    awaitSync(model.loadApps(testCredentials()));
    ASSERT_EQ(model.reviews().size(), 200);
    EXPECT_EQ(model.reviewTotal(), std::nullopt);
    EXPECT_EQ(model.coverageNote(), QStringLiteral("The newest 200 reviews"));

    asc.onHandler("GET", "/v1/apps/app1/customerReviews",
                  [](const FakeServer::Request &) { return FakeServer::json(R"({"errors":[{"detail":"Slow down"}]})", 429); });
    awaitSync(model.loadMoreReviews(testCredentials()));
    ASSERT_TRUE(model.statusMessage());
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Couldn't load more reviews: "))) << model.statusMessage()->toStdString();
    EXPECT_EQ(model.reviews().size(), 200);
    EXPECT_TRUE(model.hasMoreReviews());
    EXPECT_FALSE(model.isLoadingMoreReviews());

    // The next page is held; a reload starts before it arrives and wins.
    auto gate = std::make_shared<FakeServer::Gate>();
    servePaged("app1", reviews, false, gate);
    auto more = model.loadMoreReviews(testCredentials());
    EXPECT_TRUE(model.isLoadingMoreReviews());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    auto reload = model.reload(testCredentials());
    EXPECT_FALSE(model.isLoadingMoreReviews());
    gate->open();
    awaitSync(std::move(more));
    awaitSync(std::move(reload));
    EXPECT_EQ(model.reviews().size(), 200);
    EXPECT_EQ(model.statusMessage(), std::nullopt);
    EXPECT_TRUE(model.hasMoreReviews());
}

// With the next app's reviews held, nothing of the previous app is listed,
// selected or writable; a reply write that was under way when the app
// changed publishes its outcome but reads no list of the app it left.
TEST_F(ReviewsModelTest, AnotherAppEmptiesTheListAtOnceAndWritesWaitForItsReviews) {
    loadMixed();
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = FakeServer::json(reviewPage({{"m1", 5, "", "New app", "GBR", now().addDays(-1), "mresp"}}));
    held.gate = gate;
    asc.on("GET", "/v1/apps/app2/customerReviews", held);
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(createdResponse("x"), 201));
    asc.on("DELETE", "/v1/customerReviewResponses/resp5", FakeServer::text("", 204));

    model.setSelectedAppID(QStringLiteral("app2"));
    auto loading = model.loadReviews(QStringLiteral("app2"), testCredentials());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    EXPECT_TRUE(model.reviews().isEmpty());
    EXPECT_FALSE(model.reviewsAppID());
    EXPECT_FALSE(model.selectedReviewID());
    EXPECT_TRUE(model.isLoadingReviews());
    EXPECT_FALSE(model.writableReview(QStringLiteral("r5")));
    model.setSelectedReviewID(QStringLiteral("r5"));   // a click on a row still drawn
    awaitSync(model.submitReply(QStringLiteral("r5"), QStringLiteral("Thanks"), testCredentials()));
    awaitSync(model.deleteReply(QStringLiteral("r5"), QStringLiteral("resp5"), testCredentials()));
    gate->open();
    awaitSync(std::move(loading));
    EXPECT_EQ(ids(model.reviews()), QStringList{"m1"});
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("m1"));
    EXPECT_TRUE(model.writableReview(QStringLiteral("m1")));
    EXPECT_TRUE(requestsTo(asc, "POST", "/v1/customerReviewResponses").isEmpty());
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/customerReviewResponses/resp5").isEmpty());

    // Back to app1 (its list is fresh), a delete is held while app2 is chosen again.
    model.setSelectedAppID(QStringLiteral("app1"));
    awaitSync(model.loadReviews(QStringLiteral("app1"), testCredentials()));
    ASSERT_EQ(model.selectedReviewID(), QStringLiteral("r5"));
    auto deleteGate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response heldDelete = FakeServer::text("", 204);
    heldDelete.gate = deleteGate;
    asc.on("DELETE", "/v1/customerReviewResponses/resp5", heldDelete);
    auto deleting = model.deleteReply(QStringLiteral("r5"), QStringLiteral("resp5"), testCredentials());
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleteGate->waiting() == 1; }, patientMs));
    model.setSelectedAppID(QStringLiteral("app2"));
    awaitSync(model.loadReviews(QStringLiteral("app2"), testCredentials()));
    const auto app1Reads = requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size();
    deleteGate->open();
    awaitSync(std::move(deleting));
    // The removal was app1's: app2's line says nothing of it.
    EXPECT_EQ(model.statusMessage(), std::nullopt);
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(), app1Reads);
    EXPECT_EQ(ids(model.reviews()), QStringList{"m1"});
}

// Coming back to the screen or to an app within the fresh window reads
// nothing again; Refresh, a reply, an older list and other credentials do.
TEST_F(ReviewsModelTest, AFreshListServesAReturnAndRefreshReadsAnew) {
    serveApps();
    const auto reviews = generatedReviews(450, 1.5);   // three pages, all within 30 days
    servePaged("app1", reviews, true);
    serveReviews("app2", {{"m1", 3, "", "Fine", "GBR"}});
    const auto reads = [&](const QByteArray &app) { return requestsTo(asc, "GET", "/v1/apps/" + app + "/customerReviews").size(); };
    awaitSync(model.loadApps(testCredentials()));
    ASSERT_EQ(model.reviews().size(), 450);
    ASSERT_EQ(reads("app1"), 3);
    model.setSelectedReviewID(QStringLiteral("g0007"));

    awaitSync(model.loadApps(testCredentials()));   // the screen shown again
    EXPECT_EQ(reads("app1"), 3);
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 1);
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("g0007"));   // nothing changed under the reader
    {
        ReviewsModel again{ReviewsModel::Options{asc.url(), &clock}};   // the screen built anew on a return
        awaitSync(again.loadApps(testCredentials()));
        EXPECT_EQ(again.reviews().size(), 450);
        EXPECT_EQ(again.reviewsAppID(), QStringLiteral("app1"));
        EXPECT_FALSE(again.isLoadingReviews());
        EXPECT_EQ(reads("app1"), 3);
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 1);
    }

    model.setSelectedAppID(QStringLiteral("app2"));
    awaitSync(model.loadReviews(QStringLiteral("app2"), testCredentials()));
    model.setSelectedAppID(QStringLiteral("app1"));
    awaitSync(model.loadReviews(QStringLiteral("app1"), testCredentials()));
    EXPECT_EQ(reads("app1"), 3);
    EXPECT_EQ(model.reviews().size(), 450);
    EXPECT_EQ(model.selectedReviewID(), QStringLiteral("g0000"));
    EXPECT_EQ(model.reviewTotal(), std::nullopt);

    awaitSync(model.reload(testCredentials()));   // Refresh
    EXPECT_EQ(reads("app1"), 6);

    // Other credentials: nothing kept for the previous ones is shown or reused.
    model.clear();
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(reads("app1"), 9);

    // A list as old as the fresh window is read again.
    clock.advance(ReviewsModel::reviewsFreshSeconds - 1);
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(reads("app1"), 9);
    clock.advance(1);
    awaitSync(model.loadApps(testCredentials()));
    EXPECT_EQ(reads("app1"), 12);
}

// Another filter selects a review it lists: the selected one when it lists
// it, else its first review, else none.
TEST_F(ReviewsModelTest, AnotherFilterKeepsOnlyASelectionItLists) {
    loadMixed();
    struct Case {
        const char *selected;
        ReviewsModel::Filter filter;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"r1", ReviewsModel::Filter::fiveStars, QStringLiteral("r5")},
        {"r5", ReviewsModel::Filter::fiveStars, QStringLiteral("r5")},
        {"r5", ReviewsModel::Filter::lowStars, QStringLiteral("r2")},
        {"r1", ReviewsModel::Filter::lowStars, QStringLiteral("r1")},
        {"r5", ReviewsModel::Filter::unreplied, QStringLiteral("r4")},
    };
    for (const auto &c : cases) {
        model.setFilter(ReviewsModel::Filter::all);
        model.setSelectedReviewID(QString::fromLatin1(c.selected));
        model.setFilter(c.filter);
        EXPECT_EQ(model.selectedReviewID(), c.expected) << c.selected << " under " << ReviewsModel::label(c.filter).toStdString();
    }
    // A filter that lists nothing selects nothing.
    auto answered = mixedReviews();
    for (auto &review : answered) review.responseID = QStringLiteral("resp-") + review.id;
    serveReviews("app1", answered);
    model.setFilter(ReviewsModel::Filter::all);
    awaitSync(model.reload(testCredentials()));
    model.setFilter(ReviewsModel::Filter::unreplied);
    EXPECT_FALSE(model.selectedReviewID());
    EXPECT_FALSE(model.selectedReview());
}

// A reply App Store Connect never answered, and the app quit while it was
// watched: after the start, a new screen's press of it reads the review
// first and asks; No sends nothing. One POST in all.
TEST_F(ReviewsModelTest, AReplyLeftUnansweredBeforeAQuitIsReadFirstAndAskedAboutAfterTheStart) {
    UnansweredWaits reading(1, 0ms);
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r4"));
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
    EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
    model.clear();
    EXPECT_TRUE(relaunchWrites().isEmpty());
    EXPECT_TRUE(UnansweredWrite::Writes::instance().watchOf(account(), QStringLiteral("reply:r4")).remembered);

    auto screen = mixedScreen(QStringLiteral("r4"));
    // The screen opened after the start says it.
    // Said whole, and naming the review (the one selected on a later screen is seldom it); the new
    // screen's editor doesn't hold the reply that was sent.
    EXPECT_EQ(screen->statusMessage(), QStringLiteral("App Store Connect didn't show your reply to the review by reader in Tide Chart before Tolvaren last "
                                                      "closed; the next press reads first and asks before sending it again."));
    resend.yes = false;
    asc.clear();
    EXPECT_EQ(awaitSync(screen->submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::none);
    EXPECT_EQ(requestsTo(asc, "GET", responsePath(QStringLiteral("r4"))).size(), 1);
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, UnansweredWrite::resendQuestion(QStringLiteral("post your reply to the review by reader in Tide Chart"), UnansweredWrite::Repeat::changesNothing).text);
    EXPECT_EQ(screen->statusMessage(), UnansweredWrite::notSentAgainText(QStringLiteral("post your reply to the review by reader in Tide Chart")));
    EXPECT_EQ(writes(asc), 0);
}

// A reply to the 250th of 296 reviews left unanswered: a screen opened later
// shows only the newest 200, and its line names the reply by the review's
// title and author as the write's record holds them (only for that app).
// Applied late, the watch's find replaces the line; kept over a quit, the
// screen opened after the start says so.
TEST_F(ReviewsModelTest, AHeldReplyToAReviewPastTheLoadedPagesIsNamedByItsRecord) {
    const auto year = generatedReviews(296, 365.0 * 24 / 296);
    const QString id = year[249].id;
    const QString named = QStringLiteral("your reply to \u201cReview 249\u201d by reader in Tide Chart");
    const auto openScreen = [&](const QString &appID) {
        ReviewsModel::forgetKeptLists();
        auto screen = std::make_unique<ReviewsModel>(ReviewsModel::Options{asc.url(), &clock});
        screen->setSelectedAppID(appID);
        awaitSync(screen->loadApps(testCredentials()));
        EXPECT_EQ(screen->reviewsAppID(), appID);
        return screen;
    };
    for (const bool relaunched : {false, true}) {
        SCOPED_TRACE(relaunched ? "kept over a quit" : "applied late");
        UnansweredWaits reading(1, 0ms, std::chrono::minutes(10), relaunched ? std::chrono::milliseconds(std::chrono::minutes(5)) : 30ms);
        ReviewsModel::forgetKeptLists();
        serveApps();
        servePaged("app1", year);
        serveReviews("app2", mixedReviews());
        awaitSync(model.loadApps(testCredentials()));
        awaitSync(model.loadMoreReviews(testCredentials()));
        model.setSelectedReviewID(id);
        asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
        ASSERT_EQ(awaitSync(model.submitReply(id, QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
        model.clear();
        if (relaunched) {
            EXPECT_TRUE(relaunchWrites().isEmpty());
        }

        auto screen = openScreen(QStringLiteral("app1"));
        ASSERT_EQ(screen->reviews().size(), 200);
        EXPECT_TRUE(openScreen(QStringLiteral("app2"))->statusMessage() == std::nullopt);   // another app's screen says nothing of it
        if (relaunched) {
            EXPECT_EQ(screen->statusMessage(), QStringLiteral("App Store Connect didn't show ") + named +
                                                   QStringLiteral(" before Tolvaren last closed; the next press reads first and asks before "
                                                                  "sending it again."));
        } else {
            EXPECT_TRUE(says(screen->statusMessage(), notShownYet(named))) << screen->statusMessage().value_or(QString()).toStdString();
            auto made = year[249];
            made.responseID = QStringLiteral("resp-new");
            made.responseBody = QStringLiteral("Danke!");
            serveResponses({made});
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return screen->statusMessage() == QStringLiteral("Your reply to \u201cReview 249\u201d by reader in Tide Chart was posted after all: App Store "
                                                                        "Connect shows it now."); },
                patientMs))
                << screen->statusMessage().value_or(QString()).toStdString();
        }
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 1);
        asc.clear();
    }
}

// Replies of the app shown that App Store Connect never confirmed, kept over a
// quit, are said as every screen says its held writes: each names its review
// and app, five at most, and one more line counts the rest. Another app's
// screen says none of them.
TEST_F(ReviewsModelTest, ManyHeldRepliesAreNamedWithTheirAppAndCappedWithACount) {
    UnansweredWaits reading(1, 0ms);
    const auto many = generatedReviews(8, 1);
    serveApps();
    serveReviews("app1", many);
    serveReviews("app2", mixedReviews());
    awaitSync(model.loadApps(testCredentials()));
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
    for (int i = 1; i <= 7; ++i) {
        model.setSelectedReviewID(many[i].id);
        ASSERT_EQ(awaitSync(model.submitReply(many[i].id, QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
    }
    model.clear();
    EXPECT_TRUE(relaunchWrites().isEmpty());

    ReviewsModel::forgetKeptLists();
    ReviewsModel screen(ReviewsModel::Options{asc.url(), &clock});
    awaitSync(screen.loadApps(testCredentials()));
    QStringList lines;
    // Kept in the order of their keys: the reviews' ids.
    for (int i = 1; i <= 5; ++i)
        lines.append(QStringLiteral("App Store Connect didn't show your reply to \u201cReview %1\u201d by reader in Tide Chart before Tolvaren last closed; "
                                    "the next press reads first and asks before sending it again.")
                         .arg(i));
    lines.append(QStringLiteral("\u2026and 2 more writes App Store Connect hasn't confirmed."));
    EXPECT_EQ(screen.statusMessage(), lines.join(u'\n'));

    screen.setSelectedAppID(QStringLiteral("app2"));
    awaitSync(screen.loadReviews(QStringLiteral("app2"), testCredentials()));
    EXPECT_EQ(screen.statusMessage(), std::nullopt);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 7);
}

// A reply whose watch runs out while its screen stays open, and another
// review (or the same) is shown by then: the line says which review, and in
// which app, and that the editor keeps it only while that review is shown.
TEST_F(ReviewsModelTest, AReplysWatchThatRunsOutNamesTheReviewAndItsApp) {
    for (const bool sameReview : {true, false}) {
        SCOPED_TRACE(sameReview ? "its review shown" : "another review shown");
        UnansweredWaits reading(1, 0ms, 150ms, 20ms);
        ReviewsModel::forgetKeptLists();
        loadMixed();
        model.setSelectedReviewID(QStringLiteral("r4"));
        asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
        ASSERT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
        if (!sameReview) model.setSelectedReviewID(QStringLiteral("r5"));
        const QString stopped = QStringLiteral("App Store Connect still didn't show your reply to the review by reader in Tide Chart at HH:MM; "
                                               "Tolvaren stopped looking.") +
                                (sameReview ? QStringLiteral(" Yours stays in the editor.") : QString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return untimed(model.statusMessage()) == stopped; }, patientMs))
            << model.statusMessage().value_or(QString()).toStdString();
        EXPECT_EQ(watchState(QStringLiteral("reply:r4")), UnansweredWrite::Watch::State::ranOut);
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 1);
        asc.clear();
    }
}

// A reply and a removal kept over a quit that landed since, beside a reply
// that didn't: the list the next screen reads shows the first two made, and
// the line says each found, once, in the place of its remembered line (in
// the order of the records), above the one still held. A Refresh, and a screen opened later, say only that one.
TEST_F(ReviewsModelTest, RememberedRepliesTheListShowsMadeAreSaidFoundOnce) {
    UnansweredWaits reading(1, 0ms);
    loadMixed();
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
    asc.on("DELETE", "/v1/customerReviewResponses/resp1", FakeServer::hungUp());
    for (const QString &id : {QStringLiteral("r4"), QStringLiteral("r2")}) {
        model.setSelectedReviewID(id);
        ASSERT_EQ(awaitSync(model.submitReply(id, QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
    }
    model.setSelectedReviewID(QStringLiteral("r1"));
    ASSERT_EQ(awaitSync(model.deleteReply(QStringLiteral("r1"), QStringLiteral("resp1"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
    model.clear();
    EXPECT_TRUE(relaunchWrites().isEmpty());
    // The reply to r4 and the removal of r1's landed; the reply to r2 didn't.
    auto landed = mixedReviews();
    landed[1].responseID = QStringLiteral("n4");
    landed[1].responseBody = QStringLiteral("Danke!");
    landed[3].responseID.clear();
    serveReviews("app1", landed);

    const QString held = QStringLiteral("App Store Connect didn't show your reply to \u201cMeh\u201d by reader in Tide Chart before Tolvaren last closed; "
                                        "the next press reads first and asks before sending it again.");
    ReviewsModel::forgetKeptLists();
    auto screen = std::make_unique<ReviewsModel>(ReviewsModel::Options{asc.url(), &clock});
    awaitSync(screen->loadApps(testCredentials()));
    EXPECT_EQ(screen->statusMessage(),
              QStringList({QStringLiteral("Your reply to \u201cBad\u201d by reader in Tide Chart was removed after all: App Store Connect shows it "
                                          "removed now."),
                           QStringLiteral("Your reply to the review by reader in Tide Chart was posted after all: App Store Connect shows it now."),
                           held})
                  .join(u'\n'));
    EXPECT_EQ(watchState(QStringLiteral("reply:r4")), UnansweredWrite::Watch::State::found);
    EXPECT_EQ(watchState(QStringLiteral("removal:resp1")), UnansweredWrite::Watch::State::found);

    awaitSync(screen->reload(testCredentials()));
    EXPECT_EQ(screen->statusMessage(), held);
    ReviewsModel::forgetKeptLists();
    ReviewsModel later(ReviewsModel::Options{asc.url(), &clock});
    awaitSync(later.loadApps(testCredentials()));
    EXPECT_EQ(later.statusMessage(), held);
    EXPECT_EQ(writes(asc), 3);
}

// A reply pressed with other text than the reply App Store Connect never
// confirmed: the review is read first. Holding neither, the question says
// what the new text does beside the first (a review keeps one response, the
// last to arrive), and No sends nothing; a read that fails asks the same,
// saying it couldn't tell. Holding the first text, that attempt landed: the
// new text goes at once, as any change of a reply, unasked.
TEST_F(ReviewsModelTest, AReplyWithOtherTextThanTheUnconfirmedOneSaysTheSecondReplacesTheFirst) {
    enum class Shows { neither, first, unread };
    const QString attempt = QStringLiteral("post your reply to the review by reader in Tide Chart");
    for (const Shows shows : {Shows::neither, Shows::first, Shows::unread}) {
        SCOPED_TRACE(shows == Shows::neither ? "neither" : shows == Shows::first ? "the first text" : "not read");
        UnansweredWaits reading(1, 0ms);
        resend.asked.clear();
        resend.yes = false;
        ReviewsModel::forgetKeptLists();
        loadMixed();
        model.setSelectedReviewID(QStringLiteral("r4"));
        asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
        ASSERT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);

        auto r4 = mixedReviews()[1];
        if (shows == Shows::first) {
            r4.responseID = QStringLiteral("n4");
            r4.responseBody = QStringLiteral("Danke!");
        }
        asc.on("GET", responsePath(QStringLiteral("r4")), shows == Shows::unread ? FakeServer::json("{}", 503) : FakeServer::json(responseOf(r4)));
        asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(createdResponse(QStringLiteral("n5")), 201));
        asc.clear();
        const auto outcome = awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke sch\u00f6n!"), testCredentials()));
        const auto posts = requestsTo(asc, "POST", "/v1/customerReviewResponses");
        if (shows == Shows::first) {
            EXPECT_EQ(outcome, ReviewsModel::ReplyOutcome::made);
            EXPECT_TRUE(resend.asked.isEmpty());
            ASSERT_EQ(posts.size(), 1);
            EXPECT_TRUE(QString::fromUtf8(posts.first().body).contains(QStringLiteral("Danke sch\u00f6n!")));
            EXPECT_EQ(model.statusMessage(), ReviewsModel::submittedMessage);
            EXPECT_EQ(watchState(QStringLiteral("reply:r4")), UnansweredWrite::Watch::State::none);
        } else {
            EXPECT_EQ(outcome, ReviewsModel::ReplyOutcome::none);
            ASSERT_EQ(resend.asked.size(), 1);
            EXPECT_EQ(resend.asked.first().title, QStringLiteral("Send the new text?"));
            EXPECT_EQ(resend.asked.first().text,
                      shows == Shows::neither
                          ? QStringLiteral("App Store Connect never confirmed your first attempt to ") + attempt +
                                QStringLiteral(". Your new text differs, and a review keeps one response: whichever of the two arrives last "
                                               "replaces the other. Send the new text?")
                          : QStringLiteral("App Store Connect couldn't be read, so it isn't known whether your first attempt to ") + attempt +
                                QStringLiteral(" arrived. Check it in App Store Connect: a review keeps one response, so whichever of the two "
                                               "arrives last replaces the other. Send the new text?"));
            EXPECT_TRUE(posts.isEmpty());
            EXPECT_EQ(model.statusMessage(), UnansweredWrite::notSentAgainText(attempt));
            EXPECT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(account(), QStringLiteral("reply:r4")));
        }
    }
}

// A review is named in lines, questions and the quit box by its title and its
// reviewer's nickname, both the reviewer's own text: a nickname of thousands
// of characters of words (no long run to cut) is cut in the middle like a
// quoted title, so a question stays in view at 960 × 600.
TEST(ReviewNames, ANicknameOfThousandsOfCharactersIsCutInTheMiddle) {
    const QString words = QStringLiteral("Night owl ").repeated(200).trimmed();   // 1,999 characters
    struct Case {
        const char *name;
        QString title, author, named;
    };
    const Case cases[] = {
        {"title and nickname", QStringLiteral("Great app"), QStringLiteral("sam"), QStringLiteral("\u201cGreat app\u201d by sam")},
        {"no title", QString(), QStringLiteral("sam"), QStringLiteral("the review by sam")},
        {"no nickname", QStringLiteral("Great app"), QStringLiteral("\u2014"), QStringLiteral("\u201cGreat app\u201d")},
        {"a nickname of words",
         QStringLiteral("Great app"),
         words,
         QStringLiteral("\u201cGreat app\u201d by ") + words.left(UnicodeText::longestShownName / 2) + QChar(0x2026) +
             words.right(UnicodeText::longestShownName - UnicodeText::longestShownName / 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReviewsModel::reviewNamed(c.title, c.author), c.named);
    }
    // Whatever the title, the name a question shows stays short.
    const QString long_ = UnicodeText::boundedNames(ReviewsModel::reviewNamed(words, words));
    EXPECT_LT(long_.size(), 2 * UnicodeText::longestShownName + 40);
}

// Two replies out when the app last closed. One the list shows made is said
// found, the other still said beside it; so is one a press finds made.
TEST_F(ReviewsModelTest, OfTwoRepliesOutAtTheLastCloseTheOneFoundIsSaidBesideTheOther) {
    auto &records = UnansweredWrite::Writes::instance();
    const QString r2Held = QStringLiteral("Tolvaren hadn't heard from App Store Connect about your reply to \u201cMeh\u201d by reader in Tide Chart "
                                          "when it last closed; the next press reads first and asks before sending it again.");
    for (const bool byPress : {false, true}) {
        SCOPED_TRACE(byPress ? "found by a press" : "found by the list");
        UnansweredWaits reading(1, 0ms);
        for (const auto &[id, title] : {std::pair{QStringLiteral("r4"), QString()}, std::pair{QStringLiteral("r2"), QStringLiteral("Meh")}}) {
            QJsonObject detail = UnansweredWrite::named({}, QStringLiteral("app1"));
            detail.insert(QStringLiteral("body"), QStringLiteral("Danke!"));
            detail.insert(QStringLiteral("title"), title);
            detail.insert(QStringLiteral("author"), QStringLiteral("reader"));
            records.sending(account(), WriteClaim{QStringLiteral("reply:") + id, QStringLiteral("review:") + id,
                                                 QStringLiteral("post your reply in Tide Chart"), detail});
        }
        EXPECT_TRUE(relaunchWrites().isEmpty());
        auto landed = mixedReviews();
        landed[1].responseID = QStringLiteral("n4");
        landed[1].responseBody = QStringLiteral("Danke!");
        serveApps();
        serveReviews("app1", byPress ? mixedReviews() : landed);
        ReviewsModel::forgetKeptLists();
        ReviewsModel screen(ReviewsModel::Options{asc.url(), &clock});
        awaitSync(screen.loadApps(testCredentials()));
        if (byPress) {
            serveResponses(landed);
            screen.setSelectedReviewID(QStringLiteral("r4"));
            EXPECT_EQ(awaitSync(screen.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())),
                      ReviewsModel::ReplyOutcome::made);
        }
        const QString found = byPress ? ReviewsModel::postedAfterNoAnswerMessage(ReviewsModel::neverConfirmed())
                                      : QStringLiteral("Your reply to the review by reader in Tide Chart was posted after all: App Store "
                                                       "Connect shows it now.");
        EXPECT_EQ(screen.statusMessage(), found + u'\n' + r2Held);
        EXPECT_EQ(watchState(QStringLiteral("reply:r4")), UnansweredWrite::Watch::State::found);
        EXPECT_TRUE(records.watchOf(account(), QStringLiteral("reply:r2")).remembered);
        EXPECT_EQ(writes(asc), 0);
    }
}

// A gateway's 502 to a reply, and a review that doesn't show it: the line the
// watch starts on names that answer, as the line before it did.
TEST_F(ReviewsModelTest, AReplyAnsweredFiveHundredAndNotShownNamesTheAnswerWhileWatched) {
    UnansweredWaits reading(1, 0ms);
    loadMixed();
    model.setSelectedReviewID(QStringLiteral("r4"));
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::text("<html>502</html>", 502, "text/html"));
    EXPECT_EQ(awaitSync(model.submitReply(QStringLiteral("r4"), QStringLiteral("Danke!"), testCredentials())), ReviewsModel::ReplyOutcome::notMade);
    EXPECT_EQ(untimed(model.statusMessage()), QStringLiteral("App Store Connect answered HTTP 502 (Bad Gateway), and doesn't show your reply yet; it "
                                                             "may still appear. Tolvaren keeps looking until HH:MM. Yours stays in the editor."));
    EXPECT_EQ(writes(asc), 1);
}
