#include "platform/Http.h"
#include "support/FakeServer.h"
#include "support/Patience.h"
#include "support/TlsPeer.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Http, ReportsHttpErrorsAsStatusAndRecordsTheRequest) {
    FakeServer server;
    server.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[]})", 404));
    QNetworkAccessManager network;
    auto request = Http::makeRequest(Http::resolve(server.url(), QStringLiteral("/v1/apps?limit=200&b=1")), 5s);
    request.setRawHeader("Authorization", "Bearer abc");
    const auto response = QCoro::waitFor(Http::send(network, request, "GET"));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, R"({"errors":[]})");
    EXPECT_TRUE(response.errorString.isEmpty());
    ASSERT_EQ(server.count(), 1);
    EXPECT_EQ(server.last().target, "/v1/apps?limit=200&b=1");
    EXPECT_EQ(server.last().bearerToken(), "abc");
}

TEST(Http, SendsBodiesAndTimesOutSlowReplies) {
    FakeServer server;
    server.on("PATCH", "/x", FakeServer::json("{}"));
    FakeServer::Response slow = FakeServer::json("{}");
    slow.gate = std::make_shared<FakeServer::Gate>();   // opened only when the server goes
    server.on("GET", "/slow", slow);
    QNetworkAccessManager network;

    auto patch = Http::makeRequest(Http::resolve(server.url(), QStringLiteral("x")), 5s);
    patch.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const auto ok = QCoro::waitFor(Http::send(network, patch, "PATCH", R"({"a":1})"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(server.last().body, R"({"a":1})");

    const auto late = QCoro::waitFor(Http::send(network, Http::makeRequest(Http::resolve(server.url(), QStringLiteral("/slow")), 200ms), "GET"));
    EXPECT_FALSE(late.answered());
    EXPECT_TRUE(late.timedOut);
    // Qt's own text for the abort ("Operation canceled") says nothing of the cause.
    EXPECT_EQ(late.errorString, QStringLiteral("The service didn't answer in time."));
}

TEST(Http, BodyExcerptCountsUserPerceivedCharacters) {
    struct Case { QByteArray body; QString expected; };
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");         // one flag, two code points
    const QString accented = QStringLiteral("e\u0301");                     // e + combining accent
    QString longText;
    for (int i = 0; i < 500; ++i) longText += flag;
    const Case cases[] = {
        {QByteArray(), QStringLiteral("(no body)")},
        {QByteArray("\xff\xfe\x00" "bad", 6), QStringLiteral("(no body)")},
        {QByteArray("short"), QStringLiteral("short")},
        {longText.toUtf8(), longText.left(1600)},   // 400 flags of two UTF-16 pairs each
        {QString(accented.repeated(450)).toUtf8(), accented.repeated(400)},
    };
    for (const auto &c : cases) EXPECT_EQ(Http::bodyExcerpt(c.body), c.expected);
}

TEST(Http, EncodesPathSegmentsAndQueryValuesCompletely) {
    EXPECT_EQ(Http::encodePathSegment(QStringLiteral("a/b c")), QStringLiteral("a%2Fb%20c"));
    EXPECT_EQ(Http::encodeQueryValue(QStringLiteral("c++")), QStringLiteral("c%2B%2B"));
    EXPECT_EQ(Http::encodeQueryValue(QStringLiteral("cats & dogs")), QStringLiteral("cats%20%26%20dogs"));
    EXPECT_EQ(Http::resolve(QUrl(QStringLiteral("https://h.example/api/")), QStringLiteral("v1/x?a=%2B")).toString(QUrl::FullyEncoded),
              QStringLiteral("https://h.example/api/v1/x?a=%2B"));
}

// A peer that applies a request and closes the connection without answering:
// Qt's HTTP layer would send it again on a fresh connection, so a write would
// be applied twice. Each write reaches the peer once and ends as dropped,
// whether it went out on a new connection or on one a read left open; a read
// may still be sent again.
TEST(Http, AWriteWhoseConnectionClosesUnansweredGoesOutOnce) {
    struct Case {
        const char *verb;
        QByteArray body;
        bool afterARead;   // on the connection an answered read left open
    };
    const Case cases[] = {{"POST", R"({"data":{"type":"customerReviewResponses"}})", false},
                          {"POST", R"({"data":{"type":"appEvents"}})", true},
                          {"PATCH", R"({"data":{"id":"1"}})", true},
                          {"PUT", QByteArray(4096, 'x'), false},
                          {"DELETE", {}, true},
                          {"POST", {}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE((QByteArray(c.verb) + " " + QByteArray::number(c.body.size()) + (c.afterARead ? " after a read" : "")).toStdString());
        FakeServer server;
        server.on(c.verb, "/write", FakeServer::hungUp());
        server.on("GET", "/read", FakeServer::json("{}"));
        QNetworkAccessManager network;
        if (c.afterARead)
            ASSERT_EQ(QCoro::waitFor(Http::send(network, Http::makeRequest(Http::resolve(server.url(), QStringLiteral("/read")), 5s), "GET")).status, 200);
        auto request = Http::makeRequest(Http::resolve(server.url(), QStringLiteral("/write")), 5s);
        if (!c.body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const auto response = QCoro::waitFor(Http::send(network, request, c.verb, c.body));
        EXPECT_FALSE(response.answered());
        EXPECT_TRUE(response.sent);
        EXPECT_FALSE(response.timedOut);
        EXPECT_EQ(response.networkError, QNetworkReply::RemoteHostClosedError);
        EXPECT_EQ(response.errorString, Http::droppedText());
        QList<FakeServer::Request> writes;
        for (const auto &request : server.requests())
            if (request.path == "/write") writes.append(request);
        ASSERT_EQ(writes.size(), 1);
        EXPECT_EQ(writes[0].method, c.verb);
        EXPECT_EQ(writes[0].body, c.body);

        // The same session goes on: an answered write afterwards goes out once and is read.
        server.on(c.verb, "/write", FakeServer::json(R"({"ok":true})", 201));
        const auto answered = QCoro::waitFor(Http::send(network, request, c.verb, c.body));
        EXPECT_EQ(answered.status, 201);
        EXPECT_EQ(answered.body, R"({"ok":true})");
    }

    // A read the peer drops is sent again by Qt (what a write must not be).
    FakeServer server;
    server.on("GET", "/read", FakeServer::hungUp());
    QNetworkAccessManager network;
    const auto read = QCoro::waitFor(Http::send(network, Http::makeRequest(Http::resolve(server.url(), QStringLiteral("/read")), 5s), "GET"));
    EXPECT_FALSE(read.answered());
    EXPECT_GE(server.count(), 2);

    // A write refused at the door never went out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1/write").arg(closed.serverPort()));
    closed.close();
    const auto refused = QCoro::waitFor(Http::send(network, Http::makeRequest(nowhere, 5s), "POST", "{}"));
    EXPECT_FALSE(refused.answered());
    EXPECT_FALSE(refused.sent);
}

namespace {

// An empty-body DELETE as Http::send sends one, with a reply the test can end
// (abort() is how a timeout or the deadline ends one).
QNetworkReply *emptyDelete(QNetworkAccessManager &network, const QUrl &url) {
    auto request = Http::makeRequest(url, 60s);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
    auto *body = new QBuffer;
    body->open(QIODevice::ReadOnly);
    QNetworkReply *reply = network.sendCustomRequest(request, "DELETE", body);
    body->setParent(reply);
    return reply;
}

}

// A write whose TLS handshake never completed never left: the peer closed or
// reset the connection during the handshake, or said nothing until the
// request's timeout. One that went out over TLS and got no answer may have
// been acted on, with a body or without one (of which Qt tells nothing), on a
// connection of its own or on one an answered write left open.
TEST(Http, AWriteIsSentOnlyOnceItsTlsHandshakeCompleted) {
    struct Write {
        const char *verb;
        QByteArray body;
    };
    const Write writes[] = {{"POST", R"({"data":{"type":"customerReviewResponses"}})"}, {"DELETE", {}}};
    struct Handshake {
        TlsPeer::Conduct conduct;
        const char *name;
        std::chrono::milliseconds timeout;
    };
    const Handshake handshakes[] = {{TlsPeer::Conduct::closesHandshake, "closed", 60s},
                                    {TlsPeer::Conduct::resetsHandshake, "reset", 60s},
                                    {TlsPeer::Conduct::silentInHandshake, "silent", 300ms}};
    QNetworkAccessManager network;
    const auto send = [&](const QUrl &base, const char *path, const Write &write, std::chrono::milliseconds timeout = 60s) {
        const auto request = Http::makeRequest(Http::resolve(base, QString::fromLatin1(path)), timeout);
        return QCoro::waitFor(Http::send(network, request, write.verb, write.body));
    };
    for (const Handshake &handshake : handshakes) {
        for (const Write &write : writes) {
            SCOPED_TRACE(std::string(handshake.name) + " handshake, " + write.verb);
            TlsPeer peer(handshake.conduct);
            const auto response = send(peer.url(), "/write", write, handshake.timeout);
            EXPECT_FALSE(response.answered());
            EXPECT_FALSE(response.sent);
            EXPECT_EQ(response.timedOut, handshake.conduct == TlsPeer::Conduct::silentInHandshake);
            // It reached the peer's door: not a refused connection.
            EXPECT_TRUE(QTest::qWaitFor([&] { return peer.connections() == 1; }, patientMs));
        }
    }

    for (const Write &write : writes) {
        SCOPED_TRACE(std::string("over TLS, ") + write.verb);
        TlsPeer peer(TlsPeer::Conduct::answers);
        const auto dropped = send(peer.url(), "/drop", write);
        EXPECT_TRUE(dropped.sent);
        EXPECT_EQ(dropped.errorString, Http::droppedText());
        // On the connection an answered write left open.
        ASSERT_EQ(send(peer.url(), "/x", {"PATCH", "{}"}).status, 200);
        const auto droppedOnKept = send(peer.url(), "/drop", write);
        EXPECT_TRUE(droppedOnKept.sent);
        const QByteArray verb(write.verb);
        EXPECT_EQ(peer.requests(), QList<QByteArray>({verb + " /drop", "PATCH /x", verb + " /drop"}));
        EXPECT_EQ(peer.connections(), 2);
    }

    // An empty-body write held unanswered on a kept connection, ended as a timeout ends it.
    TlsPeer peer(TlsPeer::Conduct::answers);
    ASSERT_EQ(send(peer.url(), "/x", {"PATCH", "{}"}).status, 200);
    QNetworkReply *reply = emptyDelete(network, Http::resolve(peer.url(), QStringLiteral("/hold")));
    auto held = Http::receive(reply, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.requests().contains("DELETE /hold"); }, patientMs));
    reply->abort();
    EXPECT_TRUE(QCoro::waitFor(std::move(held)).sent);
    EXPECT_EQ(peer.connections(), 1);
}

// Qt opens a connection for a request it can't send at once, but sends the
// request on a connection it already had should that one free up first. An
// empty-body write that left so went out, though the connection opened for it
// never finished its handshake.
TEST(Http, AnEmptyWriteThatLeftOnAConnectionFreedMeanwhileWasSent) {
    TlsPeer peer(TlsPeer::Conduct::answers);
    QNetworkAccessManager network;
    const auto url = [&](const char *path) { return Http::resolve(peer.url(), QString::fromLatin1(path)); };
    ASSERT_EQ(QCoro::waitFor(Http::send(network, Http::makeRequest(url("/x"), 60s), "PATCH", "{}")).status, 200);

    peer.holdHandshakes();
    auto waiting = Http::send(network, Http::makeRequest(url("/wait"), 60s), "PATCH", "{}");   // on the open connection
    QNetworkReply *reply = emptyDelete(network, url("/hold"));
    QSignalSpy connecting(reply, &QNetworkReply::socketStartedConnecting);
    auto held = Http::receive(reply, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.connections() == 2 && peer.requests().contains("PATCH /wait"); }, patientMs));
    ASSERT_EQ(connecting.count(), 1);   // the new connection, its handshake held, was opened for the write
    peer.answerWaiting();
    EXPECT_EQ(QCoro::waitFor(std::move(waiting)).status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.requests().contains("DELETE /hold"); }, patientMs));
    reply->abort();
    EXPECT_TRUE(QCoro::waitFor(std::move(held)).sent);
    EXPECT_EQ(peer.requests(), QList<QByteArray>({"PATCH /x", "PATCH /wait", "DELETE /hold"}));
}

