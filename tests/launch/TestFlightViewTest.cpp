// The TestFlight screen as a user meets it: the credentials card, the loaded
// screen, the panels' rows and cards, the sheets it opens and the removal
// behind its confirmation, against a fake App Store Connect.
#include "ScreenFixture.h"
#include "support/DefaultLocale.h"

#include "connect/KeptAnswers.h"
#include "launch/views/BetaGroupsPanel.h"
#include "launch/views/BuildsPanel.h"
#include "launch/views/AddTesterSheet.h"
#include "launch/views/GroupToggle.h"
#include "launch/views/PromoteBuildSheet.h"
#include "launch/views/TestersPanel.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"
#include "ui/CredentialsWatch.h"
#include "ui/KeyringSecret.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/StatusLine.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <atomic>

using namespace TestFlightFixture;

namespace {
using Screen = ScreenFixture;

// Opens the add-tester sheet and invites new@example.com: once its POST went
// unanswered and the read-back didn't find it, the sheet, still open, says
// App Store Connect doesn't show it yet, and offers Add again.
AddTesterSheet *inviteNotShown(TestFlightView &screen) {
    screen.testersPanel()->addTesterButton()->click();
    auto *sheet = screen.addTesterSheet();
    if (!sheet) return nullptr;
    sheet->emailField()->setText(QStringLiteral("new@example.com"));
    sheet->confirmButton()->click();
    const QString notShown = notShownYet(QStringLiteral("new@example.com as a tester"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return says(sheet->watchingText(), notShown) && sheet->confirmButton()->isEnabled(); }, patientMs))
        << sheet->watchingText().toStdString();
    return sheet;
}

// The same, its POST left unanswered: the sheet, still open.
AddTesterSheet *inviteUnanswered(FakeServer &asc, TestFlightView &screen) {
    asc.on("POST", "/v1/betaTesters", FakeServer::hungUp());
    asc.clear();
    return inviteNotShown(screen);
}
}

TEST_F(Screen, WithoutCredentialsOnlyTheCardShowsAndItOpensTheSettings) {
    store.setCredentials(ASCCredentials{});
    build();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->showsCredentialsCard(); }, patientMs));
    settleEvents();
    EXPECT_FALSE(view->appPicker()->isVisible());
    EXPECT_EQ(asc.count(), 0);
    view->openSettingsButton()->click();
    EXPECT_EQ(settingsOpened, 1);

    // Completing them in the settings switches at once, and the screen loads by itself.
    store.setCredentials(credentials);
    EXPECT_FALSE(view->showsCredentialsCard());
    EXPECT_EQ(view->statusText(), QString());
    EXPECT_EQ(view->appPicker()->count(), 0);
    EXPECT_FALSE(view->showsTestersCard());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().testers().size() == 2 && !view->model().isLoading(); }, patientMs));
    EXPECT_EQ(view->statusText(), QString());

    // Cleared again: nothing of the account stays behind the card.
    store.setCredentials(ASCCredentials{});
    EXPECT_TRUE(view->showsCredentialsCard());
    EXPECT_EQ(view->appPicker()->count(), 0);
    EXPECT_TRUE(view->model().testers().isEmpty());
}

TEST_F(Screen, OpenedWhileTheKeyringIsStillReadingItLoadsOnceTheKeyArrives) {
    auto late = storeBeforeTheKeyringAnswers();
    TestFlightView screen(*late, [this] { ++settingsOpened; }, asc.url(), clock);
    screen.resize(1000, 1400);
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.showsCredentialsCard());
    EXPECT_EQ(screen.statusText(), CredentialsWatch::readingText());
    EXPECT_TRUE(screen.showsActivity());

    KeyringSecret::releaseReads();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.model().testers().size() == 2 && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(screen.statusText(), QString());
    EXPECT_EQ(screen.appPicker()->currentText(), QStringLiteral("Focus"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return late->isIdle(); }, patientMs));
}

