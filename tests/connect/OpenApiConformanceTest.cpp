// Every request the App Store Connect fakes of this program record must be
// one that App Store Connect's published OpenAPI document accepts: the path
// and method exist, the query parameters and their enum values are allowed,
// and the body's attributes and relationships are in the request schema.
#include "ConnectTestSupport.h"
#include "connect/ASCService.h"
#include "support/Temp.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(OpenApiConformance, EveryRecordedRequestIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";

    // Run every other test of this program once more, recording, and check what it sent. The tests
    // of answers near 32 MB are left out: other tests send the same requests, and they would take
    // most of the run's time.
    expectRecordedRequestsConform(QStringLiteral("-OpenApiConformance.*:LargeAnswers.*"), {}, 40);

    // The checker does tell a request App Store Connect refuses.
    TempFolder folder;
    QFile refused(folder.path(QStringLiteral("refused.jsonl")));
    ASSERT_TRUE(refused.open(QIODevice::WriteOnly));
    refused.write(R"({"method":"POST","url":"/v1/appStoreVersionSubmissions","body":{"data":{"type":"appStoreVersionSubmissions"}}})" "\n");
    refused.close();
    EXPECT_EQ(checkRecordedRequests(refused.fileName()).first, 1);
}

TEST(OpenApiConformance, ARequestIsLoggedWhenItArrivesSoClearingTheFakeDropsNothing) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    TempFolder folder;
    const QString log = folder.path(QStringLiteral("requests.jsonl"));
    qputenv("TOLVAREN_ASC_REQUEST_LOG", log.toUtf8());
    AscFakeServer server;
    qunsetenv("TOLVAREN_ASC_REQUEST_LOG");
    server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[]})"));
    server.on("DELETE", "/v1/customerReviewResponses/r1", FakeServer::text("", 204));
    ASCService service(server.url());

    awaitSync(service.listApps(testCredentials()));
    server.clear();
    awaitSync(service.deleteReviewResponse(WriteClaim{}, QStringLiteral("r1"), testCredentials()));

    QFile recorded(log);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const auto lines = recorded.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);   // two lines and the empty text after the last break
    EXPECT_TRUE(lines[0].contains(R"("url":"/v1/apps?limit=200")")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(R"("method":"DELETE")")) << lines[1].toStdString();
}
