#pragma once

#include "platform/Clock.h"
#include "ui/SidebarItem.h"

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

class ObjectStore;
class QObject;
class QWidget;

// What the main window offers every tool screen: the one object store, the app's
// clock and the window actions. Screens are built from this alone; they take
// anything else from the shared instances (SidebarSelectionStore::shared(), …).
struct ScreenEnvironment {
    ObjectStore *store = nullptr;
    // The app's time source ("now" and the user's time zone), the one clock of every
    // screen: a test that gives the app a fixed clock fixes every screen's.
    const Clock *clock = &Clock::system();
    std::function<void()> openSettings;                         // the settings window (Ctrl+,)
    // The settings window on the tab of that title ("Notifications"), for a
    // screen whose button opens the one tab that fixes what it shows.
    std::function<void(const QString &tab)> openSettingsTab;
    std::function<void(const QString &windowId)> openWindow;    // "main" or "help"
};

// Builds one tool's screen, fresh each time the tool is selected.
using ScreenFactory = std::function<QWidget *(const ScreenEnvironment &)>;

// The seam between the app shell and the keyword-rank scheduler: at launch the
// shell hands over the store, starts the daily activity when auto-refresh is
// on, and asks for one catch-up refresh when the last run is over a day old.
struct RankSchedulerHooks {
    std::function<void(ObjectStore *store)> setContainer;
    std::function<void()> start;
    std::function<void()> refresh;   // starts one refresh; the caller does not wait
};

// Whether another module's credentials are complete, and how to hear when
// that changes: observe(receiver, onChange) connects onChange for as long as
// receiver lives.
struct CredentialsStatusHook {
    std::function<bool()> isComplete;
    std::function<void(QObject *receiver, std::function<void()> onChange)> observe;
};

// Where feature modules plug into the shell without editing it. Each feature
// module that has screens defines, in src/<module>/ShellRegistration.cpp,
//
//     namespace <module> { void registerWithShell(ShellRegistry &registry); }
//
// and the app calls every such function once at start-up, before any window
// is built (the app's CMakeLists finds the files).
class ShellRegistry {
public:
    static ShellRegistry &shared();

    void addScreen(SidebarItem tool, ScreenFactory factory);
    bool hasScreen(SidebarItem tool) const;
    // The tool's own screen, or nullptr when no module has registered one.
    QWidget *createScreen(SidebarItem tool, const ScreenEnvironment &environment) const;

    RankSchedulerHooks rankScheduler;
    // The content of the tray icon's panel (today's figures and shortcuts).
    ScreenFactory menuBarPanel;
    // The Search Ads credentials, for the readiness list of the About tab.
    CredentialsStatusHook searchAds;
    // Work a module starts once the main window has painted its first frame
    // (or two seconds after launch, when it never paints): nothing in that
    // frame needs it, and start-up shouldn't wait for it.
    std::vector<std::function<void()>> afterFirstPaint;

private:
    QHash<SidebarItem, ScreenFactory> m_screens;
};
