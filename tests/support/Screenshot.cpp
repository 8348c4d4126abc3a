#include "support/Screenshot.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace Screenshot {

QImage capture(QWidget &widget, const QString &name, std::chrono::milliseconds settle) {
    widget.show();
    QApplication::processEvents();
    if (settle.count() > 0) QTest::qWait(static_cast<int>(settle.count()));
    QApplication::processEvents();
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
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

}
