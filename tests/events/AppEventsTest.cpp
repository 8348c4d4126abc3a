// The events list screen: loading, the rows' texts, deleting after a
// confirmation, switching apps while a load runs, and failed loads.
#include "EventsFixture.h"

#include "connect/ASCService.h"
#include "events/EventSheetModel.h"
#include "events/views/AppEventsView.h"
#include "support/AppPickerChecks.h"
#include "events/views/EventDetailSheet.h"
#include "events/views/EventIdentityTab.h"
#include "events/views/EventLocalizationsTab.h"
#include "events/views/EventScheduleTab.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/Settle.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QLayout>
#include <QTest>

#include <atomic>


using namespace EventsFixture;

namespace {

struct EventsScreen : Account {
    std::unique_ptr<AppEventsView> view;

    void SetUp() override {
        Account::SetUp();
        asc.on("GET", "/v1/apps/app1/appEvents",
               list("appEvents", {{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")},
                                  {"ev2", QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}}}}));
        asc.on("GET", "/v1/apps/app2/appEvents", list("appEvents", {}));
    }
    void TearDown() override {
        view.reset();
        Account::TearDown();
    }
    AppEventsView &open() {
        view = std::make_unique<AppEventsView>(store, asc.url(), clock);
        view->resize(1000, 900);
        view->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().events().size() == 2 && !view->model().isLoading(); }, patientMs));
        return *view;
    }
    // The open confirmation box of the screen, once it is up.
    QMessageBox *confirmation(QWidget &parent) {
        QMessageBox *box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = parent.findChild<QMessageBox *>()) != nullptr; }, patientMs));
        return box;
    }
    static QAbstractButton *button(QMessageBox *box, const QString &text) {
        for (auto *b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == text) return b;
        return nullptr;
    }
};

// Picks an app as the user does, through the picker.
void pick(AppEventsView &screen, const QString &appID) {
    const int index = screen.appPicker()->findData(appID);
    ASSERT_GE(index, 0) << appID.toStdString();
    screen.appPicker()->setCurrentIndex(index);
    Q_EMIT screen.appPicker()->activated(index);
}

QStringList texts(QWidget &widget) {
    QStringList found;
    for (auto *label : widget.findChildren<QLabel *>())
        if (label->isVisibleTo(&widget) && !label->text().isEmpty()) found.append(label->text());
    return found;
}

}

TEST_F(EventsScreen, TheFirstAppsEventsLoadWithTheirLabels) {
    auto &screen = open();
    EXPECT_EQ(screen.appPicker()->currentText(), "Focus");
    EXPECT_EQ(screen.countText(), "2");
    EXPECT_FALSE(screen.showsEmptyState());
    settleEvents();   // new rows show on a later pass of the event loop
    const auto shown = texts(screen);
    for (const char *text : {"Summer Cup", "Live Event", "WAITING FOR REVIEW", "Attract new users  \u00b7  No cost", "Bare", "PROMOTION", "\u2014"})
        EXPECT_TRUE(shown.contains(text)) << text;
    EXPECT_EQ(screen.openButtons().size(), 2);

    // Another app without events: the empty state.
    QCoro::waitFor(screen.model().selectApp("app2"));
    EXPECT_TRUE(screen.showsEmptyState());
    EXPECT_EQ(screen.countText(), "0");
}

TEST_F(EventsScreen, DeletingAsksFirstAndShowsItsFailure) {
    asc.on("DELETE", "/v1/appEvents/ev1", QList<FakeServer::Response>{failure(409), noContent()});
    auto &screen = open();

    screen.deleteButtons().first()->click();
    auto *box = confirmation(screen);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Delete In-App Event?");
    EXPECT_TRUE(box->text().startsWith("Deletes \u201cSummer Cup\u201d"));
    button(box, "Cancel")->click();
    settleEvents();
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/appEvents/ev1").isEmpty());

    screen.deleteButtons().first()->click();
    button(confirmation(screen), "Delete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.statusText().startsWith("Delete failed: App Store Connect answered HTTP 409 (Conflict)"); }, patientMs));
    EXPECT_EQ(screen.model().events().size(), 2);

    const int lists = int(requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size());
    screen.deleteButtons().first()->click();
    button(confirmation(screen), "Delete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size() == lists + 1; }, patientMs));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEvents/ev1").size(), 2);
    // Made: the line says so over the list read again, where the row went.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(screen.statusText(), QStringLiteral("Deleted \u201cSummer Cup\u201d"));
}

TEST_F(EventsScreen, ANewEventSheetCreatesTheDraftAndCloseReloadsTheList) {
    asc.on("POST", "/v1/appEvents", created("appEvents", "ev9"));
    asc.on("GET", "/v1/appEvents/ev9/localizations", list("appEventLocalizations", {}));
    auto &screen = open();
    screen.newEventButton()->click();
    auto *sheet = screen.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->tabButton(EventVocabulary::Tab::schedule)->isEnabled());
    EXPECT_FALSE(sheet->stateActionButton());
    auto *identity = qobject_cast<EventIdentityTab *>(sheet->currentTab());
    ASSERT_TRUE(identity);
    EXPECT_FALSE(identity->saveButton()->isEnabled());
    QTest::keyClicks(identity->referenceNameField(), "Winter Cup");
    EXPECT_TRUE(identity->saveButton()->isEnabled());
    identity->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().eventID().has_value(); }, patientMs));
    EXPECT_TRUE(sheet->tabButton(EventVocabulary::Tab::schedule)->isEnabled());
    EXPECT_EQ(sheet->statusText(), "Draft created. Now add a localization and event images.");

    sheet->tabButton(EventVocabulary::Tab::schedule)->click();
    auto *schedule = qobject_cast<EventScheduleTab *>(sheet->currentTab());
    ASSERT_TRUE(schedule);
    EXPECT_EQ(schedule->saveButton()->text(), "Save schedule for 1 territory");
    schedule->clear();
    EXPECT_FALSE(schedule->saveButton()->isEnabled());
    schedule->applyPreset("Asia-Pacific");
    schedule->applyPreset("Europe");
    EXPECT_EQ(schedule->countLabel()->text(), "16 territories");
    EXPECT_FALSE(schedule->draft().selected.contains("AUS"));
    schedule->cell("GBR")->click();
    EXPECT_EQ(schedule->saveButton()->text(), "Save schedule for 15 territories");

    const int lists = int(requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size());
    sheet->closeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size() == lists + 1; }, patientMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.sheet(); }, patientMs));
}

