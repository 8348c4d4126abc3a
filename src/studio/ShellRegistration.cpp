#include "studio/views/ScreenshotStudioView.h"
#include "ui/ShellRegistry.h"

namespace studio {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::screenshotStudio,
                       [](const ScreenEnvironment &environment) { return new ScreenshotStudioView(environment); });
}

}
