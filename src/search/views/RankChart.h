#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPointF>

class QWidget;

// What the rank history chart shows, in Qt types only: it is drawn by
// libtolvaren_search_charts (Qt Charts), which is opened the first time a
// chart is shown, so the app starts without loading Qt Charts.
struct RankChartData {
    QList<QPointF> points;   // x: milliseconds since 1970, y: the plotted rank (1 … 51)
    QDateTime first, last;   // the date axis
    int dateTicks = 2;
    QColor accent, labels, grid;
    QFont labelFont;
};

// The chart's widget (420 × 220), or nothing with the reason in `error` when
// the chart library can't be opened.
QWidget *createRankChart(const RankChartData &data, QWidget *parent, QString *error = nullptr);

// The function the chart library exports.
extern "C" using CreateRankChartFunction = QWidget *(const RankChartData *data, QWidget *parent);