// The create went through but its answer never came: the sheet says the
// event may have been created, the list behind it reads the app's events
// again and lists it, and the sheet goes on with that event (its other tabs
// open) instead of offering to create it a second time.
TEST_F(EventsScreen, AnUnansweredCreateListsTheEventAndTheSheetGoesOnWithIt) {
    asc.on("POST", "/v1/appEvents", FakeServer::hungUp());
    asc.on("GET", "/v1/appEvents/ev9/localizations", list("appEventLocalizations", {}));
    auto &screen = open();
    asc.on("GET", "/v1/apps/app1/appEvents",
           list("appEvents", {{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")},
                              {"ev2", QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}}},
                              {"ev9", event("Winter Cup", "DRAFT")}}));
    screen.newEventButton()->click();
    auto *sheet = screen.sheet();
    ASSERT_TRUE(sheet);
    auto *identity = qobject_cast<EventIdentityTab *>(sheet->currentTab());
    ASSERT_TRUE(identity);
    QTest::keyClicks(identity->referenceNameField(), "Winter Cup");
    identity->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().eventID().has_value(); }, patientMs));
    EXPECT_EQ(sheet->model().eventID(), "ev9");
    EXPECT_EQ(sheet->statusText(), "Your event was created: App Store Connect didn't answer, but it is listed now. This sheet goes on with "
                                   "it: add a localization and event images.");
    EXPECT_TRUE(sheet->tabButton(EventVocabulary::Tab::schedule)->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.countText() == "3" && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
}

namespace {

// The app's events as App Store Connect lists them: the two of the account,
// and "Probe Event One" once the create held past its deadline is made.
struct HeldCreate {
    std::shared_ptr<std::atomic<bool>> made = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<FakeServer::Gate> gate = std::make_shared<FakeServer::Gate>();
    explicit HeldCreate(FakeServer &asc) {
        FakeServer::Response held = created("appEvents", "ev9");
        held.gate = gate;
        asc.on("POST", "/v1/appEvents", held);
        asc.on("GET", "/v1/appEvents/ev9/localizations", list("appEventLocalizations", {}));
        asc.onHandler("GET", "/v1/apps/app1/appEvents", [made = made](const FakeServer::Request &) {
            QList<QPair<QString, QJsonObject>> events{{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")},
                                                      {"ev2", QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}}}};
            if (*made) events.append({"ev9", event("Probe Event One", "DRAFT")});
            return list("appEvents", events);
        });
    }
    ~HeldCreate() { gate->open(); }
};

// A new event sheet of `screen` with its name typed and a short write deadline (its reads keep theirs).
EventDetailSheet *newEventSheet(AppEventsView &screen, const QString &name) {
    screen.newEventButton()->click();
    auto *sheet = screen.sheet();
    if (!sheet) return nullptr;
    ASCService::Limits limits;
    limits.writeDeadline = heldWriteDeadline;
    sheet->model().service().setLimits(limits);
    auto *identity = qobject_cast<EventIdentityTab *>(sheet->currentTab());
    if (identity) QTest::keyClicks(identity->referenceNameField(), name);
    return sheet;
}

}

// "Probe Event One" is created by App Store Connect only after the create's
// deadline: the sheet says what it waits for, that the event isn't there
// yet (its button off meanwhile: a press sends nothing), then takes the event
// up once a read lists it; one POST. Closed with Escape, the list shows it.
TEST_F(EventsScreen, ACreateMadeAfterItsDeadlineIsTakenUpOnceItIsListed) {
    UnansweredWaits reading(20, std::chrono::milliseconds(40));   // more than the test needs: it makes the write between two reads
    HeldCreate create(asc);
    auto &screen = open();
    auto *sheet = newEventSheet(screen, QStringLiteral("Probe Event One"));
    ASSERT_TRUE(sheet);
    auto *identity = qobject_cast<EventIdentityTab *>(sheet->currentTab());
    ASSERT_TRUE(identity);
    identity->saveButton()->click();
    EXPECT_EQ(sheet->statusText(), "Creating your event\u2026 App Store Connect may take up to 30 seconds to answer.");
    const QString notYet = "Your event isn't there yet: App Store Connect didn't answer in time, and it isn't listed yet. It may still be "
                           "making the change; reading again in 1 second.";
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->statusText() == notYet; }, patientMs)) << sheet->statusText().toStdString();
    EXPECT_FALSE(identity->saveButton()->isEnabled());
    awaitSync(sheet->model().saveIdentity());   // a press in between
    *create.made = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().eventID().has_value(); }, patientMs));
    EXPECT_EQ(sheet->model().eventID(), "ev9");
    EXPECT_EQ(sheet->statusText(), "Your event was created: App Store Connect didn't answer in time, but it is listed now. This sheet goes on "
                                   "with it: add a localization and event images.");
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.sheet(); }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.countText() == "3" && !screen.model().isLoading(); }, patientMs));
}

// The create isn't listed after the quick reads: the sheet says App Store
// Connect doesn't show it yet, and it is watched. Closed with the window's ✕ and opened anew,
// the same name pressed again reads first: App Store Connect has made it
// since, so the sheet takes it up and sends nothing. An answered create shows
// in the list at once, however its sheet is closed.
TEST_F(EventsScreen, ACreateNotFoundIsReadFirstWhenPressedAgainEvenFromANewSheet) {
    UnansweredWaits reading(2, std::chrono::milliseconds(5));
    HeldCreate create(asc);
    auto &screen = open();
    auto *sheet = newEventSheet(screen, QStringLiteral("Probe Event One"));
    ASSERT_TRUE(sheet);
    qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton()->click();
    const QString notMade = notShownYet(QStringLiteral("your event \u201cProbe Event One\u201d in Focus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return says(sheet->statusText(), notMade) && !sheet->model().isWorking(); }, patientMs))
        << sheet->statusText().toStdString();
    EXPECT_FALSE(sheet->model().eventID());
    sheet->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.sheet(); }, patientMs));

    *create.made = true;
    sheet = newEventSheet(screen, QStringLiteral("Probe Event One"));
    ASSERT_TRUE(sheet);
    qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().eventID().has_value() && !sheet->model().isWorking(); }, patientMs));
    EXPECT_EQ(sheet->model().eventID(), "ev9");
    // Said as the first attempt's answer went: it timed out.
    EXPECT_EQ(sheet->statusText(), "Your event was created: App Store Connect didn't answer in time, but it is listed now. This sheet goes on with "
                                   "it: add a localization and event images.");
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
    sheet->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.sheet(); }, patientMs));

    // Answered: listed behind the sheet at once, and still after the ✕.
    asc.on("POST", "/v1/appEvents", created("appEvents", "ev10"));
    asc.on("GET", "/v1/appEvents/ev10/localizations", list("appEventLocalizations", {}));
    asc.onHandler("GET", "/v1/apps/app1/appEvents", [](const FakeServer::Request &) {
        return list("appEvents", {{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")}, {"ev2", QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}}},
                                  {"ev9", event("Probe Event One", "DRAFT")}, {"ev10", event("Probe Event Two", "DRAFT")}});
    });
    sheet = newEventSheet(screen, QStringLiteral("Probe Event Two"));
    ASSERT_TRUE(sheet);
    qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.countText() == "4" && !screen.model().isLoading(); }, patientMs));
    EXPECT_TRUE(sheet->isVisible());
    sheet->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.sheet(); }, patientMs));
    EXPECT_EQ(screen.countText(), "4");
}

