// The fake server is what every service test trusts to tell what was sent:
// these tests hold it to recording requests exactly and answering as scripted.
#include "platform/Http.h"
#include "support/FakeServer.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

Http::Response send(QNetworkAccessManager &network, const QUrl &base, const QString &pathAndQuery, QByteArray verb = "GET",
                    QByteArray body = {}, std::chrono::milliseconds timeout = 10s) {
    auto request = Http::makeRequest(Http::resolve(base, pathAndQuery), timeout);
    if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    request.setRawHeader("Authorization", "Bearer token.of.test");
    request.setRawHeader("X-Tolvaren-Case", "MiXeD value");
    return QCoro::waitFor(Http::send(network, request, std::move(verb), std::move(body)));
}

}

TEST(FakeServer, RecordsEachRequestAsSent) {
    FakeServer server;
    server.on("PATCH", "/v1/apps/42 x", FakeServer::json("{}"));
    QNetworkAccessManager network;
    const QByteArray body("{\"data\":\x00\xff}", 10);
    send(network, server.url(), QStringLiteral("/v1/apps/42%20x?limit=200&filter%5Bplatform%5D=MAC_OS&fields=a,b&limit=1"), "PATCH", body);
    send(network, server.url(), QStringLiteral("/v1/apps"), "DELETE");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    const auto &patch = requests[0];
    EXPECT_EQ(patch.method, "PATCH");
    EXPECT_EQ(patch.path, "/v1/apps/42 x");
    EXPECT_EQ(patch.target, "/v1/apps/42%20x?limit=200&filter%5Bplatform%5D=MAC_OS&fields=a,b&limit=1");
    // The query keeps its order, its repeats and its encoding.
    EXPECT_EQ(patch.query, "limit=200&filter%5Bplatform%5D=MAC_OS&fields=a,b&limit=1");
    EXPECT_EQ(patch.header("x-tolvaren-case"), "MiXeD value");
    EXPECT_EQ(patch.header("CONTENT-TYPE"), "application/octet-stream");
    EXPECT_EQ(patch.bearerToken(), "token.of.test");
    EXPECT_FALSE(patch.hasHeader("X-Absent"));
    EXPECT_EQ(patch.body, body);
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_TRUE(requests[1].query.isEmpty());
    EXPECT_EQ(server.last().method, "DELETE");

    server.clear();
    EXPECT_EQ(server.count(), 0);
}

TEST(FakeServer, AnswersFromQueuesHandlersAndFallback) {
    FakeServer server;
    server.on("GET", "/v1/builds", QList<FakeServer::Response>{FakeServer::json("first", 202), FakeServer::json("second", 200)});
    server.onHandler("POST", "/echo", [](const FakeServer::Request &request) {
        auto response = FakeServer::text(request.query + '|' + request.body, 201);
        response.headers.append({"X-Seen", request.header("X-Tolvaren-Case")});
        return response;
    });
    QNetworkAccessManager network;

    // Queued answers in order; the last one keeps answering. The query doesn't select the route.
    const auto one = send(network, server.url(), QStringLiteral("/v1/builds?page=1"));
    const auto two = send(network, server.url(), QStringLiteral("/v1/builds?page=2"));
    const auto three = send(network, server.url(), QStringLiteral("/v1/builds"));
    EXPECT_EQ(std::make_pair(one.status, one.body), std::make_pair(202, QByteArray("first")));
    EXPECT_EQ(std::make_pair(two.status, two.body), std::make_pair(200, QByteArray("second")));
    EXPECT_EQ(std::make_pair(three.status, three.body), std::make_pair(200, QByteArray("second")));
    EXPECT_EQ(send(network, server.url(), QStringLiteral("/v1/builds"), "DELETE").status, 404);   // another method

    const auto echoed = send(network, server.url(), QStringLiteral("/echo?b=2&a=1"), "POST", "payload");
    EXPECT_EQ(echoed.status, 201);
    EXPECT_EQ(echoed.body, "b=2&a=1|payload");
    EXPECT_EQ(echoed.header("x-seen"), "MiXeD value");
    EXPECT_EQ(echoed.header("Content-Type"), "text/plain");

    const auto unrouted = send(network, server.url(), QStringLiteral("/nowhere"));
    EXPECT_EQ(unrouted.status, 404);
    EXPECT_TRUE(unrouted.body.isEmpty());
    server.setFallback([](const FakeServer::Request &request) { return FakeServer::json("\"" + request.path + "\"", 418); });
    const auto fallback = send(network, server.url(), QStringLiteral("/nowhere"));
    EXPECT_EQ(fallback.status, 418);
    EXPECT_EQ(fallback.body, "\"/nowhere\"");
    EXPECT_EQ(server.count(), 7);
}

