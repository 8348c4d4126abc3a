#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"
#include "dashboard/LiveNotifications.h"
#include "dashboard/LiveStatsChecks.h"
#include "platform/Clock.h"
#include "ui/AccountRecord.h"
#include "ui/LiveStatsModel.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ASCService;
class CredentialsStore;
class Defaults;
class Notifier;
class QTimer;

// Runs the live statistics' refresh: the sales (from today's cache or a
// fetch), then the review and version-state checks, and posts the
// notifications they call for. Refreshes are single-flight: a refresh asked
// for while one with the same credentials runs joins it instead of starting
// a second one. Everything a run writes (the sales cache, the checks'
// records, the live figures and the tray's, the notifications) belongs to the
// account it was started for: once its credentials were forgotten
// (forgetAccount) or a refresh with other credentials started, the run asks
// nothing more and writes nothing more.
class LiveStatsRefresher : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl ascBase;                    // empty: App Store Connect itself
        Defaults *defaults = nullptr;    // nullptr: Defaults::shared()
        const Clock *clock = nullptr;    // nullptr: Clock::system()
        Notifier *notifier = nullptr;    // nullptr: Notifier::shared()
    };

    LiveStatsRefresher(LiveStatsModel &model, Options options, QObject *parent = nullptr);
    ~LiveStatsRefresher() override;

    // The refresher of LiveStatsModel::shared(), on App Store Connect itself.
    static LiveStatsRefresher &shared();
    // Makes LiveStatsModel::shared().refresh() run the shared refresher.
    static void installShared();

    // Where the checks get the account's apps and the lists already read of
    // them (called at most once, after the sales, and only when a check runs);
    // none: one listing of the refresh's own.
    using AppsSource = std::function<QCoro::Task<LiveStatsChecks::Account>()>;
    // The dashboard passes its own app list and focus app's lists, so a page
    // load asks for each of them once, and reads for the screen in front
    // (`priority` foreground: its checks' walk goes on where a backfill
    // yields, LiveStatsChecks::Walk); the hourly timer's refresh is a backfill.
    QCoro::Task<> refresh(ASCCredentials credentials, AppsSource apps = {},
                          RequestAllowance::Priority priority = RequestAllowance::Priority::backfill);
    // The credentials were cleared or replaced: a run under way stops (its
    // requests end, its joiners are let go), and the live figures and the
    // shared sales cache of the old account go. What its checks have seen
    // stays, per account: news that arrives meanwhile is told on its return.
    void forgetAccount();
    // Keeps the live figures with the credentials of `store`, whatever screen
    // shows: the account's cached figures once its credentials are read, and
    // forgetAccount() at once when they are cleared or replaced.
    void followCredentials(CredentialsStore &store);
    bool isRefreshing() const { return m_running; }
    // A page visit within this long after a refresh of the same credentials
    // ended reuses its answers instead of asking for all of them again: the
    // hourly timer's refreshes keep them current.
    static constexpr qint64 visitReuseSeconds = 900;
    // How long a read of an app counts after a restart: App Store Connect's
    // allowance is an hour's, and so is the timer's refresh.
    static constexpr qint64 keptReadSeconds = LiveStatsModel::refreshInterval;
    // Whether `vendor` names a vendor number to read sales of; a blank one
    // reads nothing.
    static bool hasVendorNumber(const QString &vendor);
    // Whether a refresh of these credentials ended less than visitReuseSeconds
    // ago (by the refresher's clock) and no refresh runs now.
    bool refreshedRecently(const ASCCredentials &credentials) const;
    // Whether this run has asked for notification permission yet.
    bool hasRequestedNotifications() const { return m_hasRequestedNotifications; }
    // When a refresh of the same credentials and priority runs by itself
    // because the last one's checks didn't read every app and another may
    // read them then: the checks' walk paused to keep the hour's allowance for
    // the user's own requests (LiveStatsChecks::Walk; it reads the apps left
    // first), or App Store Connect asked the account to wait
    // (RateLimitWaits). Nothing while no such refresh is due.
    std::optional<QDateTime> pausedUntil() const { return m_pausedUntil; }
    // When the next refresh is, as the last checks that didn't read every app
    // said it (none after whole checks, or when only Settings or time helps):
    // the hourly timer's next firing, else a refresh of the refresher's own
    // an hour after those checks.
    std::optional<QDateTime> nextRefreshAt() const { return m_nextRefreshAt; }

Q_SIGNALS:
    void refreshFinished();

