#include "simulator/views/SimulatorCompanionView.h"

#include "ui/CredentialsStore.h"
#include "ui/ShellRegistry.h"

namespace simulator {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::simulatorCompanion, [](const ScreenEnvironment &) {
        return new SimulatorCompanionView(SimulatorService(), &CredentialsStore::shared());
    });
}

}
