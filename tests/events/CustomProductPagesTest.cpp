// The custom product pages screen: its links, the list states, copy and delete.
#include "EventsFixture.h"

#include "events/views/CustomProductPagesView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

using namespace EventsFixture;

namespace {

FakeServer::Response pages(const QList<QPair<QString, QString>> &idsAndNames) {
    QJsonArray data;
    for (const auto &[id, name] : idsAndNames) {
        QJsonObject attributes{{"visible", id == "abc"}};
        if (!name.isEmpty()) attributes.insert("name", name);
        data.append(resource("appCustomProductPages", id, attributes));
    }
    return document({{"data", data}});
}

struct PagesScreen : Account {
    std::unique_ptr<CustomProductPagesView> view;
    void TearDown() override {
        view.reset();
        Account::TearDown();
    }
    CustomProductPagesView &open() {
        view = std::make_unique<CustomProductPagesView>(store, asc.url(), clock);
        view->resize(1000, 900);
        view->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->model().loadState() != CustomProductPagesModel::LoadState::idle &&
                                                 view->model().loadState() != CustomProductPagesModel::LoadState::loading; },
                                    15000));
        return *view;
    }
};

}

TEST_F(PagesScreen, LinksStateBadgesAndLocaleCounts) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", pages({{"abc", "Spring"}, {"def", ""}}));
    auto &screen = open();
    auto &model = screen.model();
    ASSERT_EQ(model.pages().size(), 2);
    EXPECT_EQ(model.pages()[0].name, "Spring");
    EXPECT_EQ(model.pages()[1].name, "Untitled page");
    const auto page = model.pages()[0];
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.statusLine().isEmpty(); }, CustomProductPagesModel::flashMs + 2000));
}

TEST_F(PagesScreen, AHostileIdentifierMakesNoLink) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", pages({{"a b%zz", "Odd"}}));
    auto &screen = open();
    const auto page = screen.model().pages().first();
    EXPECT_FALSE(screen.model().shareURL(page));
    EXPECT_EQ(screen.copyButtons().value(0), nullptr);
}

TEST_F(PagesScreen, DeletingAsksFirstThenRefetchesAndAFailureStays) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", QList<FakeServer::Response>{pages({{"abc", "Spring"}}), pages({})});
    asc.on("DELETE", "/v1/appCustomProductPages/abc", QList<FakeServer::Response>{failure(409), noContent()});
    auto &screen = open();

    screen.deleteButtons()[0]->click();
    ASSERT_TRUE(screen.deleteConfirmation());
    EXPECT_EQ(screen.deleteConfirmation()->windowTitle(), "Delete Custom Product Page?");
    EXPECT_EQ(screen.deleteConfirmation()->text(),
              "Deletes \u201cSpring\u201d from App Store Connect. If the page has shipped versions, Apple will refuse the delete and "
              "you'll see the error. This can't be undone.");
    screen.deleteConfirmation()->reject();
    QTest::qWait(50);
    EXPECT_FALSE(screen.model().deleteTarget());
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/appCustomProductPages/abc").isEmpty());

    const auto confirmDelete = [&] {
        screen.deleteButtons()[0]->click();
        for (auto *button : screen.deleteConfirmation()->buttons())
            if (button->text() == "Delete") button->click();
    };
    confirmDelete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.model().statusIsError(); }, 10000));
    EXPECT_TRUE(screen.statusLine().startsWith("App Store Connect returned HTTP 409."));
    EXPECT_EQ(screen.listArea(), "pages");

    QTest::qWait(50);
    confirmDelete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.listArea() == "empty"; }, 10000));
    EXPECT_EQ(screen.statusLine(), "Deleted \u201cSpring\u201d");
    EXPECT_FALSE(screen.model().statusIsError());
}

TEST_F(PagesScreen, NotFoundIsAnEmptyListAndOtherFailuresShowTheErrorCard) {
    asc.on("GET", "/v1/apps/app1/appCustomProductPages", QList<FakeServer::Response>{failure(404), failure(500)});
    auto &screen = open();
    EXPECT_EQ(screen.listArea(), "empty");
    QCoro::waitFor(screen.model().reload());
    EXPECT_EQ(screen.listArea(), "error");
    EXPECT_TRUE(screen.model().loadError().startsWith("App Store Connect returned HTTP 500."));
}
