#include "app/views/TolvarenApp.h"

#include "app/AppIcon.h"
#include "app/RankLaunch.h"
#include "app/views/MainWindow.h"
#include "app/views/MenuBarTray.h"
#include "app/views/help/HelpWindow.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/ObjectStore.h"
#include "connect/ASCService.h"
#include "connect/RateLimitWaits.h"
#include "ui/CredentialsStore.h"
#include "ui/KeyringSecret.h"
#include "connect/UnansweredWrite.h"
#include "ui/views/AppShortcuts.h"
#include "ui/views/CredentialsEditing.h"
#include "ui/views/FocusRing.h"
#include "ui/views/ResendQuestion.h"
#include "ui/views/SheetFit.h"
#include "ui/views/ToolTips.h"
#include "ui/views/ShellStyle.h"
#include "ui/views/WheelRouting.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SidebarVisibilityStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>

namespace {

// Runs `work` once, after the window's first paint has been handled (or after
// `latest` when the window isn't painted by then, e.g. started hidden).
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget *window, std::function<void()> work, int latest = 2000)
        : QObject(window), m_work(std::move(work)) {
        window->installEventFilter(this);
        QTimer::singleShot(latest, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void run() {
        if (!m_work) return;
        auto work = std::move(m_work);
        m_work = nullptr;
        work();
        deleteLater();
    }
    std::function<void()> m_work;
};

}

TolvarenApp::TolvarenApp(Defaults &defaults, const Clock &clock, QString storePath, ShellRegistry &registry,
                         QObject *parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_storePath(std::move(storePath)), m_registry(registry),
      m_ascServiceUrl(ASCService::defaultBaseUrl()), m_trayCheck(&MenuBarTray::isAvailable),
      m_quitter([] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }) {}

TolvarenApp::~TolvarenApp() {
    AppShortcuts::setHandlers({});   // they reach into this app
    UnansweredWrite::setClock(nullptr);   // the app's clock may go with it
    delete m_settings;
    delete m_main;
    // Gone before its first paint, the window releases the reads it held: what outlives it
    // (the shared credentials) reads now, and later secrets read at once.
    KeyringSecret::releaseReads();
}

bool TolvarenApp::openStore() {
    m_store = std::make_unique<ObjectStore>();
    if (const auto error = m_store->open(m_storePath)) {
        m_fatalMessage = ObjectStore::fatalOpenMessage(*error);
        m_store.reset();
        return false;
    }
    return true;
}

void TolvarenApp::showFatalDialog(const QString &message) {
    // Started from a desktop launcher there is no terminal: this box is all the user sees.
    QMessageBox::critical(nullptr, QStringLiteral("Tolvaren"), message);
}

