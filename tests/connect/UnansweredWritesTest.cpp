// App Store Connect applies a write and closes the connection without
// answering. Every kind of write reaches it exactly once, ends with an error
// that says its outcome isn't known, and is never sent again by the client;
// reads of the same account still work afterwards.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "support/Patience.h"
#include "support/TlsPeer.h"

#include <QJsonDocument>
#include <QTest>

using namespace std::chrono_literals;

namespace {

struct WriteCase {
    const char *name;
    QByteArray method;
    QByteArray path;   // the write the server applies and then hangs up on
    std::function<QCoro::Task<>(ASCService &)> write;
};

QCoro::Task<> discard(auto task) { co_await std::move(task); }

const QByteArray created = R"({"data":{"type":"x","id":"new1"}})";

}

TEST(UnansweredWrites, EachWriteReachesAppStoreConnectOnceAndItsOutcomeIsUnknown) {
    const auto credentials = testCredentials();
    const QList<WriteCase> cases = {
        {"a review reply", "POST", "/v1/customerReviewResponses",
         [&](ASCService &s) { return s.saveReviewResponse(WriteClaim{}, QStringLiteral("rev1"), QStringLiteral("Thanks!"), credentials); }},
        {"an in-app event", "POST", "/v1/appEvents",
         [&](ASCService &s) {
             return discard(s.createEvent(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("Summer"), QStringLiteral("SPECIAL_EVENT"),
                                          QStringLiteral("en-US"), QStringLiteral("NORMAL"), QStringLiteral("APPROPRIATE_FOR_ALL_USERS"),
                                          QStringLiteral("NO_COST_ASSOCIATED"), QString(), credentials));
         }},
        {"a tester invite", "POST", "/v1/betaTesters",
         [&](ASCService &s) {
             return discard(s.createBetaTester(WriteClaim{}, QStringLiteral("a@example.com"), QStringLiteral("A"), QStringLiteral("B"),
                                               {QStringLiteral("g1")}, credentials));
         }},
        {"a build to a group", "POST", "/v1/builds/b1/relationships/betaGroups",
         [&](ASCService &s) { return s.addBuildToBetaGroups(WriteClaim{}, QStringLiteral("b1"), {QStringLiteral("g1")}, credentials); }},
        {"a listing localization's update", "PATCH", "/v1/appStoreVersionLocalizations/loc1",
         [&](ASCService &s) {
             return s.updateVersionLocalization(WriteClaim{}, QStringLiteral("loc1"), QStringLiteral("A description"), std::nullopt, std::nullopt,
                                                std::nullopt, credentials);
         }},
        {"a submission for review: the submission", "POST", "/v1/reviewSubmissions",
         [&](ASCService &s) { return s.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("ver1"), QStringLiteral("IOS"), credentials); }},
        {"a submission for review: its item", "POST", "/v1/reviewSubmissionItems",
         [&](ASCService &s) { return s.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("ver1"), QStringLiteral("IOS"), credentials); }},
        {"a submission for review: sending it", "PATCH", "/v1/reviewSubmissions/new1",
         [&](ASCService &s) { return s.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("ver1"), QStringLiteral("IOS"), credentials); }},
        {"a screenshot reservation", "POST", "/v1/appScreenshots",
         [&](ASCService &s) { return discard(s.reserveScreenshot(WriteClaim{}, QStringLiteral("set1"), QStringLiteral("one.png"), 1234, credentials)); }},
        {"a screenshot's commit", "PATCH", "/v1/appScreenshots/shot1",
         [&](ASCService &s) { return s.commitScreenshot(WriteClaim{}, QStringLiteral("shot1"), QStringLiteral("0123456789abcdef0123456789abcdef"), credentials); }},
        {"a deletion", "DELETE", "/v1/betaTesters/t1",
         [&](ASCService &s) { return s.deleteBetaTester(WriteClaim{}, QStringLiteral("t1"), credentials); }},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        AscFakeServer asc;
        // The steps before the write answer as App Store Connect would.
        asc.on("GET", "/v1/apps/app1/reviewSubmissions", FakeServer::json(R"({"data":[]})"));
        asc.on("POST", "/v1/reviewSubmissions", FakeServer::json(created, 201));
        asc.on("POST", "/v1/reviewSubmissionItems", FakeServer::json(created, 201));
        asc.on("GET", "/v1/apps", FakeServer::json(R"({"data":[]})"));
        asc.on(c.method, c.path, FakeServer::hungUp());
        ASCService service(asc.url());

        const ASCError error = expectASCError(c.write(service));
        EXPECT_TRUE(error.outcomeUnknown());
        EXPECT_EQ(error.kind(), ASCError::Kind::transport);
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("App Store Connect didn't answer, so it isn't known whether the change was made.")))
            << error.description().toStdString();
        int sent = 0;
        for (const auto &request : asc.requests()) {
            if (request.method == c.method && request.path == c.path) ++sent;
            // Nothing after the unanswered step of a submission.
            if (c.path == "/v1/reviewSubmissions") EXPECT_NE(request.path, QByteArray("/v1/reviewSubmissionItems"));
        }
        EXPECT_EQ(sent, 1);

        // The account reads on as before.
        EXPECT_TRUE(awaitSync(service.listApps(credentials)).isEmpty());
    }
}

