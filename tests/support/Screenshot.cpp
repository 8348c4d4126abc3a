/*
 * Draws a widget into an image, saving a PNG when a folder is set in the environment, and samples
 * an image's colours to tell a drawn one from a blank.
 */
#include "support/Screenshot.h"
#include "support/Settle.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QWidget>

namespace Screenshot {

QImage capture(QWidget &widget, const QString &name) {
    widget.show();
    settleEvents();
    const QImage image = widget.grab().toImage();
    const auto folder = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
}

int colourCount(const QImage &image) {
    QSet<QRgb> colours;
    // A 300 by 200 image is sampled at 100 by 67 points.
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

}
