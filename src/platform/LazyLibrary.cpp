#include "platform/LazyLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace LazyLibrary {

namespace {

QHash<QString, std::shared_ptr<QLibrary>> &opened() {
    static QHash<QString, std::shared_ptr<QLibrary>> libraries;
    return libraries;
}

QMutex &openingLock() {
    static QMutex lock;
    return lock;
}

QStringList folders() {
    // A folder named in the environment is the one place to look, so a
    // packaged layout (or a test) decides without the build tree standing in.
    if (const auto custom = qEnvironmentVariable("TOLVAREN_LIBRARY_DIR"); !custom.isEmpty()) return {custom};
    QStringList list;
    const auto programDir = QCoreApplication::applicationDirPath();
    list.append(programDir + QStringLiteral("/lib"));
    list.append(programDir + QStringLiteral("/../lib/tolvaren"));
#ifdef TOLVAREN_BUILD_LIBRARY_DIR
    list.append(QStringLiteral(TOLVAREN_BUILD_LIBRARY_DIR));
#endif
    return list;
}

}

void *resolve(const QString &name, const char *symbol, QString *error) {
    const QMutexLocker locker(&openingLock());
    auto &libraries = opened();
    auto library = libraries.value(name);
    if (!library) {
        const auto file = QStringLiteral("libtolvaren_") + name + QStringLiteral(".so");
        QString path;
        for (const auto &folder : folders()) {
            const QFileInfo candidate(QDir(folder).filePath(file));
            if (candidate.isFile()) {
                path = candidate.absoluteFilePath();
                break;
            }
        }
        if (path.isEmpty()) {
            if (error) *error = QStringLiteral("The library %1 isn't installed.").arg(file);
            return nullptr;
        }
        library = std::make_shared<QLibrary>(path);
        if (!library->load()) {
            if (error) *error = library->errorString();
            return nullptr;
        }
        libraries.insert(name, library);
    }
    auto *address = reinterpret_cast<void *>(library->resolve(symbol));
    if (!address && error) *error = library->errorString();
    return address;
}

bool isLoaded(const QString &name) {
    const QMutexLocker locker(&openingLock());
    return opened().contains(name);
}

}
