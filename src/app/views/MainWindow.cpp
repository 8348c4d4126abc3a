/*
 * Builds the main window around a splitter and keeps two pairs in step: the detail column with the
 * selection store, and the window's frame with the defaults. A change in the store is put to the
 * current screen first and undone if that screen may not be left. Resize, move, state and splitter
 * events meet in noteFrame(), which records the unmaximized frame and starts a timer; saveFrame()
 * writes the record when the timer ends, or sooner on close, quit or destruction. fitFrame()
 * corrects the window's place once the window manager's margins are known.
 */
#include "app/views/MainWindow.h"

#include "app/WindowFrame.h"
#include "app/views/DetailContainer.h"
#include "app/views/RateLimitLine.h"
#include "app/views/Sidebar.h"
#include "connect/ASCService.h"
#include "platform/Defaults.h"
#include "ui/CredentialsStore.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SymbolIcon.h"
#include "ui/UIKeys.h"
#include "ui/views/AppShortcuts.h"
#include "ui/views/ResendQuestion.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <algorithm>

MainWindow::MainWindow(SidebarSelectionStore &selection, SidebarVisibilityStore &visibility, Defaults &defaults,
                       const ShellRegistry &registry, ScreenEnvironment environment, QWidget *parent, const Clock &clock)
    : QMainWindow(parent), m_selection(selection), m_defaults(defaults), m_frameSave(new QTimer(this)) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Tolvaren"));
    setMinimumSize(minimumWindowSize);
    resize(defaultWindowSize);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_sidebar = new Sidebar(selection, visibility, defaults, m_splitter);
    m_sidebar->setMinimumWidth(220);
    m_sidebar->setMaximumWidth(320);
    m_detail = new DetailContainer(registry, std::move(environment), m_splitter);
    m_detail->setMinimumWidth(detailMinimumWidth);
    m_rateLimitLine = new RateLimitLine(clock, CredentialsStore::shared(), ASCService::defaultBaseUrl(), m_detail);
    m_detail->setNotice(m_rateLimitLine);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({defaultSidebarWidth, defaultWindowSize.width() - defaultSidebarWidth});
    setCentralWidget(m_splitter);
    askResendOver(this);
    // Needs the sidebar and the splitter, whose sizes it sets, so it runs after both are built.
    // With nothing kept in the defaults, the default sizes set above stand.
    restoreFrame();
    m_frameSave->setSingleShot(true);
    m_frameSave->setInterval(frameSavePauseMs);
    connect(m_frameSave, &QTimer::timeout, this, &MainWindow::saveFrame);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { noteFrame(); });
    // Quit leaves the window open: what it has not written yet goes now.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_frameSave->isActive()) saveFrame();
    });

    connect(&selection, &SidebarSelectionStore::selectionChanged, this, [this] {
        const auto wanted = m_selection.selection();
        if (wanted == m_detail->selection()) return;
        // A screen whose credentials form holds back an edit stays until the user fixed or discarded it.
        if (!m_detail->mayLeave([this, wanted] { m_selection.setSelection(wanted); })) {
            // Puts the store back on the tool still shown. If that signals a change again, the
            // comparison at the top of this handler ends it. Once the user discards the edit, the
            // callback above selects the wanted tool anew and the handler runs from the start.
            m_selection.setSelection(m_detail->selection());
            return;
        }
        m_detail->setSelection(wanted);
    });
    // The handler above hears changes only, so the screen for the selection as it stands now is
    // built here.
    m_detail->setSelection(selection.selection());

    buildMenus();
}

MainWindow::~MainWindow() {
    // A window destroyed during the pause still gets its frame written. The sidebar is a child
    // widget, deleted after this body has run, so its width can still be read.
    if (m_frameSave->isActive()) saveFrame();
}