TEST_F(Screen, TheLoadedScreenShowsTheFirstAppsBuildsGroupsAndTesters) {
    auto &screen = open();
    EXPECT_EQ(screen.appPicker()->count(), 2);
    EXPECT_EQ(screen.appPicker()->currentText(), QStringLiteral("Focus"));
    EXPECT_FALSE(screen.showsActivity());

    const auto &rows = screen.buildsPanel()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(screen.buildsPanel()->countText(), QStringLiteral("3"));
    EXPECT_EQ(rows[0].title, QStringLiteral("v1.2 (45)"));
    EXPECT_EQ(rows[0].pills, (QStringList{"Valid", "In Beta Review"}));
    EXPECT_EQ(rows[0].upload, QStringLiteral("Uploaded 3 days ago"));
    EXPECT_EQ(rows[0].expiry, QStringLiteral("Expires in 86d"));
    EXPECT_TRUE(rows[0].promote);
    EXPECT_EQ(rows[1].symbol, QStringLiteral("hourglass"));
    EXPECT_EQ(rows[1].pills, (QStringList{"Processing"}));
    EXPECT_FALSE(rows[1].promote);
    EXPECT_EQ(rows[2].pills, (QStringList{"Valid", "Expired"}));
    EXPECT_TRUE(rows[2].expiry.isEmpty());
    EXPECT_FALSE(rows[2].promote);
    EXPECT_TRUE(rows[0].divider && rows[1].divider);
    EXPECT_FALSE(rows[2].divider);

    const auto cards = screen.groupsPanel()->cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->detailText(), QStringLiteral("External \u00B7 Public link"));
    EXPECT_EQ(cards[1]->detailText(), QStringLiteral("Internal"));
    EXPECT_TRUE(cards[0]->isChecked());
    EXPECT_TRUE(screen.showsTestersCard());
    EXPECT_EQ(screen.testersPanel()->headerText(), QStringLiteral("Friends \u00B7 2 testers"));
    EXPECT_TRUE(screen.testersPanel()->copyLinkButton()->isVisible());
    screen.testersPanel()->copyLinkButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://testflight.example/join/abc"));

    // The other group: its testers, no public link to copy.
    cards[1]->click();
    EXPECT_TRUE(cards[1]->isChecked());
    EXPECT_FALSE(cards[0]->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.model().testers().size() == 1; }, patientMs));
    EXPECT_EQ(screen.testersPanel()->headerText(), QStringLiteral("Team \u00B7 1 tester"));
    EXPECT_FALSE(screen.testersPanel()->copyLinkButton()->isVisible());
}

TEST_F(Screen, PickingAnAppWithoutGroupsShowsTheEmptyStatesAndNoTestersCard) {
    auto &screen = open();
    screen.appPicker()->setCurrentIndex(1);
    Q_EMIT screen.appPicker()->activated(1);
    EXPECT_EQ(screen.buildsPanel()->rows().size(), 0);   // cleared at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.model().builds().size() == 1 && !screen.model().isLoading(); }, patientMs));
    EXPECT_TRUE(screen.groupsPanel()->showsEmptyLine());
    EXPECT_EQ(screen.groupsPanel()->countText(), QStringLiteral("0"));
    EXPECT_FALSE(screen.showsTestersCard());

    asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &) { return builds({}); });
    screen.refreshButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.model().builds().isEmpty() && !screen.model().isLoading(); }, patientMs));
    EXPECT_TRUE(screen.buildsPanel()->showsEmptyLine());
    EXPECT_EQ(screen.buildsPanel()->countText(), QStringLiteral("0"));
}

TEST_F(Screen, PromoteOpensTheSheetWhichClosesAfterASuccessfulPromotion) {
    auto &screen = open();
    screen.buildsPanel()->rows().first().promote->click();
    auto *sheet = screen.promoteSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->subtitle(), QStringLiteral("v1.2 (45)"));
    ASSERT_EQ(sheet->toggles().size(), 2);
    EXPECT_EQ(sheet->toggles()[1]->kindText(), QStringLiteral("Internal \u00B7 no review needed"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Promote to 0 groups"));
    sheet->toggles()[0]->box()->click();
    sheet->toggles()[1]->box()->click();
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Promote to 2 groups"));

    auto slow = noContent();
    slow.delay = std::chrono::milliseconds(200);
    asc.on("POST", "/v1/builds/b3/relationships/betaGroups", slow);
    sheet->confirmButton()->click();
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Promoting\u2026"));
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    sheet->reject();   // Escape can't close it while the request runs
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.promoteSheet(); }, patientMs));
    EXPECT_EQ(screen.statusText(), QStringLiteral("Build v1.2 promoted to 2 groups."));
    EXPECT_EQ(jsonBody(requestsTo(asc, "POST", "/v1/builds/b3/relationships/betaGroups").first()),
              json(R"({"data":[{"type":"betaGroups","id":"g1"},{"type":"betaGroups","id":"g2"}]})"));
}

TEST_F(Screen, AddTesterOpensTheSheetWithTheShownGroupTicked) {
    auto &screen = open();
    screen.testersPanel()->addTesterButton()->click();
    auto *sheet = screen.addTesterSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->toggles().size(), 2);
    EXPECT_TRUE(sheet->toggles()[0]->box()->isChecked());
    EXPECT_FALSE(sheet->toggles()[1]->box()->isChecked());
    EXPECT_EQ(sheet->toggles()[1]->kindText(), QStringLiteral("Internal"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    QTest::keyClicks(sheet->emailField(), QStringLiteral("no-at-sign"));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    sheet->emailField()->setText(QStringLiteral("new@example.com"));
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());

    asc.on("POST", "/v1/betaTesters", failure(409, "taken"));
    sheet->confirmButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->failureText().startsWith(QStringLiteral("Add failed: ")); }, patientMs));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());

    asc.on("POST", "/v1/betaTesters", document({{"data", QJsonObject{{"type", "betaTesters"}, {"id", "u9"}}}}, 201));
    sheet->confirmButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.addTesterSheet(); }, patientMs));
}

