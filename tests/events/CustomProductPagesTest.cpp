// The custom product pages screen: its links, the list states, copy and
// delete, switching apps while a load runs, and a failed app list.
#include "EventsFixture.h"

#include "events/views/CustomProductPagesView.h"
#include "support/AppPickerChecks.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/ResendAnswers.h"
#include "support/Settle.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>


using namespace EventsFixture;

namespace {

// Builds the JSON:API answer for a page list. Only the page with id "abc" is marked visible, and
// an empty name leaves the attribute out altogether, so {"def", ""} reaches the model as a page
// without any name and not as one with a blank name.
FakeServer::Response pages(const QList<QPair<QString, QString>> &idsAndNames) {
    QJsonArray data;
    for (const auto &[id, name] : idsAndNames) {
        QJsonObject attributes{{"visible", id == "abc"}};
        if (!name.isEmpty()) attributes.insert("name", name);
        data.append(resource("appCustomProductPages", id, attributes));
    }
    return document({{"data", data}});
}

// The store links shown on the screen's rows.
QStringList shownLinks(QWidget &screen) {
    QStringList links;
    for (auto *label : screen.findChildren<QLabel *>())
        if (label->isVisibleTo(&screen) && label->text().startsWith(QStringLiteral("https://")) && label->text().contains(QStringLiteral("?ppid=")))
            links.append(label->text());
    return links;
}

// Fixture that owns at most one screen at a time. Tests that need a later or second screen call
// open() again, or reset the view first where no screen may be alive in between.
struct PagesScreen : Account {
    std::unique_ptr<CustomProductPagesView> view;
    // The view was built on the account's store and clock, so it has to be destroyed before the
    // base class takes its setup down.
    void TearDown() override {
        view.reset();
        Account::TearDown();
    }
    // Shows a new screen and returns once its first load has ended. The new view is built before
    // the assignment destroys an earlier one, and the returned reference is good only until the
    // next open() or view.reset().
    CustomProductPagesView &open() {
        view = std::make_unique<CustomProductPagesView>(store, asc.url(), clock);
        view->resize(1000, 900);
        view->show();
        // Waits for the load to leave both idle and loading, so a failed load ends the wait as
        // well and the error tests can use open() too. EXPECT is used because ASSERT can't return
        // from a function that has a return value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().loadState() != CustomProductPagesModel::LoadState::idle &&
                                                 view->model().loadState() != CustomProductPagesModel::LoadState::loading; },
                                    patientMs));
        return *view;
    }
};

}

// Covers the plain case with one named and one nameless page, then checks the static text, symbol
// and tone helpers directly, since they need no server answer.
TEST_F(PagesScreen, LinksStateBadgesAndLocaleCounts) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", pages({{"abc", "Spring"}, {"def", ""}}));
    auto &screen = open();
    auto &model = screen.model();
    ASSERT_EQ(model.pages().size(), 2);
    EXPECT_EQ(model.pages()[0].name, "Spring");
    // The answer for "def" held no name attribute, so this title is the model's own fallback.
    EXPECT_EQ(model.pages()[1].name, "Untitled page");
    const auto page = model.pages()[0];
    // The store link puts "id" before the app's id, so app1 gives idapp1, while the editor links
    // use the bare app1. The page id goes in as the ppid query value here and as the last path
    // part in the editor link.
    EXPECT_EQ(model.shareURL(page), QUrl("https://apps.apple.com/app/idapp1?ppid=abc"));
    EXPECT_EQ(model.editorURL(page), QUrl("https://appstoreconnect.apple.com/apps/app1/distribution/custompages/abc"));
    EXPECT_EQ(model.pagesURL(), QUrl("https://appstoreconnect.apple.com/apps/app1/distribution/custompages"));
    EXPECT_EQ(screen.listArea(), "pages");

    using TestFlightTexts::Tone;
    EXPECT_EQ(CustomProductPagesModel::stateSymbol("PREPARE_FOR_SUBMISSION"), "doc.text.fill");
    EXPECT_EQ(CustomProductPagesModel::stateTone("PREPARE_FOR_SUBMISSION"), Tone::orange);
    EXPECT_EQ(CustomProductPagesModel::stateTone("WAITING_FOR_REVIEW"), Tone::orange);
    EXPECT_EQ(CustomProductPagesModel::stateTone("APPROVED"), Tone::green);
    EXPECT_EQ(CustomProductPagesModel::stateSymbol("IN_REVIEW"), "clock.fill");
    EXPECT_EQ(CustomProductPagesModel::stateTone("REPLACED_WITH_NEW_VERSION"), Tone::secondary);
    EXPECT_EQ(CustomProductPagesModel::localesText(0), "0 locales");
    EXPECT_EQ(CustomProductPagesModel::localesText(1), "1 locale");
    EXPECT_EQ(CustomProductPagesModel::localesText(12), "12 locales");

    // Copy puts exactly the share link on the clipboard and says so for 3 s.
    screen.copyButtons()[0]->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://apps.apple.com/app/idapp1?ppid=abc");
    EXPECT_EQ(screen.statusLine(), "URL copied");
    // The wait ends as soon as the line clears, so patientMs is only an upper limit for slow
    // machines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.statusLine().isEmpty(); }, patientMs));
}

