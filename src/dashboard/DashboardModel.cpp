/*
 * Holds the account's apps, the focus app and that app's versions and week of reviews, and derives
 * the dashboard's counts, average, ages and personal best from them. loadApps reads the list,
 * settles the focus app and goes on to loadDetails, which reads both detail lists side by side and
 * gives them to publishDetails. loadApps and clear raise a generation number, and a run that finds
 * it changed after its requests leaves the state alone. Failures are kept beside the data, with
 * the end of any wait asked for, and one timer tells the page when such a wait is over. The
 * personal best, the last visit and the day's suggestion are kept in Defaults instead.
 */
#include "dashboard/DashboardModel.h"

#include "connect/ASCDates.h"
#include "connect/ASCError.h"
#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "connect/RateLimitWaits.h"
#include "dashboard/DashboardKeys.h"
#include "platform/Defaults.h"
#include "ui/AccountRecord.h"

#include <QJsonObject>
#include <QLocale>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

namespace {

// The texts are what a saved suggestion carries: tintName writes them and tintColor matches them
// exactly, case included. Changing one leaves suggestions saved earlier with a tint that no longer
// resolves.
constexpr std::array<std::pair<SuggestionTint, const char *>, 7> tintNames{{
    {SuggestionTint::yellow, "yellow"},
    {SuggestionTint::orange, "orange"},
    {SuggestionTint::blue, "blue"},
    {SuggestionTint::purple, "purple"},
    {SuggestionTint::green, "green"},
    {SuggestionTint::indigo, "indigo"},
    {SuggestionTint::red, "red"},
}};

// Only the version's state is upper-cased, so the states passed in must be upper case already:
// "in_review" matches "IN_REVIEW", but a lower-case argument would match nothing.
bool stateIn(const AppStoreVersionInfo &version, std::initializer_list<const char *> states) {
    const QString upper = version.state.toUpper();
    return std::any_of(states.begin(), states.end(), [&](const char *state) { return upper == QLatin1String(state); });
}

int countStates(const QList<AppStoreVersionInfo> &versions, std::initializer_list<const char *> states) {
    return int(std::count_if(versions.begin(), versions.end(), [&](const AppStoreVersionInfo &v) { return stateIn(v, states); }));
}

// The answer, or the reason it couldn't be read, whether its request went out
// and whether App Store Connect refused it for too many requests.
template <class T>
struct ValueOrError {
    // Empty means the read failed; a read that found nothing holds an empty list. Callers tell the
    // two apart by this, not by the error text.
    std::optional<T> value;
    QString error;
    // Says something only beside an empty value: it stays true after a good read as well.
    bool sent = true;
    bool rateLimited = false;
};

// Turns an ASCError into a result, so the caller can await two of these in turn without the first
// failure cutting off the second. Other exceptions still reach the awaiter. The callable is taken
// by value because the coroutine outlives the caller's temporary lambda.
template <class T, class Fetch>
QCoro::Task<ValueOrError<T>> orFailed(Fetch fetch) {
    try {
        auto fetching = fetch();
        ValueOrError<T> result;
        result.value = co_await std::move(fetching);
        co_return result;
    } catch (const ASCError &error) {
        co_return ValueOrError<T>{std::nullopt, error.description(), !error.refusedBeforeSending(), error.isRateLimited()};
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
    // Reached only by a tint missing from the table, so a new tint needs its row there or it is
    // saved as blue.
    return QStringLiteral("blue");
}

QJsonObject CachedSuggestion::toJson() const {
    return QJsonObject{{"dayKey", dayKey}, {"icon", icon}, {"tint", tint}, {"title", title}, {"action", action}};
}

// Takes back what toJson wrote. One missing or non-string member drops the whole suggestion, while
// an empty string passes; the tint's text is not checked against the table here.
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

// The service's initialiser reads m_options, directly and through clock(), so m_options must stay
// declared before m_service in the class.
DashboardModel::DashboardModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_service(new ASCService(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase, clock(), this)) {
    // A peer that drops the page's requests unanswered is said to have
    // failed after one wait, not after every try Qt makes on its own.
    ASCService::Limits limits = m_service->limits();
    limits.sendOnce = true;
    m_service->setLimits(limits);
    m_waitOver = new QTimer(this);
    m_waitOver->setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, half a minute on a ten-minute wait, and
    // the page would show the outdated text for that long.
    m_waitOver->setTimerType(Qt::PreciseTimer);
    connect(m_waitOver, &QTimer::timeout, this, [this] {
        armWaitOver();   // a later wait of another failure, if any
        // No stored value has changed, only its wording: appsError now answers with the wait-over
        // text, so its readers are told to ask again.
        Q_EMIT appsChanged();
        Q_EMIT detailsChanged();
        Q_EMIT waitEnded();
    });
    // Another screen's newer read of the same apps (a renamed app) shows in the picker at once. A list
    // with other apps waits for Home's own next read, which checks what each app holds.
    m_service->followAppLists(
        this, [this]() -> std::optional<ASCCredentials> { return m_appsListed && holdsCurrentAccount() ? m_listedWith : std::nullopt; },
        [this](const QList<ASCApp> &apps) {
            if (apps == m_apps || !ASCService::sameApps(apps, m_apps)) return;
            m_apps = apps;
            Q_EMIT appsChanged();
        });
}

// Worded when asked rather than when the failure came, so one stored failure reads differently
// once its wait has ended.
std::optional<QString> DashboardModel::appsError() const {
    if (!m_appsError) return std::nullopt;
    return said(*m_appsError, m_appsWaitEnds);
}

// A failure without a wait keeps its own text for good. One with a wait keeps it while the wait
// holds, and after that the text says the wait is over.
QString DashboardModel::said(const QString &error, const std::optional<QDateTime> &waitEnds) const {
    if (!waitEnds || holds(waitEnds)) return error;
    return ASCError::waitOverText(RateLimitWaits::untilText(*waitEnds, clock().now(), clock().timeZone()));
}

std::optional<QDateTime> DashboardModel::askedWaitOf(bool rateLimited, const ASCCredentials &credentials) const {
    if (!rateLimited) return std::nullopt;
    return RateLimitWaits::shared().askedWaitEnd(m_service->baseUrl(), credentials.accountID(), credentials.lease, clock().now());
}

// Aims the timer at the nearest wait still ahead among the reads that failed. At 10:00, with the
// app list waiting until 10:05 and the reviews until 10:02, it starts for 120000 ms, and the
// timeout then arms it again for 10:05. Call it after every change to the failure flags or wait
// ends, since it reads them only here.
void DashboardModel::armWaitOver() {
    m_waitOver->stop();
    const QDateTime now = clock().now();
    std::optional<QDateTime> soonest;
    const std::optional<QDateTime> named[] = {m_appsError ? m_appsWaitEnds : std::nullopt, m_versionsFailed ? m_versionsWaitEnds : std::nullopt,
                                              m_reviewsFailed ? m_reviewsWaitEnds : std::nullopt};
    // An end equal to now counts as over. Arming for it would start the timer at 0 ms, and the
    // timeout, which calls this again, would repeat without pause.
    for (const auto &end : named)
        if (end && now < *end) soonest = std::min(soonest.value_or(*end), *end);
    // The timer takes an int of milliseconds, about 24 days. A longer wait is cut to that, and the
    // timeout arms the rest.
    if (soonest) m_waitOver->start(int(std::clamp<qint64>(now.msecsTo(*soonest), 0, std::numeric_limits<int>::max())));
}

DashboardModel::~DashboardModel() = default;

const Clock &DashboardModel::clock() const { return m_options.clock ? *m_options.clock : Clock::system(); }
Defaults &DashboardModel::defaults() const { return m_options.defaults ? *m_options.defaults : Defaults::shared(); }

// Moves the focus without loading anything. A loadDetails under way for the former app sees the
// changed id and drops its answers.
void DashboardModel::setSelectedAppID(std::optional<QString> appID) {
    if (m_selectedAppID == appID) return;
    m_selectedAppID = std::move(appID);
    Q_EMIT appsChanged();
}

void DashboardModel::forgetKeptDetails() { KeptAnswers::forgetAll(); }

// Incomplete credentials return before the generation is raised, so they don't cancel a run under
// way. Any other call makes the earlier runs drop their answers, and so the latest call wins
// whatever order the replies come in.
QCoro::Task<> DashboardModel::loadApps(ASCCredentials credentials, bool reuseFresh) {
    if (!credentials.isComplete()) co_return;
    QPointer<DashboardModel> self(this);
    const int generation = ++m_generation;
    const auto loading = beginLoad();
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
        auto listing = m_service->listAppsReusing(credentials, !reuseFresh);
        apps = co_await std::move(listing);
    } catch (const ASCError &error) {
        // The list, the focus and the details stay as they were; details never
        // read are unknown, not an account with nothing in review.
        if (!self || generation != m_generation) co_return;
        m_appsError = error.description();
        m_appsWaitEnds = askedWaitOf(error.isRateLimited(), credentials);
        m_lastFailureAt = clock().now();
        m_lastFailureSent = !error.refusedBeforeSending();
        if (!m_hasDetails) {
            m_versionsFailed = true;
            m_reviewsFailed = true;
        } else {
            m_versionsKept = m_reviewsKept = true;   // what is held is an earlier read's
        }
        armWaitOver();
        Q_EMIT appsChanged();
        Q_EMIT detailsChanged();
        co_return;
    }
    // The model may be gone after the wait, so self is tested before any member is read.
    if (!self || generation != m_generation) co_return;
    // Details that failed only because the list did are unknown now, on their way, not failed.
    const bool failedWithList = m_appsError && !m_hasDetails && (m_versionsFailed || m_reviewsFailed);
    // Cleared only now because failedWithList above still needed the old error.
    m_appsError.reset();
    m_appsWaitEnds.reset();
    armWaitOver();
    m_appsListed = true;
    m_listedWith = credentials;
    const bool stillListed = m_selectedAppID && std::any_of(apps.begin(), apps.end(), [&](const ASCApp &app) {
        return app.id == *m_selectedAppID;
    });
    // The focus stays while its app is listed; otherwise it moves to the first app, or to none
    // when the list is empty. With focus 2 and a new list of 1 and 3, it becomes 1. This comes
    // before the list is moved into m_apps, which leaves the local one unusable.
    if (!stillListed) m_selectedAppID = apps.isEmpty() ? std::nullopt : std::optional<QString>(apps.first().id);
    m_apps = std::move(apps);
    Q_EMIT appsChanged();
    if (m_selectedAppID && failedWithList) {
        m_versionsFailed = m_reviewsFailed = false;
        m_lastFailureAt.reset();
        Q_EMIT detailsChanged();
    } else if (!m_selectedAppID && (m_versionsFailed || m_reviewsFailed)) {
        // An account without apps: nothing failed to read.
        m_versionsFailed = m_reviewsFailed = false;
        m_lastFailureAt.reset();
        Q_EMIT detailsChanged();
    }
    // Awaited, so loadApps ends only when the details are published or dropped; DashboardLoader
    // counts from the model right after it.
    co_await loadDetails(credentials, reuseFresh);
}

// Works within the current generation instead of raising it, so it doesn't cancel the loadApps
// that called it. The app id and generation are copied before the first wait, to be compared with
// the members afterwards.
QCoro::Task<> DashboardModel::loadDetails(ASCCredentials credentials, bool reuseFresh) {
    if (!m_selectedAppID || m_selectedAppID->isEmpty()) co_return;
    const QString appID = *m_selectedAppID;
    const int generation = m_generation;
    QPointer<DashboardModel> self(this);
    const auto loading = beginLoad();
    ASCService *service = m_service;
    const QDateTime since = weekStart();
    // Both requests start here and run side by side; a visit takes what any
    // screen read of the app a moment ago (versions, review pages), unless a
    // write of the app made it stale since.
    auto versionsTask = orFailed<QList<AppStoreVersionInfo>>([=] { return service->fetchVersionsReusing(appID, credentials, !reuseFresh); });
    auto reviewsTask = orFailed<CustomerReviewList>([=] {
        return service->fetchReviewsSince(appID, credentials, since, weekReviewLimit, true, reuseFresh);
    });
    // Both requests are already running, so the order of these two waits costs nothing: replies
    // after 2 and 3 seconds take 3 in all.
    auto versions = co_await std::move(versionsTask);
    auto reviews = co_await std::move(reviewsTask);
    // The picker may have moved on while these were under way: the lists
    // belong to the focus app, so another app's answers are dropped.
    if (!self || m_selectedAppID != appID || generation != m_generation) co_return;
    // Stays empty when the reviews couldn't be read, which publishDetails takes as a failure; a
    // week without reviews is an empty list.
    std::optional<QList<CustomerReview>> week;
    bool cut = false;
    if (reviews.value) {
        cut = reviews.value->cut;
        week = std::move(reviews.value->reviews);
    }
    // Looks at failed reads only. It is true when at least one of them had gone out, and false
    // when both lists were read or each failure was refused before sending.
    const bool sent = (!versions.value && versions.sent) || (!reviews.value && reviews.sent);
    publishDetails({std::move(versions.value), versions.error, askedWaitOf(versions.rateLimited, credentials)},
                   {std::move(week), reviews.error, askedWaitOf(reviews.rateLimited, credentials)}, cut, sent);
}

// Replaces both lists in one step. A list that failed is emptied, not left with earlier content,
// so neither can be marked as kept afterwards.
void DashboardModel::publishDetails(Read<QList<AppStoreVersionInfo>> versions, Read<QList<CustomerReview>> reviews, bool weekCut,
                                    bool failureSent) {
    m_versionsFailed = !versions.value;
    m_reviewsFailed = !reviews.value;
    m_versionsError = std::move(versions.error);
    m_reviewsError = std::move(reviews.error);
    m_versionsWaitEnds = versions.waitEnds;
    m_reviewsWaitEnds = reviews.waitEnds;
    // Set even when both reads failed: from here on a failing app list marks the details as kept
    // instead of failed.
    m_hasDetails = true;
    m_versionsKept = m_reviewsKept = false;
    const QDateTime now = clock().now();
    m_versionsReadAt = versions.value ? std::optional(now) : std::nullopt;
    m_reviewsReadAt = reviews.value ? std::optional(now) : std::nullopt;
    m_versions = versions.value.value_or(QList<AppStoreVersionInfo>{});
    m_reviews = reviews.value.value_or(QList<CustomerReview>{});
    m_weekCut = reviews.value && weekCut;
    if (m_versionsFailed || m_reviewsFailed) m_lastFailureAt = clock().now();
    else m_lastFailureAt.reset();
    m_lastFailureSent = failureSent;
    // DashboardLoader compares this count from before and after its load to learn whether the
    // lists are that load's own. Failed reads are counted too, so it checks the failure flags as
    // well.
    ++m_detailsPublished;
    // Must follow the flags and wait ends set above, from which it picks the next wait.
    armWaitOver();
    Q_EMIT detailsChanged();
}

// Loads nest: loadApps holds one token and loadDetails another, so the count goes 1, 2, 1, 0 and
// loadingChanged goes out only at the first and last step. A shared_ptr runs its deleter even for
// a null pointer, so the token needs no object. The caller must keep it in a named variable, or
// the load ends at once.
std::shared_ptr<void> DashboardModel::beginLoad() {
    if (m_loading++ == 0) Q_EMIT loadingChanged();
    QPointer<DashboardModel> self(this);
    // Ends with the load, wherever it returns; a model gone meanwhile is left alone.
    return std::shared_ptr<void>(nullptr, [self](void *) {
        if (self && --self->m_loading == 0) Q_EMIT self->loadingChanged();
    });
}

// The generation goes up first so that no run under way refills what is emptied here. m_loading is
// left alone, as those runs still lower it when they end, and m_detailsPublished must not go back,
// since it is compared across loads. m_listedWith may stay: it is offered only while m_appsListed
// is true.
void DashboardModel::clear() {
    ++m_generation;
    forgetKeptDetails();
    m_loadedFor = AccountRecord::Owner::nobody();
    m_apps.clear();
    m_selectedAppID.reset();
    m_versions.clear();
    m_reviews.clear();
    m_versionsFailed = m_reviewsFailed = m_hasDetails = m_appsListed = m_weekCut = false;
    m_versionsError.clear();
    m_reviewsError.clear();
    m_versionsWaitEnds.reset();
    m_reviewsWaitEnds.reset();
    m_appsError.reset();
    m_appsWaitEnds.reset();
    m_waitOver->stop();
    m_lastFailureAt.reset();
    m_versionsReadAt.reset();
    m_reviewsReadAt.reset();
    m_versionsKept = m_reviewsKept = false;
    Q_EMIT appsChanged();
    Q_EMIT detailsChanged();
}

// The older of the two times, so the page never claims to be fresher than its older list: 09:10
// and 09:40 give 09:10.
std::optional<QDateTime> DashboardModel::detailsAsOf() const {
    const auto versions = versionsAsOf();
    const auto reviews = reviewsAsOf();
    if (versions && reviews) return std::min(*versions, *reviews);
    return versions ? versions : reviews;
}

void DashboardModel::keepDetailsAsEarlier() {
    if (!m_hasDetails || (m_versionsKept && m_reviewsKept)) return;
    m_versionsKept = m_reviewsKept = true;
    Q_EMIT detailsChanged();
}

// Tells the model that the lists it holds were read again elsewhere. It does nothing while the app
// list is failing or before details were published, and a list whose own read failed gets no new
// time.
void DashboardModel::confirmDetails(bool versions, bool reviews, std::optional<QDateTime> readAt) {
    if (m_appsError || !m_hasDetails) return;
    // The time of the newest good read of each list, whether or not it was shown as kept.
    const auto later = [&](std::optional<QDateTime> &held) {
        // Moves forward only: a time held as 10:00 ignores a read at 09:55 and takes one at 10:07.
        // A list without a time isn't given one.
        if (readAt && held && *readAt > *held) held = readAt;
    };
    if (versions && !m_versionsFailed) later(m_versionsReadAt);
    if (reviews && !m_reviewsFailed) later(m_reviewsReadAt);
    // The times above may move without a signal; it goes out only when a kept mark is lifted.
    if (!((versions && m_versionsKept) || (reviews && m_reviewsKept))) return;
    if (versions) m_versionsKept = false;
    if (reviews) m_reviewsKept = false;
    Q_EMIT detailsChanged();
}

QString DashboardModel::asOfText(const QDateTime &readAt) const { return asOfText(readAt, clock().now(), clock().timeZone()); }

// Counts calendar days in the given zone, not spans of 24 hours: read at 23:50 and shown at 00:10,
// it says "as of 23:50 yesterday". Older reads, and any dated after today, get the date, with the
// month's name in English whatever the system's language.
QString DashboardModel::asOfText(const QDateTime &readAt, const QDateTime &now, const QTimeZone &zone) {
    const QDateTime local = readAt.toTimeZone(zone);
    const QString text = QStringLiteral("as of ") + local.time().toString(QStringLiteral("HH:mm"));
    const qint64 days = local.date().daysTo(now.toTimeZone(zone).date());
    if (days == 0) return text;
    if (days == 1) return text + QStringLiteral(" yesterday");
    return text + QStringLiteral(" on ") + QLocale::c().toString(local.date(), QStringLiteral("d MMM"));
}

int DashboardModel::inReviewCount() const { return countStates(m_versions, {"IN_REVIEW"}); }
int DashboardModel::waitingForReviewCount() const { return countStates(m_versions, {"WAITING_FOR_REVIEW"}); }
int DashboardModel::rejectedCount() const { return countStates(m_versions, {"REJECTED", "METADATA_REJECTED", "INVALID_BINARY"}); }

// The first match in list order wins, with no ranking among the three states: a waiting version
// listed before one in review is returned. When none matches, the first version of the list stands
// in.
std::optional<AppStoreVersionInfo> DashboardModel::activeVersion() const {
    if (m_versions.isEmpty()) return std::nullopt;
    for (const auto &version : m_versions) {
        if (stateIn(version, {"IN_REVIEW", "WAITING_FOR_REVIEW", "PENDING_DEVELOPER_RELEASE"})) return version;
    }
    return m_versions.first();
}

QDateTime DashboardModel::weekStart() const {
    // Seven calendar days back in local time, so a daylight-saving change
    // inside the week doesn't shift the cut-off by an hour.
    const QDateTime cutoff = clock().now().toTimeZone(clock().timeZone()).addDays(-7);
    // With the far past as the limit, a failed date calculation lets all reviews through rather
    // than none.
    return cutoff.isValid() ? cutoff : ASCDates::distantPast();
}

// Filters again on each call because the week moves on after the read: a review from the 1st at
// 10:00 still counts on the 8th at 10:00 and drops out just after.
QList<CustomerReview> DashboardModel::recentReviews() const {
    const QDateTime cutoff = weekStart();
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

// Reviews without a positive rating are left out of both sum and count, so 5, 4 and 0 give 4.5. A
// result of 0 means nothing was rated, not a poor average.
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
    // A stored number that isn't whole falls back to the default.
    if (best.isDouble()) return best.toInteger(DashboardKeys::personalBestDownloadsDefault);
    // The one best kept before bests were per account, until an account's check takes it over.
    return defaults().intValue(DashboardKeys::personalBestDownloads, DashboardKeys::personalBestDownloadsDefault);
}

qint64 DashboardModel::bestSeen(const QString &account, qint64 highestEarlierDay) const {
    if (account.isEmpty()) return DashboardKeys::personalBestDownloadsDefault;
    return std::max(personalBest(account), highestEarlierDay);
}

// Stores the highest day known, but calls it new only when today beats the rest. With 40 stored,
// an earlier day of 55 and 50 today, 55 is stored and nothing is new; 60 today would be new and
// stored. Checking the same 60 again finds it stored, so it is no longer new.
void DashboardModel::checkPersonalBest(const AccountRecord::Owner &owner, qint64 todaysDownloads, qint64 highestEarlierDay) {
    if (owner.lease.isRevoked()) return;   // figures of an account no longer in use
    const QString &account = owner.account;
    const qint64 stored = personalBest(account);
    // The days already loaded count as seen before today is compared: a
    // fresh profile's first check doesn't crown a day below them.
    const qint64 seen = bestSeen(account, highestEarlierDay);
    const bool isNew = !account.isEmpty() && todaysDownloads >= 1 && seen < todaysDownloads;
    const qint64 best = std::max(seen, todaysDownloads);
    const bool raises = !account.isEmpty() && best > stored;
    // The first account checked takes the old shared best even when nothing is raised. The old key
    // is then removed, so no other account inherits it.
    const bool takesOver = !account.isEmpty() && defaults().contains(DashboardKeys::personalBestDownloads);
    if (raises || takesOver) {
        AccountRecord::whileHeld(owner, [&] {
            // Read here and written back whole, so the other accounts' bests survive the write.
            QJsonObject bests = defaults().objectValue(DashboardKeys::personalBestDownloadsByAccount);
            bests.insert(account, QJsonValue(std::max(stored, best)));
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

// A suggestion serves only the account and day it was saved for. One from another day is passed
// over but stays stored until the next save replaces it.
std::optional<CachedSuggestion> DashboardModel::cachedSuggestion(const QString &dayKey, const QString &account) const {
    if (!AccountRecord::belongsTo(defaults(), DashboardKeys::todaySuggestion, account)) return std::nullopt;
    auto stored = CachedSuggestion::fromJson(defaults().value(DashboardKeys::todaySuggestion));
    if (!stored || stored->dayKey != dayKey) return std::nullopt;
    return stored;
}

// Written through AccountRecord, which ties the entry to its owner; cachedSuggestion asks it for
// that owner before reading.
void DashboardModel::saveSuggestion(const CachedSuggestion &suggestion, const AccountRecord::Owner &owner) {
    Defaults &store = defaults();
    AccountRecord::write(store, DashboardKeys::todaySuggestion, owner,
                         [&] { store.setValue(DashboardKeys::todaySuggestion, suggestion.toJson()); });
}
