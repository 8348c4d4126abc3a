// The outcome line of each screen and sheet that tells how a write or a read
// ended, in the real main window, raised the way a user raises it: a real
// write to App Store Connect's fake, answered 201, refused with a 409,
// failing with a 502 or dropped, and a read failing with a 502 (its line
// beside Retry), with 2,000-character names where the line names something
// and the longest reason App Store Connect's errors give. At 960 × 600 from
// the start, and after the write at 1200 × 780 and a shrink to 960 × 600,
// the page is scrolled to the line and the line is drawn whole: its box as
// tall as its text at its width, nothing round it cutting it off (a line
// taller than the page read on with the wheel), and its words all there (the
// reason's last sentence too, not elided).
#include "../launch/PreFlightFixture.h"
#include "../launch/TestFlightFixture.h"
#include "EveryToolApp.h"
#include "SignedIn.h"

#include "app/views/settings/ASCSettingsView.h"
#include "app/views/settings/SettingsWindow.h"
#include "events/views/AppEventsView.h"
#include "events/views/CustomProductPagesView.h"
#include "launch/views/PreFlightView.h"
#include "launch/views/TestFlightView.h"
#include "launch/views/TestersPanel.h"
#include "listing/ASCSyncSheetModel.h"
#include "listing/views/ASCSyncSheet.h"
#include "reviews/ReviewDetailModel.h"
#include "reviews/ReviewsModel.h"
#include "reviews/views/ReviewDetailView.h"
#include "reviews/views/ReviewsView.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/ScreenshotProject.h"
#include "studio/ScreenshotUploadModel.h"
#include "studio/views/ScreenshotUploadSheet.h"
#include "connect/ASCService.h"
#include "support/Settle.h"
#include "support/UnansweredWaits.h"
#include "support/Wheel.h"
#include "support/WholeLines.h"
#include "ui/SidebarVisibilityStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

namespace outcomelines {

using namespace TestFlightFixture;

// A name from outside at the most App Store Connect takes: 2,000 characters of words.
QString longName(const QString &start) {
    QString name = start;
    while (name.size() < 2000) name += QStringLiteral(" ") + start;
    return name.left(2000);
}

// The last words of the longest reason a line quotes: they show whole, or the line was cut.
const QString reasonEnd = QStringLiteral("Nothing was changed, so the same request may be sent again in a few minutes.");

// App Store Connect's errors at the most a line quotes of them: three, each a title and a detail
// of nearly the 300 characters shown of one, with a request number that has no place to wrap.
QByteArray longErrors(int status, const char *title) {
    QJsonArray errors;
    for (const QString &last : {QStringLiteral("The other request has to end first; it usually takes under a minute."),
                                QStringLiteral("The request was checked against the resource as it was a moment ago."), reasonEnd}) {
        const QString detail = QStringLiteral("Request %1 could not be completed because the resource is being changed by another request. ")
                                   .arg(QString(60, QLatin1Char('7'))) +
                               last;
        errors.append(QJsonObject{{"status", QString::number(status)}, {"code", "ENTITY_ERROR"}, {"title", QString::fromLatin1(title)}, {"detail", detail}});
    }
    return QJsonDocument(QJsonObject{{"errors", errors}}).toJson(QJsonDocument::Compact);
}
FakeServer::Response refused() { return FakeServer::json(longErrors(409, "The request conflicts with the resource's state."), 409); }
FakeServer::Response badGateway() { return FakeServer::json(longErrors(502, "The gateway had no answer from the service."), 502); }

// What the user does to answer the question a write asks first: its destructive button.
void confirm() {
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) != nullptr; }, patientMs));
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    for (auto *button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
            return;
        }
    FAIL() << "no destructive button in \"" << box->text().toStdString() << "\"";
}

// A control pressed as on a scrolling page: the page brought to it, then a click.
void press(QWidget *control) {
    for (QScrollArea *page = WholeLines::pageOf(control); page; page = WholeLines::pageOf(page)) page->ensureWidgetVisible(control);
    settleEvents();
    QTest::mouseClick(control, Qt::LeftButton);
}

// What the shown labels of `surface`'s window say, for a failure's message.
std::string shownTexts(QWidget *surface) {
    std::string said;
    for (auto *label : surface->window()->findChildren<QLabel *>())
        if (label->isVisible() && !label->text().isEmpty()) said += "\n  \"" + label->text().toStdString() + "\"";
    return said;
}

