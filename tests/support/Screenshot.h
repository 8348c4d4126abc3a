#pragma once

#include <QImage>
#include <QString>

#include <chrono>

class QWidget;

// Renders a shown widget for screenshot tests. Set TOLVAREN_SCREENSHOT_DIR to
// keep the PNGs (<name>.png); run under xvfb-run with QT_QPA_PLATFORM=xcb to
// see them as a desktop draws them.
namespace Screenshot {

// Shows the widget, lets layouts (and anything arriving within `settle`) land, grabs it.
QImage capture(QWidget &widget, const QString &name, std::chrono::milliseconds settle = std::chrono::milliseconds(50));
// Distinct colours on a 3-pixel grid: a drawn screen has far more than a blank fill.
int colourCount(const QImage &image);

}
