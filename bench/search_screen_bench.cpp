// The keyword research screen with a large account: opening it with 600 and
// 2,000 saved keywords (14 days of ranks each), and the end of a rank refresh
// (one new snapshot per keyword stored at once, as the pass does). Each
// reports the longest stretch the UI thread ran without a break (goal: one
// frame, 16 ms) and the time until every row shows its latest rank.
//
// The opening is timed the first time in a process, as a user meets it: each
// iteration starts this program afresh ("--first-opening DIR"), which opens the
// account's store, shows a plain window first (standing in for the app's own,
// so fonts and style are loaded as they are when a user picks the tool), runs
// the screen's warm-up on idle turns as the app does after its first paint, then
// opens the screen once in that window's place for screens, as the app's
// detail container does (the Home stand-in goes, the screen takes its place).
// The reported block is the longest of the iterations.
#include "search/KeywordRankScheduler.h"
#include "search/KeywordTracking.h"
#include "search/views/KeywordResearchView.h"
#include "search/views/MultiCountrySheet.h"

#include "BlockMeter.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "ui/IdleTurns.h"
#include "ui/SymbolIcon.h"
#include "ui/views/FeatureHeader.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"
#include "ui/views/ScreenColumn.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// Runs a warm-up's steps on idle turns, as the app does; returns the longest turn.
double runWarmUp(std::vector<std::function<void()>> steps) {
    const auto count = steps.size();
    std::size_t done = 0;
    for (auto &step : steps) step = [step, &done] { step(); ++done; };
    BlockMeter meter;
    meter.start();
    IdleTurns::run(std::move(steps));
    while (done < count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    meter.close();
    return meter.longest();
}

// The account's files: saved keywords with 14 days of ranks, and the tracked app.
void writeAccount(const QString &folder, int keywords) {
    Defaults defaults(folder + QStringLiteral("/defaults.json"));
    defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.app"));
    ObjectStore store;
    store.open(folder + QStringLiteral("/store.sqlite"));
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

struct LargeAccount {
    explicit LargeAccount(const QString &path) : defaults(path + QStringLiteral("/defaults.json")), scheduler(&defaults) {
        store.open(path + QStringLiteral("/store.sqlite"));
    }

    // A window of its own, or (with `parent`) a child of the caller's window that the caller places and shows.
    std::unique_ptr<KeywordResearchView> open(QWidget *parent = nullptr) {
        KeywordResearchView::Options options;
        options.defaults = &defaults;
        options.scheduler = &scheduler;
        options.model.searchBase = QUrl(QStringLiteral("http://127.0.0.1:1"));
        options.model.hintsBase = options.model.searchBase;
        auto view = std::make_unique<KeywordResearchView>(&store, options, parent);
        if (parent) return view;
        view->resize(1200, 780);
        view->show();
        return view;
    }

    static void settle(KeywordResearchView &view) {
        while (!view.isSavedListWhole()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }

    Defaults defaults;
    ObjectStore store;
    KeywordRankScheduler scheduler;
};

// The folder of an account of `keywords`, written once per run of the benchmarks.
QString accountFolder(int keywords) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto &folder = folders[keywords];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        writeAccount(folder->path(), keywords);
    }
    return folder->path();
}

// The tool picked: Home goes and the screen takes its place in the window,
// until the screen has been drawn with its rows. (A function of its own, so a
// profiler can be told to count only it: valgrind --tool=callgrind
// --toggle-collect='*openInPlace*'.)
[[gnu::noinline]] std::unique_ptr<KeywordResearchView> openInPlace(LargeAccount &account, QWidget &window, QHBoxLayout &row, QWidget *home, const BlockMeter &meter) {
    auto view = account.open(&window);
    row.removeWidget(home);
    home->hide();
    home->deleteLater();
    row.addWidget(view.get(), 1);
    view->show();
    LargeAccount::settle(*view);
    const int painted = meter.paints();
    view->update();
    while (meter.paints() == painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return view;
}

// The child's side: one opening in this fresh process; prints "<longest block ms> <ms until whole>".
int firstOpening(const QString &folder) {
    LargeAccount account(folder);
    // The app's window before any tool opens: a sidebar of symbols and names
    // beside Home, with its header and a card of fields and lines in the
    // screens' text styles.
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *sidebar = new QVBoxLayout;
    for (const auto *symbol : {"house.fill", "text.magnifyingglass", "chart.bar.fill", "star.bubble.fill", "gearshape"}) {
        auto *item = new QPushButton(SymbolIcon::icon(QString::fromLatin1(symbol)), QString::fromLatin1(symbol), &window);
        item->setFlat(true);
        sidebar->addWidget(item);
    }
    sidebar->addStretch(1);
    row->addLayout(sidebar);
    auto *screen = new QWidget(&window);
    auto *column = ScreenColumn::make(screen, 20);
    column->addWidget(new FeatureHeader(QStringLiteral("Home"), QStringLiteral("Your apps at a glance."), QStringLiteral("house.fill"), screen));
    auto *card = new GlassCard(16, 8, screen);
    card->contentLayout()->addWidget(new QLineEdit(card));
    // Home's cards write in the text styles every screen uses.
    for (const QFont &font : {TextStyle::headline(), TextStyle::body(), TextStyle::callout(), TextStyle::subheadline(), TextStyle::caption(),
                              TextStyle::semibold(TextStyle::callout()), TextStyle::semibold(TextStyle::caption())}) {
        auto *line = new QLabel(QStringLiteral("1,234 downloads \u00B7 4.6\u2605 \u2014 Your apps, reviews and ranks at a glance"), card);
        line->setFont(font);
        card->contentLayout()->addWidget(line);
    }
    column->addWidget(card);
    row->addWidget(screen, 1);
    window.resize(1200, 780);
    window.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // What the app does on idle turns after its window's first paint, before a tool is picked.
    const double warmUpBlock = runWarmUp(KeywordResearchView::warmUpSteps());

    BlockMeter meter;
    QElapsedTimer wall;
    wall.start();
    meter.start();
    const auto view = openInPlace(account, window, *row, screen, meter);
    meter.close();
    std::printf("%.3f %.3f %.3f %.3f\n", meter.longest(), wall.nsecsElapsed() / 1e6, warmUpBlock, meter.longestCpu());
    return 0;
}

void KeywordResearchOpening(benchmark::State &state) {
    const auto folder = accountFolder(static_cast<int>(state.range(0)));
    double longest = 0, longestCpu = 0;
    double warmUpLongest = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-opening"), folder});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the opening process failed");
            return;
        }
        const auto figures = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
        if (figures.size() != 4) {
            state.SkipWithError("the opening process printed no figures");
            return;
        }
        longest = std::max(longest, figures[0].toDouble());
        warmUpLongest = std::max(warmUpLongest, figures[2].toDouble());
        longestCpu = std::max(longestCpu, figures[3].toDouble());
        state.SetIterationTime(figures[1].toDouble() / 1e3);
    }
    // The worst first opening, not an average: a user meets each one.
    state.counters["longest_block_ms"] = benchmark::Counter(longest);
    state.counters["longest_block_cpu_ms"] = benchmark::Counter(longestCpu);
    // The app's own idle turns before it (each a step of the screen's warm-up).
    state.counters["warm_up_block_ms"] = benchmark::Counter(warmUpLongest);
}
BENCHMARK(KeywordResearchOpening)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void KeywordRefreshEnd(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    LargeAccount account(accountFolder(count));
    auto view = account.open();
    LargeAccount::settle(*view);
    const auto keywords = account.store.fetch<SavedKeyword>();
    BlockMeter meter;
    double longest = 0, longestCpu = 0;
    int round = 0;
    for (auto _ : state) {
        QList<KeywordRankSnapshot> taken;
        for (const auto &keyword : keywords)
            taken.append(KeywordRankSnapshot::create(keyword.term, keyword.country, QStringLiteral("com.me.app"), (++round) % 51, 50));
        QElapsedTimer wall;
        wall.start();
        meter.start();
        // The pass's one write, as the pass makes it, then the screen follows the store.
        bool written = false;
        QCoro::connect(KeywordRankScheduler::writeRanks(&account.store, std::move(taken), {}), &account.store,
                       [&](const std::optional<StoreError> &) { written = true; });
        while (!written) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        LargeAccount::settle(*view);
        meter.close();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        // The slowest iteration's longest block, not an average: a user meets each pass's end.
        longest = std::max(longest, meter.longest());
        longestCpu = std::max(longestCpu, meter.longestCpu());
    }
    state.counters["longest_block_ms"] = benchmark::Counter(longest);
    state.counters["longest_block_cpu_ms"] = benchmark::Counter(longestCpu);
}
BENCHMARK(KeywordRefreshEnd)->Arg(600)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The sheet opened over the screen, until it has painted. (Functions of their
// own, as openInPlace, for a profiler's --toggle-collect.)
[[gnu::noinline]] std::unique_ptr<MultiCountrySheet> openSheet(MultiCountryState &multi, LargeAccount &account, const QList<SavedKeyword> &saved,
                                                              KeywordResearchView &view, const BlockMeter &meter) {
    auto sheet = std::make_unique<MultiCountrySheet>(multi, account.store, saved, &view);
    sheet->show();
    const int painted = meter.paints();
    while (meter.paints() == painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return sheet;
}

// Its save, until the screen's list shows the new keywords: the write lands on
// a later turn, then the screen reads the saved keywords again.
[[gnu::noinline]] void saveSheet(MultiCountrySheet &sheet, const MultiCountryState &multi, KeywordResearchView &view) {
    sheet.save();
    while (!multi.status) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    LargeAccount::settle(view);
}

// "Save to multiple countries…" with a large account: the sheet's opening (its
// "saved" marks over every saved keyword) and its save of 32 storefronts, with
// the screen open and following the store, until the screen's list shows the
// new keywords. Each reports the slowest iteration's longest block. Before the
// first, the sheet's warm-up runs on idle turns, as the screen has it run once
// it shows a result (which the sheet saves).
void KeywordMultiCountrySheet(benchmark::State &state) {
    const int count = static_cast<int>(state.range(0));
    LargeAccount account(accountFolder(count));
    auto view = account.open();
    LargeAccount::settle(*view);
    const double warmUp = runWarmUp(MultiCountrySheet::warmUpSteps());
    const auto saved = account.store.fetch(Query<SavedKeyword>().orderBy(&SavedKeyword::savedAt, SortOrder::Descending));
    BlockMeter meter;
    double opening = 0, saving = 0, openingCpu = 0, savingCpu = 0;
    int round = 0;
    for (auto _ : state) {
        MultiCountryState multi;
        multi.insight = KeywordInsight{};
        multi.insight->term = QStringLiteral("sheet term %1").arg(++round);
        for (const auto &row : KeywordTracking::storefrontCountries()) multi.selection.insert(row.code);
        QElapsedTimer wall;
        wall.start();
        meter.start();
        auto sheet = openSheet(multi, account, saved, *view, meter);
        meter.close();
        opening = std::max(opening, meter.longest());
        openingCpu = std::max(openingCpu, meter.longestCpu());
        meter.start();
        saveSheet(*sheet, multi, *view);
        const auto added = multi.status;
        meter.close();
        if (!added->startsWith(QStringLiteral("Added 32 "))) {
            state.SkipWithError("the sheet saved no new storefronts");
            return;
        }
        saving = std::max(saving, meter.longest());
        savingCpu = std::max(savingCpu, meter.longestCpu());
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
    }
    state.counters["longest_block_ms"] = benchmark::Counter(std::max(opening, saving));
    state.counters["open_block_ms"] = benchmark::Counter(opening);
    state.counters["save_block_ms"] = benchmark::Counter(saving);
    state.counters["longest_block_cpu_ms"] = benchmark::Counter(std::max(openingCpu, savingCpu));
    state.counters["open_block_cpu_ms"] = benchmark::Counter(openingCpu);
    state.counters["save_block_cpu_ms"] = benchmark::Counter(savingCpu);
    state.counters["warm_up_block_ms"] = benchmark::Counter(warmUp);
}
BENCHMARK(KeywordMultiCountrySheet)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--first-opening") return firstOpening(QString::fromLocal8Bit(argv[2]));
    // An account folder to profile one opening in: "--write-account DIR KEYWORDS", then "--first-opening DIR".
    if (argc == 4 && QByteArray(argv[1]) == "--write-account") {
        writeAccount(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