// The sheet is closed while its create is read back, and the screen is left
// and opened anew: the create is still one not known to be made, so the same
// name pressed again reads first and takes up the event made since.
TEST_F(EventsScreen, ACreateLeftWhileItSettlesIsReadFirstOnTheNextVisit) {
    UnansweredWaits reading(20, std::chrono::milliseconds(50));
    HeldCreate create(asc);
    auto *sheet = newEventSheet(open(), QStringLiteral("Probe Event One"));
    ASSERT_TRUE(sheet);
    qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->statusText().startsWith("Your event isn't there yet"); }, patientMs));
    QTest::keyClick(sheet, Qt::Key_Escape);
    auto &screen = open();   // the screen is built anew on the next visit
    *create.made = true;
    sheet = newEventSheet(screen, QStringLiteral("Probe Event One"));
    ASSERT_TRUE(sheet);
    qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().eventID().has_value() && !sheet->model().isWorking(); }, patientMs));
    EXPECT_EQ(sheet->model().eventID(), "ev9");
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
}

// The sheet is closed with Escape while its create still waits for an answer:
// the create is kept all the same. A new sheet's create of the same name reads
// first, finds nothing yet and asks; No sends nothing. Once App Store Connect
// makes it, the watch finds it and the open sheet goes on with it. One POST.
TEST_F(EventsScreen, ACreateWhoseSheetClosedDuringTheWaitIsAskedAboutFromANewSheet) {
    UnansweredWaits reading(2, std::chrono::milliseconds(5), std::chrono::minutes(10), std::chrono::milliseconds(20));
    resend.yes = false;
    HeldCreate create(asc);
    auto &screen = open();
    auto *sheet = newEventSheet(screen, QStringLiteral("Probe Event One"));
    ASSERT_TRUE(sheet);
    qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(asc, "POST", "/v1/appEvents").size() == 1; }, patientMs));
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.sheet(); }, patientMs));
    const QString account = UnansweredWrite::accountOf(asc.url(), testCredentials().accountID());
    const QString key = QStringLiteral("create:app1\nProbe Event One");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return UnansweredWrite::Writes::instance().watchOf(account, key).state == UnansweredWrite::Watch::State::watching; }, patientMs));

    sheet = newEventSheet(screen, QStringLiteral("Probe Event One"));
    ASSERT_TRUE(sheet);
    // Until it would send, the press only reads, and its button says so (not "Saving…").
    auto *save = qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton();
    QString buttonWhileAsked;
    const UnansweredWrite::Ask answers = UnansweredWrite::ask();
    UnansweredWrite::setAsk([&](UnansweredWrite::Question question) {
        buttonWhileAsked = save->text();
        return answers(std::move(question));
    });
    save->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->model().isWorking(); }, patientMs));
    UnansweredWrite::setAsk(answers);
    EXPECT_EQ(buttonWhileAsked, UnansweredWrite::readingLabel());
    EXPECT_EQ(save->text(), QStringLiteral("Create draft event"));
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, "App Store Connect never confirmed your first attempt to create the event \u201cProbe Event One\u201d in Focus. If it "
                                         "still arrives, you'll have two. Send it again?");
    EXPECT_EQ(sheet->statusText(), "Nothing was sent: your first attempt to create the event \u201cProbe Event One\u201d in Focus may still arrive.");
    EXPECT_FALSE(sheet->model().eventID());
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);

    *create.made = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().eventID().has_value(); }, patientMs));
    EXPECT_EQ(sheet->model().eventID(), "ev9");
    EXPECT_EQ(UnansweredWrite::Writes::instance().watchOf(account, key).state, UnansweredWrite::Watch::State::found);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
}

// A create App Store Connect makes only after the quick reads, its sheet
// closed with ✕ once it said App Store Connect doesn't show it yet: the list
// read on the close doesn't hold it. The watch's later read finds it, and the
// list shows it without a reload asked for, once. One POST.
TEST_F(EventsScreen, ACreateTheWatchFindsAfterItsSheetClosedAppearsInTheList) {
    UnansweredWaits reading(2, std::chrono::milliseconds(5), std::chrono::minutes(10), std::chrono::milliseconds(50));
    HeldCreate create(asc);
    auto &screen = open();
    auto *sheet = newEventSheet(screen, QStringLiteral("Probe Event One"));
    ASSERT_TRUE(sheet);
    qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return says(sheet->statusText(), notShownYet(QStringLiteral("your event \u201cProbe Event One\u201d in Focus"))) && !sheet->model().isWorking(); },
                                patientMs))
        << sheet->statusText().toStdString();
    sheet->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.sheet() && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(screen.countText(), "2");

    *create.made = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.countText() == "3" && !screen.model().isLoading(); }, patientMs)) << screen.countText().toStdString();
    QStringList names;
    for (const auto &event : screen.model().events()) names.append(event.referenceName);
    EXPECT_EQ(names.count(QStringLiteral("Probe Event One")), 1);
    const QString account = UnansweredWrite::accountOf(asc.url(), testCredentials().accountID());
    EXPECT_EQ(UnansweredWrite::Writes::instance().watchOf(account, QStringLiteral("create:app1\nProbe Event One")).state,
              UnansweredWrite::Watch::State::found);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
}

