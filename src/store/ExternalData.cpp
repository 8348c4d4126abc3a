/*
 * Loads file-backed bytes on first use and keeps them in a state shared by copies, and tells
 * absent, unreadable and missing data apart.
 */
#include "store/ExternalData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ExternalData ExternalData::fromFile(QString path, std::optional<QByteArray> cached) {
    ExternalData data;
    data.d = std::make_shared<State>(State{std::move(path), std::move(cached)});
    return data;
}

QByteArray ExternalData::bytes() const {
    if (!d) return {};
    if (!d->bytes) {
        QFile file(d->path);
        // A failed open stores nothing, so isUnreadable() can detect it and a later call tries the
        // file again.
        if (!file.open(QIODevice::ReadOnly)) return {};
        d->bytes = file.readAll();
    }
    return *d->bytes;
}

bool ExternalData::isUnreadable() const {
    // Bytes already in memory count as readable even if their file has since gone; otherwise the
    // file is read now to find out.
    if (!d || d->bytes) return false;
    (void)bytes();
    return !d->bytes;
}

bool ExternalData::isMissing() const { return d && !d->path.isEmpty() && !d->bytes && !QFileInfo::exists(d->path); }

QString ExternalData::missingText() const {
    if (!d || d->path.isEmpty()) return {};
    const QFileInfo file(d->path);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    // The folder is the store file's name with ".external": the two go together.
    QString storeFile = QFileInfo(folder).fileName();
    // "App.sqlite.external" becomes "App.sqlite".
    storeFile.chop(int(QStringLiteral(".external").size()));
    return QStringLiteral("The image file %1 is missing from %2/. Copy that folder along with %3 to bring it back.")
        .arg(file.fileName(), folder, storeFile.isEmpty() ? QStringLiteral("the data file") : storeFile);
}
