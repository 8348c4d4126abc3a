// Loading the analytics reports the way a user meets them: leaving a screen
// while a segment file downloads, and segment files far larger than any real
// one.
#include "CrashFixture.h"

#include "analytics/AnalyticsReports.h"
#include "analytics/ConversionFunnelModel.h"
#include "analytics/CrashesModel.h"
#include "support/Patience.h"
#include "support/WorkerHold.h"
#include "support/Settle.h"

#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QStringList loadingEngagementHeader{"Date", "App Name", "App Apple Identifier", "Event", "Page Type", "Source Type", "Engagement Type",
                                   "Device", "Platform Version", "Territory", "Counts", "Unique Counts"};

// A segment file host that holds back one file until the test lets it go
// (or ends), like a peer that stalls in the middle of a report.
struct Stall {
    std::atomic<bool> released{false};
    std::atomic<int> waiting{0};
    ~Stall() { released = true; }

    FakeServer::Handler handler() {
        return [this](const FakeServer::Request &) {
            ++waiting;
            while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return FakeServer::text("", 500);
        };
    }
};

int requestsUnder(const FakeServer &server, const QByteArray &prefix) {
    int count = 0;
    for (const auto &request : server.requests()) count += request.path.startsWith(prefix) ? 1 : 0;
    return count;
}

// The process's peak resident size in MB.
long peakMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A gzip file of `head`, then `block` `times` over, compressed as it is made
// (the test never holds the text itself).
QByteArray gzipRepeated(const QByteArray &head, const QByteArray &block, qint64 times) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    const auto feed = [&](const QByteArray &data, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        stream.avail_in = uInt(data.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    for (qint64 i = 0; i < times; ++i) feed(block, i + 1 == times ? Z_FINISH : Z_NO_FLUSH);
    deflateEnd(&stream);
    return out;
}

QByteArray line(const QStringList &cells) { return cells.join(QLatin1Char('\t')).toUtf8() + '\n'; }

// The read's screen is left (its model goes), or the credentials are cleared
// or replaced: their store revokes their lease, and the model stays and
// drops the old account's data.
void endRead(bool funnel, bool credentialsChange, const AccountLease &lease, std::unique_ptr<ConversionFunnelModel> &funnelModel,
             std::unique_ptr<CrashesModel> &crashesModel) {
    if (credentialsChange) lease.revoke();
    if (credentialsChange && funnel) funnelModel->clear();
    else if (credentialsChange) crashesModel->clear();
    else if (funnel) funnelModel.reset();
    else crashesModel.reset();
}

}

// Leaving the Conversion Funnel or the Crashes screen while a report segment
// downloads destroys the screen's model and its service: the read ends there,
// sends nothing more and touches nothing of the service. Clearing or
// replacing the credentials (the screen drops the old account's data) ends
// it the same way.
TEST(ReportLoading, LeavingTheScreenWhileASegmentDownloadsEndsTheWholeRead) {
    struct Case {
        const char *name;
        bool funnel;
        bool credentialsChange;   // the model stays, its account goes
    };
    for (const auto c : {Case{"conversion funnel", true, false}, Case{"crashes", false, false},
                         Case{"conversion funnel, credentials changed", true, true}, Case{"crashes, credentials changed", false, true}}) {
        SCOPED_TRACE(c.name);
        CrashServers s;   // three apps with builds; app1 has a crash report
        s.app1.reports({{"c1", "App Crashes"}, {"r1", "App Store Discovery and Engagement Standard"}});
        s.app1.instances("r1", {{"e1", "2024-05-04"}, {"e2", "2024-05-03"}});
        const QStringList row{"2024-05-04", "Focus", "app1", "Impression", "Product page", "", "", "", "", "", "5", "1"};
        const auto file = segmentFile({loadingEngagementHeader, row});
        s.app1.segments("e1", {file, file, file});
        s.app1.segments("e2", {file});
        s.app1.segments("i2", {file, file, file});
        Stall stall;
        s.app1.files.onHandler("GET", c.funnel ? "/files/e1/0.gz" : "/files/i2/0.gz", stall.handler());

        auto funnel = std::make_unique<ConversionFunnelModel>(ConversionFunnelModel::Options{s.asc.url(), true, nullptr});
        funnel->select(QStringLiteral("app1"));
        ASCCredentials credentials = testCredentials();
        credentials.lease = AccountLease::issue();
        auto task = c.funnel ? funnel->loadFunnel(credentials) : s.model->load(credentials, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stall.waiting > 0; }, patientMs));

        const int ascRequests = s.asc.count();
        endRead(c.funnel, c.credentialsChange, credentials.lease, funnel, s.model);
        awaitSync(std::move(task));
        settleEvents();
        EXPECT_EQ(requestsUnder(s.app1.files, "/files/"), 1);   // the stalled file, and nothing after it
        EXPECT_EQ(s.asc.count(), ascRequests);
        if (!c.credentialsChange) continue;
        // Nothing of the old account was published.
        if (c.funnel) {
            EXPECT_TRUE(funnel->points().isEmpty());
            EXPECT_FALSE(funnel->isLoading());
            EXPECT_FALSE(funnel->status());
        } else {
            EXPECT_TRUE(s.model->rows().isEmpty());
            EXPECT_EQ(s.model->status(), CrashesModel::Status::idle);
        }
    }
}

