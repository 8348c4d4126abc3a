#pragma once

#include "ui/ShellRegistry.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include "app/views/MainWindow.h"
#include "app/views/settings/SettingsWindow.h"

#include <functional>
#include <memory>

class Clock;
class Defaults;
class MainWindow;
class MenuBarTray;
class ObjectStore;
class QSessionManager;
class SettingsWindow;

// The application: opens the one object store, hands it to the rank
// scheduler, then builds the windows, which all share that store: the main
// window, the settings window (on demand), the help window (on demand) and the
// tray icon.
class TolvarenApp : public QObject {
    Q_OBJECT
public:
    // storePath: the object store's file (tests give their own).
    TolvarenApp(Defaults &defaults, const Clock &clock, QString storePath,
                ShellRegistry &registry = ShellRegistry::shared(), QObject *parent = nullptr);
    ~TolvarenApp() override;

    // The start-up sequence. When the store can't be opened it writes the
    // fatal message to standard error, shows it through the fatal notice and
    // returns false: no other window opens.
    bool launch();
    QString fatalMessage() const { return m_fatalMessage; }

    // How launch() shows a fatal message besides standard error. By default a
    // critical message box (showFatalDialog), except on a platform without a
    // screen anyone sees (offscreen, minimal), where it would only keep the
    // process from ending.
    using FatalNotice = std::function<void(const QString &message)>;
    void setFatalNotice(FatalNotice notice) { m_fatalNotice = std::move(notice); }
    static void showFatalDialog(const QString &message);

    MainWindow *mainWindow() const { return m_main; }
    SettingsWindow *settingsWindow() const { return m_settings; }
    // Made once the main window has painted, or when it closes (nothing while the desktop has no tray).
    MenuBarTray *tray() const { return m_tray.get(); }

    // Quits, as Ctrl+Q, the tray's Quit and the panel's Quit do: a credentials
    // form holding back an edit asks first, then a box names the writes App
    // Store Connect hasn't confirmed; "Don't Quit" leaves everything as it was.
    void quit();
    // Whether the desktop shows a tray (by default QSystemTrayIcon's word, asked
    // at each close of the main window): with one, closing the main window hides
    // it behind the tray icon and the app lives on; without one the close quits.
    using TrayCheck = std::function<bool()>;
    void setTrayCheck(TrayCheck check) { m_trayCheck = std::move(check); }
    // What ends the event loop once the app quits (by default QCoreApplication::quit).
    void setQuitter(std::function<void()> quitter) { m_quitter = std::move(quitter); }
    ObjectStore *store() const { return m_store.get(); }
    ScreenEnvironment environment();

    void openMain();
    void openSettings(const QString &tab = {});
    void openHelp();

private:
    bool openStore();
    void showTray();
    bool livesInTray() const;
    // Asks as a quit does (`again` asks once more after "Discard"); true once the user let the app go.
    bool mayQuit(const std::function<void()> &again);
    void end();
    // A sheet still at work stayed open as the app quit: whether it holds the app (the quit
    // is taken back), or the user quit over the writes the quit box named and it goes too.
    bool sheetHoldsQuit();
    bool mainWindowMayClose();
    void mainWindowClosed();
    void sessionEnds(QSessionManager &manager);

    Defaults &m_defaults;
    const Clock &m_clock;
    QString m_storePath;
    ShellRegistry &m_registry;
    std::unique_ptr<ObjectStore> m_store;
    QUrl m_ascServiceUrl;
    QString m_fatalMessage;
    FatalNotice m_fatalNotice;
    QPointer<MainWindow> m_main;
    QStringList m_recordsUnsaid;   // said of the writes' records before the main window was there
    QPointer<SettingsWindow> m_settings;
    std::unique_ptr<MenuBarTray> m_tray;
    TrayCheck m_trayCheck;
    std::function<void()> m_quitter;
    bool m_quitting = false;   // the user let the app go: nothing asks again
    // ... over writes App Store Connect hadn't confirmed, which the quit box named: a sheet
    // still sending one (kept on disk before it left) doesn't hold the app.
    bool m_quittingOverWrites = false;
    bool m_ending = false;     // end() closes the windows
};
