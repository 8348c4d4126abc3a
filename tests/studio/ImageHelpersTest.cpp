/*
 * Runs the image helpers on pictures painted in memory, whose colours, words and shapes are known
 * exactly. Dominant colours come back directly, while text recognition and subject lifting are
 * coroutine tasks that awaitSync drives to their end, passing on what they throw. Screenshot
 * recognition also downloads, so a FakeServer supplies the pictures and records the requests. The
 * last test covers the same helpers when their library can't be loaded.
 */
#include "studio/ImageHelpers.h"

#include "support/AwaitSync.h"
#include "support/FakeServer.h"
#include "support/WithoutLazyLibraries.h"

#include <QBuffer>
#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// The four 40 x 40 squares cover the image completely, which matters because a new QImage starts
// with undefined pixels.
QImage fourColours() {
    QImage image(80, 80, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 40, 40, QColor(255, 255, 255));
    painter.fillRect(40, 0, 40, 40, QColor(200, 20, 20));
    painter.fillRect(0, 40, 40, 40, QColor(20, 160, 40));
    painter.fillRect(40, 40, 40, 40, QColor(10, 10, 10));
    return image;
}

// Each line gets 120 pixels of height, plus 60 for the margin: two lines make an image 300 high
// with baselines at 100 and 220. The y passed to drawText is the baseline, so the first line needs
// the room above it.
QImage textImage(const QStringList &lines) {
    QImage image(900, 120 * int(lines.size()) + 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) painter.drawText(40, 100 + 120 * i, lines.at(i));
    return image;
}

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Takes the task by value because a task can only be moved. If nothing is thrown, the failure is
// recorded and a renderFailed error stands in, which differs from the errors the callers expect,
// so their own checks fail too.
ImageToolException expectToolError(QCoro::Task<QImage> task) {
    try {
        awaitSync(std::move(task));
    } catch (const ImageToolException &error) {
        return error;
    }
    ADD_FAILURE() << "no ImageToolException";
    return ImageToolException(ImageToolError::renderFailed);
}

}