// The id has a space and a percent sign that isn't followed by two hex digits, so it can't stand
// in a URL as it is. The page is still listed, but no share link is made for it.
TEST_F(PagesScreen, AHostileIdentifierMakesNoLink) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", pages({{"a b%zz", "Odd"}}));
    auto &screen = open();
    const auto page = screen.model().pages().first();
    EXPECT_FALSE(screen.model().shareURL(page));
    // value(0) gives nullptr both for an empty list and for a null entry, so the check holds
    // whichever way the row goes without its button.
    EXPECT_EQ(screen.copyButtons().value(0), nullptr);
}

TEST_F(PagesScreen, DeletingAsksFirstThenRefetchesAndAFailureStays) {
    // The answers are used in order: the first load lists Spring, and only the read after a
    // successful delete gets the empty list. The DELETE is refused with 409 first and accepted the
    // second time.
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", QList<FakeServer::Response>{pages({{"abc", "Spring"}}), pages({})});
    asc.on("DELETE", "/v1/appCustomProductPages/abc", QList<FakeServer::Response>{failure(409), noContent()});
    auto &screen = open();

    screen.deleteButtons()[0]->click();
    ASSERT_TRUE(screen.deleteConfirmation());
    EXPECT_EQ(screen.deleteConfirmation()->windowTitle(), "Delete Custom Product Page?");
    EXPECT_EQ(screen.deleteConfirmation()->text(),
              "Deletes \u201cSpring\u201d from App Store Connect. If the page has shipped versions, Apple will refuse the delete and "
              "you'll see the error. This can't be undone.");
    // Turning the dialog down has to clear the delete target and send nothing. Events are settled
    // before looking, so a request started late by the closing dialog would be seen.
    screen.deleteConfirmation()->reject();
    settleEvents();
    EXPECT_FALSE(screen.model().deleteTarget());
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/appCustomProductPages/abc").isEmpty());

    // Asks for the dialog anew on each use, since every press on the row's button opens its own
    // question, and picks the confirming button by its text.
    const auto confirmDelete = [&] {
        screen.deleteButtons()[0]->click();
        for (auto *button : screen.deleteConfirmation()->buttons())
            if (button->text() == "Delete") button->click();
    };
    confirmDelete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().statusIsError(); }, patientMs));
    EXPECT_TRUE(screen.statusLine().startsWith("App Store Connect answered HTTP 409 (Conflict)"));
    // The row is still there after the refusal. A reread at this point would have taken the empty
    // second answer, and the next confirmDelete would have no button to press.
    EXPECT_EQ(screen.listArea(), "pages");

    settleEvents();
    confirmDelete();
    // Only the second GET answer is empty, so reaching this state shows that the list was read
    // again after the accepted delete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.listArea() == "empty"; }, patientMs));
    EXPECT_EQ(screen.statusLine(), "Deleted \u201cSpring\u201d");
    EXPECT_FALSE(screen.model().statusIsError());
}