// The shown label of `surface`'s window that says `says`; nullptr when none does.
QLabel *lineSaying(QWidget *surface, const QString &says) {
    for (auto *label : surface->window()->findChildren<QLabel *>())
        if (label->isVisible() && label->text().contains(says)) return label;
    return nullptr;
}

// What cuts off the corners of `line` at its row `y` in its window, or empty when nothing does.
QString cornersCut(QLabel *line, int y) {
    QWidget *window = line->window();
    for (const QPoint corner : {QPoint(0, y), QPoint(line->width() - 1, y)}) {
        const QPoint shown = line->mapTo(window, corner);
        for (QWidget *around = line->parentWidget(); around && around != window; around = around->parentWidget())
            if (!QRect(around->mapTo(window, QPoint(0, 0)), around->size()).contains(shown))
                return QStringLiteral("%1 cuts off the line's row %2 of %3").arg(QString::fromLatin1(around->metaObject()->className())).arg(y).arg(line->height());
        if (!window->rect().contains(shown)) return QStringLiteral("the line's row %1 runs past the window").arg(y);
    }
    return {};
}

// What is wrong with how `line` is drawn where it stands, or empty when all of it can be read
// there: `WholeLines::cutWhenShown`, and for a line taller than its page's viewport (the longest
// reasons in the narrowest column) its box as tall as its text, its top row shown once the page
// is scrolled to it, and its bottom row once the user turns the wheel on over the page.
QString cutWhenRead(QLabel *line) {
    QScrollArea *page = WholeLines::pageOf(line);
    if (!page || !line->isVisible() || line->height() <= page->viewport()->height()) return WholeLines::cutWhenShown(line);
    if (const int needs = line->heightForWidth(line->width()); needs > line->height())
        return QStringLiteral("its text needs %1 px at %2 px wide, its box is %3 px tall").arg(needs).arg(line->width()).arg(line->height());
    WholeLines::scrollTo(line);
    if (const QString cut = cornersCut(line, 0); !cut.isEmpty()) return cut;
    const auto bottomShows = [&] { return line->mapTo(page->viewport(), QPoint(0, line->height() - 1)).y() < page->viewport()->height(); };
    for (int was = -1; !bottomShows() && page->verticalScrollBar()->value() != was;) {
        was = page->verticalScrollBar()->value();
        Wheel::turnOver(page->viewport(), -1);
        settleEvents();
    }
    return cornersCut(line, line->height() - 1);
}

// The fake App Store Connect, credentials for it and the real app with every tool, for one surface.
struct Peer {
    SignedIn signedIn;
    AscFakeServer asc;
    EveryToolApp every;
    std::unique_ptr<TolvarenApp> app;
    QPointer<QWidget> surface;       // where the line stands: a screen, a sheet or a window
    std::unique_ptr<QWidget> owned;  // a sheet or window the test opened
    MainWindow &window() const { return *app->mainWindow(); }
};

// One outcome line, raised through its surface's own path.
struct Outcome {
    const char *name;
    std::function<void(Peer &)> serve;   // the fake's answers, and the screen made against it, before the launch
    std::function<void(Peer &)> open;    // the surface shown once the window has its size, read, in `surface`
    std::function<void(Peer &)> write;   // the write made and ended
    QString says;                        // what the line shows whole
    QString cutName = {};                // a name from outside the line carries cut in the middle, never whole
};

// The fake's one app, under a 2,000-character name.
void serveApp(Peer &peer) { peer.asc.on("GET", "/v1/apps", apps({{"app1", longName(QStringLiteral("Focus Timer Pro"))}})); }

// The screen of `item` made against the peer's fake when the window shows it, kept as the surface.
void addScreen(Peer &peer, SidebarItem item) {
    peer.every.modules.addScreen(item, [&peer, item](const ScreenEnvironment &environment) -> QWidget * {
        CredentialsStore &credentials = peer.signedIn.credentials;
        QWidget *screen = nullptr;
        switch (item.value()) {
        case SidebarItem::reviews: {
            ReviewsView::Options options;
            options.model = ReviewsModel::Options{peer.asc.url(), &peer.every.clock};
            options.credentials = &credentials;
            options.clock = &peer.every.clock;
            options.openSettings = environment.openSettings;
            screen = new ReviewsView(options);
            break;
        }
        case SidebarItem::testFlight: screen = new TestFlightView(credentials, environment.openSettings, peer.asc.url(), peer.every.clock); break;
        case SidebarItem::appEvents: screen = new AppEventsView(credentials, peer.asc.url(), peer.every.clock); break;
        case SidebarItem::customProductPages: screen = new CustomProductPagesView(credentials, peer.asc.url(), peer.every.clock); break;
        case SidebarItem::preflight:
            screen = new PreFlightView(*environment.store, peer.every.defaults, credentials, peer.signedIn.keyringService, peer.asc.url(), peer.every.clock);
            break;
        default: ADD_FAILURE() << "no screen made for this tool";
        }
        peer.surface = screen;
        return screen;
    });
}

