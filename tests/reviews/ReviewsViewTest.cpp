#include "ViewFixture.h"

#include "reviews/ReviewDetailModel.h"
#include "reviews/ReviewListModel.h"
#include "reviews/ReviewsSummaryModel.h"
#include "reviews/views/ReviewDetailView.h"
#include "reviews/views/ReviewRowDelegate.h"
#include "reviews/views/ReviewsSummaryCard.h"
#include "reviews/views/StarRow.h"

#include "ai/AIService.h"
#include "ui/GlassCard.h"
#include "support/AppPickerChecks.h"
#include "support/FocusWalk.h"
#include "support/WholeLines.h"
#include <QLayout>
#include "connect/UnicodeText.h"
#include "support/Patience.h"
#include "support/Settle.h"
#include "ui/views/AppPickerComboBox.h"
#include "ui/views/CapsuleLabel.h"
#include "ui/views/ElidingComboBox.h"
#include "support/Screenshot.h"
#include "ui/views/FocusRing.h"
#include "ui/views/TextStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

using namespace ReviewsTest;

namespace {

struct ReviewsScreen : ViewFixture {
    void clickRow(ReviewsView &view, const QString &id) {
        const int row = view.rows().rowOf(id);
        ASSERT_GE(row, 0) << id.toStdString();
        const QRect rect = view.listView()->visualRect(view.rows().index(row));
        QTest::mouseClick(view.listView()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QString shownBody(ReviewsView &view) { return view.detailView() ? view.detailView()->bodyView()->toPlainText() : QString(); }
    // Signed in, a screen over app1's mixed reviews once loaded, `id` clicked.
    std::unique_ptr<ReviewsView> mixedOn(const QString &id) {
        signIn();
        serveApps();
        serveReviews("app1", mixedReviews());
        auto view = makeView();
        showAndLoad(*view);
        clickRow(*view, id);
        return view;
    }
};

}

TEST_F(ReviewsScreen, WithoutCredentialsItLeadsToTheSettings) {
    serveApps();
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->statusCard()->isVisible(); }, patientMs));
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("Add App Store Connect API credentials in Settings (Ctrl+,)."));
    EXPECT_TRUE(view->statusCard()->isVisible());
    EXPECT_TRUE(view->connectCard()->isVisible());
    EXPECT_FALSE(view->mainContent()->isVisible());
    EXPECT_EQ(view->appPicker()->count(), 0);
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    EXPECT_EQ(asc.count(), 0);
    QTest::mouseClick(view->openSettingsButton(), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);

    // Completing the credentials swaps the connect card for the content at once.
    signIn();
    EXPECT_FALSE(view->connectCard()->isVisible());
    EXPECT_TRUE(view->mainContent()->isVisible());
}

TEST_F(ReviewsScreen, ListsSelectsAndFiltersReviews) {
    signIn();
    serveApps();
    serveReviews("app1", mixedReviews());
    auto view = makeView();
    showAndLoad(*view);
    EXPECT_EQ(view->appPicker()->currentText(), QStringLiteral("Tide Chart"));
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("4"));
    EXPECT_TRUE(view->refreshButton()->isEnabled());
    ASSERT_TRUE(view->detailView());
    EXPECT_EQ(shownBody(*view), QStringLiteral("Great app"));

    clickRow(*view, QStringLiteral("r2"));
    EXPECT_EQ(view->model().selectedReviewID(), QStringLiteral("r2"));
    EXPECT_EQ(shownBody(*view), QStringLiteral("Crashes"));
    EXPECT_EQ(view->detailView()->titleLabel()->text(), QStringLiteral("Meh"));

    // A filter that hides the selected review shows its own first review in the detail pane.
    QTest::mouseClick(view->filterButtons().at(3), Qt::LeftButton);
    EXPECT_EQ(view->model().filter(), ReviewsModel::Filter::fiveStars);
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(view->rows().rowOf(QStringLiteral("r2")), -1);
    EXPECT_EQ(view->model().selectedReviewID(), QStringLiteral("r5"));
    EXPECT_EQ(shownBody(*view), QStringLiteral("Great app"));

    QTest::mouseClick(view->filterButtons().at(1), Qt::LeftButton);
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("2"));
    for (int i = 0; i < view->rows().rowCount(); ++i) EXPECT_FALSE(view->rows().row(i).hasResponse);
}

// Reviews with a list and a selected review, at the detail column of the
// smallest window: every stop Tab reaches shows that it has the focus.
TEST_F(ReviewsScreen, EveryStopShowsItsFocus) {
    FocusRing::install();
    signIn();
    serveApps();
    serveReviews("app1", mixedReviews());
    auto view = makeView();
    view->resize(720, 520);
    showAndLoad(*view);
    ASSERT_TRUE(view->detailView());
    QStringList reached;
    const auto unmarked = FocusWalk::unmarkedStopsOfWindow(view.get(), &reached);
    EXPECT_TRUE(unmarked.isEmpty()) << unmarked.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(reached.size(), 6) << reached.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ReviewsScreen, AnAppWithoutReviewsShowsNothingHereAndThePlaceholder) {
    signIn();
    serveApps();
    serveReviews("app1", {});
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size() == 1; }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoadingReviews(); }, patientMs));
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("0"));
    EXPECT_TRUE(view->listEmptyLabel()->isVisible());
    EXPECT_EQ(view->listEmptyLabel()->text(), QStringLiteral("Nothing here."));
    EXPECT_FALSE(view->detailView());
    EXPECT_TRUE(view->placeholderCard()->isVisible());
}

