// Build step: draws the app icon's SVG as PNG files of the icon theme's sizes,
// <output>/<N>x<N>/apps/<name>.png, with the same Qt SVG renderer the app uses.
//   tolvaren_render_icon <icon.svg> <output folder> <name> <size>...
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

// Loads the SVG once, then draws it afresh for each size argument instead of scaling one bitmap.
// The first failure ends the run, leaving files already written in place: 2 means bad arguments, 1
// an unreadable SVG or a failed write.
int main(int argc, char *argv[]) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <icon.svg> <output folder> <name> <size>...\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s isn't an SVG image Qt can draw\n", argv[1]);
        return 1;
    }
    const QDir output(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool number = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&number);
        // Checked only when reached: with sizes "48 abc", the 48 px icon is written before the
        // exit with 2.
        if (!number || size <= 0 || size > 4096) {
            std::fprintf(stderr, "%s isn't a size in pixels\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show wherever the SVG paints
        // nothing.
        image.fill(Qt::transparent);
        {
            // The inner block destroys the painter, ending its work on the image before the save.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        // One arg() call fills both %1 places, so 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = output.filePath(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        if (!output.mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "couldn't write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