TEST(Http, ABodyCutOffMidwayIsATransportFailure) {
    // A server that sends the status line and part of the body, then hangs up.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        auto *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"data\":");
            socket->flush();
            socket->disconnectFromHost();
        });
    });
    QNetworkAccessManager network;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/v1/apps").arg(server.serverPort()));
    const auto response = QCoro::waitFor(Http::send(network, Http::makeRequest(url, 5s), "GET"));
    EXPECT_FALSE(response.answered());
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_FALSE(response.errorString.isEmpty());
}

TEST(Http, ADeadlineEndsAnExchangeThatTricklesAndALimitEndsAFlood) {
    FakeServer server;
    FakeServer::Response trickle = FakeServer::json(QByteArray(400, 'x'));
    trickle.trickle = 20ms;   // each byte resets the transfer timeout
    server.on("GET", "/trickle", trickle);
    server.on("GET", "/flood", FakeServer::json(QByteArray(2 * 1024 * 1024, 'x')));
    server.on("GET", "/small", FakeServer::json(QByteArray(1000, 'x')));
    QNetworkAccessManager network;
    const auto get = [&](const char *path, Http::Limits limits) {
        return QCoro::waitFor(Http::send(network, Http::makeRequest(Http::resolve(server.url(), QString::fromLatin1(path)), 5s), "GET", {}, limits));
    };

    const auto late = get("/trickle", {300ms, 0});
    EXPECT_FALSE(late.answered());
    EXPECT_TRUE(late.timedOut);
    EXPECT_FALSE(late.tooLarge);
    EXPECT_EQ(late.errorString, QStringLiteral("The service didn't answer in time."));

    const auto flood = get("/flood", {0ms, 64 * 1024});
    EXPECT_FALSE(flood.answered());
    EXPECT_TRUE(flood.tooLarge);
    EXPECT_FALSE(flood.timedOut);
    EXPECT_TRUE(flood.body.isEmpty());
    EXPECT_EQ(flood.errorString, QStringLiteral("The answer is larger than 64 KB."));

    const auto fits = get("/small", {5s, 1000});
    EXPECT_EQ(fits.status, 200);
    EXPECT_EQ(fits.body.size(), 1000);
}

TEST(Http, ARequestWhoseSessionIsDestroyedEndsCancelledOnALaterPass) {
    FakeServer server;
    FakeServer::Response trickle = FakeServer::json(QByteArray(200, 'x'));
    trickle.trickle = 20ms;
    server.on("GET", "/trickle", trickle);
    auto *network = new QNetworkAccessManager;
    bool destroying = false;
    std::optional<Http::Response> outcome;
    bool resumedWhileDestroying = false;
    const auto body = [&]() -> QCoro::Task<> {
        const auto response = co_await Http::send(*network, Http::makeRequest(Http::resolve(server.url(), QStringLiteral("/trickle")), 5s), "GET");
        resumedWhileDestroying = destroying;
        outcome = response;
    };
    auto task = body();
    // The answer has begun to trickle (for seconds): the session goes in the middle of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count() == 1; }, patientMs));
    destroying = true;
    delete network;
    destroying = false;
    QCoro::waitFor(std::move(task));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(resumedWhileDestroying);
    EXPECT_TRUE(outcome->cancelled);
    EXPECT_FALSE(outcome->answered());
}