TEST_F(ReviewsScreen, AFailedLoadSaysSoOffersRetryAndNeverReadsAsAnEmptyList) {
    signIn();
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"detail":"<b>Down</b>"}]})", 503));
    auto view = makeView();
    view->show();
    const auto appLists = [&] { return requestsTo(asc, "GET", "/v1/apps").size(); };
    const auto failedOnce = [&](qsizetype lists) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return appLists() == lists && view->model().appsState() == ReviewsModel::AppsState::failed; },
                                    60000));
        EXPECT_TRUE(view->statusLabel()->text().startsWith(QStringLiteral("Couldn't load apps: "))) << view->statusLabel()->text().toStdString();
        EXPECT_TRUE(view->statusCard()->isVisible());
        EXPECT_TRUE(view->retryButton()->isVisible());
        EXPECT_TRUE(view->refreshButton()->isEnabled());
        EXPECT_FALSE(view->showsSpinner());
        EXPECT_EQ(view->appPicker()->currentText(), QStringLiteral("\u2014"));   // not "Loading…" for good
        EXPECT_FALSE(view->listEmptyLabel()->isVisible());                     // no "Nothing here." when nothing was read
        EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("\u2014"));
    };
    failedOnce(1);
    // Refresh asks for the app list again while there is none.
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    failedOnce(2);

    serveApps();
    FakeServer::Response reviews = FakeServer::json(reviewPage({{"r1", 5, "Great", "Great app"}}));
    reviews.gate = std::make_shared<FakeServer::Gate>();   // the answer waits until the spinner was seen
    asc.on("GET", "/v1/apps/app1/customerReviews", reviews);
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().isLoadingReviews(); }, patientMs));
    EXPECT_TRUE(view->showsSpinner());
    EXPECT_FALSE(view->statusCard()->isVisible());
    EXPECT_EQ(view->listEmptyLabel()->text(), QStringLiteral("Loading\u2026"));
    reviews.gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoadingReviews(); }, patientMs));
    EXPECT_EQ(view->appPicker()->currentText(), QStringLiteral("Tide Chart"));
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("1"));
    EXPECT_FALSE(view->statusCard()->isVisible());
    EXPECT_FALSE(view->retryButton()->isVisible());

    // A failed review list is retried the same way, and keeps what was shown.
    asc.on("GET", "/v1/apps/app1/customerReviews", FakeServer::json("{}", 500));
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().canRetry(); }, patientMs));
    EXPECT_TRUE(view->retryButton()->isVisible());
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(appLists(), 3);
}

// While the next app's reviews are held, the list and the detail are empty
// and nothing can be replied to or deleted; then the new app's reviews show.
TEST_F(ReviewsScreen, ChoosingAnotherAppEmptiesListAndDetailUntilItsReviewsArrive) {
    signIn();
    serveApps();
    serveReviews("app1", mixedReviews());
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = FakeServer::json(reviewPage({{"m1", 3, "Ok", "Fine", "GBR"}}));
    held.gate = gate;
    asc.on("GET", "/v1/apps/app2/customerReviews", held);
    auto view = makeView();
    showAndLoad(*view);
    // Picking the app already shown keeps its list and the review being read.
    clickRow(*view, QStringLiteral("r2"));
    Q_EMIT view->appPicker()->activated(0);
    settleEvents();
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/customerReviews").size(), 1);
    EXPECT_EQ(view->model().selectedReviewID(), QStringLiteral("r2"));

    view->appPicker()->setCurrentIndex(1);
    Q_EMIT view->appPicker()->activated(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    settleEvents();
    EXPECT_EQ(view->model().selectedAppID(), QStringLiteral("app2"));
    EXPECT_TRUE(view->showsSpinner());
    EXPECT_EQ(view->rows().rowCount(), 0);
    EXPECT_FALSE(view->listView()->isVisible());
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(view->listEmptyLabel()->text(), QStringLiteral("Loading\u2026"));
    EXPECT_FALSE(view->detailView());
    EXPECT_TRUE(view->placeholderCard()->isVisible());
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoadingReviews(); }, patientMs));
    settleEvents();
    EXPECT_FALSE(view->showsSpinner());
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("1"));
    EXPECT_EQ(shownBody(*view), QStringLiteral("Fine"));
    EXPECT_EQ(writes(asc), 0);
}

// Delete asks first; when the app changes while the question is open, the
// answer deletes nothing.
TEST_F(ReviewsScreen, ADeleteConfirmedAfterTheAppChangedSendsNothing) {
    signIn();
    serveApps();
    serveReviews("app1", mixedReviews());
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = FakeServer::json(reviewPage({{"m1", 3, "Ok", "Fine", "GBR", now().addDays(-1), "mresp"}}));
    held.gate = gate;
    asc.on("GET", "/v1/apps/app2/customerReviews", held);
    asc.on("DELETE", "/v1/customerReviewResponses/resp5", FakeServer::text("", 204));
    auto view = makeView();
    showAndLoad(*view);
    auto *detail = view->detailView();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->deleteButton()->isVisible());
    detail->confirmDelete = [&](QWidget *) {
        view->appPicker()->setCurrentIndex(1);
        Q_EMIT view->appPicker()->activated(1);
        return true;
    };
    QTest::mouseClick(detail->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoadingReviews(); }, patientMs));
    settleEvents();
    EXPECT_EQ(writes(asc), 0);
    EXPECT_EQ(shownBody(*view), QStringLiteral("Fine"));
}

