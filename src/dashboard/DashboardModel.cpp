#include "dashboard/DashboardModel.h"

#include "connect/ASCError.h"
#include "connect/ASCService.h"
#include "dashboard/DashboardKeys.h"
#include "platform/Defaults.h"
#include "ui/AccountRecord.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::pair<SuggestionTint, const char *>, 7> tintNames{{
    {SuggestionTint::yellow, "yellow"},
    {SuggestionTint::orange, "orange"},
    {SuggestionTint::blue, "blue"},
    {SuggestionTint::purple, "purple"},
    {SuggestionTint::green, "green"},
    {SuggestionTint::indigo, "indigo"},
    {SuggestionTint::red, "red"},
}};

bool stateIn(const AppStoreVersionInfo &version, std::initializer_list<const char *> states) {
    const QString upper = version.state.toUpper();
    return std::any_of(states.begin(), states.end(), [&](const char *state) { return upper == QLatin1String(state); });
}

int countStates(const QList<AppStoreVersionInfo> &versions, std::initializer_list<const char *> states) {
    return int(std::count_if(versions.begin(), versions.end(), [&](const AppStoreVersionInfo &v) { return stateIn(v, states); }));
}

// The list, or the reason it couldn't be read.
template <class T>
struct ListOrError {
    std::optional<QList<T>> list;
    QString error;
};

template <class T, class Fetch>
QCoro::Task<ListOrError<T>> orFailed(Fetch fetch) {
    try {
        auto fetching = fetch();
        ListOrError<T> result;
        result.list = co_await std::move(fetching);
        co_return result;
    } catch (const ASCError &error) {
        co_return ListOrError<T>{std::nullopt, error.description()};
    }
}

}

// ---- CachedSuggestion ---------------------------------------------------------------------------

std::optional<SuggestionTint> CachedSuggestion::tintColor(const QString &name) {
    for (const auto &[tint, text] : tintNames) {
        if (name == QLatin1String(text)) return tint;
    }
    return std::nullopt;
}

QString CachedSuggestion::tintName(SuggestionTint tint) {
    for (const auto &[candidate, text] : tintNames) {
        if (candidate == tint) return QString::fromLatin1(text);
    }
    return QStringLiteral("blue");
}

QJsonObject CachedSuggestion::toJson() const {
    return QJsonObject{{"dayKey", dayKey}, {"icon", icon}, {"tint", tint}, {"title", title}, {"action", action}};
}

std::optional<CachedSuggestion> CachedSuggestion::fromJson(const QJsonValue &value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    for (const char *member : {"dayKey", "icon", "tint", "title", "action"}) {
        if (!object.value(QLatin1String(member)).isString()) return std::nullopt;
    }
    return CachedSuggestion{object.value("dayKey").toString(), object.value("icon").toString(), object.value("tint").toString(),
                            object.value("title").toString(), object.value("action").toString()};
}

// ---- DashboardModel -----------------------------------------------------------------------------

DashboardModel::DashboardModel(QObject *parent) : DashboardModel(Options{}, parent) {}

DashboardModel::DashboardModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_service(new ASCService(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase, clock(), this)) {}

DashboardModel::~DashboardModel() = default;

const Clock &DashboardModel::clock() const { return m_options.clock ? *m_options.clock : Clock::system(); }
Defaults &DashboardModel::defaults() const { return m_options.defaults ? *m_options.defaults : Defaults::shared(); }

void DashboardModel::setSelectedAppID(std::optional<QString> appID) {
    if (m_selectedAppID == appID) return;
    m_selectedAppID = std::move(appID);
    Q_EMIT appsChanged();
}