TEST(FakeServer, SlowRepliesAndASecondUploadHost) {
    FakeServer api;
    FakeServer upload;
    ASSERT_NE(api.port(), upload.port());
    auto slow = FakeServer::json(R"({"late":true})");
    slow.delay = 300ms;
    auto held = slow;
    held.gate = std::make_shared<FakeServer::Gate>();   // answers only after the client gave up
    api.on("GET", "/slow", QList<FakeServer::Response>{slow, held});
    upload.on("PUT", "/upload/part-1", FakeServer::text({}, 200));
    QNetworkAccessManager network;

    // A slow answer still arrives when the client waits long enough, and times out when it doesn't.
    EXPECT_EQ(send(network, api.url(), QStringLiteral("/slow")).body, R"({"late":true})");
    EXPECT_TRUE(send(network, api.url(), QStringLiteral("/slow"), "GET", {}, 50ms).timedOut);
    held.gate->open();

    // Each server records only what was sent to it.
    const QByteArray part(1024 * 1024, '\x7f');
    EXPECT_EQ(send(network, upload.url(), QStringLiteral("/upload/part-1"), "PUT", part).status, 200);
    ASSERT_EQ(upload.count(), 1);
    EXPECT_EQ(upload.last().body, part);
    EXPECT_EQ(upload.last().header("Host"), QStringLiteral("127.0.0.1:%1").arg(upload.port()).toUtf8());
    EXPECT_EQ(api.count(), 2);
    for (const auto &request : api.requests()) EXPECT_EQ(request.path, "/slow");
}

TEST(FakeServer, AGateHoldsItsRepliesUntilOpenedAndOpensWhenTheServerGoes) {
    QNetworkAccessManager network;
    auto held = FakeServer::json(R"({"held":true})");
    held.gate = std::make_shared<FakeServer::Gate>();
    {
        FakeServer server;
        server.on("GET", "/held", held);
        std::optional<Http::Response> answer;
        QCoro::connect(Http::send(network, Http::makeRequest(Http::resolve(server.url(), QStringLiteral("/held")), 10min), "GET"),
                       &network, [&](const Http::Response &response) { answer = response; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.gate->waiting() == 1; }, patientMs));
        settleEvents();
        EXPECT_FALSE(answer.has_value());
        EXPECT_EQ(server.answering(), 1);
        held.gate->open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, patientMs));
        EXPECT_EQ(answer->body, R"({"held":true})");
        EXPECT_EQ(held.gate->waiting(), 0);
        EXPECT_EQ(server.answering(), 0);
    }

    // A reply still held when the test ends doesn't keep the server from stopping.
    auto never = FakeServer::json("{}");
    never.gate = std::make_shared<FakeServer::Gate>();
    {
        FakeServer server;
        server.on("GET", "/never", never);
        auto pending = Http::send(network, Http::makeRequest(Http::resolve(server.url(), QStringLiteral("/never")), 10min), "GET");
        ASSERT_TRUE(QTest::qWaitFor([&] { return never.gate->waiting() == 1; }, patientMs));
    }
    EXPECT_TRUE(never.gate->isOpen());
    EXPECT_EQ(never.gate->waiting(), 0);
}
