// Renders the reviews screen with reviews in two languages and a summary, and
// with a year of reviews read page by page. Set TOLVAREN_SCREENSHOT_DIR to
// keep the PNGs.
#include "ViewFixture.h"

#include "reviews/ReviewListModel.h"
#include "reviews/ReviewsSummaryModel.h"
#include "reviews/views/ReviewDetailView.h"
#include "reviews/views/ReviewsSummaryCard.h"

#include "ai/AIService.h"
#include "platform/CountText.h"
#include "support/Patience.h"
#include "support/Screenshot.h"

#include <QLabel>
#include <QPushButton>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

using namespace ReviewsTest;
using Screenshot::capture;
using Screenshot::colourCount;

namespace {

// Adds nothing to ViewFixture; deriving from it gives these tests their own suite name while
// keeping the fixture's helpers.
struct ReviewsScreenshots : ViewFixture {};

}

TEST_F(ReviewsScreenshots, ReviewsInTwoLanguagesWithASummary) {
    signIn();
    serveApps();
    // Ages run from three hours to nine days, so e3 alone falls outside a seven-day window. e2 has
    // an empty title, and only e1 and d2 carry a response, which leaves d1 free for the drafted
    // reply below.
    serveReviews("app1", {
        {"e1", 5, "Best tide app", "Accurate tides for every beach I surf. The widget is perfect.", "USA", now().addSecs(-3 * 3600), "re1",
         "Thank you! More widgets are on the way."},
        {"d1", 2, "St\u00fcrzt ab", "Seit dem letzten Update st\u00fcrzt die App beim \u00d6ffnen der Karte ab. Bitte beheben!", "DEU",
         now().addDays(-1)},
        {"e2", 4, "", "Great, but I'd love a dark mode for night fishing.", "GBR", now().addDays(-2)},
        {"d2", 5, "Super", "Endlich eine Gezeiten-App ohne Werbung.", "DEU", now().addDays(-5), "rd2", "Danke sch\u00f6n!"},
        {"e3", 1, "Subscription", "Too expensive for what it does.", "CAN", now().addDays(-9)},
    });
    const QJsonObject summary{{"sentiment", "Users love the accuracy but want fewer crashes."},
                              {"loving", QJsonArray{"accurate tides", "home-screen widget", "no ads"}},
                              {"complaints", QJsonArray{"map crashes after update", "price"}},
                              {"requests", QJsonArray{"dark mode", "watch app"}}};
    ai.answer(QJsonDocument(summary).toJson(QJsonDocument::Compact));
    auto view = makeView();
    showAndLoad(*view);
    // The click is sent once and not repeated, so it waits until the availability check has
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->summaryModel().ai().isAvailabilityChecked(); }, patientMs));
    QTest::mouseClick(view->summaryCard()->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->summaryModel().summary().has_value(); }, patientMs));
    view->model().setSelectedReviewID(QStringLiteral("d1"));
    // Set only after the summary has arrived, so the summary request cannot be given the draft's
    // text.
    ai.answer(QStringLiteral("Danke f\u00fcr Ihre Nachricht! Wir beheben den Absturz im n\u00e4chsten Update."));
    // ASSERT leaves the test on failure, so the lines below never dereference a null detail view.
    ASSERT_TRUE(view->detailView());
    QTest::mouseClick(view->detailView()->aiDraftButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->detailView()->editor()->toPlainText().isEmpty(); }, patientMs));
    // The summary's prompt holds the four reviews of the last 7 days, every filter aside.
    EXPECT_EQ(view->summaryCard()->windowedCount(), 4);
    view->resize(1280, 1250);
    // A floor on distinct colours catches a blank or barely painted view without tying the test to
    // exact pixels.
    EXPECT_GT(colourCount(capture(*view, QStringLiteral("reviews"))), 60);
}

