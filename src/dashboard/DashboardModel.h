#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"
#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "platform/Clock.h"
#include "ui/AccountRecord.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ASCError;
class Defaults;
class QTimer;

// The colours a pinned suggestion can carry, stored by name.
enum class SuggestionTint { yellow, orange, blue, purple, green, indigo, red };

// The suggestion of the day as it is pinned in the defaults.
struct CachedSuggestion {
    QString dayKey;   // "yyyy-MM-dd", the local day it was chosen for
    QString icon;
    QString tint;     // a name of SuggestionTint
    QString title;
    QString action;   // the raw value of the tool its button opens
    bool operator==(const CachedSuggestion &) const = default;

    // The tint a stored name stands for; none (shown in the accent colour)
    // for a name outside the table.
    static std::optional<SuggestionTint> tintColor(const QString &name);
    static QString tintName(SuggestionTint tint);

    QJsonObject toJson() const;
    // Nothing unless all five members are strings.
    static std::optional<CachedSuggestion> fromJson(const QJsonValue &value);
};

// The home dashboard's screen model: the developer's apps, the focus app's
// newest versions and reviews and the figures derived from them, the personal
// best and the two small records kept in the defaults (the previous visit
// and the suggestion pinned for the day).
class DashboardModel : public QObject {
    Q_OBJECT
public:
    static constexpr int versionLimit = ASCService::keptVersionCount;
    // The focus app's reviews are read back to the start of the week (pages
    // of 200, newest first), but no further than this many: a busier week is
    // shown as its newest reviews (weekCut()).
    static constexpr int weekReviewLimit = 1000;
    // A page load reuses the focus app's versions and review pages read this
    // long ago or less (by any model of the same App Store Connect and
    // account: KeptAnswers, which a write of the app makes forget them).
    static constexpr qint64 detailsFreshSeconds = KeptAnswers::freshSeconds;

    struct Options {
        QUrl ascBase;                        // empty: App Store Connect itself
        Defaults *defaults = nullptr;        // nullptr: Defaults::shared()
        const Clock *clock = nullptr;        // nullptr: Clock::system()
    };

    explicit DashboardModel(QObject *parent = nullptr);
    explicit DashboardModel(Options options, QObject *parent = nullptr);
    ~DashboardModel() override;

    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<QString> selectedAppID() const { return m_selectedAppID; }
    // The focus-app picker sets it, then runs loadDetails.
    void setSelectedAppID(std::optional<QString> appID);
    const QList<AppStoreVersionInfo> &versions() const { return m_versions; }
    // Newest first: the week's reviews, and the rest of the last page read.
    const QList<CustomerReview> &reviews() const { return m_reviews; }
    // Whether the week holds more reviews than were read (weekReviewLimit):
    // the week's figures then count the newest reviews only.
    bool weekCut() const { return m_weekCut; }
    bool isNewPersonalBest() const { return m_isNewPersonalBest; }
    // Whether that list couldn't be read (it is then empty): the last details
    // load failed to read it, or the app list failed before any details
    // arrived. Screens then say so instead of showing an empty account.
    bool versionsFailed() const { return m_versionsFailed; }
    bool reviewsFailed() const { return m_reviewsFailed; }
    // The description of the last app list failure; none once a list arrived.
    // A wait App Store Connect asked for is said as asked until it ends
    // (appsChanged, detailsChanged and waitEnded then): after it, that it is
    // over. So are the focus app's lists that failed for such a wait.
    std::optional<QString> appsError() const;
    // Whether the app list failed for a wait App Store Connect asked for that
    // isn't over: only time helps, and appsError() says until when.
    bool appsWaitHolds() const { return m_appsError && holds(m_appsWaitEnds); }
    // Why the focus app's reviews (versions) couldn't be read: the app list's
    // failure when that stopped them, else their own; empty unless failed.
    QString reviewsError() const { return m_reviewsFailed ? appsError().value_or(said(m_reviewsError, m_reviewsWaitEnds)) : QString(); }
    QString versionsError() const { return m_versionsFailed ? appsError().value_or(said(m_versionsError, m_versionsWaitEnds)) : QString(); }
    // Whether the failure reviewsError() (versionsError()) says is a wait App
    // Store Connect asked for that isn't over: a Retry would send nothing.
    bool reviewsWaitHolds() const { return m_reviewsFailed && (m_appsError ? appsWaitHolds() : holds(m_reviewsWaitEnds)); }
    bool versionsWaitHolds() const { return m_versionsFailed && (m_appsError ? appsWaitHolds() : holds(m_versionsWaitEnds)); }
    // Whether the app list was read (the focus app's details may still be on their way).
    bool appsListed() const { return m_appsListed; }
    // Whether the focus app's versions and reviews are known: read, failed to
    // read, or there is no app. Until then the screen is loading, not quiet.
    bool detailsKnown() const { return m_hasDetails || m_versionsFailed || m_reviewsFailed || (m_appsListed && !m_selectedAppID); }
    // Whether the account was read whole: the app list, and the focus app's
    // versions and reviews when there is one, all arrived (kept from an
    // earlier load or fresh). Only then may what the page derives from them
    // be pinned for the day.
    bool detailsRead() const {
        return !m_versionsFailed && !m_reviewsFailed && (m_hasDetails || (m_appsListed && !m_selectedAppID));
    }
    // The focus app's lists shown come from an earlier read than the latest
    // refresh, which couldn't read them (its app list failed): when each was
    // read, none while the latest read of it stands (or it failed, or there is
    // none). Every card showing them says that time; none gives an all-clear.
    std::optional<QDateTime> versionsAsOf() const { return m_versionsKept && !m_versionsFailed ? m_versionsReadAt : std::nullopt; }
    std::optional<QDateTime> reviewsAsOf() const { return m_reviewsKept && !m_reviewsFailed ? m_reviewsReadAt : std::nullopt; }
    // The earlier of the two, or none when neither is kept.
    std::optional<QDateTime> detailsAsOf() const;
    bool detailsKept() const { return detailsAsOf().has_value(); }
    // A newer refresh than this model's load (the tray's, the timer's) couldn't
    // read the account's app list: the lists held are from an earlier read
    // until the next load publishes. Nothing without lists held.
    void keepDetailsAsEarlier();
    // A newer refresh read the focus app again and found no news (its checks
    // would have told it): the lists it read (`versions`, `reviews`: those its
    // checks read of the app) stand again, read at `readAt` (kept from then
    // on should a later refresh not read them); the others stay an earlier read's.
    void confirmDetails(bool versions = true, bool reviews = true, std::optional<QDateTime> readAt = std::nullopt);
    // "as of 18:05", "as of 18:05 yesterday", "as of 18:05 on 12 Dec" in the clock's zone.
    QString asOfText(const QDateTime &readAt) const;
    // "as of 18:05", "as of 18:05 yesterday", "as of 18:05 on 3 Dec": one wording of an earlier read for Home and the tray.
    static QString asOfText(const QDateTime &readAt, const QDateTime &now, const QTimeZone &zone);

