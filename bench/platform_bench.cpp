// Text measuring on the hot path of every field counter and error excerpt.
#include "platform/Http.h"
#include "platform/TextUnits.h"

#include <benchmark/benchmark.h>

static void GraphemeCountOf100Characters(benchmark::State &state) {
    const QString text = QString::fromUtf8("Focus Timer — calm \U0001F1E9\U0001F1EA e\u0301 ").repeated(4).left(100);
    for (auto _ : state) benchmark::DoNotOptimize(TextUnits::graphemeCount(text));
}
BENCHMARK(GraphemeCountOf100Characters);

static void ErrorBodyExcerptOf4KiB(benchmark::State &state) {
    const QByteArray body = QByteArray("{\"errors\":[{\"detail\":\"something went wrong\"}]}").repeated(90);
    for (auto _ : state) benchmark::DoNotOptimize(Http::bodyExcerpt(body));
}
BENCHMARK(ErrorBodyExcerptOf4KiB);

BENCHMARK_MAIN();
