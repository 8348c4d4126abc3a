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

QStringList searchFolders(const QString &programDir) {
    QStringList list;
    list.append(programDir + QStringLiteral("/lib"));
#ifdef TOLVAREN_INSTALLED_LIBRARY_DIR
    // An installed copy: bin/ and the library folder under one prefix, wherever that is.
    list.append(QDir::cleanPath(programDir + QStringLiteral("/" TOLVAREN_INSTALLED_LIBRARY_DIR)));
#endif
#if defined(TOLVAREN_BUILD_LIBRARY_DIR) && defined(TOLVAREN_BUILD_DIR)
    // Test and benchmark programs live in folders of the build tree below its lib/. An
    // installed copy never looks here: it would find the libraries of another build.
    const auto buildDir = QDir::cleanPath(QStringLiteral(TOLVAREN_BUILD_DIR));
    const auto program = QDir::cleanPath(programDir);
    if (program == buildDir || program.startsWith(buildDir + QLatin1Char('/')))
        list.append(QStringLiteral(TOLVAREN_BUILD_LIBRARY_DIR));
#endif
    return list;
}

QStringList folders() {
    // A folder named in the environment is the one place to look, so a
    // packaged layout (or a test) decides without the build tree standing in.
    if (const auto custom = qEnvironmentVariable("TOLVAREN_LIBRARY_DIR"); !custom.isEmpty()) return {custom};
    return searchFolders(QCoreApplication::applicationDirPath());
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