// A write answered 502 leaves the sheet open as it was, and the sheet itself
// says why; the screen behind it doesn't say it again, so its page stays put.
TEST_F(Screen, ASheetsFailedWriteIsSaidInTheSheet) {
    auto &screen = open();
    // Refused on arrival (a 5xx would leave it unknown, and read back).
    asc.on("POST", "/v1/builds/b3/relationships/betaGroups", failure(409, ""));
    asc.on("POST", "/v1/betaTesters", failure(409, ""));
    const struct {
        const char *prefix;
        std::function<GroupPickingSheet *()> open;
    } sheets[] = {
        {"Promote failed: ", [&]() -> GroupPickingSheet * {
             screen.buildsPanel()->rows().first().promote->click();
             if (auto *sheet = screen.promoteSheet()) sheet->toggles()[0]->box()->click();
             return screen.promoteSheet();
         }},
        {"Add failed: ", [&]() -> GroupPickingSheet * {
             screen.testersPanel()->addTesterButton()->click();
             if (auto *sheet = screen.addTesterSheet()) sheet->emailField()->setText(QStringLiteral("new@example.com"));
             return screen.addTesterSheet();
         }},
    };
    for (const auto &c : sheets) {
        SCOPED_TRACE(c.prefix);
        QPointer<GroupPickingSheet> sheet = c.open();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->failureText().isEmpty());
        const auto pagePlace = [&] { return screen.testersPanel()->mapTo(&screen, QPoint()); };
        const QPoint before = pagePlace();
        sheet->confirmButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->failureText().isEmpty(); }, patientMs));
        const QString said = QString::fromLatin1(c.prefix) + QStringLiteral("App Store Connect answered HTTP 409 (Conflict).");
        EXPECT_EQ(sheet->failureText(), said);
        EXPECT_EQ(screen.statusText(), QString());
        QApplication::processEvents();
        EXPECT_EQ(pagePlace(), before);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(sheet->confirmButton()->isEnabled());
        auto *line = sheet->findChild<StatusLine *>();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->kind(), StatusLine::Kind::failure);
        EXPECT_TRUE(line->isVisible());
        // Inside the sheet, above its buttons.
        EXPECT_TRUE(sheet->rect().contains(QRect(line->mapTo(sheet, QPoint()), line->size())));
        EXPECT_LT(line->mapTo(sheet, QPoint()).y(), sheet->confirmButton()->mapTo(sheet, QPoint()).y());
        // Sent again, the line goes while the request runs.
        auto slow = failure(409, "");
        slow.delay = std::chrono::milliseconds(300);
        asc.on("POST", c.prefix[0] == 'P' ? "/v1/builds/b3/relationships/betaGroups" : "/v1/betaTesters", slow);
        sheet->confirmButton()->click();
        EXPECT_TRUE(sheet->failureText().isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->failureText().isEmpty(); }, patientMs));
        sheet->cancelButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet; }, patientMs));
    }
}

TEST_F(Screen, TheTrashButtonAsksFirstThenTakesTheTesterOutOfTheGroup) {
    auto &screen = open();
    auto *list = screen.testersPanel()->list();
    ASSERT_EQ(list->model()->rowCount(), 2);
    asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", noContent());
    asc.on("GET", "/v1/betaGroups/g1/betaTesters", testers({{.id = "u2", .email = "bo@example.com"}}));
    asc.clear();

    const QRect row = list->visualRect(list->model()->index(0, 0));
    const QPoint trash = TesterRowDelegate::trashRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, trash);
    ASSERT_TRUE(screen.removeConfirmation());
    EXPECT_TRUE(screen.removeConfirmation()->text().contains(QStringLiteral("ana@example.com")));
    EXPECT_EQ(asc.count(), 0);   // nothing before the answer

    // Cancel sends nothing.
    screen.removeConfirmation()->button(QMessageBox::Cancel)->click();
    settleEvents();
    EXPECT_EQ(asc.count(), 0);

    // Delete on the focused row asks again; "Remove" sends the removal.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_TRUE(screen.removeConfirmation());
    QAbstractButton *remove = nullptr;
    for (auto *button : screen.removeConfirmation()->buttons())
        if (screen.removeConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole) remove = button;
    ASSERT_TRUE(remove);
    remove->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1; }, patientMs));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/betaGroups/g1/relationships/betaTesters").size(), 1);
    EXPECT_EQ(screen.testersPanel()->headerText(), QStringLiteral("Friends \u00B7 1 tester"));
}