// A write refused at the door, or answered, is no unknown: only a write that
// went out and got no answer is.
TEST(UnansweredWrites, AWriteAnsweredOrNeverSentIsNotUnknown) {
    const auto credentials = testCredentials();
    AscFakeServer asc;
    asc.on("POST", "/v1/customerReviewResponses", FakeServer::json(R"({"errors":[{"code":"STATE_ERROR"}]})", 409));
    ASCService service(asc.url());
    const ASCError refused = expectASCError(service.saveReviewResponse(WriteClaim{}, QStringLiteral("rev1"), QStringLiteral("Hi"), credentials));
    EXPECT_FALSE(refused.outcomeUnknown());
    EXPECT_EQ(refused.status(), 409);

    // No server on the port: the connection is refused before a byte goes out.
    QUrl gone = asc.url();
    { AscFakeServer closing; gone = closing.url(); }
    ASCService nowhere(gone);
    const ASCError unreachable = expectASCError(nowhere.saveReviewResponse(WriteClaim{}, QStringLiteral("rev1"), QStringLiteral("Hi"), credentials));
    EXPECT_EQ(unreachable.kind(), ASCError::Kind::transport);
    EXPECT_FALSE(unreachable.outcomeUnknown());
    EXPECT_TRUE(unreachable.description().startsWith(QStringLiteral("Couldn't reach App Store Connect, so the change wasn't sent.\n")))
        << unreachable.description().toStdString();

    // A read the peer drops unanswered is a plain transport failure.
    asc.on("GET", "/v1/apps", FakeServer::hungUp());
    const ASCError read = expectASCError(service.listApps(credentials));
    EXPECT_EQ(read.kind(), ASCError::Kind::transport);
    EXPECT_FALSE(read.outcomeUnknown());
}

