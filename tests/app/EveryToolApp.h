#pragma once

#include "app/ShellModules.h"
#include "app/views/MainWindow.h"
#include "app/views/TolvarenApp.h"
#include "platform/Defaults.h"
#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SidebarVisibilityStore.h"

#include <QTest>

#include <memory>

// The real app with every tool on show in its sidebar (the outside-store ones
// too), until the end of the scope; `modules` holds the screens as the modules
// register them, without the rank refresh at launch.
struct EveryToolApp {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    ShellRegistry modules;
    const FixedClock clock{QDateTime::currentDateTimeUtc()};

    EveryToolApp() {
        registerShellModules(modules);
        modules.rankScheduler = {};
        for (const auto tool : SidebarItem::allCases()) SidebarVisibilityStore::shared().setVisible(tool, true);
        defaults.setValue(QStringLiteral("Tolvaren.OutsideStore"), true);
    }
    ~EveryToolApp() {
        SidebarVisibilityStore::shared().reset();
        SidebarSelectionStore::shared().setSelection(std::nullopt);
    }

    // Launched with the screens of `registry`, its main window active; nullptr when it didn't launch.
    std::unique_ptr<TolvarenApp> launch(ShellRegistry &registry) {
        auto app = std::make_unique<TolvarenApp>(defaults, clock, folder.path(QStringLiteral("Tolvaren.sqlite")), registry);
        if (!app->launch()) return nullptr;
        app->mainWindow()->activateWindow();
        if (!QTest::qWaitForWindowActive(app->mainWindow(), patientMs)) return nullptr;
        return app;
    }
};