// A delete App Store Connect took but never answered is read back, never
// sent again by itself: the pages read after it decide. While the quick reads
// run no delete is offered; a page still listed after them is watched, and a
// press meanwhile reads first and asks: "No" sends nothing. Applied late, the
// watch takes it up and the list shows the page gone, one delete sent.
TEST_F(PagesScreen, AnUnansweredDeleteIsReadBackAndNeverSentTwice) {
    // Short waits keep the test quick. They must still leave room for the second read back within
    // the quick reads, or the first case would end up watched instead of deleted.
    const UnansweredWaits reads(3, std::chrono::milliseconds(10), std::chrono::minutes(10), std::chrono::milliseconds(20));
    // Answers each question about sending again with No and keeps the questions in asked, where
    // the test reads their text.
    ResendAnswers no(false);
    const struct {
        const char *name;
        int appliedAt;   // the read back from which the app no longer lists the page; 0: once the test says so
    } cases[] = {
        {"applied during the quick reads", 2},
        {"applied while it is watched", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The register of unanswered writes is one shared instance, so a delete left over from one
        // case would otherwise be known to the screen of the next. The recorded questions are
        // emptied for the same reason.
        UnansweredWrite::Writes::instance().forgetAll();
        no.asked.clear();
        // Counts the list reads and hides the outer variable of the same name. The screen's own
        // load makes it 0, the first read back 1 and the second 2, so with appliedAt 2 the first
        // read back still lists Spring and the second is empty. The counters are shared pointers
        // because the handler, which copies them, stays registered on the server after this round.
        const auto reads = std::make_shared<std::atomic_int>(-1);   // -1: the screen's own load
        const auto applied = std::make_shared<std::atomic_bool>(false);
        const auto gate = std::make_shared<FakeServer::Gate>();
        asc.onHandler("GET", "/v1/apps/app1/appCustomProductPages", [=, appliedAt = c.appliedAt](const FakeServer::Request &) {
            const int read = ++*reads;
            // With appliedAt 0 the read number plays no part, and the page stays listed until the
            // test sets applied.
            const bool gone = *applied || (appliedAt > 0 && read >= appliedAt);
            auto answer = gone ? pages({}) : pages({{"abc", "Spring"}});
            if (read == 1) answer.gate = gate;   // the first read back waits for the test
            return answer;
        });
        asc.on("DELETE", "/v1/appCustomProductPages/abc", FakeServer::hungUp());
        // Forgets the requests of the round before, so the count of DELETEs at the end covers this
        // case alone. The answers set just above stay in force.
        asc.clear();
        auto &screen = open();
        auto &model = screen.model();
        ASSERT_EQ(model.pages().size(), 1);
        *reads = 0;
        // Kept as a copy, because the read backs replace the model's list while the texts for this
        // page are still to be compared.
        const CustomProductPagesModel::Page spring = model.pages()[0];
        const auto confirmDelete = [&] {
            screen.deleteButtons()[0]->click();
            for (auto *button : screen.deleteConfirmation()->buttons())
                if (button->text() == "Delete") button->click();
        };
        confirmDelete();
        // Once a read back waits at the gate, the DELETE has already gone unanswered. The screen
        // then stands still in the middle of the quick reads, and the checks below can't race with
        // the next read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() > 0; }, patientMs));
        EXPECT_TRUE(model.isDeleting());
        EXPECT_EQ(screen.statusLine(), CustomProductPagesModel::mayHaveDeletedText(spring, QStringLiteral("App Store Connect didn't answer")));
        EXPECT_FALSE(screen.deleteButtons()[0]->isEnabled());
        gate->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isDeleting(); }, patientMs));
        if (c.appliedAt > 0) {
            EXPECT_EQ(screen.statusLine(), "Deleted \u201cSpring\u201d");
            EXPECT_EQ(screen.listArea(), "empty");
        } else {
            EXPECT_TRUE(screen.statusLine().startsWith("App Store Connect doesn't show the delete of the custom product page \u201cSpring\u201d of Focus yet; it may still "
                                                       "appear. Tolvaren keeps looking until "))
                << screen.statusLine().toStdString();
            using Kind = CustomProductPagesModel::StatusKind;
            EXPECT_EQ(model.statusKind(), Kind::note);   // drawn as a note: nothing failed
            ASSERT_EQ(screen.deleteButtons().size(), 1);
            EXPECT_TRUE(screen.deleteButtons()[0]->isEnabled());
            // Pressed while it is watched: read first (said as progress), still listed, asked; No sends nothing.
            std::optional<std::pair<QString, Kind>> whileAsked;
            // The capture takes the present asker, the one that says No, before setAsk replaces
            // it, so the wrapper passes the question on and doesn't call itself. It notes the
            // status line and its kind at the moment of asking, which are gone again once the
            // answer is in.
            UnansweredWrite::setAsk([&, answer = UnansweredWrite::ask()](UnansweredWrite::Question question) -> QCoro::Task<bool> {
                whileAsked = std::pair(screen.statusLine(), model.statusKind());
                return answer(std::move(question));
            });
            confirmDelete();
            // Both conditions are needed: isDeleting() alone could be false before the press has
            // started anything, and a recorded question alone doesn't mean the press has finished.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !no.asked.isEmpty() && !model.isDeleting(); }, patientMs));
            ASSERT_TRUE(whileAsked);
            EXPECT_EQ(whileAsked->first, CustomProductPagesModel::readingText(spring));
            EXPECT_EQ(whileAsked->second, Kind::progress);
            // After the No the line falls back from progress to a note, since the first delete is
            // still being watched.
            EXPECT_EQ(model.statusKind(), Kind::note);
            EXPECT_EQ(no.asked.first().text, "App Store Connect never confirmed your first attempt to delete the custom product page "
                                             "\u201cSpring\u201d of Focus. If it arrived, a second one finds nothing left to take away and App "
                                             "Store Connect may refuse it. Send it again?");
            EXPECT_EQ(screen.statusLine(), "Nothing was sent: your first attempt to delete the custom product page \u201cSpring\u201d of Focus may "
                                           "still arrive.");
            // App Store Connect makes it now: the watch finds it, and the list shows the page gone.
            *applied = true;
            // Nothing is pressed here, so only the watch's own read can bring the empty list.
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen.listArea() == "empty"; }, patientMs));
            EXPECT_EQ(screen.statusLine(), "App Store Connect shows the delete of the custom product page \u201cSpring\u201d of Focus now.");
        }
        // Holds for both cases. In the second, this also covers the extra press, which read the
        // list and asked but sent no DELETE.
        EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appCustomProductPages/abc").size(), 1);
    }
}

