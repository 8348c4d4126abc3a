#include "studio/ScreenshotCanvas.h"

#include "studio/CanvasDrawing.h"
#include "studio/ScreenshotStudioModel.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

ScreenshotProject projectWithPreset(CanvasPreset preset, bool frame = true) {
    auto project = ScreenshotProject::create(QStringLiteral("Test"));
    project.setPreset(preset);
    project.deviceFrame = frame;
    return project;
}

// A screenshot of the screen aspect, red on the left half and blue on the right.
QImage twoToneScreenshot(QSize size = {600, 1300}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::blue);
    return image;
}

ScreenshotProject withScreenshot(ScreenshotProject project, QSize size = {600, 1300}) {
    EXPECT_TRUE(project.setScreenshotImage(twoToneScreenshot(size)));
    return project;
}

void expectColour(const QImage &image, QPoint at, QColor expected, int tolerance = 3) {
    const QColor actual = image.pixelColor(at);
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << "at " << at.x() << "," << at.y();
}

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

}

// The derived full-size measures of every preset, frame on and off.
TEST(ScreenshotCanvas, FullSizeMeasuresOfEveryPreset) {
    struct Row {
        CanvasPreset preset;
        double headline, subheadline, side, vertical, spacing, r, screenCorner, framed, bare, bezel;
        std::optional<QSizeF> island;
        double islandDown;
    };
    const Row rows[] = {
        {CanvasPreset::iPhone69, 90.3, 41.28, 103.2, 77.4, 19.35, 116.1, 98.685, 851.4, 1109.4, 883.65,
         QSizeF(238.392, 46.827), 21.285},
        {CanvasPreset::iPhone65, 86.94, 39.744, 99.36, 74.52, 18.63, 111.78, 95.013, 819.72, 1068.12, 850.77,
         QSizeF(229.5216, 45.0846), 20.493},
        {CanvasPreset::iPad13, 144.48, 66.048, 165.12, 123.84, 30.96, 103.2, 87.72, 1362.24, 1775.04, 1413.84,
         std::nullopt, 0},
        {CanvasPreset::macBook, 201.6, 92.16, 230.4, 172.8, 43.2, 72, 61.2, 1900.8, 2476.8, 1972.8, std::nullopt, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(rawValue(row.preset).toStdString());
        const QSizeF size = pixelSize(row.preset);
        const double rim = size.width() * 0.0125;
        const bool phone = row.island.has_value();
        const auto framed = ScreenshotCanvas(withScreenshot(projectWithPreset(row.preset))).geometry(size);
        EXPECT_NEAR(framed.headlineSize, row.headline, 1e-9);
        EXPECT_NEAR(framed.subheadlineSize, row.subheadline, 1e-9);
        EXPECT_NEAR(framed.sidePadding, row.side, 1e-9);
        EXPECT_NEAR(framed.verticalPadding, row.vertical, 1e-9);
        EXPECT_NEAR(framed.lineSpacing, row.spacing, 1e-9);
        EXPECT_NEAR(framed.r, row.r, 1e-9);
        EXPECT_NEAR(framed.screenCorner, row.screenCorner, 1e-9);
        EXPECT_NEAR(framed.screenWidth, row.framed, 1e-9);
        EXPECT_NEAR(framed.bezelWidth, row.bezel, 1e-9);
        // A phone's screen takes the full width s; the iPad's 6 : 13 screen of
        // that width would be taller than the canvas, so it is as tall as fits.
        if (phone)
            EXPECT_NEAR(framed.screenBox.width(), row.framed, 1e-9);
        else
            EXPECT_LT(framed.screenBox.width(), row.framed);
        ASSERT_TRUE(framed.bezel);
        EXPECT_EQ(*framed.bezel, framed.screenBox.adjusted(-rim, -rim, rim, rim));
        if (phone) {
            EXPECT_NEAR(framed.bezel->width(), row.bezel, 1e-9);
        }
        EXPECT_EQ(framed.island.has_value(), phone);
        if (row.island) {
            EXPECT_NEAR(framed.island->width(), row.island->width(), 1e-9);
            EXPECT_NEAR(framed.island->height(), row.island->height(), 1e-9);
            EXPECT_NEAR(framed.island->top() - framed.screenBox.top(), row.islandDown, 1e-9);
            EXPECT_NEAR(framed.island->center().x(), framed.screenBox.center().x(), 1e-9);
        }

        const auto bare = ScreenshotCanvas(withScreenshot(projectWithPreset(row.preset, false))).geometry(size);
        EXPECT_NEAR(bare.screenWidth, row.bare, 1e-9);
        EXPECT_LE(bare.screenBox.width(), row.bare + 1e-9);
        EXPECT_GT(bare.screenBox.width(), framed.screenBox.width());
        EXPECT_FALSE(bare.bezel);
        EXPECT_FALSE(bare.island);
        EXPECT_NEAR(bare.screenCorner, row.screenCorner, 1e-9);
    }
}

TEST(ScreenshotCanvas, LayoutStacksTheTextBlockAndTheDeviceArea) {
    const QSizeF size(1290, 2796);
    auto project = withScreenshot(projectWithPreset(CanvasPreset::iPhone69));
    const auto top = ScreenshotCanvas(project).geometry(size);
    EXPECT_DOUBLE_EQ(top.textBlock.top(), 0);
    EXPECT_DOUBLE_EQ(top.deviceArea.top(), top.textBlock.bottom());
    EXPECT_DOUBLE_EQ(top.deviceArea.bottom(), 2796);
    EXPECT_GT(top.textBlock.height(), 2 * 77.4 + 90.3);   // padding, a headline line, the subheadline
    // The device's screen: 6 : 13, at most s wide, inside the device area with
    // the bezel's rim around it and room for the padding, centred both ways.
    const double room = top.deviceArea.height() - 77.4;
    EXPECT_NEAR(top.fitRect.width(), std::min(851.4, (room - 2 * 16.125) * 6 / 13), 1e-9);
    EXPECT_NEAR(top.fitRect.height(), top.fitRect.width() * 13 / 6, 1e-9);
    EXPECT_NEAR(top.screenBox.center().y(), top.deviceArea.center().y(), 1e-9);
    EXPECT_NEAR(top.screenBox.center().x(), 645, 1e-9);

    project.headlinePositionRaw = QStringLiteral("bottom");
    const auto bottom = ScreenshotCanvas(project).geometry(size);
    EXPECT_DOUBLE_EQ(bottom.deviceArea.top(), 0);
    EXPECT_DOUBLE_EQ(bottom.textBlock.bottom(), 2796);
    EXPECT_NEAR(bottom.textBlock.height(), top.textBlock.height(), 1e-9);
    EXPECT_NEAR(bottom.screenBox.center().y(), bottom.deviceArea.center().y(), 1e-9);
    EXPECT_NEAR(bottom.screenBox.height(), top.screenBox.height(), 1e-9);

    project.headlinePositionRaw = QStringLiteral("Bottom");   // not exactly "bottom": top
    EXPECT_DOUBLE_EQ(ScreenshotCanvas(project).geometry(size).textBlock.top(), 0);
}

TEST(ScreenshotCanvas, OverridesReplaceOrHideTheTexts) {
    const auto project = projectWithPreset(CanvasPreset::iPhone69);
    const QSizeF size(1290, 2796);
    const auto own = ScreenshotCanvas(project).geometry(size);
    EXPECT_TRUE(own.showsSubheadline);

    ScreenshotCanvas emptied(project, QString(), QString());
    EXPECT_EQ(emptied.headline(), QString());
    EXPECT_EQ(emptied.subheadline(), QString());
    const auto hidden = emptied.geometry(size);
    EXPECT_FALSE(hidden.showsSubheadline);
    EXPECT_LT(hidden.textBlock.height(), own.textBlock.height());

    ScreenshotCanvas french(project, QStringLiteral("Livrez plus vite."), std::nullopt);
    EXPECT_EQ(french.headline(), QStringLiteral("Livrez plus vite."));
    EXPECT_EQ(french.subheadline(), project.subheadline);
}

// A long headline shrinks the device area; the screen keeps its width s while
// it fits, then gets smaller with its aspect kept, always below the text.
TEST(ScreenshotCanvas, LongHeadlineShrinksTheDeviceButNeverMeetsIt) {
    auto project = withScreenshot(projectWithPreset(CanvasPreset::iPhone69));
    const QSizeF size(1290, 2796);
    const auto normal = ScreenshotCanvas(project).geometry(size);
    project.headline = QStringLiteral("A long headline that wraps over a few lines");
    const auto longer = ScreenshotCanvas(project).geometry(size);
    EXPECT_GT(longer.textBlock.height(), normal.textBlock.height() + 90);
    EXPECT_NEAR(longer.screenBox.width(), normal.screenBox.width(), 1e-9);
    project.headline = QString(6, u' ').replace(u' ', QStringLiteral("Twelve words of headline "));
    const auto tall = ScreenshotCanvas(project).geometry(size);
    EXPECT_LT(tall.screenBox.width(), normal.screenBox.width() - 100);
    EXPECT_NEAR(tall.screenBox.width() / tall.screenBox.height(), 6.0 / 13.0, 1e-9);
    EXPECT_GE(tall.bezel->top(), tall.textBlock.bottom() - 1e-9);
    EXPECT_LE(tall.bezel->bottom(), 2796 + 1e-9);
}

TEST(ScreenshotCanvas, SmallCanvasIsAUniformScaling) {
    const auto project = withScreenshot(projectWithPreset(CanvasPreset::iPhone69));
    const auto full = ScreenshotCanvas(project).geometry(QSizeF(1290, 2796));
    const auto small = ScreenshotCanvas(project).geometry(QSizeF(430, 932));
    const double k = 430.0 / 1290.0;
    EXPECT_NEAR(small.screenBox.width(), full.screenBox.width() * k, 1e-9);
    EXPECT_NEAR(small.r, full.r * k, 1e-9);
    EXPECT_NEAR(small.island->width(), full.island->width() * k, 1e-9);
    // The texts are the full-size ones drawn small.
    EXPECT_NEAR(small.textBlock.height(), full.textBlock.height() * k, 1e-9);
}

// Every full-size render, and its PNG, has exactly the preset's pixel size.
TEST(ScreenshotCanvas, FullSizeRendersHaveThePresetsPixelSize) {
    const std::pair<CanvasPreset, QSize> cases[] = {
        {CanvasPreset::iPhone69, {1290, 2796}},
        {CanvasPreset::iPhone65, {1242, 2688}},
        {CanvasPreset::iPad13, {2064, 2752}},
        {CanvasPreset::macBook, {2880, 1800}},
    };
    for (const auto &[preset, size] : cases) {
        SCOPED_TRACE(rawValue(preset).toStdString());
        const auto png = ScreenshotCanvas(withScreenshot(projectWithPreset(preset))).renderPNG();
        ASSERT_TRUE(png);
        const QImage decoded = QImage::fromData(*png, "PNG");
        EXPECT_EQ(decoded.size(), size);
    }
    auto unknown = projectWithPreset(CanvasPreset::iPad13);
    unknown.presetRaw = QStringLiteral("iPhone 7\"");
    EXPECT_EQ(ScreenshotCanvas(unknown).renderFullSize().size(), QSize(1290, 2796));
}

// The default project: the Sunset gradient, white text on top, the white
// placeholder in the device area.
TEST(ScreenshotCanvas, DefaultProjectDrawsGradientTextAndPlaceholder) {
    const auto project = ScreenshotProject::create(QStringLiteral("Default"));
    ScreenshotCanvas canvas(project);
    const QImage image = canvas.renderFullSize();
    const auto g = canvas.geometry(QSizeF(1290, 2796));
    expectColour(image, {5, 0}, rgb(1.0, 0.42, 0.42));
    expectColour(image, {5, 2795}, rgb(0.99, 0.74, 0.36));

    // Some pure-ish white text pixels in the headline's band.
    int whiteInText = 0;
    for (int y = int(g.textBlock.top() + g.verticalPadding); y < int(g.textBlock.top() + g.verticalPadding + 90); ++y)
        for (int x = 0; x < 1290; x += 2)
            if (image.pixelColor(x, y).lightness() > 250) ++whiteInText;
    EXPECT_GT(whiteInText, 500);
    // The placeholder is drawn around the device area's centre, lighter than the gradient.
    int light = 0;
    const int cy = int(g.deviceArea.center().y());
    for (int y = cy - 200; y < cy + 200; ++y)
        for (int x = 300; x < 990; x += 2)
            if (image.pixelColor(x, y).lightness() > 235) ++light;
    EXPECT_GT(light, 300);
}

TEST(ScreenshotCanvas, CustomPaletteOfZerosIsBlack) {
    auto project = ScreenshotProject::create(QStringLiteral("Dark"));
    project.useCustomPalette = true;
    const QImage image = ScreenshotCanvas(project, QString(), QString()).render(QSize(200, 400));
    expectColour(image, {2, 2}, Qt::black);
    expectColour(image, {2, 397}, Qt::black);

    project.paletteID = QStringLiteral("No such palette");
    project.useCustomPalette = false;
    expectColour(ScreenshotCanvas(project, QString(), QString()).render(QSize(200, 400)), {2, 0}, rgb(1.0, 0.42, 0.42));
}

// The screenshot fills the screen box inside a black bezel; the island sits
// on it near the top; the group casts a shadow below.
TEST(ScreenshotCanvas, DeviceGroupIsDrawnWhereTheGeometrySays) {
    const auto project = withScreenshot(projectWithPreset(CanvasPreset::iPhone69));
    ScreenshotCanvas canvas(project);
    const QImage image = canvas.renderFullSize();
    const auto g = canvas.geometry(QSizeF(1290, 2796));
    const QPointF c = g.screenBox.center();
    expectColour(image, QPoint(int(c.x() - 100), int(c.y())), Qt::red);
    expectColour(image, QPoint(int(c.x() + 100), int(c.y())), Qt::blue);
    // The bezel shows between the bezel's edge and the screen's edge.
    expectColour(image, QPoint(int(g.bezel->left() + 4), int(c.y())), Qt::black, 10);
    expectColour(image, g.island->center().toPoint(), Qt::black, 10);
    // Just outside the bezel, the shadow darkens the gradient.
    const QPoint beside(int(g.bezel->right() + 8), int(c.y()));
    const QColor shadowed = image.pixelColor(beside);
    const QColor clear = image.pixelColor(QPoint(1287, beside.y()));
    EXPECT_LT(shadowed.lightness(), clear.lightness() - 3);

    // Without the frame the screen is wider and no bezel is drawn beside it.
    const auto bare = withScreenshot(projectWithPreset(CanvasPreset::iPhone69, false));
    ScreenshotCanvas bareCanvas(bare);
    const auto bg = bareCanvas.geometry(QSizeF(1290, 2796));
    const QImage bareImage = bareCanvas.renderFullSize();
    expectColour(bareImage, QPoint(int(bg.screenBox.left() + 60), int(bg.screenBox.center().y())), Qt::red);
}

TEST(ScreenshotCanvas, BackgroundArtCoversTheGradient) {
    auto project = projectWithPreset(CanvasPreset::macBook);
    QImage art(300, 100, QImage::Format_RGB32);
    art.fill(QColor(10, 200, 30));
    ASSERT_TRUE(project.setBackgroundImage(art));
    const QImage image = ScreenshotCanvas(project, QString(), QString()).render(QSize(576, 360));
    expectColour(image, {1, 1}, QColor(10, 200, 30));
    expectColour(image, {574, 358}, QColor(10, 200, 30));
}

TEST(ScreenshotCanvas, UndecodableImagesCountAsNone) {
    auto project = projectWithPreset(CanvasPreset::iPhone69);
    project.screenshotData = QByteArrayLiteral("not an image");
    const auto g = ScreenshotCanvas(project).geometry(QSizeF(1290, 2796));
    EXPECT_FALSE(g.hasScreenshot);
}

// Texts too long for the canvas are cut at a line with "…", so the device
// area keeps its least height and the screenshot stays in the picture: a
// long headline on the Mac, a headline of one unbroken word, a subheadline
// that runs on. Texts that fit are left whole.
TEST(ScreenshotCanvas, TextThatWouldCrowdTheScreenshotOutIsCut) {
    const QString twelveWords = QString(6, u' ').replace(u' ', QStringLiteral("Twelve words of headline "));
    const struct {
        const char *name;
        CanvasPreset preset;
        QString headline;
        QString subheadline;
        bool headlineCut;
    } cases[] = {
        {"long headline on the Mac", CanvasPreset::macBook, QStringLiteral("Plan your whole week in seconds, not hours, with one tap, every single morning"),
         QStringLiteral("Your calendar, tasks and habits together"), true},
        {"one unbroken word", CanvasPreset::iPhone65, QString(4000, u'W'), QString(), true},
        {"a subheadline that runs on", CanvasPreset::iPad13, QStringLiteral("Focus"), twelveWords.repeated(8), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto project = withScreenshot(projectWithPreset(c.preset));
        project.headline = c.headline;
        project.subheadline = c.subheadline;
        ScreenshotCanvas canvas(project);
        const QImage image = canvas.renderFullSize();
        const QSizeF size(image.size());
        const auto g = canvas.geometry(size);
        EXPECT_TRUE(g.textCut);
        EXPECT_TRUE(canvas.cutsText());
        EXPECT_GE(g.deviceArea.height(), size.height() * ScreenshotCanvas::minDeviceShare - 1e-6);
        EXPECT_DOUBLE_EQ(g.textBlock.height() + g.deviceArea.height(), size.height());
        ASSERT_FALSE(g.screenBox.isEmpty());
        ASSERT_TRUE(g.bezel);
        EXPECT_GE(g.bezel->top(), g.textBlock.bottom());
        // The screenshot is drawn: red left of its centre, blue right of it.
        const QPointF centre = g.screenBox.center();
        const double quarter = g.screenBox.width() / 4;
        expectColour(image, QPointF(centre.x() - quarter, centre.y()).toPoint(), Qt::red);
        expectColour(image, QPointF(centre.x() + quarter, centre.y()).toPoint(), Qt::blue);
        // A headline that fits stays whole, above what is left of the subheadline.
        if (!c.headlineCut) {
            EXPECT_TRUE(g.showsSubheadline);
            const auto whole = ScreenshotCanvas(project, c.headline, QString()).geometry(size);
            EXPECT_GT(g.textBlock.height(), whole.textBlock.height());
        }
    }

    // Whole texts are not cut, and the same canvas drawn small cuts them alike.
    auto fits = withScreenshot(projectWithPreset(CanvasPreset::macBook));
    EXPECT_FALSE(ScreenshotCanvas(fits).cutsText());
    fits.headline = cases[0].headline;
    fits.subheadline = cases[0].subheadline;
    EXPECT_TRUE(ScreenshotCanvas(fits).geometry(QSizeF(960, 600)).textCut);
}

// The cut text keeps its first lines, its end replaced by "…" on the last one.
TEST(ScreenshotCanvas, CutTextEndsInAnEllipsisOnItsLastLine) {
    const auto *device = CanvasDrawing::measuringDevice();
    const QFont font = CanvasDrawing::roundedFont(40, QFont::Bold, device);
    const QString text = QStringLiteral("Plan your whole week in seconds, not hours, with a single tap every morning");
    const auto whole = CanvasDrawing::wrappedText(text, font, 400, device);
    ASSERT_GT(whole->lineCount(), 3);
    for (const int lines : {1, 2, 3}) {
        SCOPED_TRACE(lines);
        const auto cut = CanvasDrawing::wrappedText(text, font, 400, device, lines);
        EXPECT_EQ(cut->lineCount(), lines);
        ASSERT_TRUE(cut->text().endsWith(QChar(0x2026)));
        const QString kept = cut->text().chopped(1);
        EXPECT_TRUE(text.startsWith(kept));
        EXPECT_GT(kept.size(), 1);
        EXPECT_TRUE(text.at(kept.size()).isSpace()) << "cut inside a word: " << kept.toStdString();
    }
    EXPECT_EQ(CanvasDrawing::wrappedText(text, font, 400, device, 0)->lineCount(), 0);
    EXPECT_EQ(CanvasDrawing::wrappedText(text, font, 400, device, whole->lineCount())->text(), text);
}

namespace {

// A screenshot whose four edges are a green band, so a render shows whether
// any side was cut off; the inside is red on the left half, blue on the right.
QImage edgedScreenshot(QSize size) {
    QImage image = twoToneScreenshot(size);
    const int band = std::max(1, std::min(size.width(), size.height()) / 25);
    QPainter painter(&image);
    const QRect all(QPoint(0, 0), size);
    painter.fillRect(QRect(0, 0, band, size.height()), Qt::green);
    painter.fillRect(QRect(size.width() - band, 0, band, size.height()), Qt::green);
    painter.fillRect(QRect(0, 0, size.width(), band), Qt::green);
    painter.fillRect(QRect(0, size.height() - band, size.width(), band), Qt::green);
    return image;
}

bool isScreenshotColour(QColor c) {
    const auto pure = [](int on, int a, int b) { return on > 200 && a < 40 && b < 40; };
    return pure(c.red(), c.green(), c.blue()) || pure(c.green(), c.red(), c.blue()) || pure(c.blue(), c.red(), c.green());
}

// Keeps a half-size copy of a render as <name>.png in TOLVAREN_SCREENSHOT_DIR when that is set.
void keepCanvas(const QImage &image, const QString &name) {
    const auto folder = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    image.scaled(image.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

}

// Each preset with the frame on and a screenshot of its own shape: the whole
// screenshot shows (every edge), inside the bezel, and nothing of it reaches
// the text block. The renders are kept as canvas-<preset>.png.
TEST(ScreenshotCanvas, EveryPresetShowsTheWholeScreenshotBelowTheText) {
    const std::pair<CanvasPreset, QSize> cases[] = {
        {CanvasPreset::iPhone69, {600, 1300}},
        {CanvasPreset::iPhone65, {1242, 2688}},
        {CanvasPreset::iPad13, {600, 1300}},
        {CanvasPreset::macBook, {1600, 1000}},
    };
    for (const auto &[preset, shotSize] : cases) {
        const QString name = ScreenshotStudioModel::presetFilePart(preset);
        SCOPED_TRACE(name.toStdString());
        auto project = projectWithPreset(preset);
        project.headline = QStringLiteral("Plan your week in seconds, not hours");
        ASSERT_TRUE(project.setScreenshotImage(edgedScreenshot(shotSize)));
        ScreenshotCanvas canvas(project);
        const QImage image = canvas.renderFullSize();
        keepCanvas(image, QStringLiteral("canvas-") + name);
        const auto g = canvas.geometry(QSizeF(image.size()));

        int leaked = 0;
        for (int y = 0; y < int(g.textBlock.bottom()); y += 2)
            for (int x = 0; x < image.width(); x += 2) leaked += isScreenshotColour(image.pixelColor(x, y)) ? 1 : 0;
        EXPECT_EQ(leaked, 0) << "screenshot pixels in the text block";

        // The green band shows on every side, a few pixels inside the screen box.
        const QRectF box = g.screenBox;
        const double inset = 3;
        const QPointF edges[] = {{box.left() + inset, box.center().y()},
                                 {box.right() - inset, box.center().y()},
                                 {box.left() + box.width() / 4, box.top() + inset},
                                 {box.left() + box.width() / 4, box.bottom() - inset}};
        for (const auto &at : edges) expectColour(image, at.toPoint(), Qt::green, 40);
        ASSERT_TRUE(g.bezel);
        EXPECT_TRUE(g.bezel->contains(box));
    }
}

// Hostile screenshot shapes on every preset, frame on and off, text above
// and below: the screen box keeps the screenshot's aspect, lies inside the
// bezel, the device area and the canvas, and never reaches the text block.
TEST(ScreenshotCanvas, ScreenBoxFitsTheDeviceForAnyScreenshotShape) {
    const QSize shapes[] = {{600, 1300}, {1, 4000}, {4000, 1}, {1, 1}, {4096, 3072}, {1600, 1000}, {2064, 2752}};
    const double tolerance = 1e-6;
    for (const QSize shape : shapes) {
        QImage shot(shape, QImage::Format_RGB32);
        shot.fill(Qt::red);
        ScreenshotProject encoded = projectWithPreset(CanvasPreset::iPhone69);
        ASSERT_TRUE(encoded.setScreenshotImage(shot));   // encoded once per shape
        for (const auto preset : allCases<CanvasPreset>())
            for (const bool frame : {true, false})
                for (const char *position : {"top", "bottom"}) {
                    SCOPED_TRACE(QStringLiteral("%1x%2 %3 frame=%4 text=%5")
                                     .arg(shape.width()).arg(shape.height()).arg(rawValue(preset)).arg(frame).arg(QLatin1String(position))
                                     .toStdString());
                    // A huge picture takes half a second to decode: once per preset is enough.
                    const bool huge = qint64(shape.width()) * shape.height() > 4'000'000;
                    if (huge && (!frame || QLatin1String(position) != QLatin1String("top"))) continue;
                    auto project = projectWithPreset(preset, frame);
                    project.headlinePositionRaw = QLatin1String(position);
                    project.screenshotData = encoded.screenshotData;
                    const QSizeF size = pixelSize(preset);
                    const auto g = ScreenshotCanvas(project).geometry(size);
                    ASSERT_TRUE(g.hasScreenshot);
                    const QRectF box = g.screenBox;
                    ASSERT_GT(box.width(), 0);
                    ASSERT_GT(box.height(), 0);
                    EXPECT_NEAR(box.width() / box.height(), double(shape.width()) / shape.height(),
                                tolerance * double(shape.width()) / shape.height());
                    EXPECT_LE(box.width(), g.screenWidth + tolerance);
                    const QRectF outer = g.bezel.value_or(box);
                    EXPECT_EQ(g.bezel.has_value(), frame);
                    EXPECT_TRUE(outer.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(box));
                    EXPECT_GE(outer.top(), g.deviceArea.top() - tolerance);
                    EXPECT_LE(outer.bottom(), g.deviceArea.bottom() + tolerance);
                    // Centred in the device area, and clear of the canvas's edge by half the text block's padding.
                    EXPECT_NEAR(outer.center().y(), g.deviceArea.center().y(), 1e-6 * size.height());
                    EXPECT_NEAR(outer.center().x(), g.deviceArea.center().x(), 1e-6 * size.width());
                    EXPECT_GE(outer.top(), g.verticalPadding / 2 - tolerance);
                    EXPECT_LE(outer.bottom(), size.height() - g.verticalPadding / 2 + tolerance);
                    EXPECT_GE(outer.left(), -tolerance);
                    EXPECT_LE(outer.right(), size.width() + tolerance);
                    EXPECT_FALSE(outer.intersects(g.textBlock.adjusted(0, tolerance, 0, -tolerance)));
                    if (g.island) {
                        EXPECT_TRUE(box.contains(*g.island));
                    }
                }
    }
}
