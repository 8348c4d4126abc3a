/*
 * Draws the icon lab's previews and words its warnings from a master image, without keeping any
 * state. A tile starts as a plain background; the master is cropped to its middle square, scaled,
 * tinted if asked and painted over it. The grid measures and the warnings take their limits from
 * IconSpec, so they follow the same entries that an export writes.
 */
#include "studio/IconPreviews.h"

#include "studio/IconSpec.h"

#include <QPainter>

#include <algorithm>

namespace IconPreviews {

QString variantLabel(Variant variant) {
    switch (variant) {
    case Variant::light: return QStringLiteral("Light");
    case Variant::dark: return QStringLiteral("Dark");
    case Variant::tinted: return QStringLiteral("Tinted");
    }
    return {};
}

void drawCheckerboard(QPainter &painter, QSizeF size, const QColor &grey) {
    constexpr double square = 12;
    // An empty area draws nothing. Otherwise squares start as long as their left or top edge lies
    // inside: a width of 30 gives columns at 0, 12 and 24, the last reaching 6 past the edge.
    if (size.height() <= 0 || size.width() <= 0) return;
    QColor even = grey, odd = grey;
    even.setAlphaF(0.18);
    odd.setAlphaF(0.08);
    for (int row = 0; row * square < size.height(); ++row)
        for (int column = 0; column * square < size.width(); ++column)
            painter.fillRect(QRectF(column * square, row * square, square, square), (row + column) % 2 == 0 ? even : odd);
}

namespace {

// The master's middle square (or rectangle of the tile's aspect), scaled to cover `side`.
QImage coverSquare(const QImage &master, int side) {
    // The shorter side sets the crop: a 1200 × 800 master gives an edge of 800 and a rectangle
    // starting at x = 200, y = 0, so 200 pixels are lost on the left and on the right.
    const int edge = std::min(master.width(), master.height());
    const QRect middle((master.width() - edge) / 2, (master.height() - edge) / 2, edge, edge);
    return master.copy(middle)
        .convertToFormat(QImage::Format_ARGB32)
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Saturation 0, then the tint multiplied in; alpha kept.
void tintInPlace(QImage &image, const QColor &tint) {
    // The pixels are read and written in place as QRgb with straight alpha, so the image must be
    // Format_ARGB32, as coverSquare returns it; premultiplied pixels would darken where they are
    // translucent.
    const double r = tint.redF(), g = tint.greenF(), b = tint.blueF();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // The weights add up to 1, so grey stays within 0–255, and a tint factor of at most 1
            // can't push it over. Pure red gives 54.2; with a tint channel of 0.5 that is 27.1,
            // stored as 27.
            const double grey = 0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel);
            line[x] = qRgba(int(grey * r + 0.5), int(grey * g + 0.5), int(grey * b + 0.5), qAlpha(pixel));
        }
    }
}

}

QImage variantTile(const QImage &master, Variant variant, const QColor &tint, int side) {
    QImage tile(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.fill(variant == Variant::light ? Qt::white : Qt::black);
    // The background is filled before this check, so a null master still gives a plain tile of the
    // right size.
    if (master.isNull() || side <= 0) return tile;
    QImage picture = coverSquare(master, side);
    if (variant == Variant::tinted) tintInPlace(picture, tint);
    QPainter painter(&tile);
    painter.drawImage(0, 0, picture);
    return tile;
}

int previewSide(int pixels) {
    // The steps keep tiny entries visible and huge ones small: 20 pixels are shown at 40 points,
    // 58 at 60, 120 at 80 and 1024 at 100.
    if (pixels < 40) return 40;
    if (pixels < 80) return 60;
    if (pixels < 200) return 80;
    return 100;
}

double previewCornerRadius(const IconSpec &entry, double side) {
    constexpr double iosCorner = 0.2237;
    return entry.idiom == QLatin1String("mac") ? 0.0 : side * iosCorner;
}

QString sizeText(QSize size) {
    return QString::number(size.width()) + QStringLiteral(" × ") + QString::number(size.height()) + QStringLiteral(" px");
}

QString upscaleWarning(QSize size) {
    const int largest = IconSpec::largestPixelSize;
    // One short side is enough for the warning: 2048 × 800 gets it, 1024 × 1024 doesn't.
    if (size.width() >= largest && size.height() >= largest) return {};
    return QStringLiteral("This master is %1, smaller than the %2 × %2 px largest icon: larger sizes are upscaled and may look soft.")
        .arg(sizeText(size))
        .arg(largest);
}

QString transparencyWarning(const QImage &master) {
    if (!IconSpec::hasTransparency(master)) return {};
    return QStringLiteral("This master has transparent areas, and every exported PNG keeps them. App Store Connect refuses an "
                          "App Store icon with transparency: give the master an opaque background before you upload the set.");
}

}
