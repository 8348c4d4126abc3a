// The metadata editor: one saved field, from the typing buffer's save to the
// screen model showing the stored record, with 50, 500, 5,000 and 50,000
// drafts in the store; the mean of the saves, and the slowest save
// (save_max_ms; save_max_cpu_ms: the UI thread's CPU time in its most costly
// save, which a busy machine's scheduling doesn't inflate). And the same save
// at 50,000 drafts, one every millisecond, while a second connection writes
// rank snapshots beside it as the rank pass does. Each store is seeded once by
// tolvaren_bench_fixture and copied for every run, so a run starts from the same file.
#include "listing/ListingField.h"
#include "listing/MetadataEditorModel.h"

#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"

#include "RankPassWriter.h"
#include "ThreadTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace {

// A store file of `count` drafts, seeded once per run of the program; empty when seeding failed.
QString seededStore(int count) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &folder = folders[count];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        QProcess fixture;
        fixture.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tolvaren_bench_fixture"),
                      {QStringLiteral("drafts"), folder->filePath(QStringLiteral("store.sqlite")), QString::number(count)});
        if (!fixture.waitForFinished(-1) || fixture.exitStatus() != QProcess::NormalExit || fixture.exitCode() != 0) return {};
    }
    return folder->filePath(QStringLiteral("store.sqlite"));
}

// Opens `store` on a copy, in `folder`, of the store of `count` drafts: the
// copy's path, or empty with the run skipped when it couldn't be made or opened.
QString openSeededCopy(benchmark::State &state, int count, const QTemporaryDir &folder, ObjectStore &store) {
    const auto seeded = seededStore(count);
    const auto path = folder.filePath(QStringLiteral("store.sqlite"));
    if (seeded.isEmpty() || !QFile::copy(seeded, path)) {
        state.SkipWithError("the drafts couldn't be seeded");
        return {};
    }
    if (auto error = store.open(path)) {
        state.SkipWithError(error->description().toStdString().c_str());
        return {};
    }
    return path;
}

}

static void SaveOneFieldInTheEditor(benchmark::State &state) {
    QTemporaryDir folder;
    ObjectStore store;
    if (openSeededCopy(state, static_cast<int>(state.range(0)), folder, store).isEmpty()) return;
    SidebarSelectionStore navigation;
    MetadataEditorModel model(store, navigation);
    model.adoptInitialSelection();

    int edit = 0;
    double slowest = 0;      // a single save the mean hides (a checkpoint of the store's log, say)
    double slowestCpu = 0;   // the UI thread's own work in its most costly save: a busy machine's waits left out
    for (auto _ : state) {
        QElapsedTimer save;
        save.start();
        const double cpu = threadCpuMilliseconds();
        model.setPrimaryField(ListingField::subtitle, QStringLiteral("Subtitle %1").arg(++edit));
        model.flush();   // the save the 400 ms pause would start, and the model's update on the store's change
        slowestCpu = std::max(slowestCpu, threadCpuMilliseconds() - cpu);
        slowest = std::max(slowest, save.nsecsElapsed() / 1e6);
    }
    if (model.selectedDraft()->subtitle != QStringLiteral("Subtitle %1").arg(edit)) state.SkipWithError("the edit wasn't saved");
    state.counters["save_max_ms"] = slowest;
    state.counters["save_max_cpu_ms"] = slowestCpu;
}
BENCHMARK(SaveOneFieldInTheEditor)->Arg(50)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// The editor's save at 50,000 drafts with 1 ms between saves (a quick typist's
// pace, and time for the store's own threads between them), while a second
// connection (openBeside, as the rank pass writes) stores 2,000 rank snapshots
// every range(0) ms (0: one write after another). Counters: save_mean_ms, the
// mean of the saves alone (the pauses left out); save_max_ms, the slowest;
// save_max_cpu_ms, the UI thread's CPU time in its most costly save.
static void SaveInTheEditorBesideASecondWriter(benchmark::State &state) {
    QTemporaryDir folder;
    ObjectStore store;
    const auto path = openSeededCopy(state, 50000, folder, store);
    if (path.isEmpty()) return;
    SidebarSelectionStore navigation;
    MetadataEditorModel model(store, navigation);
    model.adoptInitialSelection();

    RankPassWriter writer(path, std::chrono::milliseconds(state.range(0)));

    int edit = 0;
    double total = 0, slowest = 0, slowestCpu = 0;
    for (auto _ : state) {
        QElapsedTimer save;
        save.start();
        const double cpu = threadCpuMilliseconds();
        model.setPrimaryField(ListingField::subtitle, QStringLiteral("Subtitle %1").arg(++edit));
        model.flush();
        const double took = save.nsecsElapsed() / 1e6;
        slowestCpu = std::max(slowestCpu, threadCpuMilliseconds() - cpu);
        slowest = std::max(slowest, took);
        total += took;
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.ResumeTiming();
    }
    writer.stop();
    if (model.selectedDraft()->subtitle != QStringLiteral("Subtitle %1").arg(edit)) state.SkipWithError("the edit wasn't saved");
    if (writer.writes() == 0) state.SkipWithError("the second writer wrote nothing");
    state.counters["save_mean_ms"] = edit ? total / edit : 0;
    state.counters["save_max_ms"] = slowest;
    state.counters["save_max_cpu_ms"] = slowestCpu;
    state.counters["writes"] = writer.writes();
}
BENCHMARK(SaveInTheEditorBesideASecondWriter)->Arg(1000)->Arg(100)->Arg(0)->Iterations(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
