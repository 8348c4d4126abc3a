#pragma once

#include "studio/IconSpec.h"

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;

// How the icon lab shows a master: the checkerboard behind it, the three
// home-screen tiles and the measures of the size grid's cells. Headless, so
// the pictures are tested without a screen.
namespace IconPreviews {

enum class Variant { light, dark, tinted };

QString variantLabel(Variant variant);   // "Light", "Dark", "Tinted"

// 12-point squares from the top-left corner, the grey at 0.18 opacity where
// row + column is even and 0.08 where it is odd; edge squares overhang.
void drawCheckerboard(QPainter &painter, QSizeF size, const QColor &grey);

// A tile `side` pixels square: the background (white, or black for dark and
// tinted), and over it the master scaled to fill (centre-cropped); the tinted
// tile turns the master grey and multiplies the tint into it.
QImage variantTile(const QImage &master, Variant variant, const QColor &tint, int side);

// The side of a grid cell's preview, in points, for an entry of `pixels`.
int previewSide(int pixels);
// The corner radius of `entry`'s preview, `side` points square, as the
// entry's platform draws its icon: an iPhone, iPad or App Store icon in the
// iOS mask, a rounded square whose corners take 22.37 % of its side (so a
// 1024-pixel entry is no circle); a Mac icon as its file is, square corners
// (a Mac icon's shape is in its own pixels).
double previewCornerRadius(const IconSpec &entry, double side);

// "1024 × 1024 px".
QString sizeText(QSize size);
// The warning a master smaller than the largest icon gets; empty when it is large enough.
QString upscaleWarning(QSize size);
// The warning before the export of a master with transparent areas, which
// every exported PNG keeps; empty for an opaque master.
QString transparencyWarning(const QImage &master);

}
