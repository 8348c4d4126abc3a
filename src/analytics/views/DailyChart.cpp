#include "analytics/views/DailyChart.h"

#include "analytics/SmoothCurve.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLinearGradient>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

DailyChart::DailyChart(int height, bool legend, QWidget *parent) : QChartView(parent), m_legend(legend) {
    setFixedHeight(height);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent"));
    auto *chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->legend()->setVisible(legend);
    chart->legend()->setAlignment(Qt::AlignBottom);
    setChart(chart);
}

void DailyChart::setSeries(const QList<Series> &list) {
    QChart *chart = this->chart();
    chart->removeAllSeries();
    for (QAbstractAxis *axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    m_seriesCount = int(list.size());

    qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
    double low = 0, high = 0;
    for (const auto &series : list) {
        for (const auto &[date, value] : series.points) {
            first = std::min(first, date.toMSecsSinceEpoch());
            last = std::max(last, date.toMSecsSinceEpoch());
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }
    if (first > last) first = last = QDateTime::currentMSecsSinceEpoch();

    auto *xAxis = new QDateTimeAxis;
    xAxis->setFormat(QStringLiteral("MMM d"));
    constexpr qint64 day = 86400000;
    // A mark every fifth day; a long range marks every tenth, fifteenth… day so labels stay apart.
    const qint64 spanDays = std::max<qint64>(1, (last - first + day - 1) / day);
    const qint64 step = 5 * std::max<qint64>(1, (spanDays + 5 * 12 - 1) / (5 * 12));
    const qint64 intervals = std::max<qint64>(1, (spanDays + step - 1) / step);
    xAxis->setTickCount(int(intervals + 1));
    xAxis->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(first + intervals * step * day));
    auto *yAxis = new QValueAxis;
    yAxis->setLabelFormat(QStringLiteral("%.0f"));
    yAxis->setRange(low, high > low ? high : low + 1);
    yAxis->applyNiceNumbers();
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    for (const auto &series : list) {
        QList<QPointF> points;
        points.reserve(series.points.size());
        for (const auto &[date, value] : series.points) points.append(QPointF(double(date.toMSecsSinceEpoch()), value));
        const QList<QPointF> curve = SmoothCurve::catmullRomInBox(points);

        auto *line = new QLineSeries;
        line->setName(series.name);
        line->append(curve);
        QPen pen(series.color);
        pen.setWidthF(2);
        line->setPen(pen);
        if (series.filled) {
            auto *upper = new QLineSeries;
            upper->append(curve);
            auto *area = new QAreaSeries(upper);
            QLinearGradient gradient(QPointF(0, 0), QPointF(0, 1));
            gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
            QColor top = series.color, bottom = series.color;
            top.setAlphaF(0.55);
            bottom.setAlphaF(0.05);
            gradient.setColorAt(0, top);
            gradient.setColorAt(1, bottom);
            area->setBrush(gradient);
            area->setPen(Qt::NoPen);
            chart->addSeries(area);
            area->attachAxis(xAxis);
            area->attachAxis(yAxis);
            for (QLegendMarker *marker : chart->legend()->markers(area)) marker->setVisible(false);
        }
        chart->addSeries(line);
        line->attachAxis(xAxis);
        line->attachAxis(yAxis);
    }
}
