#include "studio/PromoCanvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

PromoGraphicProject promo(PromoPreset preset = PromoPreset::ogImage) {
    auto project = PromoGraphicProject::create(QStringLiteral("Promo 1"));
    project.setPreset(preset);
    return project;
}

// Columns holding text of the project's (pure blue) colour in the rows [top, bottom).
std::pair<int, int> blueColumns(const QImage &image, int top, int bottom) {
    int first = image.width();
    int last = -1;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > c.red() + 60) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    return {first, last};
}

bool hasWhiteish(const QImage &image, const QRect &area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 215 && c.green() > 215 && c.blue() > 215) return true;
        }
    return false;
}

}

// Every measure is a fraction of the width, at each preset's own size.
TEST(PromoCanvas, MeasuresAtEveryPreset) {
    struct Row {
        PromoPreset preset;
        QSize size;
        double headline, subheadline, spacing, padding, symbol, placeholderText;
    };
    const Row rows[] = {
        {PromoPreset::productHuntCover, {1270, 760}, 78.74, 35.56, 15.24, 63.5, 114.3, 31.75},
        {PromoPreset::ogImage, {1200, 630}, 74.4, 33.6, 14.4, 60, 108, 30},
        {PromoPreset::xPost, {1200, 675}, 74.4, 33.6, 14.4, 60, 108, 30},
        {PromoPreset::landingHero, {2400, 1200}, 148.8, 67.2, 28.8, 120, 216, 60},
        {PromoPreset::instagramSquare, {1080, 1080}, 66.96, 30.24, 12.96, 54, 97.2, 27},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(rawValue(row.preset).toStdString());
        auto project = promo(row.preset);
        project.subheadline = QStringLiteral("Focus, one tomato at a time");
        const PromoCanvas canvas(project);
        EXPECT_EQ(pixelSize(row.preset), row.size);
        const auto g = canvas.geometry(QSizeF(row.size));
        EXPECT_NEAR(g.headlineSize, row.headline, 1e-9);
        EXPECT_NEAR(g.subheadlineSize, row.subheadline, 1e-9);
        EXPECT_NEAR(g.spacing, row.spacing, 1e-9);
        EXPECT_NEAR(g.padding, row.padding, 1e-9);
        EXPECT_NEAR(g.symbolSize, row.symbol, 1e-9);
        EXPECT_NEAR(g.placeholderTextSize, row.placeholderText, 1e-9);
        EXPECT_NEAR(g.textWidth, row.size.width() - 2 * row.padding, 1e-9);
        // The block sits on the bottom padding: headline, spacing, subheadline.
        EXPECT_NEAR(g.textBlock.bottom(), row.size.height() - row.padding, 1e-6);
        EXPECT_NEAR(g.subheadlineBox.top() - g.headlineBox.bottom(), row.spacing, 1e-6);
        EXPECT_GT(g.headlineBox.height(), row.headline);
        // The placeholder stack is centred on the canvas, or in the room
        // above the texts when they reach its middle (they do here: the
        // default headline takes two lines).
        EXPECT_NEAR((g.symbolBox.top() + g.placeholderLine.bottom()) / 2,
                    std::min(double(row.size.height()), g.textBlock.top() - g.spacing) / 2, 1e-6);
        EXPECT_LE(g.placeholderLine.bottom(), g.textBlock.top());
        EXPECT_NEAR(g.symbolBox.center().x(), row.size.width() / 2.0, 1e-6);
    }
}

// A headline that reaches the middle of the canvas pushes the placeholder up:
// it sits centred in the room above the texts, never under them.
TEST(PromoCanvas, ThePlaceholderStaysClearOfALongHeadline) {
    for (const auto preset : allCases<PromoPreset>()) {
        SCOPED_TRACE(rawValue(preset).toStdString());
        auto project = promo(preset);
        project.headline = QStringLiteral("Plan less, ship more and sleep well every single night of the week");
        project.subheadline = QStringLiteral("The calm timer for deep work. Free on the App Store.");
        const QSizeF size(pixelSize(preset));
        const auto g = PromoCanvas(project).geometry(size);
        ASSERT_TRUE(g.showsPlaceholder);
        EXPECT_LE(g.placeholderLine.bottom(), g.textBlock.top() - g.spacing + 1e-6);
        EXPECT_GE(g.symbolBox.top(), 0);
        const double centre = (g.symbolBox.top() + g.placeholderLine.bottom()) / 2;
        EXPECT_NEAR(centre, std::min(size.height(), g.textBlock.top() - g.spacing) / 2, 1e-6);
        if (preset == PromoPreset::ogImage) EXPECT_LT(centre, size.height() / 2 - 20);   // it did move up
    }
}

