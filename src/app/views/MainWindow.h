#pragma once

#include "ui/ShellRegistry.h"

#include <QMainWindow>

class Defaults;
class DetailContainer;
class QAction;
class QSplitter;
class Sidebar;
class SidebarSelectionStore;
class SidebarVisibilityStore;

// The main window ("main", 1200 × 780, at least `minimumWindowSize`): the
// sidebar of tools beside the detail column, both bound to the selection
// store, with the File, View and Help menus.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(SidebarSelectionStore &selection, SidebarVisibilityStore &visibility, Defaults &defaults,
               const ShellRegistry &registry, ScreenEnvironment environment, QWidget *parent = nullptr);

    Sidebar *sidebar() const { return m_sidebar; }
    DetailContainer *detail() const { return m_detail; }
    QAction *toggleSidebarAction() const { return m_toggleSidebar; }
    QAction *helpAction() const { return m_help; }
    QAction *closeWindowAction() const { return m_closeWindow; }

    // The smallest window every screen is laid out for; a 1280 × 800 laptop
    // screen holds it with room for the desktop's panels. The sidebar gives
    // way before the detail column gets narrower than `detailMinimumWidth`.
    static constexpr QSize minimumWindowSize{960, 600};
    static constexpr int detailMinimumWidth = 720;

    // The web page behind the Help menu's API-key item.
    static QUrl apiKeySetupUrl();

Q_SIGNALS:
    void settingsRequested(const QString &tab);   // empty: whichever tab was open
    void helpRequested();

private:
    void buildMenus();
    void setSidebarShown(bool shown);

    SidebarSelectionStore &m_selection;
    Sidebar *m_sidebar;
    DetailContainer *m_detail;
    QSplitter *m_splitter;
    QAction *m_toggleSidebar = nullptr;
    QAction *m_help = nullptr;
    QAction *m_closeWindow = nullptr;
    QAction *m_toggleToolbar = nullptr;
    class QToolBar *m_toolbar = nullptr;
};
