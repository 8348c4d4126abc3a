// The controls that lists paint into their rows, in the real main window: a
// tester's trash button in TestFlight, a site entry's "Edit" and trash
// buttons in Site Studio's blog and documentation lists, and a past
// submission's copy and delete buttons in Notarization's history. Each screen
// opens at 1200 × 780, is shrunk to 960 × 600 and grown back; at every size
// each control is pointed at where its row is painted now (inside the list,
// not past its edge), brings up its own tooltip there, and a click there does
// what the control does: the removal's question (and, answered, the request at
// App Store Connect), the editor sheet, the entry deleted, the submission ID
// copied, the record deleted.
#include "ConnectTestSupport.h"
#include "EveryToolApp.h"
#include "SignedIn.h"

#include "direct/views/NotarizationHistory.h"
#include "direct/views/NotarizationView.h"
#include "launch/views/TestFlightView.h"
#include "launch/views/TestersPanel.h"
#include "platform/Keychain.h"
#include "site/SiteResolvers.h"
#include "site/views/SiteEntryLists.h"
#include "site/views/SiteStudioView.h"
#include "store/BlogPost.h"
#include "store/DocPage.h"
#include "store/NotarizationSubmission.h"
#include "store/ObjectStore.h"
#include "store/SiteProject.h"
#include "support/AwaitSync.h"
#include "support/FocusWalk.h"
#include "support/KeyringService.h"
#include "support/Settle.h"
#include "ui/CredentialsStore.h"
#include "ui/views/FocusRing.h"
#include "app/views/Sidebar.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QHash>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace drawncontrols {

// Stands between a list and its delegate: every call goes on to the delegate
// as it came, and the rectangle each row was last painted in is kept, so a
// test can point where the user sees a control.
class PaintedRows final : public QAbstractItemDelegate {
public:
    PaintedRows(QAbstractItemDelegate *drawer, QObject *parent) : QAbstractItemDelegate(parent), m_drawer(drawer) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        m_painted.insert(index.row(), option.rect);
        m_drawer->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override { return m_drawer->sizeHint(option, index); }
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index) override {
        return m_drawer->editorEvent(event, model, option, index);
    }
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override {
        return m_drawer->helpEvent(event, view, option, index);
    }
    // Where `row` is painted now, in its viewport.
    QRect painted(QListView *list, int row) const {
        m_painted.clear();
        list->viewport()->grab();
        return m_painted.value(row);
    }

private:
    QAbstractItemDelegate *m_drawer;
    mutable QHash<int, QRect> m_painted;
};

PaintedRows *watchPainting(QListView *list) {
    auto *rows = new PaintedRows(list->itemDelegate(), list);
    list->setItemDelegate(rows);
    return rows;
}

// The tooltip the mouse brings up resting at `at` in `list`'s viewport.
QString toolTipAt(QListView *list, QPoint at) {
    QToolTip::hideText();
    QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return shown;
}

// A control painted in a row: where it lies in the row's painted rectangle,
// its tooltip, and what a click on it must have done (`row` the row clicked).
struct DrawnControl {
    QString name;
    QRect (*place)(const QRect &row);
    QString toolTip;
    std::function<void(int row)> clicked;
};

// The sizes a user goes through: the screen opens at the usual size, the window is shrunk, then grown back.
const QList<QSize> sizes{QSize(1200, 780), MainWindow::minimumWindowSize, QSize(1200, 780)};

// The window at `size` and its page scrolled to `list`, as the user brings it into view.
void showAt(MainWindow &window, QSize size, QListView *list) {
    window.resize(size);
    settleEvents();
    for (QWidget *parent = list->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *page = qobject_cast<QScrollArea *>(parent); page && page->widget() && page->widget()->isAncestorOf(list))
            page->ensureWidgetVisible(list);
    settleEvents();
}

// At every size, each control of `row()` (asked anew each time: rows may go)
// pointed at and clicked where it is painted.
void walkSizes(MainWindow &window, QListView *list, PaintedRows *painting, const std::function<int()> &row,
               const QList<DrawnControl> &controls) {
    for (qsizetype step = 0; step < sizes.size(); ++step) {
        const QSize size = sizes[step];
        showAt(window, size, list);
        ASSERT_EQ(window.size(), size);
        const QString at = QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height()).arg(step > 0 ? QStringLiteral(" after a resize") : QString());
        for (const auto &control : controls) {
            SCOPED_TRACE((control.name + QStringLiteral(" at ") + at).toStdString());
            const int clickedRow = row();
            const QRect painted = painting->painted(list, clickedRow);
            ASSERT_FALSE(painted.isEmpty()) << "row " << clickedRow << " isn't painted";
            const QRect place = control.place(painted);
            EXPECT_TRUE(list->viewport()->rect().contains(place))
                << "drawn at " << place.x() << "," << place.y() << " in a list " << list->viewport()->width() << " px wide";
            EXPECT_EQ(toolTipAt(list, place.center()), control.toolTip);
            QTest::mouseMove(list->viewport(), place.center());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
            control.clicked(clickedRow);
        }
    }
}

