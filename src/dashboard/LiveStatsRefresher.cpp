#include "dashboard/LiveStatsRefresher.h"

#include "analytics/AnalyticsModel.h"
#include "analytics/LiveSales.h"
#include "connect/ASCService.h"
#include "connect/RateLimitWaits.h"
#include "dashboard/DailySuggestion.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveStatsChecks.h"
#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "ui/AccountRecord.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/LiveStatsModel.h"
#include "ui/UIKeys.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

#include <qcoro/qcorosignal.h>

LiveStatsRefresher::LiveStatsRefresher(LiveStatsModel &model, Options options, QObject *parent)
    : QObject(parent), m_model(model), m_options(std::move(options)), m_service(makeService()), m_goOn(new QTimer(this)) {
    m_goOn->setSingleShot(true);
    connect(m_goOn, &QTimer::timeout, this, [this] {
        const ASCCredentials credentials = m_pausedCredentials;
        const RequestAllowance::Priority priority = m_pausedPriority;
        stopPause();
        if (credentials.lease.isLive()) QCoro::connect(refresh(credentials, {}, priority), this, [] {});
    });
}

void LiveStatsRefresher::stopPause() {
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
        co_return;
    }
    // A run of other credentials belongs to an account no longer in use.
    dropRun();
    stopPause();
    const quint64 run = m_run;
    const ASCCredentials asked = credentials;
    m_running = true;
    m_runCredentials = credentials;
    // The run's own lease, revoked with the credentials' (their vendor
    // number's too: the run reads the sales) or when the run is dropped:
    // every request and record of the run holds it.
    m_runLease = credentials.forReports().lease.narrowed();
    credentials.lease = m_runLease;
    bool ended = false;
    try {
        co_await runRefresh(credentials, std::move(apps), asked, priority);
        ended = true;
    } catch (...) {
        // A refresh never fails its callers, and a failure must not leave
        // later refreshes waiting on this one for ever.
    }
    if (!self || m_run != run) co_return;   // dropped: its joiners were let go then
    if (ended) {
        m_lastCredentials = credentials;
        m_lastEnded = clock().now();
    }
    m_running = false;
    m_runCredentials = {};
    Q_EMIT refreshFinished();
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
    Q_EMIT refreshFinished();
}

