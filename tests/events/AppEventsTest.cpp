// The events list screen: loading, the rows' texts, deleting after a confirmation.
#include "EventsFixture.h"

#include "events/views/AppEventsView.h"
#include "events/views/EventDetailSheet.h"
#include "events/views/EventIdentityTab.h"
#include "events/views/EventScheduleTab.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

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
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().events().size() == 2 && !view->model().isLoading(); }, 15000));
        return *view;
    }
    // The open confirmation box of the screen, once it is up.
    QMessageBox *confirmation(QWidget &parent) {
        QMessageBox *box = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (box = parent.findChild<QMessageBox *>()) != nullptr; }, 5000));
        return box;
    }
    static QAbstractButton *button(QMessageBox *box, const QString &text) {
        for (auto *b : box->buttons())
            if (b->text().remove(QLatin1Char('&')) == text) return b;
        return nullptr;
    }
};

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
    QTest::qWait(50);   // new rows show on the next pass of the event loop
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
    QTest::qWait(50);
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/appEvents/ev1").isEmpty());

    screen.deleteButtons().first()->click();
    button(confirmation(screen), "Delete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.statusText().startsWith("Delete failed: App Store Connect returned HTTP 409."); }, 10000));
    EXPECT_EQ(screen.model().events().size(), 2);

    const int lists = int(requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size());
    screen.deleteButtons().first()->click();
    button(confirmation(screen), "Delete")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size() == lists + 1; }, 10000));
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appEvents/ev1").size(), 2);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().eventID().has_value(); }, 10000));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(asc, "GET", "/v1/apps/app1/appEvents").size() == lists + 1; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.sheet(); }, 5000));
}

TEST_F(EventsScreen, WithoutCredentialsOnlyTheWarningShowsAndNothingIsSent) {
    store.setCredentials(ASCCredentials{});
    view = std::make_unique<AppEventsView>(store, asc.url(), clock);
    view->show();
    QTest::qWait(100);
    EXPECT_TRUE(view->showsCredentialsWarning());
    EXPECT_EQ(asc.count(), 0);
}