// "5 stars" after scrolling "All" far down opens at its top, and a 1-star
// review selected under "All" leaves the detail for the first 5-star one.
TEST_F(ReviewsScreen, AnotherFilterOpensAtItsTopAndShowsOnlyAReviewItLists) {
    signIn();
    serveApps();
    const auto many = generatedReviews(180, 1);
    serveReviews("app1", many);
    auto view = makeView();
    showAndLoad(*view);
    auto *list = view->listView();
    list->scrollTo(view->rows().index(35), QAbstractItemView::PositionAtTop);
    settleEvents();
    ASSERT_GT(list->verticalScrollBar()->value(), 0);
    clickRow(*view, QStringLiteral("g0039"));   // 1 star
    ASSERT_EQ(view->model().selectedReview()->rating, 1);

    QTest::mouseClick(view->filterButtons().at(3), Qt::LeftButton);   // 5 stars
    settleEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(list->indexAt(QPoint(4, 4)).row(), 0);
    EXPECT_EQ(view->model().selectedReviewID(), QStringLiteral("g0000"));
    EXPECT_EQ(shownBody(*view), QStringLiteral("Body of review 0"));
    EXPECT_EQ(list->currentIndex().row(), 0);

    // Back to "All": it opens at its top too, the 5-star review still selected.
    list->scrollTo(view->rows().index(20), QAbstractItemView::PositionAtTop);
    QTest::mouseClick(view->filterButtons().at(0), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(view->model().selectedReviewID(), QStringLiteral("g0000"));
}

// While the first page is on its way nothing on the screen reads as a count
// of reviews; a list that goes on says what it holds and loads the rest.
TEST_F(ReviewsScreen, LoadingShowsLoadingAndAPartialListSaysWhatItHolds) {
    signIn();
    serveApps();
    const auto year = generatedReviews(296, 365.0 * 24 / 296);
    auto gate = std::make_shared<FakeServer::Gate>();
    servePaged("app1", year, true, gate);
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1 && view->summaryModel().ai().isAvailabilityChecked(); }, patientMs));
    auto *card = view->summaryCard();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->captionLabel()->text(), QStringLiteral("Loading reviews\u2026"));
    EXPECT_FALSE(card->generateButton()->isEnabled());
    EXPECT_EQ(view->listEmptyLabel()->text(), QStringLiteral("Loading\u2026"));
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("\u2014"));
    EXPECT_FALSE(view->coverageRow()->isVisible());

    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoadingReviews(); }, patientMs));
    const qsizetype week = std::count_if(year.cbegin(), year.cend(), [](const ReviewSpec &r) { return r.created >= now().addDays(-7); });
    EXPECT_TRUE(card->captionLabel()->text().startsWith(QStringLiteral("%1 reviews in the last 7 days.").arg(week)))
        << card->captionLabel()->text().toStdString();
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("200"));
    EXPECT_TRUE(view->coverageRow()->isVisible());
    EXPECT_EQ(view->coverageLabel()->text(), QStringLiteral("The newest 200 of 296 reviews"));
    QTest::mouseClick(view->filterButtons().at(3), Qt::LeftButton);   // 5 stars
    const qsizetype loadedFives = fiveStars(year.mid(0, 200));
    EXPECT_EQ(view->listCountLabel()->text(), QString::number(loadedFives));
    EXPECT_EQ(view->coverageLabel()->text(), QStringLiteral("%1 among the newest 200 of 296 reviews").arg(loadedFives));

    // Load more: held, it says so and can't be pressed twice; the rows join the end of the list.
    auto more = std::make_shared<FakeServer::Gate>();
    servePaged("app1", year, true, more);
    auto *list = view->listView();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
    const int scrolled = list->verticalScrollBar()->value();
    QTest::mouseClick(view->loadMoreButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return more->waiting() == 1; }, patientMs));
    EXPECT_FALSE(view->loadMoreButton()->isEnabled());
    EXPECT_EQ(view->loadMoreButton()->text(), QStringLiteral("Loading\u2026"));
    more->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoadingMoreReviews(); }, patientMs));
    EXPECT_EQ(view->rows().rowCount(), fiveStars(year));
    EXPECT_EQ(view->listCountLabel()->text(), QString::number(fiveStars(year)));
    EXPECT_FALSE(view->coverageRow()->isVisible());
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);   // the list keeps its place
    QTest::mouseClick(view->filterButtons().at(0), Qt::LeftButton);
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("296"));
}

// A large account's counts are grouped like the coverage line beside them, in
// the C locale too.
TEST_F(ReviewsScreen, CountsOverNineHundredNinetyNineAreGrouped) {
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const std::shared_ptr<void> restore(nullptr, [before](void *) { QLocale::setDefault(before); });
    signIn();
    serveApps();
    serveReviews("app1", generatedReviews(1200, 0.1));   // all within the week, in one answer
    auto view = makeView();
    showAndLoad(*view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->summaryModel().ai().isAvailabilityChecked(); }, patientMs));
    EXPECT_EQ(view->listCountLabel()->text(), QStringLiteral("1,200"));
    EXPECT_TRUE(view->summaryCard()->captionLabel()->text().startsWith(QStringLiteral("1,200 reviews in the last 7 days.")))
        << view->summaryCard()->captionLabel()->text().toStdString();
}

TEST_F(ReviewsScreen, TheReplyCardFollowsTheReviewAndDeleteAsksFirst) {
    signIn();
    serveApps();
    serveReviews("app1", mixedReviews());
    auto view = makeView();
    showAndLoad(*view);
    auto *detail = view->detailView();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->headerLabel()->text(), QStringLiteral("Your reply"));   // pending publication
    EXPECT_TRUE(detail->stateBadge()->isVisible());
    EXPECT_EQ(detail->stateBadge()->text(), QStringLiteral("PENDING PUBLISH"));
    EXPECT_EQ(detail->editor()->toPlainText(), QStringLiteral("Thanks!"));
    EXPECT_EQ(detail->submitButton()->text(), QStringLiteral("Update reply"));
    EXPECT_TRUE(detail->deleteButton()->isVisible());

    asc.on("DELETE", "/v1/customerReviewResponses/resp5", FakeServer::text("", 204));
    int asked = 0;
    detail->confirmDelete = [&](QWidget *) { return ++asked > 1; };
    QTest::mouseClick(detail->deleteButton(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/customerReviewResponses/resp5").isEmpty());
    QTest::mouseClick(detail->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().statusMessage() == ReviewsModel::removedMessage; }, patientMs));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/customerReviewResponses/resp5").size(), 1);
    EXPECT_TRUE(view->statusCard()->isVisible());

    // An unanswered review: no badge, no delete, and submit waits for visible text.
    clickRow(*view, QStringLiteral("r4"));
    detail = view->detailView();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->headerLabel()->text(), QStringLiteral("Your reply"));
    EXPECT_FALSE(detail->stateBadge()->isVisible());
    EXPECT_FALSE(detail->deleteButton()->isVisible());
    EXPECT_EQ(detail->editor()->toPlainText(), QString());
    EXPECT_EQ(detail->submitButton()->text(), QStringLiteral("Submit reply"));
    EXPECT_FALSE(detail->submitButton()->isEnabled());
    EXPECT_FALSE(detail->titleLabel()->isVisible());   // the review has no title
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->model().ai().isAvailabilityChecked(); }, patientMs));
    QTest::keyClicks(detail->editor(), QStringLiteral("  "));
    EXPECT_FALSE(detail->submitButton()->isEnabled());
    EXPECT_TRUE(detail->translateButton()->isVisible());
    EXPECT_EQ(detail->translateButton()->text(), QStringLiteral("Translate to DEU"));
    QTest::keyClicks(detail->editor(), QStringLiteral("Danke"));
    EXPECT_TRUE(detail->submitButton()->isEnabled());
    EXPECT_EQ(detail->countLabel()->text(), QStringLiteral("7 chars"));
}

