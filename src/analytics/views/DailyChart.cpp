/*
 * Fills a widget with a chart made by functions looked up at run time in a separate library, or
 * with a note holding the lookup's reason. The constructor settles which, and m_chart records it
 * for the widget's life. Each setSeries call then works out both axes from all points, smooths
 * every series into a curve and passes the finished plot to the library.
 */
#include "analytics/views/DailyChart.h"

#include "analytics/SmoothCurve.h"
#include "analytics/views/DailyChartPlot.h"
#include "platform/LazyLibrary.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {
const QString chartLibrary = QStringLiteral("analytics_charts");
}

DailyChart::DailyChart(int height, bool legend, QWidget *parent) : QWidget(parent) {
    setFixedHeight(height);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QString reason;
    if (auto *create = LazyLibrary::function<CreateDailyChartFunction>(chartLibrary, "tolvaren_createDailyChart", &reason))
        m_chart = create(height, legend, this);
    if (m_chart) {
        layout->addWidget(m_chart);
        return;
    }
    m_unavailable = QStringLiteral("Charts aren't available: %1").arg(reason);
    auto *note = new QLabel(m_unavailable, this);
    note->setObjectName(QStringLiteral("chartUnavailable"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);
}

void DailyChart::setSeries(const QList<Series> &list) {
    // Counted before the early returns, so seriesCount() is right even when nothing can be drawn.
    m_seriesCount = int(list.size());
    if (!m_chart) return;
    auto *draw = LazyLibrary::function<PlotDailyChartFunction>(chartLibrary, "tolvaren_plotDailyChart");
    if (!draw) return;

    // The extremes start crossed over, so first > last after the loop means that no point was
    // seen.
    qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
    DailyChartPlot plot;
    // Starting both at 0 keeps zero on the value axis: values 3 to 8 give 0 to 8.
    plot.low = plot.high = 0;
    for (const auto &series : list) {
        for (const auto &[date, value] : series.points) {
            first = std::min(first, date.toMSecsSinceEpoch());
            last = std::max(last, date.toMSecsSinceEpoch());
            plot.low = std::min(plot.low, value);
            plot.high = std::max(plot.high, value);
        }
    }
    // Values that are all zero would leave an axis without height; it becomes 0 to 1.
    if (plot.high <= plot.low) plot.high = plot.low + 1;
    if (first > last) first = last = QDateTime::currentMSecsSinceEpoch();   // no points: any day will do

    constexpr qint64 day = 86400000;
    // A mark every fifth day; a long range marks every tenth, fifteenth… day so labels stay apart.
    const qint64 spanDays = std::max<qint64>(1, (last - first + day - 1) / day);
    // Rounding up keeps the axis to 12 intervals at most. 60 days give step 5 and 12 intervals; 61
    // days give step 10 and 7 intervals, so the axis runs 70 days with 8 ticks.
    const qint64 step = 5 * std::max<qint64>(1, (spanDays + 5 * 12 - 1) / (5 * 12));
    const qint64 intervals = std::max<qint64>(1, (spanDays + step - 1) / step);
    plot.dateTicks = int(intervals + 1);
    plot.first = first;
    plot.last = first + intervals * step * day;

    for (const auto &series : list) {
        QList<QPointF> points;
        points.reserve(series.points.size());
        for (const auto &[date, value] : series.points) points.append(QPointF(double(date.toMSecsSinceEpoch()), value));
        plot.curves.append({series.name, series.color, SmoothCurve::catmullRomInBox(points), series.filled});
    }
    draw(m_chart, &plot);
}