// The screen of `item` shown, as the sidebar shows it.
template <class View>
View *showScreen(Peer &peer, SidebarItem item) {
    SidebarSelectionStore::shared().setSelection(item);
    settleEvents();
    auto *screen = qobject_cast<View *>(peer.surface.data());
    EXPECT_TRUE(screen) << "the screen didn't show";
    return screen;
}

// A reply App Store Connect took, and a review's response as read before it shows.
FakeServer::Response posted() {
    return FakeServer::json(R"({"data":{"type":"customerReviewResponses","id":"new","attributes":{"responseBody":"x","state":"PENDING_PUBLISH"}}})", 201);
}
FakeServer::Response noReply() { return FakeServer::json(R"({"data":null,"links":{"self":"x"}})"); }

// Reviews: two reviews under 2,000-character titles, a reply to the first sent with the answer
// `post` gives and the response read back with `read`; with `moveOn` the second review is
// selected after it, and the line, moved above the list, names the review it speaks of.
Outcome reply(const char *name, FakeServer::Response post, FakeServer::Response read, QString says, bool moveOn = false) {
    return {name,
            [post, read](Peer &peer) {
                serveApp(peer);
                const QString created = peer.every.clock.now().addDays(-1).toUTC().toString(Qt::ISODate);
                peer.asc.on("GET", "/v1/apps/app1/customerReviews",
                            listOf("customerReviews", {{"r1", {{"rating", 2}, {"title", longName(QStringLiteral("Stops"))}, {"body", "Stops after a minute."},
                                                               {"reviewerNickname", "reader"}, {"createdDate", created}, {"territory", "DEU"}}},
                                                       {"r2", {{"rating", 5}, {"title", longName(QStringLiteral("Calm"))}, {"body", "Just right."},
                                                               {"reviewerNickname", "other"}, {"createdDate", created}, {"territory", "DEU"}}}}));
                peer.asc.on("GET", "/v1/customerReviews/r1/response", read);
                peer.asc.on("POST", "/v1/customerReviewResponses", post);
                addScreen(peer, SidebarItem::reviews);
            },
            [](Peer &peer) {
                auto *screen = showScreen<ReviewsView>(peer, SidebarItem::reviews);
                ASSERT_TRUE(screen);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->model().reviews().isEmpty() && !screen->model().isLoadingReviews(); }, patientMs));
                screen->model().setSelectedReviewID(QStringLiteral("r1"));
                settleEvents();
            },
            [moveOn](Peer &peer) {
                auto *screen = qobject_cast<ReviewsView *>(peer.surface.data());
                ASSERT_TRUE(screen && screen->detailView());
                QTest::keyClicks(screen->detailView()->editor(), QStringLiteral("Thanks, fixed in 2.1"));
                press(screen->detailView()->submitButton());
                ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->detailView()->model().isSubmitting() && !screen->model().isLoadingReviews(); }, patientMs));
                if (moveOn) {
                    screen->model().setSelectedReviewID(QStringLiteral("r2"));
                    settleEvents();
                }
            },
            std::move(says), moveOn ? longName(QStringLiteral("Stops")) : QString()};
}

