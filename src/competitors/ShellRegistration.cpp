#include "competitors/views/CompetitorSpyView.h"

#include "ui/ShellRegistry.h"

namespace competitors {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::competitorSpy, [](const ScreenEnvironment &environment) -> QWidget * {
        return new CompetitorSpyView(*environment.store);
    });
}

}