bool TolvarenApp::launch() {
    // The one fatal stop: without its store the app can do nothing, and no window opens.
    if (!openStore()) {
        QApplication::setWindowIcon(AppIcon::icon());
        std::fputs(qPrintable(m_fatalMessage + QLatin1Char('\n')), stderr);
        std::fflush(stderr);
        if (m_fatalNotice) {
            m_fatalNotice(m_fatalMessage);
        } else {
            const auto platform = QGuiApplication::platformName();
            if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) showFatalDialog(m_fatalMessage);
        }
        return false;
    }
    RankLaunch::handOver(m_registry.rankScheduler, m_store.get());
    // The writes an earlier run left unconfirmed are read first again (before any screen can send),
    // dated by the app's clock.
    UnansweredWrite::setClock(&m_clock);
    const QStringList damagedRecords = UnansweredWrite::Writes::instance().load();
    for (const QString &line : damagedRecords) std::fputs(qPrintable(line + QLatin1Char('\n')), stderr);
    // From here on, a record's place taken by a link, a folder or a pipe is said as at a start, and so
    // is a record that can't be written (a quit would forget what it holds): in a box over the main
    // window, or once it shows when a screen built before it saved.
    const auto sayRecords = [this](const QStringList &lines) {
        if (m_main) sayDamagedRecords(m_main, lines);
        else m_recordsUnsaid += lines;
    };
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::setAside, this, sayRecords);
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::saveFailed, this,
            [sayRecords](const QString &failure) { sayRecords({UnansweredWrite::saveFailedText(failure)}); });
    // The long waits App Store Connect asked of an account in an earlier run still hold
    // (before any screen can send), and those asked from now on outlast this run.
    RateLimitWaits::shared().keepIn(&m_defaults, m_clock.now());
    // Help pages link to settings tabs ("On-device model", "Distribution").
    HelpWindow::setSettingsOpener([this](const QString &tab) { openSettings(tab); });
    // Ctrl+Q, Ctrl+, and F1 from whichever window is in front (the tray's and the panel's Quit too).
    AppShortcuts::setHandlers({[this] { quit(); }, [this] { openSettings(); }, [this] { openHelp(); },
                               [this] { return m_quitting || mayQuit([this] { quit(); }); }, [this] { return sheetHoldsQuit(); }});
    // The app decides when it ends: with a tray it lives on behind the icon once its window
    // closes, and without one it quits with the window (mainWindowClosed), after asking as a quit does.
    QApplication::setQuitOnLastWindowClosed(false);
    // A session that ends (the user logs out) asks first too, where the session manager lets it.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &TolvarenApp::sessionEnds);

    // Before the first window: menu and tool bars ask the style for their icons as they are made.
    if (!dynamic_cast<ShellStyle *>(QApplication::style())) QApplication::setStyle(new ShellStyle);
    // Before the first widget is polished: pickers and sliders leave the wheel to the page they sit on.
    WheelRouting::install();
    // Whatever takes the keyboard focus shows it, in every window.
    FocusRing::install();
    // Every sheet fits inside its window, its title bar included.
    SheetFit::install();
    // Tooltips wider than a line wrap, within runs without spaces too.
    ToolTips::install();
    // Help, Settings and Quit reach the user from an open sheet too.
    AppShortcuts::followSheets();
    // The screens of the first window ask for their keys; the keyring is asked once it has painted.
    KeyringSecret::holdReads();
    m_main = new MainWindow(SidebarSelectionStore::shared(), SidebarVisibilityStore::shared(), m_defaults, m_registry,
                            environment(), nullptr, m_clock);
    m_main->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_main, &MainWindow::settingsRequested, this, &TolvarenApp::openSettings);
    connect(m_main, &MainWindow::helpRequested, this, &TolvarenApp::openHelp);
    connect(m_main, &MainWindow::closed, this, &TolvarenApp::mainWindowClosed);
    m_main->setCloseGuard([this] { return mainWindowMayClose(); });
    m_main->show();
    sayDamagedRecords(m_main, damagedRecords + std::exchange(m_recordsUnsaid, {}));
    // What the first frame doesn't show follows it: the window icon (drawn from its SVG), the
    // keyring reads the window's screens asked for (they load the Secret Service client, libsecret
    // and GLib's D-Bus), the rank activity (it watches the system bus for wake-ups), the tray icon
    // (it asks the session bus for a tray) and the modules' own work.
    new AfterFirstPaint(m_main, [this] {
        KeyringSecret::releaseReads();
        // Every window shows the app's icon unless it sets its own.
        QApplication::setWindowIcon(AppIcon::icon());
        CredentialsStore::shared();
        RankLaunch::startScheduled(m_registry.rankScheduler, m_clock, m_defaults);
        for (const auto &work : m_registry.afterFirstPaint) work();
        showTray();   // after the modules' work: the badge it shows is this run's
    });
    return true;
}

void TolvarenApp::showTray() {
    if (m_tray || !m_trayCheck()) return;
    MenuBarTray::Actions actions;
    actions.openMain = [this] { openMain(); };
    actions.openSettings = [this] { openSettings(); };
    if (m_registry.menuBarPanel) {
        actions.makePanel = [this] { return m_registry.menuBarPanel(environment()); };
    }
    m_tray = std::make_unique<MenuBarTray>(m_defaults, std::move(actions));
    m_tray->show();
}

ScreenEnvironment TolvarenApp::environment() {
    ScreenEnvironment environment;
    environment.store = m_store.get();
    environment.clock = &m_clock;
    environment.openSettings = [this] { openSettings(); };
    environment.openSettingsTab = [this](const QString &tab) { openSettings(tab); };
    environment.openWindow = [this](const QString &id) {
        if (id == QLatin1String("help")) openHelp();
        else if (id == QLatin1String("main")) openMain();
    };
    return environment;
}

bool TolvarenApp::livesInTray() const { return m_trayCheck(); }

