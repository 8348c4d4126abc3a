// The rank history on the hot path of keyword research and the dashboard:
// a daily refresh writes one snapshot per saved keyword, screens read the
// newest 14 of each. And the UI thread's saves beside a continuous reader and
// a second writer (the rank pass's large writes through openBeside): the
// slowest save, and the log's size during the writes and after them.
#include "store/KeywordRankSnapshot.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "RankPassWriter.h"
#include "ThreadTime.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
constexpr int keywordCount = 200;
constexpr int snapshotCount = 10'000;
const QString bundle = QStringLiteral("com.ulmora.focus");

QString termOf(int keyword) { return QStringLiteral("focus timer %1").arg(keyword); }

QList<KeywordRankSnapshot> history() {
    QList<KeywordRankSnapshot> snapshots;
    snapshots.reserve(snapshotCount);
    const auto start = QDateTime::fromString(QStringLiteral("2026-01-01T06:00:00.000Z"), Qt::ISODateWithMs);
    for (int i = 0; i < snapshotCount; ++i) {
        const int keyword = i % keywordCount;
        const int day = i / keywordCount;
        auto snapshot = KeywordRankSnapshot::create(termOf(keyword), QStringLiteral("us"), bundle, (i * 7) % 51, 200);
        snapshot.capturedAt = start.addDays(day).addMSecs(keyword);
        snapshots.append(snapshot);
    }
    return snapshots;
}
}

static void InsertTenThousandRankSnapshotsInOneTransaction(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        ObjectStore store;
        if (store.open(folder.filePath(QStringLiteral("Tolvaren.sqlite")))) state.SkipWithError("store didn't open");
        auto snapshots = history();
        state.ResumeTiming();
        if (store.insert(snapshots)) state.SkipWithError("insert failed");
    }
    state.SetItemsProcessed(state.iterations() * snapshotCount);
}
BENCHMARK(InsertTenThousandRankSnapshotsInOneTransaction)->Unit(benchmark::kMillisecond);

static void FetchLatest14For200Keywords(benchmark::State &state) {
    QTemporaryDir folder;
    ObjectStore store;
    if (store.open(folder.filePath(QStringLiteral("Tolvaren.sqlite")))) state.SkipWithError("store didn't open");
    auto snapshots = history();
    if (store.insert(snapshots)) state.SkipWithError("insert failed");
    for (auto _ : state) {
        for (int keyword = 0; keyword < keywordCount; ++keyword) {
            auto latest = store.fetch(KeywordRankSnapshot::latest(termOf(keyword), QStringLiteral("us"), bundle, 14));
            if (latest.size() != 14) state.SkipWithError("wrong history");
            benchmark::DoNotOptimize(latest);
        }
    }
    // Seconds per keyword (printed with an SI prefix: 40u is 40 µs).
    state.counters["s_per_keyword"] =
        benchmark::Counter(keywordCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(FetchLatest14For200Keywords)->Unit(benchmark::kMillisecond);

// Editor saves (one field of one of 500 drafts, every 5 ms) on this thread, while
// a reader reads rank histories without pause and a second connection writes
// 2,000 rank snapshots every range(0) ms (0: one write after another). Counters:
// save_max_ms, the slowest save (save_max_cpu_ms: the UI thread's CPU time in
// its most costly save, which a busy machine's scheduling doesn't inflate); log_max_mb, the largest the log file grew;
// log_after_kb, its size 3 s after the writers stopped (emptied: its header and
// the one page the checkpointer writes so that no save syncs a new header, 4.2 KB).
static void SaveBesideAReaderAndASecondWriter(benchmark::State &state) {
    QTemporaryDir folder;
    const QString path = QFileInfo(folder.filePath(QStringLiteral("Tolvaren.sqlite"))).absoluteFilePath();
    const QString log = path + QStringLiteral("-wal");
    ObjectStore store;
    if (store.open(path)) {
        state.SkipWithError("store didn't open");
        return;
    }
    QList<MetadataDraft> drafts;
    for (int i = 0; i < 500; ++i) {
        auto draft = MetadataDraft::create(QStringLiteral("App %1").arg(i));
        draft.appDescription = QString(2000, QLatin1Char('a' + i % 26));
        drafts.append(draft);
    }
    auto seed = history();
    if (store.insert(drafts) || store.insert(seed)) {
        state.SkipWithError("seeding failed");
        return;
    }
    std::atomic<bool> stop = false;
    std::atomic<qint64> largest = 0;
    const auto sample = [&] {
        const qint64 size = QFileInfo(log).size();
        for (qint64 seen = largest; size > seen && !largest.compare_exchange_weak(seen, size);) {}
    };
    std::thread reader([&] {
        ObjectStore connection;
        if (connection.openForReading(path)) return;
        for (int keyword = 0; !stop; keyword = (keyword + 1) % keywordCount)
            benchmark::DoNotOptimize(connection.fetch(KeywordRankSnapshot::latest(termOf(keyword), QStringLiteral("us"), bundle, 14)));
    });
    RankPassWriter writer(path, std::chrono::milliseconds(state.range(0)), sample);
    double slowest = 0, slowestCpu = 0;
    int edit = 0;
    for (auto _ : state) {
        auto &draft = drafts[edit % drafts.size()];
        draft.subtitle = QStringLiteral("Subtitle %1").arg(++edit);
        QElapsedTimer save;
        save.start();
        const double cpu = threadCpuMilliseconds();
        if (store.save(draft)) state.SkipWithError("save failed");
        slowestCpu = std::max(slowestCpu, threadCpuMilliseconds() - cpu);
        slowest = std::max(slowest, save.nsecsElapsed() / 1e6);
        state.PauseTiming();
        sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
    }
    stop = true;
    writer.stop();
    reader.join();
    sample();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    state.counters["save_max_ms"] = slowest;
    state.counters["save_max_cpu_ms"] = slowestCpu;
    state.counters["log_max_mb"] = largest / 1e6;
    state.counters["log_after_kb"] = QFileInfo(log).size() / 1e3;
}
BENCHMARK(SaveBesideAReaderAndASecondWriter)->Arg(1000)->Arg(100)->Arg(0)->Iterations(600)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
