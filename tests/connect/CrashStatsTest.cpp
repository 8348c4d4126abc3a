// Diagnostic signatures per build and the crash statistics of an app's newest builds.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Makes the answer to a build list request. A build's version is its id without the first letter,
// so "b50" becomes "50", while its pre-release version 2.1 sits in a separate included entry that
// the client has to join by id.
QByteArray builds(const QStringList &ids) {
    QJsonArray data;
    QJsonArray included;
    for (const auto &id : ids) {
        QJsonObject build{{"type", "builds"}, {"id", id}, {"attributes", QJsonObject{{"version", id.mid(1)}, {"uploadedDate", "2024-05-01T10:00:00Z"}}}};
        // b45 gets neither the relationship nor the included entry, which gives the tests a build
        // whose pre-release version is unknown.
        if (id != QStringLiteral("b45")) {
            build.insert("relationships", QJsonObject{{"preReleaseVersion", QJsonObject{{"data", QJsonObject{{"type", "preReleaseVersions"}, {"id", "pre" + id}}}}}});
            included.append(QJsonObject{{"type", "preReleaseVersions"}, {"id", "pre" + id}, {"attributes", QJsonObject{{"version", "2.1"}}}});
        }
        data.append(build);
    }
    return QJsonDocument(QJsonObject{{"data", data}, {"included", included}}).toJson(QJsonDocument::Compact);
}

ASCApp app(const char *id, const char *name) { return ASCApp{id, name, "com.example." + QString::fromLatin1(id), "sku", "en-US"}; }

}

TEST(CrashStats, TheThreeNewestBuildsOfEachAppWithTheirSignatures) {
    AscFakeServer server;
    // The answer depends on the app named in the query, matched as plain text with unescaped
    // brackets. app4 matches none of the three conditions and so gets the 403.
    server.onHandler("GET", "/v1/builds", [](const FakeServer::Request &request) {
        // Five builds are offered, but b47 and b46 have no signature route below: the client is
        // expected to stop after the first three.
        if (request.query.contains("filter[app]=app1")) return FakeServer::json(builds({"b50", "b49", "b48", "b47", "b46"}));
        if (request.query.contains("filter[app]=app2")) return FakeServer::json(builds({"b45"}));
        if (request.query.contains("filter[app]=app3")) return FakeServer::json(R"({"data":[]})");
        return FakeServer::json(R"({"errors":[{"status":"403","detail":"Not allowed"}]})", 403);
    });
    // The entries leave out more and more: s1 is complete, s2 has an empty signature and no type,
    // s3 has no attributes at all.
    server.on("GET", "/v1/builds/b50/diagnosticSignatures", FakeServer::json(R"({"data":[
        {"type":"diagnosticSignatures","id":"s1","attributes":{"diagnosticType":"HANGS","signature":"main thread","weight":3}},
        {"type":"diagnosticSignatures","id":"s2","attributes":{"signature":"","weight":0.25}},
        {"type":"diagnosticSignatures","id":"s3"}]})"));
    server.on("GET", "/v1/builds/b49/diagnosticSignatures", FakeServer::json(R"({"errors":[]})", 404));
    server.on("GET", "/v1/builds/b48/diagnosticSignatures", FakeServer::json(R"({"errors":[]})", 403));
    server.on("GET", "/v1/builds/b45/diagnosticSignatures", FakeServer::json(R"({"data":[]})"));
    ASCService service(server.url());

    const auto stats = awaitSync(service.fetchAppCrashStats({app("app1", "Focus"), app("app2", "Notes"), app("app3", "New"), app("app4", "Locked")},
                                                            testCredentials(), ASCService::DiagnosticType::hangs));
    // Three builds of app1 and one of app2, in the order the apps were passed. app3 has an empty
    // list, so it adds neither a build nor a failure.
    ASSERT_EQ(stats.builds.size(), 4);
    const auto &newest = stats.builds[0];
    EXPECT_EQ(newest.buildID, QStringLiteral("b50"));
    EXPECT_EQ(newest.appName, QStringLiteral("Focus"));
    EXPECT_EQ(newest.displayVersion(), QStringLiteral("2.1 (50)"));
    EXPECT_EQ(newest.uploadedDate, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    using Sig = ASCService::DiagnosticSignature;
    // A missing type is filled with the one asked for. An empty signature stays empty while an
    // absent one gets the placeholder text, and an absent weight counts as 1, so the total below
    // is 3 + 0.25 + 1 = 4.25.
    EXPECT_EQ(newest.signatures, (QList<Sig>{{"s1", "HANGS", "main thread", 3}, {"s2", "HANGS", "", 0.25}, {"s3", "HANGS", "Unsymbolicated crash", 1}}));
    EXPECT_DOUBLE_EQ(newest.totalWeight(), 4.25);
    EXPECT_TRUE(stats.builds[1].signatures.isEmpty());   // 404: no signatures
    EXPECT_TRUE(stats.builds[2].signatures.isEmpty());   // 403: no signatures
    EXPECT_EQ(stats.builds[2].totalWeight(), 0);
    EXPECT_EQ(stats.builds[3].buildID, QStringLiteral("b45"));
    EXPECT_EQ(stats.builds[3].versionString, QString());
    EXPECT_EQ(stats.builds[3].displayVersion(), QStringLiteral("45"));

    // The app whose builds couldn't be read is reported, not shown as crash-free.
    ASSERT_EQ(stats.failures.size(), 1);
    EXPECT_EQ(stats.failures[0].appID, QStringLiteral("app4"));
    EXPECT_TRUE(stats.failures[0].description.startsWith(QStringLiteral("App Store Connect answered HTTP 403 (Forbidden)")));

    // One token per app serves its signature requests.
    QByteArrayList app1Tokens;
    for (const auto &r : server.requests()) {
        // The b4 prefix would also catch b47 and b46, so the count of 4 below shows that neither
        // was asked for. The list requests have no build id in their path and are skipped.
        if (r.path.startsWith("/v1/builds/b4") || r.path.startsWith("/v1/builds/b50")) app1Tokens.append(r.bearerToken());
    }
    ASSERT_EQ(app1Tokens.size(), 4);   // b50, b49, b48 of app1 and b45 of app2
    EXPECT_EQ(app1Tokens[0], app1Tokens[2]);
    // Index 1 comes right after app1's build list, so this pins the order of the requests as well
    // as the query.
    EXPECT_EQ(server.requests()[1].target, "/v1/builds/b50/diagnosticSignatures?filter[diagnosticType]=HANGS&limit=50");
}