QCoro::Task<> DashboardModel::loadApps(ASCCredentials credentials, bool reuseFresh) {
    if (!credentials.isComplete()) co_return;
    QPointer<DashboardModel> self(this);
    const int generation = ++m_generation;
    if (m_loadedFor.account != credentials.accountID() || !m_loadedFor.lease.isSameAs(credentials.lease)) {
        // Another account (or the same one set anew): nothing held so far is its.
        const bool held = m_hasDetails || !m_versions.isEmpty() || !m_reviews.isEmpty();
        m_versions.clear();
        m_reviews.clear();
        m_hasDetails = false;
        m_loadedFor = AccountRecord::Owner(credentials);
        if (held) Q_EMIT detailsChanged();
    }
    QList<ASCApp> apps;
    try {
        auto listing = reuseFresh ? m_service->listAppsReusing(credentials) : m_service->listApps(credentials);
        apps = co_await std::move(listing);
    } catch (const ASCError &error) {
        // The list, the focus and the details stay as they were; details never
        // read are unknown, not an account with nothing in review.
        if (!self || generation != m_generation) co_return;
        m_appsError = error.description();
        if (!m_hasDetails) {
            m_versionsFailed = true;
            m_reviewsFailed = true;
        }
        Q_EMIT appsChanged();
        Q_EMIT detailsChanged();
        co_return;
    }
    if (!self || generation != m_generation) co_return;
    m_appsError.reset();
    m_appsListed = true;
    const bool stillListed = m_selectedAppID && std::any_of(apps.begin(), apps.end(), [&](const ASCApp &app) {
        return app.id == *m_selectedAppID;
    });
    if (!stillListed) m_selectedAppID = apps.isEmpty() ? std::nullopt : std::optional<QString>(apps.first().id);
    m_apps = std::move(apps);
    Q_EMIT appsChanged();
    if (!m_selectedAppID && (m_versionsFailed || m_reviewsFailed)) {
        // An account without apps: nothing failed to read.
        m_versionsFailed = m_reviewsFailed = false;
        Q_EMIT detailsChanged();
    }
    co_await loadDetails(credentials);
}

QCoro::Task<> DashboardModel::loadDetails(ASCCredentials credentials) {
    if (!m_selectedAppID || m_selectedAppID->isEmpty()) co_return;
    const QString appID = *m_selectedAppID;
    const int generation = m_generation;
    QPointer<DashboardModel> self(this);
    ASCService *service = m_service;
    // Both requests start here and run side by side.
    auto versionsTask = orFailed<AppStoreVersionInfo>([=] { return service->fetchVersions(appID, credentials, versionLimit); });
    auto reviewsTask = orFailed<CustomerReview>([=] { return service->fetchReviews(appID, credentials, reviewLimit); });
    auto versions = co_await std::move(versionsTask);
    auto reviews = co_await std::move(reviewsTask);
    // The picker may have moved on while these were under way: the lists
    // belong to the focus app, so another app's answers are dropped.
    if (!self || m_selectedAppID != appID || generation != m_generation) co_return;
    m_versionsFailed = !versions.list;
    m_reviewsFailed = !reviews.list;
    m_versionsError = versions.error;
    m_reviewsError = reviews.error;
    m_hasDetails = true;
    m_versions = versions.list.value_or(QList<AppStoreVersionInfo>{});
    m_reviews = reviews.list.value_or(QList<CustomerReview>{});
    Q_EMIT detailsChanged();
}

void DashboardModel::clear() {
    ++m_generation;
    m_loadedFor = {};
    m_apps.clear();
    m_selectedAppID.reset();
    m_versions.clear();
    m_reviews.clear();
    m_versionsFailed = m_reviewsFailed = m_hasDetails = m_appsListed = false;
    m_versionsError.clear();
    m_reviewsError.clear();
    m_appsError.reset();
    Q_EMIT appsChanged();
    Q_EMIT detailsChanged();
}

int DashboardModel::inReviewCount() const { return countStates(m_versions, {"IN_REVIEW"}); }
int DashboardModel::waitingForReviewCount() const { return countStates(m_versions, {"WAITING_FOR_REVIEW"}); }
int DashboardModel::rejectedCount() const { return countStates(m_versions, {"REJECTED", "METADATA_REJECTED", "INVALID_BINARY"}); }