// A reply sent to a review far longer than the page: the line that says how
// it went shows under the reply card, where it was sent, and the page stays
// at the reply rather than going up to the top (1,500 px away); Submit reply,
// under the pointer, and the list stay where they were. With nothing to say
// the banner takes no room: no empty band above the list.
TEST_F(ReviewsScreen, AReplysLineShowsUnderTheReplyAndThePageStaysThere) {
    signIn();
    serveApps();
    QString body;
    for (int i = 0; i < 60; ++i) body += QStringLiteral("Paragraph %1 of a very long review about the timer.\n\n").arg(i + 1);
    serveReviews("app1", {{"r4", 4, "Long", body, "DEU", now().addDays(-2)}, {"r2", 2, "Meh", "Crashes", "FRA", now().addDays(-3)}});
    auto view = makeView();
    view->resize(1000, 700);
    showAndLoad(*view);
    clickRow(*view, QStringLiteral("r4"));
    auto *detail = view->detailView();
    ASSERT_TRUE(detail);
    settleEvents();
    ASSERT_FALSE(view->statusCard()->isVisible());
    const auto at = [&](QWidget *widget) { return widget->mapTo(view.get(), QPoint(0, 0)); };
    // Nothing stands between the controls and the summary card or the list.
    const int belowControls = at(view->appPicker()).y() + view->appPicker()->height();
    EXPECT_LT(at(view->summaryCard()->isVisible() ? static_cast<QWidget *>(view->summaryCard()) : view->listView()).y() - belowControls, 60);

    auto *page = view->findChild<QScrollArea *>();
    ASSERT_TRUE(page);
    page->ensureWidgetVisible(detail->submitButton());
    settleEvents();
    const int scrolled = page->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 1500);
    QTest::keyClicks(detail->editor(), QStringLiteral("Danke"));
    ASSERT_TRUE(detail->submitButton()->isEnabled());
    const QPoint submitAt = at(detail->submitButton()), listAt = at(view->listView());

    asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(createdResponse("new"), 201));
    QTest::mouseClick(detail->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().statusMessage() == ReviewsModel::submittedMessage; }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoadingReviews() && view->detailView(); }, patientMs));
    settleEvents();
    ASSERT_TRUE(view->statusCard()->isVisible());
    const auto shown = [&](QWidget *widget) {
        const QRect place(widget->mapTo(page->viewport(), QPoint(0, 0)), widget->size());
        return page->viewport()->rect().contains(place);
    };
    EXPECT_TRUE(shown(view->statusCard())) << "the line is out of view";
    EXPECT_TRUE(shown(view->detailView()->submitButton())) << "the reply went out of view";
    EXPECT_GT(at(view->statusCard()).y(), at(view->detailView()->submitButton()).y()) << "the line isn't under the reply";
    EXPECT_GT(page->verticalScrollBar()->value(), 1500) << "the page went up to the top";
    EXPECT_EQ(at(view->detailView()->submitButton()) - submitAt, at(view->listView()) - listAt) << "Submit reply moved on the page";

    // Another review shown: the line goes back to the top of the page, and the page's next line is said there.
    // Over another review it names the one it is of, and the app; back under its own, it needs no name.
    const QString named = ReviewsModel::reviewNamed(QStringLiteral("Long"), view->model().selectedReview()->reviewerNickname) +
                          QStringLiteral(" in ") + view->model().selectedAppName();
    clickRow(*view, QStringLiteral("r2"));
    settleEvents();
    EXPECT_LT(at(view->statusCard()).y(), at(view->listView()).y());
    EXPECT_EQ(view->statusLabel()->text(), named + QStringLiteral(" \u2014 ") + ReviewsModel::submittedMessage);
    clickRow(*view, QStringLiteral("r4"));
    settleEvents();
    EXPECT_EQ(view->statusLabel()->text(), ReviewsModel::submittedMessage);
}

// App Store Connect holds the reply "two"; "three" is sent and the line drops
// before an answer. The list read back decides: not applied, the pane shows
// "two" as the reply App Store Connect holds and keeps "three" in the editor,
// marked as not shown yet; applied, "three" is the posted reply.
TEST_F(ReviewsScreen, AnUnansweredReplyIsShownAsTheReviewReadBackHoldsIt) {
    struct Case {
        const char *name;
        bool applied;
        QString status;
        std::optional<QString> postedApart;   // the reply shown under the heading, apart from the editor
    };
    const Case cases[] = {
        {"dropped unapplied", false, {}, QStringLiteral("two")},
        {"applied, then dropped", true, ReviewsModel::postedAfterNoAnswerMessage(), std::nullopt},
    };
    signIn();
    serveApps();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReviewsModel::forgetKeptLists();
        UnansweredWrite::Writes::instance().forgetAll();   // each case's reply is a first attempt
        auto before = mixedReviews();
        before[0].responseBody = QStringLiteral("two");   // r5
        serveReviews("app1", before);
        auto view = makeView();
        showAndLoad(*view);
        clickRow(*view, QStringLiteral("r5"));
        auto *detail = view->detailView();
        ASSERT_TRUE(detail);
        ASSERT_EQ(detail->editor()->toPlainText(), QStringLiteral("two"));
        detail->editor()->selectAll();
        QTest::keyClicks(detail->editor(), QStringLiteral("three"));
        ASSERT_EQ(detail->submitButton()->text(), QStringLiteral("Update reply"));

        asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
        auto after = before;
        if (c.applied) {
            after[0].responseID = QStringLiteral("resp6");
            after[0].responseBody = QStringLiteral("three");
        }
        serveReviews("app1", after);
        asc.clear();
        QTest::mouseClick(detail->submitButton(), Qt::LeftButton);
        // Not applied: not shown after the reads, and watched.
        const auto expected = [&] {
            return c.applied ? c.status
                             : ReviewsModel::watchedMessage(true, UnansweredWrite::Writes::instance().watchOf(
                                                                      UnansweredWrite::accountOf(asc.url(), testCredentials().accountID()),
                                                                      QStringLiteral("reply:r5")));
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->statusLabel()->text() == expected() && !detail->model().isSubmitting(); }, patientMs))
            << view->statusLabel()->text().toStdString();
        settleEvents();
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 1);
        EXPECT_EQ(view->detailView(), detail);
        EXPECT_FALSE(view->retryButton()->isVisible());
        // The user's text stays in the editor either way; only App Store Connect's reply is shown as posted.
        EXPECT_EQ(detail->editor()->toPlainText(), QStringLiteral("three"));
        EXPECT_EQ(detail->postedLabel()->isVisible(), c.postedApart.has_value());
        EXPECT_EQ(detail->unsentLabel()->isVisible(), c.postedApart.has_value());
        if (c.postedApart) {
            EXPECT_EQ(detail->postedLabel()->text(), *c.postedApart);
            EXPECT_EQ(detail->unsentLabel()->text(), QStringLiteral("Not shown yet: your reply stays here."));
        }
        EXPECT_EQ(detail->headerLabel()->text(), QStringLiteral("Your reply"));
        EXPECT_EQ(detail->stateBadge()->text(), QStringLiteral("PENDING PUBLISH"));
        EXPECT_TRUE(detail->deleteButton()->isVisible());
        // While the update is watched, the review's reply isn't offered for deletion.
        EXPECT_EQ(detail->deleteButton()->isEnabled(), c.applied);
        EXPECT_EQ(detail->submitButton()->text(), QStringLiteral("Update reply"));
        // Posted, the editor's text is the review's reply: nothing new to send.
        EXPECT_EQ(detail->submitButton()->isEnabled(), !c.applied);
    }
}

