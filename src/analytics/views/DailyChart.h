#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

// A chart of daily values: each series drawn as the smooth curve through its
// days (optionally over a gradient-filled area), dates on the x axis marked
// every fifth day. The drawing is Qt Charts' in libtolvaren_analytics_charts,
// opened with the first chart; without that library the chart's place says
// why there is no chart.
class DailyChart : public QWidget {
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
    // Why there is no chart (the chart library couldn't be opened); empty when there is one.
    QString unavailableReason() const { return m_unavailable; }

private:
    QWidget *m_chart = nullptr;
    QString m_unavailable;
    int m_seriesCount = 0;
};
