#pragma once

#include <QImage>
#include <QString>

class QWidget;

// Renders a shown widget for screenshot tests. Set TOLVAREN_SCREENSHOT_DIR to
// keep the PNGs (<name>.png); run under xvfb-run with QT_QPA_PLATFORM=xcb to
// see them as a desktop draws them.
namespace Screenshot {

// Shows the widget, lets its layouts and repaints settle, grabs it. What arrives
// from elsewhere (an answer, a worker's result) is the caller's to wait for first.
QImage capture(QWidget &widget, const QString &name);
// Distinct colours on a 3-pixel grid: a drawn screen has far more than a blank fill.
int colourCount(const QImage &image);

}
