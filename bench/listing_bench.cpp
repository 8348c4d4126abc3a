// The metadata editor: one saved field, from the typing buffer's save to the
// screen model showing the stored record, with 50, 500 and 5,000 drafts in the
// store; the mean of the saves, and the slowest save (save_max_ms).
#include "listing/ListingField.h"
#include "listing/MetadataEditorModel.h"

#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "ui/SidebarSelectionStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

static void SaveOneFieldInTheEditor(benchmark::State &state) {
    QTemporaryDir folder;
    ObjectStore store;
    if (auto error = store.open(folder.filePath(QStringLiteral("store.sqlite")))) {
        state.SkipWithError(error->description().toStdString().c_str());
        return;
    }
    QList<MetadataDraft> drafts;
    for (int i = 0; i < state.range(0); ++i) {
        auto draft = MetadataDraft::create(QStringLiteral("Draft %1").arg(i));
        draft.appDescription = QString(2000, QLatin1Char('x'));
        drafts.append(draft);
    }
    store.insert(drafts);
    SidebarSelectionStore navigation;
    MetadataEditorModel model(store, navigation);
    model.adoptInitialSelection();

    int edit = 0;
    double slowest = 0;   // a single save the mean hides (a checkpoint of the store's log, say)
    for (auto _ : state) {
        QElapsedTimer save;
        save.start();
        model.setPrimaryField(ListingField::subtitle, QStringLiteral("Subtitle %1").arg(++edit));
        model.flush();   // the save the 400 ms pause would start, and the model's update on the store's change
        slowest = std::max(slowest, save.nsecsElapsed() / 1e6);
    }
    if (model.selectedDraft()->subtitle != QStringLiteral("Subtitle %1").arg(edit)) state.SkipWithError("the edit wasn't saved");
    state.counters["save_max_ms"] = slowest;
}
BENCHMARK(SaveOneFieldInTheEditor)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