// A 404 for the page list is taken as "no pages", while a 500 is an error with its text. The same
// screen gets both, one on opening and one on reload.
TEST_F(PagesScreen, NotFoundIsAnEmptyListAndOtherFailuresShowTheErrorCard) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", QList<FakeServer::Response>{failure(404), failure(500)});
    auto &screen = open();
    EXPECT_EQ(screen.listArea(), "empty");
    // waitFor runs an event loop until the reload has finished, so the area can be checked right
    // after it without polling.
    QCoro::waitFor(screen.model().reload());
    EXPECT_EQ(screen.listArea(), "error");
    EXPECT_TRUE(screen.model().loadError().startsWith("App Store Connect answered HTTP 500 (Internal Server Error)"));
}

// Holds back a reload of app1, switches to app2, and lets the old answer arrive only after the new
// app has answered. Neither the rows nor the links of app1 may come back, whether app2's load
// worked or failed.
TEST_F(PagesScreen, AnotherAppNeverShowsThePreviousAppsPagesWithItsLinks) {
    struct Case {
        const char *name;
        FakeServer::Response newApp;
        const char *area;   // the list area once the new app answered
    };
    const QList<Case> cases{
        {"new list first", pages({{"n1", "Autumn"}}), "pages"},
        {"new load failed", failure(500, R"({"errors":[{"status":"500"}]})"), "error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Gate>();
        // A shared_ptr runs its deleter even for a null pointer, so this releases the gate on
        // every way out of the round. Without it an ASSERT that returns early could leave the
        // server holding a request.
        const std::shared_ptr<void> opensAtTheEnd(nullptr, [gate](void *) { gate->release(); });
        QList<QPair<QString, QString>> oldPages;
        // Ids are padded to three digits, so 7 becomes p007, while the names carry the plain
        // number, as in Old 7.
        for (int i = 0; i < 200; ++i) oldPages.append({QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("Old %1").arg(i)});
        const auto oldList = pages(oldPages);
        asc.onHandler("GET", "/v1/apps/app1/appCustomProductPages", [gate, oldList](const FakeServer::Request &) {
            // The gate starts open, so the first load passes straight through. Only reads made
            // after close() are held here.
            gate->pass();
            return oldList;
        });
        asc.on("GET", "/v1/apps/app2/appCustomProductPages", c.newApp);
        auto &screen = open();
        ASSERT_EQ(screen.model().pages().size(), 200);
        const auto oldPage = screen.model().pages().first();

        gate->close();
        auto oldLoad = screen.model().reload();   // what Refresh does; held back
        // The switch must wait until the old request has reached the server, or the test wouldn't
        // have a load under way when the app changes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->heldCount() == 1; }, patientMs));
        const int index = screen.appPicker()->findData(QStringLiteral("app2"));
        ASSERT_GE(index, 0);
        // setCurrentIndex doesn't emit activated, which QComboBox keeps for a choice by the user,
        // so the signal is sent by hand to act as one.
        screen.appPicker()->setCurrentIndex(index);
        Q_EMIT screen.appPicker()->activated(index);
        // At once: the old rows are gone, and no link pairs an old page with the new app.
        EXPECT_TRUE(screen.model().pages().isEmpty());
        EXPECT_EQ(screen.listArea(), "loading");
        // The page belongs to app1 while app2 is selected, so the model has to refuse both links
        // and not join the page's id to the new app's.
        EXPECT_FALSE(screen.model().shareURL(oldPage));
        EXPECT_FALSE(screen.model().editorURL(oldPage));
        QCoreApplication::processEvents();
        EXPECT_TRUE(shownLinks(screen).isEmpty());

        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.listArea() == QLatin1String(c.area); }, patientMs));
        gate->release();
        // The old load is awaited to its end before the area is checked again. Checking sooner
        // could pass simply because the late answer hadn't been handled yet.
        awaitSync(std::move(oldLoad));
        QCoreApplication::processEvents();
        EXPECT_EQ(screen.listArea(), c.area);
        EXPECT_EQ(screen.model().selectedApp()->id, "app2");
        for (const auto &page : screen.model().pages()) {
            EXPECT_EQ(screen.model().shareURL(page), QUrl("https://apps.apple.com/app/idapp2?ppid=" + page.id));
            EXPECT_EQ(screen.model().editorURL(page), QUrl("https://appstoreconnect.apple.com/apps/app2/distribution/custompages/" + page.id));
        }
        // In the failed case the loop above has nothing to go through, so this count is what shows
        // that no old page came back.
        EXPECT_EQ(screen.model().pages().size(), c.area == QLatin1String("pages") ? 1 : 0);
        for (const auto &link : shownLinks(screen)) EXPECT_TRUE(link.contains(QStringLiteral("/idapp2?"))) << link.toStdString();
        view.reset();
    }
}