// A write App Store Connect made but didn't answer: the list read again shows
// what is there now, and the screen's status line says from it that the
// write was made; its sheet closes.
TEST_F(Screen, AnUnansweredWriteIsSaidOnTheScreenAboveWhatIsThereNow) {
    auto &screen = open();
    const struct {
        const char *write;
        QByteArray method, path;
        QString said;
        std::function<void()> serveAfter;   // the lists as App Store Connect holds them once it made the change
        std::function<void()> send;
        std::function<bool()> showsAfter;
    } cases[] = {
        {"promote", "POST", "/v1/builds/b3/relationships/betaGroups",
         QStringLiteral("Build v1.2 was promoted to 1 group: App Store Connect didn't answer, but \u201CFriends\u201D holds it now."),
         [&] {
             asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &) {
                 return builds({{.id = "b3", .number = "45", .version = "1.2", .review = "WAITING_FOR_REVIEW"}});
             });
         },
         [&] {
             screen.buildsPanel()->rows().first().promote->click();
             ASSERT_TRUE(screen.promoteSheet());
             screen.promoteSheet()->toggles()[0]->box()->click();
             screen.promoteSheet()->confirmButton()->click();
         },
         [&] {
             const auto &rows = screen.buildsPanel()->rows();
             return !screen.promoteSheet() && rows.size() == 1 && rows.first().pills == QStringList{"Valid", "Waiting for Beta Review"};
         }},
        {"invite", "POST", "/v1/betaTesters",
         QStringLiteral("new@example.com was invited as a tester: App Store Connect didn't answer, but \u201CFriends\u201D lists them now."),
         [&] {
             asc.on("GET", "/v1/betaGroups/g1/betaTesters",
                    testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com"}}));
         },
         [&] {
             screen.testersPanel()->addTesterButton()->click();
             ASSERT_TRUE(screen.addTesterSheet());
             screen.addTesterSheet()->emailField()->setText(QStringLiteral("new@example.com"));
             screen.addTesterSheet()->confirmButton()->click();
         },
         [&] { return !screen.addTesterSheet() && screen.testersPanel()->headerText() == QStringLiteral("Friends \u00B7 3 testers"); }},
        {"remove", "DELETE", "/v1/betaGroups/g1/relationships/betaTesters",
         QStringLiteral("ana@example.com was removed from \u201CFriends\u201D: App Store Connect didn't answer, but the group no longer lists "
                        "them."),
         [&] { asc.on("GET", "/v1/betaGroups/g1/betaTesters", testers({{.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com"}})); },
         [&] {
             screen.confirmRemoval(screen.model().testers().first());
             ASSERT_TRUE(screen.removeConfirmation());
             for (auto *button : screen.removeConfirmation()->buttons())
                 if (screen.removeConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
         },
         [&] { return screen.testersPanel()->headerText() == QStringLiteral("Friends \u00B7 2 testers"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.write);
        asc.on(c.method, c.path, FakeServer::hungUp());
        c.serveAfter();
        asc.clear();
        c.send();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.showsAfter() && !screen.model().isLoading(); }, patientMs));
        EXPECT_EQ(screen.statusText(), c.said);
        EXPECT_FALSE(screen.retryButton()->isVisible());
        EXPECT_EQ(requestsTo(asc, c.method, c.path).size(), 1);
    }
}

// An invitation App Store Connect dropped without making it: the group read
// again doesn't list the address, so the sheet stays open with what was
// typed and says App Store Connect doesn't show it yet, and Add, once the
// question is answered yes, sends it again.
TEST_F(Screen, AnInvitationReadBackAsNotMadeStaysInItsSheetToSendAgain) {
    auto &screen = open();
    asc.on("POST", "/v1/betaTesters", QList<FakeServer::Response>{FakeServer::hungUp(), FakeServer::json(R"({"data":{"type":"betaTesters","id":"u9"}})", 201)});
    asc.clear();
    auto *sheet = inviteNotShown(screen);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(screen.addTesterSheet(), sheet);
    EXPECT_EQ(sheet->emailField()->text(), QStringLiteral("new@example.com"));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);

    asc.on("GET", "/v1/betaGroups/g1/betaTesters",
           testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com"}}));
    sheet->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.addTesterSheet() && screen.testersPanel()->headerText() == QStringLiteral("Friends \u00B7 3 testers"); },
                                patientMs));
    EXPECT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 2);
}

