// Rendering and PNG-encoding one full-size store screenshot: gradient, text,
// a framed device with its shadow and a screenshot inside. The export, the
// upload and the site generator each pay this once per picture.
// bench/studio_vs_imagemagick.sh times the same composition against ImageMagick.
#include "studio/PromoCanvas.h"
#include "studio/CanvasDrawing.h"
#include "studio/ScreenshotCanvas.h"

#include <QFile>
#include <QGuiApplication>
#include <QTextLayout>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

ScreenshotProject composition() {
    auto project = ScreenshotProject::create(QStringLiteral("Bench"));
    QImage screen(1179, 2556, QImage::Format_RGB32);
    screen.fill(QColor(245, 245, 250));
    QPainter painter(&screen);
    painter.fillRect(0, 0, 1179, 400, QColor(40, 90, 200));
    for (int i = 0; i < 12; ++i) painter.fillRect(60, 480 + i * 170, 1059, 130, QColor(220, 225, 235));
    painter.end();
    project.setScreenshotImage(screen);
    return project;
}

}

static void RenderFullSizeComposition(benchmark::State &state) {
    const ScreenshotCanvas canvas(composition());
    for (auto _ : state) benchmark::DoNotOptimize(canvas.renderFullSize());
}
BENCHMARK(RenderFullSizeComposition)->Unit(benchmark::kMillisecond);

static void RenderAndEncodeFullSizeComposition(benchmark::State &state) {
    const ScreenshotCanvas canvas(composition());
    for (auto _ : state) benchmark::DoNotOptimize(canvas.renderPNG());
}
BENCHMARK(RenderAndEncodeFullSizeComposition)->Unit(benchmark::kMillisecond);

// A promo preview redraw (one per keystroke) after a long text with no
// spaces was pasted into the headline field.
static void RenderPromoPreviewWithPastedHeadline(benchmark::State &state) {
    auto project = PromoGraphicProject::create(QStringLiteral("Bench"));
    project.headline = QString(100'000, u'W');
    const PromoCanvas canvas(project);
    for (auto _ : state) benchmark::DoNotOptimize(canvas.render(QSize(800, 420)));
}
BENCHMARK(RenderPromoPreviewWithPastedHeadline)->Unit(benchmark::kMillisecond);

namespace {

// For bench/studio_vs_imagemagick.sh: the screenshot of the composition as a
// PNG in `folder`, and the composition's layers at full size as shell
// assignments, so ImageMagick draws the same picture at the same geometry.
int printLayers(const QString &folder) {
    const auto project = composition();
    if (!project.screenshotImage()->save(folder + QStringLiteral("/screen.png"))) return 1;
    const ScreenshotCanvas canvas(project);
    const QSize size = pixelSize(project.preset());
    const CanvasGeometry g = canvas.geometry(QSizeF(size));
    const auto number = [](double value) { return QString::number(value, 'f', 2); };
    const auto rect = [&](const char *name, const QRectF &r) {
        std::printf("%s_x0=%s %s_y0=%s %s_x1=%s %s_y1=%s\n", name, qPrintable(number(r.left())), name, qPrintable(number(r.top())), name,
                    qPrintable(number(r.right())), name, qPrintable(number(r.bottom())));
    };
    const auto colour = [](const char *name, QColor c) {
        std::printf("%s='rgba(%d,%d,%d,%s)'\n", name, c.red(), c.green(), c.blue(), qPrintable(QString::number(c.alphaF(), 'f', 3)));
    };
    std::printf("width=%d height=%d\n", size.width(), size.height());
    colour("top", project.topColor().toQColor());
    colour("bottom", project.bottomColor().toQColor());
    rect("bezel", *g.bezel);
    rect("screen", g.screenBox);
    rect("island", *g.island);
    std::printf("corner=%s screen_corner=%s island_corner=%s\n", qPrintable(number(g.r)), qPrintable(number(g.screenCorner)),
                qPrintable(number(g.island->height() / 2)));
    std::printf("shadow_sigma=%s shadow_dy=%s shadow_percent=%s\n", qPrintable(number(ScreenshotCanvas::shadowBlur / 2)),
                qPrintable(number(ScreenshotCanvas::shadowOffsetY)), qPrintable(number(ScreenshotCanvas::shadowOpacity * 100)));
    // The screenshot as drawCovering places it: scaled to cover the screen box, centred.
    const QSizeF image = project.screenshotImage()->size();
    const double scale = std::max(g.screenBox.width() / image.width(), g.screenBox.height() / image.height());
    std::printf("cover_w=%d cover_h=%d crop_x=%d crop_y=%d crop_w=%d crop_h=%d\n", int(std::lround(image.width() * scale)),
                int(std::lround(image.height() * scale)), int(std::lround((image.width() * scale - g.screenBox.width()) / 2)),
                int(std::lround((image.height() * scale - g.screenBox.height()) / 2)), int(std::lround(g.screenBox.width())),
                int(std::lround(g.screenBox.height())));
    // Each text line where the canvas draws it: its baseline, in its face and pixel size.
    const QColor text = project.textColor().toQColor();
    colour("headline_colour", text);
    colour("subheadline_colour", CanvasDrawing::withOpacity(text, 0.85));
    std::printf("headline_size=%s subheadline_size=%s\n", qPrintable(number(g.headlineSize)), qPrintable(number(g.subheadlineSize)));
    const auto *device = CanvasDrawing::measuringDevice();
    const double textWidth = size.width() - 2 * g.sidePadding;
    double y = g.textBlock.top() + g.verticalPadding;
    int index = 0;
    for (const auto &[text, font] : {std::pair{canvas.headline(), CanvasDrawing::roundedFont(g.headlineSize, QFont::Bold, device)},
                                     std::pair{canvas.subheadline(), CanvasDrawing::roundedFont(g.subheadlineSize, QFont::Medium, device)}}) {
        const auto layout = CanvasDrawing::wrappedText(text, font, textWidth, device);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            QString part = text.mid(line.textStart(), line.textLength()).trimmed();
            part.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
            std::printf("line_%d_%d='%s' line_%d_%d_x=%s line_%d_%d_y=%s\n", index, i, qPrintable(part), index, i,
                        qPrintable(number(g.sidePadding + line.x())), index, i, qPrintable(number(y + line.y() + line.ascent())));
        }
        std::printf("lines_%d=%d\n", index, layout->lineCount());
        y += CanvasDrawing::height(*layout) + g.lineSpacing;
        ++index;
    }
    return 0;
}

// For the whole-process comparison: renders and encodes the composition once, into `file`.
int renderOnce(const QString &file) {
    const auto png = ScreenshotCanvas(composition()).renderPNG();
    QFile out(file);
    return png && out.open(QIODevice::WriteOnly) && out.write(*png) == png->size() ? 0 : 1;
}

}

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);   // fonts need a GUI application
    if (argc == 3 && argv[1] == std::string_view("layers")) return printLayers(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && argv[1] == std::string_view("render")) return renderOnce(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