    // Whether a load of the apps or the focus app's lists is under way.
    bool isLoading() const { return m_loading > 0; }
    // Counts the focus app's lists published (read, reused or failed): a
    // caller that notes it before a load tells whether the lists held after
    // it came from that load or from an earlier one.
    quint64 detailsPublished() const { return m_detailsPublished; }
    // When the latest load ended in a failure (the app list, the versions or
    // the reviews); none while the last load of each succeeded.
    std::optional<QDateTime> lastFailureAt() const { return m_lastFailureAt; }
    // Whether that failure was of a request that went out; not when each
    // failed read was refused before it was sent (an asked wait not over):
    // a Retry that ends so tried nothing and failed nothing again.
    bool lastFailureSent() const { return m_lastFailureSent; }

    // Lists the apps (nothing happens without complete credentials), keeps the
    // focus app when it is still listed, else takes the first, then loads its
    // details. A failed list keeps the apps, focus and details there are; with
    // no details yet, both lists count as failed.
    // `reuseFresh`: an app list another screen read a moment ago serves
    // (ASCService::listAppsReusing); else the list is asked for.
    // The focus app's details then reuse fresh ones too (detailsFreshSeconds).
    QCoro::Task<> loadApps(ASCCredentials credentials, bool reuseFresh = false);
    // The focus app's versions and the week's reviews, both asked for at
    // once; a failed one becomes an empty list. Answers that arrive after the
    // focus moved to another app are dropped. `reuseFresh`: details read
    // less than detailsFreshSeconds ago serve instead.
    QCoro::Task<> loadDetails(ASCCredentials credentials, bool reuseFresh = false);
    // Forgets the apps, focus, details and failures of the credentials in use
    // (the kept details of every account too); loads under way publish nothing.
    void clear();
    // Forgets the details kept for reuse (every kept answer of App Store Connect).
    static void forgetKeptDetails();
    // The start of the week the review figures count: seven calendar days
    // before now in local time; the distant past where that has no date.
    QDateTime weekStart() const;
    // Whose apps, versions and reviews the model holds: the credentials of
    // the load they came from (their account and lease); no account after
    // clear(). A load for other credentials drops the details held first, so
    // nothing of one account is ever read as another's.
    const AccountRecord::Owner &loadedFor() const { return m_loadedFor; }
    // Whether what the model holds may be read as the account's now: loaded
    // for an account whose lease holds.
    bool holdsCurrentAccount() const { return !m_loadedFor.account.isEmpty() && m_loadedFor.lease.isLive(); }