// The layout scales with the width alone: the preview and the export agree.
TEST(PromoCanvas, MeasuresFollowTheWidthOnly) {
    const PromoCanvas canvas(promo());
    const auto preview = canvas.geometry(QSizeF(600, 315));
    EXPECT_NEAR(preview.headlineSize, 37.2, 1e-9);
    EXPECT_NEAR(preview.padding, 30, 1e-9);
    const auto full = canvas.geometry(QSizeF(1200, 630));
    EXPECT_NEAR(full.headlineSize, 74.4, 1e-9);
    EXPECT_NEAR(full.padding, 60, 1e-9);
    const auto tall = canvas.geometry(QSizeF(600, 2000));
    EXPECT_EQ(tall.headlineSize, preview.headlineSize);
    EXPECT_EQ(tall.headlineBox.height(), preview.headlineBox.height());

    // Texts wrap into the same lines at every width: the block's height is
    // the same fraction of the width in a small preview and the export.
    for (const QString &headline : {QStringLiteral("Ship something beautiful."), QStringLiteral("Plan less, ship more, sleep well"),
                                    QStringLiteral("Focus")}) {
        auto project = promo(PromoPreset::landingHero);
        project.headline = headline;
        project.subheadline = QStringLiteral("The calm timer for deep work. Free on the App Store.");
        const PromoCanvas text(project);
        const auto reference = text.geometry(QSizeF(2400, 1200));
        for (const double width : {431.0, 600.0, 862.0, 1200.0, 1270.0}) {
            const auto g = text.geometry(QSizeF(width, width / 2));
            EXPECT_NEAR(g.textBlock.height() / width, reference.textBlock.height() / 2400, 1e-3)
                << headline.toStdString() << " at " << width;
        }
    }
}

// Empty texts take no room; a text of one space keeps its line.
TEST(PromoCanvas, EmptyTextsAreLeftOut) {
    auto project = promo();
    project.headline.clear();
    project.subheadline.clear();
    auto g = PromoCanvas(project).geometry(QSizeF(1200, 630));
    EXPECT_FALSE(g.showsHeadline);
    EXPECT_FALSE(g.showsSubheadline);
    EXPECT_EQ(g.textBlock.height(), 0);

    project.headline = QStringLiteral(" ");
    g = PromoCanvas(project).geometry(QSizeF(1200, 630));
    EXPECT_TRUE(g.showsHeadline);
    EXPECT_GT(g.headlineBox.height(), 74.4);
    EXPECT_NEAR(g.textBlock.height(), g.headlineBox.height(), 1e-9);   // no spacing without a subheadline

    project.headline.clear();
    project.subheadline = QStringLiteral("Only this");
    g = PromoCanvas(project).geometry(QSizeF(1200, 630));
    EXPECT_NEAR(g.textBlock.height(), g.subheadlineBox.height(), 1e-9);
}

