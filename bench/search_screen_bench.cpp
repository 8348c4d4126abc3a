// The keyword research screen with a large account: opening it with 600 and
// 2,000 saved keywords (14 days of ranks each), and the end of a rank refresh
// (one new snapshot per keyword stored at once, as the pass does). Each
// reports the longest stretch the UI thread ran without a break (goal: one
// frame, 16 ms) and the time until every row shows its latest rank.
#include "search/KeywordRankScheduler.h"
#include "search/views/KeywordResearchView.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The longest time between the event loop waking up and going back to sleep.
class BlockMeter {
public:
    BlockMeter() {
        auto *dispatcher = QAbstractEventDispatcher::instance();
        m_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] { m_since.start(); });
        m_sleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { close(); });
    }
    ~BlockMeter() {
        QObject::disconnect(m_awake);
        QObject::disconnect(m_sleep);
    }
    void start() {
        m_longest = 0;
        m_since.start();
    }
    void close() {
        if (m_since.isValid()) m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
        m_since.invalidate();
    }
    double longest() const { return m_longest; }

private:
    QMetaObject::Connection m_awake, m_sleep;
    QElapsedTimer m_since;
    double m_longest = 0;
};

struct LargeAccount {
    explicit LargeAccount(int keywords) : defaults(folder.filePath(QStringLiteral("defaults.json"))), scheduler(&defaults) {
        store.open(folder.filePath(QStringLiteral("store.sqlite")));
        defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.app"));
        QList<SavedKeyword> saved;
        QList<KeywordRankSnapshot> ranks;
        const auto now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < keywords; ++i) {
            const auto term = QStringLiteral("keyword %1").arg(i);
            const auto country = QStringList{QStringLiteral("us"), QStringLiteral("gb"), QStringLiteral("de")}[i % 3];
            saved.append(SavedKeyword::create(term, country, i % 100, 100 - i % 100, 3, 250, 4.2, {}, {QStringLiteral("Streaks"), QStringLiteral("Done")}));
            saved.last().savedAt = now.addSecs(-i * 60);
            for (int day = 14; day >= 1; --day) {
                auto snapshot = KeywordRankSnapshot::create(term, country, QStringLiteral("com.me.app"), (i + day) % 51, 50);
                snapshot.capturedAt = now.addDays(-day);
                ranks.append(snapshot);
            }
        }
        store.insert(saved);
        store.insert(ranks);
    }

    std::unique_ptr<KeywordResearchView> open() {
        KeywordResearchView::Options options;
        options.defaults = &defaults;
        options.scheduler = &scheduler;
        options.model.searchBase = QUrl(QStringLiteral("http://127.0.0.1:1"));
        options.model.hintsBase = options.model.searchBase;
        auto view = std::make_unique<KeywordResearchView>(&store, options);
        view->resize(1200, 780);
        view->show();
        return view;
    }

    static void settle(KeywordResearchView &view) {
        while (!view.isSavedListWhole()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    Defaults defaults;
    ObjectStore store;
    KeywordRankScheduler scheduler;
};

void report(benchmark::State &state, double longest) {
    state.counters["longest_block_ms"] = benchmark::Counter(longest, benchmark::Counter::kAvgIterations);
}

void KeywordResearchOpening(benchmark::State &state) {
    LargeAccount account(static_cast<int>(state.range(0)));
    BlockMeter meter;
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        meter.start();
        auto view = account.open();
        LargeAccount::settle(*view);
        meter.close();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        longest += meter.longest();
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    report(state, longest);
}
BENCHMARK(KeywordResearchOpening)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void KeywordRefreshEnd(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    LargeAccount account(count);
    auto view = account.open();
    LargeAccount::settle(*view);
    const auto keywords = account.store.fetch<SavedKeyword>();
    BlockMeter meter;
    double longest = 0;
    int round = 0;
    for (auto _ : state) {
        QList<KeywordRankSnapshot> taken;
        for (const auto &keyword : keywords)
            taken.append(KeywordRankSnapshot::create(keyword.term, keyword.country, QStringLiteral("com.me.app"), (++round) % 51, 50));
        QElapsedTimer wall;
        wall.start();
        meter.start();
        account.store.insert(taken);   // the pass's one write, then the screen follows the store
        QCoreApplication::processEvents();
        LargeAccount::settle(*view);
        meter.close();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        longest += meter.longest();
    }
    report(state, longest);
}
BENCHMARK(KeywordRefreshEnd)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
