#include "search/KeywordRankScheduler.h"

#include "platform/CountText.h"
#include "search/RankHistory.h"
#include "search/SearchKeys.h"
#include "search/iTunesSearchService.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "ui/LiveStatsModel.h"

#include "platform/OffThread.h"

#include "search/KeywordTracking.h"

#include <QCoreApplication>
#include <QUuid>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cstdlib>

namespace {

int effective(int position) { return position == 0 ? 51 : position; }
bool inTopTen(int position) { return position >= 1 && position <= 10; }
QString positionText(int position) { return position == 0 ? QStringLiteral("\u2014") : QStringLiteral("#") + QString::number(position); }

}

std::optional<RankChange> RankChange::detect(const QString &term, const QString &country, int previous, int current) {
    const int delta = effective(previous) - effective(current);
    if (std::abs(delta) < 3 && inTopTen(previous) == inTopTen(current)) return std::nullopt;
    return RankChange{term, country, previous, current, delta};
}

QString RankChange::summary() const {
    const QString arrow = delta > 0 ? QStringLiteral("\u25B2") : delta < 0 ? QStringLiteral("\u25BC") : QStringLiteral("\u2022");
    return arrow + QLatin1Char(' ') + term + QStringLiteral(" (") + country.toUpper() + QStringLiteral(") ") +
           positionText(fromPosition) + QStringLiteral(" \u2192 ") + positionText(toPosition);
}

const QString KeywordRankScheduler::kThrottledText =
    QStringLiteral("The App Store asked Tolvaren to slow down, so the refresh stopped. Try again later.");
const QString KeywordRankScheduler::kUnreachableText =
    QStringLiteral("Couldn't reach the App Store, so the refresh stopped. Check your connection and try again.");
const QString KeywordRankScheduler::kStoreClosedText = QStringLiteral("The store closed during the rank refresh.");

QString RankProgress::text(const QDateTime &now) const {
    auto line = QStringLiteral("Checked ") + CountText::of(checked) + QStringLiteral(" of ") + CountText::of(total);
    if (waitingUntil) {
        const qint64 left = std::max<qint64>(1, now.secsTo(*waitingUntil));
        line += QStringLiteral(" \u00B7 the App Store asked to slow down, waiting ") + QString::number(left) + QStringLiteral(" s");
    }
    return line;
}

KeywordRankScheduler &KeywordRankScheduler::shared() {
    static KeywordRankScheduler instance;
    return instance;
}

KeywordRankScheduler::KeywordRankScheduler(Defaults *defaults, Notifier *notifier, const Clock *clock, LiveStatsModel *liveStats,
                                           QObject *parent)
    : QObject(parent), m_defaults(defaults), m_notifier(notifier), m_clock(clock), m_liveStats(liveStats),
      m_searchBase(iTunesSearchService::defaultSearchBase()), m_hintsBase(iTunesSearchService::defaultHintsBase()) {}

KeywordRankScheduler::~KeywordRankScheduler() = default;

Defaults &KeywordRankScheduler::defaults() const { return m_defaults ? *m_defaults : Defaults::shared(); }
Notifier &KeywordRankScheduler::notifier() const { return m_notifier ? *m_notifier : Notifier::shared(); }
const Clock &KeywordRankScheduler::clock() const { return m_clock ? *m_clock : Clock::system(); }
LiveStatsModel &KeywordRankScheduler::liveStats() const { return m_liveStats ? *m_liveStats : LiveStatsModel::shared(); }

void KeywordRankScheduler::setContainer(ObjectStore *store) {
    m_container = store;
    // Quitting mid-pass keeps what was measured, as Stop does.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &KeywordRankScheduler::keepMeasuredBeforeQuit, Qt::UniqueConnection);
}

void KeywordRankScheduler::setSearchHosts(QUrl searchBase, QUrl hintsBase) {
    m_searchBase = std::move(searchBase);
    m_hintsBase = std::move(hintsBase);
}

void KeywordRankScheduler::setSearchNetwork(NetworkReachability *reachability, iTunesSearchService::Limits limits) {
    m_reachability = reachability;
    m_searchLimits = limits;
}

