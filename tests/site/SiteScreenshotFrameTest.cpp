// The site's screenshot pictures come from the studio's canvas: on every
// preset, with the frame on, the screenshot sits whole inside the device,
// below the headline.
#include "SiteFixture.h"
#include "studio/ScreenshotCanvas.h"

#include <QPainter>

TEST_F(SiteFixture, ScreenshotsOfEveryPresetShowTheWholeScreenBelowTheText) {
    // Red with a green band on each side, so a cut-off side shows.
    QImage shot(600, 1300, QImage::Format_RGB32);
    shot.fill(Qt::red);
    {
        QPainter painter(&shot);
        painter.fillRect(QRect(0, 0, 30, 1300), Qt::green);
        painter.fillRect(QRect(570, 0, 30, 1300), Qt::green);
    }
    QList<ScreenshotProject> projects;
    for (const auto preset : allCases<CanvasPreset>()) {
        auto project = ScreenshotProject::create(rawValue(preset));
        project.setPreset(preset);
        project.deviceFrame = true;
        project.headline = QStringLiteral("Plan your week in seconds, not hours");
        ASSERT_TRUE(project.setScreenshotImage(shot));
        projects << project;
    }
    builder.screenshots = projects;
    built();

    for (int i = 0; i < projects.size(); ++i) {
        const auto &project = projects.at(i);
        SCOPED_TRACE(project.presetRaw.toStdString());
        const QImage image(site() + QStringLiteral("/assets/screenshot-%1.png").arg(i + 1));
        ASSERT_EQ(image.size(), pixelSize(project.preset()));
        const auto g = ScreenshotCanvas(project).geometry(QSizeF(image.size()));
        const auto isShot = [](QColor c) { return (c.red() > 220 || c.green() > 220) && c.blue() < 40 && qAbs(c.red() - c.green()) > 180; };
        int inText = 0;
        for (int y = 0; y < int(g.textBlock.bottom()); y += 3)
            for (int x = 0; x < image.width(); x += 3) inText += isShot(image.pixelColor(x, y)) ? 1 : 0;
        EXPECT_EQ(inText, 0);
        // Both green sides show a few pixels inside the screen's edges, and the bezel is around them.
        const int y = int(g.screenBox.center().y());
        EXPECT_EQ(image.pixelColor(int(g.screenBox.left() + 3), y), QColor(Qt::green));
        EXPECT_EQ(image.pixelColor(int(g.screenBox.right() - 3), y), QColor(Qt::green));
        EXPECT_EQ(image.pixelColor(int(g.bezel->left() + 2), y), QColor(Qt::black));
    }
}
