/*
 * Turns a file or a block of bytes into an image within a side limit, or into nothing plus a
 * sentence for the user. Both entry points only set up a QImageReader and share one decoding
 * routine. That routine tests the declared size before any pixels are read, asks the decoder for a
 * reduced picture, and measures the result again afterwards.
 */
#include "studio/ImageImport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>

namespace ImageImport {

namespace {

QString tooLarge(QSize size) {
    return QStringLiteral("The image is too large to import (%1 × %2 pixels).").arg(size.width()).arg(size.height());
}

// Bytes a full decode would allocate, against the decoder's own limit.
bool fitsDecoder(QSize size) {
    // The limit is in megabytes, and 0 turns it off. At 256, a picture of 8192 × 8192 at 4 bytes a
    // pixel just fits.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return limit <= 0 || qint64(size.width()) * size.height() * 4 <= limit;
}

std::optional<QImage> decode(QImageReader &reader, const QString &name, QString *error, int maxSide) {
    auto fail = [&](const QString &message) -> std::optional<QImage> {
        if (error) *error = message;
        return std::nullopt;
    };
    reader.setAutoTransform(true);
    if (!reader.canRead()) return fail(QStringLiteral("\"%1\" isn't a readable image.").arg(name));

    // Not every format declares a size; without one, the checks wait until after the read.
    const QSize declared = reader.size();
    if (declared.isValid()) {
        if (qint64(declared.width()) * declared.height() > maxSourcePixels) return fail(tooLarge(declared));
        if (std::max(declared.width(), declared.height()) > maxSide) {
            // Decoders that can't scale while decoding build the full picture first.
            if (!reader.supportsOption(QImageIOHandler::ScaledSize) && !fitsDecoder(declared)) return fail(tooLarge(declared));
            // Integer scaling can reach zero: 10000 × 1 fitted to 4096 gives 4096 × 0, which is
            // raised to 4096 × 1.
            reader.setScaledSize(declared.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        if (declared.isValid() && !fitsDecoder(declared)) return fail(tooLarge(declared));
        return fail(QStringLiteral("\"%1\" isn't a readable image.").arg(name));
    }
    // Catches pictures that declared no size beforehand.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

}

std::optional<QImage> read(const QString &path, QString *error, int maxSide) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (error) *error = QStringLiteral("\"%1\" isn't a file that can be opened.").arg(info.fileName());
        return std::nullopt;
    }
    QImageReader reader(path);
    return decode(reader, info.fileName(), error, maxSide);
}

std::optional<QImage> readData(const QByteArray &bytes, QString *error, int maxSide) {
    // Declared before the reader, which only borrows it, so it is destroyed after it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return decode(reader, QStringLiteral("The dropped data"), error, maxSide);
}

}