bool KeywordRankScheduler::autoRefresh() const { return defaults().read(SearchKeys::rankAutoRefresh); }

void KeywordRankScheduler::setAutoRefresh(bool on) {
    defaults().setValue(SearchKeys::rankAutoRefresh, on);
    if (on) {
        start();
        return;
    }
    if (m_activity) {
        m_activity->invalidate();
        m_activity.reset();
        Q_EMIT activityChanged();
    }
    // The daily pass goes with the switch; a pass a screen asked for runs on
    // (it has its own Stop), but no longer counts as the daily run.
    if (m_refreshing) {
        if (m_screenAsked) m_recordRunning = false;
        else stop();
    }
}

QString KeywordRankScheduler::progressText() const { return m_progress.text(clock().now()); }

void KeywordRankScheduler::stop() {
    if (m_refreshing) m_stop.cancel();
}

std::pair<QList<KeywordRankSnapshot>, QList<KeywordRankSnapshot>> KeywordRankScheduler::takeUnwritten() {
    return {std::exchange(m_taken, {}), std::exchange(m_marked, {})};
}

void KeywordRankScheduler::keepMeasuredBeforeQuit() {
    if (!m_refreshing) return;
    // Taken before the stop: the aborted search may end the pass within cancel(), and the pass's own
    // write would run on a worker and end on the event loop, which is over.
    auto [taken, marked] = takeUnwritten();
    const QPointer<ObjectStore> store = m_passStore;
    const RankProgress progress = m_progress;
    m_stop.cancel();
    if ((taken.isEmpty() && marked.isEmpty()) || !store || !store->isOpen()) return;
    const bool measured = !taken.isEmpty();
    if (const auto error = storeRanks(store->path(), std::move(taken), std::move(marked))) {
        qWarning("Couldn't save the ranks measured before quitting: %s", qPrintable(error->description()));
        return;
    }
    if (measured) keepPartial(progress.checked, progress.total);
}

void KeywordRankScheduler::keepPartial(int checked, int total) {
    defaults().setValue(SearchKeys::rankPartialChecked, checked);
    defaults().setValue(SearchKeys::rankPartialTotal, total);
}

void KeywordRankScheduler::setProgress(int checked, int total) {
    m_progress.checked = checked;
    m_progress.total = total;
    Q_EMIT progressChanged();
}

QCoro::Task<bool> KeywordRankScheduler::backOff(qint64 seconds, CancelToken stop) {
    const auto until = clock().now().addSecs(seconds);
    m_progress.waitingUntil = until;
    Q_EMIT progressChanged();
    // The wait follows the clock, looked at every second, so a test clock can end it.
    while (!stop.isCancelled()) {
        const qint64 left = clock().now().msecsTo(until);
        if (left <= 0) break;
        co_await qCoro(stop.signal(), &CancelSignal::triggered, std::chrono::milliseconds(std::min<qint64>(left, 1000)));
        Q_EMIT progressChanged();   // the seconds left
    }
    m_progress.waitingUntil.reset();
    Q_EMIT progressChanged();
    co_return !stop.isCancelled();
}

void KeywordRankScheduler::start() {
    if (m_activity) m_activity->invalidate();
    auto activity = std::make_unique<BackgroundActivity>(QString::fromLatin1(kActivityIdentifier), clock());
    activity->repeats = true;
    activity->intervalSeconds = kIntervalSeconds;
    activity->toleranceSeconds = kToleranceSeconds;
    activity->qualityOfService = BackgroundActivity::QualityOfService::Utility;
    QPointer self(this);
    activity->schedule([self](BackgroundActivity::Completion completion) {
        if (!self) {
            completion();
            return;
        }
        QCoro::connect(self->refresh(), self.data(), [completion](int) { completion(); });
    });
    m_activity = std::move(activity);
    Q_EMIT activityChanged();
}

std::optional<QDateTime> KeywordRankScheduler::lastRunAt() const { return defaults().dateValue(SearchKeys::rankLastRunAt); }

int KeywordRankScheduler::lastChangeCount() const {
    const auto value = defaults().value(SearchKeys::rankLastChangeCount);
    return value.isDouble() ? value.toInt() : 0;
}