// An event named in 2,000 characters whose create went unanswered: at 960×600
// the list's line and a new sheet's "Nothing was sent" name it cut in the
// middle, with its app after it, a few lines long; the events under the line
// stay in view.
TEST_F(EventsScreen, AnEventNamedInThousandsOfCharactersKeepsItsLinesAFewLinesLong) {
    UnansweredWaits reading(1, std::chrono::milliseconds(5), std::chrono::minutes(10), std::chrono::minutes(10));
    resend.yes = false;
    const QString name = QStringLiteral("Grand summer celebration").repeated(80) + QStringLiteral(" and more");
    HeldCreate create(asc);
    auto &screen = open();
    screen.resize(960, 600);
    auto *sheet = newEventSheet(screen, name);
    ASSERT_TRUE(sheet);
    qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(asc, "POST", "/v1/appEvents").size() == 1; }, patientMs));
    QTest::keyClick(sheet, Qt::Key_Escape);
    const QString account = UnansweredWrite::accountOf(asc.url(), testCredentials().accountID());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return UnansweredWrite::Writes::instance().watchOf(account, QStringLiteral("create:app1\n") + name).state == UnansweredWrite::Watch::State::watching; },
        patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.statusText().contains(QStringLiteral("\u201d in Focus yet")); }, patientMs))
        << screen.statusText().toStdString();
    const auto bounded = [](const QString &line) {
        return line.size() < 400 && line.contains(QStringLiteral("\u201cGrand summer celebration")) && line.contains(QStringLiteral("\u2026")) &&
               line.contains(QStringLiteral(" and more\u201d in Focus"));
    };
    EXPECT_TRUE(bounded(screen.statusText())) << screen.statusText().toStdString();
    QLabel *row = nullptr;
    for (auto *label : screen.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Summer Cup")) row = label;
    ASSERT_NE(row, nullptr);
    QApplication::processEvents();
    EXPECT_LE(row->mapTo(&screen, QPoint(0, row->height())).y(), screen.height()) << "the events went below the window";

    sheet = newEventSheet(screen, name);
    ASSERT_TRUE(sheet);
    qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->statusText().startsWith(QStringLiteral("Nothing was sent")); }, patientMs))
        << sheet->statusText().toStdString();
    EXPECT_TRUE(bounded(sheet->statusText())) << sheet->statusText().toStdString();
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
}

// An event's identity save App Store Connect makes after its deadline: the
// list's Delete of that event is off while the save is read back and watched
// (the other event's stays on), and on again once a read shows it saved.
TEST_F(EventsScreen, AnEventsDeleteIsOffWhileItsIdentitySaveSettles) {
    UnansweredWaits reading(2, std::chrono::milliseconds(5), std::chrono::minutes(10), std::chrono::milliseconds(20));
    auto saved = std::make_shared<std::atomic<bool>>(false);
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = noContent();
    held.gate = gate;
    asc.on("PATCH", "/v1/appEvents/ev1", held);
    asc.onHandler("GET", "/v1/apps/app1/appEvents", [saved](const FakeServer::Request &) {
        return list("appEvents", {{"ev1", event(*saved ? "Summer Cup 2" : "Summer Cup", "WAITING_FOR_REVIEW")},
                                  {"ev2", QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}}}});
    });
    auto &screen = open();
    EventSheetModel model("app1", "Focus", screen.model().events().first(), store, asc.url(), clock);
    ASCService::Limits limits;
    limits.writeDeadline = heldWriteDeadline;
    model.service().setLimits(limits);
    model.referenceName = QStringLiteral("Summer Cup 2");
    EXPECT_TRUE(screen.model().canDelete("ev1"));
    awaitSync(model.saveIdentity());
    EXPECT_TRUE(says(model.status(), notShownYet(QStringLiteral("your changes to the event \u201cSummer Cup\u201d in Focus")))) << model.status().value_or(QString()).toStdString();
    EXPECT_FALSE(screen.model().canDelete("ev1"));
    EXPECT_TRUE(screen.model().canDelete("ev2"));
    settleEvents();
    EXPECT_FALSE(screen.deleteButtons().at(0)->isEnabled());
    EXPECT_TRUE(screen.deleteButtons().at(1)->isEnabled());
    awaitSync(screen.model().deleteEvent(screen.model().events().first()));   // a press meanwhile sends nothing
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/appEvents/ev1").isEmpty());

    *saved = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().canDelete("ev1"); }, patientMs));
    settleEvents();
    EXPECT_TRUE(screen.deleteButtons().at(0)->isEnabled());
    EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appEvents/ev1").size(), 1);
    gate->open();
}

// A delete App Store Connect makes after its deadline: the row's delete is off
// while the list is read again, the line says the event isn't deleted yet,
// and settles once a read no longer lists it; one DELETE.
TEST_F(EventsScreen, ADeleteMadeAfterItsDeadlineIsReadAgainUntilTheEventIsGone) {
    UnansweredWaits reading(20, std::chrono::milliseconds(40));   // more than the test needs: it makes the write between two reads
    auto gone = std::make_shared<std::atomic<bool>>(false);
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = noContent();
    held.gate = gate;
    asc.on("DELETE", "/v1/appEvents/ev1", held);
    asc.onHandler("GET", "/v1/apps/app1/appEvents", [gone](const FakeServer::Request &) {
        QList<QPair<QString, QJsonObject>> events{{"ev2", QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}}}};
        if (!*gone) events.prepend({"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")});
        return list("appEvents", events);
    });
    auto &screen = open();
    ASCService::Limits limits;
    limits.writeDeadline = heldWriteDeadline;
    screen.model().service().setLimits(limits);
    screen.deleteButtons().first()->click();
    button(confirmation(screen), "Delete")->click();
    // Each line names the event of the list it is about, and its app.
    EXPECT_EQ(screen.statusText(), "Deleting the event \u201cSummer Cup\u201d in Focus\u2026 App Store Connect may take up to 30 seconds to answer.");
    const QString notYet = "The event \u201cSummer Cup\u201d in Focus isn't deleted yet: App Store Connect didn't answer in time, and it is still listed. It may still be "
                           "making the change; reading again in 1 second.";
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.statusText() == notYet; }, patientMs)) << screen.statusText().toStdString();
    settleEvents();
    EXPECT_FALSE(screen.deleteButtons().first()->isEnabled());
    *gone = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.statusText().contains(" was deleted"); }, patientMs));
    EXPECT_EQ(screen.statusText(), "The event \u201cSummer Cup\u201d in Focus was deleted: App Store Connect didn't answer in time, but it isn't listed now.");
    EXPECT_EQ(screen.countText(), "1");
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEvents/ev1").size(), 1);
    gate->open();
}

