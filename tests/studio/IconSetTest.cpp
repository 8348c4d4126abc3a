/*
 * Draws small master pictures, has IconSpec write them as icon sets into temporary folders, then
 * reads the PNG files and Contents.json back and compares them with the entry tables. The order of
 * IconSpec::specs runs through the checks: entry i of the table must match element i of the
 * "images" array, and one test spells the whole table out as text. A TempFolder belongs to one
 * test or one loop pass, so files left by one check can't satisfy another.
 */
#include "platform/GeneratedFolder.h"
#include "studio/IconLabModel.h"
#include "studio/IconSpec.h"
#include "support/Temp.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The whole image takes the left colour first, then the right part is painted over it. Subtracting
// the halved width covers odd sizes: a width of 5 gives 2 columns on the left and 3 on the right.
// The unnamed painter ends with its statement, so nothing is still painting when the image is
// returned.
QImage halves(QSize size, QColor left, QColor right) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(left);
    QPainter(&image).fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), right);
    return image;
}

// Failures here are EXPECTs because a function that returns a value can't use ASSERT. A file that
// is absent or broken marks the test as failed and yields an empty object, so callers carry on
// with empty values.
QJsonObject readContents(const QString &folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("Contents.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    return document.object();
}

// The colour type a PNG file says it holds (its IHDR chunk): 2 RGB, 6 RGB with alpha.
int pngColourType(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    // 26 bytes are just enough: 8 of signature, 4 of chunk length, "IHDR" at offset 12, width and
    // height at 16 and 20, bit depth at 24 and the colour type at 25. A shorter file or another
    // first chunk gives -1, which matches no expected type.
    const QByteArray head = file.read(26);
    return head.size() == 26 && head.mid(12, 4) == "IHDR" ? int(quint8(head.at(25))) : -1;
}

// Gives bare file names, not paths, and doesn't look into subfolders. Contents.json and foreign
// files are left out, so the count is the number of icons.
QStringList pngFiles(const QString &folder) {
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

}

TEST(IconSpec, WritesEveryEntryWithItsPixelSizeAndContentsJson) {
    for (const bool includeMac : {false, true}) {
        TempFolder temp;
        // Neither "nested" nor the set's folder exists yet, so the writer has to create both
        // levels.
        const QString folder = temp.path(QStringLiteral("nested/AppIcon.appiconset"));
        IconSpec::writeAppIconSet(halves({1024, 1024}, Qt::red, Qt::blue), folder, includeMac);

        const auto specs = IconSpec::specs(includeMac);
        ASSERT_EQ(specs.size(), includeMac ? 28 : 18);
        // Two entries sharing a file name would overwrite each other and leave fewer files than
        // entries.
        EXPECT_EQ(pngFiles(folder).size(), specs.size());
        const QJsonArray images = readContents(folder).value(QStringLiteral("images")).toArray();
        // The sizes must agree before the loop indexes both lists with the same i.
        ASSERT_EQ(images.size(), specs.size());
        for (int i = 0; i < specs.size(); ++i) {
            const auto &entry = specs.at(i);
            const QJsonObject image = images.at(i).toObject();
            // QJsonObject returns its keys sorted, so this proves which keys exist, not their
            // order in the text.
            EXPECT_EQ(image.keys(), (QStringList{"filename", "idiom", "scale", "size"}));
            EXPECT_EQ(image.value("filename").toString(), QStringLiteral("icon-") + entry.id + QStringLiteral(".png"));
            EXPECT_EQ(image.value("idiom").toString(), entry.idiom);
            // A file that can't be read loads as a null image of size 0 x 0, so the size check
            // below also catches an absent file.
            const QImage written(QDir(folder).filePath(entry.fileName()));
            EXPECT_EQ(written.size(), QSize(entry.pixelSize(), entry.pixelSize())) << entry.id.toStdString();
        }
        if (includeMac) {
            // The 18 iOS entries fill positions 0 to 17 and the 10 mac ones 18 to 27, so adding
            // mac icons must not shift the iOS part.
            EXPECT_EQ(images.at(17).toObject().value("idiom").toString(), QStringLiteral("ios-marketing"));
            EXPECT_EQ(images.at(18).toObject().value("filename").toString(), QStringLiteral("icon-mac-16-1x.png"));
            EXPECT_EQ(images.at(27).toObject().value("filename").toString(), QStringLiteral("icon-mac-512-2x.png"));
        }
    }
}

TEST(IconSpec, ContentsJsonBytesKeepTheKeyOrderAndTexts) {
    // Entry 16 has the only fractional point size, 83.5, and entry 17 is the single entry with its
    // own marketing idiom.
    const QByteArray json = IconSpec::contentsJson({IconSpec::iosSpecs().at(16), IconSpec::iosSpecs().at(17)});
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    EXPECT_EQ(root.keys(), (QStringList{"images", "info"}));
    EXPECT_EQ(root.value("info").toObject(), (QJsonObject{{"author", "Tolvaren"}, {"version", 1}}));
    EXPECT_TRUE(root.value("info").toObject().value("version").isDouble());
    const QJsonArray images = root.value("images").toArray();
    EXPECT_EQ(images.at(0).toObject(), (QJsonObject{{"filename", "icon-ipad-83.5-2x.png"}, {"idiom", "ipad"},
                                                    {"scale", "2x"}, {"size", "83.5x83.5"}}));
    EXPECT_EQ(images.at(1).toObject(), (QJsonObject{{"filename", "icon-ios-marketing.png"}, {"idiom", "ios-marketing"},
                                                    {"scale", "1x"}, {"size", "1024x1024"}}));
    // The text itself: keys sorted in every object, pretty-printed.
    EXPECT_LT(json.indexOf("\"images\""), json.indexOf("\"info\""));
    EXPECT_LT(json.indexOf("\"author\""), json.indexOf("\"version\""));
    // indexOf finds the first match, so these four positions lie in the first image's object. The
    // comparison above already showed that all four keys exist, so none of them is -1.
    const auto filename = json.indexOf("\"filename\""), idiom = json.indexOf("\"idiom\""), scale = json.indexOf("\"scale\""),
               size = json.indexOf("\"size\"");
    EXPECT_TRUE(filename < idiom && idiom < scale && scale < size);
    EXPECT_TRUE(json.contains('\n'));
    // 83.5 points at scale 2 make 167 pixels, a whole number.
    EXPECT_EQ(IconSpec::iosSpecs().at(16).pixelSize(), 167);
}

TEST(IconSpec, TheTablesListEveryEntryInWritingOrder) {
    // id, idiom, "size", "scale", pixels
    const QStringList expected{
        "iphone-20-2x iphone 20x20 2x 40",      "iphone-20-3x iphone 20x20 3x 60",   "iphone-29-2x iphone 29x29 2x 58",
        "iphone-29-3x iphone 29x29 3x 87",      "iphone-40-2x iphone 40x40 2x 80",   "iphone-40-3x iphone 40x40 3x 120",
        "iphone-60-2x iphone 60x60 2x 120",     "iphone-60-3x iphone 60x60 3x 180",  "ipad-20-1x ipad 20x20 1x 20",
        "ipad-20-2x ipad 20x20 2x 40",          "ipad-29-1x ipad 29x29 1x 29",       "ipad-29-2x ipad 29x29 2x 58",
        "ipad-40-1x ipad 40x40 1x 40",          "ipad-40-2x ipad 40x40 2x 80",       "ipad-76-1x ipad 76x76 1x 76",
        "ipad-76-2x ipad 76x76 2x 152",         "ipad-83.5-2x ipad 83.5x83.5 2x 167",
        "ios-marketing ios-marketing 1024x1024 1x 1024",
        "mac-16-1x mac 16x16 1x 16",            "mac-16-2x mac 16x16 2x 32",         "mac-32-1x mac 32x32 1x 32",
        "mac-32-2x mac 32x32 2x 64",            "mac-128-1x mac 128x128 1x 128",     "mac-128-2x mac 128x128 2x 256",
        "mac-256-1x mac 256x256 1x 256",        "mac-256-2x mac 256x256 2x 512",     "mac-512-1x mac 512x512 1x 512",
        "mac-512-2x mac 512x512 2x 1024",
    };
    QStringList actual;
    // Each entry becomes one line of five columns, so a single list comparison catches a wrong
    // value as well as an added, dropped or swapped entry.
    for (const auto &entry : IconSpec::specs(true))
        actual << QStringLiteral("%1 %2 %3 %4 %5").arg(entry.id, entry.idiom, entry.sizeText(), entry.scaleText()).arg(entry.pixelSize());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(IconSpec::iosSpecs().size(), 18);
    EXPECT_EQ(IconSpec::macSpecs().first().id, QStringLiteral("mac-16-1x"));
}

// Whole numbers carry no decimal point or trailing zero, while a real fraction keeps its digits.
TEST(IconSpec, PointsTextIsTheShortestForm) {
    EXPECT_EQ(IconSpec::pointsText(20), QStringLiteral("20"));
    EXPECT_EQ(IconSpec::pointsText(1024), QStringLiteral("1024"));
    EXPECT_EQ(IconSpec::pointsText(83.5), QStringLiteral("83.5"));
}

TEST(IconSpec, StretchesUpscalesAndKeepsTransparency) {
    TempFolder temp;
    // 2000 × 1000: red left half, blue right half; the top-right quarter transparent.
    QImage master = halves({2000, 1000}, Qt::red, Qt::blue);
    {
        QPainter painter(&master);
        // Source mode replaces the pixels. With the default mode, painting a transparent colour
        // would leave the blue underneath as it was.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(1000, 0, 1000, 500), Qt::transparent);
    }
    IconSpec::writeAppIconSet(master, temp.path(), true);
    const QImage marketing(temp.path(QStringLiteral("icon-ios-marketing.png")));
    ASSERT_EQ(marketing.size(), QSize(1024, 1024));
    // Squeezed, nothing cut: the left half of the square is red, the bottom right blue, the top right clear.
    EXPECT_EQ(marketing.pixelColor(100, 800), QColor(Qt::red));
    // Width shrinks by 1024/2000 and height grows by 1024/1000, so the point (900, 900) comes from
    // about (1758, 879) in the master, below the cleared area. The point (900, 100) comes from
    // about (1758, 98), inside it.
    EXPECT_EQ(marketing.pixelColor(900, 900), QColor(Qt::blue));
    EXPECT_EQ(marketing.pixelColor(900, 100).alpha(), 0);

    // A 512 master gives full-size 1024 files without an error.
    TempFolder small;
    // Both halves have one colour, so the enlarged picture must be plain green at its centre too.
    IconSpec::writeAppIconSet(halves({512, 512}, Qt::green, Qt::green), small.path(), true);
    EXPECT_EQ(QImage(small.path(QStringLiteral("icon-mac-512-2x.png"))).size(), QSize(1024, 1024));
    EXPECT_EQ(QImage(small.path(QStringLiteral("icon-mac-512-2x.png"))).pixelColor(512, 512), QColor(Qt::green));
}

// App Store Connect refuses an App Store icon with an alpha channel: a master
// without a transparent pixel (whatever its format) gives RGB files of the
// same pixels; one transparent pixel keeps the alpha channel in every file.
TEST(IconSpec, AnOpaqueMasterGivesFilesWithoutAnAlphaChannel) {
    QImage gradient(1024, 1024, QImage::Format_ARGB32);
    // The divisors keep each channel within a byte: x / 4 and y / 4 end at 255, and (x + y) / 8
    // ends at 2046 / 8 = 255. Alpha is 255 throughout, though the format has an alpha channel.
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x) gradient.setPixel(x, y, qRgba(x / 4, y / 4, (x + y) / 8, 255));
    // The copy shares its pixels with gradient only until setPixel, which detaches it, so gradient
    // stays fully opaque for the other cases.
    QImage oneClearPixel = gradient;
    oneClearPixel.setPixel(5, 5, qRgba(0, 0, 0, 0));
    const struct {
        const char *what;
        QImage master;
        int colourType;
    } cases[] = {
        {"an RGB master", gradient.convertToFormat(QImage::Format_RGB32), 2},
        {"an RGBA master whose every pixel is opaque", gradient, 2},
        {"a master with one transparent pixel", oneClearPixel, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        IconSpec::writeAppIconSet(c.master, temp.path(), true);
        ASSERT_EQ(pngFiles(temp.path()).size(), 28);
        // This holds down to the 16-pixel icon, where one master pixel is 1/4096 of an output
        // pixel (64 x 64). The colour type therefore has to follow the master, not what is still
        // visible after scaling.
        for (const QString &name : pngFiles(temp.path())) EXPECT_EQ(pngColourType(temp.path(name)), c.colourType) << name.toStdString();
        const QImage marketing(temp.path(QStringLiteral("icon-ios-marketing.png")));
        ASSERT_EQ(marketing.size(), c.master.size());
        EXPECT_EQ(marketing.hasAlphaChannel(), c.colourType == 6);
        // The marketing icon has the master's own size, so pixels can be compared one to one. Both
        // loops stop at the first difference, which gives one failure rather than up to a million.
        // pixel() reports alpha 255 for RGB32, so the formats compare directly.
        bool same = true;
        for (int y = 0; y < marketing.height() && same; ++y)
            for (int x = 0; x < marketing.width() && same; ++x) same = marketing.pixel(x, y) == c.master.pixel(x, y);
        EXPECT_TRUE(same) << "the 1024 file holds the master's own pixels";
    }
    // The answer depends on the pixels, not the format: gradient is ARGB32 and still counts as
    // having no transparency.
    EXPECT_FALSE(IconSpec::hasTransparency(gradient));
    EXPECT_TRUE(IconSpec::hasTransparency(oneClearPixel));
}

TEST(IconSpec, ReusesAFolderAndWritesEmptyContentsWithoutAPicture) {
    TempFolder temp;
    QFile other(temp.path(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("keep");
    other.close();
    // A null picture is no error: Contents.json is still written, with an empty "images" list, and
    // no PNG appears. The notes file shows that the folder isn't emptied first.
    IconSpec::writeAppIconSet(QImage(), temp.path(), false);
    EXPECT_TRUE(QFile::exists(temp.path(QStringLiteral("notes.txt"))));
    EXPECT_TRUE(pngFiles(temp.path()).isEmpty());
    EXPECT_TRUE(readContents(temp.path()).value("images").toArray().isEmpty());
}

TEST(IconSpec, AFolderThatCantBeMadeIsAnError) {
    TempFolder temp;
    // An ordinary file takes the name that the path below needs as a folder, so creating the set's
    // folder must fail.
    QFile blocker(temp.path(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        IconSpec::writeAppIconSet(halves({64, 64}, Qt::red, Qt::red), temp.path(QStringLiteral("file/AppIcon.appiconset")), false);
        // FAIL records the failure and returns, so it is reached only when nothing was thrown. An
        // exception of another type isn't caught here and fails the test as well.
        FAIL() << "no error";
    } catch (const IconSetError &error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("AppIcon.appiconset")));
    }
}
