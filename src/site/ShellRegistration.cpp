#include "site/SitePackStep.h"
#include "studio/ExportPackModel.h"
#include "ui/ShellRegistry.h"

namespace site {

void registerWithShell(ShellRegistry &) {
    // The export pack (studio) builds the picked sites with the generator.
    ExportPackModel::sharedSiteBuildStep() = [](ObjectStore &store, const SiteProject &project, const QString &folder) {
        return buildSiteForPack(store, project, folder);
    };
}

}
