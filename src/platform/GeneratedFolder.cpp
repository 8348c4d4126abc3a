/*
 * Building an output takes two steps: the constructor clears leftovers and opens a staging folder,
 * the caller fills path(), and commit() adds the marker and swaps it in. inspect() is the one test
 * of ownership, applied both to leftovers and to the target. Failures are returned as false or an
 * invalid object, with the text kept in m_error.
 */
#include "platform/GeneratedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// ".<name>.staging-XXXXXX" while an output is written beside <name>.
const FolderSwap::Names hiddenNames{QStringLiteral(".staging-"), QStringLiteral(".previous-")};

}

GeneratedFolder::Target GeneratedFolder::inspect(const QString &target, const QString &kind) {
    const QFileInfo info(target);
    // exists() follows links, so a dangling link looks missing; the isSymLink() test makes it
    // foreign, not absent.
    if (!info.exists() && !info.isSymLink()) return Target::absent;
    if (info.isSymLink() || !info.isDir()) return Target::foreign;
    QFile marker(QDir(target).filePath(QLatin1String(markerName)));
    const QFileInfo markerInfo(marker.fileName());
    // The size limit keeps a big file of that name from being read whole, and a linked marker
    // proves nothing.
    if (markerInfo.isSymLink() || !markerInfo.isFile() || markerInfo.size() > 1024 || !marker.open(QIODevice::ReadOnly))
        return Target::foreign;
    return QString::fromUtf8(marker.readAll()).trimmed() == kind ? Target::ours : Target::foreign;
}

GeneratedFolder::GeneratedFolder(QString target, QString kind)
    : m_target(QFileInfo(target).absoluteFilePath()), m_kind(std::move(kind)) {
    // Runs before the new staging folder exists. A leftover without a matching marker yields
    // nullopt, so it is never offered as an earlier output.
    FolderSwap::tidyLeftovers(m_target, hiddenNames, [this](const QString &leftover) -> std::optional<QString> {
        if (inspect(leftover, m_kind) == Target::ours) return leftover;
        return std::nullopt;
    });
    m_staging = std::make_unique<FolderSwap::Staging>(m_target, hiddenNames);
    if (!m_staging->isValid())
        fail(QStringLiteral("Couldn't create a folder beside \"%1\": %2").arg(QFileInfo(m_target).fileName(), m_staging->error()));
}

GeneratedFolder::~GeneratedFolder() = default;   // the staging folder removes itself unless swapped in

bool GeneratedFolder::fail(const QString &message) {
    m_error = message;
    return false;
}

bool GeneratedFolder::commit(bool replaceForeign) {
    if (!isValid() || m_committed) return fail(QStringLiteral("Nothing to put in place."));
    const QString name = QFileInfo(m_target).fileName();
    // Written last, after the caller's files, so a build killed while filling the folder leaves no
    // marker of ours.
    QFile marker(QDir(path()).filePath(QLatin1String(markerName)));
    // QFile buffers writes, so a full disk may show only at flush().
    if (!marker.open(QIODevice::WriteOnly) || marker.write(m_kind.toUtf8()) < 0 || !marker.flush())
        return fail(QStringLiteral("Couldn't write in \"%1\": %2").arg(name, marker.errorString()));
    marker.close();

    // Looked up now, not in the constructor, because the target may have changed during the build.
    const Target existing = inspect(m_target, m_kind);
    if (existing == Target::foreign) {
        if (!replaceForeign) return fail(QStringLiteral("\"%1\" already exists and wasn't made by Tolvaren.").arg(name));
        // Qt places the trash in the data folder; without that folder it would pick a wrong place.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        if (!QFile::moveToTrash(m_target))
            return fail(QStringLiteral("Couldn't move the existing \"%1\" to the trash.").arg(name));
    }
    if (!m_staging->swapIn())
        return fail(QStringLiteral("Couldn't put \"%1\" in place: %2").arg(name, m_staging->error()));
    m_committed = true;
    return true;
}