    int inReviewCount() const;
    int waitingForReviewCount() const;
    int rejectedCount() const;
    // The first version in review, waiting or pending release; else the first.
    std::optional<AppStoreVersionInfo> activeVersion() const;
    // Reviews created at or after seven calendar days before now.
    QList<CustomerReview> recentReviews() const;
    QList<CustomerReview> reviewsNeedingReply() const;
    // Mean of the recent ratings above 0; 0 without any.
    double averageRecentRating() const;

    // Raises the account's stored best (ASCCredentials::accountID) to the
    // highest day loaded before today (`highestEarlierDay`), then to today's
    // count (at least 1) when that beats it; only a beaten best makes today a
    // new one. Nothing without an account. The first account checked takes
    // over the one best kept before bests were per account.
    // Written through AccountRecord: nothing once the owner's lease is revoked.
    void checkPersonalBest(const AccountRecord::Owner &owner, qint64 todaysDownloads, qint64 highestEarlierDay = 0);
    // The account's stored best (until an account takes it over, the one
    // kept before); 0 without an account.
    qint64 personalBest(const QString &account) const;
    // What today is judged against, by the downloads card and the suggestion
    // alike: the stored best, or the highest day loaded before today when
    // that is higher (the check then stores it). 0 without an account.
    qint64 bestSeen(const QString &account, qint64 highestEarlierDay) const;

    std::optional<QDateTime> lastSeenAt() const;
    void setLastSeenAt(const std::optional<QDateTime> &date);

    // Today's pinned suggestion belongs to the account it was chosen for
    // (ASCCredentials::accountID): another account's reads as none.
    std::optional<CachedSuggestion> cachedSuggestion(const QString &dayKey, const QString &account) const;
    // Pins it for the owner, through AccountRecord (nothing once its lease is revoked).
    void saveSuggestion(const CachedSuggestion &suggestion, const AccountRecord::Owner &owner);

    const Clock &clock() const;
    Defaults &defaults() const;

Q_SIGNALS:
    void appsChanged();
    void detailsChanged();
    void loadingChanged();
    void personalBestChanged();
    // A wait App Store Connect asked for, which a failure held here names, has ended.
    void waitEnded();

private:
    // What the focus app's details load read of one list: the list, or why it failed.
    template <class T>
    struct Read {
        std::optional<T> value;
        QString error;
        std::optional<QDateTime> waitEnds;   // of the wait the failure names, when it is one
    };
    void publishDetails(Read<QList<AppStoreVersionInfo>> versions, Read<QList<CustomerReview>> reviews, bool weekCut, bool failureSent);
    // Counts a load as under way until the returned handle goes.
    std::shared_ptr<void> beginLoad();
    // The end of the wait App Store Connect asked of the account, when a failure was a refusal
    // for too many requests (`rateLimited`) and the wait it asked for is longer than a request waits.
    std::optional<QDateTime> askedWaitOf(bool rateLimited, const ASCCredentials &credentials) const;
    bool holds(const std::optional<QDateTime> &waitEnds) const { return waitEnds && clock().now() < *waitEnds; }
    // A failure's description, or, once the wait it names has ended, that it is over.
    QString said(const QString &error, const std::optional<QDateTime> &waitEnds) const;
    // Has the model say so when the soonest of the waits its failures name ends.
    void armWaitOver();

    Options m_options;
    ASCService *m_service;
    AccountRecord::Owner m_loadedFor = AccountRecord::Owner::nobody();
    std::optional<ASCCredentials> m_listedWith;   // of the last list read: whose newer lists the picker follows
    QList<ASCApp> m_apps;
    std::optional<QString> m_selectedAppID;
    QList<AppStoreVersionInfo> m_versions;
    QList<CustomerReview> m_reviews;
    bool m_isNewPersonalBest = false;
    bool m_versionsFailed = false;
    bool m_reviewsFailed = false;
    bool m_hasDetails = false;
    bool m_appsListed = false;
    bool m_weekCut = false;
    int m_generation = 0;
    int m_loading = 0;
    quint64 m_detailsPublished = 0;
    std::optional<QDateTime> m_lastFailureAt;
    bool m_lastFailureSent = false;
    std::optional<QString> m_appsError;
    std::optional<QDateTime> m_appsWaitEnds;   // of the wait the app list's failure names, when it is one
    QTimer *m_waitOver = nullptr;
    QString m_versionsError;
    QString m_reviewsError;
    std::optional<QDateTime> m_versionsWaitEnds;   // of the wait their failure names, when it is one
    std::optional<QDateTime> m_reviewsWaitEnds;
    // When the focus app's lists held were read, and whether a later refresh failed to read them again.
    std::optional<QDateTime> m_versionsReadAt;
    std::optional<QDateTime> m_reviewsReadAt;
    bool m_versionsKept = false;
    bool m_reviewsKept = false;
};
