/*
 * Ties three sidebar items to functions that build their screens from the environment they are
 * given. The functions capture nothing, so they stay valid after registerWithShell returns, and
 * each call hands back a newly allocated view for the caller to take over.
 */
#include "analytics/views/AnalyticsView.h"
#include "analytics/views/ConversionFunnelView.h"
#include "analytics/views/CrashesView.h"

#include "ui/ShellRegistry.h"

namespace analytics {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::analytics, [](const ScreenEnvironment &environment) {
        AnalyticsView::Options options;
        options.openSettings = environment.openSettings;
        options.clock = environment.clock;
        return new AnalyticsView(options);
    });
    registry.addScreen(SidebarItem::conversionFunnel, [](const ScreenEnvironment &environment) {
        ConversionFunnelView::Options options;
        // The clock belongs to the model's options here, as for the crashes screen; the analytics
        // screen takes it directly.
        options.model.clock = environment.clock;
        return new ConversionFunnelView(options);
    });
    registry.addScreen(SidebarItem::crashes, [](const ScreenEnvironment &environment) {
        CrashesView::Options options;
        options.model.clock = environment.clock;
        return new CrashesView(options);
    });
}

}