TEST(CrashStats, AFailedSignatureRequestIsAnErrorForThatApp) {
    AscFakeServer server;
    server.on("GET", "/v1/builds", FakeServer::json(builds({"b50", "b49"})));
    server.on("GET", "/v1/builds/b50/diagnosticSignatures", FakeServer::json(R"({"data":[]})"));
    server.on("GET", "/v1/builds/b49/diagnosticSignatures", FakeServer::json(R"({"errors":[{"status":"500"}]})", 500));
    ASCService service(server.url());
    const auto stats = awaitSync(service.fetchAppCrashStats({app("app1", "Focus")}, testCredentials(), ASCService::DiagnosticType::launches));
    // b50 was read without trouble, yet it is dropped too: a 500 on one build fails the whole app,
    // where the 404 and 403 of the test above count as no signatures.
    EXPECT_TRUE(stats.builds.isEmpty());
    ASSERT_EQ(stats.failures.size(), 1);
    EXPECT_TRUE(stats.failures[0].description.startsWith(QStringLiteral("App Store Connect answered HTTP 500 (Internal Server Error)")));

    // Alone, the signature request throws for 500 and for a weight that isn't a number.
    const ASCToken token = ASCService::makeJWT(testCredentials());
    EXPECT_EQ(expectASCError(service.fetchDiagnosticSignatures(QStringLiteral("b49"), token, ASCService::DiagnosticType::diskWrites)).status(), 500);
    // Setting the same route again has to replace the empty answer b50 had above, or the call
    // below would return without throwing.
    server.on("GET", "/v1/builds/b50/diagnosticSignatures",
              FakeServer::json(R"({"data":[{"type":"diagnosticSignatures","id":"s1","attributes":{"weight":"high"}}]})"));
    EXPECT_EQ(expectASCError(service.fetchDiagnosticSignatures(QStringLiteral("b50"), token, ASCService::DiagnosticType::diskWrites)).kind(),
              ASCError::Kind::parseFailed);

    // Credentials that can't sign fail the call before anything is sent.
    server.clear();
    // This error is thrown by the call itself, not collected in failures as a single app's error
    // is.
    EXPECT_EQ(expectASCError(service.fetchAppCrashStats({app("app1", "Focus")}, ASCCredentials{}, ASCService::DiagnosticType::hangs)).kind(),
              ASCError::Kind::missingCredentials);
    EXPECT_EQ(server.count(), 0);
}
