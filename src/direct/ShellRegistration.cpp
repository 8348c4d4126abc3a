#include "direct/views/NotarizationView.h"
#include "direct/views/SparkleView.h"

#include "ui/ShellRegistry.h"

namespace direct {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::notarization, [](const ScreenEnvironment &environment) {
        return new NotarizationView(environment.store, environment.openSettings);
    });
    registry.addScreen(SidebarItem::sparkle,
                       [](const ScreenEnvironment &environment) { return new SparkleView(environment.store); });
}

}