std::optional<AppStoreVersionInfo> DashboardModel::activeVersion() const {
    if (m_versions.isEmpty()) return std::nullopt;
    for (const auto &version : m_versions) {
        if (stateIn(version, {"IN_REVIEW", "WAITING_FOR_REVIEW", "PENDING_DEVELOPER_RELEASE"})) return version;
    }
    return m_versions.first();
}

QList<CustomerReview> DashboardModel::recentReviews() const {
    // Seven calendar days back in local time, so a daylight-saving change
    // inside the week doesn't shift the cut-off by an hour.
    const QDateTime cutoff = clock().now().toTimeZone(clock().timeZone()).addDays(-7);
    QList<CustomerReview> recent;
    for (const auto &review : m_reviews) {
        if (!cutoff.isValid() || review.createdDate >= cutoff) recent.append(review);
    }
    return recent;
}

QList<CustomerReview> DashboardModel::reviewsNeedingReply() const {
    QList<CustomerReview> unanswered;
    for (const auto &review : recentReviews()) {
        if (!review.response) unanswered.append(review);
    }
    return unanswered;
}

double DashboardModel::averageRecentRating() const {
    double sum = 0;
    int count = 0;
    for (const auto &review : recentReviews()) {
        if (review.rating <= 0) continue;
        sum += double(review.rating);
        ++count;
    }
    return count > 0 ? sum / count : 0;
}

qint64 DashboardModel::personalBest(const QString &account) const {
    if (account.isEmpty()) return DashboardKeys::personalBestDownloadsDefault;
    const QJsonValue best = defaults().objectValue(DashboardKeys::personalBestDownloadsByAccount).value(account);
    if (best.isDouble()) return best.toInteger(DashboardKeys::personalBestDownloadsDefault);
    // The one best kept before bests were per account, until an account's check takes it over.
    return defaults().intValue(DashboardKeys::personalBestDownloads, DashboardKeys::personalBestDownloadsDefault);
}

void DashboardModel::checkPersonalBest(const AccountRecord::Owner &owner, qint64 todaysDownloads) {
    if (owner.lease.isRevoked()) return;   // figures of an account no longer in use
    const QString &account = owner.account;
    const qint64 stored = personalBest(account);
    const bool isNew = !account.isEmpty() && todaysDownloads >= 1 && stored < todaysDownloads;
    const bool takesOver = !account.isEmpty() && defaults().contains(DashboardKeys::personalBestDownloads);
    if (isNew || takesOver) {
        AccountRecord::whileHeld(owner, [&] {
            QJsonObject bests = defaults().objectValue(DashboardKeys::personalBestDownloadsByAccount);
            bests.insert(account, QJsonValue(std::max(stored, todaysDownloads)));
            defaults().setValue(DashboardKeys::personalBestDownloadsByAccount, bests);
            defaults().remove(DashboardKeys::personalBestDownloads);
        });
    }
    if (isNew == m_isNewPersonalBest) return;
    m_isNewPersonalBest = isNew;
    Q_EMIT personalBestChanged();
}

std::optional<QDateTime> DashboardModel::lastSeenAt() const { return defaults().dateValue(DashboardKeys::lastSeenAt); }

void DashboardModel::setLastSeenAt(const std::optional<QDateTime> &date) {
    if (date) defaults().setDate(DashboardKeys::lastSeenAt, *date);
    else defaults().remove(DashboardKeys::lastSeenAt);
}

std::optional<CachedSuggestion> DashboardModel::cachedSuggestion(const QString &dayKey, const QString &account) const {
    if (!AccountRecord::belongsTo(defaults(), DashboardKeys::todaySuggestion, account)) return std::nullopt;
    auto stored = CachedSuggestion::fromJson(defaults().value(DashboardKeys::todaySuggestion));
    if (!stored || stored->dayKey != dayKey) return std::nullopt;
    return stored;
}

void DashboardModel::saveSuggestion(const CachedSuggestion &suggestion, const AccountRecord::Owner &owner) {
    Defaults &store = defaults();
    AccountRecord::write(store, DashboardKeys::todaySuggestion, owner,
                         [&] { store.setValue(DashboardKeys::todaySuggestion, suggestion.toJson()); });
}
