#include "app/QuitAfterFirstPaint.h"
#include "app/ShellModules.h"
#include "app/SingleInstance.h"
#include "app/views/RefusedStartDialog.h"
#include "app/views/TolvarenApp.h"
#include "platform/AppIdentity.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "store/ObjectStore.h"
#include "ui/ShellRegistry.h"
#include "ui/SidebarSelectionStore.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[]) {
    // `tolvaren --version` prints the version and ends, before anything is opened: for a
    // packager, and for the build's check that every program it links loads.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("Tolvaren %s\n", AppIdentity::version);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvaren"));
    QApplication::setApplicationVersion(QString::fromLatin1(AppIdentity::version));
    QApplication::setOrganizationDomain(QStringLiteral("ulmora.com"));
    // Names the desktop entry, so the desktop matches the windows to it.
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::id));

    // One copy per profile: a second launch brings the running window forward and ends
    // before it opens the store or reads the settings.
    SingleInstance instance({Paths::dataDir(), Paths::configDir()});
    if (const auto claim = instance.claim(); claim != SingleInstance::Claim::first) {
        const QString said = instance.endText(claim);
        std::fputs(qPrintable(said + QLatin1Char('\n')), stderr);
        if (claim == SingleInstance::Claim::handedOver) return 0;
        // Started from the desktop, nobody reads the error output: a start that is
        // refused says why on the screen (on a display a person can see).
        const QString platform = QGuiApplication::platformName();
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            refusedStartDialog(said)->exec();
        return 1;
    }

    registerShellModules(ShellRegistry::shared());
    TolvarenApp tolvaren(Defaults::shared(), Clock::system(), ObjectStore::defaultPath());
    if (!tolvaren.launch()) return 1;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &tolvaren, &TolvarenApp::openMain);
    // Measurements (bench/compare.sh): stop after the first paint; start on another tool
    // than the dashboard (its sidebar id, "metadataEditor" for instance).
    QuitAfterFirstPaint quitAfterPaint;
    if (qEnvironmentVariableIsSet("TOLVAREN_EXIT_AFTER_FIRST_PAINT")) {
        for (auto *window : QApplication::topLevelWidgets())
            if (qobject_cast<QMainWindow *>(window)) window->installEventFilter(&quitAfterPaint);
    }
    if (const auto tool = SidebarItem::fromRawValue(qEnvironmentVariable("TOLVAREN_START_TOOL")))
        SidebarSelectionStore::shared().setSelection(*tool);
    return QApplication::exec();
}
