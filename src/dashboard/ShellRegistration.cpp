#include "analytics/LiveSales.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/views/DashboardView.h"
#include "dashboard/views/MenuBarPanel.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/LiveStatsModel.h"
#include "ui/ShellRegistry.h"

namespace dashboard {

void registerWithShell(ShellRegistry &registry) {
    // The live figures every screen shares: the refresh they all go
    // through, and once the window is up the cached figures and the badge
    // written from this run's counters, so a dot an earlier run left behind
    // doesn't stay unclearable.
    LiveStatsRefresher::installShared();
    registry.afterFirstPaint.push_back([] {
        LiveStatsModel &live = LiveStatsModel::shared();
        LiveSales::applyCachedSales(live);
        live.syncMenuBarBadge();
        // Whatever screen shows: cleared or replaced credentials take the old
        // account's live figures, sales cache and check records along.
        auto *watch = new CredentialsWatch(CredentialsStore::shared(), nullptr);   // lives for the whole run
        QObject::connect(watch, &CredentialsWatch::loadDue, &live, [&live] { LiveSales::applyCachedSales(live); });
        QObject::connect(watch, &CredentialsWatch::dropDue, &live, [] { LiveStatsRefresher::shared().forgetAccount(); });
    });

    registry.menuBarPanel = [](const ScreenEnvironment &environment) -> QWidget * {
        if (!environment.store) return nullptr;
        MenuBarPanel::Options options;
        options.openWindow = environment.openWindow;
        return new MenuBarPanel(*environment.store, options);
    };
    registry.addScreen(SidebarItem::home, [](const ScreenEnvironment &environment) { return new DashboardView(environment); });
}

}
