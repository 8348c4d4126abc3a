#pragma once

#include "search/BackgroundActivity.h"
#include "search/CancelToken.h"
#include "search/iTunesSearchService.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "store/ObjectStore.h"
#include "store/KeywordRankSnapshot.h"
#include "store/SavedKeyword.h"

class Clock;
class Defaults;
class LiveStatsModel;
class Notifier;

// One move of a saved keyword's rank that is worth telling: positions are
// 1-based places among the first 50 results, 0 when the app was not among
// them; delta > 0 means the app climbed.
struct RankChange {
    QString term;
    QString country;
    int fromPosition = 0;
    int toPosition = 0;
    int delta = 0;

    // "▲ habit tracker (US) #12 → #8"; a position of 0 reads "—".
    QString summary() const;

    // The change rule: 0 counts as 51; a move of 3 places or more, or into or
    // out of the top 10, is a change.
    static std::optional<RankChange> detect(const QString &term, const QString &country, int previous, int current);
    bool operator==(const RankChange &) const = default;
};

// What one ranking pass did.
struct RankPassOutcome {
    int keywords = 0;        // saved keywords walked
    int searchFailures = 0;  // keywords whose search failed and were skipped
    int ranked = 0;          // keywords whose app was among the first 50
    int outside = 0;         // keywords whose app was not
    int changes = 0;
    QList<RankChange> changeList;
    int checked = 0;         // keywords asked about before the pass ended (all of them unless it stopped early)
    bool saved = false;      // the pass's snapshots are in the store
    bool recorded = false;   // SearchKeys::rankLastRunAt written
    bool stopped = false;    // stopped before its end: by the user, or by switching the daily refresh off
    bool throttled = false;  // the store kept answering "slow down" (429) and the pass gave up
    bool unreachable = false;  // the store couldn't be reached (no network, host not found, refused): the pass ended there
    QString failure;         // why the run was not recorded (empty when it was, or when nothing ran)
    QString bundleID;        // the tracked app it ranked
    QStringList unchecked;   // composite keys of the keywords whose search failed or that went unasked after the
                             // store couldn't be reached: their latest rank is an earlier one
};

// How far the running pass is.
struct RankProgress {
    int checked = 0;
    int total = 0;
    std::optional<QDateTime> waitingUntil;   // backing off after the store asked to slow down

    // "Checked 212 of 600" (digits grouped as the locale groups them), with the wait when there is one.
    QString text(const QDateTime &now) const;
};

// A rank pass asked for from a screen: its store, the keywords it shows
// (newest first), the tracked app as the screen read it and where the store
// search goes.
struct RankPassRequest {
    ObjectStore *store = nullptr;
    QList<SavedKeyword> keywords;
    QString bundleID;
    QUrl searchBase;
    QUrl hintsBase;
};