// A localization saved as "Name One" is changed to "Name Two", and the save
// drops unapplied: the card keeps "Name Two" as an edit not saved (its note
// says what App Store Connect holds), and Save sends it again.
TEST_F(EventsScreen, ALocalizationSaveDroppedUnappliedStaysInTheCardAsUnsaved) {
    const auto held = [](const QString &name) {
        return list("appEventLocalizations", {{"loc1", {{"locale", "en-US"}, {"name", name}, {"shortDescription", "Short"}}}});
    };
    asc.on("GET", "/v1/appEvents/ev2/localizations", held("Name One"));
    asc.on("PATCH", "/v1/appEventLocalizations/loc1", QList<FakeServer::Response>{FakeServer::hungUp(), noContent()});
    auto &screen = open();
    screen.openSheet(screen.model().events().at(1));
    auto *sheet = screen.sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().localizations().size() == 1; }, patientMs));
    sheet->tabButton(EventVocabulary::Tab::localizations)->click();
    auto *tab = qobject_cast<EventLocalizationsTab *>(sheet->currentTab());
    ASSERT_TRUE(tab);
    ASSERT_EQ(tab->cards().size(), 1);
    auto *card = tab->cards().first();
    ASSERT_EQ(card->nameField()->text(), "Name One");
    card->nameField()->setText("Name Two");
    card->saveButton()->click();
    const QString notSaved = notShownYet(QStringLiteral("your texts for the locale en-US of the event \u201c""Bare\u201d in Focus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return says(sheet->statusText(), notSaved) && card->saveButton()->isEnabled(); }, patientMs))
        << sheet->statusText().toStdString();
    ASSERT_EQ(tab->cards().size(), 1);
    EXPECT_EQ(tab->cards().first(), card);
    EXPECT_EQ(card->nameField()->text(), "Name Two");
    EXPECT_EQ(card->notSavedNote(), "Not saved: App Store Connect holds the name \u201CName One\u201D.");
    EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appEventLocalizations/loc1").size(), 1);

    // Sent again, it is read first and once more after the yes (still "Name One"), then sent and saved: the note goes.
    asc.on("GET", "/v1/appEvents/ev2/localizations", QList<FakeServer::Response>{held("Name One"), held("Name One"), held("Name Two")});
    card->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(asc, "PATCH", "/v1/appEventLocalizations/loc1").size() == 2 && card->saveButton()->isEnabled(); },
                                patientMs));
    EXPECT_EQ(card->notSavedNote(), QString());
    EXPECT_EQ(card->nameField()->text(), "Name Two");
    EXPECT_EQ(sheet->statusText(), QString());   // nothing says it wasn't saved any more
}

// A submission whose answer never came: the sheet reads the event back, and
// once App Store Connect holds it as waiting for review its chip says so and
// "Submit for review" is offered no more.
TEST_F(EventsScreen, AnUnansweredSubmissionShowsTheStateReadBackAndOffersNoSecondSubmit) {
    asc.on("GET", "/v1/appEvents/ev2/localizations", list("appEventLocalizations", {}));
    asc.on("GET", "/v1/apps/app1/reviewSubmissions", list(QStringLiteral("reviewSubmissions"), {}));
    asc.on("POST", "/v1/reviewSubmissions", created("reviewSubmissions", "rs1"));
    asc.on("POST", "/v1/reviewSubmissionItems", FakeServer::hungUp());
    auto &screen = open();
    asc.on("GET", "/v1/apps/app1/appEvents", list("appEvents", {{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")},
                                                                {"ev2", QJsonObject{{"referenceName", "Bare"}, {"eventState", "WAITING_FOR_REVIEW"}}}}));
    screen.openSheet(screen.model().events().at(1));
    auto *sheet = screen.sheet();
    ASSERT_TRUE(sheet);
    const auto chip = [&] { return sheet->findChild<QLabel *>(QStringLiteral("stateChip")); };
    ASSERT_TRUE(chip());
    EXPECT_EQ(chip()->text(), "DRAFT");
    ASSERT_TRUE(sheet->stateActionButton());
    sheet->stateActionButton()->click();
    button(confirmation(*sheet), "Submit")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->statusText().contains("its state"); }, patientMs)) << sheet->statusText().toStdString();
    EXPECT_EQ(sheet->statusText(), "The event was submitted for review: App Store Connect didn't answer, but its state is now WAITING FOR "
                                   "REVIEW.");
    EXPECT_EQ(chip()->text(), "WAITING FOR REVIEW");
    EXPECT_TRUE(sheet->stateActionButton()->isHidden());
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/reviewSubmissionItems").size(), 1);
}

// A delete whose answer never came: the list read again, every page of it,
// shows whether the event is gone, and the status says which. An event still
// listed on a later page is not taken for deleted.
TEST_F(EventsScreen, AnUnansweredDeleteIsSaidAsTheListReadAgainShowsIt) {
    using Events = QList<QPair<QString, QJsonObject>>;
    const auto bare = QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}};
    const auto summer = event("Summer Cup", "WAITING_FOR_REVIEW");
    struct Case {
        const char *name;
        Events firstPage;
        Events secondPage;   // none: the list ends on the first page
        QString count;
        QString status;
    };
    const Case cases[] = {
        {"applied", {{"ev2", bare}}, {}, "1", "The event \u201cSummer Cup\u201d in Focus was deleted: App Store Connect didn't answer, but it isn't listed now."},
        {"not applied", {{"ev1", summer}, {"ev2", bare}}, {}, "2", notShownYet(QStringLiteral("the delete of the event \u201CSummer Cup\u201D in Focus"))},
        {"not applied, listed on the second page", {{"ev2", bare}}, {{"ev1", summer}}, "2",
         notShownYet(QStringLiteral("the delete of the event \u201CSummer Cup\u201D in Focus"))},
    };
    asc.on("DELETE", "/v1/appEvents/ev1", FakeServer::hungUp());
    const QString next = asc.url().toString() + QStringLiteral("/v1/apps/app1/appEvents?limit=200&cursor=2");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        const FakeServer::Response before = list("appEvents", {{"ev1", summer}, {"ev2", bare}});
        asc.onHandler("GET", "/v1/apps/app1/appEvents", [before](const FakeServer::Request &) { return before; });
        asc.clear();
        auto &screen = open();
        asc.onHandler("GET", "/v1/apps/app1/appEvents", [c, next](const FakeServer::Request &request) {
            const bool second = request.query.contains("cursor=2");
            QJsonArray data;
            for (const auto &[id, attributes] : second ? c.secondPage : c.firstPage) data.append(resource(QStringLiteral("appEvents"), id, attributes));
            QJsonObject body{{"data", data}};
            if (!second && !c.secondPage.isEmpty()) body.insert(QStringLiteral("links"), QJsonObject{{"self", "x"}, {"next", next}});
            return document(body);
        });
        screen.deleteButtons().first()->click();
        button(confirmation(screen), "Delete")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return says(screen.statusText(), c.status) && !screen.model().isLoading(); }, patientMs))
            << screen.statusText().toStdString();
        EXPECT_EQ(screen.countText(), c.count);
        EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEvents/ev1").size(), 1);
        EXPECT_FALSE(screen.model().isDeleting("ev1"));
        EXPECT_FALSE(screen.model().canRetry());
    }
}

