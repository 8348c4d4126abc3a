/*
 * Supplies the two things a pricing load needs: App Store Connect answers on a fake server and
 * credentials kept in a real store. The answers are linked by ID, so a client has to follow them:
 * app1's availability names av1 and its price schedule ps1, and the territories and prices are
 * served under those IDs. A test that wants a different answer registers it after
 * serveDistribution, because the later registration of a path wins. KeyringCredentials must
 * outlive the views that use its store.
 */
#pragma once

#include "ConnectTestSupport.h"
#include "ReportFixtures.h"

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"

#include <QTest>
#include <QUuid>

// App Store Connect answers for the distribution screen: two apps, five
// territories (one without a currency), the first app available in two of
// them with a price schedule of three manual prices; the second app has no
// availability and no schedule.
inline void serveDistribution(AscFakeServer &asc) {
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"data":[
        {"type":"apps","id":"app1","attributes":{"name":"Focus","bundleId":"com.example.focus"}},
        {"type":"apps","id":"app2","attributes":{"name":"Notes","bundleId":"com.example.notes"}}]})"));
    asc.on("GET", "/v1/territories", FakeServer::json(R"({"data":[
        {"type":"territories","id":"USA","attributes":{"currency":"USD"}},
        {"type":"territories","id":"DEU","attributes":{"currency":"EUR"}},
        {"type":"territories","id":"AFG","attributes":{"currency":"AFN"}},
        {"type":"territories","id":"AUS","attributes":{"currency":"AUD"}},
        {"type":"territories","id":"XKX"}]})"));
    asc.on("GET", "/v1/apps/app1/appAvailabilityV2",
           FakeServer::json(R"({"data":{"type":"appAvailabilities","id":"av1","attributes":{"availableInNewTerritories":true}}})"));
    // Germany has a record that says it isn't available, while AFG and XKX have none, so both ways
    // of being off are covered.
    asc.on("GET", "/v2/appAvailabilities/av1/territoryAvailabilities", FakeServer::json(R"({"data":[
        {"type":"territoryAvailabilities","id":"t1","attributes":{"available":true,"releaseDate":"2024-05-01"},
         "relationships":{"territory":{"data":{"type":"territories","id":"USA"}}}},
        {"type":"territoryAvailabilities","id":"t2","attributes":{"available":true},
         "relationships":{"territory":{"data":{"type":"territories","id":"AUS"}}}},
        {"type":"territoryAvailabilities","id":"t3","attributes":{"available":false},
         "relationships":{"territory":{"data":{"type":"territories","id":"DEU"}}}}]})"));
    asc.on("GET", "/v1/apps/app1/appPriceSchedule", FakeServer::json(R"({"data":{"type":"appPriceSchedules","id":"ps1",
        "relationships":{"baseTerritory":{"data":{"type":"territories","id":"USA"}}}}})"));
    // No price has dates, so all three are in effect today. They differ in what is known: USA has
    // a price and proceeds, DEU a price alone, and AUS no price point.
    asc.on("GET", "/v1/appPriceSchedules/ps1/manualPrices", FakeServer::json(R"({"data":[
        {"type":"appPrices","id":"p1","relationships":{"appPricePoint":{"data":{"type":"appPricePoints","id":"pp1"}},
                                                        "territory":{"data":{"type":"territories","id":"USA"}}}},
        {"type":"appPrices","id":"p2","relationships":{"appPricePoint":{"data":{"type":"appPricePoints","id":"pp2"}},
                                                        "territory":{"data":{"type":"territories","id":"DEU"}}}},
        {"type":"appPrices","id":"p3","relationships":{"territory":{"data":{"type":"territories","id":"AUS"}}}}],
      "included":[{"type":"appPricePoints","id":"pp1","attributes":{"customerPrice":"4.99","proceeds":"3.49"}},
                  {"type":"appPricePoints","id":"pp2","attributes":{"customerPrice":"5.49"}}]})"));
    // A 404 is how the fake says that app2 has neither resource; the model takes it as absence.
    asc.on("GET", "/v1/apps/app2/appAvailabilityV2", FakeServer::json(R"({"errors":[]})", 404));
    asc.on("GET", "/v1/apps/app2/appPriceSchedule", FakeServer::json(R"({"errors":[]})", 404));
}

// Complete credentials in a keyring service of the test's own.
struct KeyringCredentials {
    // The order of the members matters: defaults needs the folder, and store needs defaults and
    // service. They are destroyed in reverse, so the store goes first.
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore store{defaults, service};

    explicit KeyringCredentials(const ASCCredentials &credentials = testCredentials()) {
        // The new store reads the keyring first; waiting for that keeps the read from overlapping
        // with the credentials set next.
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        store.setCredentials(credentials);
    }
    ~KeyringCredentials() {
        // A write still under way could put the key back after its removal, so the store has to be
        // idle first.
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        // An exception that left a destructor would end the whole test run, so a failed removal is
        // swallowed.
        try {
            awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
        } catch (...) {
        }
    }
};
