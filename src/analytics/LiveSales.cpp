#include "analytics/LiveSales.h"

#include "analytics/AnalyticsModel.h"
#include "connect/ASCService.h"
#include "connect/ReportTables.h"
#include "ui/LiveStatsModel.h"

#include <QPointer>

#include <algorithm>

namespace LiveSales {

void applyCachedSales(LiveStatsModel &model, const QString &account, Defaults *defaults) {
    const auto cache = AnalyticsModel::loadCachedPoints(account, defaults);
    if (!cache) return;
    model.applySalesPoints(cache->points);
    model.setLastUpdated(cache->fetchedAt);
}

QCoro::Task<bool> refresh(LiveStatsModel &model, ASCService &service, ASCCredentials credentials, Defaults *defaults, const Clock &clock) {
    credentials = credentials.forReports();   // sales of one vendor number: another writes and shows nothing
    if (!credentials.isComplete()) co_return true;
    // Spaces of every kind (tabs, no-break and the other separators) make no vendor number.
    if (credentials.vendorNumber.trimmed().isEmpty()) co_return true;

    const QString account = credentials.accountID();
    QPointer<LiveStatsModel> target(&model);
    const AccountLease lease = credentials.lease;
    const auto current = [&] { return target && lease.isLive(); };
    // Asked anew ("Refresh now"), the sales are read whatever is cached, days that had no report yet too.
    const bool anew = model.takeSalesAnew();
    if (anew) ASCService::forgetMissingReports(credentials.vendorNumber);
    // Today's cache serves unasked, but not over a failure of a later read (a refused Vendor Number,
    // no connection): that stands until the sales are read again, so they are.
    const bool failedSince = model.salesError().has_value();
    if (!anew && !failedSince && !AnalyticsModel::isCacheStale(account, clock.now(), defaults)) {
        if (const auto cache = AnalyticsModel::loadCachedPoints(account, defaults)) {
            model.applySalesPoints(cache->points);
            model.setLastUpdated(cache->fetchedAt);
            model.setSalesError(std::nullopt);
            co_return true;
        }
    }
    try {
        const auto points = co_await service.fetchSalesPoints(credentials, AnalyticsModel::salesDays);
        // Another account's sales are neither cached nor shown.
        if (lease.isRevoked()) co_return true;
        const QDateTime now = clock.now();
        AnalyticsModel::saveCachedPoints(credentials, points, now, defaults);
        if (!target) co_return true;
        target->applySalesPoints(points);
        target->setLastUpdated(now);
        target->setSalesError(std::nullopt);
    } catch (const ASCError &error) {
        // The figures and the cache stay as they were; the next firing tries again.
        if (current()) target->setSalesError(error);   // its words, and what mends a refusal
        co_return !error.isRateLimited();
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> completePreviousMonth(ASCService &service, ASCCredentials credentials, Defaults *defaults,
                                                          const Clock &clock) {
    credentials = credentials.forReports();
    if (!credentials.isComplete() || credentials.vendorNumber.trimmed().isEmpty()) co_return std::nullopt;
    const QString account = credentials.accountID();
    const auto cache = AnalyticsModel::loadCachedPoints(account, defaults);
    if (!cache) co_return std::nullopt;
    const QDateTime now = clock.now();
    const auto [first, last] = SalesForecast::previousMonthDays(now, clock.timeZone());
    const auto known = AnalyticsModel::previousMonth(account, cache->fetchedAt, now, clock.timeZone(), defaults);
    if (known.total || !known.loadedFrom || *known.loadedFrom <= first) co_return std::nullopt;
    const auto dayOf = [](const SalesPoint &point) { return point.date.toTimeZone(AnalyticsModel::pacificTimeZone()).date(); };
    // A cache that holds a day of the month's start or before it holds the month.
    if (std::any_of(cache->points.begin(), cache->points.end(), [&](const SalesPoint &point) { return dayOf(point) <= first; })) co_return std::nullopt;
    const QDate pacificToday = now.toTimeZone(AnalyticsModel::pacificTimeZone()).date();
    const QDate fetchedThrough = cache->fetchedAt.toTimeZone(AnalyticsModel::pacificTimeZone()).date().addDays(-1);
    if (fetchedThrough < last) co_return std::nullopt;

    // The days of the month before the cached ones; the rest of it is in the cache.
    const QDate missingLast = std::min(last, known.loadedFrom->addDays(-1));
    const int days = int(first.daysTo(missingLast)) + 1;
    const int skip = int(missingLast.daysTo(pacificToday)) - 1;   // the newest day fetched is yesterday, skip 0
    if (days <= 0 || skip < 0) co_return std::nullopt;
    try {
        auto fetching = service.fetchSalesPoints(credentials, days, skip);
        const auto fetched = co_await std::move(fetching);
        // Another account's days are neither counted nor kept (nor written: the record's door refuses them too).
        if (credentials.lease.isRevoked()) co_return std::nullopt;
        qint64 total = 0;
        for (const auto &point : fetched) {
            if (const QDate day = dayOf(point); day >= first && day <= missingLast) ReportTables::addSaturating(total, point.units);
        }
        for (const auto &point : cache->points) {
            if (const QDate day = dayOf(point); day > missingLast && day <= last) ReportTables::addSaturating(total, point.units);
        }
        AnalyticsModel::savePreviousMonthUnits(credentials, first, total, defaults);
    } catch (const ASCError &error) {
        // Left out of the forecast until a later refresh reads them.
        if (error.isRateLimited()) co_return error.description();
    }
    co_return std::nullopt;
}

}
