#include "direct/NotaryKeyCopy.h"
#include "direct/views/NotarizationView.h"
#include "direct/views/SparkleView.h"

#include "ui/ShellRegistry.h"

#include <QDir>
#include <QThreadPool>

namespace direct {

void registerWithShell(ShellRegistry &registry) {
    // Key copies of in-app notarization runs that a crash left behind go
    // once the window is up, on a worker: the temporary folder may hold many files.
    registry.afterFirstPaint.push_back([] {
        QThreadPool::globalInstance()->start([folder = QDir::tempPath()] { NotaryKeyCopy::sweep(folder); });
    });
    registry.addScreen(SidebarItem::notarization, [](const ScreenEnvironment &environment) {
        return new NotarizationView(environment.store, environment.openSettings);
    });
    registry.addScreen(SidebarItem::sparkle,
                       [](const ScreenEnvironment &environment) { return new SparkleView(environment.store); });
}

}