int KeywordRankScheduler::lastUncheckedCount() const { return int(defaults().read(SearchKeys::rankLastUncheckedCount)); }

QString KeywordRankScheduler::lastAttemptFailure() const { return defaults().read(SearchKeys::rankLastAttemptFailure); }

QString KeywordRankScheduler::lastRunLine(const QDateTime &now) const {
    auto line = KeywordTracking::lastRunText(lastRunAt(), lastChangeCount(), now);
    if (!lastAttemptFailure().isEmpty()) line += QStringLiteral(" \u00B7 latest attempt failed");
    else if (const int unchecked = lastUncheckedCount(); unchecked > 0 && lastRunAt())
        line += QStringLiteral(" \u00B7 ") + CountText::of(unchecked) + QStringLiteral(" not checked");
    const auto checked = defaults().read(SearchKeys::rankPartialChecked), total = defaults().read(SearchKeys::rankPartialTotal);
    if (total > 0 && checked < total)
        line += QStringLiteral(" \u00B7 partial: ") + CountText::of(checked) + QStringLiteral(" of ") + CountText::of(total) +
                QStringLiteral(" keywords");
    return line;
}

void KeywordRankScheduler::recordRun(int changes, int unchecked) {
    defaults().setDate(SearchKeys::rankLastRunAt, clock().now());
    defaults().setValue(SearchKeys::rankLastChangeCount, changes);
    defaults().setValue(SearchKeys::rankLastUncheckedCount, unchecked);
}

void KeywordRankScheduler::keepAttempt(const RankPassOutcome &outcome) {
    if (outcome.recorded || outcome.failure.isEmpty()) {
        if (defaults().contains(SearchKeys::rankLastAttemptFailure)) defaults().remove(SearchKeys::rankLastAttemptFailure);
    } else {
        defaults().setValue(SearchKeys::rankLastAttemptFailure, outcome.failure);
    }
    // Like a failed attempt, keywords the recorded run couldn't check stay
    // said only until a later pass, recorded or not, has checked them all.
    const bool whole = outcome.saved && !outcome.stopped && outcome.keywords > 0 && outcome.checked == outcome.keywords &&
                       outcome.unchecked.isEmpty() && outcome.searchFailures == 0;
    if (!outcome.recorded && whole && lastUncheckedCount() > 0) defaults().setValue(SearchKeys::rankLastUncheckedCount, 0);
    // A stopped pass that stored ranks is said as partial until a pass goes through every keyword.
    if (outcome.stopped && outcome.saved) {
        keepPartial(outcome.checked, outcome.keywords);
    } else if (outcome.recorded || (outcome.saved && outcome.keywords > 0 && outcome.checked == outcome.keywords)) {
        if (defaults().contains(SearchKeys::rankPartialChecked)) defaults().remove(SearchKeys::rankPartialChecked);
        if (defaults().contains(SearchKeys::rankPartialTotal)) defaults().remove(SearchKeys::rankPartialTotal);
    }
}

QCoro::Task<int> KeywordRankScheduler::refresh() {
    const auto outcome = co_await pass(std::nullopt, true);
    co_return outcome.changes;
}

QCoro::Task<RankPassOutcome> KeywordRankScheduler::rankNow(RankPassRequest request) {
    co_return co_await pass(std::move(request), false);
}

QCoro::Task<RankPassOutcome> KeywordRankScheduler::runningPass() {
    if (!m_refreshing) co_return RankPassOutcome{};
    co_await qCoro(this, &KeywordRankScheduler::passFinished);
    co_return m_lastOutcome.value_or(RankPassOutcome{});
}

