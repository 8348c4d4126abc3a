#include "app/AppIcon.h"
#include "app/views/TolvarenApp.h"
#include "app/views/help/HelpWindow.h"
#include "platform/Defaults.h"
#include "store/ObjectStore.h"
#include "support/KeyringService.h"
#include "ui/KeyringSecret.h"
#include "ui/views/AppShortcuts.h"
#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/MessageBoxes.h"
#include "support/QuitBoxes.h"
#include "support/Temp.h"
#include "support/UnansweredWaits.h"
#include "connect/WriteRecords.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace {
const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00.000Z"), Qt::ISODateWithMs);

// An app over a fresh folder whose only screen is a plain widget, with no rank refresh.
struct PlainApp {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    ShellRegistry registry;
    const FixedClock clock{now};

    PlainApp() {
        defaults.setValue(QStringLiteral("Tolvaren.Rank.AutoRefresh"), false);
        registry.addScreen(SidebarItem::home, [](const ScreenEnvironment &) { return new QWidget; });
    }
    std::unique_ptr<TolvarenApp> make() {
        return std::make_unique<TolvarenApp>(defaults, clock, folder.path(QStringLiteral("Tolvaren.sqlite")), registry);
    }
};

// A PlainApp launched, its main window in view, whose quits are counted instead of ending the loop.
struct LaunchedApp : PlainApp {
    enum class Tray { none, shown };
    std::unique_ptr<TolvarenApp> app = make();
    int quits = 0;
    MainWindow *main = nullptr;
    explicit LaunchedApp(Tray tray = Tray::none) {
        app->setQuitter([this] { ++quits; });
        if (tray == Tray::shown) app->setTrayCheck([] { return true; });
        if (app->launch()) main = app->mainWindow();
    }
    ::testing::AssertionResult ready() const {
        if (!main) return ::testing::AssertionFailure() << app->fatalMessage().toStdString();
        if (!QTest::qWaitForWindowExposed(main, patientMs)) return ::testing::AssertionFailure() << "the main window never showed";
        return ::testing::AssertionSuccess();
    }
};
}

TEST(Launch, AStoreThatCannotBeOpenedStopsBeforeAnyWindow) {
    TempFolder folder;
    const auto path = folder.path(QStringLiteral("Tolvaren.sqlite"));
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    ShellRegistry registry;
    int schedulerCalls = 0;
    registry.rankScheduler.setContainer = [&](ObjectStore *) { ++schedulerCalls; };

    const FixedClock clock(now);   // the app keeps a reference
    TolvarenApp app(defaults, clock, path, registry);
    EXPECT_FALSE(app.launch());
    EXPECT_TRUE(app.fatalMessage().startsWith(QStringLiteral("Couldn't open SQLite store: "))) << app.fatalMessage().toStdString();
    ObjectStore probe;
    const auto error = probe.open(path);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(app.fatalMessage().endsWith(error->description()));
    EXPECT_EQ(app.mainWindow(), nullptr);
    EXPECT_EQ(schedulerCalls, 0);
}

