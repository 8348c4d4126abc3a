#include "dashboard/DashboardLoader.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/LiveSales.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "ui/LiveStatsModel.h"

#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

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

QCoro::Task<> DashboardLoader::load(ASCCredentials credentials, bool reuseFresh) {
    QPointer<DashboardLoader> self(this);
    const int generation = ++m_generation;
    if (m_running++ == 0) Q_EMIT loadingChanged();
    const auto finish = [&] {
        if (--m_running == 0) Q_EMIT loadingChanged();
        return generation == m_generation;
    };
    // One app list for the whole page, asked for first: the model lists the
    // apps and reads the focus app's details while the sales come in beside
    // them; the live checks then go over that list and read the focus app's
    // reviews and versions from the model instead of asking again.
    QPointer<DashboardModel> lister(&m_model);
    const quint64 detailsBefore = m_model.detailsPublished();
    auto listing = std::make_shared<std::optional<QCoro::Task<>>>(m_model.loadApps(credentials, reuseFresh));
    const auto awaitListing = [listing]() -> QCoro::Task<> {
        if (!*listing) co_return;
        auto task = std::move(**listing);
        listing->reset();
        co_await std::move(task);
    };
    // Named, not a temporary in the co_await: GCC 12 mishandles those.
    LiveStatsRefresher::AppsSource listApps = [lister, awaitListing, detailsBefore]() -> QCoro::Task<LiveStatsChecks::Account> {
        auto waiting = awaitListing();
        co_await std::move(waiting);
        LiveStatsChecks::Account account;
        if (!lister) co_return account;
        // A list kept from before a listing that failed is no fresh look at
        // the account: the checks then read no app, and count none as read.
        account.listed = lister->appsListed() && !lister->appsError();
        account.listingError = lister->appsError().value_or(QString());
        if (!account.listed) co_return account;
        account.apps = lister->apps();
        // The focus app's lists serve only when this load published them: those of an earlier load are no read of this one.
        if (const auto focus = lister->selectedAppID(); focus && lister->detailsPublished() != detailsBefore) {
            if (!lister->reviewsFailed()) account.reviews.insert(*focus, lister->reviews());
            if (!lister->versionsFailed()) account.versions.insert(*focus, lister->versions());
        }
        co_return account;
    };
    // A refresh a moment ago (an earlier visit's, the timer's) serves this visit as it is.
    const bool servedByRecentRefresh = reuseFresh && m_refresher.refreshedRecently(credentials);
    if (!servedByRecentRefresh) {
        // Home's own first read: its checks go before another screen's backfill.
        auto refreshing = m_refresher.refresh(credentials, listApps, RequestAllowance::Priority::foreground);
        co_await std::move(refreshing);
    }
    if (!self) co_return;
    LiveSales::applyCachedSales(m_stats, credentials.accountID(), m_defaults);
    auto listed = awaitListing();
    co_await std::move(listed);
    if (!self) co_return;
    // This visit's own app list failed after that refresh had read every app: its word no longer
    // holds. The checks take this failed listing (they read nothing), so the line, the tiles and the
    // next steps all say the list's failure, never the earlier all-clear beside it.
    if (servedByRecentRefresh && m_model.appsError() && generation == m_generation) {
        auto refreshing = m_refresher.refresh(credentials, listApps, RequestAllowance::Priority::foreground);
        co_await std::move(refreshing);
        if (!self) co_return;
    }
    if (!finish()) co_return;

    const auto cache = AnalyticsModel::loadCachedPoints(credentials.accountID(), m_defaults);
    m_sinceVisit = m_visit.count(m_model, cache ? cache->points : QList<SalesPoint>{});
    m_model.checkPersonalBest(credentials, m_stats.todaysDownloads(), m_stats.highestEarlierDownloads());
    if (m_model.isNewPersonalBest()) setCelebrationPulse(true);

    // The visit is recorded once more shortly after, so the next visit counts from this one.
    QPointer<DashboardModel> model(&m_model);
    QTimer::singleShot(visitWriteDelayMs, &m_model, [model] {
        if (model) model->setLastSeenAt(model->clock().now());
    });
    Q_EMIT loaded();
}
