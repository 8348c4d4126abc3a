/*
 * Registers the factory that builds the simulator companion screen; it dereferences the
 * environment's clock, so that must be set.
 */
#include "simulator/views/SimulatorCompanionView.h"

#include "ui/CredentialsStore.h"
#include "ui/ShellRegistry.h"

namespace simulator {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::simulatorCompanion, [](const ScreenEnvironment &environment) {
        return new SimulatorCompanionView(SimulatorService(), &CredentialsStore::shared(), {}, *environment.clock);
    });
}

}