// Tracks where the developer's own app ranks in the store search for every
// saved keyword. About once a day while the app runs (and once at launch when
// the last run is over a day old) a pass searches each keyword in its
// storefront, stores a KeywordRankSnapshot per keyword, counts the moves that
// matter, adds them to the menu-bar badge and posts one notification.
//
// Every rank pass of the app runs here, the daily one and the research
// screen's "Refresh ranks now" alike, one at a time: a pass asked for while one
// runs joins it and answers its outcome, so no keyword is ranked twice at
// once. A pass that a scheduled refresh started or joined records the run,
// counts the changes and notifies; a pass that only screens asked for stores
// its snapshots and nothing else. A pass that reached no answer at all (every
// search failed) or could not store its snapshots is not recorded as a run, so
// the next launch catches up, and it notifies nothing.
//
// A search that finds the store unreachable (no network, host not found,
// connection refused) ends the pass: no later keyword is asked for, each of
// them counts as not checked and keeps its earlier rank, the ranks measured
// before are stored, and the run is not recorded. A store that was reached but
// answered slowly or with an error fails that one keyword only.
class KeywordRankScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr auto kActivityIdentifier = "com.ulmora.Tolvaren.RankRefresh";
    static constexpr qint64 kIntervalSeconds = 86'400;
    static constexpr qint64 kToleranceSeconds = 21'600;
    static constexpr qint64 kDefaultBackOffSeconds = 30;
    static constexpr qint64 kMaxBackOffSeconds = 300;
    static constexpr int kMaxBackOffs = 3;
    static const QString kThrottledText;
    static const QString kUnreachableText;
    static const QString kStoreClosedText;   // the store went away during the pass: nothing more is written

    static KeywordRankScheduler &shared();

    // Collaborators default to the shared instances (nullptr); tests pass their own.
    explicit KeywordRankScheduler(Defaults *defaults = nullptr, Notifier *notifier = nullptr, const Clock *clock = nullptr,
                                  LiveStatsModel *liveStats = nullptr, QObject *parent = nullptr);
    ~KeywordRankScheduler() override;

    // The store every pass reads and writes; held weakly.
    void setContainer(ObjectStore *store);
    ObjectStore *container() const { return m_container.data(); }
    // Where the passes' store search goes (tests point it at a fake host).
    void setSearchHosts(QUrl searchBase, QUrl hintsBase);
    // Whose word on the network the passes' searches wait for (none: the
    // system's) and their limits (tests: a fake network and shorter waits).
    void setSearchNetwork(NetworkReachability *reachability, iTunesSearchService::Limits limits);

    bool autoRefresh() const;
    void setAutoRefresh(bool on);
    // (Re)registers the daily activity.
    void start();
    BackgroundActivity *activity() const { return m_activity.get(); }
    std::optional<QDateTime> lastRunAt() const;
    int lastChangeCount() const;
    // How many keywords the recorded run couldn't check; kept with the run, so a later launch says it too.
    int lastUncheckedCount() const;
    // Why the latest pass (of any screen, or the daily one) failed; empty when it didn't. Kept across launches.
    QString lastAttemptFailure() const;
    // The last-run line of the research screen: "Last run 1 minute ago · 0 changes", then what
    // happened since that run ("· latest attempt failed", "· 30 not checked", "· partial: 1,000 of
    // 2,027 keywords" for a pass stopped after it); each is kept across launches.
    QString lastRunLine(const QDateTime &now) const;

    bool isRefreshing() const { return m_refreshing; }
    // How far the running pass is (all zero while none runs).
    RankProgress progress() const { return m_progress; }
    QString progressText() const;
    // Stops the running pass: the search under way is aborted, the ranks
    // measured so far are stored and the run is not recorded.
    void stop();
    // The app quits (its event loop has ended, so a running pass never
    // resumes): as stop(), but the ranks measured so far are written now, on
    // this thread, before it returns, and the pass is kept as partial.
    void keepMeasuredBeforeQuit();
    // The outcome of the last pass that ended in this run of the app.
    std::optional<RankPassOutcome> lastOutcome() const { return m_lastOutcome; }

    // One full ranking pass of every saved keyword in the container, recorded
    // as the daily run; answers the number of rank changes.
    QCoro::Task<int> refresh();
    // A pass over a screen's keywords, or the running pass when there is one.
    QCoro::Task<RankPassOutcome> rankNow(RankPassRequest request);
    // The outcome of the running pass once it ends, without joining it (an empty outcome when none runs).
    QCoro::Task<RankPassOutcome> runningPass();
    // Posts the rank-change notification (nothing for an empty list).
    QCoro::Task<> notify(QList<RankChange> changes);

    // Stores measured ranks and marks through a connection of its own beside the store at `path`,
    // in short steps, on the calling thread.
    static std::optional<StoreError> storeRanks(const QString &path, QList<KeywordRankSnapshot> taken, QList<KeywordRankSnapshot> marked);
    // Stores a pass's measured ranks and its "not refreshed" marks in one
    // transaction, on a worker thread through a connection of its own (its
    // insert and commit of 2,000 keywords held the UI thread for 36–45 ms), then tells the
    // store's listeners, as a write of the store itself would. Its worker runs
    // it under the name kWritingRanksJob (OffThread::setWorkStarts).
    static constexpr auto kWritingRanksJob = "writing a pass's ranks";
    static QCoro::Task<std::optional<StoreError>> writeRanks(QPointer<ObjectStore> store, QList<KeywordRankSnapshot> taken,
                                                             QList<KeywordRankSnapshot> marked);

    // Title and body of the notification for a non-empty list.
    static std::pair<QString, QString> notificationText(const QList<RankChange> &changes);

Q_SIGNALS:
    void activityChanged();
    void refreshingChanged();
    void progressChanged();
    // A pass ended (recorded or not); lastOutcome() holds it. The screens re-read the last run.
    void passFinished(int changes);

private:
    // Runs a pass, or joins the running one; `record`: the caller wants the run recorded.
    QCoro::Task<RankPassOutcome> pass(std::optional<RankPassRequest> request, bool record);
    QCoro::Task<RankPassOutcome> runPass(std::optional<RankPassRequest> request);
    QCoro::Task<> recordPass(RankPassOutcome &outcome);
    // A pass that reached the store ends: the daily pass is recorded (recordPass), the screen's
    // writes the run's time and findings only.
    QCoro::Task<> endRun(RankPassOutcome &outcome);
    // Waits `seconds` by the clock, or until the pass is stopped; answers whether it waited the whole time.
    QCoro::Task<bool> backOff(qint64 seconds, CancelToken stop);
    void setProgress(int checked, int total);
    void recordRun(int changes, int unchecked);
    void keepAttempt(const RankPassOutcome &outcome);
    void keepPartial(int checked, int total);
    // Hands the running pass's ranks and marks not yet written to whoever writes them now.
    std::pair<QList<KeywordRankSnapshot>, QList<KeywordRankSnapshot>> takeUnwritten();
    // writeRanks of what takeUnwritten hands over.
    QCoro::Task<std::optional<StoreError>> writeUnwritten(QPointer<ObjectStore> store);
    Defaults &defaults() const;
    Notifier &notifier() const;
    const Clock &clock() const;
    LiveStatsModel &liveStats() const;

    Defaults *m_defaults;
    Notifier *m_notifier;
    const Clock *m_clock;
    LiveStatsModel *m_liveStats;
    QPointer<ObjectStore> m_container;
    std::unique_ptr<BackgroundActivity> m_activity;
    QUrl m_searchBase;
    QUrl m_hintsBase;
    QPointer<NetworkReachability> m_reachability;
    iTunesSearchService::Limits m_searchLimits;
    bool m_refreshing = false;
    bool m_recordRunning = false;   // a scheduled refresh started or joined the running pass
    bool m_screenAsked = false;     // a screen started or joined the running pass
    CancelToken m_stop;             // of the running pass
    // The running pass's store, and what it measured and marked that no write has taken yet.
    QPointer<ObjectStore> m_passStore;
    QList<KeywordRankSnapshot> m_taken;
    QList<KeywordRankSnapshot> m_marked;
    RankProgress m_progress;
    std::optional<RankPassOutcome> m_lastOutcome;
};
