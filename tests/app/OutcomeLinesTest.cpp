// Every outcome line of the screens and sheets that tell how a write, a load or
// a check ended, in the real main window: each line is given the longest text
// it can carry (a failure naming two things at the length they are cut to, the
// reason App Store Connect gave, and a run without spaces as long as is shown)
// and is drawn whole, at 960 × 600 from the start and after a shrink from
// 1200 × 780: its box as tall as its text at its width, nothing round it
// cutting it off, inside the page once the page is scrolled to it.
#include "EveryToolApp.h"
#include "SignedIn.h"

#include "connect/UnicodeText.h"
#include "events/views/AppEventsView.h"
#include "events/views/CustomProductPagesView.h"
#include "launch/views/PreFlightView.h"
#include "launch/views/TestFlightView.h"
#include "listing/views/ASCSyncSheet.h"
#include "reviews/ReviewDetailModel.h"
#include "reviews/views/ReviewDetailView.h"
#include "reviews/views/ReviewsView.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/ScreenshotProject.h"
#include "studio/views/ScreenshotUploadSheet.h"
#include "support/Settle.h"
#include "support/UnansweredWaits.h"
#include "support/WholeLines.h"
#include "ui/views/OutcomeText.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// As long as a line gets: two names from outside at the length lines cut them
// to, a reason in several sentences, and the longest run without spaces shown.
QString longestLine() {
    QString name, reason, run(4000, QLatin1Char('x'));
    while (name.size() < 2000) name += QStringLiteral("Focus Timer Pro ");
    while (reason.size() < 300) reason += QStringLiteral("The request could not be completed because the resource is busy. ");
    return UnicodeText::boundedNames(QStringLiteral("Couldn't remove \u201c") + name + QStringLiteral("\u201d from \u201c") + name +
                                     QStringLiteral("\u201d: App Store Connect answered HTTP 409 (Conflict) with the code ENTITY_ERROR. ") +
                                     reason + QStringLiteral(" Request ") + run);
}

// What is cut of each outcome line under `where` given the longest text and shown
// where it stands, one after the other (each alone says its outcome, as a screen
// does), the line put back as it was afterwards. `between` runs once each line is
// raised, before its check (a shrink of the window).
QStringList cutLines(QWidget *where, int *raised, const std::function<void()> &between = {}) {
    QStringList cut;
    const auto lines = where->findChildren<OutcomeText *>();
    *raised = int(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        OutcomeText *line = lines[i];
        const QString was = line->text();
        QList<QWidget *> shown;
        line->setText(longestLine());
        for (QWidget *part = line; part && part != where; part = part->parentWidget())
            if (part->isHidden()) {
                part->setVisible(true);
                shown.append(part);
            }
        settleEvents();
        if (between) between();
        if (const QString wrong = WholeLines::cutWhenShown(line); !wrong.isEmpty()) cut.append(QStringLiteral("line %1: %2").arg(i).arg(wrong));
        line->setText(was);
        for (QWidget *part : shown) part->setVisible(false);
        settleEvents();
    }
    return cut;
}

struct Surface {
    const char *name;
    std::optional<SidebarItem> screen;                                 // shown in the window, or
    std::function<QDialog *(ObjectStore &, QWidget *window)> sheet;    // opened over it
};

}

TEST(OutcomeLines, EveryLineIsWholeAtTheNarrowestWindowFromTheStartAndAfterAShrink) {
    EveryToolApp every;
    auto app = every.launch(every.modules);
    ASSERT_TRUE(app);
    MainWindow &window = *app->mainWindow();
    ObjectStore &store = *app->store();
    auto draft = MetadataDraft::create(QStringLiteral("Focus Timer"));
    ASSERT_FALSE(store.insert(draft));
    auto project = ScreenshotProject::create(QStringLiteral("Focus Timer shots"));
    ASSERT_FALSE(store.insert(project));

    const QList<Surface> surfaces{
        {"Reviews", SidebarItem::reviews, {}},
        {"TestFlight", SidebarItem::testFlight, {}},
        {"Events", SidebarItem::appEvents, {}},
        {"Custom Product Pages", SidebarItem::customProductPages, {}},
        {"Pre-flight", SidebarItem::preflight, {}},
        {"the push sheet", std::nullopt, [&](ObjectStore &s, QWidget *parent) -> QDialog * { return new ASCSyncSheet(s, draft.id, Clock::system(), parent); }},
        {"the upload sheet", std::nullopt,
         [&](ObjectStore &s, QWidget *parent) -> QDialog * { return new ScreenshotUploadSheet(s, project.id, parent); }},
    };
    for (const Surface &surface : surfaces) {
        for (const bool shrunk : {false, true}) {
            SCOPED_TRACE(std::string(surface.name) + (shrunk ? " after a shrink from 1200x780" : " at 960x600"));
            window.resize(shrunk ? QSize(1200, 780) : MainWindow::minimumWindowSize);
            settleEvents();
            QWidget *where = nullptr;
            std::unique_ptr<QDialog> sheet;
            if (surface.screen) {
                SidebarSelectionStore::shared().setSelection(*surface.screen);
                settleEvents();
                for (QWidget *shown : {static_cast<QWidget *>(window.findChild<ReviewsView *>()), static_cast<QWidget *>(window.findChild<TestFlightView *>()),
                                       static_cast<QWidget *>(window.findChild<AppEventsView *>()),
                                       static_cast<QWidget *>(window.findChild<CustomProductPagesView *>()),
                                       static_cast<QWidget *>(window.findChild<PreFlightView *>())})
                    if (shown && shown->isVisible()) where = shown;
            } else {
                sheet.reset(surface.sheet(store, &window));
                sheet->show();
                settleEvents();
                where = sheet.get();
            }
            ASSERT_TRUE(where);
            int raised = 0;
            if (!shrunk) {
                EXPECT_EQ(cutLines(where, &raised), QStringList{});
            } else {
                // Each line raised at the usual size, then the window shrunk.
                const QSize sheetSize = sheet ? sheet->size() : QSize();
                EXPECT_EQ(cutLines(where, &raised, [&] {
                              window.resize(QSize(1200, 780));
                              if (sheet) sheet->resize(sheetSize);
                              settleEvents();
                              window.resize(MainWindow::minimumWindowSize);
                              if (sheet) sheet->resize(sheet->width() * 960 / 1200, sheet->height());
                              settleEvents();
                          }),
                          QStringList{});
                window.resize(QSize(1200, 780));
            }
            EXPECT_GT(raised, 0) << "no outcome line";
        }
    }

    // The App Store Connect tab of Settings, each of its lines at once.
    app->openSettings();
    SettingsWindow *settings = app->settingsWindow();
    ASSERT_TRUE(settings);
    settleEvents();
    int raised = 0;
    EXPECT_EQ(cutLines(settings, &raised), QStringList{});
    EXPECT_GT(raised, 0);
    SidebarSelectionStore::shared().setSelection(std::nullopt);
}

