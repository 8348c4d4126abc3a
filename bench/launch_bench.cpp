// The launch checklist screen with 12, 200 and 1,000 items in the store:
// opening it (built, laid out and painted once), and ticking one item
// (the store's write and the screen's update). And TestFlight's tester list
// with 400 and 2,000 testers of a group, read page by page from a loopback
// App Store Connect: one wheel step over the list and the frame it paints
// (goal: within a frame, 16 ms, at any length).
#include "ScrollFixture.h"
#include "OffscreenMain.h"

#include "launch/TestFlightModel.h"
#include "launch/views/LaunchChecklistView.h"
#include "launch/views/TestersPanel.h"

#include "store/ObjectStore.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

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

namespace {

// A group of `count` testers in pages of 200 with next links.
std::string testerPage(int count, int start, const QUrl &base) {
    const int end = std::min(start + 200, count);
    std::string json = R"({"data":[)";
    for (int i = start; i < end; ++i) {
        if (i > start) json += ',';
        const std::string n = std::to_string(i);
        json += R"({"type":"betaTesters","id":"tester-)" + n + R"(","attributes":{"firstName":"Tester","lastName":"Number )" + n +
                R"(","email":"tester)" + n + R"(@example.com","inviteType":"EMAIL","state":")" + (i % 3 ? "ACCEPTED" : "INVITED") + R"("}})";
    }
    json += R"(],"links":{"self":"x")";
    if (end < count)
        json += R"(,"next":")" + base.toString().toStdString() + "/v1/betaGroups/g1/betaTesters?limit=200&cursor=" + std::to_string(end) + '"';
    return json + "}}";
}

}

static void ScrollTheTesterList(benchmark::State &state) {
    const int count = int(state.range(0));
    ScrollFixture::PagedServer server("/v1/betaGroups/g1/betaTesters",
                                      [count](int cursor, const QUrl &base) { return testerPage(count, cursor, base); });
    TestFlightModel model(server.url(), Clock::system());
    QCoro::waitFor(model.selectGroup(QStringLiteral("g1"), ScrollFixture::freshCredentials()));
    if (model.testers().size() != count) {
        state.SkipWithError("the testers weren't read");
        return;
    }
    TestersPanel panel(model);
    panel.resize(700, 700);
    panel.show();
    QApplication::processEvents();
    QListView *list = panel.list();
    const std::function<int()> position = [list] { return list->verticalScrollBar()->value(); };
    int direction = -1;   // down
    ScrollFixture::SlowestStep slowest;
    for (auto _ : state)
        direction = ScrollFixture::scrollStep(list->viewport(), position, direction, [&] { state.PauseTiming(); }, [&] { state.ResumeTiming(); },
                                              slowest);
    state.counters["rows"] = count;
    slowest.report(state);
}
BENCHMARK(ScrollTheTesterList)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runOffscreenBenchmarks(argc, argv); }