bool TolvarenApp::mayQuit(const std::function<void()> &again) {
    QList<QWidget *> shown;
    for (auto *window : QApplication::topLevelWidgets())
        if (window->isVisible()) shown.append(window);
    // A credentials form holding back an edit asks first, and "Discard" asks the quit again.
    if (!CredentialsEditing::mayLeaveAll(shown, again)) return false;
    // Writes App Store Connect hasn't confirmed are named before the app goes: they are
    // remembered, but the user may rather stay until they are. The box sits over the window
    // in front (not over the tray's panel, which closes), else alone.
    QWidget *over = QApplication::activeWindow();
    if (over && over->windowType() == Qt::Popup) over = nullptr;
    if (!over && m_main && m_main->isVisible()) over = m_main;
    const bool overWrites = !UnansweredWrite::Writes::instance().pendingWrites().isEmpty();
    if (!mayQuitWithUnconfirmed(over)) return false;
    m_quitting = true;
    m_quittingOverWrites = overWrites;
    return true;
}

bool TolvarenApp::sheetHoldsQuit() {
    // The user chose Quit over the writes the box named: they are on disk, and a sheet
    // still sending one goes with the app.
    if (m_quitting && m_quittingOverWrites) return false;
    m_quitting = false;
    return true;
}

void TolvarenApp::quit() {
    if (!m_quitting && !mayQuit([this] { quit(); })) return;
    end();
}

void TolvarenApp::end() {
    if (m_ending) return;
    // The windows close first, as Qt's quit would close them, the main window last (its close
    // asks nothing now). One that stays (a sheet still at work) keeps the app as it is: nothing
    // quit, and the next quit asks again; unless the user quit over the writes the quit box
    // named, which a sheet still sending one doesn't hold. Without a tray a main window already
    // closed comes back, or nothing would show.
    m_ending = true;
    QList<QPointer<QWidget>> windows;
    for (auto *window : QApplication::topLevelWidgets())
        if (window->isVisible() && window != m_main) windows.append(window);
    windows.append(m_main.data());
    bool closed = true;
    for (const auto &window : std::as_const(windows))
        if (window && window->isVisible() && !window->close()) closed = false;
    m_ending = false;
    if (!closed && sheetHoldsQuit()) {
        if (!livesInTray() && m_main && !m_main->isVisible()) openMain();
        return;
    }
    m_quitter();
}

bool TolvarenApp::mainWindowMayClose() {
    // A quit the user confirmed closes the window; with a tray icon the window only hides behind
    // it, and nothing is lost: the app and its watches live on.
    if (m_quitting || livesInTray()) return true;
    // Without a tray nothing would bring the window back: its close is the app's quit.
    return mayQuit([this] {
        if (m_main) m_main->close();
    });
}

void TolvarenApp::mainWindowClosed() {
    if (!m_quitting) {
        showTray();   // a tray that came after the start shows the icon the window went behind
        return;
    }
    // The app ends with its window: the windows still open (Settings, Help) close with it.
    end();
}

void TolvarenApp::sessionEnds(QSessionManager &manager) {
    if (m_quitting || UnansweredWrite::Writes::instance().pendingWrites().isEmpty()) return;
    if (!manager.allowsInteraction()) return;   // the session won't wait for an answer
    if (mayQuitWithUnconfirmed(m_main && m_main->isVisible() ? m_main.data() : nullptr)) m_quitting = true;
    else manager.cancel();
    manager.release();
}

void TolvarenApp::openMain() {
    if (!m_main) return;
    // Out of the taskbar or back from closed, as it was left: a maximized window stays maximized.
    m_main->setWindowState(m_main->windowState() & ~Qt::WindowMinimized);
    m_main->show();
    m_main->raise();
    m_main->activateWindow();
}

void TolvarenApp::openSettings(const QString &tab) {
    if (!m_settings) {
        m_settings = new SettingsWindow(m_defaults, SidebarVisibilityStore::shared(),
                                        {CredentialsStore::shared(), m_ascServiceUrl, m_registry.searchAds});
        // Closed is gone: the next opening starts on the first tab with every tab's state afresh.
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (!tab.isEmpty()) m_settings->showTab(tab);
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

void TolvarenApp::openHelp() { HelpWindow::showHelp(m_main); }
