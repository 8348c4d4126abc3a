#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

class QImage;

// One entry of an app icon set: a square icon of `pointSize` points at
// `scale`, written as "icon-<id>.png". The two tables list every entry in the
// order an export writes them (and the icon lab's size grid shows them).
struct IconSpec {
    QString id;
    QString idiom;     // "iphone", "ipad", "ios-marketing" or "mac"
    double pointSize = 0;
    int scale = 1;

    int pixelSize() const { return int(pointSize * scale); }
    QString fileName() const { return QStringLiteral("icon-") + id + QStringLiteral(".png"); }
    QString sizeText() const { return pointsText(pointSize) + u'x' + pointsText(pointSize); }
    // "1x" for the marketing icon whatever its scale.
    QString scaleText() const;

    bool operator==(const IconSpec &) const = default;

    // "20", "1024", "83.5".
    static QString pointsText(double pointSize);

    static const QList<IconSpec> &iosSpecs();   // iPhone, iPad and the marketing icon (18)
    static const QList<IconSpec> &macSpecs();   // macOS (10)
    static QList<IconSpec> specs(bool includeMac);

    // The "Contents.json" of the written entries: pretty-printed, keys sorted.
    static QByteArray contentsJson(const QList<IconSpec> &written);

    // Fills `folder` (created with its parents when missing, reused when
    // present) with one PNG per entry, the master stretched to each square,
    // then "Contents.json". The PNGs of a master without a transparent pixel
    // have no alpha channel (RGB); a master's transparent areas stay so. Files of the same names are replaced; nothing else
    // in the folder is touched. An entry that can't be rendered is left out;
    // a file that can't be written stops the export with IconSetError.
    static void writeAppIconSet(const QImage &master, const QString &folder, bool includeMac);

    // Whether any pixel of `image` is less than opaque. App Store Connect
    // refuses an App Store icon with transparency or an alpha channel.
    static bool hasTransparency(const QImage &image);

    // The pixel size of the largest entry: a smaller master is upscaled.
    static constexpr int largestPixelSize = 1024;
};

uint qHash(const IconSpec &entry, uint seed = 0);

// What went wrong writing an icon set, in a sentence the user reads.
class IconSetError : public std::runtime_error {
public:
    explicit IconSetError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    QString description() const { return m_description; }

private:
    QString m_description;
};
