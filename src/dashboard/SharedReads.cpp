/*
 * Watches the settings for a newly cached sales read and copies it into the live figures when it
 * is newer than what they hold.
 */
#include "dashboard/SharedReads.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsModel.h"
#include "platform/Defaults.h"
#include "ui/AccountRecord.h"
#include "ui/LiveStatsModel.h"

namespace SharedReads {

void followSalesCache(LiveStatsModel &live, Defaults &defaults, std::function<QString()> account) {
    QObject::connect(&defaults, &Defaults::changed, &live, [&live, &defaults, account = std::move(account)](const QString &key) {
        // The cache is written in parts (the points, when they were read, whose they are): each may end it.
        if (key != AnalyticsKeys::salesPoints && key != AnalyticsKeys::salesLastFetched && key != AccountRecord::ownerKey(AnalyticsKeys::salesPoints))
            return;
        const auto cache = AnalyticsModel::loadCachedPoints(account ? account() : QString(), &defaults);
        // Equal times stop here too, so once a read is applied, further writes of its parts don't
        // apply it again.
        if (!cache || (live.lastUpdated() && cache->fetchedAt <= *live.lastUpdated())) return;
        live.applySalesPoints(cache->points);
        live.setLastUpdated(cache->fetchedAt);
        live.setSalesError(std::nullopt);
    });
}

}