// An invitation App Store Connect doesn't show after the quick reads: the
// sheet stays open and says so as a note, not as a failure. A press in
// between reads first, and No sends nothing. Then the watch either finds the
// tester, and the sheet ends as after an answered invitation while the page
// lists them, or stops looking, and the sheet's line says that. One POST.
TEST_F(Screen, AnInvitationTheWatchFindsEndsItsSheet) {
    for (const bool made : {false, true}) {
        SCOPED_TRACE(made ? "found" : "ran out");
        UnansweredWaits reading(1, std::chrono::milliseconds(0), made ? std::chrono::minutes(10) : std::chrono::milliseconds(1000),
                                std::chrono::milliseconds(20));
        auto &screen = open();
        // Once the invitation went out, the app's testers by address are read only by the watch: those
        // reads wait until the test saw the note, so the watch can't run out before it shows.
        const auto posted = std::make_shared<std::atomic_bool>(false);
        const auto watchReads = std::make_shared<FakeServer::Gate>();
        asc.onHandler("POST", "/v1/betaTesters", [posted](const FakeServer::Request &) {
            *posted = true;
            return FakeServer::hungUp();
        });
        if (!made) {
            asc.onHandler("GET", "/v1/betaTesters", [this, posted, watchReads](const FakeServer::Request &request) {
                FakeServer::Response response = testersByEmail(memberships, request);
                if (*posted) response.gate = watchReads;
                return response;
            });
        }
        asc.clear();
        QPointer<AddTesterSheet> sheet = inviteNotShown(screen);
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(sheet->confirmButton()->isEnabled());
        EXPECT_EQ(sheet->failureText(), QString());
        auto *line = sheet->findChild<StatusLine *>();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->kind(), StatusLine::Kind::info);
        EXPECT_TRUE(line->isVisible());

        if (made) {
            resend.yes = false;
            sheet->confirmButton()->click();
            const QString notSent = UnansweredWrite::notSentAgainText(QStringLiteral("invite new@example.com to Focus"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->watchingText() == notSent && sheet->confirmButton()->isEnabled(); }, patientMs))
                << sheet->watchingText().toStdString();
            EXPECT_EQ(sheet->failureText(), QString());   // a note, not a failure
            // App Store Connect makes it now: the watch's next read finds the tester.
            memberships.append({{.id = "u9", .email = "new@example.com"}, {"g1"}});
            asc.on("GET", "/v1/betaGroups/g1/betaTesters",
                   testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com"}}));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet && screen.testersPanel()->headerText() == QStringLiteral("Friends \u00B7 3 testers"); },
                                        patientMs))
                << (sheet ? sheet->failureText().toStdString() : std::string());
            EXPECT_EQ(screen.statusText(), QStringLiteral("App Store Connect shows new@example.com as a tester in Focus now."));
        } else {
            watchReads->open();
            const QString stopped = QStringLiteral("App Store Connect still didn't show new@example.com as a tester in Focus at HH:MM; Tolvaren stopped looking.");
            ASSERT_TRUE(QTest::qWaitFor([&] { return untimed(sheet->watchingText()) == stopped; }, patientMs)) << sheet->watchingText().toStdString();
            EXPECT_EQ(line->kind(), StatusLine::Kind::info);
            EXPECT_EQ(untimed(screen.statusText()), stopped);
            EXPECT_EQ(screen.addTesterSheet(), sheet.data());
            sheet->cancelButton()->click();
        }
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
        view.reset();
    }
}

// The watch finds the invitation after another group was ticked in the open
// sheet: what the sheet would send now was never sent, so the sheet stays open
// with the found line, and the group ticked since isn't dropped unsaid. One POST.
TEST_F(Screen, AnInvitationFoundAfterAnotherGroupWasTickedLeavesItsSheetOpen) {
    UnansweredWaits reading(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::milliseconds(20));
    auto &screen = open();
    QPointer<AddTesterSheet> sheet = inviteUnanswered(asc, screen);
    ASSERT_TRUE(sheet);
    resend.yes = false;
    sheet->confirmButton()->click();
    const QString notSent = UnansweredWrite::notSentAgainText(QStringLiteral("invite new@example.com to Focus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->watchingText() == notSent && sheet->confirmButton()->isEnabled(); }, patientMs))
        << sheet->watchingText().toStdString();
    sheet->sheetModel().setTicked(QStringLiteral("g2"), true);

    memberships.append({{.id = "u9", .email = "new@example.com"}, {"g1"}});
    asc.on("GET", "/v1/betaGroups/g1/betaTesters",
           testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com"}}));
    const QString shows = QStringLiteral("App Store Connect shows new@example.com as a tester in Focus now.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet && sheet->watchingText() == shows; }, patientMs))
        << (sheet ? sheet->watchingText().toStdString() : std::string("the sheet closed"));
    EXPECT_EQ(screen.addTesterSheet(), sheet.data());
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_EQ(screen.statusText(), shows);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
}

// An invitation answered No while watched: the press reads first, its button
// saying so, and "Nothing was sent …" is a note. When the watch then stops
// looking, after the No or while the question stood open, the open sheet says
// so in its place. One POST.
TEST_F(Screen, ASheetAnsweredNoHearsItsWatchRunOut) {
    for (const bool meanwhile : {false, true}) {
        SCOPED_TRACE(meanwhile ? "ran out while asked" : "ran out after the No");
        UnansweredWaits reading(1, std::chrono::milliseconds(0), std::chrono::milliseconds(300), std::chrono::milliseconds(20));
        auto &screen = open();
        // The watch's first read of the address after the POST is held until the No is said.
        const auto posted = std::make_shared<std::atomic_bool>(false);
        const auto held = std::make_shared<std::atomic_bool>(false);
        const auto watchRead = std::make_shared<FakeServer::Gate>();
        asc.onHandler("POST", "/v1/betaTesters", [posted](const FakeServer::Request &) {
            *posted = true;
            return FakeServer::hungUp();
        });
        asc.onHandler("GET", "/v1/betaTesters", [this, meanwhile, posted, held, watchRead](const FakeServer::Request &request) {
            FakeServer::Response response = testersByEmail(memberships, request);
            if (!meanwhile && *posted && !held->exchange(true)) response.gate = watchRead;
            return response;
        });
        asc.clear();
        QPointer<AddTesterSheet> sheet = inviteNotShown(screen);
        ASSERT_TRUE(sheet);
        if (!meanwhile) ASSERT_TRUE(QTest::qWaitFor([&] { return watchRead->waiting() == 1; }, patientMs));

        const QString account = UnansweredWrite::accountOf(asc.url(), credentials.accountID());
        const QString key = TestFlightModel::inviteKey(QStringLiteral("app1"), QStringLiteral("new@example.com"));
        QString buttonWhileAsked, lineWhileAsked;
        const UnansweredWrite::Ask answers = UnansweredWrite::ask();
        UnansweredWrite::setAsk([&](UnansweredWrite::Question) -> QCoro::Task<bool> {
            buttonWhileAsked = sheet->confirmButton()->text();
            lineWhileAsked = sheet->progressText();
            while (meanwhile && UnansweredWrite::Writes::instance().watchOf(account, key).state != UnansweredWrite::Watch::State::ranOut)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            co_return false;
        });
        sheet->confirmButton()->click();
        const QString notSent = UnansweredWrite::notSentAgainText(QStringLiteral("invite new@example.com to Focus"));
        const QString stopped = QStringLiteral("App Store Connect still didn't show new@example.com as a tester in Focus at HH:MM; Tolvaren stopped looking.");
        if (!meanwhile) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->watchingText() == notSent && sheet->confirmButton()->isEnabled(); }, patientMs))
                << sheet->watchingText().toStdString();
            EXPECT_EQ(sheet->failureText(), QString());
            watchRead->open();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return untimed(sheet->watchingText()) == stopped && sheet->confirmButton()->isEnabled(); }, patientMs))
            << sheet->watchingText().toStdString();
        EXPECT_EQ(sheet->failureText(), QString());
        EXPECT_EQ(sheet->findChild<StatusLine *>()->kind(), StatusLine::Kind::info);
        EXPECT_EQ(buttonWhileAsked, UnansweredWrite::readingLabel());
        EXPECT_EQ(lineWhileAsked, UnansweredWrite::readingText(QStringLiteral("new@example.com is a tester already")));
        EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Add tester"));
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
        sheet->cancelButton()->click();
        view.reset();
        UnansweredWrite::setAsk(answers);
    }
}

