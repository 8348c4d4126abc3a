#include "dashboard/DashboardLoader.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/LiveSales.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "ui/LiveStatsModel.h"

#include <QPointer>
#include <QTimer>

DashboardLoader::DashboardLoader(DashboardModel &model, LiveStatsModel &stats, LiveStatsRefresher &refresher, Defaults *defaults,
                                 QObject *parent)
    : QObject(parent), m_model(model), m_stats(stats), m_refresher(refresher), m_defaults(defaults) {}

void DashboardLoader::setCelebrationPulse(bool on) {
    if (m_celebrationPulse == on) return;
    m_celebrationPulse = on;
    Q_EMIT celebrationPulseChanged();
}

QCoro::Task<> DashboardLoader::load(ASCCredentials credentials) {
    QPointer<DashboardLoader> self(this);
    co_await m_refresher.refresh(credentials);
    if (!self) co_return;
    LiveSales::applyCachedSales(m_stats, m_defaults);
    co_await m_model.loadApps(credentials);
    if (!self) co_return;

    const auto cache = AnalyticsModel::loadCachedPoints(m_defaults);
    m_sinceVisit = m_visit.count(m_model, cache ? cache->points : QList<SalesPoint>{});
    m_model.checkPersonalBest(m_stats.todaysDownloads());
    if (m_model.isNewPersonalBest()) setCelebrationPulse(true);

    // The visit is recorded once more shortly after, so the next visit counts from this one.
    QPointer<DashboardModel> model(&m_model);
    QTimer::singleShot(visitWriteDelayMs, &m_model, [model] {
        if (model) model->setLastSeenAt(model->clock().now());
    });
    Q_EMIT loaded();
}