// A reply read back far down a long list (past the first batch the list lays
// out) changes its row in place: the list
// stays where it was, on the selected review, and a Delete that is off looks off.
TEST_F(ReviewsScreen, AReplyReadBackFarDownTheListLeavesTheListWhereItWas) {
    signIn();
    serveApps();
    QList<ReviewSpec> reviews;
    for (int i = 1; i <= 260; ++i)
        reviews.append(ReviewSpec(QStringLiteral("r%1").arg(i), 1 + i % 5, QStringLiteral("Review %1").arg(i), QStringLiteral("Body"),
                                  QStringLiteral("USA"), now().addSecs(-3600 * i), i == 250 ? QStringLiteral("resp250") : QString(),
                                  QStringLiteral("one")));
    serveReviews("app1", reviews);
    auto view = makeView();
    showAndLoad(*view);
    auto *list = view->listView();
    const QModelIndex far = view->rows().index(view->rows().rowOf(QStringLiteral("r250")));
    list->scrollTo(far, QAbstractItemView::PositionAtCenter);
    clickRow(*view, QStringLiteral("r250"));
    auto *detail = view->detailView();
    ASSERT_TRUE(detail);
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // Unanswered but applied: the quick read finds it, and the review's row changes in place.
    detail->editor()->selectAll();
    QTest::keyClicks(detail->editor(), QStringLiteral("two"));
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::hungUp());
    reviews[249].responseBody = QStringLiteral("two");
    serveResponses(reviews);
    QTest::mouseClick(detail->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->statusLabel()->text() == ReviewsModel::postedAfterNoAnswerMessage(); }, patientMs))
        << view->statusLabel()->text().toStdString();
    settleEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(list->currentIndex().row(), view->rows().rowOf(QStringLiteral("r250")));
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));

    // Unanswered and never applied: the update is watched, its Delete off meanwhile, and drawn so.
    ASSERT_EQ(view->detailView(), detail);
    detail->editor()->selectAll();
    QTest::keyClicks(detail->editor(), QStringLiteral("three"));
    QTest::mouseClick(detail->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watchState(QStringLiteral("reply:r250")) == UnansweredWrite::Watch::State::watching &&
                                             !detail->model().isSubmitting(); }, patientMs));
    settleEvents();
    ASSERT_FALSE(detail->deleteButton()->isEnabled());
    const QColor tint = TextStyle::failure(detail->palette());
    const QImage drawn = detail->deleteButton()->grab().toImage();
    int tinted = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            tinted += std::abs(pixel.red() - tint.red()) + std::abs(pixel.green() - tint.green()) + std::abs(pixel.blue() - tint.blue()) < 40;
        }
    EXPECT_EQ(tinted, 0);
}

TEST_F(ReviewsScreen, TheSummaryCountsTheWholeWindowWhateverTheFilterShows) {
    signIn();
    serveApps();
    serveReviews("app1", mixedReviews());
    auto view = makeView();
    showAndLoad(*view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->summaryModel().ai().isAvailabilityChecked(); }, patientMs));
    auto *card = view->summaryCard();
    ASSERT_TRUE(card->isVisible());
    QTest::mouseClick(view->filterButtons().at(3), Qt::LeftButton);   // 5 stars
    EXPECT_EQ(card->windowedCount(), 4);
    EXPECT_TRUE(card->captionLabel()->text().startsWith(QStringLiteral("4 reviews in the last 7 days.")));
    EXPECT_TRUE(card->generateButton()->isEnabled());

    clock.advance(8 * 86400);   // every review is now older than a week
    card->refresh();
    EXPECT_FALSE(card->generateButton()->isEnabled());
    card->windowPicker()->setCurrentIndex(1);   // 14 days
    EXPECT_EQ(card->window(), 14);
    EXPECT_EQ(card->windowedCount(), 4);
    EXPECT_TRUE(card->generateButton()->isEnabled());
}

TEST_F(ReviewsScreen, HostileReviewTextIsShownAsPlainTextWithoutStalling) {
    signIn();
    serveApps();
    QString huge;
    huge.reserve(2'100'000);
    while (huge.size() < 2'000'000) huge += QStringLiteral("\u0645\u0631\u062D\u0628\u0627 <b>bold</b> &amp; <img src=x> \u202E reversed \n");
    ReviewSpec hostile{"h1", 1, QStringLiteral("<h1>Title</h1>\u202E"), huge, QString(5000, QLatin1Char('Z')), now().addDays(-1)};
    hostile.nickname = QStringLiteral("\u202Eevil<script>");
    serveReviews("app1", {hostile, {"n2", 4, "", "Normal", "USA", now().addDays(-2)}});
    auto view = makeView();
    showAndLoad(*view);
    ASSERT_EQ(view->model().reviews().size(), 2);
    ASSERT_TRUE(view->detailView());
    EXPECT_EQ(view->detailView()->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->detailView()->titleLabel()->text(), QStringLiteral("<h1>Title</h1>\u202E"));
    EXPECT_EQ(view->detailView()->nicknameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view->detailView()->nicknameLabel()->text(), QStringLiteral("evil<script>"));
    EXPECT_EQ(shownBody(*view), huge);
    const auto &row = view->rows().row(0);
    EXPECT_LE(row.bodyPreview.size(), ReviewListModel::previewLength);
    EXPECT_FALSE(row.bodyPreview.contains(QChar(0x202E)));
    EXPECT_FALSE(row.bodyPreview.contains(QLatin1Char('\n')));
    EXPECT_FALSE(row.nickname.contains(QChar(0x202E)));
    // A code from the server that is no code can't widen the row or the pane.
    EXPECT_EQ(row.territory.size(), ReviewListModel::territoryLength);
    EXPECT_LE(view->detailView()->territoryBadge()->sizeHint().width(), 400);
    EXPECT_LE(view->detailView()->model().translateLabel().size(), 60);
    const QImage image = view->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

// At the window's minimum size Reviews has 720 points of width: a review of
// outsized parts, answered, is cut, wrapped or scrolled inside the pane and
// pushes nothing past the right edge; a long app name ends in "…".
TEST_F(ReviewsScreen, OutsizedReviewsFitTheNarrowestWindow) {
    signIn();
    const QString longName = QStringLiteral("Focus Timer Pro for Professionals");
    asc.on("GET", "/v1/apps", FakeServer::json(appList({{"app1", longName}})));
    QString endless;
    while (endless.size() < 5000) endless += QStringLiteral("under_score_\U0001F600_");
    const QString unbroken = QString(5000, QLatin1Char('_'));   // no place to wrap
    ReviewSpec outsized{"o1", 3, unbroken, endless, QStringLiteral("DEU"), now().addDays(-1), "resp1", unbroken};
    outsized.nickname = endless;
    serveReviews("app1", {outsized, {"n2", 4, "", "Normal", "USA", now().addDays(-2)}});
    auto view = makeView();
    view->resize(720, 560);
    showAndLoad(*view);
    ASSERT_TRUE(view->detailView());
    ASSERT_TRUE(view->detailView()->model().hasResponse());
    settleEvents();
    EXPECT_EQ(pastTheRightEdge(*view), QStringList{});
    auto *picker = qobject_cast<ElidingComboBox *>(view->appPicker());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), longName);
    // Where there is room the name is whole; narrower, it is cut with "…" and whole in the tooltip.
    view->resize(1280, 800);
    QApplication::processEvents();
    EXPECT_EQ(picker->shownText(), longName);
    picker->setMaximumWidth(120);
    QApplication::processEvents();
    EXPECT_TRUE(picker->shownText().endsWith(QChar(0x2026))) << picker->shownText().toStdString();
    picker->repaint();
    EXPECT_EQ(picker->toolTip(), longName);
}

