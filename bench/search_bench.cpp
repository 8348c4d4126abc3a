// Store search and keyword tracking: the metrics of one result page, and a
// whole daily rank pass over 200 saved keywords against a loopback store.
#include "search/KeywordInsight.h"
#include "search/KeywordRankScheduler.h"
#include "search/iTunesSearchService.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "ui/LiveStatsModel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <zlib.h>

#include <atomic>
#include <thread>

namespace {

// Ten titles are cycled and the row number is appended, so no two names are equal. Row 12 takes
// names[2] and becomes "Done: A Simple Habit Tracker 12", with a rating of 3.5 (12 % 3 is 0) and
// 1000 × 38 = 38,000 ratings.
QList<AppResult> fiftyResults() {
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

// The whole input is in memory and the output buffer is sized for the worst case, so a single
// deflate call with Z_FINISH does the work and no loop is needed.
std::string gzip(const QByteArray &data) {
    z_stream stream{};
    // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer instead of
    // its own, which is what the "gzip" Content-Encoding promises the client.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings given to deflateInit2, so it is asked for after that call.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the worst-case buffer to the bytes really written; the zeros left behind them would
    // otherwise be served as part of the body.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A store search on 127.0.0.1 that answers every search with the same 50 apps
// and counts how many requests it is serving at once.
struct LoopbackStore {
    LoopbackStore() {
        QJsonArray items;
        for (int i = 0; i < 50; ++i) {
            // Item 11 carries the bundle id that the rank pass tracks, so the tracked app stands
            // in 12th place in every answer.
            items.append(QJsonObject{{"trackId", 1000 + i}, {"trackName", QStringLiteral("App %1").arg(i)},
                                     {"bundleId", i == 11 ? QStringLiteral("com.me.app") : QStringLiteral("com.other.%1").arg(i)},
                                     {"averageUserRating", 4.5}, {"userRatingCount", 1200}, {"price", 0}});
        }
        body = gzip(QJsonDocument(QJsonObject{{"results", items}}).toJson(QJsonDocument::Compact));
        server.Get("/search", [this](const httplib::Request &, httplib::Response &response) {
            // The increment returns this request's own new total, so two handlers that start
            // together still see different numbers.
            const int now = ++inFlight;
            int seen = maxInFlight.load();
            // A failed exchange reloads `seen`, so the loop ends once this value is stored or
            // another thread has stored one at least as high. With now = 5 and seen = 3, a rival's
            // 4 leads to another try, while a rival's 6 ends the loop and stays the maximum.
            while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {}
            ++requests;
            // Compressed once up front, as a store's front end would serve it; the
            // content type keeps the fake from compressing it again on every answer.
            response.set_header("Content-Encoding", "gzip");
            response.set_content(body, "application/octet-stream");
            --inFlight;
        });
        server.set_tcp_nodelay(true);   // no 40 ms wait for a delayed ACK between headers and body
        // The system picks a free port. It is known before the thread starts, so url() is valid as
        // soon as the constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until the server is stopped, hence the thread of its own.
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    // The stop has to come first: it makes listen_after_bind return, and the join would wait
    // forever without it.
    ~LoopbackStore() {
        server.stop();
        thread.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)); }

    httplib::Server server;
    std::thread thread;
    std::string body;
    int port = 0;
    // The counters are atomic because the server's threads change them while the benchmark's
    // thread reads them.
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::atomic<int> requests{0};
};

}

static void KeywordInsightOfA50ResultPage(benchmark::State &state) {
    const auto results = fiftyResults();
    for (auto _ : state) {
        const auto insight = KeywordInsight::fromResults(QStringLiteral("habit tracker"), results);
        // Adding the three figures uses each of them, so the compiler can't drop one of the
        // calculations.
        benchmark::DoNotOptimize(insight.popularity() + insight.difficulty() + insight.opportunity());
    }
}
BENCHMARK(KeywordInsightOfA50ResultPage);

static void RankPassOver200Keywords(benchmark::State &state) {
    // Locals are destroyed in reverse order: declared first, the folder outlives the store whose
    // file it holds, and the scheduler goes before the objects it points to.
    QTemporaryDir folder;
    Defaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    defaults.setValue(QStringLiteral("Tolvaren.TrackedBundleID"), QStringLiteral("com.me.app"));
    ObjectStore store;
    if (auto error = store.open(folder.filePath(QStringLiteral("store.sqlite")))) {
        state.SkipWithError(error->description().toStdString().c_str());
        return;
    }
    QList<SavedKeyword> keywords;
    for (int i = 0; i < 200; ++i) keywords.append(SavedKeyword::create(QStringLiteral("keyword %1").arg(i), QStringLiteral("us"), 0, 100, 0, 0, 0, {}, {}));
    store.insert(keywords);

    LoopbackStore loopback;
    Notifier notifier(QDBusConnection::sessionBus(), QStringLiteral("org.example.NoNotifications"));
    LiveStatsModel liveStats(&defaults);
    KeywordRankScheduler scheduler(&defaults, &notifier, &Clock::system(), &liveStats);
    scheduler.setContainer(&store);
    scheduler.setSearchHosts(loopback.url(), loopback.url());

    for (auto _ : state) {
        // refresh() is a coroutine; waitFor turns an event loop on this thread until it ends, so
        // one iteration is one complete pass.
        benchmark::DoNotOptimize(QCoro::waitFor(scheduler.refresh()));
    }
    state.counters["requests_per_pass"] = double(loopback.requests.load()) / double(state.iterations());
    state.counters["max_in_flight"] = loopback.maxInFlight.load();
    // Counted in the store after the last pass, so this is the total left by all passes, not a
    // figure per pass.
    state.counters["snapshots"] = double(store.fetch<KeywordRankSnapshot>().size());
}
// Real time, because the server answers on other threads and this one's CPU time would miss the
// waiting. The count is fixed since all passes write to the same store.
BENCHMARK(RankPassOver200Keywords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

static void OneSearchOnLoopback(benchmark::State &state) {
    LoopbackStore loopback;
    iTunesSearchService service(loopback.url(), loopback.url());
    for (auto _ : state) benchmark::DoNotOptimize(QCoro::waitFor(service.search(QStringLiteral("habit"), QStringLiteral("us"), 50)));
}
BENCHMARK(OneSearchOnLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is a mistyped one: stop with
    // an error rather than run with the wrong settings.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