TEST_F(ReviewsScreenshots, AYearOfReviewsIsReadPageByPageAndListedWhole) {
    signIn();
    serveApps();
    // 60 reviews a day for a year, newest first, 200 to a page; a third answered.
    constexpr int perDay = 60, days = 365;
    QList<ReviewSpec> year;
    year.reserve(perDay * days);
    for (int i = 0; i < perDay * days; ++i) {
        // Ratings cycle from 1 to 5, every seventh review has no title, and the body mixes Latin
        // with right-to-left Hebrew. Reviews are 86400 / 60 = 1440 seconds apart, so review 60 is
        // exactly one day old.
        ReviewSpec review{QStringLiteral("y%1").arg(i), 1 + i % 5, i % 7 ? QStringLiteral("Review %1").arg(i) : QString(),
                        QStringLiteral("Body of review %1 \u2014 \u05E9\u05DC\u05D5\u05DD").arg(i), i % 2 ? "USA" : "ISR",
                        now().addSecs(-qint64(i) * 86400 / perDay)};
        if (i % 3 == 0) review.responseID = QStringLiteral("resp%1").arg(i);
        year.append(review);
    }
    const QByteArray base = asc.url().toString().toUtf8();
    std::atomic<int> pages{0};
    // The handler captures base, pages and year by reference, so these locals must stay alive
    // while requests can still arrive.
    asc.onHandler("GET", "/v1/apps/app1/customerReviews", [&](const FakeServer::Request &request) {
        ++pages;
        int start = 0;
        const int at = request.query.indexOf("cursor=");
        // Skips the seven characters of "cursor=" and reads up to the next '&':
        // "limit=200&cursor=400" starts at review 400. A request without a cursor starts at 0.
        if (at >= 0) start = request.query.mid(at + 7).split('&').first().toInt();
        const int end = std::min<int>(start + 200, year.size());
        // The next link is absolute and built on the fake server's own address, so following it
        // comes back to this handler. It is empty once end reaches the last review, which ends the
        // paging.
        const QString next = end < year.size() ? QString::fromUtf8(base + "/v1/apps/app1/customerReviews?limit=200&cursor=" + QByteArray::number(end)) : QString();
        return FakeServer::json(reviewPage(year.mid(start, end - start), next));
    });
    auto view = makeView();
    showAndLoad(*view);
    // Thirty days of reviews and the page that reaches past them, nothing older.
    const int expected = ((30 * perDay) / 200 + 1) * 200;
    EXPECT_EQ(view->model().reviews().size(), expected);
    EXPECT_EQ(pages.load(), expected / 200);
    EXPECT_EQ(view->rows().rowCount(), expected);
    EXPECT_EQ(view->listCountLabel()->text(), CountText::of(expected));   // grouped: "2,000"
    // Reviews 0 to 420 make 421: review 420 is exactly seven days old, and the window includes its
    // boundary.
    EXPECT_EQ(view->summaryCard()->windowedCount(), 7 * perDay + 1);

    // The list lays its rows out in batches while the event loop runs; the last one is reachable once it is done.
    auto *list = view->listView();
    const QModelIndex last = view->rows().index(view->rows().rowCount() - 1);
    // Scrolling is repeated on every poll, because a scroll made before the last batch is laid out
    // may not reach the row. The wait ends when the row's centre lies inside the viewport, the
    // point clicked next.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        list->scrollTo(last);
        const QRect rect = list->visualRect(last);
        return rect.isValid() && list->viewport()->rect().contains(rect.center());
    }, patientMs));
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(last).center());
    EXPECT_EQ(view->model().selectedReviewID(), view->rows().row(view->rows().rowCount() - 1).id);
    EXPECT_GT(colourCount(capture(*view, QStringLiteral("reviews-year"))), 40);
}

TEST_F(ReviewsScreenshots, WithoutCredentials) {
    auto view = makeView();
    view->resize(1100, 760);
    view->show();
    // signIn is not called here, so the status card is what the view is expected to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->statusCard()->isVisible(); }, patientMs));
    EXPECT_GT(colourCount(capture(*view, QStringLiteral("reviews-connect"))), 20);
}

// Offline at a small window: the reason and Retry stay in view, and the list
// claims nothing about reviews it never read.
TEST_F(ReviewsScreenshots, AFailedAppListInASmallWindow) {
    signIn();
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"detail":"The network connection was lost."}]})", 503));
    auto view = makeView();
    view->resize(760, 560);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().appsState() == ReviewsModel::AppsState::failed; }, patientMs));
    EXPECT_GT(colourCount(capture(*view, QStringLiteral("reviews-failed-small"))), 20);
    // The casts give both buttons one pointer type, which the braced list needs to deduce its
    // element type.
    for (QWidget *control : {static_cast<QWidget *>(view->retryButton()), static_cast<QWidget *>(view->refreshButton())}) {
        // Maps the button's corner into the view's coordinates; contains then requires the whole
        // button, not just part of it, to fit in the 760 by 560 window.
        const QRect shown(control->mapTo(view.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(view->rect().contains(shown)) << control->objectName().toStdString();
    }
    EXPECT_FALSE(view->listEmptyLabel()->isVisible());
}
