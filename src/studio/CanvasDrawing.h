#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QPainterPath;
class QPaintDevice;
class QTextLayout;

// Drawing pieces the studio's renderers share: the screenshot canvas, the
// search result tile and the share card.
namespace CanvasDrawing {

// Text is measured the way it will be painted: every render goes into a
// QImage of the default resolution, so measure against one too.
const QPaintDevice *measuringDevice();

// The colour with its opacity multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

// The renderers' sans face at `pixelSize` pixels on `device` (fractional
// sizes kept, no hinting, so a text scales with the picture).
QFont roundedFont(double pixelSize, QFont::Weight weight, const QPaintDevice *device);

// Text laid out in lines of `width`, centred, wrapped at words (and inside a
// word longer than a line); a line break typed into it ("\n", "\r\n")
// starts a new line. A space is no place to break before a closing
// mark (! ? : ; » › ) ] } …), a percent or per-mille sign, or a unit after a
// number ("100 %", "5 km", "12 €"): such a space is laid out as a no-break
// space. Draw it with QTextLayout::draw at the block's top-left corner (or
// drawScaled); the painter's pen gives the colour.
std::unique_ptr<QTextLayout> wrappedText(const QString &text, const QFont &font, double width,
                                         const QPaintDevice *device, Qt::Alignment alignment = Qt::AlignHCenter);
// The same text in at most `maxLines` lines: when it needs more, its end is
// cut and the last line ends in "…" (no lines at all for 0).
std::unique_ptr<QTextLayout> wrappedText(const QString &text, const QFont &font, double width,
                                         const QPaintDevice *device, int maxLines,
                                         Qt::Alignment alignment = Qt::AlignHCenter);
// Draws a text laid out at a reference size scaled by `scale`, its top-left
// corner at `at`: a picture lays its texts out once, at its full size, and
// draws them so at every size, so they wrap into the same lines everywhere
// (glyph advances and line heights don't scale exactly with the font size).
void drawScaled(QPainter &painter, const QTextLayout &text, QPointF at, double scale);
// The text of each line, without the spaces it ends in.
QStringList lines(const QTextLayout &layout);
// The summed height of a laid-out text's lines.
double height(const QTextLayout &layout);
// How many of the first lines fit in `room` (in height).
int linesWithin(const QTextLayout &layout, double room);

// The image scaled uniformly to cover `target`, centred and cut off at its edges.
void drawCovering(QPainter &painter, const QImage &image, const QRectF &target);

// A soft black shadow of `shape`, blurred by `radius` (a Gaussian of σ = radius / 2)
// and moved by `offset`.
void drawShadow(QPainter &painter, const QPainterPath &shape, double radius, QPointF offset, double opacity);

// The "add a photo" symbol: a picture frame with a plus badge, drawn with
// strokes; `size` is its nominal (font) size.
QSizeF photoBadgeSize(double size);
void drawPhotoBadge(QPainter &painter, const QRectF &rect, const QColor &color);

// The "generated art" symbol: a stack of two cards, the front one holding a
// large and a small four-pointed sparkle, drawn with light strokes.
QSizeF sparklesStackSize(double size);
void drawSparklesStack(QPainter &painter, const QRectF &rect, const QColor &color);

}
