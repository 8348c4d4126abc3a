// Reading analytics report segments: a gzip segment inflated in chunks and
// its rows read as they come, on the worker thread that reads it for a screen.
// The figure to watch is MB of text per second; the memory stays a few chunks.
#include "analytics/AnalyticsReports.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

namespace {

// A gzip file of a header line and `rows` engagement rows over a few days.
QByteArray engagementSegment(qint64 rows, qint64 *textBytes) {
    QByteArray text = "Date\tApp Name\tApp Apple Identifier\tEvent\tPage Type\tSource Type\tEngagement Type\tDevice\tPlatform Version\t"
                      "Territory\tCounts\tUnique Counts\n";
    const char *events[] = {"Impression", "Page view", "Tap"};
    for (qint64 i = 0; i < rows; ++i) {
        text += "2024-05-0" + QByteArray::number(1 + i % 7) + "\tFocus Timer\t1234567890\t" + events[i % 3] +
                "\tProduct page\tApp Store search\t\tiPhone\tiOS 17.4\tUS\t" + QByteArray::number(i % 40) + "\t1\n";
    }
    *textBytes = text.size();
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&stream, uLong(text.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(text.data());
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

}

// One segment of about 20 MB of text (the size that blocked the window 3.8 s when it was read on the UI thread).
static void ReadEngagementSegmentOf20MB(benchmark::State &state) {
    qint64 textBytes = 0;
    const QByteArray file = engagementSegment(200'000, &textBytes);
    for (auto _ : state) {
        QMap<QDate, AnalyticsReports::FunnelDay> days;
        benchmark::DoNotOptimize(AnalyticsReports::addEngagementSegment(file, QDate(2024, 5, 8), days, 30));
        benchmark::DoNotOptimize(days);
    }
    state.SetBytesProcessed(state.iterations() * textBytes);
}
BENCHMARK(ReadEngagementSegmentOf20MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