// A segment of 200 MB of text in a small gzip file (under the inflate limit),
// one line of 200 MB, and a file that inflates past the limit: each is read
// on a worker thread while the window stays responsive, line by line, so the
// text is never held whole.
TEST(ReportLoading, HugeSegmentsAreReadOnAWorkerWithoutHoldingTheirText) {
    const QByteArray header = line(loadingEngagementHeader);
    const QByteArray impressions = line({"2024-05-03", "Focus", "111", "Impression", "Product page", "App Store search", "", "iPhone",
                                         "iOS 17", "US", "2", "1"});
    constexpr qint64 textBytes = 200ll << 20;
    struct Case {
        const char *name;
        QByteArray head, block;
        qint64 times;
        qint64 impressions;   // -1: the file can't be read
        const char *reason;
    };
    QByteArray rowsBlock;
    for (int i = 0; i < 1000; ++i) rowsBlock += impressions;
    const qint64 rowBlocks = textBytes / rowsBlock.size();
    const Case cases[] = {
        {"200 MB of rows", header, rowsBlock, rowBlocks, rowBlocks * 1000 * 2, ""},
        {"one line of 200 MB", header + "2024-05-03\t", QByteArray(1 << 20, 'x'), 200, -1, "has a line longer than 1 MB"},
        {"300 MB of lines", header, QByteArray(999, 'x') + '\n', 300 * 1024, -1, "inflates to more than 256 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AscFakeServer asc;
        AnalyticsReportsFake reports{asc};
        asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("app1", "Focus")})));
        reports.request();
        reports.reports({{"r1", "App Store Discovery and Engagement Standard"}});
        reports.instances("r1", {{"e1", "2024-05-03"}});
        reports.segments("e1", {FakeServer::text(gzipRepeated(c.head, c.block, c.times), 200, "application/octet-stream")});
        ConversionFunnelModel model(ConversionFunnelModel::Options{asc.url(), true, nullptr});
        model.select(QStringLiteral("app1"));

        // The reading waits at its end until the window has had a turn of its event loop.
        WorkerHold hold(WorkerHold::Release::whenUiTurns);
        AnalyticsReports::setRowProgress([hook = hold.hook()](qint64, bool ended) {
            if (ended) hook();
        });
        const auto cleanup = qScopeGuard([] { AnalyticsReports::setRowProgress({}); });
        const long peakBefore = peakMB();
        awaitSync(model.loadFunnel(testCredentials()));
        EXPECT_TRUE(hold.ranOnWorker());
        EXPECT_TRUE(hold.uiTurnedWhileHeld());
        // The text alone is 200 MB; read whole it took over 2 GB.
        EXPECT_LT(peakMB() - peakBefore, 400);
        if (c.impressions >= 0) {
            ASSERT_EQ(model.points().size(), 1);
            EXPECT_EQ(model.points()[0].impressions, c.impressions);
            EXPECT_EQ(model.segmentsRead(), 1);
        } else {
            ASSERT_TRUE(model.status());
            EXPECT_TRUE(model.status()->contains(QLatin1String(c.reason))) << model.status()->toStdString();
            EXPECT_TRUE(model.points().isEmpty());
        }
    }
}