struct ReviewRows : Fixture {
    // The list row of one review, drawn as the list draws it.
    QImage drawRow(const ReviewSpec &review) {
        serveReviews("app1", {review});
        awaitSync(model.reload(testCredentials()));   // read anew, never the list kept fresh
        ReviewListModel rows(model);
        EXPECT_EQ(rows.rowCount(), 1);
        ReviewRowDelegate delegate(rows, model, [] { return now(); });
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, rows.index(0)));
        option.rect.setWidth(340);
        QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, rows.index(0));
        return image;
    }

    // Going left to right, whether the first column in which two drawings
    // differ holds more ink in `inked` than in `blank`.
    static bool firstDifferenceIsInk(const QImage &inked, const QImage &blank) {
        for (int x = 0; x < inked.width(); ++x) {
            int darkness = 0;
            for (int y = 0; y < inked.height(); ++y) darkness += qGray(blank.pixel(x, y)) - qGray(inked.pixel(x, y));
            if (darkness != 0) return darkness > 0;
        }
        return false;
    }
};

// Each line of a row has room for the lowest strokes of its font: in a name,
// title or body, "maria_k" differs from "maria k" first by the underscore
// (cut off, it would first differ where the "k" moved).
TEST_F(ReviewRows, DrawTheLowestStrokesOfEveryLine) {
    serveApps();
    awaitSync(model.loadApps(testCredentials()));
    const std::pair<const char *, QString ReviewSpec::*> fields[] = {
        {"nickname", &ReviewSpec::nickname}, {"title", &ReviewSpec::title}, {"body", &ReviewSpec::body}};
    const QFont before = QApplication::font();
    for (const qreal size : {9.0, 10.0, 11.0, 12.0}) {   // the desktop's font size, which every type size follows
        QFont font = before;
        font.setPointSizeF(size);
        QApplication::setFont(font);
        for (const auto &[field, member] : fields) {
            QImage drawn[2];
            for (int i = 0; i < 2; ++i) {
                ReviewSpec review{"r1", 4, QStringLiteral("Nice"), QStringLiteral("Works well")};
                review.*member = i == 0 ? QStringLiteral("maria_k") : QStringLiteral("maria k");
                drawn[i] = drawRow(review);
            }
            EXPECT_TRUE(firstDifferenceIsInk(drawn[0], drawn[1])) << field << " at " << size << " pt: the underscore isn't drawn";
        }
    }
    QApplication::setFont(before);
}

TEST(ReviewListText, OneLineKeepsTextButNotControls) {
    struct Case {
        QString in;
        int length;
        QString out;
    };
    const QList<Case> cases{
        {QStringLiteral("  a\n\n b\tc  "), 50, QStringLiteral("a b c")},
        {QStringLiteral("x\u202Ey\u2066z\u0007"), 50, QStringLiteral("xyz")},
        {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
        {QStringLiteral("a\U0001F600"), 2, QStringLiteral("a")},   // never half an emoji
        {QStringLiteral("<b>x</b>"), 50, QStringLiteral("<b>x</b>")},
    };
    for (const auto &c : cases) EXPECT_EQ(ReviewListModel::oneLine(c.in, c.length), c.out) << c.in.toStdString();
}

TEST(StarRowSize, DrawsFiveStarsWhateverTheRating) {
    for (qint64 rating : {qint64(0), qint64(3), qint64(5), qint64(99), qint64(-4)}) {
        StarRow row(rating);
        row.resize(row.sizeHint());
        EXPECT_EQ(row.sizeHint(), StarRow::naturalSize());
        QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row.render(&image);
        // Count star slots that hold the filled colour.
        int filled = 0;
        for (int i = 0; i < 5; ++i) {
            const int cx = int((i * (StarRow::starSize + StarRow::spacing) + StarRow::starSize / 2.0));
            const QColor c = image.pixelColor(cx, StarRow::starSize / 2 + 1);
            if (c.alpha() > 200 && c.red() > 200 && c.blue() < 80) ++filled;
        }
        EXPECT_EQ(filled, std::clamp<qint64>(rating, 0, 5)) << rating;
    }
}

struct ReviewDates : Fixture {};

TEST_F(ReviewDates, FollowTheOrderOfTheUsersLocale) {
    loadMixed();
    FakeModel fake{"unused"};
    const QLocale before;
    struct Case {
        const char *locale;
        const char *date;
    };
    for (const Case c : {Case{"en_US", "Jun 14, 2025, "}, Case{"en_GB", "14 Jun 2025, "},
                         Case{"de_DE", "14 Jun 2025, "} /* the region's order, the program's English names */}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        ReviewDetailView pane(model, *model.selectedReview(), testCredentials(), fake.endpoint());
        EXPECT_TRUE(pane.dateLabel()->text().startsWith(QString::fromUtf8(c.date))) << pane.dateLabel()->text().toStdString();
        EXPECT_FALSE(pane.dateLabel()->text().contains(QStringLiteral("Saturday"))) << c.locale;
    }
    QLocale::setDefault(before);
}

// At 230 apps the picker is the filterable list every screen's app picker is,
// opened from the keyboard, fitting a 960 × 600 window.
TEST_F(ReviewsScreen, TheAppPickerOfALargeAccountIsAFilterableList) {
    signIn();
    asc.on("GET", "/v1/apps", FakeServer::json(AppPickerChecks::appsBody()));
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(reviewPage({ReviewSpec(QStringLiteral("r1"))})); });
    auto view = makeView();
    view->resize(AppPickerChecks::smallestWindow);
    showAndLoad(*view);
    ASSERT_EQ(view->model().apps().size(), AppPickerChecks::largeAccount);
    AppPickerChecks::expectLargeListTakesTypingAndEnter(
        *view, *view->appPicker(), [&] { return view->appPicker()->popup(); },
        {AppPickerChecks::largeAccount, QStringLiteral("\u2713 App 001"), QStringLiteral("app 21"), 10, QStringLiteral("App 210"),
         QStringLiteral("reviews-app-list")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().selectedAppID() == QStringLiteral("a211"); }, patientMs));
    EXPECT_EQ(view->appPicker()->currentText(), QStringLiteral("App 211"));
}

