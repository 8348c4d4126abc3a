#include "dashboard/LiveStatsRefresher.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/LiveSales.h"
#include "connect/ASCService.h"
#include "connect/RateLimitWaits.h"
#include "dashboard/DailySuggestion.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveStatsChecks.h"
#include "platform/CountText.h"
#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "ui/AccountRecord.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/LiveStatsModel.h"
#include "ui/UIKeys.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include <qcoro/qcorosignal.h>

LiveStatsRefresher::LiveStatsRefresher(LiveStatsModel &model, Options options, QObject *parent)
    : QObject(parent), m_model(model), m_options(std::move(options)), m_service(makeService()), m_goOn(new QTimer(this)),
      m_nextTry(new QTimer(this)) {
    // Checks that failed (a 500, no connection) are tried again an hour on, unless the hourly timer does it sooner.
    m_nextTry->setSingleShot(true);
    m_nextTry->setTimerType(Qt::PreciseTimer);
    connect(m_nextTry, &QTimer::timeout, this, [this] {
        const ASCCredentials credentials = std::exchange(m_nextTryCredentials, {});
        if (credentials.lease.isLive()) QCoro::connect(refresh(credentials), this, [] {});
    });
    // What the notifications switch on and off is what the checks read: Home says so at once.
    connect(&defaults(), &Defaults::changed, this, [this](const QString &key) {
        if (key == UIKeys::notifyReviews.name || key == UIKeys::notifySubmissions.name) checkedKindsChanged();
    });
    m_goOn->setSingleShot(true);
    m_goOn->setTimerType(Qt::PreciseTimer);   // at the time the line says, not a second after
    connect(m_goOn, &QTimer::timeout, this, [this] {
        const ASCCredentials credentials = m_pausedCredentials;
        const RequestAllowance::Priority priority = m_pausedPriority;
        stopPause();
        if (credentials.lease.isLive()) QCoro::connect(refresh(credentials, {}, priority), this, [] {});
    });
}

void LiveStatsRefresher::stopPause() {
    m_nextTry->stop();
    m_nextTryCredentials = {};
    m_nextRefreshAt.reset();
    m_goOn->stop();
    m_pausedUntil.reset();
    m_pausedCredentials = {};
    m_pausedPriority = RequestAllowance::Priority::backfill;
}

ASCService *LiveStatsRefresher::makeService() {
    return new ASCService(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase, clock(), this);
}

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

QCoro::Task<> LiveStatsRefresher::refresh(ASCCredentials credentials, AppsSource apps, RequestAllowance::Priority priority) {
    QPointer<LiveStatsRefresher> self(this);
    if (m_running && credentials == m_runCredentials && m_runLease.isLive()) {
        // Joined: done when that run ends or is dropped.
        const quint64 joined = m_run;
        while (self && m_running && m_run == joined) co_await qCoro(this, &LiveStatsRefresher::refreshFinished);
        // Asked for the sales anew ("Refresh now") after that run had read them: they are read now,
        // and a failure is the figures' error line.
        if (self && !m_running && m_model.salesAnewAsked() && credentials.lease.isLive())
            co_await LiveSales::refresh(m_model, *m_service, std::move(credentials), &defaults(), clock());
        co_return;
    }
    // A run of other credentials belongs to an account no longer in use.
    dropRun();
    // The next try already named for these credentials stays the time said should this run fail too.
    m_nextNamed = m_nextRefreshAt && m_nextTry->isActive() && m_nextTryCredentials == credentials ? m_nextRefreshAt : std::nullopt;
    stopPause();
    const quint64 run = m_run;
    const ASCCredentials asked = credentials;
    m_running = true;
    m_runCredentials = credentials;
    // Home says at once that the apps are being checked, over what the last refresh said.
    m_model.setChecksRunning(true);
    // The run's own lease, revoked with the credentials' (their vendor
    // number's too: the run reads the sales) or when the run is dropped:
    // every request and record of the run holds it.
    m_runLease = credentials.forReports().lease.narrowed();
    credentials.lease = m_runLease;
    bool ended = false;
    // Filled as the run goes, and published here whichever way it ends: an
    // end the run didn't foresee can't leave an earlier run's word standing.
    ChecksReport report;
    try {
        co_await runRefresh(credentials, std::move(apps), priority, report);
        ended = true;
    } catch (...) {
        // A refresh never fails its callers, and a failure must not leave
        // later refreshes waiting on this one for ever.
        report.endChecking();
    }
    if (!self || m_run != run) co_return;   // dropped: its joiners were let go then
    if (ended) {
        m_lastCredentials = credentials;
        m_lastEnded = clock().now();
    }
    if (credentials.isComplete() && credentials.lease.isLive()) publishChecks(report, credentials, asked, priority);
    m_running = false;
    m_runCredentials = {};
    m_model.setChecksRunning(false);
    Q_EMIT refreshFinished();
    // The notifications were switched while the run read with the earlier ones.
    if (self && std::exchange(m_kindsChangedWhileRunning, false)) checkedKindsChanged();
}

