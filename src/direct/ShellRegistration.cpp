#include "direct/NotaryKeyCopy.h"
#include "direct/views/NotarizationView.h"
#include "direct/views/SparkleView.h"

#include "ui/ShellRegistry.h"

#include <QDir>

namespace direct {

void registerWithShell(ShellRegistry &registry) {
    // Key copies of in-app notarization runs that a crash left behind go at start.
    NotaryKeyCopy::sweep(QDir::tempPath());
    registry.addScreen(SidebarItem::notarization, [](const ScreenEnvironment &environment) {
        return new NotarizationView(environment.store, environment.openSettings);
    });
    registry.addScreen(SidebarItem::sparkle,
                       [](const ScreenEnvironment &environment) { return new SparkleView(environment.store); });
}

}
