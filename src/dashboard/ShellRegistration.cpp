#include "analytics/LiveSales.h"
#include "dashboard/LiveStatsRefresher.h"
#include "dashboard/SharedReads.h"
#include "platform/Defaults.h"
#include "dashboard/views/DashboardView.h"
#include "dashboard/views/MenuBarPanel.h"
#include "ui/CredentialsStore.h"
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
        LiveSales::applyCachedSales(live, CredentialsStore::shared().credentials().accountID());
        live.syncMenuBarBadge();
        // Whatever screen shows: cleared or replaced credentials take the old
        // account's live figures, sales cache and check records along.
        LiveStatsRefresher::shared().followCredentials(CredentialsStore::shared());
        // Analytics' Refresh reads the sales too: the tray and Home follow it at once.
        SharedReads::followSalesCache(live, Defaults::shared(), [] { return CredentialsStore::shared().credentials().accountID(); });
    });

    registry.menuBarPanel = [](const ScreenEnvironment &environment) -> QWidget * {
        if (!environment.store) return nullptr;
        MenuBarPanel::Options options;
        options.openWindow = environment.openWindow;
        options.clock = environment.clock;
        return new MenuBarPanel(*environment.store, options);
    };
    registry.addScreen(SidebarItem::home, [](const ScreenEnvironment &environment) { return new DashboardView(environment); });
}

}
