/*
 * Ties five sidebar items to the studio screens that open for them, by giving the shell's registry
 * one factory function per item.
 */
#include "studio/views/ExportPackView.h"
#include "studio/views/IconLabView.h"
#include "studio/views/PromoGraphicsView.h"
#include "studio/views/ScreenshotStudioView.h"
#include "studio/views/SearchPreviewView.h"
#include "ui/ShellRegistry.h"

namespace studio {

// Each factory makes a new view from the environment it is handed. The lambdas capture nothing, so
// they stay valid after this call returns, and no view is built by registering alone.
void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::screenshotStudio,
                       [](const ScreenEnvironment &environment) { return new ScreenshotStudioView(environment); });
    registry.addScreen(SidebarItem::searchPreview,
                       [](const ScreenEnvironment &environment) { return new SearchPreviewView(environment); });
    registry.addScreen(SidebarItem::promoGraphics,
                       [](const ScreenEnvironment &environment) { return new PromoGraphicsView(environment); });
    registry.addScreen(SidebarItem::iconLab,
                       [](const ScreenEnvironment &environment) { return new IconLabView(environment); });
    registry.addScreen(SidebarItem::exportPack,
                       [](const ScreenEnvironment &environment) { return new ExportPackView(environment); });
}

}
