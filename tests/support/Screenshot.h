#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>

// Shows the widget, lets its layouts settle and renders it. With
// TOLVAREN_SCREENSHOT_DIR set, the image is kept there as <name>.png.
inline QImage captureScreenshot(QWidget &widget, const QString &name) {
    widget.show();
    QTest::qWait(50);   // layouts settle over a few passes of the event loop
    const QImage image = widget.grab().toImage();
    const auto folder = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    return image;
}
