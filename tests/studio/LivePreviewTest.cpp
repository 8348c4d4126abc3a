// Typing into the studio's text boxes: a burst of keys costs one preview
// render of the latest text, the saves leave the stored picture alone and
// nothing is decoded again; shadows kept between renders draw exactly what a
// fresh blur draws.
#include "studio/CanvasDrawing.h"
#include "studio/StudioFixture.h"
#include "studio/views/CanvasPreview.h"
#include "studio/views/ScreenshotStudioView.h"

#include <QDeadlineTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>

#include <thread>

namespace {

// A screenshot with grain: its PNG is far too large to be kept inside the record.
QImage grainyScreen() {
    QImage image(400, 860, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] = qRgb(100 + int(random.bounded(60)), 120, 200 - int(random.bounded(60)));
    }
    return image;
}

// Runs the event loop until `done` holds (the wait is for a condition; the
// deadline only ends a test that would otherwise hang).
template <typename Done>
bool processUntil(Done done) {
    const QDeadlineTimer hang(60'000);
    while (!done() && !hang.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    return done();
}

struct LivePreview : StudioFixture {};

}

TEST_F(LivePreview, ABurstOfKeysRendersTheLatestTextOnceAndLeavesThePictureAlone) {
    auto project = addProject(QStringLiteral("Typing"), 5);
    ASSERT_TRUE(project.setScreenshotImage(grainyScreen()));
    ASSERT_FALSE(store.save(project));
    const QString storedFile = store.fetch<ScreenshotProject>(project.id)->screenshotData.filePath();
    ASSERT_FALSE(storedFile.isEmpty());

    ScreenshotStudioView view(store, ScreenshotStudioModel::Tools::standard());
    QList<QSize> renders;
    QObject::connect(view.preview(), &CanvasPreview::rendered, [&](QSize pixels) { renders.append(pixels); });
    view.resize(1200, 780);
    view.show();
    ASSERT_TRUE(processUntil([&] { return !renders.isEmpty(); }));
    const QSize shown = renders.first();
    EXPECT_LT(shown.width(), pixelSize(CanvasPreset::iPhone69).width());   // at the size it is shown
    const qint64 decoded = view.model().previewCanvas()->screenshot()->cacheKey();

    QPlainTextEdit *headline = nullptr;
    for (auto *edit : view.findChildren<QPlainTextEdit *>())
        if (edit->placeholderText() == QStringLiteral("Headline")) headline = edit;
    ASSERT_NE(headline, nullptr);
    headline->setFocus();
    headline->moveCursor(QTextCursor::End);
    renders.clear();
    // Keys faster than frames: all of them are handled before the next paint.
    QTest::keyClicks(headline, QStringLiteral(" now, twice as fast"));
    QTest::keyClick(headline, Qt::Key_Backspace);
    EXPECT_TRUE(renders.isEmpty());
    ASSERT_TRUE(processUntil([&] { return !renders.isEmpty(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(renders, QList<QSize>{shown});

    const QString typed = project.headline + QStringLiteral(" now, twice as fas");
    EXPECT_EQ(view.model().headline(), typed);
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->headline, typed);
    EXPECT_EQ(view.model().previewCanvas()->headline(), typed);
    // Every key was saved without writing the picture again, and the preview
    // draws the picture decoded before the first key.
    EXPECT_EQ(store.fetch<ScreenshotProject>(project.id)->screenshotData.filePath(), storedFile);
    EXPECT_EQ(view.model().previewCanvas()->screenshot()->cacheKey(), decoded);

    // A new picture is decoded and drawn.
    ASSERT_TRUE(view.model().setScreenshot(solidImage(Qt::green, {300, 650})));
    const auto replaced = view.model().previewCanvas()->screenshot();
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->pixelColor(10, 10), QColor(Qt::green));
    ASSERT_TRUE(processUntil([&] { return renders.size() >= 2; }));
}

// The shadows drawn on this thread are kept and drawn again; each must equal
// what a thread that has kept nothing blurs afresh, so a kept shadow is never
// handed out for another shape, radius or opacity.
TEST(CanvasShadows, AKeptShadowDrawsWhatAFreshBlurDraws) {
    QPainterPath device;
    device.addRoundedRect(QRectF(20, 30, 120, 240), 18, 18);
    QPainterPath nudged = device.translated(0.5, 0);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(10, 10, 150, 280), 24, 24);
    struct Case {
        const char *name;
        QPainterPath shape;
        double radius;
        double opacity;
        QPointF offset;
    };
    const Case cases[] = {
        {"the device", device, 30, 0.25, {0, 14}},
        {"the same shape, darker", device, 30, 0.5, {0, 14}},
        {"the same shape, softer", device, 18, 0.25, {0, 14}},
        {"the shape half a pixel over", nudged, 30, 0.25, {0, 14}},
        {"the device moved elsewhere", device, 30, 0.25, {6, -3}},
        {"the preview's frame", frame, 18, 0.25, {0, 8}},
    };
    const auto draw = [](const Case &c) {
        QImage image(220, 360, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        CanvasDrawing::drawShadow(painter, c.shape, c.radius, c.offset, c.opacity);
        return image;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage first = draw(c);
        const QImage again = draw(c);
        QImage fresh;
        std::thread([&] { fresh = draw(c); }).join();
        EXPECT_EQ(first, fresh);
        EXPECT_EQ(again, fresh);
        EXPECT_NE(fresh.pixel(110, 300), qRgb(255, 255, 255));   // it drew a shadow at all
    }
}
