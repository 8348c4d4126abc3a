// App Store Connect answers of up to the 32 MB an answer may have: decoded
// away from the UI thread, with the same records and errors as small ones,
// and a client destroyed meanwhile touches nothing more.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "support/Patience.h"
#include "platform/OffThread.h"
#include "support/WorkerHold.h"

#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// About `bytes` of JSON:API items built by `item` (given its index), with an
// optional next link; `count` receives the number of items.
QByteArray listOf(qint64 bytes, const std::function<QByteArray(int)> &item, const QByteArray &next = {}, int *count = nullptr) {
    QByteArray body = R"({"data":[)";
    int i = 0;
    for (; body.size() < bytes; ++i) {
        if (i > 0) body += ',';
        body += item(i);
    }
    if (count) *count = i;
    body += ']';
    if (!next.isEmpty()) body += R"(,"links":{"next":")" + next + '"' + '}';
    return body + '}';
}

QByteArray appItem(int i) {
    const QByteArray n = QByteArray::number(i);
    return R"({"type":"apps","id":"a)" + n + R"(","attributes":{"name":"App )" + n + R"(","bundleId":"com.example.a)" + n +
           R"(","sku":"S)" + n + R"(","primaryLocale":"en-US"}})";
}

QByteArray territoryItem(int i) {
    return R"({"type":"territories","id":"T)" + QByteArray::number(i) + R"(","attributes":{"currency":"EUR"}})";
}

constexpr qint64 nearTheLimit = 30ll << 20;   // answers may have 32 MB
constexpr qint64 large = 4ll << 20;            // far past the size decoded where it arrives

// Sent as it is: the fake server would spend minutes compressing 30 MB of JSON.
FakeServer::Response uncompressed(const QByteArray &body, int status = 200) {
    return FakeServer::text(body, status, "application/octet-stream");
}

}

TEST(LargeAnswers, AreDecodedOnAWorkerWhileTheWindowKeepsTurning) {
    AscFakeServer api;
    int apps = 0, territories = 0;
    api.on("GET", "/v1/apps", uncompressed(listOf(nearTheLimit, appItem, {}, &apps)));
    const QByteArray next = api.url().toString().toUtf8() + "/v1/territories?cursor=2&limit=50";
    api.on("GET", "/v1/territories", QList<FakeServer::Response>{uncompressed(listOf(large, territoryItem, next, &territories)),
                                                                 FakeServer::json(R"({"data":[]})")});
    api.on("POST", "/v1/analyticsReportRequests",
           uncompressed(R"({"data":{"type":"analyticsReportRequests","id":"req9"},"meta":")" + QByteArray(nearTheLimit, 'x') + R"("})", 201));
    ASCService service(api.url());

    struct Case {
        const char *name;
        std::function<qsizetype()> run;
        qsizetype expected;
    };
    const Case cases[] = {
        {"a list", [&] { return awaitSync(service.listApps(testCredentials())).size(); }, apps},
        {"pages of a list", [&] { return awaitSync(service.fetchTerritories(testCredentials())).size(); }, territories},
        {"a create's identifier",
         [&] { return qsizetype(awaitSync(service.createAnalyticsReportRequest(WriteClaim{}, QStringLiteral("app1"), testCredentials())) == "req9"); }, 1},
    };
    for (const auto &c : cases) {
        // The decoding waits as it begins until the window has had a turn of its event loop.
        OffThreadHold hold(WorkerHold::Release::whenUiTurns, OffThread::decodingJob);
        EXPECT_EQ(c.run(), c.expected) << c.name;
        EXPECT_TRUE(hold.ranOnWorker()) << c.name;
        EXPECT_TRUE(hold.uiTurnedWhileHeld()) << c.name;
    }

    // A large answer that isn't the document asked for fails as a small one does.
    api.on("GET", "/v1/apps", uncompressed(listOf(large, [](int) { return QByteArray(R"({"type":"apps"})"); })));
    const auto error = expectASCError(service.listApps(testCredentials()));
    EXPECT_EQ(error.kind(), ASCError::Kind::parseFailed);
    EXPECT_TRUE(error.detail().startsWith(QStringLiteral("data[0]."))) << error.detail().toStdString();
}

TEST(LargeAnswers, DestroyingTheClientWhileAPageDecodesEndsTheCallThere) {
    AscFakeServer api;
    const QByteArray next = api.url().toString().toUtf8() + "/v1/territories?cursor=2&limit=50";
    api.on("GET", "/v1/territories", uncompressed(listOf(large, territoryItem, next)));
    auto *service = new ASCService(api.url());
    OffThreadHold hold(WorkerHold::Release::byTest, OffThread::decodingJob);
    auto task = service->fetchTerritories(testCredentials());
    // The page has arrived and its decoding has begun on a worker.
    ASSERT_TRUE(hold.reached());
    ASSERT_TRUE(hold.ranOnWorker());
    delete service;
    hold.release();
    EXPECT_EQ(expectASCError(std::move(task)).kind(), ASCError::Kind::cancelled);
    EXPECT_EQ(api.count(), 1);   // the next page was never asked for
}