// App Store Connect with one app, one build and one group of three testers, and the credentials to reach it.
struct TestersAsc : SignedIn {
    AscFakeServer asc;

    TestersAsc() {
        asc.on("GET", "/v1/apps", listOf("apps", {{"app1", {{"name", "Focus Timer"}, {"bundleId", "com.example.focus"}, {"sku", "focus"}}}}));
        asc.on("GET", "/v1/builds", listOf("builds", {{"b1", {{"version", "40"}, {"processingState", "VALID"}, {"expired", false}}}}));
        asc.on("GET", "/v1/betaGroups", listOf("betaGroups", {{"g1", {{"name", "Night Owls"}, {"isInternalGroup", false}}}}));
        QList<std::pair<QString, QJsonObject>> testers;
        for (int i = 0; i < 3; ++i)
            testers.append({QStringLiteral("t%1").arg(i), {{"email", QStringLiteral("tester%1@example.com").arg(i)}, {"firstName", "Alexandra"},
                                                           {"lastName", "Featherstonehaugh"}, {"state", "ACCEPTED"}}});
        asc.on("GET", "/v1/betaGroups/g1/betaTesters", listOf("betaTesters", testers));
        asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters", FakeServer::text("", 204));
    }
    // The removals App Store Connect was sent.
    QList<FakeServer::Request> removals() const {
        QList<FakeServer::Request> found;
        for (const auto &request : asc.requests())
            if (request.method == "DELETE" && request.path == "/v1/betaGroups/g1/relationships/betaTesters") found.append(request);
        return found;
    }
};

}

using namespace drawncontrols;

TEST(DrawnControls, ATestersTrashAsksForTheRemovalWhereItIsDrawnAtEverySize) {
    TestersAsc peer;
    EveryToolApp every;
    every.modules.addScreen(SidebarItem::testFlight, [&](const ScreenEnvironment &environment) -> QWidget * {
        return new TestFlightView(peer.credentials, environment.openSettings, peer.asc.url(), every.clock);
    });
    auto app = every.launch(every.modules);
    ASSERT_TRUE(app);
    MainWindow &window = *app->mainWindow();
    SidebarSelectionStore::shared().setSelection(SidebarItem::testFlight);
    auto *screen = window.findChild<TestFlightView *>();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->model().testers().size() == 3 && !screen->model().isLoading(); }, patientMs));
    QListView *list = screen->testersPanel()->list();
    PaintedRows *painting = watchPainting(list);
    peer.asc.clear();

    const DrawnControl trash{QStringLiteral("trash"), &TesterRowDelegate::trashRect, QStringLiteral("Remove tester"), [&](int row) {
                                 ASSERT_TRUE(QTest::qWaitFor([&] { return screen->removeConfirmation() != nullptr; }, patientMs))
                                     << "the click asked nothing";
                                 EXPECT_TRUE(screen->removeConfirmation()->text().contains(QStringLiteral("tester%1@example.com").arg(row)));
                                 screen->removeConfirmation()->button(QMessageBox::Cancel)->click();
                                 settleEvents();
                                 EXPECT_EQ(peer.asc.count(), 0);
                             }};
    // The last row at one size, the first at the next.
    int turn = 0;
    walkSizes(window, list, painting, [&] { return turn++ % 2 ? 0 : 2; }, {trash});

    // Shrunk once more, the trash clicked and the question answered: the tester goes out of the group.
    showAt(window, MainWindow::minimumWindowSize, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, TesterRowDelegate::trashRect(painting->painted(list, 1)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->removeConfirmation() != nullptr; }, patientMs));
    QAbstractButton *remove = nullptr;
    for (auto *button : screen->removeConfirmation()->buttons())
        if (screen->removeConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole) remove = button;
    ASSERT_TRUE(remove);
    remove->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peer.removals().isEmpty(); }, patientMs));
    EXPECT_TRUE(peer.removals().constFirst().body.contains("\"t1\""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->model().isRemoving(QStringLiteral("t1")) && !screen->model().isLoading(); }, patientMs));
    SidebarSelectionStore::shared().setSelection(std::nullopt);
}

