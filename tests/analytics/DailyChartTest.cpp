// The daily chart draws through libtolvaren_analytics_charts, opened with the
// first chart; without it the chart's place says why.
#include "analytics/views/DailyChart.h"

#include "platform/LazyLibrary.h"
#include "support/Screenshot.h"
#include "support/WithoutLazyLibraries.h"

#include <QLabel>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Builds 30 daily points from 1 May 2024 at midnight UTC, the same on every run. Values stay
// within 20 to 32 and repeat every 13 days: day 0 gives 20, day 1 gives 27, day 2 gives 20 + 14 %
// 13 = 21.
DailyChart::Series month(const QColor &color) {
    DailyChart::Series series{QStringLiteral("Units"), color, {}, true};
    const QDateTime start(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);
    for (int day = 0; day < 30; ++day) series.points.append({start.addDays(day), double(20 + (day * 7) % 13)});
    return series;
}

// Counts pixels whose red, green and blue each differ from the colour by less than 30; alpha is
// ignored. For (220, 40, 40), red must be 191 to 249 and green and blue 11 to 69, so white doesn't
// count.
int pixelsNear(const QImage &image, const QColor &color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 30 && std::abs(pixel.green() - color.green()) < 30 &&
                std::abs(pixel.blue() - color.blue()) < 30)
                ++count;
        }
    return count;
}

}

TEST(DailyChart, DrawsTheCurveWithTheChartLibrary) {
    const QColor accent(220, 40, 40);
    DailyChart chart(260, false);
    chart.resize(600, 260);
    EXPECT_TRUE(LazyLibrary::isLoaded(QStringLiteral("analytics_charts")));
    EXPECT_TRUE(chart.unavailableReason().isEmpty());
    EXPECT_FALSE(chart.findChild<QLabel *>(QStringLiteral("chartUnavailable")));

    // Captured before any series is set, as the baseline: finding no accent pixels here ties those
    // counted later to the series.
    const QImage empty = Screenshot::capture(chart, QStringLiteral("daily-chart-empty"));
    chart.setSeries({month(accent)});
    EXPECT_EQ(chart.seriesCount(), 1);
    const QImage drawn = Screenshot::capture(chart, QStringLiteral("daily-chart"));
    EXPECT_EQ(drawn.height(), 260);
    // The curve (and the area under it) in the series' colour.
    EXPECT_EQ(pixelsNear(empty, accent), 0);
    EXPECT_GT(pixelsNear(drawn, accent), 300);
}

TEST(DailyChart, WithoutTheChartLibraryItsPlaceSaysWhy) {
    // Has to come before the chart is built, since the first chart opens the library.
    if (!runWithoutLazyLibraries()) return;
    DailyChart chart(260, true);
    chart.setSeries({month(Qt::red)});   // nothing to draw into: no crash
    EXPECT_EQ(chart.seriesCount(), 1);
    // Nothing resizes this chart, so its height has to come from the constructor's 260.
    EXPECT_EQ(chart.height(), 260);
    auto *note = chart.findChild<QLabel *>(QStringLiteral("chartUnavailable"));
    // Ends the test on a missing label, before the pointer is used below.
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Charts aren't available:")));
    EXPECT_TRUE(note->text().contains(QStringLiteral("libtolvaren_analytics_charts.so"))) << note->text().toStdString();
    EXPECT_EQ(note->text(), chart.unavailableReason());
}
