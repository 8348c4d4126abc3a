// The crashes screen of an account of 230 apps, three builds each, served by
// a loopback App Store Connect: its list filling as the walk reads app after
// app, and a revisit that finds every app held from a moment ago. Each
// reports the longest stretch the UI thread ran without a break (goal: one
// frame, 16 ms) and the time from opening the screen until every row the
// model holds is on screen (goal for the revisit: 2 s).
//
// Each iteration opens the screen afresh in a 1200 × 780 window, as a user
// picks it in the sidebar; the fill uses a new account each time, so nothing
// of an earlier iteration is held.
#include "BlockMeter.h"
#include "ScrollFixture.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/views/CrashesView.h"
#include "platform/Defaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int accountApps = 230;
constexpr int buildsPerApp = 3;

std::string compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(); }

// App Store Connect for the walk: the app list, each app's three newest
// builds, two hang signatures per build, and no analytics report requests
// (each build then lists why its crash figure is missing).
class CrashAccountServer {
public:
    CrashAccountServer() {
        m_server.Get("/v1/apps", [](const httplib::Request &, httplib::Response &response) {
            QJsonArray apps;
            for (int i = 1; i <= accountApps; ++i) {
                const QString id = QStringLiteral("a%1").arg(i);
                apps.append(QJsonObject{{"type", "apps"}, {"id", id},
                                        {"attributes", QJsonObject{{"name", QStringLiteral("App %1 for habits and focus").arg(i)},
                                                                   {"bundleId", "com.example." + id}, {"sku", "SKU" + id}, {"primaryLocale", "en-US"}}}});
            }
            response.set_content(compact(QJsonObject{{"data", apps}}), "application/json");
        });
        m_server.Get("/v1/builds", [](const httplib::Request &request, httplib::Response &response) {
            const QString app = QString::fromStdString(request.get_param_value("filter[app]"));
            QJsonArray data, included;
            for (int k = 0; k < buildsPerApp; ++k) {
                const QString id = QStringLiteral("%1b%2").arg(app).arg(k);
                const QString uploaded = QDate(2024, 5, 20).addDays(-k - app.mid(1).toInt() % 9).toString(Qt::ISODate) + QStringLiteral("T10:00:00Z");
                data.append(QJsonObject{{"type", "builds"}, {"id", id}, {"attributes", QJsonObject{{"version", QString::number(40 - k)}, {"uploadedDate", uploaded}}},
                                        {"relationships", QJsonObject{{"preReleaseVersion", QJsonObject{{"data", QJsonObject{{"type", "preReleaseVersions"}, {"id", "pre" + id}}}}}}}});
                included.append(QJsonObject{{"type", "preReleaseVersions"}, {"id", "pre" + id}, {"attributes", QJsonObject{{"version", k < 2 ? "2.1" : "2.0"}}}});
            }
            response.set_content(compact(QJsonObject{{"data", data}, {"included", included}}), "application/json");
        });
        m_server.Get(R"(/v1/builds/([^/]+)/diagnosticSignatures)", [](const httplib::Request &, httplib::Response &response) {
            QJsonArray items;
            for (int i = 0; i < 2; ++i)
                items.append(QJsonObject{{"type", "diagnosticSignatures"}, {"id", QString::number(i)},
                                         {"attributes", QJsonObject{{"diagnosticType", "HANGS"}, {"signature", QStringLiteral("main thread frame %1").arg(i)},
                                                                    {"weight", 12.5 - i}}}});
            response.set_content(compact(QJsonObject{{"data", items}}), "application/json");
        });
        m_server.Get(R"(/v1/apps/([^/]+)/analyticsReportRequests)", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(R"({"data":[]})", "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::yield();
    }
    ~CrashAccountServer() {
        m_server.stop();
        m_thread.join();
    }
    CrashAccountServer(const CrashAccountServer &) = delete;
    CrashAccountServer &operator=(const CrashAccountServer &) = delete;
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

struct CrashAccount {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    CrashAccountServer server;

    CrashAccount() { defaults.setValue(AnalyticsKeys::crashSpikeAlerts, false); }

    std::unique_ptr<CrashesView> open(const ASCCredentials &credentials) {
        CrashesModel::Options model;
        model.ascBase = server.url();
        model.defaults = &defaults;
        // The walk reads every app at once: the allowance isn't what is measured.
        model.walkGate = [](const ASCCredentials &) -> std::optional<QDateTime> { return std::nullopt; };
        auto view = std::make_unique<CrashesView>(CrashesView::Options{model, [credentials] { return credentials; }, nullptr});
        view->resize(1200, 780);
        view->show();
        return view;
    }
};

// Opens the screen and waits until the walk has ended and every row it holds
// is on screen: the wall milliseconds, with the longest block in `meter`.
double openUntilWhole(CrashAccount &account, const ASCCredentials &credentials, BlockMeter &meter, qsizetype *rows) {
    QElapsedTimer wall;
    wall.start();
    meter.start();
    auto view = account.open(credentials);
    while (view->model().status() != CrashesModel::Status::ok || !view->isListWhole())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double elapsed = wall.nsecsElapsed() / 1e6;
    meter.close();
    *rows = view->model().rows().size();
    return elapsed;
}

// Opens the screen until whole once an iteration, each time for the account
// `credentials()` gives, and reports the worst opening's longest block and
// the rows shown, which must be every build of the account.
template <class Credentials>
void timeOpenings(benchmark::State &state, CrashAccount &account, BlockMeter &meter, Credentials credentials) {
    double longest = 0, longestCpu = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double elapsed = openUntilWhole(account, credentials(), meter, &rows);
        state.SetIterationTime(elapsed / 1e3);
        longest = std::max(longest, meter.longest());
        longestCpu = std::max(longestCpu, meter.longestCpu());
    }
    if (rows != accountApps * buildsPerApp) state.SkipWithError("the list didn't show every build");
    // The worst iteration's longest block, not an average: a user meets each opening.
    state.counters["longest_block_ms"] = benchmark::Counter(longest);
    state.counters["longest_block_cpu_ms"] = benchmark::Counter(longestCpu);
    state.counters["rows"] = benchmark::Counter(double(rows));
}

// The list fills as the walk reads each app (nothing held): every row in place after the walk.
void CrashesListFills(benchmark::State &state) {
    CrashAccount account;
    BlockMeter meter;
    timeOpenings(state, account, meter, [] { return ScrollFixture::freshCredentials(); });
}
BENCHMARK(CrashesListFills)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The screen opened again a moment after a whole read: every row is held and shows without a request.
void CrashesRevisitShowsHeldRows(benchmark::State &state) {
    CrashAccount account;
    const auto credentials = ScrollFixture::freshCredentials();
    BlockMeter meter;
    qsizetype rows = 0;
    openUntilWhole(account, credentials, meter, &rows);
    timeOpenings(state, account, meter, [&credentials] { return credentials; });
}
BENCHMARK(CrashesRevisitShowsHeldRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The account archive and the kept answers' files in a folder of this run's own.
    QTemporaryDir home;
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(home.filePath(QString::fromLatin1(variable))));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