// The app list fails once with 503 and then works. With no app to show pages for, the failure has
// to surface through the page list's own error area.
TEST_F(PagesScreen, AFailedAppListShowsItsErrorAndRetries) {
    asc.on("GET", "/v1/apps", QList<FakeServer::Response>{failure(503, R"({"errors":[{"status":"503"}]})"),
                                                           list(QStringLiteral("apps"), {{"app1", {{"name", "Focus"}, {"bundleId", "com.example.focus"}, {"sku", "F"}, {"primaryLocale", "en-US"}}}})});
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", pages({{"abc", "Spring"}}));
    auto &screen = open();
    EXPECT_EQ(screen.listArea(), "error");
    // The prefix tells a failed app list from a failed page list, whose error begins directly with
    // the HTTP answer.
    EXPECT_TRUE(screen.model().loadError().startsWith("Couldn't load apps: App Store Connect answered HTTP 503 (Service Unavailable)")) << screen.model().loadError().toStdString();
    EXPECT_TRUE(screen.refreshButton()->isEnabled());
    EXPECT_TRUE(screen.retryButton()->isVisibleTo(&screen));
    Screenshot::capture(screen, QStringLiteral("custom-product-pages-apps-failed"));

    // One press has to read the app list again and then go on to the pages, as the picker's text
    // and the share link below confirm.
    screen.retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.listArea() == "pages"; }, patientMs));
    EXPECT_EQ(screen.appPicker()->currentText(), "Focus");
    EXPECT_EQ(screen.model().shareURL(screen.model().pages().first()), QUrl("https://apps.apple.com/app/idapp1?ppid=abc"));
}