// A line break typed into the field starts a new line; of a pasted text far
// longer than any canvas holds, the end that shows is drawn exactly as the
// whole text would draw it.
TEST(PromoCanvas, LineBreaksAndVeryLongTexts) {
    auto project = promo();
    project.headline = QStringLiteral("Ship");
    const double oneLine = PromoCanvas(project).geometry(QSizeF(1200, 630)).headlineBox.height();
    project.headline = QStringLiteral("Ship\nit");
    EXPECT_NEAR(PromoCanvas(project).geometry(QSizeF(1200, 630)).headlineBox.height(), 2 * oneLine, 1e-6);

    const QString end = QString(QStringLiteral("Plan less, ship more. ")).repeated(300);
    for (const QString &before : {QString(60'000, u'W'), QString(QStringLiteral("Lorem ipsum dolor ")).repeated(4000)}) {
        auto whole = promo(PromoPreset::instagramSquare);
        whole.headline = before + u'\n' + end;
        whole.subheadline = QStringLiteral("Below the headline");
        auto shown = whole;
        shown.headline = end;
        EXPECT_EQ(PromoCanvas(whole).render(QSize(540, 540)), PromoCanvas(shown).render(QSize(540, 540)));
    }
}

// The alignment places the block at the bottom leading, centre or trailing.
TEST(PromoCanvas, AlignmentPlacesTheText) {
    const QSize size(1200, 630);
    for (const auto alignment : allCases<HeadlineAlignment>()) {
        SCOPED_TRACE(rawValue(alignment).toStdString());
        auto project = promo();
        project.headline = QStringLiteral("Ship it");
        project.alignmentRaw = rawValue(alignment);
        project.setTextColor({0, 0, 1, 1});
        const PromoCanvas canvas(project);
        const auto g = canvas.geometry(QSizeF(size));
        const QImage image = canvas.render(size);
        const auto [first, last] = blueColumns(image, int(g.headlineBox.top()), int(g.headlineBox.bottom()));
        ASSERT_LT(first, last);
        EXPECT_LT(last - first, 600);   // a short headline doesn't fill the line
        switch (alignment) {
        case HeadlineAlignment::leading: EXPECT_NEAR(first, 60, 12); break;
        case HeadlineAlignment::center: EXPECT_NEAR((first + last) / 2.0, 600, 6); break;
        case HeadlineAlignment::trailing: EXPECT_NEAR(last, 1140, 12); break;
        }
        // Nothing of it above the block.
        EXPECT_EQ(blueColumns(image, 0, int(g.headlineBox.top()) - 2).second, -1);
    }
}

// A long headline wraps inside the padding and grows the block upwards.
TEST(PromoCanvas, LongTextWrapsInsideThePadding) {
    auto project = promo();
    project.headline = QString(QStringLiteral("Supercalifragilistic ")).repeated(12) + QString(400, u'W');
    project.setTextColor({0, 0, 1, 1});
    const PromoCanvas canvas(project);
    const auto g = canvas.geometry(QSizeF(1200, 630));
    EXPECT_GT(g.headlineBox.height(), 630);   // taller than the canvas: drawn, cut at the top
    const QImage image = canvas.render(QSize(1200, 630));
    const auto [first, last] = blueColumns(image, 0, 630 - 60);
    EXPECT_GE(first, 58);
    EXPECT_LE(last, 1142);
}

// Without artwork: gradient, shade, placeholder. With it: the picture covers
// the whole canvas (cut, never letterboxed) and the placeholder goes.
TEST(PromoCanvas, ArtworkCoversOrPlaceholderShows) {
    auto project = promo();
    project.headline.clear();
    const QSize size(1200, 630);
    const PromoCanvas bare(project);
    const auto g = bare.geometry(QSizeF(size));
    ASSERT_TRUE(g.showsPlaceholder);
    const QImage empty = bare.render(size);
    EXPECT_TRUE(hasWhiteish(empty, g.placeholderLine.toAlignedRect().intersected(QRect(QPoint(), size))));
    // The shade darkens the edges: the top row is darker than the middle row.
    EXPECT_LT(empty.pixelColor(5, 1).lightness(), empty.pixelColor(5, 315).lightness());

    // A tall picture: red top quarter (cut off by covering), green below.
    QImage art(100, 400, QImage::Format_RGB32);
    art.fill(Qt::green);
    QPainter(&art).fillRect(0, 0, 100, 100, Qt::red);
    ASSERT_TRUE(project.setArtwork(art));
    const PromoCanvas covered(project);
    EXPECT_FALSE(covered.geometry(QSizeF(size)).showsPlaceholder);
    const QImage image = covered.render(size);
    for (const QPoint at : {QPoint(2, 2), QPoint(1197, 2), QPoint(600, 315), QPoint(2, 627), QPoint(1197, 627)}) {
        const QColor c = image.pixelColor(at);
        EXPECT_GT(c.green(), c.red() + 20) << at.x() << "," << at.y();
    }
    EXPECT_FALSE(hasWhiteish(image, g.placeholderLine.toAlignedRect()));
    // 92 % opacity: the gradient shows through a little in the middle.
    EXPECT_GT(image.pixelColor(600, 315).red(), 5);
}

// Renders are exactly the size asked for; full size is the preset's.
TEST(PromoCanvas, RendersAtExactPixelSizes) {
    for (const auto preset : allCases<PromoPreset>()) {
        const PromoCanvas canvas(promo(preset));
        EXPECT_EQ(canvas.renderFullSize().size(), pixelSize(preset));
        const auto png = canvas.renderPNG();
        ASSERT_TRUE(png);
        EXPECT_EQ(QImage::fromData(*png).size(), pixelSize(preset));
    }
    EXPECT_EQ(PromoCanvas(promo()).render(QSize(333, 175)).size(), QSize(333, 175));
}

// A stored preset or palette that names nothing reads as Open Graph and Sunset.
TEST(PromoCanvas, UnknownStoredValuesFallBack) {
    auto project = promo();
    project.presetRaw = QStringLiteral("Billboard");
    project.paletteID = QStringLiteral("Neon");
    project.alignmentRaw = QStringLiteral("justified");
    EXPECT_EQ(project.preset(), PromoPreset::ogImage);
    EXPECT_EQ(project.palette().id, QStringLiteral("Sunset"));
    EXPECT_EQ(project.alignment(), HeadlineAlignment::leading);
    EXPECT_EQ(PromoCanvas(project).renderFullSize().size(), QSize(1200, 630));
}
