#pragma once

#include "store/ExternalData.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// Typed image access over a record's image bytes.
namespace ImageCoding {
// The image the bytes hold; nothing when they are absent or no readable image.
std::optional<QImage> decode(const ExternalData &data);
// PNG bytes of the image; nothing when it can't be encoded.
std::optional<QByteArray> encodePng(const QImage &image);
// Stores the image as PNG in `field`. No image (or a null one) clears the
// field. When encoding fails the field keeps its previous bytes and the
// result is false, so the caller can say so.
bool assign(ExternalData &field, const std::optional<QImage> &image);
}