// Page deletes App Store Connect didn't confirm are said by the screen opened
// later, as their own lines name them: one kept from before a start, one
// watched, drawn as a note; nothing of them under another app, and both again
// when the app is picked back. The watch finding the second updates the line
// and the list shows the page gone. One DELETE each.
TEST_F(PagesScreen, HeldDeletesAreSaidByTheScreenOpenedLaterAndFollowTheWatch) {
    const UnansweredWaits reads(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::milliseconds(20));
    const auto gone = std::make_shared<std::atomic_bool>(false);   // "Autumn" deleted at last
    asc.onHandler("GET", "/v1/apps/app1/appCustomProductPages", [gone](const FakeServer::Request &) {
        return *gone ? pages({{"abc", "Spring"}}) : pages({{"abc", "Spring"}, {"def", "Autumn"}});
    });
    const auto app2Fails = std::make_shared<std::atomic_bool>(false);
    asc.onHandler("GET", "/v1/apps/app2/appCustomProductPages", [app2Fails](const FakeServer::Request &) {
        return *app2Fails ? FakeServer::json(R"({"errors":[{"status":"500","detail":"Down"}]})", 500) : pages({});
    });
    asc.on("DELETE", "/v1/appCustomProductPages/abc", FakeServer::hungUp());
    asc.on("DELETE", "/v1/appCustomProductPages/def", FakeServer::hungUp());
    // Deletes the named row and waits until the screen says the delete isn't shown yet. The
    // buttons are in the order of the model's pages, so Spring is row 0 and Autumn row 1. A name
    // that isn't found gives 2, which the ASSERT stops before it is used as an index. An ASSERT in
    // here leaves only the lambda, not the test.
    const auto deleteRow = [&](CustomProductPagesView &screen, const QString &name) {
        ASSERT_EQ(screen.deleteButtons().size(), 2);
        const auto &listed = screen.model().pages();
        const auto row = std::find_if(listed.cbegin(), listed.cend(), [&](const auto &page) { return page.name == name; }) - listed.cbegin();
        ASSERT_LT(row, 2);
        screen.deleteButtons()[row]->click();
        for (auto *button : screen.deleteConfirmation()->buttons())
            if (button->text() == "Delete") button->click();
        // On the second call the screen also holds the remembered line for Spring. That one begins
        // with "didn't show", so it can't end this wait in place of Autumn's line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isDeleting() && screen.statusLine().startsWith("App Store Connect doesn't show"); },
                                    patientMs))
            << screen.statusLine().toStdString();
        EXPECT_TRUE(says(screen.statusLine(), notShownYet("the delete of the custom product page \u201c" + name + "\u201d of Focus"))) << screen.statusLine().toStdString();
    };
    // Chooses an app as a user would and waits for its pages. The app the pages belong to is
    // checked beside the load state, because an ok left from the app before would otherwise end
    // the wait too soon.
    const auto pick = [](CustomProductPagesView &screen, const QString &appID) {
        const int index = screen.appPicker()->findData(appID);
        ASSERT_GE(index, 0);
        screen.appPicker()->setCurrentIndex(index);
        Q_EMIT screen.appPicker()->activated(index);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().pagesApp() && screen.model().pagesApp()->id == appID &&
                                                 screen.model().loadState() == CustomProductPagesModel::LoadState::ok; },
                                    patientMs));
    };
    deleteRow(open(), "Spring");
    view.reset();
    // Acts as a restart between the two deletes, with no screen open. Spring's delete is from then
    // on told as one from before the last close, and Autumn's, made afterwards, as one still
    // watched. Relaunching after both would make both remembered.
    EXPECT_TRUE(relaunchWrites().isEmpty());
    deleteRow(open(), "Autumn");
    view.reset();

    auto &screen = open();
    const QString remembered = QStringLiteral("App Store Connect didn't show the delete of the custom product page \u201cSpring\u201d of Focus before Tolvaren last closed; the next "
                                              "press reads first and asks before sending it again.");
    const QString watched = remembered + QStringLiteral("\nApp Store Connect doesn't show the delete of the custom product page \u201c""Autumn\u201d of Focus yet; it may still "
                                                        "appear. Tolvaren keeps looking until HH:MM.");
    // untimed puts HH:MM in place of the clock time, which differs from run to run.
    EXPECT_EQ(untimed(screen.statusLine()), watched);
    Screenshot::capture(screen, QStringLiteral("custom-product-pages-held-deletes"));
    EXPECT_EQ(screen.model().statusKind(), CustomProductPagesModel::StatusKind::note);
    // Another app whose pages can't be read: nothing of the first app's deletes beside its failure.
    *app2Fails = true;
    // pick() can't be used here, since it waits for a load that succeeds and this one has to end
    // in an error.
    screen.appPicker()->setCurrentIndex(screen.appPicker()->findData(QStringLiteral("app2")));
    Q_EMIT screen.appPicker()->activated(screen.appPicker()->findData(QStringLiteral("app2")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().loadState() == CustomProductPagesModel::LoadState::error; }, patientMs));
    EXPECT_FALSE(screen.statusLine().contains(QStringLiteral("Spring"))) << screen.statusLine().toStdString();
    *app2Fails = false;
    pick(screen, "app1");
    pick(screen, "app2");
    // With app2 read successfully the line has to be quite empty, which is stricter than the check
    // for Spring beside the failure above.
    EXPECT_EQ(screen.statusLine(), QString());
    pick(screen, "app1");
    EXPECT_EQ(untimed(screen.statusLine()), watched);

    *gone = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().pages().size() == 1 && screen.model().loadState() == CustomProductPagesModel::LoadState::ok; },
                                patientMs));
    // Only Autumn's line changes. Spring is still in the list, so its remembered line stays as it
    // was.
    EXPECT_EQ(screen.statusLine(), remembered + QStringLiteral("\nApp Store Connect shows the delete of the custom product page \u201c""Autumn\u201d of Focus now."));
    EXPECT_EQ(screen.model().statusKind(), CustomProductPagesModel::StatusKind::note);
    // The requests were never cleared in this test, so both counts span all three screens and the
    // relaunch.
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appCustomProductPages/abc").size(), 1);
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appCustomProductPages/def").size(), 1);
}