private:
    // What a run read for its checks, filled as it goes and published
    // (LiveStatsModel::checks) however it ends.
    struct ChecksReport {
        // Why the checks didn't run at all (no vendor number, both switched off),
        // and the Settings tab that fixes it.
        QString notRun;
        QString notRunTab;
        // The account's app list as the checks had it: listed (how many apps),
        // or why it wasn't.
        bool listed = false;
        int total = 0;
        QSet<QString> listedApps;   // their ids, when listed
        QString listingError;
        // The checks that ran; one that ended before its walk did (a refusal,
        // an error) read nothing, but the apps whose lists failed before it
        // ended, and why, are still said.
        LiveStatsChecks::Walk reviews;
        LiveStatsChecks::Walk versions;
        LiveStatsChecks::Walk *checking = nullptr;   // the one under way
        void endChecking() {
            if (!checking) return;
            LiveStatsChecks::Walk ended;
            ended.walked = true;
            ended.total = total;
            ended.failedApps = std::move(checking->failedApps);
            ended.failureOf = std::move(checking->failureOf);
            *checking = std::move(ended);
            checking = nullptr;
        }
        // Why the run stopped before its checks ended ("Couldn't load sales: …").
        QString stop;
        // The version-state check is switched off (submission notifications off).
        bool versionsOff = false;
    };
    // When each app the account lists now was last read by every check that
    // ran (refreshes of the account in use, by the refresher's clock): a
    // refresh that reads less than an earlier one (a backfill paused sooner, a
    // 429 inside the checks) still counts what is known, and says since when.
    using ReadTimes = QHash<QString, QDateTime>;
    // What the live figures say of a run's checks: whole when every check that
    // ran read every app listed; else how many apps are known (this run's
    // reads, and `known`'s of apps listed now), which weren't read and why,
    // the rest at `restAt` (a refresh of its own goes on then), else at the
    // next refresh (`nextRefresh`).
    static LiveStatsModel::Checks checksOf(const ChecksReport &report, const ReadTimes &known, const std::optional<QDateTime> &restAt,
                                           const QDateTime &nextRefresh, const QDateTime &now, const QTimeZone &zone);
    // The notifications that run the checks were switched: Home's word follows at once.
    void checkedKindsChanged();
    static QString notificationsOffText();
    // Adds what the run's checks read to m_known (apps no longer listed, and
    // those whose read failed now, leave it), and keeps it in the settings
    // (DashboardKeys::checkedAppsByAccount): what was read within
    // keptReadSeconds before a restart counts after it.
    void noteReads(const ChecksReport &report, const AccountRecord::Owner &owner, const QDateTime &now);
    ReadTimes keptReads(const QString &account, const QDateTime &now) const;
    // m_known, of the account of `owner` (taken from the settings when another account's was held).
    const ReadTimes &knownReads(const AccountRecord::Owner &owner, const QDateTime &now);
    void keepReads(const AccountRecord::Owner &owner, const QDateTime &now);

    QCoro::Task<> runRefresh(ASCCredentials credentials, AppsSource appsSource, RequestAllowance::Priority priority,
                             ChecksReport &report);
    // Publishes what the run's checks read and, when they didn't read every
    // app and a later moment may, has a refresh go on then.
    // `readNow`: the report is of a run that just ended (its reads are noted), not one said again.
    void publishChecks(const ChecksReport &report, const ASCCredentials &credentials, const ASCCredentials &asked,
                       RequestAllowance::Priority priority, bool readNow = true);
    void stopPause();
    // Posts unless the run's lease is revoked (its account gone, or the run
    // dropped) once the notification service has answered. Whether it was
    // shown and the lease still holds. `answered`, when given, runs once the
    // notification service has answered the authorization while the lease
    // holds, before anything is shown.
    QCoro::Task<bool> post(LiveNotifications::Content content, AccountLease lease, std::function<void()> answered = {});
    // The run under way writes nothing more, and those who joined it are let go.
    void dropRun();
    ASCService *makeService();
    Defaults &defaults() const;
    const Clock &clock() const;

    LiveStatsModel &m_model;
    Options m_options;
    ASCService *m_service;
    quint64 m_run = 0;                  // the run whose writes count; a newer number drops the older run
    bool m_running = false;
    ASCCredentials m_runCredentials;    // what the run under way was started with
    ASCCredentials m_lastCredentials;   // what the last run that ended was started with
    std::optional<QDateTime> m_lastEnded;
    AccountLease m_runLease;            // the run's: revoked with the credentials' lease or when the run is dropped
    bool m_hasRequestedNotifications = false;
    QString m_knownAccount;   // whose reads m_known holds
    ReadTimes m_known;
    std::optional<QDateTime> m_pausedUntil;
    ASCCredentials m_pausedCredentials;   // as the paused run was asked for
    RequestAllowance::Priority m_pausedPriority = RequestAllowance::Priority::backfill;
    QTimer *m_goOn;
    // The refresh an hour after checks that failed, while the hourly timer isn't armed.
    QTimer *m_nextTry;
    ASCCredentials m_nextTryCredentials;
    std::optional<QDateTime> m_nextRefreshAt;
    // The next try the last checks named, kept through a run of the same credentials.
    std::optional<QDateTime> m_nextNamed;
    // What the last published checks were made of, to say at once what a switched notification changes.
    std::optional<ChecksReport> m_lastReport;
    ASCCredentials m_lastReportCredentials;
    ASCCredentials m_lastReportAsked;
    RequestAllowance::Priority m_lastReportPriority = RequestAllowance::Priority::backfill;
    bool m_kindsChangedWhileRunning = false;
};