// A delete that ends after another app was picked belongs to the app it was
// sent for: nothing of it is said, nor read again, under the app shown now.
TEST_F(EventsScreen, ADeleteThatEndsAfterAnotherAppWasPickedSaysNothingUnderIt) {
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response held = FakeServer::hungUp();
    held.gate = gate;
    asc.on("DELETE", "/v1/appEvents/ev1", held);
    auto &screen = open();
    screen.deleteButtons().first()->click();
    button(confirmation(screen), "Delete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    pick(screen, "app2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.showsEmptyState() && !screen.model().isLoading(); }, patientMs));
    asc.clear();
    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isDeleting("ev1"); }, patientMs));
    settleEvents();
    EXPECT_FALSE(screen.model().isLoading());
    EXPECT_EQ(screen.statusText(), QString());
    EXPECT_TRUE(requestsTo(asc, "GET", "/v1/apps/app2/appEvents").isEmpty());
    EXPECT_TRUE(screen.showsEmptyState());
}

TEST_F(EventsScreen, WithoutCredentialsOnlyTheWarningShowsAndNothingIsSent) {
    store.setCredentials(ASCCredentials{});
    view = std::make_unique<AppEventsView>(store, asc.url(), clock);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->showsCredentialsWarning(); }, patientMs));
    settleEvents();
    EXPECT_EQ(asc.count(), 0);
}

TEST_F(EventsScreen, AnotherAppNeverListsNorOpensThePreviousAppsEvents) {
    // The previous app's answer comes late: after the new app's list, or after the new app's load failed.
    struct Case {
        const char *name;
        FakeServer::Response newApp;
    };
    const QList<Case> cases{
        {"new list first", list("appEvents", {{"ev9", event("Winter Cup", "DRAFT")}})},
        {"new load failed", failure(500, R"({"errors":[{"status":"500","title":"Down"}]})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Gate>();
        const std::shared_ptr<void> opensAtTheEnd(nullptr, [gate](void *) { gate->release(); });   // even when a check stops the case
        QList<QPair<QString, QJsonObject>> oldEvents;   // a long list, so a late one is hard to miss
        for (int i = 0; i < 300; ++i) oldEvents.append({QStringLiteral("old%1").arg(i), event(QStringLiteral("Old %1").arg(i), "DRAFT")});
        const auto oldList = list("appEvents", oldEvents);
        asc.onHandler("GET", "/v1/apps/app1/appEvents", [gate, oldList](const FakeServer::Request &) {
            gate->pass();
            return oldList;
        });
        asc.on("GET", "/v1/apps/app2/appEvents", c.newApp);
        view = std::make_unique<AppEventsView>(store, asc.url(), clock);
        view->resize(1000, 900);
        view->show();
        auto &screen = *view;
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().events().size() == 300 && !screen.model().isLoading(); }, patientMs));
        const auto oldEvent = screen.model().events().first();

        // The old app's list is asked for again (as Refresh does) and held back; meanwhile the user picks the other app.
        gate->close();
        auto oldLoad = screen.model().reload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->heldCount() == 1; }, patientMs));
        pick(screen, QStringLiteral("app2"));
        // At once: no row of the old app, no count, no empty state, and its event opens nothing.
        EXPECT_TRUE(screen.model().events().isEmpty());
        EXPECT_EQ(screen.countText(), "\u2014");
        EXPECT_FALSE(screen.showsEmptyState());
        screen.openSheet(oldEvent);
        EXPECT_FALSE(screen.sheet());

        // The new app's answer, then the old one's.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading(); }, patientMs));
        gate->release();
        awaitSync(std::move(oldLoad));
        QCoreApplication::processEvents();
        EXPECT_EQ(screen.model().selectedAppID(), QStringLiteral("app2"));
        if (c.newApp.status != 200) {
            EXPECT_TRUE(screen.model().events().isEmpty());
            EXPECT_FALSE(screen.model().eventsAppID());
            EXPECT_TRUE(screen.statusText().startsWith("Couldn't load events: App Store Connect answered HTTP 500 (Internal Server Error)")) << screen.statusText().toStdString();
            EXPECT_TRUE(screen.retryButton()->isVisibleTo(&screen));
            EXPECT_TRUE(screen.refreshButton()->isEnabled());
            EXPECT_EQ(screen.refreshButton()->text(), "Refresh");
            EXPECT_EQ(screen.countText(), "\u2014");
            EXPECT_FALSE(screen.showsEmptyState());
            EXPECT_TRUE(screen.openButtons().isEmpty());
        } else {
            ASSERT_EQ(screen.model().events().size(), 1);
            EXPECT_EQ(screen.model().events().first().id, "ev9");
            EXPECT_EQ(screen.model().eventsAppID(), QStringLiteral("app2"));
            ASSERT_EQ(screen.openButtons().size(), 1);
            screen.openButtons().first()->click();
            ASSERT_TRUE(screen.sheet());
            EXPECT_EQ(screen.sheet()->model().appID(), "app2");
            EXPECT_EQ(screen.sheet()->model().eventID(), QStringLiteral("ev9"));
            screen.sheet()->close();
        }
        view.reset();
    }
}

TEST_F(EventsScreen, AFailedLoadEndsLoadingAndOffersARetry) {
    struct Case {
        const char *name;
        QByteArray path;                   // the request that fails once
        const char *status;                // the start of the status line
        bool retryWithRefresh;
    };
    const QList<Case> cases{
        {"apps, Retry", "/v1/apps", "Couldn't load apps: App Store Connect answered HTTP 503 (Service Unavailable)", false},
        {"apps, Refresh", "/v1/apps", "Couldn't load apps: App Store Connect answered HTTP 503 (Service Unavailable)", true},
        {"events, Retry", "/v1/apps/app1/appEvents", "Couldn't load events: App Store Connect answered HTTP 503 (Service Unavailable)", false},
        {"events, Refresh", "/v1/apps/app1/appEvents", "Couldn't load events: App Store Connect answered HTTP 503 (Service Unavailable)", true},
    };
    const auto apps = list(QStringLiteral("apps"), {{"app1", {{"name", "Focus"}, {"bundleId", "com.example.focus"}, {"sku", "F"}, {"primaryLocale", "en-US"}}}});
    const auto events = list("appEvents", {{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        asc.on("GET", "/v1/apps", apps);
        asc.on("GET", "/v1/apps/app1/appEvents", events);
        asc.on("GET", c.path, QList<FakeServer::Response>{failure(503, R"({"errors":[{"status":"503"}]})"), c.path == "/v1/apps" ? apps : events});
        ASCService::forgetAppLists();   // each case's visit comes long after the one before
        view = std::make_unique<AppEventsView>(store, asc.url(), clock);
        view->resize(1000, 900);
        view->show();
        auto &screen = *view;
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.statusText().startsWith(c.status); }, patientMs)) << screen.statusText().toStdString();
        // No endless "Loading…": the picker and the button say where things stand, and a retry is at hand.
        EXPECT_NE(screen.appPicker()->currentText(), "Loading\u2026");
        EXPECT_EQ(screen.refreshButton()->text(), "Refresh");
        EXPECT_TRUE(screen.refreshButton()->isEnabled());
        EXPECT_TRUE(screen.retryButton()->isVisibleTo(&screen));
        EXPECT_FALSE(screen.showsEmptyState());   // nothing says the app has no events
        Screenshot::capture(screen, QStringLiteral("app-events-failed-%1").arg(c.path == "/v1/apps" ? "apps" : "events"));

        (c.retryWithRefresh ? screen.refreshButton() : screen.retryButton())->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().events().size() == 1 && !screen.model().isLoading(); }, patientMs));
        EXPECT_EQ(screen.appPicker()->currentText(), "Focus");
        EXPECT_TRUE(screen.statusText().isEmpty());
        EXPECT_EQ(screen.countText(), "1");
        view.reset();
        asc.clear();
    }
}

