#pragma once

#include "connect/ASCRecords.h"

#include "connect/ASCCredentials.h"
#include "connect/ASCError.h"

#include <QDateTime>
#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class Defaults;
class QTimer;

// Today's downloads and the average of the days before, and the counters of
// unseen news behind the menu-bar badge: new reviews, version state changes
// and rank changes. Every assignment of a counter rewrites the badge keys
// UIKeys::menuBarUnreadCount (the sum) and UIKeys::menuBarHasUnread (the sum
// is above 0), also when the value stays the same. What an earlier run left
// unread (the two keys as it wrote them) is read at construction and stays
// in the sum until markAllSeen: news the user hasn't looked at stays unread
// across a restart. One shared instance lives for the whole run.
//
// The refresh itself (sales, reviews, version states, notifications) is the
// dashboard module's: it installs it with setRefreshEngine() at start-up, so
// every caller here (the dashboard, the tray panel, the hourly timer) goes
// through the same single-flight refresh.
class LiveStatsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int rankChangeCount READ rankChangeCount WRITE setRankChangeCount NOTIFY rankChangeCountChanged)
    Q_PROPERTY(int newReviewCount READ newReviewCount WRITE setNewReviewCount NOTIFY newReviewCountChanged)
    Q_PROPERTY(int stateChangeCount READ stateChangeCount WRITE setStateChangeCount NOTIFY stateChangeCountChanged)
    Q_PROPERTY(qint64 todaysDownloads READ todaysDownloads NOTIFY salesChanged)
    Q_PROPERTY(double avg7DayDownloads READ avg7DayDownloads NOTIFY salesChanged)