// Remembered deletes of pages the list no longer holds are said found with a
// delete still held, within one cap: the found lines first, then a line
// counting the found ones past it and one the held ones.
TEST_F(PagesScreen, FoundAndHeldDeletesShareTheLinesCap) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", pages({{"abc", "Spring"}}));
    // The account key is made from the server's address and the account id. It has to match the
    // key the screen looks under, or the remembered deletes wouldn't be found.
    const QString account = UnansweredWrite::accountOf(asc.url(), testCredentials().accountID());
    QList<QPair<QString, QString>> deleted;
    // Makes one found delete more than the cap, plus one held. If the cap were 3, Old 1 to Old 3
    // would get lines of their own, Old 4 would be the "1 more" shown as made and Spring the "1
    // more" not confirmed: 5 lines, the cap plus 2.
    for (int i = 1; i <= UnansweredWrite::heldLinesShown + 1; ++i) deleted.append({QStringLiteral("old%1").arg(i), QStringLiteral("Old %1").arg(i)});
    deleted.append({QStringLiteral("abc"), QStringLiteral("Spring")});   // still listed: held
    rememberDeletes(account, QStringLiteral("delete-page:"), QStringLiteral("the custom product page"), QStringLiteral("of Focus"), deleted);

    auto &screen = open();
    const QStringList lines = screen.statusLine().split(u'\n');
    ASSERT_EQ(lines.size(), UnansweredWrite::heldLinesShown + 2) << screen.statusLine().toStdString();
    EXPECT_EQ(lines.first(), QStringLiteral("App Store Connect shows the delete of the custom product page \u201cOld 1\u201d of Focus now."));
    EXPECT_EQ(lines.at(UnansweredWrite::heldLinesShown), QStringLiteral("\u2026and 1 more write App Store Connect shows made now."));
    EXPECT_EQ(lines.last(), QStringLiteral("\u2026and 1 more write App Store Connect hasn't confirmed."));
    // Being folded into a counting line must not drop the held delete from the register, where its
    // key is the prefix followed by the page id.
    EXPECT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(account, QStringLiteral("delete-page:abc")));
}

