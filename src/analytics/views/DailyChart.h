#pragma once

#include <QChartView>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// A chart of daily values: each series drawn as the smooth curve through its
// days (optionally over a gradient-filled area), dates on the x axis marked
// every fifth day.
class DailyChart : public QChartView {
    Q_OBJECT
public:
    struct Series {
        QString name;
        QColor color;
        QList<QPair<QDateTime, double>> points;   // ascending by date
        bool filled = false;
    };

    DailyChart(int height, bool legend, QWidget *parent = nullptr);
    void setSeries(const QList<Series> &series);
    int seriesCount() const { return m_seriesCount; }

private:
    bool m_legend;
    int m_seriesCount = 0;
};