TEST(Launch, AFatalStoreErrorIsShownInADialogToo) {
    TempFolder folder;
    const auto path = folder.path(QStringLiteral("Tolvaren.sqlite"));
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a database");
    garbage.close();
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    ShellRegistry registry;
    const FixedClock clock(now);
    TolvarenApp app(defaults, clock, path, registry);
    app.setFatalNotice(&TolvarenApp::showFatalDialog);

    // The real message box, read and dismissed from inside its own event loop.
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    EXPECT_FALSE(app.launch());
    EXPECT_EQ(title, QStringLiteral("Tolvaren"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, app.fatalMessage());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Couldn't open SQLite store: "))) << text.toStdString();
    EXPECT_EQ(app.mainWindow(), nullptr);
}

TEST(Launch, OpensTheStoreHandsItOnThenShowsTheMainWindow) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    defaults.setValue(QStringLiteral("Tolvaren.Rank.AutoRefresh"), false);
    defaults.setDate(QStringLiteral("Tolvaren.Rank.LastRunAt"), now.addDays(-2));
    ShellRegistry registry;
    QStringList calls;
    ObjectStore *handedOver = nullptr;
    registry.rankScheduler.setContainer = [&](ObjectStore *store) {
        handedOver = store;
        calls.append(QStringLiteral("setContainer"));
    };
    registry.rankScheduler.start = [&] { calls.append(QStringLiteral("start")); };
    registry.rankScheduler.refresh = [&] { calls.append(QStringLiteral("refresh")); };
    registry.afterFirstPaint.push_back([&] { calls.append(QStringLiteral("module work")); });
    const FixedClock clock(now);
    const Clock *screenClock = nullptr;
    registry.addScreen(SidebarItem::home, [&](const ScreenEnvironment &environment) {
        EXPECT_EQ(environment.store, handedOver);   // every screen works on the one store
        screenClock = environment.clock;            // and on the app's one clock
        return new QWidget;
    });

    TolvarenApp app(defaults, clock, folder.path(QStringLiteral("Tolvaren.sqlite")), registry);
    ASSERT_TRUE(app.launch()) << app.fatalMessage().toStdString();
    ASSERT_NE(app.store(), nullptr);
    EXPECT_TRUE(app.store()->isOpen());
    EXPECT_EQ(handedOver, app.store());
    EXPECT_EQ(screenClock, &clock);
    // The store is handed over before any screen is built; the scheduled work waits for the first frame.
    EXPECT_EQ(calls, (QStringList{"setContainer"}));
    ASSERT_NE(app.mainWindow(), nullptr);
    EXPECT_TRUE(app.mainWindow()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() > 2; }, patientMs));
    EXPECT_EQ(calls, (QStringList{"setContainer", "refresh", "module work"}));   // auto-refresh off, catch-up due

    app.openSettings(QStringLiteral("Distribution"));
    ASSERT_NE(app.settingsWindow(), nullptr);
    auto *settings = app.settingsWindow();
    app.openSettings();   // one settings window, brought forward again
    EXPECT_EQ(app.settingsWindow(), settings);
    EXPECT_EQ(settings->currentTabTitle(), QStringLiteral("Distribution"));

    // A closed settings window is gone; the next one starts on its first tab.
    settings->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(app.settingsWindow(), nullptr);
    app.openSettings();
    ASSERT_NE(app.settingsWindow(), nullptr);
    EXPECT_EQ(app.settingsWindow()->currentTabTitle(), QStringLiteral("App Store Connect"));
    EXPECT_EQ(calls.size(), 3);   // what follows the first paint ran once
}

TEST(Launch, AWindowGoneBeforeItsFirstPaintReleasesTheKeyringReads) {
    PlainApp plain;
    {
        auto app = plain.make();
        ASSERT_TRUE(app->launch()) << app->fatalMessage().toStdString();
    }   // closed before the event loop ever painted it
    KeyringSecret secret(testKeyringService(),
                         QStringLiteral("nobody"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return secret.isLoaded(); }, patientMs));
    EXPECT_TRUE(secret.error().isEmpty()) << secret.error().toStdString();
}

TEST(Launch, EveryWindowShowsTheAppIcon) {
    // The drawing itself, legible from the smallest size on: a tile with rounded corners.
    for (const int size : {16, 512}) {
        const QImage image = AppIcon::icon().pixmap(size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }

    PlainApp plain;
    auto app = plain.make();
    ASSERT_TRUE(app->launch()) << app->fatalMessage().toStdString();
    // The icon is set once the main window has painted, and reaches the windows opened before that.
    app->openSettings();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::windowIcon().isNull(); }, patientMs));
    app->openHelp();

    const QImage expected = AppIcon::icon().pixmap(32).toImage();
    int windows = 0;
    for (auto *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        ++windows;
        EXPECT_EQ(window->windowIcon().pixmap(32).toImage(), expected) << window->metaObject()->className();
    }
    EXPECT_GE(windows, 3);   // main, settings, help
    for (auto *window : QApplication::topLevelWidgets()) window->close();
}

TEST(Launch, TheProgramPrintsTheFatalMessageAndExits) {
    TempFolder folder;
    QDir().mkpath(folder.path(QStringLiteral("data/Tolvaren")));
    QFile garbage(folder.path(QStringLiteral("data/Tolvaren/Tolvaren.sqlite")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a database");
    garbage.close();

    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.path(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TOLVAREN_BINARY), {});
    ASSERT_TRUE(process.waitForFinished(patientMs));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("Couldn't open SQLite store: "));
}