// The watch finds an invitation while its sheet is open over a page scrolled
// down: the sheet ends and the line says it, but the page stays where it was.
TEST_F(Screen, AWatchThatEndsLeavesThePageWhereItWas) {
    UnansweredWaits reading(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::milliseconds(20));
    auto &screen = open(520);
    QPointer<AddTesterSheet> sheet = inviteUnanswered(asc, screen);
    ASSERT_TRUE(sheet);
    settleEvents();
    auto *page = screen.findChild<QScrollArea *>();
    ASSERT_TRUE(page && page->verticalScrollBar()->maximum() > 0);
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    QTest::keyClick(sheet->emailField(), Qt::Key_End);   // the user is at work in the sheet
    const int scrolled = page->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    memberships.append({{.id = "u9", .email = "new@example.com"}, {"g1"}});
    asc.on("GET", "/v1/betaGroups/g1/betaTesters",
           testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet && screen.testersPanel()->headerText() == QStringLiteral("Friends \u00B7 3 testers"); }, patientMs));
    settleEvents();
    EXPECT_EQ(screen.statusText(), QStringLiteral("App Store Connect shows new@example.com as a tester in Focus now."));
    EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
}

// An invitation App Store Connect didn't answer, read back made while its
// sheet is open: the sheet closes and its line shows above the testers card,
// where the user asked for it, with the page where the user had it (not
// scrolled up to the status line's place above the builds).
TEST_F(Screen, AnInvitationFoundWhileItsSheetIsOpenLeavesThePageWhereItWas) {
    auto &screen = open(520);
    settleEvents();
    auto *page = screen.findChild<QScrollArea *>();
    ASSERT_TRUE(page && page->verticalScrollBar()->maximum() > 0);
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    const int scrolled = page->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    asc.on("POST", "/v1/betaTesters", FakeServer::hungUp());
    asc.on("GET", "/v1/betaGroups/g1/betaTesters",
           testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com"}}));
    screen.testersPanel()->addTesterButton()->click();
    ASSERT_TRUE(screen.addTesterSheet());
    screen.addTesterSheet()->emailField()->setText(QStringLiteral("new@example.com"));
    screen.addTesterSheet()->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.addTesterSheet() && screen.testersPanel()->headerText() == QStringLiteral("Friends \u00B7 3 testers"); },
                                patientMs));
    settleEvents();
    EXPECT_EQ(screen.statusText(),
              QStringLiteral("new@example.com was invited as a tester: App Store Connect didn't answer, but \u201CFriends\u201D lists them now."));
    EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);
    auto *line = screen.findChildren<QLabel *>().value(0);
    for (auto *label : screen.findChildren<QLabel *>())
        if (label->isVisible() && label->text() == screen.statusText()) line = label;
    ASSERT_TRUE(line);
    const QRect shown(line->mapTo(page->viewport(), QPoint(0, 0)), line->size());
    EXPECT_TRUE(page->viewport()->rect().contains(shown)) << shown.y();
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
}

