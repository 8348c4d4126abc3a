/*
 * Builds the app's folder paths from the standard locations and creates each folder, parents
 * included, every time its path is asked for.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString ensure(const QString &path) {
    QDir().mkpath(path);
    return path;
}
QString base(QStandardPaths::StandardLocation location, const char *fallback) {
    auto root = QStandardPaths::writableLocation(location);
    // Used when Qt knows no location: home "/home/u" with "/.cache" gives "/home/u/.cache", to
    // which cacheDir() adds "/Tolvaren".
    if (root.isEmpty()) root = QDir::homePath() + QLatin1String(fallback);
    return root;
}
}

namespace Paths {
QString dataDir() { return ensure(base(QStandardPaths::GenericDataLocation, "/.local/share") + QStringLiteral("/Tolvaren")); }
QString configDir() { return ensure(base(QStandardPaths::GenericConfigLocation, "/.config") + QStringLiteral("/Tolvaren")); }
QString cacheDir() { return ensure(base(QStandardPaths::GenericCacheLocation, "/.cache") + QStringLiteral("/Tolvaren")); }
QString tempDir() { return ensure(QDir::tempPath() + QStringLiteral("/tolvaren-") + qEnvironmentVariable("USER", QStringLiteral("user"))); }
}
