#include "direct/NotaryKeyCopy.h"
#include "direct/views/NotarizationView.h"
#include "direct/views/SparkleView.h"

#include "ui/ShellRegistry.h"
#include "platform/OffThread.h"

#include <QDir>

namespace direct {

void registerWithShell(ShellRegistry &registry) {
    // Key copies of in-app notarization runs that a crash left behind go
    // once the window is up, on a worker: the temporary folder may hold many files.
    registry.afterFirstPaint.push_back([] {
        OffThread::pool()->start([folder = QDir::tempPath()] { NotaryKeyCopy::sweep(folder); });
    });
    registry.addScreen(SidebarItem::notarization, [](const ScreenEnvironment &environment) {
        return new NotarizationView(environment.store, environment.openSettings);
    });
    registry.addScreen(SidebarItem::sparkle,
                       [](const ScreenEnvironment &environment) {
                           SparkleModel::Options options;
                           options.clock = environment.clock;
                           return new SparkleView(environment.store, options);
                       });
}

}
