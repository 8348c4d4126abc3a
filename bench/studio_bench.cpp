// Rendering and PNG-encoding one full-size store screenshot: gradient, text,
// a framed device with its shadow and a screenshot inside. The export, the
// upload and the site generator each pay this once per picture.
// bench/studio_vs_imagemagick.sh times the same composition against ImageMagick.
#include "studio/PromoCanvas.h"
#include "studio/ScreenshotCanvas.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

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

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);   // fonts need a GUI application
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
