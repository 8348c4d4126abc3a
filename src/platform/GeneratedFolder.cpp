#include "platform/GeneratedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString siblingTemplate(const QString &target, const QString &tag) {
    const QFileInfo info(target);
    // A long target name leaves room for the tag within one component.
    return QDir(info.absolutePath()).filePath(QLatin1Char('.') + info.fileName().left(150) + tag + QStringLiteral("-XXXXXX"));
}

bool renamePath(const QString &from, const QString &to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}

GeneratedFolder::Target GeneratedFolder::inspect(const QString &target, const QString &kind) {
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink()) return Target::absent;
    if (info.isSymLink() || !info.isDir()) return Target::foreign;
    QFile marker(QDir(target).filePath(QLatin1String(markerName)));
    const QFileInfo markerInfo(marker.fileName());
    if (markerInfo.isSymLink() || !markerInfo.isFile() || markerInfo.size() > 1024 || !marker.open(QIODevice::ReadOnly))
        return Target::foreign;
    return QString::fromUtf8(marker.readAll()).trimmed() == kind ? Target::ours : Target::foreign;
}

GeneratedFolder::GeneratedFolder(QString target, QString kind)
    : m_target(QFileInfo(target).absoluteFilePath()), m_kind(std::move(kind)) {
    QTemporaryDir staging(siblingTemplate(m_target, QStringLiteral(".staging")));
    if (!staging.isValid()) {
        fail(QStringLiteral("Couldn't create a folder beside \"%1\": %2").arg(QFileInfo(m_target).fileName(), staging.errorString()));
        return;
    }
    staging.setAutoRemove(false);
    m_staging = staging.path();
}

GeneratedFolder::~GeneratedFolder() {
    // Only the staging folder this object created, never the target.
    if (!m_committed && !m_staging.isEmpty()) QDir(m_staging).removeRecursively();
}

bool GeneratedFolder::fail(const QString &message) {
    m_error = message;
    return false;
}

bool GeneratedFolder::commit(bool replaceForeign) {
    if (!isValid() || m_committed) return fail(QStringLiteral("Nothing to put in place."));
    const QString name = QFileInfo(m_target).fileName();
    QFile marker(QDir(m_staging).filePath(QLatin1String(markerName)));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(m_kind.toUtf8()) < 0 || !marker.flush())
        return fail(QStringLiteral("Couldn't write in \"%1\": %2").arg(name, marker.errorString()));
    marker.close();

    const Target existing = inspect(m_target, m_kind);
    if (existing == Target::foreign) {
        if (!replaceForeign) return fail(QStringLiteral("\"%1\" already exists and wasn't made by Tolvaren.").arg(name));
        // Qt places the trash in the data folder; without that folder it would pick a wrong place.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        if (!QFile::moveToTrash(m_target))
            return fail(QStringLiteral("Couldn't move the existing \"%1\" to the trash.").arg(name));
    }
    QString previous;
    if (existing == Target::ours) {
        // Set aside first, so the target is never missing if the swap fails.
        QTemporaryDir aside(siblingTemplate(m_target, QStringLiteral(".previous")));
        if (!aside.isValid()) return fail(QStringLiteral("Couldn't replace \"%1\": %2").arg(name, aside.errorString()));
        aside.setAutoRemove(false);
        previous = aside.path();
        if (!renamePath(m_target, previous)) {
            QDir().rmdir(previous);
            return fail(QStringLiteral("Couldn't replace \"%1\".").arg(name));
        }
    }
    if (!renamePath(m_staging, m_target)) {
        if (!previous.isEmpty()) renamePath(previous, m_target);
        return fail(QStringLiteral("Couldn't put \"%1\" in place.").arg(name));
    }
    m_committed = true;
    // Our own earlier output, checked by its marker above.
    if (!previous.isEmpty()) QDir(previous).removeRecursively();
    return true;
}
