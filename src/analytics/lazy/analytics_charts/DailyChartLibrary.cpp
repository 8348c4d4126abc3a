// libtolvaren_analytics_charts: the daily charts of the analytics screens,
// drawn with Qt Charts, loaded the first time a chart is shown.
#include "analytics/views/DailyChartPlot.h"
#include "platform/UiLocale.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLinearGradient>
#include <QValueAxis>

// C linkage keeps the function names unmangled, and default visibility exports them even from a
// build that hides symbols, so they can be looked up by plain name at run time.
#define TOLVAREN_EXPORT extern "C" __attribute__((visibility("default")))

// Sets up only the frame; axes and curves come with tolvaren_plotDailyChart, which can be called
// again on the same widget.
TOLVAREN_EXPORT QWidget *tolvaren_createDailyChart(int height, bool legend, QWidget *parent) {
    auto *view = new QChartView(parent);
    view->setFixedHeight(height);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    auto *chart = new QChart;
    chart->setLocale(UiLocale::dates());   // the date axis names its months as the rest of the program does
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->legend()->setVisible(legend);
    chart->legend()->setAlignment(Qt::AlignBottom);
    view->setChart(chart);
    return view;
}

// Replaces the chart's whole content at each call. A widget that isn't a chart view is ignored,
// but `plot` is read unchecked and must not be null.
TOLVAREN_EXPORT void tolvaren_plotDailyChart(QWidget *widget, const DailyChartPlot *plot) {
    auto *view = qobject_cast<QChartView *>(widget);
    if (!view) return;
    QChart *chart = view->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        // removeAxis hands the axis back to the caller, so it has to be deleted here, or each new
        // plot would leave two behind.
        chart->removeAxis(axis);
        delete axis;
    }

    auto *xAxis = new QDateTimeAxis;
    xAxis->setFormat(QStringLiteral("MMM d"));
    xAxis->setTickCount(plot->dateTicks);
    xAxis->setRange(QDateTime::fromMSecsSinceEpoch(plot->first), QDateTime::fromMSecsSinceEpoch(plot->last));
    auto *yAxis = new QValueAxis;
    yAxis->setLabelFormat(QStringLiteral("%.0f"));
    yAxis->setRange(plot->low, plot->high);
    // Works on the range already set, so it has to follow setRange. It widens the range to round
    // ends, such as 0 to 97 becoming 0 to 100.
    yAxis->applyNiceNumbers();
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    for (const auto &curve : plot->curves) {
        auto *line = new QLineSeries;
        line->setName(curve.name);
        line->append(curve.points);
        QPen pen(curve.color);
        pen.setWidthF(2);
        line->setPen(pen);
        if (curve.filled) {
            auto *upper = new QLineSeries;
            upper->append(curve.points);
            auto *area = new QAreaSeries(upper);
            QLinearGradient gradient(QPointF(0, 0), QPointF(0, 1));
            // The gradient's 0 to 1 then spans the filled shape itself, so the fade fits whatever
            // size the chart has.
            gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
            QColor top = curve.color, bottom = curve.color;
            top.setAlphaF(0.55);
            bottom.setAlphaF(0.05);
            gradient.setColorAt(0, top);
            gradient.setColorAt(1, bottom);
            area->setBrush(gradient);
            area->setPen(Qt::NoPen);
            // Added before its line, so the line is drawn over the fill.
            chart->addSeries(area);
            area->attachAxis(xAxis);
            area->attachAxis(yAxis);
            // Markers exist only once the series is in the chart. Hiding the fill's marker leaves
            // one legend entry per curve.
            for (QLegendMarker *marker : chart->legend()->markers(area)) marker->setVisible(false);
        }
        chart->addSeries(line);
        // A series can only be attached to axes of the chart it is in, so this follows both
        // addAxis and addSeries.
        line->attachAxis(xAxis);
        line->attachAxis(yAxis);
    }
}