// A reply's line stands under the reply, in the column beside the list: the
// 201's line and a 502's, whose reason is the last of it, at 960 × 600 from the
// start and after a shrink from 1200 × 780.
TEST(OutcomeLines, AReplysLineUnderTheReplyIsWholeAtTheNarrowestWindow) {
    struct Case {
        const char *name;
        int status;
        bool shrunk;
    };
    for (const Case &c : {Case{"201 at 960x600", 201, false}, Case{"201 after a shrink", 201, true}, Case{"502 at 960x600", 502, false},
                          Case{"502 after a shrink", 502, true}}) {
        SCOPED_TRACE(c.name);
        const UnansweredWaits waits;   // the read after a 502 at once, not over the usual seconds
        SignedIn peer;
        AscFakeServer asc;
        EveryToolApp every;
        asc.on("GET", "/v1/apps", listOf("apps", {{"app1", {{"name", "Focus Timer"}, {"bundleId", "com.example.focus"}, {"sku", "focus"}}}}));
        const QString created = every.clock.now().addDays(-1).toUTC().toString(Qt::ISODate);
        asc.on("GET", "/v1/apps/app1/customerReviews",
               listOf("customerReviews", {{"r1", {{"rating", 2}, {"title", "Stops"}, {"body", "Stops after a minute."}, {"reviewerNickname", "reader"},
                                                  {"createdDate", created}, {"territory", "DEU"}}}}));
        const QByteArray gateway = R"({"errors":[{"status":"502","title":"Bad Gateway"}]})";
        asc.on("GET", "/v1/customerReviews/r1/response",
               c.status == 201 ? FakeServer::json(R"({"data":null,"links":{"self":"x"}})") : FakeServer::json(gateway, c.status));
        asc.on("POST", "/v1/customerReviewResponses",
               c.status == 201 ? FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"new","attributes":{"responseBody":"x","state":"PENDING_PUBLISH"}}})", 201)
                               : FakeServer::json(gateway, c.status));
        every.modules.addScreen(SidebarItem::reviews, [&](const ScreenEnvironment &environment) -> QWidget * {
            ReviewsView::Options options;
            options.model = ReviewsModel::Options{asc.url(), &every.clock};
            options.credentials = &peer.credentials;
            options.clock = &every.clock;
            options.openSettings = environment.openSettings;
            return new ReviewsView(options);
        });
        auto app = every.launch(every.modules);
        ASSERT_TRUE(app);
        MainWindow &window = *app->mainWindow();
        window.resize(c.shrunk ? QSize(1200, 780) : MainWindow::minimumWindowSize);
        SidebarSelectionStore::shared().setSelection(SidebarItem::reviews);
        auto *screen = window.findChild<ReviewsView *>();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->model().reviews().isEmpty() && !screen->model().isLoadingReviews(); }, patientMs));
        screen->model().setSelectedReviewID(QStringLiteral("r1"));
        settleEvents();
        ASSERT_TRUE(screen->detailView());
        QTest::keyClicks(screen->detailView()->editor(), QStringLiteral("Thanks, fixed in 2.1"));
        screen->detailView()->submitButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->detailView()->model().isSubmitting() && !screen->model().isLoadingReviews(); }, patientMs));
        if (c.shrunk) window.resize(MainWindow::minimumWindowSize);
        settleEvents();
        const QString said = screen->statusLabel()->text();
        EXPECT_TRUE(c.status == 201 ? said == ReviewsModel::submittedMessage : said.contains(QStringLiteral("502 (Bad Gateway)"))) << said.toStdString();
        EXPECT_EQ(WholeLines::cutWhenShown(screen->statusLabel()), QString()) << said.toStdString();
        SidebarSelectionStore::shared().setSelection(std::nullopt);
    }
}
