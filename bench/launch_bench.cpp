// The launch checklist screen with 12, 200 and 1,000 items in the store:
// opening it (built, laid out and painted once), and ticking one item
// (the store's write and the screen's update).
#include "launch/views/LaunchChecklistView.h"

#include "store/ObjectStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

bool fill(ObjectStore &store, QTemporaryDir &folder, int count, benchmark::State &state) {
    if (auto error = store.open(folder.filePath(QStringLiteral("store.sqlite")))) {
        state.SkipWithError(error->description().toStdString().c_str());
        return false;
    }
    QList<ChecklistItem> items;
    const auto categories = allCases<ChecklistCategory>();
    for (int i = 0; i < count; ++i)
        items.append(ChecklistItem::create(QStringLiteral("Task %1").arg(i), i % 2 ? QStringLiteral("Some detail of task %1").arg(i) : QString(),
                                           categories[i % categories.size()], i));
    if (auto error = store.insert(items)) {
        state.SkipWithError(error->description().toStdString().c_str());
        return false;
    }
    return true;
}

}

static void OpenTheChecklist(benchmark::State &state) {
    QTemporaryDir folder;
    ObjectStore store;
    if (!fill(store, folder, int(state.range(0)), state)) return;
    for (auto _ : state) {
        LaunchChecklistView view(store);
        view.resize(900, 1200);
        view.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(OpenTheChecklist)->Arg(12)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

static void TickOneItem(benchmark::State &state) {
    QTemporaryDir folder;
    ObjectStore store;
    if (!fill(store, folder, int(state.range(0)), state)) return;
    LaunchChecklistView view(store);
    view.resize(900, 1200);
    view.show();
    QApplication::processEvents();
    bool done = false;
    for (auto _ : state) {
        done = !done;
        view.checkBoxes().first()->setChecked(done);
        QApplication::processEvents();   // the queued write, the store's change and the screen's update
        QApplication::processEvents();
    }
    if (view.model().items(ChecklistCategory::appStore).first().isDone != done) state.SkipWithError("the tick wasn't saved");
}
BENCHMARK(TickOneItem)->Arg(12)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
