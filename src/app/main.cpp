#include "app/ShellModules.h"
#include "app/views/TolvarenApp.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/ObjectStore.h"
#include "ui/ShellRegistry.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvaren"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVAREN_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("ulmora.com"));
    QApplication::setDesktopFileName(QStringLiteral("com.ulmora.Tolvaren"));

    registerShellModules(ShellRegistry::shared());
    TolvarenApp tolvaren(Defaults::shared(), Clock::system(), ObjectStore::defaultPath());
    if (!tolvaren.launch()) return 1;
    return QApplication::exec();
}
