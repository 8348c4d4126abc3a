#pragma once

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QWidget>

// Rendering a screen in a test: shows it, lets its layouts settle, grabs it,
// and keeps the PNG as <name>.png in TOLVAREN_SCREENSHOT_DIR when that is set.
namespace Screenshots {

inline QImage capture(QWidget &widget, const QString &name, int settleMs = 50) {
    widget.show();
    QTest::qWait(settleMs);   // layouts settle over a few passes of the event loop
    const QImage image = widget.grab().toImage();
    const auto folder = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

// Distinct colours on a 3-pixel grid: a blank or single-colour render has few.
inline int colourCount(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

}