namespace {

// The available areas of the screens there are now, the primary first.
QList<QRect> availableScreens() {
    QList<QRect> screens;
    auto *primary = QGuiApplication::primaryScreen();
    if (primary) screens.append(primary->availableGeometry());
    for (auto *screen : QGuiApplication::screens()) {
        if (screen != primary) screens.append(screen->availableGeometry());
    }
    return screens;
}

}

// The widths of the window manager's frame on the four sides. For example, an outer rectangle at
// (100, 100) of 1202 × 811 around contents at (101, 130) of 1200 × 780 gives 1 left, 30 top, 1
// right and 1 bottom. All four are zero while no frame is drawn.
QMargins MainWindow::currentFrameMargins() const {
    const QRect outer = frameGeometry(), inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

void MainWindow::fitFrame() {
    // Once the window manager has drawn its frame: the frame kept last time may have been
    // another (or none, at the first run), and the whole of this one goes on the screen.
    if (m_frameFitted || !isVisible()) return;
    const QMargins margins = currentFrameMargins();
    // Leaves m_frameFitted false, so the next noteFrame() tries again: without margins there is
    // nothing to fit yet, and a maximized, full-screen or minimized window does not have its
    // normal geometry.
    if (margins.isNull() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) return;
    // Set before the resize and move below, since their events come back through noteFrame() to
    // this method. It also makes the correction happen once, so a place the user picks later is
    // left alone.
    m_frameFitted = true;
    if (margins == m_restoredMargins || QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
    const QRect now(pos(), size());
    const QRect placed = WindowFrame::placed(now, minimumWindowSize, availableScreens(), margins);
    if (placed == now) return;
    resize(placed.size());
    move(placed.topLeft());
}

void MainWindow::restoreFrame() {
    const auto frame = WindowFrame::fromJson(m_defaults.objectValue(UIKeys::mainWindowFrame));
    if (!frame) return;
    m_restoredMargins = frame->margins;
    const QRect placed = WindowFrame::placed(frame->normal, minimumWindowSize, availableScreens(), frame->margins);
    resize(placed.size());
    // Where a window goes is the compositor's choice on Wayland.
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) move(placed.topLeft());
    // noteFrame() skips a maximized window, so one that opens maximized and is closed that way has
    // no other source for its normal frame. Without this, saveFrame() would find an invalid
    // rectangle and write nothing.
    m_normalFrame = placed;
    if (frame->sidebarWidth > 0) {
        // The splitter leaves a gap beside a sidebar asked to be wider than it may be.
        m_sidebarWidth = std::clamp(frame->sidebarWidth, m_sidebar->minimumWidth(), m_sidebar->maximumWidth());
        // The detail column gets the rest: a kept sidebar width of 400 is clamped to 320, which in
        // a window 1200 wide leaves 880.
        m_splitter->setSizes({m_sidebarWidth, placed.width() - m_sidebarWidth});
    }
    // Comes last, so that the size and place set above are what the window goes back to when it is
    // unmaximized.
    if (frame->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::noteFrame() {
    if (!isVisible()) return;
    fitFrame();
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
        // Kept as placed() reads it: the frame's corner, the contents' size, and the frame between them.
        m_normalFrame = QRect(pos(), size());
        m_frameMargins = currentFrameMargins();
    }
    // Starting a running timer begins its pause again, so a long drag is written once, 500 ms
    // after its last event. This stands outside the condition because a change to maximized has to
    // be written too.
    m_frameSave->start();
}

void MainWindow::saveFrame() {
    m_frameSave->stop();
    if (!m_normalFrame.isValid()) return;   // never shown
    // While the sidebar is hidden, the width last read or restored is kept, so a hidden sidebar
    // does not overwrite it.
    if (m_sidebar->isVisible()) m_sidebarWidth = m_sidebar->width();
    const WindowFrame frame{m_normalFrame, isMaximized(), m_sidebarWidth, m_frameMargins};
    m_defaults.setValue(UIKeys::mainWindowFrame, frame.toJson());
}

void MainWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    noteFrame();
}

void MainWindow::moveEvent(QMoveEvent *event) {
    QMainWindow::moveEvent(event);
    noteFrame();
}

void MainWindow::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) noteFrame();
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // The guard is asked after the screen has agreed, and not at all if it has not. If the user
    // then discards the edit, close() brings a new close event here, and the guard gets its turn.
    if (!m_detail->mayLeave([this] { close(); }) || (m_closeGuard && !m_closeGuard())) {
        event->ignore();
        return;
    }
    // The window is still visible at this point, so saveFrame() can read the sidebar's present
    // width.
    saveFrame();
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) Q_EMIT closed();
}

