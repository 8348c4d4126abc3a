/*
 * Connects the site feature to the rest of the program: the shell gets a factory for the site
 * screen, and the export pack gets the function that builds a site.
 */
#include "site/SitePackStep.h"
#include "site/views/SiteStudioView.h"
#include "studio/ExportPackModel.h"
#include "ui/ShellRegistry.h"

namespace site {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::siteStudio,
                       [](const ScreenEnvironment &environment) { return new SiteStudioView(environment); });
    // The export pack (studio) builds the picked sites with the generator.
    ExportPackModel::sharedSiteBuildStep() = [](ObjectStore &store, const SiteProject &project, const QString &folder) {
        return buildSiteForPack(store, project, folder);
    };
}

}