TEST(DrawnControls, ASiteEntrysEditAndTrashActWhereTheyAreDrawnAtEverySize) {
    EveryToolApp every;
    auto app = every.launch(every.modules);
    ASSERT_TRUE(app);
    ObjectStore &store = *app->store();
    auto site = SiteProject::create(QStringLiteral("Tide Chart site"));
    site.includeBlog = true;
    site.includeDocs = true;
    ASSERT_FALSE(store.insert(site));
    const QString siteText = SiteResolvers::identityText(site);
    // One entry for each size's delete, and one more.
    for (int i = 0; i < 4; ++i) {
        auto post = BlogPost::create(QStringLiteral("Release notes %1").arg(i + 1));
        post.siteID = siteText;
        ASSERT_FALSE(store.insert(post));
        auto page = DocPage::create(QStringLiteral("Guide %1").arg(i + 1));
        page.siteID = siteText;
        ASSERT_FALSE(store.insert(page));
    }
    MainWindow &window = *app->mainWindow();
    SidebarSelectionStore::shared().setSelection(SidebarItem::siteStudio);
    auto *screen = window.findChild<SiteStudioView *>();
    ASSERT_TRUE(screen);

    for (SiteEntryList *entries : {screen->blogList(), screen->docsList()}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return entries->rows().rows().size() == 4 && entries->view()->isVisible(); }, patientMs));
        QListView *list = entries->view();
        PaintedRows *painting = watchPainting(list);
        const DrawnControl edit{QStringLiteral("edit"), &SiteEntryDelegate::editRect, QStringLiteral("Edit"), [&](int) {
                                    ASSERT_TRUE(QTest::qWaitFor([&] { return entries->openSheet() != nullptr; }, patientMs))
                                        << "the click opened no editor";
                                    auto *sheet = qobject_cast<QDialog *>(entries->openSheet());
                                    ASSERT_TRUE(sheet);
                                    sheet->reject();
                                    ASSERT_TRUE(QTest::qWaitFor([&] { return entries->openSheet() == nullptr || !entries->openSheet()->isVisible(); }, patientMs));
                                    settleEvents();
                                }};
        const DrawnControl trash{QStringLiteral("trash"), &SiteEntryDelegate::trashRect, QStringLiteral("Delete"), [&](int row) {
                                     const auto before = entries->rows().rows();
                                     ASSERT_TRUE(QTest::qWaitFor([&] { return entries->rows().rows().size() == before.size() - 1; }, patientMs))
                                         << "the click deleted nothing";
                                     for (const auto &left : entries->rows().rows()) EXPECT_NE(left.id, before[row].id);
                                 }};
        walkSizes(window, list, painting, [&] { return int(entries->rows().rows().size()) - 1; }, {edit, trash});
    }
    SidebarSelectionStore::shared().setSelection(std::nullopt);
}

TEST(DrawnControls, ASubmissionsCopyAndDeleteActWhereTheyAreDrawnAtEverySize) {
    SignedIn signedIn;
    EveryToolApp every;
    every.modules.addScreen(SidebarItem::notarization, [&](const ScreenEnvironment &environment) -> QWidget * {
        NotarizationModel::Options options;
        options.xcrunPath = every.folder.path(QStringLiteral("no-xcrun"));
        options.credentials = &signedIn.credentials;
        return new NotarizationView(environment.store, environment.openSettings, options);
    });
    auto app = every.launch(every.modules);
    ASSERT_TRUE(app);
    ObjectStore &store = *app->store();
    // One record for each size's delete, and one more; newest first in the list.
    QList<NotarizationSubmission> records;
    for (int i = 0; i < 4; ++i) {
        auto record = NotarizationSubmission::create(QStringLiteral("Focus Timer 2.%1.zip").arg(i), QStringLiteral("/archives/2.%1.zip").arg(i));
        record.status = QStringLiteral("Accepted");
        record.submissionID = QStringLiteral("2efe2717-52ef-43a5-96dc-0797e4ca104%1").arg(i);
        record.submittedAt = every.clock.now().addDays(-i);
        records.append(record);
    }
    ASSERT_FALSE(store.insert(records));
    MainWindow &window = *app->mainWindow();
    SidebarSelectionStore::shared().setSelection(SidebarItem::notarization);
    auto *screen = window.findChild<NotarizationView *>();
    ASSERT_TRUE(screen);
    auto *list = screen->findChild<QListView *>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 4 && list->isVisible(); }, patientMs));
    PaintedRows *painting = watchPainting(list);

    // The last row is clicked each time: the record at that place of `records` (newest first), as the oldest go.
    const DrawnControl copy{QStringLiteral("copy"), &HistoryDelegate::copyButtonRect, QStringLiteral("Copy submission ID"), [&](int row) {
                                ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() != QStringLiteral("-"); }, patientMs))
                                    << "the click copied nothing";
                                EXPECT_EQ(QGuiApplication::clipboard()->text(), records[row].submissionID);
                            }};
    const DrawnControl remove{QStringLiteral("delete"), &HistoryDelegate::deleteButtonRect, QStringLiteral("Delete this record"), [&](int row) {
                                  ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == row; }, patientMs))
                                      << "the click deleted nothing";
                                  EXPECT_FALSE(store.fetch<NotarizationSubmission>(records[row].id));
                                  EXPECT_EQ(store.fetch<NotarizationSubmission>().size(), row);
                                  QGuiApplication::clipboard()->setText(QStringLiteral("-"));   // the next copy is told apart
                              }};
    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    walkSizes(window, list, painting, [&] { return list->model()->rowCount() - 1; }, {copy, remove});
    EXPECT_EQ(store.fetch<NotarizationSubmission>().size(), 1);
    SidebarSelectionStore::shared().setSelection(std::nullopt);
}

