#include "search/KeywordRankScheduler.h"

#include "search/SearchKeys.h"
#include "search/iTunesSearchService.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "ui/LiveStatsModel.h"

#include <QUuid>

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

void KeywordRankScheduler::setContainer(ObjectStore *store) { m_container = store; }

void KeywordRankScheduler::setSearchHosts(QUrl searchBase, QUrl hintsBase) {
    m_searchBase = std::move(searchBase);
    m_hintsBase = std::move(hintsBase);
}

bool KeywordRankScheduler::autoRefresh() const { return defaults().read(SearchKeys::rankAutoRefresh); }

void KeywordRankScheduler::setAutoRefresh(bool on) {
    defaults().setValue(SearchKeys::rankAutoRefresh, on);
    if (on) {
        start();
    } else if (m_activity) {
        m_activity->invalidate();
        m_activity.reset();
        Q_EMIT activityChanged();
    }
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

void KeywordRankScheduler::recordRun(int changes) {
    defaults().setDate(SearchKeys::rankLastRunAt, clock().now());
    defaults().setValue(SearchKeys::rankLastChangeCount, changes);
}

QCoro::Task<int> KeywordRankScheduler::refresh() {
    if (m_refreshing) {
        // One pass at a time: wait for the running one and answer its count.
        const auto changes = co_await qCoro(this, &KeywordRankScheduler::passFinished);
        co_return changes;
    }
    m_refreshing = true;
    Q_EMIT refreshingChanged();
    RankPassOutcome outcome;
    try {
        outcome = co_await runPass();
    } catch (const std::exception &error) {
        outcome.failure = QString::fromUtf8(error.what());
    }
    m_lastOutcome = outcome;
    m_refreshing = false;
    Q_EMIT refreshingChanged();
    Q_EMIT passFinished(outcome.changes);
    co_return outcome.changes;
}

QCoro::Task<RankPassOutcome> KeywordRankScheduler::runPass() {
    RankPassOutcome outcome;
    QPointer<ObjectStore> store = m_container;
    if (!store) co_return outcome;

    const auto keywords = store->fetch<SavedKeyword>();
    outcome.keywords = static_cast<int>(keywords.size());
    if (keywords.isEmpty()) {
        recordRun(0);
        outcome.recorded = true;
        co_return outcome;
    }
    const auto bundleID = defaults().read(SearchKeys::trackedBundleID).trimmed();
    if (bundleID.isEmpty()) {
        recordRun(0);
        outcome.recorded = true;
        co_return outcome;
    }

    iTunesSearchService service(m_searchBase, m_hintsBase);
    const auto history = store->fetch<KeywordRankSnapshot>();

    QList<KeywordRankSnapshot> taken;
    QList<RankChange> changes;
    for (const auto &keyword : keywords) {
        std::optional<KeywordRankSnapshot> previous;
        for (const auto &snapshot : history) {
            if (snapshot.term != keyword.term || snapshot.country != keyword.country || snapshot.bundleID != bundleID) continue;
            if (!previous || snapshot.capturedAt > previous->capturedAt) previous = snapshot;   // the first of equals stays
        }

        std::pair<int, int> rank;
        try {
            rank = co_await service.rank(bundleID, keyword.term, keyword.country);
        } catch (const SearchError &) {
            ++outcome.searchFailures;
            continue;
        }
        if (!store) {
            outcome.failure = QStringLiteral("The store closed during the rank refresh.");
            co_return outcome;
        }
        taken.append(KeywordRankSnapshot::create(keyword.term, keyword.country, bundleID, rank.first, rank.second));
        if (previous) {
            if (auto change = RankChange::detect(keyword.term, keyword.country, previous->position, rank.first)) changes.append(*change);
        }
    }

    if (outcome.searchFailures == outcome.keywords) {
        outcome.failure = QStringLiteral("Couldn't reach the App Store for any keyword.");
        co_return outcome;
    }
    if (auto error = store->insert(taken)) {
        outcome.failure = QStringLiteral("Couldn't save the new ranks: ") + error->description();
        co_return outcome;
    }

    outcome.changes = static_cast<int>(changes.size());
    recordRun(outcome.changes);
    outcome.recorded = true;
    if (!changes.isEmpty()) {
        liveStats().addRankChanges(outcome.changes);
        co_await notify(changes);
    }
    co_return outcome;
}

std::pair<QString, QString> KeywordRankScheduler::notificationText(const QList<RankChange> &changes) {
    if (changes.size() == 1) return {QStringLiteral("Rank change: ") + changes.first().term, changes.first().summary()};
    QStringList lines;
    for (const auto &change : changes.mid(0, 3)) lines.append(change.summary());
    return {QString::number(changes.size()) + QStringLiteral(" rank changes overnight"), lines.join(QStringLiteral(" \u00B7 "))};
}

QCoro::Task<> KeywordRankScheduler::notify(QList<RankChange> changes) {
    if (changes.isEmpty()) co_return;
    auto &center = notifier();
    co_await center.requestAuthorization();   // the answer does not change what follows
    const auto [title, body] = notificationText(changes);
    co_await center.post(QUuid::createUuid().toString(QUuid::WithoutBraces), title, body);
}