// A create App Store Connect makes after the quick reads but while it is
// watched: the line says it doesn't show it yet; a press in between reads,
// asks, and No sends nothing; then the watch finds it, the open sheet goes on
// with it and the list shows it. One POST in all.
TEST_F(EventsScreen, ACreateMadeLateIsTakenUpByTheWatchAndNeverSentTwiceUnasked) {
    UnansweredWaits reading(2, std::chrono::milliseconds(5), std::chrono::minutes(10), std::chrono::milliseconds(100));
    HeldCreate create(asc);
    auto &screen = open();
    auto *sheet = newEventSheet(screen, QStringLiteral("Probe Event One"));
    ASSERT_TRUE(sheet);
    auto *save = qobject_cast<EventIdentityTab *>(sheet->currentTab())->saveButton();
    save->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return says(sheet->statusText(), notShownYet(QStringLiteral("your event \u201cProbe Event One\u201d in Focus"))) && !sheet->model().isWorking(); },
                                patientMs))
        << sheet->statusText().toStdString();

    resend.yes = false;
    save->click();
    const QString notSent = UnansweredWrite::notSentAgainText(QStringLiteral("create the event \u201CProbe Event One\u201D in Focus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->statusText() == notSent && !sheet->model().isWorking(); }, patientMs))
        << sheet->statusText().toStdString();
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, "App Store Connect never confirmed your first attempt to create the event \u201CProbe Event One\u201D in Focus. If it still "
                                         "arrives, you'll have two. Send it again?");
    EXPECT_FALSE(sheet->model().eventID());

    *create.made = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().eventID() == QStringLiteral("ev9"); }, patientMs)) << sheet->statusText().toStdString();
    EXPECT_TRUE(sheet->statusText().startsWith("Your event was created")) << sheet->statusText().toStdString();
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.sheet(); }, patientMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.countText() == "3" && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appEvents").size(), 1);
}

// Deletes App Store Connect didn't confirm are said by the list opened later,
// as their own lines name them: one kept from before a start, one watched;
// nothing of them under another app, and both again when the app is picked
// back. The watch finding the second updates the line and the list. One
// DELETE each.
TEST_F(EventsScreen, HeldDeletesAreSaidByTheListOpenedLaterAndFollowTheWatch) {
    UnansweredWaits reading(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::milliseconds(20));
    auto gone = std::make_shared<std::atomic<bool>>(false);   // "Bare" deleted at last
    asc.on("DELETE", "/v1/appEvents/ev1", FakeServer::hungUp());
    asc.on("DELETE", "/v1/appEvents/ev2", FakeServer::hungUp());
    asc.onHandler("GET", "/v1/apps/app1/appEvents", [gone](const FakeServer::Request &) {
        QList<QPair<QString, QJsonObject>> events{{"ev1", event("Summer Cup", "WAITING_FOR_REVIEW")}};
        if (!*gone) events.append({"ev2", QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}}});
        return list("appEvents", events);
    });
    const auto deleteRow = [&](AppEventsView &screen, int row, const QString &what) {
        screen.deleteButtons().at(row)->click();
        button(confirmation(screen), "Delete")->click();
        const QString eventID = QStringLiteral("ev%1").arg(row + 1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return says(screen.statusText(), notShownYet(what)) && !screen.model().isDeleting(eventID); }, patientMs))
            << screen.statusText().toStdString();
    };
    deleteRow(open(), 0, QStringLiteral("the delete of the event \u201cSummer Cup\u201d in Focus"));
    view.reset();
    EXPECT_TRUE(relaunchWrites().isEmpty());
    deleteRow(open(), 1, QStringLiteral("the delete of the event \u201c""Bare\u201d in Focus"));
    view.reset();

    auto &screen = open();
    const QString remembered = QStringLiteral("App Store Connect didn't show the delete of the event \u201cSummer Cup\u201d in Focus before Tolvaren last closed; the next "
                                              "press reads first and asks before sending it again.");
    const QString watched = remembered + QStringLiteral("\nApp Store Connect doesn't show the delete of the event \u201c""Bare\u201d in Focus yet; it may still appear. "
                                                        "Tolvaren keeps looking until HH:MM.");
    EXPECT_EQ(untimed(screen.statusText()), watched);
    Screenshot::capture(screen, QStringLiteral("events-held-deletes"));
    pick(screen, "app2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().eventsAppID() == QStringLiteral("app2") && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(screen.statusText(), QString());
    pick(screen, "app1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().eventsAppID() == QStringLiteral("app1") && !screen.model().isLoading(); }, patientMs));
    EXPECT_EQ(untimed(screen.statusText()), watched);

    *gone = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.countText() == "1" && !screen.model().isLoading(); }, patientMs)) << screen.countText().toStdString();
    EXPECT_EQ(screen.statusText(), remembered + QStringLiteral("\nApp Store Connect shows the delete of the event \u201c""Bare\u201d in Focus now."));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEvents/ev1").size(), 1);
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEvents/ev2").size(), 1);
}

