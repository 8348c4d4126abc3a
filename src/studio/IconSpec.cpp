/*
 * Lists the entries of an app icon set and writes them to a folder as PNGs with a matching
 * Contents.json. writeAppIconSet first picks one pixel format for the whole set from the master's
 * transparency, then renders and saves the entries in table order. It collects those that were
 * really written, and contentsJson describes just these at the end. An entry that can't be
 * rendered is skipped, while a file that can't be saved ends the export with IconSetError.
 */
#include "studio/IconSpec.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QHashFunctions>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace {

QList<IconSpec> table(std::initializer_list<IconSpec> entries) { return QList<IconSpec>(entries); }

void writeIconFile(const QString &path, const QByteArray &bytes) {
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an earlier file of that name whole. A short write counts as a failure too.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw IconSetError(QStringLiteral("Couldn't write \"%1\": %2").arg(QFileInfo(path).fileName(), file.errorString()));
}

// The master stretched to an n × n square; nothing when it can't be made.
// `master` is in the format its PNGs are written in: a master without a
// transparent pixel has none to keep, and its files carry no alpha channel.
std::optional<QByteArray> renderPng(const QImage &master, int n) {
    if (master.isNull() || n <= 0) return std::nullopt;
    // Both sides are forced to n, so a master that isn't square is distorted here; the lab's
    // preview tiles crop it to the middle square instead.
    const QImage square = master.scaled(n, n, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (square.isNull() || square.size() != QSize(n, n)) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(square)) return std::nullopt;
    return png;
}

}

QString IconSpec::pointsText(double pointSize) {
    // Whole sizes are printed as integers, 20 as "20", and others with the fewest digits that read
    // back the same, 83.5 as "83.5". The limit keeps the value well inside the range of qint64
    // before the cast.
    if (pointSize == std::floor(pointSize) && std::abs(pointSize) < 1e15) return QString::number(qint64(pointSize));
    return QString::number(pointSize, 'g', QLocale::FloatingPointShortest);
}

QString IconSpec::scaleText() const {
    return idiom == u"ios-marketing" ? QStringLiteral("1x") : QString::number(scale) + u'x';
}

const QList<IconSpec> &IconSpec::iosSpecs() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The pixel size comes from points times scale: 83.5 at 2 gives 167.
    static const QList<IconSpec> specs = table({
        {"iphone-20-2x", "iphone", 20, 2},   {"iphone-20-3x", "iphone", 20, 3},
        {"iphone-29-2x", "iphone", 29, 2},   {"iphone-29-3x", "iphone", 29, 3},
        {"iphone-40-2x", "iphone", 40, 2},   {"iphone-40-3x", "iphone", 40, 3},
        {"iphone-60-2x", "iphone", 60, 2},   {"iphone-60-3x", "iphone", 60, 3},
        {"ipad-20-1x", "ipad", 20, 1},       {"ipad-20-2x", "ipad", 20, 2},
        {"ipad-29-1x", "ipad", 29, 1},       {"ipad-29-2x", "ipad", 29, 2},
        {"ipad-40-1x", "ipad", 40, 1},       {"ipad-40-2x", "ipad", 40, 2},
        {"ipad-76-1x", "ipad", 76, 1},       {"ipad-76-2x", "ipad", 76, 2},
        {"ipad-83.5-2x", "ipad", 83.5, 2},   {"ios-marketing", "ios-marketing", 1024, 1},
    });
    return specs;
}

const QList<IconSpec> &IconSpec::macSpecs() {
    static const QList<IconSpec> specs = table({
        {"mac-16-1x", "mac", 16, 1},   {"mac-16-2x", "mac", 16, 2},   {"mac-32-1x", "mac", 32, 1},
        {"mac-32-2x", "mac", 32, 2},   {"mac-128-1x", "mac", 128, 1}, {"mac-128-2x", "mac", 128, 2},
        {"mac-256-1x", "mac", 256, 1}, {"mac-256-2x", "mac", 256, 2}, {"mac-512-1x", "mac", 512, 1},
        {"mac-512-2x", "mac", 512, 2},
    });
    return specs;
}

QList<IconSpec> IconSpec::specs(bool includeMac) {
    // This is a copy; appending the Mac entries detaches it and leaves the shared iOS table
    // unchanged.
    QList<IconSpec> all = iosSpecs();
    if (includeMac) all += macSpecs();
    return all;
}

QByteArray IconSpec::contentsJson(const QList<IconSpec> &written) {
    QJsonArray images;
    for (const auto &entry : written)
        images.append(QJsonObject{{"filename", entry.fileName()},
                                  {"idiom", entry.idiom},
                                  {"scale", entry.scaleText()},
                                  {"size", entry.sizeText()}});
    // QJsonObject keeps its keys in ascending order.
    const QJsonObject root{{"images", images}, {"info", QJsonObject{{"author", "Tolvaren"}, {"version", 1}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool IconSpec::hasTransparency(const QImage &image) {
    if (!image.hasAlphaChannel()) return false;
    // Converting to ARGB32 puts each pixel's straight alpha where qAlpha reads it, whatever the
    // source format. An alpha channel alone doesn't count: an image whose pixels are all at 255 is
    // opaque, and one pixel at 254 is enough for true.
    const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < straight.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(straight.constScanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            if (qAlpha(line[x]) != 255) return true;
    }
    return false;
}

void IconSpec::writeAppIconSet(const QImage &master, const QString &folder, bool includeMac) {
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw IconSetError(QStringLiteral("Couldn't create the folder \"%1\".").arg(QFileInfo(folder).fileName()));
    const QDir dir(folder);
    // An opaque master is drawn without alpha, so its PNGs are RGB (App Store Connect refuses an
    // App Store icon with an alpha channel); one with transparent areas keeps them in every file.
    const QImage source = master.convertToFormat(hasTransparency(master) ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // Holds only entries whose file was saved, so Contents.json never names a PNG this export
    // didn't write. With a null master each entry is skipped and the list of images is empty.
    QList<IconSpec> written;
    for (const auto &entry : specs(includeMac)) {
        const auto png = renderPng(source, entry.pixelSize());
        if (!png) continue;
        writeIconFile(dir.filePath(entry.fileName()), *png);
        written.append(entry);
    }
    // Written last: when a PNG fails to save, the exception leaves before this line and no new
    // Contents.json appears.
    writeIconFile(dir.filePath(QStringLiteral("Contents.json")), contentsJson(written));
}

// Hashes the same four fields that the defaulted operator== compares, so equal entries hash alike;
// a field added to IconSpec can be added here too.
uint qHash(const IconSpec &entry, uint seed) { return qHashMulti(seed, entry.id, entry.idiom, entry.pointSize, entry.scale); }
