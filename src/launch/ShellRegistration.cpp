/*
 * Gives the shell registry one factory for each of four sidebar items, so the registry can make a
 * screen from a ScreenEnvironment without knowing its view class.
 */
#include "launch/views/LaunchChecklistView.h"
#include "launch/views/PreFlightView.h"
#include "launch/views/SubmissionsView.h"
#include "launch/views/TestFlightView.h"
#include "ui/ShellRegistry.h"

namespace launch {

void registerWithShell(ShellRegistry &registry) {
    // The lambdas capture nothing, so they stay valid after this function returns; each call makes
    // a new view.
    registry.addScreen(SidebarItem::testFlight,
                       [](const ScreenEnvironment &environment) { return new TestFlightView(environment); });
    registry.addScreen(SidebarItem::submissions,
                       [](const ScreenEnvironment &environment) { return new SubmissionsView(environment); });
    registry.addScreen(SidebarItem::preflight,
                       [](const ScreenEnvironment &environment) { return new PreFlightView(environment); });
    registry.addScreen(SidebarItem::checklist,
                       [](const ScreenEnvironment &environment) { return new LaunchChecklistView(environment); });
}

}
