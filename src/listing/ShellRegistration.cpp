#include "listing/views/LocalizationGridView.h"
#include "listing/views/MetadataEditorView.h"
#include "ui/ShellRegistry.h"

namespace listing {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::metadataEditor,
                       [](const ScreenEnvironment &environment) { return new MetadataEditorView(environment); });
    registry.addScreen(SidebarItem::localizationGrid,
                       [](const ScreenEnvironment &environment) { return new LocalizationGridView(environment); });
}

}
