/*
 * Converts between a record's stored image bytes and QImage, writing PNG and reading whatever
 * format QImage recognises.
 */
#include "store/ImageCoding.h"

#include <QBuffer>
#include <QImageWriter>

namespace ImageCoding {

std::optional<QImage> decode(const ExternalData &data) {
    if (data.isNull()) return std::nullopt;
    auto image = QImage::fromData(data.bytes());
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QByteArray> encodePng(const QImage &image) {
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The writer can fail without throwing, so both its result and the bytes are checked.
    if (!writer.write(image) || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

bool assign(ExternalData &field, const std::optional<QImage> &image) {
    if (!image || image->isNull()) {
        field = std::nullopt;
        return true;
    }
    // Encoded before the field is touched, so a failure leaves the old image in place.
    auto png = encodePng(*image);
    if (!png) return false;
    field = std::move(*png);
    return true;
}

}