// The watch finds an invitation of one app while another app is shown: the
// line stays that app's, and the first app, picked again while its lists are
// still kept, reads them anew and lists the tester.
TEST_F(Screen, AWatchThatEndsWhileAnotherAppIsShownLeavesThatAppsLineAlone) {
    UnansweredWaits reading(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::milliseconds(20));
    auto &screen = open();
    QPointer<AddTesterSheet> sheet = inviteUnanswered(asc, screen);
    ASSERT_TRUE(sheet);
    sheet->cancelButton()->click();
    screen.appPicker()->setCurrentIndex(1);
    Q_EMIT screen.appPicker()->activated(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().builds().size() == 1 && !screen.model().isLoading(); }, patientMs));
    const QString shownBefore = screen.statusText();
    EXPECT_FALSE(shownBefore.contains(QStringLiteral("new@example.com"))) << shownBefore.toStdString();

    memberships.append({{.id = "u9", .email = "new@example.com"}, {"g1"}});
    asc.on("GET", "/v1/betaGroups/g1/betaTesters",
           testers({{.id = "u1", .email = "ana@example.com"}, {.id = "u2", .email = "bo@example.com"}, {.id = "u9", .email = "new@example.com"}}));
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.accountID());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return UnansweredWrite::Writes::instance().watchOf(account, TestFlightModel::inviteKey(QStringLiteral("app1"), QStringLiteral("new@example.com"))).state ==
                     UnansweredWrite::Watch::State::found; },
        patientMs));
    settleEvents();
    EXPECT_EQ(screen.statusText(), shownBefore);

    screen.appPicker()->setCurrentIndex(0);
    Q_EMIT screen.appPicker()->activated(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.testersPanel()->headerText() == QStringLiteral("Friends \u00B7 3 testers"); }, patientMs))
        << screen.testersPanel()->headerText().toStdString();
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
}

// While its request waits for App Store Connect's answer, a sheet says what
// it waits for and how long it may take, above its buttons (both off).
TEST_F(Screen, ASheetSaysWhatItsRequestWaitsFor) {
    auto &screen = open();
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = FakeServer::json(R"({"data":{"type":"betaTesters","id":"u9"}})", 201);
    held.gate = gate;
    asc.on("POST", "/v1/betaTesters", held);
    screen.testersPanel()->addTesterButton()->click();
    auto *sheet = screen.addTesterSheet();
    ASSERT_TRUE(sheet);
    sheet->emailField()->setText(QStringLiteral("new@example.com"));
    sheet->confirmButton()->click();
    const QString waiting = QStringLiteral("Inviting new@example.com\u2026 App Store Connect may take up to 30 seconds to answer.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->progressText() == waiting; }, patientMs)) << sheet->progressText().toStdString();
    EXPECT_TRUE(sheet->failureText().isEmpty());
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.addTesterSheet(); }, patientMs));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
}

TEST_F(Screen, ATesterListCutAtThePageCapSaysSoUnderTheList) {
    const DefaultLocale us("en_US");   // counts are grouped as the region groups them
    const QString base = asc.url().toString();
    asc.onHandler("GET", "/v1/betaGroups/g1/betaTesters", [base](const FakeServer::Request &request) {
        int page = 0;
        for (const auto &pair : request.query.split('&'))
            if (pair.startsWith("cursor=")) page = pair.mid(7).toInt();
        QList<Tester> list;
        for (int i = 0; i < 200; ++i) list.append({.id = QStringLiteral("u%1-%2").arg(page).arg(i), .email = QStringLiteral("t%1@example.com").arg(i)});
        // Always one page more.
        return testers(list, base + QStringLiteral("/v1/betaGroups/g1/betaTesters?limit=200&cursor=%1").arg(page + 1));
    });
    auto &screen = build();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().testersCut() && !screen.model().isLoading(); }, 120'000));
    EXPECT_EQ(screen.model().testers().size(), 200 * ASCService::betaTesterPageLimit);
    EXPECT_EQ(screen.testersPanel()->headerText(), QStringLiteral("Friends \u00B7 10,000 testers"));
    EXPECT_EQ(screen.testersPanel()->cutNote(),
              QStringLiteral("Showing the first %1 testers: App Store Connect lists more than Tolvaren reads. "
                             "See the whole group in App Store Connect.")
                  .arg(QLocale().toString(200 * ASCService::betaTesterPageLimit)));
    Screenshot::capture(screen, QStringLiteral("testflight-testers-cut"));

    // A group that ends on its own has no such line.
    screen.model().selectGroup(QStringLiteral("g2"), credentials);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.model().testers().size() == 1; }, 60'000));
    EXPECT_EQ(screen.testersPanel()->cutNote(), QString());
}