// A 2,000-character name is found by all of it, as pasted, not only by its first letters.
TEST_F(ReviewsScreen, TheAppFilterTakesALongNameWhole) {
    signIn();
    const QString name = QStringLiteral("Lengthy ").repeated(250).trimmed();
    QJsonArray data;
    for (const QString &each : {name, QStringLiteral("Tide Chart")})
        data.append(QJsonObject{{"type", "apps"},
                                {"id", each == name ? "long" : "tide"},
                                {"attributes", QJsonObject{{"name", each}, {"bundleId", "com.example." + QString(each == name ? "long" : "tide")}}}});
    asc.on("GET", "/v1/apps", FakeServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact)));
    asc.setFallback([](const FakeServer::Request &) { return FakeServer::json(reviewPage({ReviewSpec(QStringLiteral("r1"))})); });
    auto view = makeView();
    view->resize(AppPickerChecks::smallestWindow);
    showAndLoad(*view);
    view->appPicker()->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->appPicker()->popup() && view->appPicker()->popup()->isVisible(); }, patientMs));
    auto &list = *view->appPicker()->popup();
    list.filterField().setText(name);
    ASSERT_EQ(list.visibleEntries().size(), 1);
    EXPECT_TRUE(list.visibleEntries().first().endsWith(name.right(20))) << list.visibleEntries().first().left(40).toStdString();
    view->appPicker()->hidePopup();
}

// In the narrow pane of a small window the reply card's heading stays on one
// line; its state badge goes beside it while they fit on a line, else under it.
TEST_F(ReviewsScreen, ThePublishedReplysHeadingStaysOnOneLineBesideItsBadge) {
    signIn();
    serveApps();
    ReviewSpec answered(QStringLiteral("r1"), 5, QStringLiteral("Love it"), QStringLiteral("Great app"), QStringLiteral("USA"), now().addDays(-1),
                        QStringLiteral("resp1"));
    answered.responseState = QStringLiteral("PUBLISHED");
    serveReviews("app1", {answered});
    // The screen alone, the part of a 960 × 600 window beside the sidebar, and a narrower pane.
    for (const QSize size : {QSize(960, 600), QSize(740, 600), QSize(700, 600)}) {
        SCOPED_TRACE(size.width());
        auto view = makeView();
        view->resize(size);
        showAndLoad(*view);
        auto *detail = view->detailView();
        ASSERT_TRUE(detail);
        QLabel *heading = detail->headerLabel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return heading->text() == QStringLiteral("Your published reply"); }, patientMs)) << heading->text().toStdString();
        EXPECT_EQ(detail->stateBadge()->text(), QStringLiteral("PUBLISHED"));
        EXPECT_LT(heading->height(), 2 * heading->fontMetrics().lineSpacing());
        EXPECT_GE(heading->width(), heading->fontMetrics().horizontalAdvance(heading->text()));
        // The badge beside the heading, or under it: never over it.
        const QRect headingBox(heading->mapTo(detail, QPoint(0, 0)), heading->size());
        const QRect badgeBox(detail->stateBadge()->mapTo(detail, QPoint(0, 0)), detail->stateBadge()->size());
        EXPECT_FALSE(headingBox.intersects(badgeBox));
        EXPECT_TRUE(badgeBox.left() >= headingBox.right() || badgeBox.top() >= headingBox.bottom()) << size.width();
        EXPECT_LE(badgeBox.right(), detail->width());
        Screenshot::capture(*view, QStringLiteral("reviews-published-reply-%1").arg(size.width()));
    }
}

// A reply submitted, the screen left while App Store Connect still holds its
// answer (another tool opened), and opened again after the answer proved
// nothing: the screen says the reply's state, naming its review, the editor
// holds the reply sent (not shown yet), and Submit reads the review first
// and asks; No sends nothing. One POST.
TEST_F(ReviewsScreen, AReplyWhoseScreenWasLeftBeforeTheAnswerIsSaidAndReadFirstWhenItOpensAgain) {
    auto view = mixedOn(QStringLiteral("r4"));
    ASSERT_TRUE(view->detailView());
    QTest::keyClicks(view->detailView()->editor(), QStringLiteral("Danke!"));
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response unknown = FakeServer::text("", 504);
    unknown.gate = gate;
    asc.on("POST", "/v1/customerReviewResponses", unknown);
    asc.clear();
    QTest::mouseClick(view->detailView()->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    view.reset();   // another tool opened while the reply is out
    gate->open();
    const QString account = UnansweredWrite::accountOf(asc.url(), testCredentials().accountID());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return UnansweredWrite::Writes::instance().watchOf(account, QStringLiteral("reply:r4")).state == UnansweredWrite::Watch::State::ranOut; },
        patientMs));

    view = makeView();
    showAndLoad(*view);
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("App Store Connect didn't confirm your reply to the review by reader in Tide Chart before its screen "
                                                          "closed; the next press reads first and asks before sending it again."));
    clickRow(*view, QStringLiteral("r4"));
    auto *detail = view->detailView();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->editor()->toPlainText(), QStringLiteral("Danke!"));
    EXPECT_TRUE(detail->unsentLabel()->isVisible());
    ASSERT_TRUE(detail->submitButton()->isEnabled());
    Screenshot::capture(*view, QStringLiteral("reviews-reply-left-unconfirmed"));
    resend.yes = false;
    QTest::mouseClick(detail->submitButton(), Qt::LeftButton);
    const QString notSent = UnansweredWrite::notSentAgainText(QStringLiteral("post your reply to the review by reader in Tide Chart"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->statusLabel()->text() == notSent; }, patientMs)) << view->statusLabel()->text().toStdString();
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(requestsTo(asc, "GET", responsePath(QStringLiteral("r4"))).size(), 1);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/customerReviewResponses").size(), 1);
}