// TestFlight: a tester of a group, both under 2,000-character names, removed with the trash's question answered.
Outcome testerRemoval(const char *name, FakeServer::Response removal, QString says) {
    return {name,
            [removal](Peer &peer) {
                serveApp(peer);
                peer.asc.on("GET", "/v1/builds", builds({{.id = "b1", .number = "40", .version = "1.2"}}));
                peer.asc.on("GET", "/v1/betaGroups", groups({{.id = "g1", .name = longName(QStringLiteral("Night Owls"))}}));
                peer.asc.on("GET", "/v1/betaGroups/g1/betaTesters",
                            testers({{.id = "t1", .email = QString(200, QLatin1Char('a')) + QStringLiteral("@example.com"),
                                      .firstName = longName(QStringLiteral("Alexandra")), .lastName = QStringLiteral("Featherstonehaugh"), .state = "ACCEPTED"}}));
                peer.asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", removal);
                addScreen(peer, SidebarItem::testFlight);
            },
            [](Peer &peer) {
                auto *screen = showScreen<TestFlightView>(peer, SidebarItem::testFlight);
                ASSERT_TRUE(screen);
                ASSERT_TRUE(QTest::qWaitFor([&] { return screen->model().testers().size() == 1 && !screen->model().isLoading(); }, patientMs));
            },
            [](Peer &peer) {
                auto *screen = qobject_cast<TestFlightView *>(peer.surface.data());
                ASSERT_TRUE(screen);
                QListView *list = screen->testersPanel()->list();
                press(list);
                list->setCurrentIndex(list->model()->index(0, 0));
                QTest::keyClick(list, Qt::Key_Delete);
                confirm();
                peer.window().activateWindow();   // as the window manager does once the question has closed
                ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->model().isRemoving(QStringLiteral("t1")) && !screen->model().isLoading(); }, patientMs));
            },
            std::move(says)};
}

// The Delete buttons of the rows of Events or Custom Product Pages, and whether the screen has
// ended its reads and writes.
QList<QPushButton *> deleteButtons(QWidget *screen) {
    if (auto *events = qobject_cast<AppEventsView *>(screen)) return events->deleteButtons();
    if (auto *pages = qobject_cast<CustomProductPagesView *>(screen)) return pages->deleteButtons();
    return {};
}
bool idle(QWidget *screen) {
    if (auto *events = qobject_cast<AppEventsView *>(screen)) return !events->model().isLoading();
    auto *pages = qobject_cast<CustomProductPagesView *>(screen);
    return pages && !pages->model().isDeleting() && pages->model().loadState() != CustomProductPagesModel::LoadState::loading;
}

// Events or Custom Product Pages: the app's one row (`row`, a resource under a 2,000-character
// name, listed at `listPath`), its Delete pressed and the question answered, the delete
// answered by `deletion`.
Outcome rowDeletion(const char *name, SidebarItem item, QByteArray listPath, QJsonObject row, FakeServer::Response deletion, QString says) {
    return {name,
            [=](Peer &peer) {
                serveApp(peer);
                peer.asc.on("GET", listPath, document({{"data", QJsonArray{row}}}));
                peer.asc.on("DELETE", "/v1/" + row["type"].toString().toUtf8() + "/" + row["id"].toString().toUtf8(), deletion);
                addScreen(peer, item);
            },
            [item](Peer &peer) {
                SidebarSelectionStore::shared().setSelection(item);
                ASSERT_TRUE(QTest::qWaitFor([&] { return peer.surface && deleteButtons(peer.surface).size() == 1 && idle(peer.surface); }, patientMs));
            },
            [](Peer &peer) {
                press(deleteButtons(peer.surface).constFirst());
                confirm();
                peer.window().activateWindow();   // as the window manager does once the question has closed
                const auto deleted = [&] {
                    const auto sent = peer.asc.requests();
                    return std::any_of(sent.cbegin(), sent.cend(), [](const FakeServer::Request &request) { return request.method == "DELETE"; });
                };
                ASSERT_TRUE(QTest::qWaitFor([&] { return deleted() && peer.surface && idle(peer.surface) && peer.asc.answering() == 0; }, patientMs));
                settleEvents();
            },
            std::move(says)};
}
const QJsonObject event = resource("appEvents", "ev1",
                                   {{"referenceName", longName(QStringLiteral("Summer Focus Challenge"))}, {"badge", "CHALLENGE"},
                                    {"eventState", "WAITING_FOR_REVIEW"}, {"primaryLocale", "en-US"}, {"priority", "NORMAL"},
                                    {"purpose", "ATTRACT_NEW_USERS"}, {"purchaseRequirement", "NO_COST_ASSOCIATED"}});
const QJsonObject page = resource("appCustomProductPages", "cpp1", {{"name", longName(QStringLiteral("Spring Sale"))}, {"visible", true}});

// The app's one version, an iOS one being prepared for submission.
FakeServer::Response versionInPreparation(const char *id, const char *number) {
    return document({{"data", QJsonArray{resource("appStoreVersions", QString::fromLatin1(id),
                                                  {{"versionString", number}, {"platform", "IOS"}, {"appStoreState", "PREPARE_FOR_SUBMISSION"}})}}});
}

