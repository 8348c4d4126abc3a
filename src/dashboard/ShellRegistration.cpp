#include "dashboard/views/DashboardView.h"
#include "ui/ShellRegistry.h"

namespace dashboard {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::home, [](const ScreenEnvironment &environment) { return new DashboardView(environment); });
}

}
