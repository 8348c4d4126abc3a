/*
 * Hands the shell registry a factory for each of the three marketing screens. A factory builds its
 * view without passing a parent, on the environment's store; the audit view also gets the clock
 * and a null AI service.
 */
#include "marketing/views/AsoAuditView.h"
#include "marketing/views/ChangelogView.h"
#include "marketing/views/EditorialNominationView.h"
#include "ui/ShellRegistry.h"

namespace marketing {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::asoAudit, [](const ScreenEnvironment &environment) -> QWidget * {
        return new AsoAuditView(*environment.store, nullptr, *environment.clock);
    });
    registry.addScreen(SidebarItem::changelog, [](const ScreenEnvironment &environment) -> QWidget * {
        return new ChangelogView(*environment.store);
    });
    registry.addScreen(SidebarItem::editorialNomination, [](const ScreenEnvironment &environment) -> QWidget * {
        return new EditorialNominationView(*environment.store);
    });
}

}
