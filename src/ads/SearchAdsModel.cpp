/*
 * Runs the loads as coroutines over one SearchAdsService and publishes what they bring through
 * change signals. loadCampaigns() fetches the list and then awaits loadReports(), which can also
 * be started by itself. Both have a generation counter, raised by a newer load and by clear(), so
 * that a late answer is dropped instead of overwriting newer state. The closing part of a run
 * checks a QPointer before it touches members, because the model may have been destroyed during
 * the wait.
 */
#include "ads/SearchAdsModel.h"

#include <QTimeZone>
#include <QPointer>

SearchAdsModel::SearchAdsModel(SearchAdsService::Endpoints endpoints, const Clock &clock, QObject *parent)
    : QObject(parent), m_service(std::move(endpoints), clock) {
    // The report counts days as UTC does (the API reads a range in UTC or the
    // org's zone only), so the default range is counted in UTC too: yesterday
    // is the last whole day there, whatever the local time.
    const QDate today = clock.now().toUTC().date();
    // With the clock at 31 May the range is 1 May through 30 May, thirty whole days.
    m_rangeStart = today.addDays(-30);
    m_rangeEnd = today.addDays(-1);
}

void SearchAdsModel::setRangeStart(QDate date) {
    if (!date.isValid() || date == m_rangeStart) return;
    m_rangeStart = date;
    Q_EMIT rangeChanged();
}

void SearchAdsModel::setRangeEnd(QDate date) {
    if (!date.isValid() || date == m_rangeEnd) return;
    m_rangeEnd = date;
    Q_EMIT rangeChanged();
}

void SearchAdsModel::setLoading(bool loading) {
    if (loading == m_loading) return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void SearchAdsModel::setLoadingReports(bool loading) {
    if (loading == m_loadingReports) return;
    m_loadingReports = loading;
    Q_EMIT loadingChanged();
}

void SearchAdsModel::setStatus(const QString &status) {
    // An equal text is still a change when the failure flag has to be lowered, as loadFailed() is
    // announced by the same signal.
    if (status == m_status && !m_loadFailed) return;
    m_status = status;
    m_loadFailed = false;
    Q_EMIT statusChanged();
}

void SearchAdsModel::setFailure(const QString &description) {
    if (description == m_status && m_loadFailed) return;
    m_status = description;
    m_loadFailed = true;
    Q_EMIT statusChanged();
}

// A campaigns load with its nested reports load takes the count through 1, 2, 1, 0, so idle()
// comes once, at the outer end. Callers make this their last use of the model, since a slot on
// idle() could delete it.
void SearchAdsModel::finishRun() {
    if (--m_running == 0) Q_EMIT idle();
}

QCoro::Task<> SearchAdsModel::loadCampaigns(SearchAdsCredentials credentials) {
    if (!credentials.isComplete()) {
        setStatus(QString::fromLatin1(missingCredentialsNotice));
        co_return;
    }
    // A newer load supersedes this one: what this one gets back is dropped.
    const int generation = ++m_campaignGeneration;
    QPointer self(this);   // the client is ours: when it says cancelled, this model is gone too
    ++m_running;
    setLoading(true);
    setStatus({});
    // Held in a local so that it is shown only once the model is known to exist and this load to
    // be the current one.
    QString failure;
    try {
        auto list = co_await m_service.campaigns(credentials);
        if (generation == m_campaignGeneration) {
            // A first answer without campaigns equals the initial empty list; the loaded flag
            // makes it count as a change.
            if (list != m_campaigns || !m_campaignsLoaded) {
                m_campaigns = std::move(list);
                m_campaignsLoaded = true;
                Q_EMIT campaignsChanged();
            }
            // loadReports() catches its own SearchAdsError and sets the status itself, so failure
            // stays empty here and that message isn't replaced. isLoading() stays true until the
            // reports are done too.
            co_await loadReports(credentials);
            if (!self) co_return;
        }
    } catch (const SearchAdsError &error) {
        failure = error.description();
    }
    if (!self) co_return;
    // A superseded load leaves the flag and the status to the newer one, but still lowers the
    // running count below.
    if (generation == m_campaignGeneration) {
        if (!failure.isEmpty()) setFailure(failure);
        setLoading(false);
    }
    finishRun();
}

QCoro::Task<> SearchAdsModel::loadReports(SearchAdsCredentials credentials) {
    if (!credentials.isComplete()) co_return;
    const int generation = ++m_reportGeneration;
    QPointer self(this);
    ++m_running;
    setLoadingReports(true);
    QString failure;
    try {
        auto list = co_await m_service.campaignReports(credentials, m_rangeStart, m_rangeEnd);
        if (generation == m_reportGeneration && (list != m_reports || !m_reportsLoaded)) {
            m_reports = std::move(list);
            m_reportsLoaded = true;
            Q_EMIT reportsChanged();
        }
    } catch (const SearchAdsError &error) {
        failure = error.description();
    }
    if (!self) co_return;
    if (generation == m_reportGeneration) {
        if (!failure.isEmpty()) setFailure(failure);   // what was read before stays
        setLoadingReports(false);
    }
    finishRun();
}

void SearchAdsModel::clear() {
    // Raised first, so that loads under way are stale from here on. They still end through
    // finishRun(), which is why m_running isn't reset.
    ++m_campaignGeneration;
    ++m_reportGeneration;
    const bool hadData = !m_campaigns.isEmpty() || !m_reports.isEmpty();
    const bool hadLoaded = m_campaignsLoaded || m_reportsLoaded;
    m_campaigns.clear();
    m_reports.clear();
    m_campaignsLoaded = false;
    m_reportsLoaded = false;
    if (hadData || hadLoaded) {
        Q_EMIT campaignsChanged();
        Q_EMIT reportsChanged();
    }
    setLoading(false);
    setLoadingReports(false);
    setStatus({});
}

QCoro::Task<QString> SearchAdsModel::testConnection(SearchAdsCredentials credentials) {
    QPointer self(this);
    ++m_running;
    QString result;
    try {
        result = co_await m_service.testConnection(credentials);
    } catch (const SearchAdsError &error) {
        result = error.description();
    }
    // The result is a local of the coroutine, so it can be returned even when the model is gone.
    if (!self) co_return result;
    finishRun();
    co_return result;
}
