// App Store Connect and the hosts it names, misbehaving: trickling bytes for
// ever, sending far more than any answer holds, or outliving the client.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "support/Patience.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Points an ASCService at local fake servers that answer too slowly, at too great a length, or
// while the client is being deleted, and checks the ASCError each call ends with. One fake plays
// the API and a second the file host. A test registers its routes, builds the service on the API's
// address and allows loopback HTTP for the downloads, then sets the limits before the calls they
// are to bound.
FakeServer::Response trickling(const QByteArray &body) {
    FakeServer::Response response = FakeServer::json(body);
    response.trickle = 10ms;   // each byte resets the idle timeout; only a deadline ends this
    return response;
}

ASCService::Limits shortDeadlines() {
    ASCService::Limits limits;
    limits.requestDeadline = 300ms;
    limits.downloadDeadline = 300ms;
    return limits;
}

// The three limits are equal so that one expected text fits an API answer, a report and a file
// alike: 64 * 1024 bytes is the "64 KB" in the message.
ASCService::Limits smallAnswers() {
    ASCService::Limits limits;
    limits.answerBytes = 64 * 1024;
    limits.reportBytes = 64 * 1024;
    limits.fileBytes = 64 * 1024;
    return limits;
}

}

TEST(MisbehavingPeer, EveryRequestAndDownloadEndsAtItsDeadlineHoweverSteadilyBytesArrive) {
    AscFakeServer api;
    // The padding is whitespace, which JSON allows, so the body would read as an empty list if it
    // came to its end. At 10 ms a byte its 311 bytes take about 3 s, ten times the 300 ms
    // deadline.
    api.on("GET", "/v1/apps", trickling(R"({"data":[]})" + QByteArray(300, ' ')));
    FakeServer host;   // the file host and the public lookup
    const QByteArray lookup = R"({"results":[{"artworkUrl512":"https://img.example/512x512bb.png"}]})";
    host.on("GET", "/lookup", trickling(lookup + QByteArray(300, ' ')));
    host.on("GET", "/file", trickling(QByteArray(400, 'x')));
    ASCService service(api.url());
    service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    service.setLookupUrl(host.url());
    service.setLimits(shortDeadlines());
    QUrl file = host.url();
    file.setPath(QStringLiteral("/file"));

    struct Case {
        const char *name;
        std::function<ASCError()> run;
    };
    // Each call sits in a function so that it starts only when the loop reaches it, and its
    // deadline doesn't run while another case is waited for.
    const Case cases[] = {
        {"an API request", [&] { return expectASCError(service.listApps(testCredentials())); }},
        {"an asset", [&] { return expectASCError(service.downloadAsset(file, testCredentials().lease)); }},
        {"a report segment", [&] { return expectASCError(service.downloadSegment(file, testCredentials().lease)); }},
    };
    for (const auto &c : cases) {
        const auto error = c.run();
        EXPECT_EQ(error.kind(), ASCError::Kind::transport) << c.name;
        EXPECT_TRUE(error.timedOut()) << c.name;
        EXPECT_EQ(error.description(), QStringLiteral("App Store Connect didn't answer in time.")) << c.name;
    }
    // The icon lookup reads a late answer as no icon.
    EXPECT_EQ(awaitSync(service.fetchAppIconURL(QStringLiteral("com.example.focus"))), std::nullopt);

    // Downloads have a deadline of their own, far longer than an API request's.
    EXPECT_GT(ASCService::Limits().downloadDeadline, ASCService::Limits().requestDeadline);
}

TEST(MisbehavingPeer, AnAnswerPastItsSizeLimitIsAbortedWithAClearError) {
    AscFakeServer api;
    // Spaces inside the array keep the JSON valid: what fails is the size, and the same body reads
    // as an empty list once the limit is raised.
    api.on("GET", "/v1/apps", FakeServer::json(R"({"data":[)" + QByteArray(1024 * 1024, ' ') + "]}"));
    api.on("GET", "/v1/salesReports", FakeServer::text(QByteArray(1024 * 1024, 'x'), 200, "application/a-gzip"));
    FakeServer host;
    host.on("GET", "/file", FakeServer::text(QByteArray(1024 * 1024, 'x'), 200, "application/octet-stream"));
    ASCService service(api.url());
    service.setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    service.setLimits(smallAnswers());
    QUrl file = host.url();
    file.setPath(QStringLiteral("/file"));

    const ASCError errors[] = {
        expectASCError(service.listApps(testCredentials())),
        expectASCError(service.downloadAsset(file, testCredentials().lease)),
        expectASCError(service.downloadSegment(file, testCredentials().lease)),
        expectASCError(service.fetchSalesPoints(testCredentials(), 1)),
    };
    for (const auto &error : errors) {
        EXPECT_EQ(error.kind(), ASCError::Kind::tooLarge);
        EXPECT_EQ(error.description(), QStringLiteral("App Store Connect's answer was too large to read.\nThe answer is larger than 64 KB."));
    }

    // The same answers within the limits are read.
    ASCService::Limits roomy = smallAnswers();
    // The list's body is 1 MiB plus 11 bytes of JSON around it, so a limit of exactly 1 MiB would
    // still refuse it. No report is read again, so reportBytes stays at 64 KB.
    roomy.answerBytes = roomy.fileBytes = 2 * 1024 * 1024;
    service.setLimits(roomy);
    EXPECT_TRUE(awaitSync(service.listApps(testCredentials())).isEmpty());
    EXPECT_EQ(awaitSync(service.downloadAsset(file, testCredentials().lease)).size(), 1024 * 1024);
}

TEST(MisbehavingPeer, DestroyingTheClientMidCallEndsTheCallAsCancelled) {
    AscFakeServer api;
    api.on("GET", "/v1/apps", trickling(R"({"data":[]})" + QByteArray(300, ' ')));
    FakeServer host;
    host.on("GET", "/file", trickling(QByteArray(300, 'x')));
    QUrl file = host.url();
    file.setPath(QStringLiteral("/file"));

    // The second closure holds `file`, and a coroutine reads captures from its closure, not from a
    // copy, so this array has to outlive the tasks.
    const std::function<QCoro::Task<>(ASCService &)> calls[] = {
        [](ASCService &service) -> QCoro::Task<> { co_await service.listApps(testCredentials()); },
        [file](ASCService &service) -> QCoro::Task<> { co_await service.downloadAsset(file, testCredentials().lease); },
    };
    for (const auto &call : calls) {
        auto *service = new ASCService(api.url());
        service->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        // The counts carry over from the earlier round, so the wait looks for one request more
        // than before, at whichever server the call goes to.
        const int asked = api.count() + host.count();
        auto task = call(*service);
        // The transfer has begun (and trickles for seconds): the client goes in the middle of it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return api.count() + host.count() > asked; }, patientMs));
        // The suspended lambda still holds a reference to the service but touches nothing of it
        // after its co_await, so it can resume with the error once the service is gone.
        delete service;
        const auto error = expectASCError(std::move(task));
        EXPECT_EQ(error.kind(), ASCError::Kind::cancelled);
        EXPECT_EQ(error.description(), QStringLiteral("The request was cancelled."));
    }
}