// Brought back from the taskbar or from closed (the tray's and the home cards'
// way to it), the main window comes as it was left: maximized stays maximized.
TEST(Launch, TheMainWindowComesBackAsItWasLeft) {
    LaunchedApp launched;
    ASSERT_TRUE(launched.ready());
    const auto &app = launched.app;
    auto *window = launched.main;
    window->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, patientMs));

    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, patientMs));
    app->openMain();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isMinimized(); }, patientMs));
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(window->isVisible());

    window->hide();
    app->openMain();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMaximized());
    window->close();
}

// Without a tray nothing would bring a closed main window back: closing it
// quits the app, the settings and help windows closing with it (offscreen
// has no tray).
TEST(Launch, WithoutATrayClosingTheMainWindowQuitsAndLeavesNoWindowBehind) {
    LaunchedApp launched;
    ASSERT_TRUE(launched.ready());
    const auto &app = launched.app;
    const int &quits = launched.quits;
    ASSERT_EQ(app->tray(), nullptr);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());   // the app decides, as below
    app->openSettings();
    app->openHelp();
    QPointer<QWidget> settings = app->settingsWindow();
    QPointer<QWidget> help = HelpWindow::instance();
    ASSERT_TRUE(settings && settings->isVisible());
    ASSERT_TRUE(help && help->isVisible());

    app->mainWindow()->close();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(settings && settings->isVisible());
    EXPECT_FALSE(help && help->isVisible());
    for (auto *window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
}

namespace {
const QString writesAccount = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("issuer/KEY"));
}

// Without a tray the window's close is the app's quit: with a write App Store
// Connect hasn't confirmed it asks first. "Don't Quit" leaves the window and
// the app as they were; "Quit" lets both go, and nothing asks a second time.
TEST(Launch, WithoutATrayTheWindowsCloseAsksBeforeLeavingAWriteUnconfirmed) {
    UnansweredWaits waits;
    LaunchedApp launched;
    ASSERT_TRUE(launched.ready());
    const auto &app = launched.app;
    const int &quits = launched.quits;
    auto *main = launched.main;
    UnansweredWrite::Writes::instance().unanswered(writesAccount, QStringLiteral("invite:a@example.com"), {},
                                                   QStringLiteral("invite a@example.com"));
    QuitBoxAnswerer answerer;
    answerer.answer = [](QDialog *box) { quitBoxButton(box, "dontQuit")->click(); };
    main->close();
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_TRUE(answerer.lastText.contains(QStringLiteral("invite a@example.com"))) << answerer.lastText.toStdString();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(quits, 0);

    answerer.answer = [](QDialog *box) { quitBoxButton(box, "quit")->click(); };
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, patientMs));
    QTest::keySequence(main, QKeySequence::Close);   // Ctrl+W
    EXPECT_EQ(answerer.answered, 2);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(quits, 1);
    // A quit pressed again meanwhile (the loop hasn't ended yet) asks nothing again.
    app->quit();
    EXPECT_EQ(answerer.answered, 2);
}

// With a tray the window's close (Ctrl+W, the window manager's X) hides it
// behind the icon and asks nothing: the app and the watch of its writes live
// on. Quitting from there (Ctrl+Q, the tray's Quit) asks once.
TEST(Launch, WithATrayTheClosedWindowLivesOnBehindItsIconAndOnlyAQuitAsks) {
    UnansweredWaits waits;
    LaunchedApp launched(LaunchedApp::Tray::shown);
    ASSERT_TRUE(launched.ready());
    const auto &app = launched.app;
    const int &quits = launched.quits;
    auto *main = launched.main;
    UnansweredWrite::Writes::instance().unanswered(writesAccount, QStringLiteral("invite:a@example.com"), {},
                                                   QStringLiteral("invite a@example.com"));
    QuitBoxAnswerer answerer;
    answerer.answer = [](QDialog *box) { quitBoxButton(box, "dontQuit")->click(); };
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, patientMs));
    QTest::keySequence(main, QKeySequence::Close);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(answerer.answered, 0);
    EXPECT_EQ(quits, 0);
    EXPECT_NE(app->tray(), nullptr);   // the icon it went behind
    EXPECT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(writesAccount, QStringLiteral("invite:a@example.com")));

    AppShortcuts::quit();   // the tray menu's "Quit Tolvaren", with the window hidden
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(quits, 0);
    app->openMain();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main, patientMs));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, patientMs));
    answerer.answer = [](QDialog *box) { quitBoxButton(box, "quit")->click(); };
    QTest::keySequence(main, QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(answerer.answered, 2);
    EXPECT_EQ(quits, 1);
    main->close();   // as Qt's quit closes it
    EXPECT_EQ(answerer.answered, 2);
    EXPECT_FALSE(main->isVisible());
}