// Switched off, a check's reads leave what Home says at once (both off: nothing is checked, and
// Settings is where that is fixed); switched on, it hasn't read anything yet: a refresh reads it.
void LiveStatsRefresher::checkedKindsChanged() {
    if (m_running) {
        m_kindsChangedWhileRunning = true;
        return;
    }
    if (!m_lastReport || !m_lastReportCredentials.lease.isLive() || !m_model.checks()) return;
    const bool reviewsOn = defaults().read(UIKeys::notifyReviews);
    const bool versionsOn = defaults().read(UIKeys::notifySubmissions);
    ChecksReport report = *m_lastReport;
    const bool readsMore = (reviewsOn && !report.reviews.walked) || (versionsOn && !report.versions.walked);
    if (readsMore && report.notRunTab != QStringLiteral("App Store Connect")) {
        QCoro::connect(refresh(m_lastReportAsked, {}, m_lastReportPriority), this, [] {});
        return;
    }
    if (!reviewsOn) report.reviews = {};
    if (!versionsOn) report.versions = {};
    report.versionsOff = !versionsOn;
    if (!reviewsOn && !versionsOn && report.notRun.isEmpty()) {
        report.notRun = notificationsOffText();
        report.notRunTab = QStringLiteral("Notifications");
    }
    publishChecks(report, m_lastReportCredentials, m_lastReportAsked, m_lastReportPriority, false);
}

QString LiveStatsRefresher::notificationsOffText() {
    return QStringLiteral("Your apps aren't checked while new-review and submission notifications are off.");
}

bool LiveStatsRefresher::refreshedRecently(const ASCCredentials &credentials) const {
    if (m_running || !m_lastEnded || !(credentials == m_lastCredentials)) return false;
    const qint64 age = m_lastEnded->secsTo(clock().now());
    return age >= 0 && age < visitReuseSeconds;
}

void LiveStatsRefresher::dropRun() {
    ++m_run;
    m_lastEnded.reset();
    m_runLease.revoke();
    if (!m_running) return;
    m_running = false;
    m_runCredentials = {};
    m_model.setChecksRunning(false);
    Q_EMIT refreshFinished();
}

void LiveStatsRefresher::forgetAccount() {
    dropRun();
    stopPause();
    // The old account's requests end with their service.
    delete m_service;
    m_service = makeService();
    m_knownAccount.clear();
    m_known.clear();
    m_lastReport.reset();
    m_model.forgetAccount();
    AnalyticsModel::removeCachedPoints(&defaults());
    // What the checks have seen of the account stays its own (LiveStatsSeen):
    // its news is told when it is in use again, once.
}

void LiveStatsRefresher::followCredentials(CredentialsStore &store) {
    auto *watch = new CredentialsWatch(store, this);
    connect(watch, &CredentialsWatch::loadDue, this,
            [this, &store] { LiveSales::applyCachedSales(m_model, store.credentials().accountID(), &defaults()); });
    connect(watch, &CredentialsWatch::dropDue, this, &LiveStatsRefresher::forgetAccount);
    // The cached sales are those of the vendor number they were read for: the next load reads anew.
    connect(&store, &CredentialsStore::vendorNumberChanged, this, [this] { AnalyticsModel::removeCachedPoints(&defaults()); });
}

