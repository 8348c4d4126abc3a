#pragma once

#include "connect/ASCService.h"
#include "platform/Clock.h"
#include "ui/FailedAgainNote.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The submissions tracker's state: the developer's apps and the ten newest
// App Store versions of each (appsAtOnce apps' versions at a time), a loading
// flag and one status line. Main thread only; nothing throws. A refresh that
// another one has overtaken publishes nothing.
//
// Each app's versions are published as they arrive (versionsChanged), and
// until then the app is `checking`: an empty list says "no versions" only
// when it was read. A visit takes the versions read less than
// KeptAnswers::freshSeconds ago for the account (ASCService::keptVersions:
// Home's reads serve too, unless a write of the app made them stale); Refresh
// and Retry read every app anew. Once App Store Connect
// refuses a request for too many requests no further app is asked: the
// refusal is the status line, and the apps not read are `notChecked`.
//
// Versions shown stay shown: a reload keeps those of the apps still listed
// until their new answer replaces them, and an app the read doesn't reach
// (left for later, or not asked after a refusal) keeps what it showed, or
// else what was kept of it however long ago. Versions that come from an
// earlier read (a kept answer, or a read before this one) say when they were
// read (earlierRead); those this read got from App Store Connect don't.
//
// The apps' versions are the first read of the screen in front: a walk over
// every app that asks ASCService::walkTurn as `foreground` before each app not
// kept fresh, so another screen's backfill has left it room; once the hour's
// allowance is down to the reserve kept for the user's own requests it stops
// before App Store Connect refuses: the apps read stay, the others are
// `later`, the status line says how many this read settled (read, failed, or
// taken fresh from what was kept) and from when the others are
// (ASCService::walkPausedText), and at that time the model goes on by itself
// (goOn) with the apps left.
//
// A refresh asked while the status line showed a failure, that fails again
// after sending, says when (failedAgainNote) on the status line; so does the
// reason of each app whose versions failed before and failed again.
class LiveStatsModel;

class SubmissionsModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SubmissionsModel)
public:
    static constexpr int versionLimit = ASCService::keptVersionCount;
    // Apps whose versions are asked for at once.
    static constexpr int appsAtOnce = 4;
    // What the card of an app asked and refused for too many requests says.
    static QString refusedText() { return QStringLiteral("Asked, and refused for too many requests (see above)."); }
    static QString credentialsHint();   // "Add your App Store Connect API credentials in Settings (Ctrl+,)."

    explicit SubmissionsModel(QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(),
                              QObject *parent = nullptr);
    ~SubmissionsModel() override;
    // Where versions read anew are told (LiveStatsModel::noteRead); none: LiveStatsModel::shared().
    void setLiveStats(LiveStatsModel *live) { m_live = live; }

    const Clock &clock() const { return m_clock; }
    const QList<ASCApp> &apps() const { return m_apps; }
    // Where an app's versions stand: not arrived yet, read, failed (versionsFailure
    // says why), not asked once App Store Connect refused the pass, or left
    // for later to keep the hour's allowance for other screens (pausedUntil).
    enum class VersionsState { checking, read, failed, notChecked, later };
    VersionsState versionsState(const QString &appID) const { return m_states.value(appID, VersionsState::checking); }
    QString versionsFailure(const QString &appID) const { return m_failures.value(appID); }
    // The app's versions as App Store Connect listed them; empty until they were read.
    QList<AppStoreVersionInfo> versions(const QString &appID) const { return m_versionsByApp.value(appID); }
    // The app's versions couldn't be read (failed or not asked): its empty list says nothing about the app.
    bool versionsFailed(const QString &appID) const {
        const auto state = versionsState(appID);
        return state == VersionsState::failed || state == VersionsState::notChecked;
    }
    // When the versions shown of the app were read, when they come from an
    // earlier read than this one (a kept answer, or a read this one hasn't
    // replaced yet); none for versions this read got, or none shown.
    std::optional<QDateTime> earlierRead(const QString &appID) const;
    // When the versions shown of the app were read, by this read or an earlier one; none while none are shown.
    std::optional<QDateTime> readAt(const QString &appID) const;
    // Whether any card shows versions of an earlier read: then every card with versions says when they were read.
    bool showsEarlierRead() const;
    // What a card says of versions from an earlier read: "As read at 07:18",
    // "As read at 07:18 yesterday", "As read at 07:18 on 12 Dec" (in `zone`).
    static QString asReadText(const QDateTime &readAt, const QDateTime &now, const QTimeZone &zone);
    // Changes whenever the apps are listed anew (and every app is checking again) or cleared.
    quint64 listing() const { return m_listing; }
    // The versions of the apps read so far.
    const QHash<QString, QList<AppStoreVersionInfo>> &versionsByApp() const { return m_versionsByApp; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> status() const { return m_status; }
    // The status is the failure of the app list, or the refusal that stopped
    // reading versions: the screen offers to try again.
    bool loadFailed() const { return m_loadFailed; }

    // A visit takes the app list and versions read a moment ago by any screen
    // (ASCService::listAppsReusing, KeptAnswers); `readAnew` (Refresh, Retry)
    // asks for them again.
    QCoro::Task<> refresh(ASCCredentials credentials, bool readAnew = false);
    // Forgets the apps, versions and status of the credentials in use; a refresh under way publishes nothing.
    void clear();
    // When the walk paused for the hour's allowance goes on by itself; nothing while it isn't paused.
    std::optional<QDateTime> pausedUntil() const { return m_pausedUntil; }
    // Reads the versions of the apps left for later (the pause's timer calls it
    // at pausedUntil), unless a refresh, clear or other credentials came since.
    QCoro::Task<> goOn();

Q_SIGNALS:
    // The apps, loading flag or status.
    void changed();
    // One app's versions arrived (or failed).
    void versionsChanged(const QString &appID);

private:
    // Reads the versions of `apps` (of m_apps), kept ones unless `readAnew`,
    // walking within the hour's allowance; then says how the walk ended.
    QCoro::Task<> readVersions(ASCCredentials credentials, QList<ASCApp> apps, bool readAnew, int generation,
                               QHash<QString, FailedAgain> versionsAgain);
    void stopPause();
    void followApps(const QList<ASCApp> &apps);
    void publish(const QString &appID, VersionsState state, QList<AppStoreVersionInfo> versions, QString failure = {});
    // The app's versions read at `readAt` by an earlier read: shown, marked with that time.
    void publishEarlier(const QString &appID, VersionsState state, QList<AppStoreVersionInfo> versions, const QDateTime &readAt);
    // The app isn't settled by this read (`later` or `notChecked`): it keeps
    // the versions it showed, else those kept of it however long ago.
    void leaveUnread(const QString &appID, VersionsState state, const ASCCredentials &credentials);

    const Clock &m_clock;
    LiveStatsModel *m_live = nullptr;
    std::unique_ptr<ASCService> m_service;
    QList<ASCApp> m_apps;
    // The account whose list m_apps is: a newer read of the same apps is followed.
    std::optional<ASCCredentials> m_listedFor;
    QHash<QString, QList<AppStoreVersionInfo>> m_versionsByApp;
    QHash<QString, QDateTime> m_readAt;   // when the versions shown were read
    QSet<QString> m_earlier;              // apps whose versions shown come from an earlier read
    QHash<QString, VersionsState> m_states;
    QHash<QString, QString> m_failures;
    bool m_isLoading = false;
    std::optional<QString> m_status;
    bool m_loadFailed = false;
    FailedAgain m_failedAgain;   // the status line's
    int m_generation = 0;
    quint64 m_listing = 0;
    std::optional<QDateTime> m_pausedUntil;
    ASCCredentials m_pausedCredentials;   // what the paused walk reads with
    QTimer *m_goOn;
};
