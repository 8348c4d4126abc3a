#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class Clock;
class CredentialsStore;
class CredentialsWatch;
class Defaults;
class LiveStatsModel;
class MenuBarPanelModel;
class ObjectStore;
class QLabel;
class QProgressBar;
class QToolButton;
class QVariantAnimation;

// The tray icon's panel: today's downloads against the 7-day average with
// "Mark all as seen" and "Refresh now", the project counters, the launch
// checklist's progress, shortcuts that open the main window or create a
// project, Help and Quit. Each time it is shown with complete credentials
// (once the keyring has handed over the key) it takes the cached figures and
// refreshes the live statistics; cleared or replaced credentials take the
// old account's figures along.
class MenuBarPanel final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        LiveStatsModel *live = nullptr;            // nullptr: LiveStatsModel::shared()
        CredentialsStore *credentials = nullptr;   // nullptr: CredentialsStore::shared()
        Defaults *defaults = nullptr;              // nullptr: Defaults::shared()
        const Clock *clock = nullptr;              // nullptr: Clock::system(); the figures' times are of the same clock
        std::function<void(const QString &windowId)> openWindow;   // "main" or "help"
        std::function<void()> quit;                // empty: quits the application, as Ctrl+Q does
        QString version;                           // empty: the application's version
    };

    MenuBarPanel(ObjectStore &store, Options options, QWidget *parent = nullptr);
    ~MenuBarPanel() override;

    MenuBarPanelModel &model() const { return *m_model; }

    // What the panel shows, for tests.
    QString todayText() const;
    QString changeText() const;     // empty without a percentage
    QString averageText() const;
    QString unreadPillText() const; // empty without the pill
    bool showsUnreadPill() const;
    QString hintText() const;       // empty while the credentials are complete
    // When the figures were read ("9 minutes ago"), or "Checking…" while a refresh runs.
    QString updatedText() const;
    QString progressText() const;
    QStringList counterTexts() const;   // "3 Screens", …

    // The panel's actions.
    void markAllSeen();
    void refreshNow();
    // "Refresh now": the live figures, the sales read anew.
    void pressRefreshNow();
    void openMainWindow();
    void newProject(int kind);      // MenuBarPanelModel::ProjectKind
    void openHelp();
    void quit();

private:
    void build();
    QWidget *buildHeader();
    QWidget *buildFigures();
    QWidget *buildCounters();
    QWidget *buildProgress();
    QWidget *buildActions();
    void sync();
    void syncFigures();
    LiveStatsModel &live() const;
    const Clock &clock() const;
    CredentialsStore &credentials() const;

    ObjectStore &m_store;
    Options m_options;
    MenuBarPanelModel *m_model;
    CredentialsWatch *m_watch;
    QLabel *m_today = nullptr;
    QLabel *m_change = nullptr;
    QLabel *m_average = nullptr;
    QLabel *m_updated = nullptr;
    QLabel *m_hint = nullptr;
    QToolButton *m_pill = nullptr;
    QList<QLabel *> m_counters;
    QLabel *m_progressText = nullptr;
    QProgressBar *m_progress = nullptr;
    QVariantAnimation *m_countUp = nullptr;
    qint64 m_shownToday = 0;
};