// Pre-Flight Check: a release ready to go, submitted for review with the question answered; the submission answered by `submit`.
Outcome preflightSubmission(const char *name, FakeServer::Response submit, QString says) {
    return {name,
            [submit](Peer &peer) {
                serveApp(peer);
                peer.asc.on("GET", "/v1/apps/app1/appStoreVersions", versionInPreparation("v1", "2.0"));
                peer.asc.on("GET", "/v1/apps/app1/reviewSubmissions",
                            document({{"data", QJsonArray{resource("reviewSubmissions", "rs1", {{"platform", "IOS"}, {"state", "READY_FOR_REVIEW"}})}}}));
                peer.asc.on("GET", "/v1/reviewSubmissions/rs1/items", document({{"data", QJsonArray()}}));
                peer.asc.on("POST", "/v1/reviewSubmissionItems", document({{"data", resource("reviewSubmissionItems", "item1", {})}}, 201));
                peer.asc.on("PATCH", "/v1/reviewSubmissions/rs1", submit);
                addScreen(peer, SidebarItem::preflight);
            },
            [](Peer &peer) {
                PreFlightFixture::fillCompleteStore(*peer.app->store());
                auto *screen = showScreen<PreFlightView>(peer, SidebarItem::preflight);
                ASSERT_TRUE(screen);
                ASSERT_TRUE(QTest::qWaitFor([&] { return screen->submitButton()->isEnabled() && !screen->publishModel().isLoading(); }, patientMs));
            },
            [](Peer &peer) {
                auto *screen = qobject_cast<PreFlightView *>(peer.surface.data());
                ASSERT_TRUE(screen);
                press(screen->submitButton());
                confirm();
                peer.window().activateWindow();
                ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo(peer.asc, "PATCH", "/v1/reviewSubmissions/rs1").isEmpty(); }, patientMs));
                ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->publishModel().isPublishing() && !screen->publishModel().isLoading(); }, patientMs));
            },
            std::move(says)};
}

// The push sheet over the window: a draft pushed to an app whose version and app info hold no
// localization yet; the localizations it creates answered by `create`.
Outcome push(const char *name, FakeServer::Response create, QString says) {
    return {name,
            [create](Peer &peer) {
                serveApp(peer);
                peer.asc.on("GET", "/v1/apps/app1/appStoreVersions", versionInPreparation("v-next", "1.1"));
                peer.asc.on("GET", "/v1/apps/app1/appInfos", document({{"data", QJsonArray{resource("appInfos", "info1", {{"state", "PREPARE_FOR_SUBMISSION"}})}}}));
                peer.asc.on("GET", "/v1/appInfos/info1/appInfoLocalizations", document({{"data", QJsonArray{}}}));
                peer.asc.on("GET", "/v1/appStoreVersions/v-next/appStoreVersionLocalizations", document({{"data", QJsonArray{}}}));
                peer.asc.on("POST", "/v1/appInfoLocalizations", create);
                peer.asc.on("POST", "/v1/appStoreVersionLocalizations", create);
            },
            [](Peer &peer) {
                auto draft = MetadataDraft::create(longName(QStringLiteral("Spring release")));
                draft.appName = QStringLiteral("Calm Habits");
                draft.subtitle = QStringLiteral("Simple daily planner");
                draft.keywords = QStringLiteral("planner,routine,reminders");
                draft.appDescription = QStringLiteral("Plan the day in a minute.");
                ObjectStore &store = *peer.app->store();
                ASSERT_FALSE(store.insert(draft));
                auto *sheet = new ASCSyncSheet(new ASCSyncSheetModel(store, draft.id, peer.signedIn.credentials, peer.asc.url(), peer.every.clock), store,
                                               &peer.window());
                peer.owned.reset(sheet);
                peer.surface = sheet;
                sheet->open();
                ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->pushButton()->isEnabled(); }, patientMs));
            },
            [](Peer &peer) {
                auto *sheet = qobject_cast<ASCSyncSheet *>(peer.surface.data());
                ASSERT_TRUE(sheet);
                press(sheet->pushButton());
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    const auto sent = peer.asc.requests();
                    return std::any_of(sent.cbegin(), sent.cend(), [](const FakeServer::Request &request) { return request.method == "POST"; });
                }, patientMs));
                ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->model().isSyncing() && peer.asc.answering() == 0; }, patientMs));
                settleEvents();
            },
            std::move(says)};
}