// Another screen reads the account's app list anew while the pages show: the picker follows each
// newer read at once and sends no list of its own; a renamed app keeps its pages, an added one is
// offered, and once the shown app is gone the first listed app's pages show.
TEST_F(PagesScreen, ThePickerFollowsANewerReadOfTheAppList) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", pages({{"abc", "Spring"}}));
    asc.on("GET", "/v1/apps/app3/appCustomProductPages", pages({{"n1", "Autumn"}}));
    auto &screen = open();
    const auto items = [&] { return AppPickerChecks::itemTexts(*screen.appPicker()); };
    ASSERT_EQ(items(), (QStringList{"Focus", "Tides"}));
    const auto app = [](const char *id, const char *name) {
        return QPair<QString, QJsonObject>{id, {{"name", name}, {"bundleId", QStringLiteral("com.example.") + id}}};
    };
    // One newer app list and what the screen has to show after it: the picker's items in order,
    // the id of the selected app and the names of its pages.
    struct Case {
        const char *what;
        QList<QPair<QString, QJsonObject>> apps;
        QStringList listed;
        QString shownID;
        QStringList pageNames;
    };
    // The cases run in this order on one screen, and each builds on the list before. In the last,
    // app1 is missing and app3 is listed first, so Stars is chosen although Tides was already
    // offered earlier.
    const QList<Case> cases{
        {"renamed", {app("app1", "Focus Pro"), app("app2", "Tides")}, {"Focus Pro", "Tides"}, "app1", {"Spring"}},
        {"added", {app("app1", "Focus Pro"), app("app2", "Tides"), app("app3", "Stars")}, {"Focus Pro", "Tides", "Stars"}, "app1", {"Spring"}},
        {"the shown app removed", {app("app3", "Stars"), app("app2", "Tides")}, {"Stars", "Tides"}, "app3", {"Autumn"}},
    };
    // A separate service on the same server and credentials plays the other screen. It has no link
    // to the view under test.
    ASCService elsewhere(asc.url(), clock);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), c.apps));
        awaitSync(elsewhere.listApps(store.credentials()));
        // Counted after the other read has finished, so that read is included. An equal count at
        // the end of the round means the picker took over the list without asking the server
        // itself.
        const auto listsBefore = requestsTo(asc, "GET", "/v1/apps").size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return items() == c.listed; }, patientMs)) << items().join(u',').toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.listArea() == "pages"; }, patientMs));
        EXPECT_EQ(screen.model().selectedApp()->id, c.shownID);
        EXPECT_EQ(screen.appPicker()->currentText(), c.listed.first());
        QStringList names;
        for (const auto &page : screen.model().pages()) names.append(page.name);
        EXPECT_EQ(names, c.pageNames);
        EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), listsBefore);
    }
    // Counted over the whole test: the one read of app1's pages is from opening the screen, so
    // neither the rename nor the added app loaded them again.
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app1/appCustomProductPages").size(), 1);
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps/app3/appCustomProductPages").size(), 1);
}