QCoro::Task<RankPassOutcome> KeywordRankScheduler::pass(std::optional<RankPassRequest> request, bool record) {
    if (m_refreshing) {
        // One pass at a time: join the running one and answer its outcome.
        if (record) m_recordRunning = true;
        else m_screenAsked = true;
        co_await qCoro(this, &KeywordRankScheduler::passFinished);
        co_return m_lastOutcome.value_or(RankPassOutcome{});
    }
    m_refreshing = true;
    m_recordRunning = record;
    m_screenAsked = !record;
    m_stop = CancelToken();
    m_progress = RankProgress{};
    m_passStore = request ? request->store : m_container.data();
    Q_EMIT refreshingChanged();
    RankPassOutcome outcome;
    try {
        outcome = co_await runPass(std::move(request));
        // A scheduled refresh that joined while the pass ran wants it recorded as well.
        if (m_recordRunning && outcome.saved && !outcome.recorded && !outcome.stopped && !outcome.throttled && !outcome.unreachable)
            co_await recordPass(outcome);
    } catch (const std::exception &error) {
        outcome.failure = QString::fromUtf8(error.what());
    }
    takeUnwritten();   // a pass that ended early without writing (its store went) leaves nothing for a quit
    m_passStore.clear();
    m_lastOutcome = outcome;
    keepAttempt(outcome);
    m_refreshing = false;
    m_recordRunning = false;
    m_screenAsked = false;
    m_progress = RankProgress{};
    Q_EMIT progressChanged();
    Q_EMIT refreshingChanged();
    Q_EMIT passFinished(outcome.changes);
    co_return outcome;
}

