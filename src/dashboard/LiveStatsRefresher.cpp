#include "dashboard/LiveStatsRefresher.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/LiveSales.h"
#include "connect/ASCService.h"
#include "dashboard/DailySuggestion.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveStatsChecks.h"
#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "ui/LiveStatsModel.h"
#include "ui/UIKeys.h"

#include <QPointer>

#include <algorithm>

#include <qcoro/qcorosignal.h>

LiveStatsRefresher::LiveStatsRefresher(LiveStatsModel &model, Options options, QObject *parent)
    : QObject(parent), m_model(model), m_options(std::move(options)),
      m_service(new ASCService(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase, clock(), this)) {}

LiveStatsRefresher::~LiveStatsRefresher() = default;

LiveStatsRefresher &LiveStatsRefresher::shared() {
    static LiveStatsRefresher instance(LiveStatsModel::shared(), Options{});
    return instance;
}

void LiveStatsRefresher::installShared() {
    LiveStatsModel::shared().setRefreshEngine([](ASCCredentials credentials) { return shared().refresh(std::move(credentials)); });
}

Defaults &LiveStatsRefresher::defaults() const { return m_options.defaults ? *m_options.defaults : Defaults::shared(); }
const Clock &LiveStatsRefresher::clock() const { return m_options.clock ? *m_options.clock : Clock::system(); }

QCoro::Task<> LiveStatsRefresher::refresh(ASCCredentials credentials, AppsSource apps) {
    if (m_running) {
        co_await qCoro(this, &LiveStatsRefresher::refreshFinished);
        co_return;
    }
    m_running = true;
    QPointer<LiveStatsRefresher> self(this);
    try {
        co_await runRefresh(std::move(credentials), std::move(apps));
    } catch (...) {
        // A refresh never fails its callers, and a failure must not leave
        // later refreshes waiting on this one for ever.
    }
    if (!self) co_return;
    m_running = false;
    Q_EMIT refreshFinished();
}

void LiveStatsRefresher::forgetAccount() {
    m_model.forgetAccount();
    AnalyticsModel::removeCachedPoints(&defaults());
    defaults().remove(DashboardKeys::seenReviewIDs);
    defaults().remove(DashboardKeys::lastVersionStates);
}

namespace {

// Only blanks (spaces, tabs and the other space separators) count as
// nothing here: a vendor number holding a line break of any kind is passed
// on as it is.
bool hasVendorNumber(const QString &vendor) {
    return std::any_of(vendor.begin(), vendor.end(), [](QChar c) {
        return c != QLatin1Char('\t') && c.category() != QChar::Separator_Space;
    });
}

}

QCoro::Task<> LiveStatsRefresher::runRefresh(ASCCredentials credentials, AppsSource appsSource) {
    if (!credentials.isComplete() || !hasVendorNumber(credentials.vendorNumber)) co_return;
    QPointer<LiveStatsRefresher> self(this);
    QPointer<LiveStatsModel> model(&m_model);

    // The sales: a spike is looked for only after a fetch of this refresh.
    const bool willFetch = AnalyticsModel::isCacheStale(clock().now(), &defaults()) || !AnalyticsModel::loadCachedPoints(&defaults());
    const auto before = m_model.lastUpdated();
    co_await LiveSales::refresh(m_model, *m_service, credentials, &defaults(), clock());
    if (!self || !model) co_return;
    auto completing = LiveSales::completePreviousMonth(*m_service, credentials, &defaults(), clock());
    co_await std::move(completing);
    if (!self || !model) co_return;
    const bool fetched = willFetch && m_model.lastUpdated() != before;
    if (fetched && defaults().read(UIKeys::notifySpikes)) {
        const QString day = DailySuggestion::dayKey(clock().now(), clock().timeZone());
        if (auto spike = LiveNotifications::checkDownloadSpike(m_model.todaysDownloads(), m_model.avg7DayDownloads(), day, &defaults()))
            co_await post(std::move(*spike));
        if (!self || !model) co_return;
    }

    // Both checks go over the same apps, listed once (by the caller, when it has a list of its own).
    std::optional<LiveStatsChecks::Account> apps;
    if (defaults().read(UIKeys::notifyReviews) || defaults().read(UIKeys::notifySubmissions)) {
        if (appsSource) {
            auto reading = appsSource();
            apps = co_await std::move(reading);
        } else {
            auto listing = LiveStatsChecks::appsOrNone(*m_service, credentials);
            LiveStatsChecks::Account account;
            account.apps = co_await std::move(listing);
            apps = std::move(account);
        }
        if (!self || !model) co_return;
    }
    const auto reviews = co_await LiveStatsChecks::checkNewReviews(m_model, *m_service, credentials, &defaults(), apps);
    if (!self || !model) co_return;
    if (!reviews.isEmpty()) co_await post(LiveNotifications::reviewNotification(reviews, clock().now()));
    if (!self || !model) co_return;

    const auto changes = co_await LiveStatsChecks::checkSubmissionStates(m_model, *m_service, credentials, &defaults(), apps);
    if (!self || !model) co_return;
    if (!changes.isEmpty()) co_await post(LiveNotifications::submissionNotification(changes, clock().now()));
}

QCoro::Task<> LiveStatsRefresher::post(LiveNotifications::Content content) {
    // Each run asks once, with its first notification; every later one
    // checks again that the notification service is there.
    m_hasRequestedNotifications = true;
    Notifier &notifier = m_options.notifier ? *m_options.notifier : Notifier::shared();
    QPointer<Notifier> guard(&notifier);
    const bool granted = co_await notifier.requestAuthorization();
    if (!granted || !guard) co_return;
    co_await notifier.post(content.identifier, content.title, content.body);
}