QUrl MainWindow::apiKeySetupUrl() {
    return QUrl(QStringLiteral("https://developer.apple.com/documentation/appstoreconnectapi/creating-api-keys-for-app-store-connect-api"));
}

void MainWindow::buildMenus() {
    auto *file = menuBar()->addMenu(QStringLiteral("&File"));
    auto *settings = file->addAction(SymbolIcon::icon(QStringLiteral("gearshape")), QStringLiteral("Settings\u2026"));
    // The app-wide shortcuts, here while this window is in front; the other windows carry their own.
    settings->setShortcuts(AppShortcuts::settingsKeys());
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, [this] { Q_EMIT settingsRequested({}); });
    file->addSeparator();
    // Ctrl+W closes the main window as it closes the settings and help windows.
    m_closeWindow = file->addAction(QStringLiteral("Close Window"));
    m_closeWindow->setShortcut(QKeySequence::Close);
    connect(m_closeWindow, &QAction::triggered, this, &QWidget::close);
    auto *quit = file->addAction(QStringLiteral("&Quit"));
    quit->setShortcuts(AppShortcuts::quitKeys());
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [] { AppShortcuts::quit(); });

    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(18, 18));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    auto *view = menuBar()->addMenu(QStringLiteral("&View"));
    m_toggleSidebar = view->addAction(SymbolIcon::icon(QStringLiteral("sidebar.left")), QStringLiteral("Hide Sidebar"));
    m_toggleSidebar->setShortcut(QKeySequence(Qt::Key_F9));
    m_toggleSidebar->setToolTip(QStringLiteral("Show or hide the sidebar (F9)"));
    // isHidden() reads the sidebar's own flag. isVisible() would also be false whenever the window
    // itself is hidden, and the toggle would then go the wrong way.
    connect(m_toggleSidebar, &QAction::triggered, this, [this] { setSidebarShown(m_sidebar->isHidden()); });
    // The menu and the toolbar share this one action, so the text set in setSidebarShown() and the
    // F9 shortcut belong to both.
    m_toolbar->addAction(m_toggleSidebar);
    m_toggleToolbar = view->addAction(QStringLiteral("Hide Toolbar"));
    connect(m_toggleToolbar, &QAction::triggered, this, [this] {
        const bool shown = m_toolbar->isHidden();
        m_toolbar->setVisible(shown);
        m_toggleToolbar->setText(shown ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar"));
    });

    auto *help = menuBar()->addMenu(QStringLiteral("&Help"));
    auto *manual = m_help = help->addAction(SymbolIcon::icon(QStringLiteral("questionmark.circle")), QStringLiteral("Tolvaren Help"));
    manual->setShortcuts(AppShortcuts::helpKeys());
    connect(manual, &QAction::triggered, this, &MainWindow::helpRequested);
    help->addSeparator();
    connect(help->addAction(QStringLiteral("App Store Connect API key setup")), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(apiKeySetupUrl()); });
    // The on-device model's requirements are what its settings tab asks for.
    connect(help->addAction(QStringLiteral("On-device model requirements")), &QAction::triggered, this,
            [this] { Q_EMIT settingsRequested(QStringLiteral("On-device model")); });
}

void MainWindow::setSidebarShown(bool shown) {
    m_sidebar->setVisible(shown);
    m_toggleSidebar->setText(shown ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"));
}