TEST(ImageHelpers, DominantColoursOfAFourColourImageDarkestFirst) {
    const auto colours = ImageHelpers::dominantColors(fourColours(), 4);
    ASSERT_EQ(colours.size(), 4);
    // Sorted by brightness, not in the order painted, which was white, red, green, near-black. The
    // tolerance of 2 per channel below leaves room for small shifts in a cluster's average.
    const QColor expected[] = {QColor(10, 10, 10), QColor(200, 20, 20), QColor(20, 160, 40), QColor(255, 255, 255)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(colours[i].red(), expected[i].red(), 2) << i;
        EXPECT_NEAR(colours[i].green(), expected[i].green(), 2) << i;
        EXPECT_NEAR(colours[i].blue(), expected[i].blue(), 2) << i;
        EXPECT_EQ(colours[i].alpha(), 255);
    }
    // Exact equality, without the tolerance used above: a clustering that started from random
    // points could fail here.
    EXPECT_EQ(ImageHelpers::dominantColors(fourColours(), 4), colours);   // the same every time
    // Two clusters still give two colours, darkest first.
    const auto two = ImageHelpers::dominantColors(fourColours(), 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_LT(ImageHelpers::luminance(two[0]), ImageHelpers::luminance(two[1]));
}

// Asking for no colours, passing a null image and passing a single pixel all count as nothing to
// report, not as errors.
TEST(ImageHelpers, DominantColoursWithoutAnOutputAreEmpty) {
    EXPECT_TRUE(ImageHelpers::dominantColors(fourColours(), 0).isEmpty());
    EXPECT_TRUE(ImageHelpers::dominantColors(QImage(), 4).isEmpty());
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    EXPECT_TRUE(ImageHelpers::dominantColors(tiny, 4).isEmpty());
    EXPECT_DOUBLE_EQ(ImageHelpers::luminance(QColor()), 0);
    // Luminance runs from 0 to 1; the tiny tolerance allows for rounding when the channel weights
    // are added up.
    EXPECT_NEAR(ImageHelpers::luminance(Qt::white), 1, 1e-9);
}

TEST(ImageHelpers, RecognizesLinesInReadingOrder) {
    const QString text = awaitSync(ImageHelpers::recognizeText(textImage({"Track every habit", "Share with friends"})));
    // Lines are joined by one newline, with none after the last.
    EXPECT_EQ(text, QStringLiteral("Track every habit\nShare with friends"));

    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A blank picture and a null one both give empty text without throwing. QString treats null
    // and empty as equal, so either passes.
    EXPECT_EQ(awaitSync(ImageHelpers::recognizeText(blank)), QString());
    EXPECT_EQ(awaitSync(ImageHelpers::recognizeText(QImage())), QString());
}

TEST(ImageHelpers, ScreenshotTextSkipsFailuresAndKeepsPositions) {
    FakeServer server;
    server.on("GET", "/one.png", FakeServer::text(png(textImage({"First screen"})), 200, "image/png"));
    server.on("GET", "/two.png", FakeServer::text("gone", 404));
    server.on("GET", "/three.png", FakeServer::text(png(textImage({"Third screen"})), 200, "image/png"));
    const QUrl base = server.url();
    // Collects each progress call as (current, total). The failed second download must be reported
    // too, or the count would jump from 1 to 3.
    QList<std::pair<int, int>> calls;
    const QString text = awaitSync(ImageHelpers::recognizeScreenshotText(
        {base.resolved(QUrl("/one.png")), base.resolved(QUrl("/two.png")), base.resolved(QUrl("/three.png"))},
        [&](int current, int total) { calls.append({current, total}); }));
    // The number in each heading is the position in the URL list, not a count of successes, so the
    // third picture stays "Screenshot 3" after the 404.
    EXPECT_EQ(text, QStringLiteral("[Screenshot 1]\nFirst screen\n\n[Screenshot 3]\nThird screen"));
    EXPECT_EQ(calls, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    // When no address yields a picture, the result is empty text, with no headings. This call also
    // shows that the progress callback is optional.
    EXPECT_EQ(awaitSync(ImageHelpers::recognizeScreenshotText({base.resolved(QUrl("/missing.png")),
                                                               QUrl("file:///etc/passwd")})),
              QString());
}

TEST(ImageHelpers, LiftSubjectCutsOutTheSubjectAtFullSize) {
    QImage picture(300, 400, QImage::Format_RGB32);
    picture.fill(QColor(235, 235, 225));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(200, 30, 40));
        painter.setPen(Qt::NoPen);
        // The ellipse spans x 70 to 230 and y 90 to 310, so the two corner points checked below
        // lie well outside it and (150, 200) is its centre.
        painter.drawEllipse(QPointF(150, 200), 80, 110);
    }
    const QImage cut = awaitSync(ImageHelpers::liftSubject(picture));
    // The cut-out keeps the picture's size instead of shrinking to the subject, so coordinates in
    // the original still apply to it.
    ASSERT_EQ(cut.size(), picture.size());
    EXPECT_EQ(qAlpha(cut.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(cut.pixel(295, 395)), 0);
    EXPECT_EQ(qAlpha(cut.pixel(150, 200)), 255);
    EXPECT_EQ(QColor(cut.pixel(150, 200)).red(), 200);
}

// A picture with nothing standing out and a null picture are told apart by different error values.
TEST(ImageHelpers, LiftSubjectErrors) {
    QImage plain(200, 200, QImage::Format_RGB32);
    plain.fill(QColor(90, 120, 200));
    EXPECT_EQ(expectToolError(ImageHelpers::liftSubject(plain)).error(), ImageToolError::noSubject);
    EXPECT_EQ(expectToolError(ImageHelpers::liftSubject(QImage())).error(), ImageToolError::noCGImage);
}

TEST(ImageHelpers, WithoutTheImageToolsLibraryEachToolSaysWhy) {
    // The checks below run only where this call returns true; otherwise the test ends here.
    if (!runWithoutLazyLibraries()) return;
    QString error;
    // This helper returns its colours directly, so the reason comes through the optional error
    // pointer beside an empty list. The tasks below throw instead.
    EXPECT_TRUE(ImageHelpers::dominantColors(fourColours(), 4, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("libtolvaren_imagetools.so"))) << error.toStdString();

    // The parameter is auto because the tasks differ in type: recognizeText yields a QString and
    // liftSubject a QImage. Without an exception the lambda records a failure and returns empty
    // text, which the checks on its result reject as well.
    const auto unavailable = [](auto task) -> QString {
        try {
            awaitSync(std::move(task));
        } catch (const ImageToolException &error) {
            EXPECT_FALSE(error.error());   // not a case of the picture
            return error.description();
        }
        ADD_FAILURE() << "no ImageToolException";
        return {};
    };
    EXPECT_TRUE(unavailable(ImageHelpers::recognizeText(fourColours())).startsWith(QStringLiteral("The image tools aren't available:")));
    EXPECT_TRUE(unavailable(ImageHelpers::liftSubject(fourColours())).contains(QStringLiteral("libtolvaren_imagetools.so")));

    // Screenshot text fails as a whole, before anything is downloaded.
    FakeServer server;
    // The route would answer with a good picture, so an empty request list shows that the download
    // was never tried, not that it failed.
    server.on("GET", "/one.png", FakeServer::text(png(textImage({"First screen"})), 200, "image/png"));
    EXPECT_FALSE(unavailable(ImageHelpers::recognizeScreenshotText({server.url().resolved(QUrl("/one.png"))})).isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}
