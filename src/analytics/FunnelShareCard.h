#pragma once

#include "connect/ASCRecords.h"

#include <QImage>
#include <QList>
#include <QLocale>
#include <QString>

// The picture of one app's conversion funnel made for sharing: the app's
// name, the period, the overall conversion and a bar per stage scaled against
// impressions, on a fixed 900 × 700 page.
struct FunnelShareCard {
    static constexpr int width = 900;
    static constexpr int height = 700;
    static constexpr double fullBar = 800;
    static constexpr double minimumBar = 40;
    static const QString webAddress;   // the product page, shown in the footer

    QString appName;                   // "App" when no app is chosen
    qint64 days = 0;
    qint64 impressions = 0, pageViews = 0, downloads = 0;
    double overallPercent = 0;         // downloads ÷ impressions × 100; 0 without impressions

    static FunnelShareCard make(const QString &appName, const QList<ASC::AnalyticsFunnelPoint> &points);
    // A stage's bar: its share of impressions (at most all of it) of the full
    // width, never under the minimum.
    static double barWidth(qint64 stageTotal, qint64 impressions);
    QString overallText() const;       // "2.00%"

    // The card drawn at `scale` (2: 1800 × 1400 pixels).
    QImage render(qreal scale = 2, const QLocale &locale = QLocale()) const;
};