// Ctrl+Q, Ctrl+, and F1 reach the app from whichever of its windows is in front.
TEST(Launch, TheAppWideShortcutsWorkFromEveryWindow) {
    LaunchedApp launched;
    ASSERT_TRUE(launched.ready());
    const auto &app = launched.app;
    app->openSettings();
    app->openHelp();
    QStringList done;
    AppShortcuts::setHandlers({[&] { done << QStringLiteral("quit"); }, [&] { done << QStringLiteral("settings"); },
                               [&] { done << QStringLiteral("help"); }});
    const QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::CTRL | Qt::Key_Comma), QKeySequence(Qt::Key_F1)};
    QWidget *windows[] = {app->settingsWindow(), HelpWindow::instance()};
    for (auto *window : windows) {
        ASSERT_NE(window, nullptr);
        SCOPED_TRACE(window->metaObject()->className());
        window->raise();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, patientMs));
        done.clear();
        for (const auto &key : keys) QTest::keySequence(window, key);
        EXPECT_EQ(done, (QStringList{"quit", "settings", "help"}));
    }
    // And Ctrl+Q from the main window goes the same way.
    auto *main = app->mainWindow();
    main->raise();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, patientMs));
    done.clear();
    QTest::keySequence(main, keys.first());
    EXPECT_EQ(done, QStringList{"quit"});
    for (auto *window : QApplication::topLevelWidgets()) window->close();
}

namespace {
// A sheet that can't be closed while it is busy, as one whose request runs.
class BusySheet final : public QDialog {
public:
    using QDialog::QDialog;
    bool busy = false;
    void reject() override {
        if (!busy) QDialog::reject();
    }
};
}

// With a sheet open, F1 and Ctrl+, open the help and the settings (windows the
// sheet doesn't block), and Ctrl+Q closes the sheet as Cancel would and quits;
// a sheet that can't close yet stays, nothing quits, and it says why.
TEST(Launch, TheAppWideShortcutsWorkFromASheet) {
    LaunchedApp launched;
    ASSERT_TRUE(launched.ready());
    auto *main = launched.main;
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, patientMs));
    QStringList done;
    AppShortcuts::setHandlers({[&] { done << QStringLiteral("quit"); }, [&] { done << QStringLiteral("settings"); },
                               [&] { done << QStringLiteral("help"); }});
    const auto restore = qScopeGuard([] { AppShortcuts::setHandlers({}); });

    QPointer<BusySheet> sheet = new BusySheet(main);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, patientMs));
    QTest::keySequence(sheet, QKeySequence(Qt::Key_F1));
    QTest::keySequence(sheet, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(done, (QStringList{"help", "settings"}));
    EXPECT_TRUE(sheet->isVisible());

    sheet->busy = true;
    QTest::keySequence(sheet, QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(done, (QStringList{"help", "settings"}));
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto *why = sheet->findChild<QMessageBox *>(QStringLiteral("sheetHoldsQuit"));
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->isVisible());
    EXPECT_EQ(why->text(), AppShortcuts::sheetHoldsQuitText());
    why->accept();

    sheet->busy = false;
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, patientMs));
    QTest::keySequence(sheet, QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(done, (QStringList{"help", "settings", "quit"}));
    EXPECT_TRUE(!sheet || !sheet->isVisible());
}

