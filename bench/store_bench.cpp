// The rank history on the hot path of keyword research and the dashboard:
// a daily refresh writes one snapshot per saved keyword, screens read the
// newest 14 of each.
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