// A further page of testers that isn't read, because it lies on another host
// or links back to a page already read, leaves the same line under the list
// as the page cap: more testers may exist than are shown.
TEST_F(Screen, ATesterListWhoseNextPageIsntFollowedSaysMoreMayExist) {
    FakeServer elsewhere;
    const QString base = asc.url().toString();
    asc.on("GET", "/v1/betaGroups/g1/betaTesters",
           testers({{.id = "u1", .email = "ana@example.com"}}, elsewhere.url().toString() + QStringLiteral("/v1/betaGroups/g1/betaTesters?cursor=1")));
    // g2's second page links back to itself.
    asc.onHandler("GET", "/v1/betaGroups/g2/betaTesters", [base](const FakeServer::Request &request) {
        const bool second = request.query.contains("cursor=1");
        return testers({{.id = second ? QStringLiteral("u3") : QStringLiteral("u2"), .email = QStringLiteral("t@example.com")}},
                       base + QStringLiteral("/v1/betaGroups/g2/betaTesters?limit=200&cursor=1"));
    });
    auto &screen = open(1400, 1);
    const auto note = [](const QString &first) {
        return QStringLiteral("Showing %1: App Store Connect lists more than Tolvaren reads. See the whole group in App Store Connect.").arg(first);
    };
    EXPECT_EQ(screen.testersPanel()->cutNote(), note(QStringLiteral("the first tester")));
    EXPECT_EQ(elsewhere.count(), 0);

    screen.model().selectGroup(QStringLiteral("g2"), credentials);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().testers().size() == 2 && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(screen.testersPanel()->cutNote(), note(QStringLiteral("the first 2 testers")));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/betaGroups/g2/betaTesters").size(), 2);

    // A first page without testers whose next page isn't followed: the group may hold testers that
    // weren't read, so the card says that, and neither "no testers" nor "the first 0 testers".
    asc.on("GET", "/v1/betaGroups/g1/betaTesters",
           testers(QList<Tester>{}, elsewhere.url().toString() + QStringLiteral("/v1/betaGroups/g1/betaTesters?cursor=1")));
    clock.advance(KeptAnswers::freshSeconds);   // the list read of g1 is no longer fresh
    screen.model().selectGroup(QStringLiteral("g1"), credentials);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().testersLoaded() && !screen.model().isLoading(); }, patientMs));
    EXPECT_TRUE(screen.model().testers().isEmpty());
    EXPECT_FALSE(screen.testersPanel()->showsEmptyLine());
    EXPECT_EQ(screen.testersPanel()->headerText(), QStringLiteral("Friends \u00B7 testers not read"));
    EXPECT_EQ(screen.testersPanel()->cutNote(),
              QStringLiteral("App Store Connect's list of this group goes on past a page Tolvaren couldn't read, "
                             "so it may hold testers. See the whole group in App Store Connect."));
    Screenshot::capture(screen, QStringLiteral("testflight-testers-none-read"));
    // A group that ends on its first, empty page has no testers, and says so.
    asc.on("GET", "/v1/betaGroups/g1/betaTesters", testers(QList<Tester>{}));
    clock.advance(KeptAnswers::freshSeconds);
    screen.model().selectGroup(QStringLiteral("g1"), credentials);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().testersCut() && !screen.model().isLoading(); }, patientMs));
    EXPECT_TRUE(screen.testersPanel()->showsEmptyLine());
    EXPECT_EQ(screen.testersPanel()->headerText(), QStringLiteral("Friends \u00B7 0 testers"));
    EXPECT_EQ(screen.testersPanel()->cutNote(), QString());
    EXPECT_EQ(elsewhere.count(), 0);
}

// Every build title is whole where it fits, with or without a beta review
// pill beside it, at the narrowest detail area and a wider one.
TEST_F(Screen, BuildTitlesAreWholeWhereTheyFit) {
    asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &) {
        QList<Build> list;
        for (int i = 0; i < 6; ++i)
            list.append({.id = QStringLiteral("b%1").arg(i), .number = QString::number(998 - i), .version = QStringLiteral("3.0"),
                         .review = i % 3 == 2 ? QString() : QStringLiteral("APPROVED")});
        return builds(list);
    });
    auto &screen = open();
    for (const int width : {720, 1000}) {
        screen.resize(width, 1400);
        QApplication::processEvents();
        const auto titles = screen.buildsPanel()->findChildren<ElidingLabel *>();
        ASSERT_EQ(titles.size(), 6);
        for (auto *title : titles) EXPECT_EQ(title->text(), title->fullText()) << width << " px: " << title->text().toStdString();
    }
}

// A group card is as wide as its column: alone on its row it takes the whole
// width of the grid, however close that is to room for two.
TEST_F(Screen, GroupCardsTakeTheWidthOfTheirColumn) {
    auto &screen = open();
    BetaGroupsPanel panel(screen.model());
    panel.resize(800, 400);
    panel.show();
    settleEvents(2);
    const auto cards = panel.cards();
    ASSERT_EQ(cards.size(), 2);
    QWidget *grid = cards[0]->parentWidget();
    const int frame = panel.width() - grid->width();
    const struct {
        int grid, columns;
    } cases[] = {{300, 1}, {485, 1}, {489, 1}, {490, 2}, {700, 2}};
    for (const auto &c : cases) {
        panel.resize(c.grid + frame, 400);
        settleEvents(2);
        ASSERT_EQ(grid->width(), c.grid);
        EXPECT_EQ(panel.columnCount(), c.columns) << c.grid;
        const int column = (c.grid - 10 * (c.columns - 1)) / c.columns;
        for (auto *card : cards) {
            EXPECT_EQ(card->width(), column) << c.grid;
            EXPECT_GE(card->x(), 0) << c.grid;
            EXPECT_LE(card->geometry().right(), grid->width() - 1) << c.grid;
        }
    }
}
