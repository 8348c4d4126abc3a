#include "analytics/views/AnalyticsView.h"
#include "analytics/views/ConversionFunnelView.h"
#include "analytics/views/CrashesView.h"

#include "ui/ShellRegistry.h"

namespace analytics {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::analytics, [](const ScreenEnvironment &environment) {
        AnalyticsView::Options options;
        options.openSettings = environment.openSettings;
        return new AnalyticsView(options);
    });
    registry.addScreen(SidebarItem::conversionFunnel, [](const ScreenEnvironment &) { return new ConversionFunnelView({}); });
    registry.addScreen(SidebarItem::crashes, [](const ScreenEnvironment &) { return new CrashesView({}); });
}

}
