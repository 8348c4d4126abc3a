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

// A short prefix of a very long text (a model answer or an app name from a
// misbehaving peer) reads only as far as the prefix reaches: target well under
// a millisecond for 30 characters of 8 MB.
static void PrefixOf30CharactersOf8MiB(benchmark::State &state) {
    const QString text = QString::fromUtf8("Focus Timer — calm \U0001F1E9\U0001F1EA e\u0301 ").repeated(200'000);
    for (auto _ : state) benchmark::DoNotOptimize(TextUnits::graphemePrefix(text, 30));
}
BENCHMARK(PrefixOf30CharactersOf8MiB);

BENCHMARK_MAIN();
