// Pressing Retry (or Refresh) while a failure shows, when the same failure
// comes back, changes what the screen says: the failure gains when the try
// failed again. A try that App Store Connect's asked wait keeps from going out
// says only the wait; a try that succeeds takes the failure and the note away.
#include "ScreenFixture.h"

#include "connect/KeptAnswers.h"
#include "launch/views/SubmissionsView.h"
#include "launch/views/TestersPanel.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <atomic>
#include <memory>

using namespace TestFlightFixture;

namespace {

// Where a failure shows, and what the user presses to try again.
enum class Place {
    submissionsStatus,   // the status line, its Retry
    submissionsCard,     // the card of an app whose versions failed, the header's Refresh
    testFlightStatus,    // the status line, its Retry
    testersCard,         // the testers card's reason, its own Retry
};

struct Case {
    const char *name;
    Place place;
    QByteArray path;            // the request that fails
    FakeServer::Response ok;    // its answer once it no longer fails
};

enum class Answer { failure, ok };

struct TryAgain : ScreenFixture {
    std::unique_ptr<QWidget> screen;

    void TearDown() override {
        screen.reset();
        ScreenFixture::TearDown();
    }

    static bool onSubmissions(Place place) { return place == Place::submissionsStatus || place == Place::submissionsCard; }
    SubmissionsView &submissions() const { return static_cast<SubmissionsView &>(*screen); }
    TestFlightView &testFlight() const { return static_cast<TestFlightView &>(*screen); }

    void open(Place place, QSize size = {1000, 1400}) {
        if (onSubmissions(place)) screen = std::make_unique<SubmissionsView>(store, [] {}, asc.url(), clock);
        else screen = std::make_unique<TestFlightView>(store, [] {}, asc.url(), clock);
        screen->resize(size);
        screen->show();
    }
    bool busy(Place place) const {
        if (asc.answering() > 0) return true;
        if (onSubmissions(place)) return submissions().model().isLoading();
        return testFlight().model().isLoading() || testFlight().model().testersLoading();
    }
    // The text of the place where the failure shows; empty while it shows none.
    QString failureText(Place place) const {
        switch (place) {
        case Place::submissionsStatus: return submissions().statusText();
        case Place::submissionsCard:
            for (const auto &card : submissions().appCards())
                if (card.name == QStringLiteral("Tides")) return card.detail;
            return {};
        case Place::testFlightStatus: return testFlight().statusText();
        case Place::testersCard: return testFlight().testersPanel()->failureText();
        }
        return {};
    }
    QAbstractButton *tryAgain(Place place) const {
        switch (place) {
        case Place::submissionsStatus: return submissions().retryButton();
        case Place::submissionsCard: return submissions().refreshButton();
        case Place::testFlightStatus: return testFlight().retryButton();
        case Place::testersCard: return testFlight().testersPanel()->retryButton();
        }
        return nullptr;
    }
    // Every label the screen shows, one a line.
    QString shown() const {
        QStringList texts;
        for (const auto *label : screen->findChildren<QLabel *>())
            if (label->isVisibleTo(screen.get())) texts << label->text();
        return texts.join(u'\n');
    }
    QString time() const { return clock.now().toString(QStringLiteral("HH:mm:ss")); }
    // Presses it again once the screen is done, and waits until the try ended.
    void pressAgain(Place place) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busy(place); }, patientMs));
        settleEvents();
        auto *button = tryAgain(place);
        ASSERT_TRUE(button && button->isVisibleTo(screen.get()) && button->isEnabled()) << shown().toStdString();
        button->click();
        settleEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busy(place); }, patientMs));
        settleEvents();
    }
};

}

