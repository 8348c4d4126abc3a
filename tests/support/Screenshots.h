#pragma once

// Rendering a screen offscreen for a test. Set TOLVAREN_SCREENSHOT_DIR to keep
// the PNGs (run under xvfb-run with QT_QPA_PLATFORM=xcb to see them as a
// desktop draws them).

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace Screenshots {

// Shows the widget, lets its layouts settle for `settleMs`, and grabs it.
inline QImage capture(QWidget &widget, const QString &name, int settleMs = 80) {
    widget.show();
    QTest::qWait(settleMs);
    const QImage image = widget.grab().toImage();
    const auto folder = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

// The number of distinct colours on a 3-pixel grid: a drawn screen holds far more than a blank fill.
inline int colourCount(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

}