// Only blanks (spaces, tabs and the other space separators) count as
// nothing here: a vendor number holding a line break of any kind is passed
// on as it is.
bool LiveStatsRefresher::hasVendorNumber(const QString &vendor) {
    return std::any_of(vendor.begin(), vendor.end(), [](QChar c) {
        return c != QLatin1Char('\t') && c.category() != QChar::Separator_Space;
    });
}

QCoro::Task<> LiveStatsRefresher::runRefresh(ASCCredentials credentials, AppsSource appsSource, RequestAllowance::Priority priority,
                                             ChecksReport &report) {
    if (!credentials.isComplete()) co_return;
    // Whatever they would find, the checks run after the sales, which need the vendor number.
    if (!hasVendorNumber(credentials.vendorNumber)) {
        report.notRun = QStringLiteral("Your apps aren't checked without a Vendor Number: add it in Settings.");
        report.notRunTab = QStringLiteral("App Store Connect");
        co_return;
    }
    QPointer<LiveStatsRefresher> self(this);
    QPointer<LiveStatsModel> model(&m_model);
    // Checked after every wait: a dropped run (its lease revoked) stops there,
    // and so does one whose refresher or figures went away.
    const AccountLease lease = credentials.lease;
    const auto current = [self, model, lease] { return self && model && lease.isLive(); };
    const QString account = credentials.accountID();

    // The sales: a spike is looked for only after a fetch of this refresh.
    const bool willFetch = m_model.salesAnewAsked() || AnalyticsModel::isCacheStale(account, clock().now(), &defaults()) ||
                           !AnalyticsModel::loadCachedPoints(account, &defaults());
    const auto before = m_model.lastUpdated();
    // A wait App Store Connect asked of the account before this run (an earlier answer, the app
    // list's say) holds every request of it: the sales then aren't refused, they wait with the apps.
    const auto heldBefore = RateLimitWaits::shared().askedWaitEnd(m_service->baseUrl(), account, lease, clock().now());
    // A request refused for too many requests ends the pass: nothing more is
    // sent to App Store Connect until the next refresh. The refusal is the
    // live figures' error line, and the reason the checks give.
    auto refreshing = LiveSales::refresh(m_model, *m_service, credentials, &defaults(), clock());
    const bool salesAnswered = co_await std::move(refreshing);
    if (!current()) co_return;
    if (!salesAnswered) {
        report.stop = m_model.salesError().value_or(QString());
        if (heldBefore) {
            // One wait of the account, said once, naming what waits.
            const QString until = RateLimitWaits::untilText(*heldBefore, clock().now(), clock().timeZone());
            report.stop = QStringLiteral("Couldn't load apps and sales: ") + ASCError::waitAskedText(until);
        }
        // The page's own app list went out beside the sales: when App Store Connect asked the account
        // to wait, the list it refused is what the checks couldn't read, whichever request it answered first.
        if (appsSource && RateLimitWaits::shared().askedWaitEnd(m_service->baseUrl(), account, lease, clock().now())) {
            auto reading = appsSource();
            const LiveStatsChecks::Account apps = co_await std::move(reading);
            if (!current()) co_return;
            if (!apps.listed && !apps.listingError.isEmpty()) {
                report.listingError = apps.listingError;
                if (!heldBefore) report.stop = QStringLiteral("Couldn't load apps: ") + apps.listingError;
            }
        }
        co_return;
    }
    auto completing = LiveSales::completePreviousMonth(*m_service, credentials, &defaults(), clock());
    const std::optional<QString> refused = co_await std::move(completing);
    if (!current()) co_return;
    const bool fetched = willFetch && m_model.lastUpdated() != before;
    if (fetched && defaults().read(UIKeys::notifySpikes)) {
        const QString day = DailySuggestion::dayKey(clock().now(), clock().timeZone());
        if (auto spike = LiveNotifications::checkDownloadSpike(m_model.todaysDownloads(), m_model.avg7DayDownloads(), day, account,
                                                               &defaults())) {
            // The account's day is used up once the notification service answered for the account
            // still in use, whether the spike is then shown, refused or fails; a spike dropped with
            // its account leaves the day open. Other accounts' days are their own. (Made before the
            // co_await: a lambda made inside its expression is destroyed twice by this compiler.)
            std::function<void()> useUpDay = [this, day, owner = AccountRecord::Owner(credentials)] {
                LiveNotifications::markSpikeDay(day, owner, &defaults());
            };
            co_await post(std::move(*spike), lease, std::move(useUpDay));
        }
        if (!current()) co_return;
    }
    if (refused) {
        m_model.setSalesError(QStringLiteral("Couldn't load sales: ") + *refused);
        report.stop = *m_model.salesError();
        co_return;
    }

    const bool reviewsOn = defaults().read(UIKeys::notifyReviews);
    const bool versionsOn = defaults().read(UIKeys::notifySubmissions);
    report.versionsOff = !versionsOn;
    if (!reviewsOn && !versionsOn) {
        report.notRun = notificationsOffText();
        report.notRunTab = QStringLiteral("Notifications");
        co_return;
    }
    QString stage = QStringLiteral("Couldn't load apps: ");
    try {
        // Both checks go over the same apps, listed once (by the caller, when it has a list of its own).
        std::optional<LiveStatsChecks::Account> apps;
        if (appsSource) {
            auto reading = appsSource();
            apps = co_await std::move(reading);
            if (!current()) co_return;
            // The page that was to list them went (left for another screen) or didn't list: the
            // checks go on with a list of their own, the one read a moment ago if any screen did.
            if (!apps->listed && apps->listingError.isEmpty()) {
                auto listing = LiveStatsChecks::listAccount(*m_service, credentials, true);
                apps = co_await std::move(listing);
            }
        } else {
            auto listing = LiveStatsChecks::listAccount(*m_service, credentials);
            apps = co_await std::move(listing);
        }
        if (!current()) co_return;
        // Only a list read now tells how many apps there are: one kept from
        // an earlier load speaks for nothing this refresh read.
        if (!apps->listed) apps->apps.clear();
        report.listed = apps->listed;
        report.total = int(apps->apps.size());
        for (const ASCApp &app : std::as_const(apps->apps)) report.listedApps.insert(app.id);
        report.listingError = apps->listingError;

        stage = QStringLiteral("Couldn't check for new reviews: ");
        // Each app's lists of both checks, app by app, within the hour's allowance; the checks then compare them.
        if (apps->listed) {
            auto walking = LiveStatsChecks::readApps(*m_service, credentials, *apps, reviewsOn, versionsOn,
                                                     knownReads(AccountRecord::Owner(credentials), clock().now()), keptReadSeconds, priority);
            const LiveStatsChecks::AppsRead walked = co_await std::move(walking);
            if (!current()) co_return;
            if (walked.refused) {
                // Nothing is compared: the apps whose lists failed before it are still said.
                for (const auto &[on, walk, of] : {std::tuple(reviewsOn, &report.reviews, &apps->reviewsWalked),
                                                   std::tuple(versionsOn, &report.versions, &apps->versionsWalked)}) {
                    if (!on) continue;
                    walk->walked = true;
                    walk->total = report.total;
                    if (!*of) continue;
                    for (const ASCApp &app : std::as_const(apps->apps))
                        if (const auto why = (*of)->failed.constFind(app.id); why != (*of)->failed.cend()) {
                            walk->failedApps.append(app);
                            walk->failureOf.insert(app.id, *why);
                        }
                }
                report.stop = (walked.refusedVersions ? QStringLiteral("Couldn't check submission states: ") : stage) +
                              walked.refused->description();
                co_return;
            }
        }
        // What a check saw is kept as seen only once its news was told (the
        // notification service answered for the account still in use): news
        // dropped with its account is found again when that account is back.
        if (reviewsOn) {
            LiveStatsChecks::Walk &reviewWalk = report.reviews;
            reviewWalk.keepsSeenLater = true;
            report.checking = &reviewWalk;
            const auto reviews =
                co_await LiveStatsChecks::checkNewReviews(m_model, *m_service, credentials, &defaults(), apps, &reviewWalk, priority);
            report.checking = nullptr;
            if (!current()) co_return;
            std::function<void()> keepReviews = [keep = reviewWalk.keepSeen] { if (keep) keep(); };
            if (reviews.isEmpty()) keepReviews();
            else co_await post(LiveNotifications::reviewNotification(reviews, clock().now(), account), lease, std::move(keepReviews));
            if (!current()) co_return;
        }

        stage = QStringLiteral("Couldn't check submission states: ");
        if (versionsOn) {
            LiveStatsChecks::Walk &versionWalk = report.versions;
            versionWalk.keepsSeenLater = true;
            report.checking = &versionWalk;
            const auto changes =
                co_await LiveStatsChecks::checkSubmissionStates(m_model, *m_service, credentials, &defaults(), apps, &versionWalk, priority);
            report.checking = nullptr;
            if (!current()) co_return;
            std::function<void()> keepStates = [keep = versionWalk.keepSeen] { if (keep) keep(); };
            if (changes.isEmpty()) keepStates();
            else co_await post(LiveNotifications::submissionNotification(changes, clock().now(), account), lease, std::move(keepStates));
        }
    } catch (const ASCError &error) {
        if (!error.isRateLimited()) throw;
        report.endChecking();
        report.stop = stage + error.description();
    }
}

