#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

class QWidget;

// What a daily chart draws, in Qt types only: the curves are computed by the
// analytics code (SmoothCurve) and drawn by libtolvaren_analytics_charts (Qt
// Charts), which DailyChart opens the first time a chart is shown.
struct DailyChartPlot {
    struct Curve {
        QString name;
        QColor color;
        QList<QPointF> points;   // x: milliseconds since 1970
        bool filled = false;     // over a gradient-filled area, without a legend entry of its own
    };
    QList<Curve> curves;
    qint64 first = 0, last = 0;   // the date axis, milliseconds since 1970
    int dateTicks = 2;
    double low = 0, high = 1;     // the value axis, widened to nice numbers when drawn
};

// The functions the chart library exports: an empty chart of the given height
// (with or without a legend below it), and drawing a plot into it.
extern "C" using CreateDailyChartFunction = QWidget *(int height, bool legend, QWidget *parent);
extern "C" using PlotDailyChartFunction = void(QWidget *chart, const DailyChartPlot *plot);