QCoro::Task<RankPassOutcome> KeywordRankScheduler::runPass(std::optional<RankPassRequest> request) {
    RankPassOutcome outcome;
    QPointer<ObjectStore> store = request ? request->store : m_container.data();
    if (!store) co_return outcome;

    const auto keywords = request ? request->keywords : store->fetch<SavedKeyword>();
    outcome.keywords = static_cast<int>(keywords.size());
    const auto bundleID = (request ? request->bundleID : defaults().read(SearchKeys::trackedBundleID)).trimmed();
    outcome.bundleID = bundleID;
    if (keywords.isEmpty() || bundleID.isEmpty()) {
        outcome.saved = true;   // nothing to rank: the run still counts
        co_await endRun(outcome);
        co_return outcome;
    }

    // The previous snapshot of each keyword, read on a worker thread through the store's index.
    QList<RankHistory::Key> keys;
    keys.reserve(keywords.size());
    for (const auto &keyword : keywords) keys.append({keyword.term, keyword.country});
    auto reading = RankHistory::load(store->path(), keys, bundleID, 1);
    const auto previous = co_await reading;
    if (!store) {
        outcome.failure = kStoreClosedText;
        co_return outcome;
    }

    iTunesSearchService service(request && request->searchBase.isValid() ? request->searchBase : m_searchBase,
                                request && request->hintsBase.isValid() ? request->hintsBase : m_hintsBase);
    service.setReachability(m_reachability.data());
    service.setLimits(m_searchLimits);
    const CancelToken stop = m_stop;
    setProgress(0, outcome.keywords);
    // What is measured (m_taken) and the latest ranks of the keywords this pass couldn't check, marked
    // so in the store (m_marked: the mark outlives the app's run and goes when a later pass measures a
    // newer rank), are kept on the scheduler until written, so a quit meanwhile writes them.
    auto &taken = m_taken;
    auto &marked = m_marked;
    const auto markUnchecked = [&](const SavedKeyword &keyword) {
        ++outcome.searchFailures;
        outcome.unchecked.append(keyword.compositeKey.isEmpty() ? SavedKeyword::makeCompositeKey(keyword.term, keyword.country)
                                                                : keyword.compositeKey);
        const auto history = previous.find(RankHistory::Key{keyword.term, keyword.country});
        if (history != previous.end() && !history->isEmpty() && !history->last().notRefreshed) {
            marked.append(history->last());
            marked.last().notRefreshed = true;
        }
    };
    int backOffs = 0;
    bool lastWasThrottled = false;
    for (qsizetype i = 0; i < keywords.size() && !stop.isCancelled();) {
        const auto &keyword = keywords[i];
        std::pair<int, int> rank;
        std::optional<SearchError> failure;
        try {
            rank = co_await service.rank(bundleID, keyword.term, keyword.country, stop);
        } catch (const SearchError &error) {
            failure = error;
        }
        if (failure) {
            if (stop.isCancelled()) break;
            if (failure->kind() == SearchError::Kind::RateLimited) {
                // Slow down as asked, then ask for the same keyword again; give up when it keeps saying so.
                const auto wait =
                    iTunesSearchService::retryAfterSeconds(failure->retryAfter(), clock().now()).value_or(kDefaultBackOffSeconds);
                if (lastWasThrottled || backOffs >= kMaxBackOffs || wait > kMaxBackOffSeconds) {
                    outcome.throttled = true;
                    break;
                }
                lastWasThrottled = true;
                ++backOffs;
                const bool waited = co_await backOff(wait, stop);
                if (!store) {
                    outcome.failure = kStoreClosedText;
                    co_return outcome;
                }
                if (!waited) break;
                continue;
            }
            if (failure->kind() == SearchError::Kind::Transport && failure->reason() == SearchError::Reason::Unreachable) {
                // Nothing reaches the store now, so no later search would either (each would only wait
                // for the network again): none is sent, and every keyword left keeps its earlier rank.
                outcome.unreachable = true;
                for (auto rest = i; rest < keywords.size(); ++rest) markUnchecked(keywords[rest]);
                break;
            }
            lastWasThrottled = false;
            markUnchecked(keyword);
            ++i;
            setProgress(static_cast<int>(i), outcome.keywords);
            continue;
        }
        lastWasThrottled = false;
        if (!store) {
            outcome.failure = kStoreClosedText;
            co_return outcome;
        }
        taken.append(KeywordRankSnapshot::create(keyword.term, keyword.country, bundleID, rank.first, rank.second));
        if (rank.first > 0) ++outcome.ranked;
        else ++outcome.outside;
        const auto history = previous.find(RankHistory::Key{keyword.term, keyword.country});
        if (history != previous.end() && !history->isEmpty()) {
            if (auto change = RankChange::detect(keyword.term, keyword.country, history->last().position, rank.first))
                outcome.changeList.append(*change);
        }
        ++i;
        setProgress(static_cast<int>(i), outcome.keywords);
    }
    outcome.checked = m_progress.checked;
    outcome.stopped = stop.isCancelled();
    // Every way out below writes the measured ranks or the marks.
    if (!store) {
        outcome.failure = kStoreClosedText;
        co_return outcome;
    }

    // (A store unreachable before any rank was measured ends below, as a pass whose every search failed.)
    if (outcome.stopped || outcome.throttled || (outcome.unreachable && !taken.isEmpty())) {
        // Whatever was measured is kept; the run is not recorded, so the next launch catches up.
        if (outcome.throttled) outcome.failure = kThrottledText;
        if (outcome.unreachable) outcome.failure = kUnreachableText;
        if (!taken.isEmpty() || !marked.isEmpty()) {
            outcome.saved = !taken.isEmpty();
            auto writing = writeUnwritten(store);
            const auto error = co_await std::move(writing);
            if (!store) {
                outcome.failure = kStoreClosedText;
                co_return outcome;
            }
            if (error) {
                outcome.failure = QStringLiteral("Couldn't save the new ranks: ") + error->description();
                outcome.saved = false;
            }
        }
        outcome.changeList.clear();
        co_return outcome;
    }
    if (outcome.searchFailures == outcome.keywords) {
        // Unreachable or answering with errors: the line names which.
        outcome.failure = outcome.unreachable ? QStringLiteral("Couldn't reach the App Store for any keyword.")
                                              : QStringLiteral("The App Store's search failed for every keyword.");
        // No rank was measured; every earlier one is marked as not refreshed.
        auto writing = writeUnwritten(store);
        const auto error = co_await std::move(writing);
        if (!store) outcome.failure = kStoreClosedText;
        else if (error) outcome.failure += QStringLiteral(" Couldn't mark the earlier ranks: ") + error->description();
        co_return outcome;
    }
    auto writing = writeUnwritten(store);
    const auto error = co_await std::move(writing);
    if (!store) {
        outcome.failure = kStoreClosedText;
        co_return outcome;
    }
    if (error) {
        outcome.failure = QStringLiteral("Couldn't save the new ranks: ") + error->description();
        co_return outcome;
    }
    outcome.saved = true;
    co_await endRun(outcome);
    co_return outcome;
}