TEST_F(TryAgain, ATryThatFailsAgainSaysWhenAndOnlyWhenItWasSent) {
    asc.on("GET", "/v1/apps/app1/appStoreVersions", oneVersion());
    asc.on("GET", "/v1/apps/app2/appStoreVersions", oneVersion());
    const Case cases[] = {
        {"Submissions, the app list", Place::submissionsStatus, "/v1/apps", apps({{"app1", "Focus"}, {"app2", "Tides"}})},
        {"Submissions, one app's versions", Place::submissionsCard, "/v1/apps/app2/appStoreVersions", oneVersion()},
        {"TestFlight, the builds", Place::testFlightStatus, "/v1/builds", builds({{.id = "b3", .number = "45", .version = "1.2"}})},
        {"TestFlight, the group's testers", Place::testersCard, "/v1/betaGroups/g1/betaTesters",
         testers({{.id = "u1", .email = "ana@example.com"}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each screen reads afresh, nothing of the one before.
        KeptAnswers::forgetAll();
        ASCService::forgetAppLists();
        auto answer = std::make_shared<std::atomic<Answer>>(Answer::failure);
        asc.onHandler("GET", c.path, [answer, ok = c.ok](const FakeServer::Request &) {
            return answer->load() == Answer::failure ? failure(500) : ok;
        });

        // The first visit fails: the failure alone.
        open(c.place);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busy(c.place) && !failureText(c.place).isEmpty(); }, patientMs)) << shown().toStdString();
        const QString failed = failureText(c.place);
        EXPECT_TRUE(failed.contains(QStringLiteral("500"))) << failed.toStdString();
        EXPECT_FALSE(shown().contains(QStringLiteral("failed again"))) << shown().toStdString();

        // Tried again, and the same failure comes back: it says when.
        clock.advance(42);
        int sent = asc.count();
        pressAgain(c.place);
        EXPECT_GT(asc.count(), sent);
        EXPECT_EQ(failureText(c.place), failed + QStringLiteral("\nTried again at %1; it failed again.").arg(time()));
        if (c.place == Place::testersCard) {
            EXPECT_TRUE(testFlight().statusText().isEmpty()) << testFlight().statusText().toStdString();   // the group's, not the screen's
        }

        // Another screen of the account is told to wait an hour: a try now sends
        // nothing and says only the wait.
        clock.advance(60 - clock.now().time().second());   // the wait ends on a whole minute: "until 11:01"
        asc.setFallback([](const FakeServer::Request &) { return tooManyRequests("3600"); });
        ASCService elsewhere(asc.url(), clock);
        EXPECT_THROW(awaitSync(elsewhere.fetchVersions(QStringLiteral("elsewhere"), store.credentials(), 1)), ASCError);
        const QString told = rateLimitedText(qPrintable(clock.now().addSecs(3600).toString(QStringLiteral("HH:mm"))));
        clock.advance(60);
        sent = asc.count();
        pressAgain(c.place);
        EXPECT_EQ(asc.count(), sent);
        EXPECT_TRUE(shown().contains(told)) << shown().toStdString();
        EXPECT_FALSE(shown().contains(QStringLiteral("Tried again at %1").arg(time()))) << shown().toStdString();
        // The status line and the testers say just the wait; a card that wasn't
        // asked keeps what its own last try said.
        if (c.place == Place::submissionsCard) {
            EXPECT_EQ(submissions().statusText(), told);
            EXPECT_TRUE(failureText(c.place).startsWith(failed)) << failureText(c.place).toStdString();
        } else {
            EXPECT_EQ(failureText(c.place), told);
        }

        // The wait is over and the request answers: the failure and its note go.
        clock.advance(3600);
        answer->store(Answer::ok);
        asc.setFallback({});
        sent = asc.count();
        pressAgain(c.place);
        EXPECT_GT(asc.count(), sent);
        EXPECT_TRUE(failureText(c.place).isEmpty()) << failureText(c.place).toStdString();
        EXPECT_FALSE(shown().contains(QStringLiteral("failed again"))) << shown().toStdString();
        EXPECT_FALSE(shown().contains(failed.section(u'\n', 0, 0))) << shown().toStdString();
        EXPECT_FALSE(shown().contains(told)) << shown().toStdString();

        screen.reset();   // its request answers as before for the next screen
    }
}

// Retry clicked where its failure shows, the page scrolled to it: while the try
// runs and once it failed again, the failure stays in view; the page doesn't
// follow the focus to another control down the page.
TEST_F(TryAgain, RetryLeavesItsFailureInView) {
    asc.on("GET", "/v1/apps/app1/appStoreVersions", oneVersion());
    asc.on("GET", "/v1/apps/app2/appStoreVersions", oneVersion());
    // Enough builds and groups that the page scrolls at 1200 × 780.
    QList<Build> many;
    for (int i = 0; i < 8; ++i) many.append({.id = QStringLiteral("b%1").arg(i), .number = QString::number(40 + i), .version = QStringLiteral("1.2")});
    asc.onHandler("GET", "/v1/builds", [many](const FakeServer::Request &) { return builds(many); });
    QList<Group> crowd{{.id = "g1", .name = "Night Owls"}};
    for (int i = 2; i <= 30; ++i) crowd.append({.id = QStringLiteral("g%1").arg(i), .name = QStringLiteral("Group %1").arg(i)});
    asc.onHandler("GET", "/v1/betaGroups", [crowd](const FakeServer::Request &) { return groups(crowd); });
    const std::pair<Place, QByteArray> cases[] = {
        {Place::testersCard, "/v1/betaGroups/g1/betaTesters"},
        {Place::testFlightStatus, "/v1/builds"},
        {Place::submissionsStatus, "/v1/apps"},
    };
    for (const auto &[place, path] : cases) {
        SCOPED_TRACE(path.toStdString());
        KeptAnswers::forgetAll();
        ASCService::forgetAppLists();
        asc.onHandler("GET", path, [](const FakeServer::Request &) { return failure(500); });
        open(place, {1200, 780});
        screen->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busy(place) && !failureText(place).isEmpty(); }, patientMs)) << shown().toStdString();
        settleEvents();
        auto *retry = tryAgain(place);
        auto *page = screen->findChild<QScrollArea *>();
        ASSERT_TRUE(retry && page && page->isAncestorOf(retry));
        page->ensureWidgetVisible(retry, 0, 0);
        settleEvents();
        const auto inView = [&] {
            const QRect shown(retry->mapTo(page->viewport(), QPoint(0, 0)), retry->size());
            return retry->isVisible() && page->viewport()->rect().contains(shown);
        };
        ASSERT_TRUE(inView());
        const int scrolled = page->verticalScrollBar()->value();

        clock.advance(42);
        QTest::mouseClick(retry, Qt::LeftButton);
        settleEvents();
        EXPECT_EQ(page->verticalScrollBar()->value(), scrolled) << "while the try runs";
        // Nor does another button quietly take the focus, for Space to press it.
        auto *focus = QApplication::focusWidget();
        EXPECT_TRUE(!qobject_cast<QAbstractButton *>(focus) || focus == retry) << qPrintable(focus->property("text").toString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !busy(place) && failureText(place).contains(QStringLiteral("failed again")); }, patientMs))
            << shown().toStdString();
        settleEvents();
        EXPECT_TRUE(inView()) << "scrolled from " << scrolled << " to " << page->verticalScrollBar()->value();
        EXPECT_EQ(QApplication::focusWidget(), retry) << "the focus comes back to Retry";
        screen.reset();
    }
}
