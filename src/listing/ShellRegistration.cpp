/*
 * Plugs the listing screens and sheets into the shell by handing over factories. Two sidebar items
 * get a function that builds their view, and the shared sync-sheet hooks get functions that build
 * the pull and push dialogs. No widget is built here, so registration has to run before a screen
 * or sheet is asked for.
 */
#include "listing/views/ASCPullSheet.h"
#include "listing/views/ASCSyncSheet.h"
#include "listing/views/ListingSyncSheets.h"
#include "listing/views/LocalizationGridView.h"
#include "listing/views/MetadataEditorView.h"
#include "ui/ShellRegistry.h"

namespace listing {

void registerWithShell(ShellRegistry &registry) {
    registry.addScreen(SidebarItem::metadataEditor,
                       [](const ScreenEnvironment &environment) { return new MetadataEditorView(environment); });
    registry.addScreen(SidebarItem::localizationGrid,
                       [](const ScreenEnvironment &environment) { return new LocalizationGridView(environment); });

    // The editor's "Pull from App Store Connect" and push buttons open these.
    auto &sheets = ListingSyncSheets::shared();
    // A pull reports the draft it creates through the callback.
    sheets.pullSheet = [](QWidget *parent, ObjectStore &store, const Clock &clock,
                          std::function<void(const PersistentId &)> onDraftCreated) -> QDialog * {
        return new ASCPullSheet(store, std::move(onDraftCreated), clock, parent);
    };
    sheets.pushSheet = [](QWidget *parent, ObjectStore &store, const Clock &clock, const PersistentId &draft) -> QDialog * {
        return new ASCSyncSheet(store, draft, clock, parent);
    };
}

}
