#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Reading a picture the user chose or dropped, within bounds: the file's own
// header is checked before anything is decoded, so a file that claims a huge
// size is refused without allocating it, and a large picture is decoded
// scaled down to fit `maxSide` on both sides (keeping its aspect). Photos
// turned by their orientation tag come out upright.
namespace ImageImport {

// Pictures above this count of pixels are refused outright.
constexpr qint64 maxSourcePixels = 200'000'000;
// The longest side a picture is kept at.
constexpr int defaultMaxSide = 4096;

// The picture; nothing when the file isn't a readable image or is too large,
// with a sentence saying which in `error`.
std::optional<QImage> read(const QString &path, QString *error, int maxSide = defaultMaxSide);
// The same for image bytes (a drop of image data).
std::optional<QImage> readData(const QByteArray &bytes, QString *error, int maxSide = defaultMaxSide);

}