void LiveStatsRefresher::publishChecks(const ChecksReport &report, const ASCCredentials &credentials, const ASCCredentials &asked,
                                       RequestAllowance::Priority priority, bool readNow) {
    const QDateTime now = clock().now();
    m_lastReport = report;
    m_lastReport->checking = nullptr;
    m_lastReportCredentials = credentials;
    m_lastReportAsked = asked;
    m_lastReportPriority = priority;
    if (!readNow) {
        // The same run's checks said again (a notification switched): the times the line names
        // and the refreshes due then stay as they were; only what the checks were made of changed.
        const auto timed = m_model.nextTimedRefresh(now);
        const QDateTime next = m_nextRefreshAt.value_or(timed.value_or(now.addSecs(LiveStatsModel::refreshInterval)));
        LiveStatsModel::Checks checks = checksOf(report, m_known, m_pausedUntil, next, now, clock().timeZone());
        if (m_model.checks()) checks.readAt = m_model.checks()->readAt;   // read then, not now
        m_model.setChecks(std::move(checks));
        return;
    }
    // The rest may be read once a paused walk may go on, and not before App
    // Store Connect's asked wait for the account ends: no request goes out before.
    std::optional<QDateTime> restAt;
    for (const LiveStatsChecks::Walk *walk : {&report.reviews, &report.versions})
        if (walk->walked && walk->pausedUntil) restAt = std::max(restAt.value_or(*walk->pausedUntil), *walk->pausedUntil);
    if (const auto held = RateLimitWaits::shared().askedWaitEnd(m_service->baseUrl(), credentials.accountID(), credentials.lease, now))
        restAt = std::max(restAt.value_or(*held), *held);
    noteReads(report, AccountRecord::Owner(credentials), now);
    // Otherwise the next refresh: the hourly timer's, else one of the refresher's own an hour on. One
    // already due for these credentials (an earlier refresh failed too) keeps its time: every surface
    // names the one moment, and a failure a minute later doesn't move it.
    const auto timed = m_model.nextTimedRefresh(now);
    const auto named = std::exchange(m_nextNamed, std::nullopt);
    const QDateTime next = timed.value_or(named && *named > now ? *named : now.addSecs(LiveStatsModel::refreshInterval));
    LiveStatsModel::Checks checks = checksOf(report, m_known, restAt, next, now, clock().timeZone());
    const bool tryAgain = !checks.whole && report.notRun.isEmpty() && !restAt && !timed;
    if (checks.whole || !report.notRun.isEmpty()) restAt.reset();
    const bool saysNext = !checks.whole && report.notRun.isEmpty() && !restAt;
    stopPause();
    if (saysNext) m_nextRefreshAt = next;
    m_model.setChecks(std::move(checks));
    if (tryAgain) {
        m_nextTryCredentials = asked;
        m_nextTry->start(int(std::clamp<qint64>(now.msecsTo(next), 0, std::numeric_limits<int>::max())));
    }
    if (!restAt) return;
    m_pausedUntil = restAt;
    m_pausedCredentials = asked;
    m_pausedPriority = priority;
    m_goOn->start(int(std::clamp<qint64>(now.msecsTo(*restAt), 0, std::numeric_limits<int>::max())));
}