// Ctrl+Q from a sheet while a write is unconfirmed asks before the sheet
// closes: "Don't Quit" leaves the sheet open with what it holds, "Quit" closes
// it and quits; a sheet still sending its write (on disk since before it left)
// goes with the app.
TEST(Launch, CtrlQFromASheetAsksBeforeTheSheetCloses) {
    UnansweredWaits waits;
    UnansweredWrite::Writes::instance().unanswered(writesAccount, QStringLiteral("invite:a@example.com"), {},
                                                   QStringLiteral("invite a@example.com"));
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "a sheet still at work" : "a sheet at rest");
        LaunchedApp launched;
        ASSERT_TRUE(launched.ready());
        const int &quits = launched.quits;
        auto *main = launched.main;
        QPointer<BusySheet> sheet = new BusySheet(main);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->busy = busy;
        sheet->open();
        const auto quitFromSheet = [&] {
            sheet->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, patientMs));
            QTest::keySequence(sheet, QKeySequence(Qt::CTRL | Qt::Key_Q));
        };
        QuitBoxAnswerer answerer;
        answerer.answer = [&](QDialog *box) {
            EXPECT_TRUE(sheet && sheet->isVisible()) << "the sheet closed before the question";
            quitBoxButton(box, "dontQuit")->click();
        };
        quitFromSheet();
        EXPECT_EQ(answerer.answered, 1);
        EXPECT_TRUE(sheet && sheet->isVisible());
        EXPECT_EQ(quits, 0);

        answerer.answer = [](QDialog *box) { quitBoxButton(box, "quit")->click(); };
        quitFromSheet();
        EXPECT_EQ(answerer.answered, 2);
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(sheet && sheet->isVisible(), busy);
        EXPECT_EQ(sheet ? sheet->findChild<QMessageBox *>(QStringLiteral("sheetHoldsQuit")) : nullptr, nullptr);
        if (sheet) {
            sheet->busy = false;
            sheet->close();
        }
    }
}

// A quit that a window refuses (a sheet still at work) leaves the app as it
// was, its main window in view, while nothing App Store Connect hasn't
// confirmed is named; once the sheet is free, the next quit goes. A quit the
// user confirmed over unconfirmed writes goes all the same.
TEST(Launch, AQuitAWindowRefusesLeavesTheAppAsItWasUnlessTheUserQuitOverWrites) {
    UnansweredWaits waits;
    LaunchedApp launched;
    ASSERT_TRUE(launched.ready());
    const auto &app = launched.app;
    const int &quits = launched.quits;
    auto *main = launched.main;
    QPointer<BusySheet> sheet = new BusySheet(main);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->busy = true;
    sheet->show();
    QuitBoxAnswerer answerer;
    app->quit();   // the tray's Quit: the sheet is still at work
    EXPECT_EQ(answerer.answered, 0);
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(main->isVisible());
    ASSERT_TRUE(sheet && sheet->isVisible());

    UnansweredWrite::Writes::instance().unanswered(writesAccount, QStringLiteral("invite:a@example.com"), {},
                                                   QStringLiteral("invite a@example.com"));
    app->quit();
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(main->isVisible());
}

// The start takes up the writes an earlier run left unconfirmed (read first,
// as that run would) and says a record it couldn't read, which it set aside;
// closing the window while a write is watched names it before the app goes.
TEST(Launch, TheStartTakesUpUnconfirmedWritesAndAQuitNamesThoseWatched) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    const QString kept = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("issuer/KEY"));
    const QString damaged = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("other-issuer/KEY"));
    const QString key = QStringLiteral("create:1\nRelaunch Ev");
    writes.unanswered(kept, key, {}, QStringLiteral("create \u201cRelaunch Ev\u201d"));
    writes.forgetInMemory();   // the earlier run ended
    {
        QFile file(WriteRecords::fileOf(damaged));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"format\": 1, \"account\": ");
    }
    const auto removeSetAside = qScopeGuard([] {
        QDir folder(WriteRecords::folder());
        for (const QString &name : folder.entryList({QStringLiteral("*.damaged-*")}, QDir::Files)) folder.remove(name);
    });

    LaunchedApp launched;
    ASSERT_TRUE(launched.ready());
    EXPECT_TRUE(writes.watchOf(kept, key).remembered);
    EXPECT_TRUE(writes.unconfirmed(kept, key));
    QMessageBox *said = shownMessageBox();
    ASSERT_NE(said, nullptr);
    EXPECT_TRUE(said->text().startsWith(QStringLiteral("Tolvaren couldn't read its record of writes App Store Connect never confirmed and moved it to ")))
        << said->text().toStdString();
    said->close();

    writes.unanswered(kept, QStringLiteral("invite:a@example.com"), {}, QStringLiteral("invite a@example.com"));
    QuitBoxAnswerer answerer;
    launched.main->close();
    EXPECT_EQ(answerer.answered, 1);
    const QString named = answerer.lastText;
    EXPECT_EQ(named, UnansweredWrite::quitText(writes.pendingWrites()));
    EXPECT_TRUE(named.contains(QStringLiteral("invite a@example.com"))) << named.toStdString();
    EXPECT_FALSE(named.contains(QStringLiteral("Relaunch Ev")));   // kept from before, nothing looks for it now
    EXPECT_EQ(launched.quits, 1);
    for (auto *window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
}