// Leaving the screen while a large segment is being read on the worker stops
// that reading where it is: the worker reads no further than the rows it had
// reached when the screen went, not the rest of the file. So does a change of
// the credentials.
TEST(ReportLoading, LeavingTheScreenWhileASegmentIsReadStopsTheWorker) {
    constexpr qint64 blocks = 100;   // of 1,000 rows: 100,000 rows
    struct Case {
        const char *name;
        bool funnel;
        bool credentialsChange;
    };
    for (const auto c : {Case{"conversion funnel", true, false}, Case{"crashes", false, false},
                         Case{"conversion funnel, credentials changed", true, true}, Case{"crashes, credentials changed", false, true}}) {
        SCOPED_TRACE(c.name);
        CrashServers s;
        QByteArray rows;
        if (c.funnel) {
            for (int i = 0; i < 1000; ++i) rows += line({"2024-05-04", "Focus", "app1", "Impression", "Product page", "", "", "", "", "", "5", "1"});
            s.app1.reports({{"r1", "App Store Discovery and Engagement Standard"}});
            s.app1.instances("r1", {{"e1", "2024-05-04"}});
            s.app1.segments("e1", {FakeServer::text(gzipRepeated(line(loadingEngagementHeader), rows, blocks), 200, "application/octet-stream")});
        } else {
            for (int i = 0; i < 1000; ++i) rows += line(crashfixture::crashRow("2024-05-04", "2.1", "1"));
            s.app1.segments("i2", {FakeServer::text(gzipRepeated(line(crashfixture::crashHeader), rows, blocks), 200, "application/octet-stream")});
        }

        // The worker waits at its first report of progress until the screen is gone.
        struct Progress {
            std::mutex mutex;
            std::condition_variable released;
            bool leave = false;
            std::atomic<bool> paused{false}, ended{false};
            std::atomic<qint64> rowsRead{-1};
            void release() {
                const std::lock_guard lock(mutex);
                leave = true;
                released.notify_all();
            }
        };
        const auto progress = std::make_shared<Progress>();
        AnalyticsReports::setRowProgress([progress](qint64 rowsSoFar, bool ended) {
            progress->rowsRead = rowsSoFar;
            if (ended) {
                progress->ended = true;
                return;
            }
            std::unique_lock lock(progress->mutex);
            progress->paused = true;
            progress->released.wait(lock, [&] { return progress->leave; });
        });
        // However the test ends, the worker isn't left waiting and no later read reports here.
        const auto cleanup = qScopeGuard([progress] {
            progress->release();
            AnalyticsReports::setRowProgress({});
        });

        auto funnel = std::make_unique<ConversionFunnelModel>(ConversionFunnelModel::Options{s.asc.url(), true, nullptr});
        funnel->select(QStringLiteral("app1"));
        ASCCredentials credentials = testCredentials();
        credentials.lease = AccountLease::issue();
        auto task = c.funnel ? funnel->loadFunnel(credentials) : s.model->load(credentials, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->paused.load(); }, patientMs));
        endRead(c.funnel, c.credentialsChange, credentials.lease, funnel, s.model);
        progress->release();
        awaitSync(std::move(task));
        ASSERT_TRUE(QTest::qWaitFor([&] { return progress->ended.load(); }, patientMs));
        // Of the 100,000 rows, about those read before the screen went.
        EXPECT_LE(progress->rowsRead, 2 * AnalyticsReports::rowProgressStep);
    }
}
