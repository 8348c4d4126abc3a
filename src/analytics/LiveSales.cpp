#include "analytics/LiveSales.h"

#include "analytics/AnalyticsModel.h"
#include "connect/ASCService.h"
#include "ui/LiveStatsModel.h"

#include <QPointer>

namespace LiveSales {

void applyCachedSales(LiveStatsModel &model, const QString &account, Defaults *defaults) {
    const auto cache = AnalyticsModel::loadCachedPoints(account, defaults);
    if (!cache) return;
    model.applySalesPoints(cache->points);
    model.setLastUpdated(cache->fetchedAt);
}

QCoro::Task<> refresh(LiveStatsModel &model, ASCService &service, ASCCredentials credentials, Defaults *defaults, const Clock &clock,
                      AccountRecord::StillCurrent stillCurrent) {
    if (!credentials.isComplete()) co_return;
    QString vendor = credentials.vendorNumber;
    vendor.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (vendor.isEmpty()) co_return;

    const QString account = credentials.accountID();
    QPointer<LiveStatsModel> target(&model);
    const auto current = [&] { return target && AccountRecord::holds(stillCurrent); };
    if (!AnalyticsModel::isCacheStale(account, clock.now(), defaults)) {
        if (const auto cache = AnalyticsModel::loadCachedPoints(account, defaults)) {
            model.applySalesPoints(cache->points);
            model.setLastUpdated(cache->fetchedAt);
            model.setSalesError(std::nullopt);
            co_return;
        }
    }
    try {
        const auto points = co_await service.fetchSalesPoints(credentials, AnalyticsModel::salesDays);
        // Another account's sales are neither cached nor shown.
        if (!AccountRecord::holds(stillCurrent)) co_return;
        const QDateTime now = clock.now();
        AnalyticsModel::saveCachedPoints(account, points, now, defaults);
        if (!target) co_return;
        target->applySalesPoints(points);
        target->setLastUpdated(now);
        target->setSalesError(std::nullopt);
    } catch (const ASCError &error) {
        // The figures and the cache stay as they were; the next firing tries again.
        if (current()) target->setSalesError(QStringLiteral("Couldn't load sales: ") + error.description());
    }
}

}
