#include "analytics/LiveSales.h"

#include "analytics/AnalyticsModel.h"
#include "connect/ASCService.h"
#include "ui/LiveStatsModel.h"

#include <QPointer>

namespace LiveSales {

void applyCachedSales(LiveStatsModel &model, Defaults *defaults) {
    const auto cache = AnalyticsModel::loadCachedPoints(defaults);
    if (!cache) return;
    model.applySalesPoints(cache->points);
    model.setLastUpdated(cache->fetchedAt);
}

QCoro::Task<> refresh(LiveStatsModel &model, ASCService &service, ASCCredentials credentials, Defaults *defaults, const Clock &clock) {
    if (!credentials.isComplete()) co_return;
    QString vendor = credentials.vendorNumber;
    vendor.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (vendor.isEmpty()) co_return;

    QPointer<LiveStatsModel> target(&model);
    if (!AnalyticsModel::isCacheStale(clock.now(), defaults)) {
        if (const auto cache = AnalyticsModel::loadCachedPoints(defaults)) {
            model.applySalesPoints(cache->points);
            model.setLastUpdated(cache->fetchedAt);
            model.setSalesError(std::nullopt);
            co_return;
        }
    }
    try {
        const auto points = co_await service.fetchSalesPoints(credentials, AnalyticsModel::salesDays);
        const QDateTime now = clock.now();
        AnalyticsModel::saveCachedPoints(points, now, defaults);
        if (!target) co_return;
        target->applySalesPoints(points);
        target->setLastUpdated(now);
        target->setSalesError(std::nullopt);
    } catch (const ASCError &error) {
        // The figures and the cache stay as they were; the next firing tries again.
        if (target) target->setSalesError(QStringLiteral("Couldn't load sales: ") + error.description());
    }
}

}