// Settings, App Store Connect: the connection test's read of the apps answered by `answer`.
Outcome connectionTest(const char *name, FakeServer::Response answer, QString says) {
    return {name, [answer](Peer &peer) { peer.asc.on("GET", "/v1/apps", answer); },
            [](Peer &peer) {
                auto *settings = new SettingsWindow(peer.every.defaults, SidebarVisibilityStore::shared(), {peer.signedIn.credentials, peer.asc.url(), {}});
                peer.owned.reset(settings);
                ASSERT_TRUE(settings->showTab(QStringLiteral("App Store Connect")));
                settings->show();
                settleEvents();
                peer.surface = settings;
            },
            [](Peer &peer) {
                auto *settings = qobject_cast<SettingsWindow *>(peer.surface.data());
                ASSERT_TRUE(settings);
                auto *tab = qobject_cast<ASCSettingsView *>(settings->tab(QStringLiteral("App Store Connect")));
                ASSERT_TRUE(tab);
                ASSERT_TRUE(QTest::qWaitFor([&] { return tab->testButton()->isEnabled(); }, patientMs));
                press(tab->testButton());
                ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->isTesting(); }, patientMs));
            },
            std::move(says)};
}

// A screen whose read of `path` App Store Connect answers 502 with its longest reason: its line
// says why, beside Retry (a narrower column than a write's line has).
Outcome failedRead(const char *name, SidebarItem item, QByteArray path) {
    return {name,
            [item, path](Peer &peer) {
                serveApp(peer);
                peer.asc.on("GET", path, badGateway());
                addScreen(peer, item);
            },
            [item](Peer &peer) {
                if (item == SidebarItem::preflight) PreFlightFixture::fillCompleteStore(*peer.app->store());
                SidebarSelectionStore::shared().setSelection(item);
                settleEvents();
                ASSERT_TRUE(peer.surface);
                ASSERT_TRUE(QTest::qWaitFor([&] { return lineSaying(peer.surface, reasonEnd) != nullptr; }, patientMs))
                    << "the screen never said why its read failed; shown:" << shownTexts(peer.surface);
            },
            [](Peer &) {}, reasonEnd};
}

// A sheet over the window whose first read App Store Connect answers 502 with its longest reason.
Outcome sheetsFailedRead(const char *name, QByteArray path, std::function<QDialog *(Peer &)> make) {
    return {name,
            [path](Peer &peer) {
                serveApp(peer);
                peer.asc.on("GET", path, badGateway());
            },
            [make](Peer &peer) {
                QDialog *sheet = make(peer);
                peer.owned.reset(sheet);
                peer.surface = sheet;
                sheet->open();
                ASSERT_TRUE(QTest::qWaitFor([&] { return lineSaying(sheet, reasonEnd) != nullptr; }, patientMs))
                    << "the sheet never said why its read failed; shown:" << shownTexts(sheet);
            },
            [](Peer &) {}, reasonEnd};
}

// The window brought from 1200 × 780 to its narrowest, and a sheet or window of the test's
// narrowed with it (a sheet by as much as the window, Settings to its own narrowest).
void shrink(Peer &peer) {
    peer.window().resize(MainWindow::minimumWindowSize);
    settleEvents();
    if (QWidget *own = peer.owned.get()) {
        const bool sheet = own->parentWidget() == &peer.window();
        own->resize(sheet ? own->width() * MainWindow::minimumWindowSize.width() / 1200 : own->minimumSizeHint().width(), own->height());
    }
    settleEvents();
}