namespace {

// A reason that ends as a sentence does, so the next can follow it.
QString sentence(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || QStringLiteral(".!?\u2026").contains(trimmed.back())) return trimmed;
    return trimmed + u'.';
}

// "Two", "Two and Four", "One, Two, Four and Five"; of more than four apps
// the first three and how many more ("One, Two, Four and 5 more").
QString appNames(const QList<ASCApp> &apps) {
    constexpr qsizetype named = 3;
    QStringList names;
    for (const ASCApp &app : apps) names.append(app.name);
    QString last;
    if (names.size() > named + 1) {
        last = QStringLiteral("%1 more").arg(names.size() - named);
        names.resize(named);
    } else if (names.size() > 1) {
        last = names.takeLast();
    }
    return last.isEmpty() ? names.join(QString()) : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}

namespace {

// Why a walk paused for the hour's allowance: what is left is kept for the user's own requests
// (the walk stops at that margin, RequestAllowance::marginOf), unless App Store Connect's count is
// used up (other tools spent the key's hour).
QString keptForYouText(const std::optional<int> &left) {
    if (left && *left <= 0) return QStringLiteral("App Store Connect's hourly allowance is used up.");
    const QString requests = left ? QStringLiteral("the %1 App Store Connect requests left this hour").arg(CountText::of(*left))
                                  : QStringLiteral("the rest of this hour's App Store Connect requests");
    return QStringLiteral("Tolvaren keeps ") + requests +
           QStringLiteral(" for what you do yourself: replies, submissions, tester changes and the screens you open.");
}

// The apps every check that ran read whole this run (none when no check ran).
std::optional<QSet<QString>> readByEveryCheck(const LiveStatsChecks::Walk &reviews, const LiveStatsChecks::Walk &versions) {
    std::optional<QSet<QString>> every;
    for (const LiveStatsChecks::Walk *walk : {&reviews, &versions}) {
        if (!walk->walked) continue;
        every = every ? *every & walk->checkedApps : walk->checkedApps;
    }
    return every;
}

}

