// The crashes screen of an account of 230 apps, three builds each, each app
// with an "App Crashes" report of 30 daily instances, served by a loopback
// App Store Connect: its list filling as the walk reads app after app, a
// revisit that finds every app held from a moment ago, the first opening
// after a restart, when what is held comes from the account's answers file on
// disk, and the walk going on after the hour's pause. Each reports the longest stretch the UI thread ran without a break
// (goal: one frame, 16 ms) and the time from opening the screen until every
// row the model holds is on screen (goal for the revisit and the restart: 2 s).
//
// The screen opens in the place of a stand-in of the app's window (a sidebar
// beside Home, shown first, so fonts and style are loaded as they are when a
// user picks Crashes), at 1200 × 780. The fill uses a new account each time,
// so nothing of an earlier iteration is held.
#include "BlockMeter.h"
#include "SalesReportFixture.h"
#include "ScrollFixture.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/views/CrashesView.h"
#include "connect/KeptAnswers.h"
#include "platform/Defaults.h"
#include "store/AccountArchive.h"
#include "ui/SymbolIcon.h"
#include "ui/views/GlassCard.h"
#include "ui/views/ScreenColumn.h"
#include "ui/views/TextStyle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace {

constexpr int accountApps = 230;
constexpr int buildsPerApp = 3;
constexpr int daysPerApp = 30;

std::string compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(); }
std::string list(const QJsonArray &items) { return compact(QJsonObject{{"data", items}}); }

// The segment file of an app's day: crashes of its two versions.
std::string crashDay(const QString &app, int day) {
    const QString date = QDate(2024, 5, 20).addDays(-day).toString(Qt::ISODate);
    QByteArray text = "Date\tApp Name\tApp Apple Identifier\tApp Version\tDevice\tPlatform Version\tCrashes\tUnique Devices\n";
    for (const char *version : {"2.1", "2.0"})
        text += QStringLiteral("%1\tApp\t%2\t%3\tiPhone\tiOS 17\t%4\t1\n").arg(date, app, QLatin1String(version)).arg((day * 7 + app.mid(1).toInt()) % 13).toUtf8();
    return SalesReportFixture::gzip(text).toStdString();
}

// App Store Connect for the walk: the app list, each app's three newest
// builds, two hang signatures per build, and each app's "App Crashes" report
// with its daily instances, one segment file each.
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
            response.set_content(list(apps), "application/json");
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
            response.set_content(list(items), "application/json");
        });
        m_server.Get(R"(/v1/apps/([^/]+)/analyticsReportRequests)", [](const httplib::Request &request, httplib::Response &response) {
            const QString app = QString::fromStdString(request.matches[1]);
            response.set_content(list({QJsonObject{{"type", "analyticsReportRequests"}, {"id", "req-" + app},
                                                   {"attributes", QJsonObject{{"accessType", "ONGOING"}, {"stoppedDueToInactivity", false}}}}}),
                                 "application/json");
        });
        m_server.Get(R"(/v1/analyticsReportRequests/req-([^/]+)/reports)", [](const httplib::Request &request, httplib::Response &response) {
            const QString app = QString::fromStdString(request.matches[1]);
            response.set_content(list({QJsonObject{{"type", "analyticsReports"}, {"id", "rep-" + app},
                                                   {"attributes", QJsonObject{{"name", "App Crashes"}, {"category", "APP_USAGE"}}}}}),
                                 "application/json");
        });
        m_server.Get(R"(/v1/analyticsReports/rep-([^/]+)/instances)", [](const httplib::Request &request, httplib::Response &response) {
            const QString app = QString::fromStdString(request.matches[1]);
            QJsonArray items;
            for (int day = 0; day < daysPerApp; ++day)
                items.append(QJsonObject{{"type", "analyticsReportInstances"}, {"id", QStringLiteral("%1-%2").arg(app).arg(day)},
                                         {"attributes", QJsonObject{{"granularity", "DAILY"},
                                                                    {"processingDate", QDate(2024, 5, 21).addDays(-day).toString(Qt::ISODate)}}}});
            response.set_content(list(items), "application/json");
        });
        m_server.Get(R"(/v1/analyticsReportInstances/([^/]+)/segments)", [this](const httplib::Request &request, httplib::Response &response) {
            const QString instance = QString::fromStdString(request.matches[1]);
            QUrl file = url();
            file.setPath(QStringLiteral("/files/") + instance + QStringLiteral(".gz"));
            response.set_content(list({QJsonObject{{"type", "analyticsReportSegments"}, {"id", instance},
                                                   {"attributes", QJsonObject{{"url", file.toString()}, {"checksum", "x"}}}}}),
                                 "application/json");
        });
        m_server.Get(R"(/files/([^/]+)-(\d+)\.gz)", [](const httplib::Request &request, httplib::Response &response) {
            response.set_content(crashDay(QString::fromStdString(request.matches[1]), std::stoi(request.matches[2])), "application/octet-stream");
        });
        // Each answer goes out at once, not held back until the last one's acknowledgement.
        m_server.set_tcp_nodelay(true);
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