QCoro::Task<> KeywordRankScheduler::endRun(RankPassOutcome &outcome) {
    if (m_recordRunning) {
        co_await recordPass(outcome);
        co_return;
    }
    // The screen's pass reached the store too: the last-run line says when, and what it found,
    // so it never reads "Hasn't run yet" beside the ranks just measured. Notifying the changes
    // and counting them on Home stay the daily pass's (one that joins records it as well).
    recordRun(static_cast<int>(outcome.changeList.size()), outcome.searchFailures);
}

std::optional<StoreError> KeywordRankScheduler::storeRanks(const QString &path, QList<KeywordRankSnapshot> taken,
                                                          QList<KeywordRankSnapshot> marked) {
    ObjectStore writer;
    if (auto error = writer.openBeside(path)) return error;
    // In short steps: a save on the UI thread meanwhile waits for one step at most. insert() gives
    // the rows their identifiers.
    return writer.writeInSteps(taken.size() + marked.size(), [&](qsizetype i) {
        return i < taken.size() ? writer.insert(taken[i]) : writer.save(marked[i - taken.size()]);
    });
}

QCoro::Task<std::optional<StoreError>> KeywordRankScheduler::writeRanks(QPointer<ObjectStore> store, QList<KeywordRankSnapshot> taken,
                                                                        QList<KeywordRankSnapshot> marked) {
    if (taken.isEmpty() && marked.isEmpty()) co_return std::nullopt;
    if (!store || !store->isOpen()) co_return StoreError(QStringLiteral("the store is closed"));
    StoreChange change;
    change.insertedOrRemoved = !taken.isEmpty();
    for (const auto &mark : std::as_const(marked)) change.updated.append(mark.id);
    // Thousands of rows and their commit: on a worker, through a connection of its own beside the app's.
    auto work = [path = store->path(), taken = std::move(taken), marked = std::move(marked)]() -> std::optional<StoreError> {
        return storeRanks(path, taken, marked);
    };
    std::optional<StoreError> error;
    try {
        auto writing = OffThread::run(store.data(), std::move(work), [] { return StoreError(kStoreClosedText); }, kWritingRanksJob);
        error = co_await std::move(writing);
    } catch (const StoreError &closed) {
        co_return closed;   // the app's store went meanwhile: the caller sees it gone
    }
    // The screens hear of it as of a write through the app's own connection.
    if (!error && store) store->announce(ModelType::KeywordRankSnapshot, change);
    co_return error;
}

QCoro::Task<std::optional<StoreError>> KeywordRankScheduler::writeUnwritten(QPointer<ObjectStore> store) {
    auto [taken, marked] = takeUnwritten();
    return writeRanks(std::move(store), std::move(taken), std::move(marked));
}

QCoro::Task<> KeywordRankScheduler::recordPass(RankPassOutcome &outcome) {
    outcome.changes = static_cast<int>(outcome.changeList.size());
    recordRun(outcome.changes, outcome.searchFailures);
    outcome.recorded = true;
    if (outcome.changeList.isEmpty()) co_return;
    liveStats().addRankChanges(outcome.changes);
    co_await notify(outcome.changeList);
}

std::pair<QString, QString> KeywordRankScheduler::notificationText(const QList<RankChange> &changes) {
    if (changes.size() == 1) return {QStringLiteral("Rank change: ") + changes.first().term, changes.first().summary()};
    QStringList lines;
    for (const auto &change : changes.mid(0, 3)) lines.append(change.summary());
    return {CountText::of(changes.size()) + QStringLiteral(" rank changes overnight"), lines.join(QStringLiteral(" \u00B7 "))};
}

QCoro::Task<> KeywordRankScheduler::notify(QList<RankChange> changes) {
    if (changes.isEmpty()) co_return;
    auto &center = notifier();
    co_await center.requestAuthorization();   // the answer does not change what follows
    const auto [title, body] = notificationText(changes);
    co_await center.post(QUuid::createUuid().toString(QUuid::WithoutBraces), title, body);
}