LiveStatsRefresher::ReadTimes LiveStatsRefresher::keptReads(const QString &account, const QDateTime &now) const {
    ReadTimes reads;
    const QJsonObject apps = defaults().objectValue(DashboardKeys::checkedAppsByAccount).value(account).toObject();
    for (auto it = apps.begin(); it != apps.end(); ++it) {
        const auto read = Defaults::dateFromText(it.value().toString());
        // What was read this hour: an older read, or one after now (a clock set back), counts for nothing.
        if (read && *read <= now && read->secsTo(now) < keptReadSeconds) reads.insert(it.key(), *read);
    }
    return reads;
}

void LiveStatsRefresher::keepReads(const AccountRecord::Owner &owner, const QDateTime &now) {
    AccountRecord::whileHeld(owner, [&] {
        QJsonObject accounts = defaults().objectValue(DashboardKeys::checkedAppsByAccount);
        // Other accounts' reads stay while any is of this hour.
        for (auto it = accounts.begin(); it != accounts.end();) {
            const QJsonObject apps = it.value().toObject();
            const bool recent = std::any_of(apps.begin(), apps.end(), [&](const QJsonValue &value) {
                const auto read = Defaults::dateFromText(value.toString());
                return read && read->secsTo(now) < keptReadSeconds;
            });
            if (it.key() == owner.account || !recent) it = accounts.erase(it);
            else ++it;
        }
        QJsonObject apps;
        for (auto it = m_known.cbegin(); it != m_known.cend(); ++it) apps.insert(it.key(), Defaults::dateText(*it));
        if (!apps.isEmpty()) accounts.insert(owner.account, apps);
        if (accounts.isEmpty()) defaults().remove(DashboardKeys::checkedAppsByAccount);
        else defaults().setValue(DashboardKeys::checkedAppsByAccount, accounts);
    });
}

