#pragma once

#include "platform/Clock.h"
#include "ui/ShellRegistry.h"

#include <QMainWindow>

#include <functional>

class Defaults;
class DetailContainer;
class QAction;
class QSplitter;
class RateLimitLine;
class Sidebar;
class SidebarSelectionStore;
class SidebarVisibilityStore;

// The main window ("main", 1200 × 780, at least `minimumWindowSize`): the
// sidebar of tools beside the detail column, both bound to the selection
// store, with the File, View and Help menus. Above the screen, while App
// Store Connect has asked the app to slow down, a line says it is waiting. It opens at the size and place
// (and with the sidebar width) the user left it at, kept in the defaults
// (UIKeys::mainWindowFrame) a moment after each change and when it closes.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(SidebarSelectionStore &selection, SidebarVisibilityStore &visibility, Defaults &defaults,
               const ShellRegistry &registry, ScreenEnvironment environment, QWidget *parent = nullptr,
               const Clock &clock = Clock::system());
    ~MainWindow() override;

    Sidebar *sidebar() const { return m_sidebar; }
    DetailContainer *detail() const { return m_detail; }
    RateLimitLine *rateLimitLine() const { return m_rateLimitLine; }
    QAction *toggleSidebarAction() const { return m_toggleSidebar; }
    QAction *helpAction() const { return m_help; }
    QAction *closeWindowAction() const { return m_closeWindow; }

    // The smallest window every screen is laid out for; a 1280 × 800 laptop
    // screen holds it with room for the desktop's panels. The sidebar gives
    // way before the detail column gets narrower than `detailMinimumWidth`.
    static constexpr QSize minimumWindowSize{960, 600};
    static constexpr int detailMinimumWidth = 720;
    static constexpr QSize defaultWindowSize{1200, 780};
    static constexpr int defaultSidebarWidth = 240;
    // How long the window keeps still before its size and place are written.
    static constexpr int frameSavePauseMs = 500;

    // Writes the window's size and place now (also on close and quit).
    void saveFrame();
    // Asked as the window closes, once its screen let it: false keeps it open.
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }

    // The web page behind the Help menu's API-key item.
    static QUrl apiKeySetupUrl();

Q_SIGNALS:
    void settingsRequested(const QString &tab);   // empty: whichever tab was open
    void helpRequested();
    void closed();   // the user closed the window (it is hidden, not gone)

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void setSidebarShown(bool shown);
    void restoreFrame();
    void noteFrame();
    void fitFrame();
    QMargins currentFrameMargins() const;

    SidebarSelectionStore &m_selection;
    Defaults &m_defaults;
    class QTimer *m_frameSave;
    QRect m_normalFrame;   // the last unmaximized place (of the frame) and size (of the contents)
    QMargins m_frameMargins;      // the window manager's frame around the contents then
    QMargins m_restoredMargins;   // the frame the restored place allowed for
    bool m_frameFitted = false;
    int m_sidebarWidth = defaultSidebarWidth;
    Sidebar *m_sidebar;
    DetailContainer *m_detail;
    RateLimitLine *m_rateLimitLine;
    QSplitter *m_splitter;
    QAction *m_toggleSidebar = nullptr;
    QAction *m_help = nullptr;
    QAction *m_closeWindow = nullptr;
    QAction *m_toggleToolbar = nullptr;
    class QToolBar *m_toolbar = nullptr;
    std::function<bool()> m_closeGuard;
};