// A write whose TLS handshake never completed (App Store Connect's side
// closed or reset the connection in the handshake, or stayed silent past the
// deadline) never left: it is a plain failure to reach App Store Connect,
// never a change that may have been made. Over TLS, a write that went out
// and got no answer is unknown, and reached App Store Connect once.
TEST(UnansweredWrites, AWriteWhoseTlsHandshakeNeverCompletedWasNotSent) {
    const auto credentials = testCredentials();
    const QList<WriteCase> writes = {
        {"a review reply", "POST", "/v1/customerReviewResponses",
         [&](ASCService &s) { return s.saveReviewResponse(WriteClaim{}, QStringLiteral("rev1"), QStringLiteral("Thanks!"), credentials); }},
        {"a deletion (no body)", "DELETE", "/v1/betaTesters/t1",
         [&](ASCService &s) { return s.deleteBetaTester(WriteClaim{}, QStringLiteral("t1"), credentials); }},
    };
    ASCService::Limits shortDeadline;
    shortDeadline.writeDeadline = 300ms;
    struct Handshake {
        TlsPeer::Conduct conduct;
        ASCService::Limits limits;
        QString said;
    };
    const Handshake handshakes[] = {
        {TlsPeer::Conduct::closesHandshake, {}, QStringLiteral("Couldn't reach App Store Connect, so the change wasn't sent.\n")},
        {TlsPeer::Conduct::resetsHandshake, {}, QStringLiteral("Couldn't reach App Store Connect, so the change wasn't sent.\n")},
        {TlsPeer::Conduct::silentInHandshake, shortDeadline, QStringLiteral("Couldn't reach App Store Connect in time, so the change wasn't sent.")},
    };
    for (const Handshake &handshake : handshakes) {
        for (const WriteCase &c : writes) {
            SCOPED_TRACE(handshake.said.toStdString() + " " + c.name);
            TlsPeer peer(handshake.conduct);
            ASCService service(peer.url());
            service.setLimits(handshake.limits);
            const ASCError error = expectASCError(c.write(service));
            EXPECT_EQ(error.kind(), ASCError::Kind::transport);
            EXPECT_FALSE(error.outcomeUnknown());
            EXPECT_TRUE(error.description().startsWith(handshake.said)) << error.description().toStdString();
            EXPECT_TRUE(QTest::qWaitFor([&] { return peer.connections() == 1; }, patientMs));   // it reached the door
        }
    }

    for (const WriteCase &c : writes) {
        SCOPED_TRACE(c.name);
        TlsPeer peer(TlsPeer::Conduct::answers);
        QUrl dropping = peer.url();
        dropping.setPath(QStringLiteral("/drop"));   // every request under it is read and dropped unanswered
        ASCService service(dropping);
        const ASCError error = expectASCError(c.write(service));
        EXPECT_TRUE(error.outcomeUnknown()) << error.description().toStdString();
        EXPECT_EQ(peer.requests(), QList<QByteArray>{c.method + " /drop" + c.path});
    }
}

namespace {

// Awaits `write`, keeping what it threw; `ended` once it is over.
QCoro::Task<> keepError(QCoro::Task<> write, std::optional<ASCError> *error, bool *ended) {
    try {
        co_await std::move(write);
    } catch (const ASCError &thrown) {
        error->emplace(thrown);
    }
    *ended = true;
}

}

// A write has a deadline of its own (Limits::writeDeadline): a write held past
// it ends unanswered and timed out, while a read held longer than that, under
// the read deadline, still gets its answer.
TEST(UnansweredWrites, AWriteEndsAtTheWriteDeadlineWhileAReadKeepsItsOwn) {
    const auto credentials = testCredentials();
    AscFakeServer asc;
    const auto readHeld = std::make_shared<FakeServer::Gate>(), writeHeld = std::make_shared<FakeServer::Gate>();
    FakeServer::Response apps = FakeServer::json(R"({"data":[{"type":"apps","id":"app1","attributes":{"name":"Focus","bundleId":"com.example.focus"}}]})");
    apps.gate = readHeld;
    asc.on("GET", "/v1/apps", apps);
    FakeServer::Response reply = FakeServer::json(created, 201);
    reply.gate = writeHeld;
    asc.on("POST", "/v1/customerReviewResponses", reply);
    ASCService service(asc.url());
    ASCService::Limits limits;
    limits.requestDeadline = std::chrono::hours(1);   // past the test's patience: only the write deadline ends the write
    limits.writeDeadline = heldWriteDeadline;
    service.setLimits(limits);

    auto reading = service.listApps(credentials);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readHeld->waiting() == 1; }, patientMs));
    std::optional<ASCError> error;
    bool ended = false;
    auto writing = keepError(service.saveReviewResponse(WriteClaim{}, QStringLiteral("rev1"), QStringLiteral("Thanks!"), credentials), &error, &ended);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, patientMs));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->outcomeUnknown()) << error->description().toStdString();
    EXPECT_TRUE(error->timedOut());
    EXPECT_EQ(writeHeld->waiting(), 1);   // it ended at its deadline, not at an answer
    // The read has been held past the write's deadline by now, and is answered.
    readHeld->open();
    const auto listed = awaitSync(std::move(reading));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().id, QStringLiteral("app1"));
    writeHeld->open();
}
