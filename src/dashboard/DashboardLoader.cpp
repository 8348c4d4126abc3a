#include "dashboard/DashboardLoader.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/LiveSales.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "ui/LiveStatsModel.h"

#include <QPointer>
#include <QTimer>

#include <memory>

DashboardLoader::DashboardLoader(DashboardModel &model, LiveStatsModel &stats, LiveStatsRefresher &refresher, Defaults *defaults,
                                 QObject *parent)
    : QObject(parent), m_model(model), m_stats(stats), m_refresher(refresher), m_defaults(defaults) {}

void DashboardLoader::setCelebrationPulse(bool on) {
    if (m_celebrationPulse == on) return;
    m_celebrationPulse = on;
    Q_EMIT celebrationPulseChanged();
}

void DashboardLoader::clear() {
    ++m_generation;
    m_sinceVisit = {};
    setCelebrationPulse(false);
}

QCoro::Task<> DashboardLoader::load(ASCCredentials credentials) {
    QPointer<DashboardLoader> self(this);
    const int generation = ++m_generation;
    if (m_running++ == 0) Q_EMIT loadingChanged();
    const auto finish = [&] {
        if (--m_running == 0) Q_EMIT loadingChanged();
        return generation == m_generation;
    };
    // One app list for the whole page: the model's, which the live checks share.
    // The sales come first; the model lists the apps when the checks ask for
    // them, or after the refresh when they don't (a refresh already under way,
    // notifications off).
    auto listed = std::make_shared<bool>(false);
    QPointer<DashboardModel> lister(&m_model);
    // Named, not a temporary in the co_await: GCC 12 mishandles those.
    LiveStatsRefresher::AppsSource listApps = [lister, credentials, listed]() -> QCoro::Task<QList<ASCApp>> {
        if (!lister) co_return QList<ASCApp>{};
        *listed = true;
        auto loading = lister->loadApps(credentials);
        co_await std::move(loading);
        co_return lister ? lister->apps() : QList<ASCApp>{};
    };
    auto refreshing = m_refresher.refresh(credentials, std::move(listApps));
    co_await std::move(refreshing);
    if (!self) co_return;
    LiveSales::applyCachedSales(m_stats, credentials.accountID(), m_defaults);
    if (!*listed) co_await m_model.loadApps(credentials);
    if (!self) co_return;
    if (!finish()) co_return;

    const auto cache = AnalyticsModel::loadCachedPoints(credentials.accountID(), m_defaults);
    m_sinceVisit = m_visit.count(m_model, cache ? cache->points : QList<SalesPoint>{});
    m_model.checkPersonalBest(credentials.accountID(), m_stats.todaysDownloads());
    if (m_model.isNewPersonalBest()) setCelebrationPulse(true);

    // The visit is recorded once more shortly after, so the next visit counts from this one.
    QPointer<DashboardModel> model(&m_model);
    QTimer::singleShot(visitWriteDelayMs, &m_model, [model] {
        if (model) model->setLastSeenAt(model->clock().now());
    });
    Q_EMIT loaded();
}