TEST(OutcomeLines, EveryLineIsWholeAtTheNarrowestWindowFromTheStartAndAfterAShrink) {
    const QString failed = reasonEnd;
    const QList<Outcome> outcomes{
        reply("Reviews: a reply answered 201", posted(), noReply(), ReviewsModel::submittedMessage),
        reply("Reviews: a reply answered 502", badGateway(), badGateway(), failed),
        reply("Reviews: a reply answered 201, then another review selected", posted(), noReply(), QStringLiteral(" \u2014 ") + ReviewsModel::submittedMessage, true),
        reply("Reviews: a reply dropped", FakeServer::hungUp(), noReply(), QStringLiteral("it may still appear. Tolvaren keeps looking until")),
        testerRemoval("TestFlight: a tester's removal refused with 409", refused(), failed),
        rowDeletion("Events: an event's deletion refused with 409", SidebarItem::appEvents, "/v1/apps/app1/appEvents", event, refused(), failed),
        rowDeletion("Custom Product Pages: a page's deletion refused with 409", SidebarItem::customProductPages, "/v1/apps/app1/appCustomProductPages", page,
                    refused(), failed),
        rowDeletion("Custom Product Pages: a page's deletion dropped", SidebarItem::customProductPages, "/v1/apps/app1/appCustomProductPages", page,
                    FakeServer::hungUp(),
                     QStringLiteral("App Store Connect doesn't show the delete of the custom product page \u201c")),
        preflightSubmission("Pre-flight: the submission answered 502", badGateway(), QStringLiteral(" yet; it may still appear.")),
        push("the push sheet: the localizations refused with 409", refused(), QStringLiteral("Review the rows above; \u2713 means accepted by App Store Connect.")),
        connectionTest("Settings: the connection test answered 502", badGateway(), failed),
        failedRead("TestFlight: the builds' read answered 502", SidebarItem::testFlight, "/v1/builds"),
        failedRead("Events: the events' read answered 502", SidebarItem::appEvents, "/v1/apps/app1/appEvents"),
        failedRead("Custom Product Pages: the pages' read answered 502", SidebarItem::customProductPages, "/v1/apps/app1/appCustomProductPages"),
        failedRead("Pre-flight: the versions' read answered 502", SidebarItem::preflight, "/v1/apps/app1/appStoreVersions"),
        sheetsFailedRead("the push sheet: the versions' read answered 502", "/v1/apps/app1/appStoreVersions",
                         [](Peer &peer) -> QDialog * {
                             ObjectStore &store = *peer.app->store();
                             auto draft = MetadataDraft::create(longName(QStringLiteral("Spring release")));
                             EXPECT_FALSE(store.insert(draft));
                             return new ASCSyncSheet(new ASCSyncSheetModel(store, draft.id, peer.signedIn.credentials, peer.asc.url(), peer.every.clock), store,
                                                     &peer.window());
                         }),
        sheetsFailedRead("the upload sheet: the versions' read answered 502", "/v1/apps/app1/appStoreVersions",
                         [](Peer &peer) -> QDialog * {
                             ObjectStore &store = *peer.app->store();
                             auto project = ScreenshotProject::create(longName(QStringLiteral("Focus Timer shots")));
                             EXPECT_FALSE(store.insert(project));
                             return new ScreenshotUploadSheet(new ScreenshotUploadModel(store, project.id, peer.signedIn.credentials, new ASCService(peer.asc.url())),
                                                              &peer.window());
                         }),
    };
    for (const Outcome &outcome : outcomes) {
        for (const bool shrunk : {false, true}) {
            SCOPED_TRACE(std::string(outcome.name) + (shrunk ? ", after a shrink from 1200x780" : ", at 960x600"));
            const UnansweredWaits waits;   // an unanswered write read back at once, not over the usual seconds
            Peer peer;
            outcome.serve(peer);
            peer.app = peer.every.launch(peer.every.modules);
            ASSERT_TRUE(peer.app);
            peer.window().resize(shrunk ? QSize(1200, 780) : MainWindow::minimumWindowSize);
            settleEvents();
            outcome.open(peer);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            ASSERT_TRUE(peer.surface);
            outcome.write(peer);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            if (shrunk) shrink(peer);
            settleEvents();
            QLabel *line = lineSaying(peer.surface, outcome.says);
            EXPECT_TRUE(line) << "no line says \"" << outcome.says.toStdString() << "\" whole; shown:" << shownTexts(peer.surface);
            if (line && !outcome.cutName.isEmpty()) EXPECT_FALSE(line->text().contains(outcome.cutName)) << "a name runs whole: " << line->text().size() << " characters";
            if (line) EXPECT_EQ(cutWhenRead(line), QString()) << line->text().size() << " characters: " << line->text().toStdString();
            // A line keeps most of the width of the card it stands in: beside a button in a narrow
            // column the longest reasons would run a screen and more.
            if (line) EXPECT_GE(line->width() * 5, line->parentWidget()->width() * 3)
                << "the line is " << line->width() << " px wide in its " << line->parentWidget()->width() << " px "
                << line->parentWidget()->metaObject()->className();
            peer.owned.reset();
            SidebarSelectionStore::shared().setSelection(std::nullopt);
        }
    }
}

}