// The app's window before Crashes is picked: a sidebar of symbols and names
// beside Home, a column on the screens' shared background with a card of
// lines in the screens' text styles. A screen opened takes Home's place.
class WindowStandIn {
public:
    WindowStandIn() {
        m_row = new QHBoxLayout(&m_window);
        auto *sidebar = new QVBoxLayout;
        for (const auto *symbol : {"house.fill", "chart.bar.fill", "exclamationmark.octagon.fill", "star.bubble.fill", "gearshape"}) {
            auto *item = new QPushButton(SymbolIcon::icon(QString::fromLatin1(symbol)), QString::fromLatin1(symbol), &m_window);
            item->setFlat(true);
            sidebar->addWidget(item);
        }
        sidebar->addStretch(1);
        m_row->addLayout(sidebar);
        m_home = new QWidget(&m_window);
        auto *column = ScreenColumn::make(m_home, 20);
        auto *card = new GlassCard(16, 8, m_home);
        for (const QFont &font : {TextStyle::largeTitle(), TextStyle::title2(), TextStyle::headline(), TextStyle::body(), TextStyle::caption()}) {
            auto *line = new QLabel(QStringLiteral("1,234 downloads \u00B7 4.6\u2605 \u2014 Your apps, reviews and ranks at a glance"), card);
            line->setFont(font);
            card->contentLayout()->addWidget(line);
        }
        column->addWidget(card);
        m_row->addWidget(m_home, 1);
        m_window.resize(1200, 780);
        m_window.show();
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    QWidget &window() { return m_window; }
    // `screen` (a child of window()) takes the place of Home or of the screen before it.
    void place(QWidget *screen) {
        delete std::exchange(m_home, nullptr);
        m_row->addWidget(screen, 1);
        screen->show();
    }

private:
    QWidget m_window;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_home = nullptr;
};

struct CrashAccount {
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // The account's answers file; made anew by restart().
    std::unique_ptr<AccountArchive> archive = std::make_unique<AccountArchive>(folder.filePath(QStringLiteral("AccountAnswers.sqlite")));
    CrashAccountServer server;
    WindowStandIn window;

    CrashAccount() { defaults.setValue(AnalyticsKeys::crashSpikeAlerts, false); }

    // The walk reads every app at once unless `gate` says otherwise: the allowance isn't what is measured.
    std::unique_ptr<CrashesView> open(const ASCCredentials &credentials, CrashesModel::WalkGate gate = {}, const Clock *clock = nullptr) {
        CrashesModel::Options model;
        model.ascBase = server.url();
        model.loopbackFilesAllowed = true;
        model.defaults = &defaults;
        model.archive = archive.get();
        model.clock = clock;
        model.walkGate = gate ? std::move(gate) : [](const ASCCredentials &) -> std::optional<QDateTime> { return std::nullopt; };
        auto view = std::make_unique<CrashesView>(CrashesView::Options{model, [credentials] { return credentials; }, nullptr}, &window.window());
        window.place(view.get());
        return view;
    }