// A reply's line takes the height its words need in the column it stands in:
// under the reply at the narrowest window (started there, or shrunk to it
// from the usual size), and above the list once another review is selected,
// where a 2,000-character title and app name are cut in the middle.
struct ReplyLineAt : ReviewsScreen, testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(ReplyLineAt, TheNarrowestWindowIsWholeAndNamesItsReviewShort) {
    const auto [status, shrunk] = GetParam();
    // The screen's part of a 960 × 600 window, beside the sidebar, and of a 1200 × 780 one.
    const QSize narrow(740, 600), usual(980, 780);
    QString longTitle, longApp;
    while (longTitle.size() < 2000) longTitle += QStringLiteral("Timer keeps stopping ");
    while (longApp.size() < 2000) longApp += QStringLiteral("Focus Timer ");
    signIn();
    asc.on("GET", "/v1/apps", FakeServer::json(appList({{"app1", longApp}})));
    serveReviews("app1", {{"r1", 2, longTitle, "Stops after a minute.", "DEU", now().addDays(-1)}, {"r2", 4, "Fine", "Works", "FRA", now().addDays(-2)}});
    auto view = makeView();
    view->resize(shrunk ? usual : narrow);
    showAndLoad(*view);
    clickRow(*view, QStringLiteral("r1"));
    ASSERT_TRUE(view->detailView());
    QTest::keyClicks(view->detailView()->editor(), QStringLiteral("Thanks, fixed in 2.1"));
    const QByteArray gateway =
        R"({"errors":[{"status":"502","title":"Bad Gateway","detail":"The upstream server answered nothing the gateway could pass on."}]})";
    asc.on("POST", "/v1/customerReviewResponses", status == 201 ? FakeServer::json(createdResponse("new"), 201) : FakeServer::json(gateway, status));
    // The review read back after a gateway's answer fails too: the line says what is known, and why.
    if (status != 201) asc.on("GET", responsePath(QStringLiteral("r1")), FakeServer::json(gateway, status));
    QTest::mouseClick(view->detailView()->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().statusMessage() && !view->detailView()->model().isSubmitting(); }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoadingReviews() && view->detailView(); }, patientMs));
    if (shrunk) view->resize(narrow);
    settleEvents();
    const QString said = view->statusLabel()->text();
    if (status == 201) EXPECT_EQ(said, ReviewsModel::submittedMessage);
    else EXPECT_TRUE(said.contains(QStringLiteral("upstream server answered nothing"))) << said.toStdString();
    EXPECT_EQ(WholeLines::cutWhenShown(view->statusLabel()), QString()) << said.toStdString();

    // Over another review the line (above the list now) names the one it is of, cut in the middle.
    clickRow(*view, QStringLiteral("r2"));
    settleEvents();
    const QString moved = view->statusLabel()->text();
    EXPECT_TRUE(moved.endsWith(said)) << moved.left(200).toStdString();
    if (status == 201) {
        EXPECT_LT(moved.size(), 2 * UnicodeText::longestShownName + said.size() + 40) << moved.left(200).toStdString();
        EXPECT_EQ(moved.count(QChar(0x2026)), 2) << moved.toStdString();
    }
    EXPECT_EQ(WholeLines::cutWhenShown(view->statusLabel()), QString()) << moved.left(200).toStdString();
}

INSTANTIATE_TEST_SUITE_P(ReviewsScreen, ReplyLineAt, testing::Combine(testing::Values(201, 502), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>> &info) {
                             return "Http" + std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "AfterAShrink" : "FromTheStart");
                         });

// Another screen (or the tray's check) reads the account's app list anew while Reviews shows:
// the picker follows each newer read at once, without the screen being left, and sends nothing
// itself; the app shown gone, the first listed app's reviews are shown.
TEST_F(ReviewsScreen, ThePickerFollowsANewerReadOfTheAppList) {
    signIn();
    serveApps();
    serveReviews("app1", mixedReviews());
    serveReviews("app3", {});
    auto view = makeView();
    showAndLoad(*view);
    const auto items = [&] { return AppPickerChecks::itemTexts(*view->appPicker()); };
    ASSERT_EQ(items(), (QStringList{"Tide Chart", "Moon Phase"}));
    struct Case {
        const char *what;
        QList<QPair<QString, QString>> apps;
        QStringList listed;
        QString shown;
        QString shownID;
    };
    const QList<Case> cases{
        {"renamed", {{"app1", "Tide Chart Pro"}, {"app2", "Moon Phase"}}, {"Tide Chart Pro", "Moon Phase"}, "Tide Chart Pro", "app1"},
        {"added", {{"app1", "Tide Chart Pro"}, {"app2", "Moon Phase"}, {"app3", "Star Map"}}, {"Tide Chart Pro", "Moon Phase", "Star Map"}, "Tide Chart Pro", "app1"},
        {"the shown app removed", {{"app3", "Star Map"}, {"app2", "Moon Phase"}}, {"Star Map", "Moon Phase"}, "Star Map", "app3"},
    };
    ASCService elsewhere(asc.url(), clock);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        asc.on("GET", "/v1/apps", FakeServer::json(appList(c.apps)));
        awaitSync(elsewhere.listApps(credentials.credentials()));
        const auto listsBefore = requestsTo(asc, "GET", "/v1/apps").size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return items() == c.listed; }, patientMs)) << items().join(u',').toStdString();
        EXPECT_EQ(view->appPicker()->currentText(), c.shown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->model().isLoadingReviews(); }, patientMs));
        EXPECT_EQ(view->model().selectedAppID(), std::optional<QString>(c.shownID));
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), listsBefore);
    }
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app3/customerReviews").size(), 1);
}
