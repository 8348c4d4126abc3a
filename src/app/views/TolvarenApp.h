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
    // Made once the main window has painted (nothing while the desktop has no tray).
    MenuBarTray *tray() const { return m_tray.get(); }
    ObjectStore *store() const { return m_store.get(); }
    ScreenEnvironment environment();

    void openMain();
    void openSettings(const QString &tab = {});
    void openHelp();

private:
    bool openStore();
    void showTray();
    void mainWindowClosed();

    Defaults &m_defaults;
    const Clock &m_clock;
    QString m_storePath;
    ShellRegistry &m_registry;
    std::unique_ptr<ObjectStore> m_store;
    QUrl m_ascServiceUrl;
    QString m_fatalMessage;
    FatalNotice m_fatalNotice;
    QPointer<MainWindow> m_main;
    QPointer<SettingsWindow> m_settings;
    std::unique_ptr<MenuBarTray> m_tray;
};
