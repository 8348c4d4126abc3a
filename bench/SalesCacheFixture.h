#pragma once

#include "analytics/AnalyticsModel.h"
#include "platform/Defaults.h"

// The shared daily sales cache of the credentials' account with `days` days
// up to yesterday (Pacific), 20 apps each day.
inline void writeSalesCache(Defaults &defaults, const ASCCredentials &credentials, int days,
                            const QDateTime &now = QDateTime::currentDateTimeUtc()) {
    QList<SalesPoint> points;
    for (int day = days; day >= 1; --day) {
        SalesPoint point;
        point.date = QDateTime(now.date().addDays(-day), QTime(0, 0), AnalyticsModel::pacificTimeZone());
        point.units = 100 + day % 17;
        for (int app = 0; app < 20; ++app) point.unitsByApp.insert(QStringLiteral("app%1").arg(app), 5);
        points.append(point);
    }
    AnalyticsModel::saveCachedPoints(credentials, points, now, &defaults);
}
