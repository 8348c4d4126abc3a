#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QLabel;

// The type ramp and the few semantic colours every screen shares. Sizes are
// relative to the desktop's default font, so they follow the user's setting.
namespace TextStyle {

QFont largeTitle();   // bold, twice the body size: a tool screen's title
QFont title2();       // a sheet's title
QFont headline();     // semibold body size: section headers, names
QFont body();
QFont callout();      // slightly smaller than body
QFont subheadline();  // sidebar section headers
QFont caption();      // footers, descriptions, status words
// `font` with another weight.
QFont weighted(QFont font, QFont::Weight weight);
QFont semibold(QFont font);
// The height of one line of `font` in whole pixels, rounded up. QFontMetrics::height()
// rounds to the nearest pixel, and QPainter::drawText clips text to a rect shorter than
// its line, cutting off the lowest strokes (an underscore): a line drawn into a rect of
// its own needs this height.
int lineHeight(const QFont &font);

// A softer text colour for secondary lines, derived from the palette.
QColor secondary(const QPalette &palette);
// The accent (tint) colour.
QColor accent(const QPalette &palette);
// Status colours that read on light and dark backgrounds.
QColor success(const QPalette &palette);
QColor failure(const QPalette &palette);
QColor warning(const QPalette &palette);
// An opaque mix: `share` of `color` over `base` (0 gives base, 1 gives color).
QColor blend(const QColor &color, const QColor &base, double share);

// Gives a label the secondary text colour.
void makeSecondary(QLabel *label);
// Gives a label a fixed foreground colour.
void setForeground(QLabel *label, const QColor &color);

}
