#include "site/views/SiteStudioView.h"
#include "ui/ShellRegistry.h"

namespace site {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::siteStudio,
                       [](const ScreenEnvironment &environment) { return new SiteStudioView(environment); });
}

}