public:
    static constexpr int refreshInterval = 3600;   // seconds between the timer's refreshes

    explicit LiveStatsModel(Defaults *defaults = nullptr, QObject *parent = nullptr);   // nullptr: Defaults::shared()
    static LiveStatsModel &shared();

    int rankChangeCount() const { return m_rankChanges; }
    int newReviewCount() const { return m_newReviews; }
    int stateChangeCount() const { return m_stateChanges; }
    void setRankChangeCount(int count);
    void setNewReviewCount(int count);
    void setStateChangeCount(int count);
    void addRankChanges(int count) { setRankChangeCount(m_rankChanges + count); }
    // What an earlier run left unread, of no kind this run knows (0: nothing,
    // or only the dot, carriedUnread() then says so).
    qint64 carriedUnreadCount() const { return m_carriedCount; }
    bool carriedUnread() const { return m_carried; }
    // The badge's sum: the three counters and what an earlier run left unread.
    qint64 unreadCount() const { return qint64(m_newReviews) + m_stateChanges + m_rankChanges + m_carriedCount; }
    bool hasUnread() const { return m_newReviews > 0 || m_stateChanges > 0 || m_rankChanges > 0 || m_carried; }

    // Writes the badge keys from the three counters.
    void syncMenuBarBadge();
    // Zeroes the three counters and what an earlier run left unread, and
    // rewrites the badge keys; what the checks recorded as seen stays seen.
    void markAllSeen();
    // The credentials were cleared or replaced: the figures, their error, what
    // the checks read and the review and version counters of the old
    // account go (rank changes stay: keywords are no account's).
    void forgetAccount();

    using RefreshEngine = std::function<QCoro::Task<>(ASCCredentials)>;
    void setRefreshEngine(RefreshEngine engine) { m_engine = std::move(engine); }
    // Runs the installed refresh; nothing without one. Never throws.
    QCoro::Task<> refresh(ASCCredentials credentials);

    // Downloads of the newest day of the sales series and the mean of up to
    // seven series days before it (0 without any).
    qint64 todaysDownloads() const { return m_todaysDownloads; }
    double avg7DayDownloads() const { return m_avg7DayDownloads; }
    // The most downloads of one series day before the newest (0 without any):
    // the best day already seen, whatever today brings.
    qint64 highestEarlierDownloads() const { return m_highestEarlierDownloads; }
    std::optional<QDateTime> lastUpdated() const { return m_lastUpdated; }
    // (today − average) ÷ average × 100, truncated; nothing without an average above 0.
    std::optional<qint64> percentVsAverage() const;
    // Recomputes the figures from a sales series (an empty one changes nothing)
    // and writes UIKeys::menuBarTodayCount.
    void applySalesPoints(const QList<SalesPoint> &points);
    void setLastUpdated(const QDateTime &date);
    // Why the last sales refresh failed ("Couldn't load sales: …"); none after
    // one that succeeded. Without lastUpdated() the figures were never read,
    // and today's 0 means nothing.
    std::optional<QString> salesError() const { return m_salesError; }
    // A failure of ours (no refusal of the reports), or none.
    void setSalesError(std::optional<QString> error);
    // App Store Connect's failure of the sales fetch: its text, and what mends it.
    void setSalesError(const ASCError &error);

    // What mends a report App Store Connect refused (HTTP 403), decided by the
    // answer's status and code, never by its words. `none`: another failure,
    // which a Retry may get past. `settings`: the Vendor Number isn't the
    // account's, or the key may not read Sales and Trends; a Retry sends the
    // same again, Settings mends it (vendorNumberTab()). `agreement`: an
    // agreement is missing or has expired; it is accepted in App Store
    // Connect, neither Settings nor a Retry mends it.
    enum class ReportRefusal { none, settings, agreement };
    Q_ENUM(ReportRefusal)
    static ReportRefusal refusalOf(const ASCError &error);
    // What to do then, and where ("" for none).
    static QString refusalText(ReportRefusal refusal);
    static QString vendorNumberRefusedText();
    static QString agreementMissingText();
    static QString vendorNumberTab() { return QStringLiteral("App Store Connect"); }
    // What mends the last sales failure (none without one).
    ReportRefusal salesRefusal() const { return m_salesError ? m_salesRefusal : ReportRefusal::none; }
    // The sales failure only Settings mends, or none.
    bool salesNeedSettings() const { return salesRefusal() == ReportRefusal::settings; }

    // What the last refresh's review and version checks read of the account,
    // whichever way the refresh ended (published once it ends; none until a
    // refresh of the account in use has ended). Only a refresh whose checks
    // read every app the account lists is `whole`: nothing else stands for
    // an all-clear. Otherwise `text` says which apps weren't read, why, and
    // when Tolvaren tries again ("Checked 3 of 5 apps; the rest at the next
    // refresh. Couldn't read Two and Four: …", "Couldn't check your apps;
    // Tolvaren tries again at 12:52. Couldn't load sales: …").
    struct Checks {
        bool whole = false;
        // Apps every check that ran read, of the `total` the account lists
        // (none: its list wasn't read).
        int checked = 0;
        std::optional<int> total;
        // Apps the version-state check read itself (none: it didn't run):
        // what the submissions tile speaks for.
        std::optional<int> versionsChecked;
        QString text;
        // When only Settings helps (no Vendor Number, both notifications that
        // run the checks off), the Settings tab that fixes it ("App Store
        // Connect", "Notifications"): no Retry is offered. Empty otherwise.
        QString fixInSettings;
        // Of `checked`, the apps this refresh read itself (the rest were read earlier).
        int readNow = 0;
        // When only time helps (the hour's allowance used up, a wait App
        // Store Connect asked for): when a refresh goes on by itself, which
        // `text` names. A Retry before then can't read more: none is offered.
        std::optional<QDateTime> triesAgainAt;
        // The version-state check was off (submission notifications off):
        // no app's state was read, whatever `checked` counts.
        bool versionsOff = false;
        // Whether the review check went over the apps, and the apps this refresh read with every
        // check that ran: a list held of an app outside them is an earlier read's.
        bool reviewsWalked = false;
        QSet<QString> readNowApps;
        // Of each fact apart, the apps whose list this refresh read (an app whose reviews failed may
        // still have had its versions read), and when: a list held of an app outside them keeps the
        // time of its own last read.
        QSet<QString> reviewsReadApps;
        QSet<QString> versionsReadApps;
        std::optional<QDateTime> readAt;
        // Not whole, yet every app listed was read (some by an earlier refresh within the hour,
        // which `text` says) and nothing failed: no failure to tell.
        bool everyAppRead = false;
        bool operator==(const Checks &) const = default;
        // Whether the version-state check read every app the account lists.
        bool versionsWhole() const { return total && versionsChecked && *versionsChecked >= *total; }
        // Whether a full read of the account stands at `now`: whole checks ended less than
        // `seconds` before it.
        bool readWholeWithin(const QDateTime &now, qint64 seconds) const {
            return whole && readAt && *readAt <= now && readAt->secsTo(now) < seconds;
        }
    };
    const std::optional<Checks> &checks() const { return m_checks; }
    void setChecks(std::optional<Checks> checks);
    // Whether a refresh of the account in use runs now: what checks() says
    // is the previous refresh's until it ends (checksChanged either way).
    bool checksRunning() const { return m_checksRunning; }
    void setChecksRunning(bool running);

    // "Refresh now" asks for the sales anew: the next refresh reads them even
    // when today's are cached already (a day's report may come later in the day).
    void askSalesAnew() { m_salesAnew = true; }
    bool salesAnewAsked() const { return m_salesAnew; }
    // Whether a refresh was asked to read the sales anew; the asking is used up.
    bool takeSalesAnew() { return std::exchange(m_salesAnew, false); }

    // What a screen read anew of an app (the Reviews screen its list, Submissions
    // its versions): every surface showing the same figure reads it again at
    // once, taking the answer just read (newerRead).
    enum class Fact { reviews, versions };
    Q_ENUM(Fact)
    void noteRead(Fact fact, const QString &appID) { Q_EMIT newerRead(fact, appID); }

    // Replaces any earlier refresh timer by one that refreshes every
    // refreshInterval seconds with the credentials `credentials` gives at that
    // moment (so a change in Settings reaches the next firing); the hour starts
    // anew at each call. It doesn't refresh at once, and nothing stops it.
    using CredentialsSource = std::function<ASCCredentials()>;
    void startTimer(CredentialsSource credentials);
    bool hasTimer() const { return m_timer != nullptr; }
    // When the timer refreshes next (none while it isn't armed).
    std::optional<QDateTime> nextTimedRefresh(const QDateTime &now) const;

Q_SIGNALS:
    void rankChangeCountChanged();
    void newReviewCountChanged();
    void stateChangeCountChanged();
    void salesChanged();
    void checksChanged();
    void newerRead(LiveStatsModel::Fact fact, const QString &appID);
    // The badge's sum or dot changed (a counter, or what an earlier run left unread).
    void unreadChanged();

private:
    Defaults &defaults() const;

    Defaults *m_defaults;
    int m_rankChanges = 0;
    int m_newReviews = 0;
    int m_stateChanges = 0;
    bool m_carried = false;
    qint64 m_carriedCount = 0;
    qint64 m_todaysDownloads = 0;
    double m_avg7DayDownloads = 0;
    qint64 m_highestEarlierDownloads = 0;
    std::optional<QDateTime> m_lastUpdated;
    std::optional<QString> m_salesError;
    ReportRefusal m_salesRefusal = ReportRefusal::none;
    std::optional<Checks> m_checks;
    bool m_checksRunning = false;
    bool m_salesAnew = false;
    QTimer *m_timer = nullptr;
    RefreshEngine m_engine;
};