void LiveStatsRefresher::forgetAccount() {
    dropRun();
    stopPause();
    // The old account's requests end with their service.
    delete m_service;
    m_service = makeService();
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

QCoro::Task<> LiveStatsRefresher::runRefresh(ASCCredentials credentials, AppsSource appsSource, ASCCredentials asked,
                                             RequestAllowance::Priority priority) {
    if (!credentials.isComplete() || !hasVendorNumber(credentials.vendorNumber)) co_return;
    QPointer<LiveStatsRefresher> self(this);
    QPointer<LiveStatsModel> model(&m_model);
    // Checked after every wait: a dropped run (its lease revoked) stops there,
    // and so does one whose refresher or figures went away.
    const AccountLease lease = credentials.lease;
    const auto current = [self, model, lease] { return self && model && lease.isLive(); };
    const QString account = credentials.accountID();

    // The sales: a spike is looked for only after a fetch of this refresh.
    const bool willFetch = AnalyticsModel::isCacheStale(account, clock().now(), &defaults()) ||
                           !AnalyticsModel::loadCachedPoints(account, &defaults());
    const auto before = m_model.lastUpdated();
    // A request refused for too many requests ends the pass: nothing more is
    // sent to App Store Connect until the next refresh, and the refusal is
    // said once, in the live figures' error line.
    auto refreshing = LiveSales::refresh(m_model, *m_service, credentials, &defaults(), clock());
    const bool salesAnswered = co_await std::move(refreshing);
    if (!current() || !salesAnswered) co_return;   // the refusal is the sales error already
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
        co_return;
    }

    QString stage = QStringLiteral("Couldn't load apps: ");
    try {
        // Both checks go over the same apps, listed once (by the caller, when it has a list of its own).
        std::optional<LiveStatsChecks::Account> apps;
        if (defaults().read(UIKeys::notifyReviews) || defaults().read(UIKeys::notifySubmissions)) {
            if (appsSource) {
                auto reading = appsSource();
                apps = co_await std::move(reading);
            } else {
                auto listing = LiveStatsChecks::listAccount(*m_service, credentials);
                apps = co_await std::move(listing);
            }
            if (!current()) co_return;
        }
        stage = QStringLiteral("Couldn't check for new reviews: ");
        // What a check saw is kept as seen only once its news was told (the
        // notification service answered for the account still in use): news
        // dropped with its account is found again when that account is back.
        LiveStatsChecks::Walk reviewWalk;
        reviewWalk.keepsSeenLater = true;
        const auto reviews = co_await LiveStatsChecks::checkNewReviews(m_model, *m_service, credentials, &defaults(), apps, &reviewWalk, priority);
        if (!current()) co_return;
        std::function<void()> keepReviews = [keep = reviewWalk.keepSeen] { if (keep) keep(); };
        if (reviews.isEmpty()) keepReviews();
        else co_await post(LiveNotifications::reviewNotification(reviews, clock().now(), account), lease, std::move(keepReviews));
        if (!current()) co_return;

        stage = QStringLiteral("Couldn't check submission states: ");
        LiveStatsChecks::Walk versionWalk;
        versionWalk.keepsSeenLater = true;
        const auto changes = co_await LiveStatsChecks::checkSubmissionStates(m_model, *m_service, credentials, &defaults(), apps, &versionWalk, priority);
        if (!current()) co_return;
        std::function<void()> keepStates = [keep = versionWalk.keepSeen] { if (keep) keep(); };
        if (changes.isEmpty()) keepStates();
        else co_await post(LiveNotifications::submissionNotification(changes, clock().now(), account), lease, std::move(keepStates));
        if (!current()) co_return;

        // A walk paused for the hour's allowance goes on by itself when it may;
        // how far the checks got is said while they didn't read every app.
        const LiveStatsChecks::Walk &paused = reviewWalk.pausedUntil ? reviewWalk : versionWalk;
        std::optional<QDateTime> until;
        if (paused.pausedUntil)
            until = std::max(reviewWalk.pausedUntil.value_or(*paused.pausedUntil), versionWalk.pausedUntil.value_or(*paused.pausedUntil));
        m_model.setPartialChecks(partialChecks({reviewWalk, versionWalk}, until, clock().now(), clock().timeZone()));
        if (until) {
            m_pausedUntil = until;
            m_pausedCredentials = asked;
            m_pausedPriority = priority;
            m_goOn->start(int(std::clamp<qint64>(clock().now().msecsTo(*until), 0, std::numeric_limits<int>::max())));
        }
    } catch (const ASCError &error) {
        if (!error.isRateLimited()) throw;
        if (current()) m_model.setSalesError(stage + error.description());
    }
}

std::optional<LiveStatsModel::PartialChecks> LiveStatsRefresher::partialChecks(std::initializer_list<LiveStatsChecks::Walk> walks,
                                                                             const std::optional<QDateTime> &restAt, const QDateTime &now,
                                                                             const QTimeZone &zone) {
    // An app counts as checked when every check that ran read it; the fewest read stand for all.
    std::optional<int> checked;
    int total = 0;
    for (const LiveStatsChecks::Walk &walk : walks) {
        if (!walk.walked) continue;
        checked = std::min(checked.value_or(walk.checked), walk.checked);
        total = std::max(total, walk.total);
    }
    if (!checked || *checked >= total) return std::nullopt;
    const QString when = restAt ? RateLimitWaits::untilText(*restAt, now, zone) : QStringLiteral("the next refresh");
    const QString text = QStringLiteral("Checked %1 of %2 %3; the rest at %4.")
                             .arg(*checked)
                             .arg(total)
                             .arg(total == 1 ? QStringLiteral("app") : QStringLiteral("apps"), when);
    return LiveStatsModel::PartialChecks{*checked, total, text};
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
