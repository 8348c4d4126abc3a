// Keyword metrics on the research screen's hot path.
#include "search/KeywordInsight.h"

#include <benchmark/benchmark.h>

static QList<AppResult> fiftyResults() {
    static const char *names[] = {"Habit Tracker: Daily Goals", "Streaks \u2014 Habit Builder", "Done: A Simple Habit Tracker",
                                  "Productive - Habit Tracker", "Daily Routine Planner & Journal", "Habitica: Gamified Tasks",
                                  "Loop Habit Tracker Pro", "Fabulous: Daily Self Care", "Way of Life \u00b7 Habit Coach",
                                  "Tally: The Anything Tracker"};
    QList<AppResult> results;
    for (int i = 0; i < 50; ++i) {
        AppResult r;
        r.id = i + 1;
        r.trackName = QString::fromUtf8(names[i % 10]) + QStringLiteral(" %1").arg(i);
        r.averageRating = 3.5 + (i % 3) * 0.5;
        r.ratingCount = 1000 * (50 - i);
        results.append(r);
    }
    return results;
}

static void KeywordInsightOfA50ResultPage(benchmark::State &state) {
    const auto results = fiftyResults();
    for (auto _ : state) {
        const auto insight = KeywordInsight::fromResults(QStringLiteral("habit tracker"), results);
        benchmark::DoNotOptimize(insight.popularity() + insight.difficulty() + insight.opportunity());
    }
}
BENCHMARK(KeywordInsightOfA50ResultPage);

BENCHMARK_MAIN();
