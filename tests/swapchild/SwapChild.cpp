// A child process for the tests that kill a build midway. It builds a site or
// exports an icon set into a folder, through the same code the app runs, and
// can stop for good at a chosen step of putting the output in place, after
// saying so on standard output; the test then kills it with SIGKILL.
//
//   tolvaren_swap_child site|iconset <target> <label> [<step> [no-exchange]]
//
// The label tells the outputs apart: a site's app name, an icon set's colour
// ("red", "blue", … as QColor reads it).
#include "platform/FolderSwap.h"
#include "site/SiteBuilder.h"
#include "store/ObjectStore.h"
#include "studio/IconLabModel.h"
#include "support/AwaitSync.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

int buildSite(const QString &target, const QString &label) {
    SiteBuilder builder;
    builder.project = SiteProject::create(label);
    MetadataDraft draft = MetadataDraft::create(label);
    draft.appName = label;
    draft.appDescription = QStringLiteral("Built as ") + label;
    builder.primaryDraft = draft;
    LocaleMetadata german = LocaleMetadata::create(QStringLiteral("de-DE"));
    german.appName = label;
    builder.primaryDraftLocales = {german};
    try {
        awaitSync(builder.build(target, false));
    } catch (const SiteBuildError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.description()));
        return 1;
    }
    return 0;
}

int exportIconSet(const QString &target, const QString &label) {
    QTemporaryDir scratch;
    ObjectStore store;
    if (store.open(scratch.filePath(QStringLiteral("Tolvaren.sqlite")))) return 2;
    QImage master(1024, 1024, QImage::Format_RGB32);
    master.fill(QColor::fromString(label));
    const QString masterPath = scratch.filePath(QStringLiteral("master.png"));
    if (!master.save(masterPath)) return 2;
    IconLabModel model(store);
    model.ensureSelection();
    model.setIncludeMac(false);
    if (!model.chooseMaster(masterPath)) return 2;
    if (model.exportIconSet(target, false)) return 0;
    std::fprintf(stderr, "%s\n", qPrintable(model.statusMessage().value_or(QString())));
    return 1;
}

}

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: tolvaren_swap_child site|iconset <target> <label> [<step> [no-exchange]]\n");
        return 2;
    }
    const QString stopAt = arguments.value(4);
    FolderSwap::TestHooks hooks;
    hooks.withoutExchange = arguments.value(5) == QLatin1String("no-exchange");
    hooks.step = [stopAt](const char *step) {
        if (stopAt != QLatin1String(step)) return;
        std::printf("stopped at %s\n", step);
        std::fflush(stdout);
        for (;;) ::pause();
    };
    FolderSwap::setTestHooks(hooks);
    const QString &mode = arguments.at(1);
    if (mode == QLatin1String("site")) return buildSite(arguments.at(2), arguments.at(3));
    if (mode == QLatin1String("iconset")) return exportIconSet(arguments.at(2), arguments.at(3));
    return 2;
}