// The trash clicked with the mouse, "Remove" clicked in the question, and
// App Store Connect refusing: at either size the line that says so takes the
// focus and shows its ring, and the first Tab goes on down the page from it,
// not to the sidebar.
TEST(DrawnControls, ARemovalRefusedAfterTheMouseAskedForItHandsItsLineTheFocus) {
    TestersAsc peer;
    peer.asc.on("DELETE", "/v1/betaGroups/g1/relationships/betaTesters",
                FakeServer::json(R"({"errors":[{"status":"409","title":"Conflict","detail":"The request can't be made now."}]})", 409));
    EveryToolApp every;
    every.modules.addScreen(SidebarItem::testFlight, [&](const ScreenEnvironment &environment) -> QWidget * {
        return new TestFlightView(peer.credentials, environment.openSettings, peer.asc.url(), every.clock);
    });
    auto app = every.launch(every.modules);
    ASSERT_TRUE(app);
    MainWindow &window = *app->mainWindow();
    for (const QSize size : {QSize(1200, 780), MainWindow::minimumWindowSize}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // The screen anew, as a visit makes it.
        SidebarSelectionStore::shared().setSelection(std::nullopt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<TestFlightView *>() == nullptr; }, patientMs));
        SidebarSelectionStore::shared().setSelection(SidebarItem::testFlight);
        auto *screen = window.findChild<TestFlightView *>();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->model().testers().size() == 3 && !screen->model().isLoading(); }, patientMs));
        QListView *list = screen->testersPanel()->list();
        PaintedRows *painting = watchPainting(list);
        showAt(window, size, list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, TesterRowDelegate::trashRect(painting->painted(list, 2)).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->removeConfirmation() != nullptr; }, patientMs));
        QAbstractButton *remove = nullptr;
        for (auto *button : screen->removeConfirmation()->buttons())
            if (screen->removeConfirmation()->buttonRole(button) == QMessageBox::DestructiveRole) remove = button;
        ASSERT_TRUE(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        window.activateWindow();   // as the window manager does once the question has closed
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->statusText().startsWith(QStringLiteral("Remove failed")); }, patientMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->model().isLoading() && !screen->model().isRemoving(QStringLiteral("t2")); }, patientMs));
        settleEvents();
        QWidget *line = window.focusWidget();
        ASSERT_TRUE(line);
        auto *label = qobject_cast<QLabel *>(line);
        ASSERT_TRUE(label) << "the focus is on " << line->metaObject()->className() << " " << line->objectName().toStdString();
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Remove failed")));
        EXPECT_TRUE(FocusRing::isMarked(line));
        FocusWalk::pressTab(line);
        settleEvents();
        QWidget *next = window.focusWidget();
        ASSERT_TRUE(next);
        EXPECT_TRUE(screen->isAncestorOf(next)) << "Tab went to " << next->metaObject()->className() << " "
                                                << (window.sidebar()->isAncestorOf(next) ? "in the sidebar" : "");
        EXPECT_TRUE(FocusWalk::readsOn(line, next, screen)) << "Tab went back up the page";
    }
    SidebarSelectionStore::shared().setSelection(std::nullopt);
}
