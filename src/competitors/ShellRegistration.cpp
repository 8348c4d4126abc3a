/*
 * Adds the three competitor screens to the shell's registry, each as a factory that builds a new
 * widget from the ScreenEnvironment it is called with.
 */
#include "competitors/views/CompetitorActivityView.h"
#include "competitors/views/CompetitorCompareView.h"
#include "competitors/views/CompetitorSpyView.h"

#include "ui/ShellRegistry.h"

namespace competitors {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::competitorActivity,
                       [](const ScreenEnvironment &environment) { return new CompetitorActivityView(environment); });
    registry.addScreen(SidebarItem::competitorCompare,
                       [](const ScreenEnvironment &environment) { return new CompetitorCompareView(environment); });
    // This view takes the store alone, so the environment's store pointer is dereferenced here and
    // must not be null.
    registry.addScreen(SidebarItem::competitorSpy, [](const ScreenEnvironment &environment) -> QWidget * {
        return new CompetitorSpyView(*environment.store);
    });
}

}