    // As the app started again: nothing of the run before is in memory, the answers file is opened anew.
    void restart() {
        KeptAnswers::forgetAll();
        archive = std::make_unique<AccountArchive>(archive->path());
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

// Each iteration opens the screen after `before` (untimed), for the account
// `credentials()` gives, and waits until every row shows; reported: the worst
// opening's longest block (a user meets each opening) and the rows shown,
// which must be every build of the account.
template <class Credentials, class Before>
void measureOpenings(benchmark::State &state, CrashAccount &account, BlockMeter &meter, Credentials credentials, Before before) {
    double longest = 0, longestCpu = 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        before();
        state.ResumeTiming();
        const double elapsed = openUntilWhole(account, credentials(), meter, &rows);
        state.SetIterationTime(elapsed / 1e3);
        longest = std::max(longest, meter.longest());
        longestCpu = std::max(longestCpu, meter.longestCpu());
    }
    if (rows != accountApps * buildsPerApp) state.SkipWithError("the list didn't show every build");
    state.counters["longest_block_ms"] = benchmark::Counter(longest);
    state.counters["longest_block_cpu_ms"] = benchmark::Counter(longestCpu);
    state.counters["rows"] = benchmark::Counter(double(rows));
}

// The list fills as the walk reads each app (nothing held): every row in place after the walk.
void CrashesListFills(benchmark::State &state) {
    CrashAccount account;
    BlockMeter meter;
    measureOpenings(state, account, meter, [] { return ScrollFixture::freshCredentials(); }, [] {});
}
BENCHMARK(CrashesListFills)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// After one whole read, each iteration opens the screen again after `before`
// (untimed): every row is held and shows without a request.
template <class Before>
void measureHeldOpenings(benchmark::State &state, Before before) {
    CrashAccount account;
    const auto credentials = ScrollFixture::freshCredentials();
    BlockMeter meter;
    qsizetype rows = 0;
    openUntilWhole(account, credentials, meter, &rows);
    measureOpenings(state, account, meter, [&credentials] { return credentials; }, [&] { before(account); });
}

// The screen opened again a moment after a whole read.
void CrashesRevisitShowsHeldRows(benchmark::State &state) {
    measureHeldOpenings(state, [](CrashAccount &) {});
}
BENCHMARK(CrashesRevisitShowsHeldRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The first opening after a restart: every app is held in the answers file
// (its builds, its report's listing and 30 days read whole), nothing in memory.
void CrashesRestartShowsHeldRows(benchmark::State &state) {
    measureHeldOpenings(state, [](CrashAccount &account) { account.restart(); });
}
BENCHMARK(CrashesRestartShowsHeldRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The system's time moved on by what the case says: an hour passes at once.
class ShiftedClock final : public Clock {
public:
    QDateTime now() const override { return Clock::system().now().addSecs(m_shift); }
    QTimeZone timeZone() const override { return Clock::system().timeZone(); }
    void passHour() { m_shift += 3600; }

private:
    qint64 m_shift = 0;
};

// The walk pauses for the hour's allowance with all but a few apps' newest
// days read and every row on screen; when the hour has passed it goes on by
// itself, every row read at the first now an hour old ("Read 1 hour ago"),
// and reads the rest of the window. Measured: from the end of the hour until
// every row is on screen after the walk, the longest block.
void CrashesResumeAfterPause(benchmark::State &state) {
    constexpr int readBeforePause = accountApps - 6;
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<CrashAccount>();
        ShiftedClock clock;
        int steps = 0;
        bool hourPassed = false;
        // Told to wait after the apps read before the pause; once the hour has passed, never.
        auto gate = [&](const ASCCredentials &) -> std::optional<QDateTime> {
            if (hourPassed || ++steps <= readBeforePause) return std::nullopt;
            return clock.now().addSecs(3600);
        };
        auto view = account->open(ScrollFixture::freshCredentials(), gate, &clock);
        while (view->model().status() != CrashesModel::Status::paused || !view->isListWhole())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Settled: the screen shows the pause.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        BlockMeter meter;
        QElapsedTimer wall;
        state.ResumeTiming();
        clock.passHour();
        hourPassed = true;
        wall.start();
        meter.start();
        // The hour is over on the model's clock: its resume timer (counting the hour in real time) fires now.
        for (QTimer *timer : view->model().findChildren<QTimer *>())
            if (timer->isActive() && timer->interval() > 60 * 1000) timer->start(0);
        while (view->model().status() != CrashesModel::Status::ok || !view->isListWhole())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        meter.close();
        state.SetIterationTime(wall.nsecsElapsed() / 1e9);
        state.counters["longest_block_ms"] = benchmark::Counter(meter.longest());
        state.counters["longest_block_cpu_ms"] = benchmark::Counter(meter.longestCpu());
        state.counters["rows"] = benchmark::Counter(double(view->model().rows().size()));
        state.PauseTiming();
        view.reset();
        account.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(CrashesResumeAfterPause)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The kept answers' files in a folder of this run's own.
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
