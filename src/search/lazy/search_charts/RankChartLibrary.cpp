// libtolvaren_search_charts: the rank history chart, the one user of Qt
// Charts in keyword research, loaded the first time a chart is shown.
#include "search/views/RankChart.h"
#include "platform/UiLocale.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QScatterSeries>

// Draws the rank history as a line with a dot on each point, dates along the bottom and ranks down
// the left. The same points go into two series that share both axes; x must be milliseconds since
// the epoch, which is how a date axis reads it, and y a rank. The chart owns the series and axes,
// the view owns the chart, and the parent, if given, owns the view. The data is read during the
// call and not kept. C linkage leaves the exported name unmangled, so it can be looked up as
// written.
extern "C" __attribute__((visibility("default"))) QWidget *tolvaren_createRankChart(const RankChartData *data, QWidget *parent) {
    auto *chart = new QChart;
    chart->setLocale(UiLocale::dates());   // the date axis names its months as the rest of the program does
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    auto *line = new QLineSeries;
    auto *points = new QScatterSeries;
    line->setPen(QPen(data->accent, 2));
    points->setColor(data->accent);
    points->setBorderColor(data->accent);
    points->setMarkerSize(7);
    for (const auto &point : data->points) {
        line->append(point);
        points->append(point);
    }
    chart->addSeries(line);
    chart->addSeries(points);

    auto *dates = new QDateTimeAxis;
    dates->setFormat(QStringLiteral("MMM d"));
    dates->setTickCount(data->dateTicks);
    // If either date is invalid, no explicit range is set on the axis.
    if (data->first.isValid() && data->last.isValid()) dates->setRange(data->first, data->last);
    auto *ranks = new QCategoryAxis;
    ranks->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // The marks must ascend: append ignores an end value that is not above the previous one.
    // Labels sit on the value itself, so "#10" stands at 10 and not midway between 5 and 10.
    for (const int mark : {1, 5, 10, 25, 50}) ranks->append(QStringLiteral("#%1").arg(mark), mark);
    ranks->setRange(1, 51);
    ranks->setReverse(true);   // the best rank at the top
    ranks->setStartValue(1);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(dates), static_cast<QAbstractAxis *>(ranks)}) {
        axis->setLabelsColor(data->labels);
        axis->setLabelsFont(data->labelFont);
        axis->setGridLineColor(data->grid);
        axis->setLinePenColor(data->grid);
    }
    chart->addAxis(dates, Qt::AlignBottom);
    chart->addAxis(ranks, Qt::AlignLeft);
    // A series can be attached to an axis only once the chart holds both, so this follows the
    // addSeries and addAxis calls.
    for (auto *series : {static_cast<QAbstractSeries *>(line), static_cast<QAbstractSeries *>(points)}) {
        series->attachAxis(dates);
        series->attachAxis(ranks);
    }
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedSize(420, 220);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    return view;
}
