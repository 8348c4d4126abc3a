#include "app/views/MainWindow.h"

#include "app/views/DetailContainer.h"
#include "app/views/Sidebar.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SymbolIcon.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>

MainWindow::MainWindow(SidebarSelectionStore &selection, SidebarVisibilityStore &visibility, Defaults &defaults,
                       const ShellRegistry &registry, ScreenEnvironment environment, QWidget *parent)
    : QMainWindow(parent), m_selection(selection) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Tolvaren"));
    setMinimumSize(minimumWindowSize);
    resize(1200, 780);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_sidebar = new Sidebar(selection, visibility, defaults, m_splitter);
    m_sidebar->setMinimumWidth(220);
    m_sidebar->setMaximumWidth(320);
    m_detail = new DetailContainer(registry, std::move(environment), m_splitter);
    m_detail->setMinimumWidth(detailMinimumWidth);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({240, 960});
    setCentralWidget(m_splitter);

    connect(&selection, &SidebarSelectionStore::selectionChanged, this,
            [this] { m_detail->setSelection(m_selection.selection()); });
    m_detail->setSelection(selection.selection());

    buildMenus();
}

QUrl MainWindow::apiKeySetupUrl() {
    return QUrl(QStringLiteral("https://developer.apple.com/documentation/appstoreconnectapi/creating-api-keys-for-app-store-connect-api"));
}

void MainWindow::buildMenus() {
    auto *file = menuBar()->addMenu(QStringLiteral("&File"));
    auto *settings = file->addAction(SymbolIcon::icon(QStringLiteral("gearshape")), QStringLiteral("Settings\u2026"));
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    settings->setShortcutContext(Qt::ApplicationShortcut);
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, [this] { Q_EMIT settingsRequested({}); });
    file->addSeparator();
    // Ctrl+W closes the main window as it closes the settings and help windows.
    m_closeWindow = file->addAction(QStringLiteral("Close Window"));
    m_closeWindow->setShortcut(QKeySequence::Close);
    connect(m_closeWindow, &QAction::triggered, this, &QWidget::close);
    auto *quit = file->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);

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
    connect(m_toggleSidebar, &QAction::triggered, this, [this] { setSidebarShown(m_sidebar->isHidden()); });
    m_toolbar->addAction(m_toggleSidebar);
    m_toggleToolbar = view->addAction(QStringLiteral("Hide Toolbar"));
    connect(m_toggleToolbar, &QAction::triggered, this, [this] {
        const bool shown = m_toolbar->isHidden();
        m_toolbar->setVisible(shown);
        m_toggleToolbar->setText(shown ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar"));
    });

    auto *help = menuBar()->addMenu(QStringLiteral("&Help"));
    auto *manual = m_help = help->addAction(SymbolIcon::icon(QStringLiteral("questionmark.circle")), QStringLiteral("Tolvaren Help"));
    // F1, and Ctrl+? as the help pages promise.
    manual->setShortcuts({QKeySequence(QKeySequence::HelpContents), QKeySequence(Qt::CTRL | Qt::Key_Question)});
    manual->setShortcutContext(Qt::ApplicationShortcut);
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
