// The push tab's App Store Connect apps, against a fake App Store Connect
// whose requests the conformance test checks against the OpenAPI document.
#include "simulator/SimulatorCompanionModel.h"

#include "ConnectTestSupport.h"

#include "connect/ASCCredentials.h"

#include <gtest/gtest.h>

namespace {

QStringList bundles(const SimulatorCompanionModel &model) {
    QStringList list;
    for (const auto &app : model.ascApps) list << app.name + u'|' + app.bundle;
    return list;
}

const QByteArray appsPage = R"({"data":[
  {"type":"apps","id":"1","attributes":{"name":"beta tools","bundleId":"com.example.beta"}},
  {"type":"apps","id":"2","attributes":{"name":"Zephyr","bundleId":"com.example.zephyr"}},
  {"type":"apps","id":"3","attributes":{"name":"Atlas"}},
  {"type":"apps","id":"4","attributes":{"name":"Atlas","bundleId":"com.example.atlas"}},
  {"type":"apps","id":"5","attributes":{"name":"Atlas","bundleId":"com.example.atlas2"}}
], "links":{"self":"x"}})";

}

TEST(SimulatorAscApps, OffersTheDevelopersAppsWithABundleByName) {
    AscFakeServer server;
    server.on("GET", "/v1/apps", FakeServer::json(appsPage));
    SimulatorCompanionModel model(SimulatorService(QStringLiteral("/nonexistent/xcrun")), server.url());

    awaitSync(model.loadASCApps(ASCCredentials{}));   // incomplete: nothing is asked
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(model.ascApps.isEmpty());

    awaitSync(model.loadASCApps(testCredentials()));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().pathAndQuery(), QByteArray("/v1/apps?limit=200"));
    // Upper case before lower case; equal names keep the service's order; no bundle, no entry.
    EXPECT_EQ(bundles(model), (QStringList{"Atlas|com.example.atlas", "Atlas|com.example.atlas2",
                                           "Zephyr|com.example.zephyr", "beta tools|com.example.beta"}));

    // A failure says nothing and keeps what was listed.
    server.clear();
    server.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"500"}]})", 500));
    awaitSync(model.loadASCApps(testCredentials()));
    EXPECT_EQ(model.ascApps.size(), 4);
    EXPECT_TRUE(model.status.isEmpty());
}

TEST(SimulatorConformance, EveryRequestOfTheSimulatorTestsIsOneAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    expectRecordedRequestsConform(QStringLiteral("SimulatorAscApps.*"), {"/v1/apps?limit=200"});
}
