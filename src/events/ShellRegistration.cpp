/*
 * Gives the shell one factory for each of two sidebar entries; each call allocates a new view and
 * returns it to the caller as a raw pointer.
 */
#include "events/views/AppEventsView.h"
#include "events/views/CustomProductPagesView.h"
#include "ui/ShellRegistry.h"

namespace events {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::appEvents,
                       [](const ScreenEnvironment &environment) { return new AppEventsView(environment); });
    registry.addScreen(SidebarItem::customProductPages,
                       [](const ScreenEnvironment &environment) { return new CustomProductPagesView(environment); });
}

}
