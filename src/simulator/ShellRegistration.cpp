#include "simulator/views/SimulatorCompanionView.h"

#include "ui/ShellRegistry.h"

namespace simulator {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::simulatorCompanion,
                       [](const ScreenEnvironment &) { return new SimulatorCompanionView(); });
}

}
