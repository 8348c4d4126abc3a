// Sales reports: decoding and aggregating a month of daily files.
#include "SalesReportFixture.h"

#include "connect/ASCService.h"
#include "connect/reports/ReportDecoding.h"

#include <benchmark/benchmark.h>

// 30 daily summary reports of 5,000 rows each, from their gzip bytes to sales points.
static void DecodeAndAggregateThirtyDailySalesReports(benchmark::State &state) {
    constexpr int days = 30;
    const int rows = static_cast<int>(state.range(0));
    QList<QByteArray> files;
    for (int day = 0; day < days; ++day) files.append(SalesReportFixture::gzip(SalesReportFixture::report(rows, day)));
    const QDateTime date = QDateTime::currentDateTimeUtc();

    for (auto _ : state) {
        qint64 units = 0;
        for (const auto &file : files) {
            const auto report = ASCService::gunzip(file);
            const auto point = ASCService::parseSalesReport(*report, date);
            units += point->units;
        }
        benchmark::DoNotOptimize(units);
    }
    state.SetItemsProcessed(state.iterations() * days * rows);
    state.SetLabel("items = report rows");
}
BENCHMARK(DecodeAndAggregateThirtyDailySalesReports)->Arg(5000)->Unit(benchmark::kMillisecond);

// The same month decoded the way a sales fetch does it: every day side by side.
static void DecodeThirtyDailySalesReportsSideBySide(benchmark::State &state) {
    constexpr int days = 30;
    const int rows = static_cast<int>(state.range(0));
    QList<ReportDecoding::SalesDay> files;
    const QDateTime date = QDateTime::currentDateTimeUtc();
    for (int day = 0; day < days; ++day) files.append({SalesReportFixture::gzip(SalesReportFixture::report(rows, day)), date, {}});

    for (auto _ : state) {
        qint64 units = 0;
        for (const auto &decoded : ReportDecoding::decodeSalesDays(files, static_cast<int>(state.range(1)))) units += decoded.point->units;
        benchmark::DoNotOptimize(units);
    }
    state.SetItemsProcessed(state.iterations() * days * rows);
    state.SetLabel("items = report rows");
}
BENCHMARK(DecodeThirtyDailySalesReportsSideBySide)->Args({5000, 1})->Args({5000, 2})->Args({5000, 4})->Args({5000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
