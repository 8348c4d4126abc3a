#include "app/QuitAfterFirstPaint.h"
#include "app/ShellModules.h"
#include "app/views/TolvarenApp.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/ObjectStore.h"
#include "ui/ShellRegistry.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvaren"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVAREN_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("ulmora.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.ulmora.Tolvaren"));

    registerShellModules(ShellRegistry::shared());
    TolvarenApp tolvaren(Defaults::shared(), Clock::system(), ObjectStore::defaultPath());
    if (!tolvaren.launch()) return 1;
    QuitAfterFirstPaint quitAfterPaint;
    if (qEnvironmentVariableIsSet("TOLVAREN_EXIT_AFTER_FIRST_PAINT")) {
        for (auto *window : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow *>(window)) window->installEventFilter(&quitAfterPaint);
    }
    return QApplication::exec();
}