// Remembered deletes the list as read shows made are said found with the
// writes still held, five lines at most together: the found ones first, then
// one line counting the found ones past them and one the held ones.
TEST_F(EventsScreen, FoundAndHeldDeletesShareTheLinesCap) {
    auto &writes = UnansweredWrite::Writes::instance();
    const QString account = UnansweredWrite::accountOf(asc.url(), testCredentials().accountID());
    const int gone = UnansweredWrite::heldLinesShown + 2;
    QList<QPair<QString, QString>> deleted;
    for (int i = 1; i <= gone; ++i) deleted.append({QStringLiteral("old%1").arg(i), QStringLiteral("Old %1").arg(i)});
    deleted.append({QStringLiteral("ev1"), QStringLiteral("Summer Cup")});   // still listed: held
    rememberDeletes(account, QStringLiteral("delete-event:"), QStringLiteral("the event"), QStringLiteral("in Focus"), deleted);

    auto &screen = open();
    const QStringList lines = screen.statusText().split(u'\n');
    ASSERT_EQ(lines.size(), UnansweredWrite::heldLinesShown + 2) << screen.statusText().toStdString();
    for (int i = 0; i < UnansweredWrite::heldLinesShown; ++i)
        EXPECT_TRUE(lines.at(i).startsWith(QStringLiteral("App Store Connect shows the delete of the event \u201cOld "))) << lines.at(i).toStdString();
    EXPECT_EQ(lines.at(UnansweredWrite::heldLinesShown), QStringLiteral("\u2026and 2 more writes App Store Connect shows made now."));
    EXPECT_EQ(lines.last(), QStringLiteral("\u2026and 1 more write App Store Connect hasn't confirmed."));
    for (int i = 1; i <= gone; ++i)
        EXPECT_EQ(writes.watchOf(account, QStringLiteral("delete-event:old%1").arg(i)).state, UnansweredWrite::Watch::State::found);
    EXPECT_TRUE(writes.unconfirmed(account, QStringLiteral("delete-event:ev1")));
}

// At the foot of a sheet no taller than the smallest window, "Create draft
// event" pressed: the line that says the event is being created shows under
// the page, and the button stays whole in view above it, not half under it.
TEST_F(EventsScreen, TheSheetsLineLeavesThePressedSaveButtonInView) {
    auto slow = created("appEvents", "ev9");
    slow.delay = std::chrono::milliseconds(300);
    asc.on("POST", "/v1/appEvents", slow);
    asc.on("GET", "/v1/appEvents/ev9/localizations", list("appEventLocalizations", {}));
    auto &screen = open();
    screen.newEventButton()->click();
    auto *sheet = screen.sheet();
    ASSERT_TRUE(sheet);
    sheet->setMinimumSize(0, 0);
    sheet->resize(820, 520);
    settleEvents();
    auto *identity = qobject_cast<EventIdentityTab *>(sheet->currentTab());
    ASSERT_TRUE(identity);
    QTest::keyClicks(identity->referenceNameField(), QStringLiteral("Summer"));
    auto *page = sheet->findChild<QScrollArea *>();
    ASSERT_TRUE(page);
    page->ensureWidgetVisible(identity->saveButton(), 0, 0);
    settleEvents();
    const auto whole = [&] {
        const QRect place(identity->saveButton()->mapTo(page->viewport(), QPoint(0, 0)), identity->saveButton()->size());
        return page->viewport()->rect().contains(place);
    };
    ASSERT_TRUE(whole());
    QTest::mouseClick(identity->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->statusText().startsWith(QStringLiteral("Creating your event")); }, patientMs));
    settleEvents();
    EXPECT_TRUE(whole()) << "the button went under the line";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->model().isWorking(); }, patientMs));
}

// The add-a-locale sheet ends under its buttons: no room, nor a window
// manager's resize handle, below Cancel and Add.
TEST(EventAddLocale, TheSheetEndsUnderItsButtons) {
    EventAddLocaleSheet sheet({QStringLiteral("en-US")});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());
    EXPECT_EQ(sheet.addButton()->geometry().bottom() + 1 + sheet.layout()->contentsMargins().bottom(), sheet.height());
}

// A deleted event of 2,000 characters is named cut in the middle, as every line
// of its delete names it: "Deleted “Grand…more”" stays a line or two long.
TEST_F(EventsScreen, ADeletedEventOfThousandsOfCharactersIsNamedCutInTheMiddle) {
    const QString name = QStringLiteral("Grand summer celebration").repeated(80) + QStringLiteral(" and more");
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    asc.onHandler("GET", "/v1/apps/app1/appEvents", [deleted, name](const FakeServer::Request &) {
        const QPair<QString, QJsonObject> bare{"ev2", QJsonObject{{"referenceName", "Bare"}, {"eventState", "DRAFT"}}};
        return *deleted ? list("appEvents", {bare}) : list("appEvents", {{"ev1", event(name, "DRAFT")}, bare});
    });
    asc.onHandler("DELETE", "/v1/appEvents/ev1", [deleted](const FakeServer::Request &) {
        *deleted = true;
        return noContent();
    });
    auto &screen = open();
    screen.deleteButtons().first()->click();
    button(confirmation(screen), "Delete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model().isLoading() && screen.statusText().startsWith(QStringLiteral("Deleted \u201c")); },
                                patientMs))
        << screen.statusText().left(200).toStdString();
    const QString line = screen.statusText();
    EXPECT_LT(line.size(), 200) << line.left(300).toStdString();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Deleted \u201cGrand summer celebration")));
    EXPECT_TRUE(line.contains(QChar(0x2026)));
    EXPECT_TRUE(line.endsWith(QStringLiteral(" and more\u201d")));
}

// Another screen reads the account's app list anew while In-App Events shows: the picker follows
// the renamed app at once, and once the shown app is gone the first listed app's events show.
TEST_F(EventsScreen, ThePickerFollowsANewerReadOfTheAppList) {
    auto &screen = open();
    const auto items = [&] { return AppPickerChecks::itemTexts(*screen.appPicker()); };
    ASSERT_EQ(items(), (QStringList{"Focus", "Tides"}));
    ASCService elsewhere(asc.url(), clock);
    const auto read = [&](const QList<QPair<QString, QJsonObject>> &apps) {
        asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), apps));
        awaitSync(elsewhere.listApps(store.credentials()));
    };
    read({{"app1", {{"name", "Focus Pro"}, {"bundleId", "com.example.focus"}}}, {"app2", {{"name", "Tides"}, {"bundleId", "com.example.tides"}}}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return items() == QStringList{"Focus Pro", "Tides"}; }, patientMs)) << items().join(u',').toStdString();
    EXPECT_EQ(screen.model().selectedAppID(), QStringLiteral("app1"));

    read({{"app2", {{"name", "Tides"}, {"bundleId", "com.example.tides"}}}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return items() == QStringList{"Tides"}; }, patientMs)) << items().join(u',').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.model().selectedAppID() == QStringLiteral("app2") && !screen.model().isLoading(); }, patientMs));
    EXPECT_TRUE(screen.model().events().isEmpty());
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 3);   // the screen's own first read and the two elsewhere
}