const LiveStatsRefresher::ReadTimes &LiveStatsRefresher::knownReads(const AccountRecord::Owner &owner, const QDateTime &now) {
    if (owner.account != m_knownAccount) {
        // What was read this hour before a restart (or before another account was in use) still counts.
        m_knownAccount = owner.account;
        m_known = keptReads(owner.account, now);
    }
    return m_known;
}

void LiveStatsRefresher::noteReads(const ChecksReport &report, const AccountRecord::Owner &owner, const QDateTime &now) {
    knownReads(owner, now);
    // Without the account's list nothing read can be counted against it; what is known stays for a later list.
    if (!report.notRun.isEmpty() || !report.listed) return;
    for (auto it = m_known.begin(); it != m_known.end();) {
        if (report.listedApps.contains(it.key())) ++it;
        else it = m_known.erase(it);
    }
    for (const LiveStatsChecks::Walk *walk : {&report.reviews, &report.versions})
        for (const ASCApp &app : walk->failedApps) m_known.remove(app.id);
    if (const auto every = readByEveryCheck(report.reviews, report.versions))
        for (const QString &id : *every) m_known.insert(id, now);
    keepReads(owner, now);
}

LiveStatsModel::Checks LiveStatsRefresher::checksOf(const ChecksReport &report, const ReadTimes &known, const std::optional<QDateTime> &restAt,
                                                    const QDateTime &nextRefresh, const QDateTime &now, const QTimeZone &zone) {
    LiveStatsModel::Checks checks;
    checks.versionsOff = report.versionsOff;
    if (report.listed) checks.total = report.total;
    if (report.versions.walked) checks.versionsChecked = report.versions.checked;
    // An app counts as checked when every check that ran read it.
    const std::optional<QSet<QString>> everyCheck = readByEveryCheck(report.reviews, report.versions);
    // The apps whose lists failed, grouped by why (in the order each reason first came), each app once.
    QList<std::pair<QString, QList<ASCApp>>> failed;
    QSet<QString> failedIDs;
    bool paused = false;
    std::optional<int> leftAtPause;   // of the hour's requests when a walk paused, as counted
    for (const LiveStatsChecks::Walk *walk : {&report.reviews, &report.versions}) {
        if (!walk->walked) continue;
        paused = paused || walk->pausedUntil.has_value();
        if (walk->pausedUntil && walk->leftAtPause >= 0) leftAtPause = std::min(leftAtPause.value_or(walk->leftAtPause), walk->leftAtPause);
        for (const ASCApp &app : walk->failedApps) {
            if (failedIDs.contains(app.id)) continue;
            failedIDs.insert(app.id);
            const QString why = walk->failureOf.value(app.id);
            auto group = std::find_if(failed.begin(), failed.end(), [&](const auto &entry) { return entry.first == why; });
            if (group == failed.end()) failed.append({why, {app}});
            else group->second.append(app);
        }
    }
    checks.checked = everyCheck ? int(everyCheck->size()) : 0;
    checks.readNow = checks.checked;
    checks.reviewsWalked = report.reviews.walked;
    if (everyCheck) checks.readNowApps = *everyCheck;
    if (report.reviews.walked) checks.reviewsReadApps = report.reviews.checkedApps;
    if (report.versions.walked) checks.versionsReadApps = report.versions.checkedApps;
    checks.readAt = now;
    checks.whole = report.notRun.isEmpty() && report.stop.isEmpty() && everyCheck && checks.total && checks.checked >= *checks.total;
    if (checks.whole) return checks;
    if (!report.notRun.isEmpty()) {
        checks.text = report.notRun;
        checks.fixInSettings = report.notRunTab;
        return checks;
    }
    // Of a listed account, the apps read by an earlier refresh count too, read when they were.
    std::optional<QDateTime> earliest;
    std::optional<QDateTime> latest;
    if (checks.total) {
        int counted = 0;
        for (const QString &id : report.listedApps) {
            const auto read = known.constFind(id);
            if (read == known.constEnd()) continue;
            ++counted;
            earliest = std::min(earliest.value_or(*read), *read);
            latest = std::max(latest.value_or(*read), *read);
        }
        checks.checked = std::max(checks.checked, counted);
    }
    const bool earlier = earliest && *earliest < now;
    const QString when = RateLimitWaits::untilText(restAt.value_or(nextRefresh), now, zone);
    // A refresh goes on by itself then, and none can read more before.
    checks.triesAgainAt = restAt;
    const bool allRead = checks.total && checks.checked >= *checks.total;
    // The walk stopped for the hour's allowance (and nothing else ended the run): that is the reason.
    const bool allowance = paused && report.stop.isEmpty();
    if (checks.total) {
        QString count = QStringLiteral("Checked %1 of %2 %3")
                            .arg(CountText::of(checks.checked))
                            .arg(CountText::of(*checks.total))
                            .arg(*checks.total == 1 ? QStringLiteral("app") : QStringLiteral("apps"));
        if (earlier)
            count += (*earliest == *latest ? QStringLiteral(" at %1") : QStringLiteral(" since %1"))
                         .arg(RateLimitWaits::untilText(*earliest, now, zone));
        const QString rest = allRead ? QStringLiteral("Tolvaren checks again at %1.").arg(when) : QStringLiteral("the rest at %1.").arg(when);
        checks.text = allowance ? count + QStringLiteral("; ") + rest + u' ' + keptForYouText(leftAtPause) : count + QStringLiteral("; ") + rest;
    } else {
        // Without the account's list, how many apps it has is unknown: those read are said, if any.
        checks.text = checks.checked ? QStringLiteral("Checked %1 of your apps; the rest at %2.").arg(CountText::of(checks.checked)).arg(when)
                                     : QStringLiteral("Couldn't check your apps; Tolvaren tries again at %1.").arg(when);
    }
    // Why, when something failed: what ended the run, else the app list; then the apps whose lists
    // failed before (a 429 that ended the run doesn't hide those that failed otherwise).
    QString why = report.stop;
    if (why.isEmpty() && !report.listed && !report.listingError.isEmpty()) why = QStringLiteral("Couldn't load apps: ") + report.listingError;
    // Each reason is said of its own apps; one that doesn't end as a sentence does is closed before the next.
    for (const auto &[failure, apps] : failed) {
        if (!why.isEmpty()) why = sentence(why) + u' ';
        why += QStringLiteral("Couldn't read %1: %2").arg(appNames(apps), failure);
    }
    if (!why.isEmpty()) checks.text += u' ' + why;
    checks.everyAppRead = allRead && why.isEmpty();
    return checks;
}

QCoro::Task<bool> LiveStatsRefresher::post(LiveNotifications::Content content, AccountLease lease, std::function<void()> answered) {
    QPointer<LiveStatsRefresher> self(this);
    // Each run asks once, with its first notification; every later one
    // checks again that the notification service is there.
    m_hasRequestedNotifications = true;
    Notifier &notifier = m_options.notifier ? *m_options.notifier : Notifier::shared();
    QPointer<Notifier> guard(&notifier);
    const bool granted = co_await notifier.requestAuthorization();
    if (!self || !guard || lease.isRevoked()) co_return false;
    if (answered) answered();
    if (!granted) co_return false;
    const Notifier::Result result = co_await notifier.post(content.identifier, content.title, content.body);
    co_return result.posted && lease.isLive();
}
