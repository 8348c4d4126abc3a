// The app list that screens share for a moment (listAppsReusing) lives as long
// as the lease of the credentials it was read with.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "support/Patience.h"

#include <QTest>

#include <memory>

TEST(AppListReuse, AListAnsweredAfterItsAccountWentIsNeitherKeptNorHandedOut) {
    const QByteArray oneApp = R"({"data":[{"type":"apps","id":"a1","attributes":{"name":"Pocket Ledger","bundleId":"com.me.ledger"}}]})";
    AscFakeServer api;
    const auto gate = std::make_shared<FakeServer::Gate>();
    auto held = FakeServer::json(oneApp);
    held.gate = gate;
    api.on("GET", "/v1/apps", held);
    ASCService service(api.url());

    ASCCredentials replaced = testCredentials();
    replaced.lease = AccountLease::issue();
    auto listing = service.listAppsReusing(replaced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    replaced.lease.revoke();   // the user saved other credentials while the list was on its way
    gate->open();
    const ASCError error = expectASCError(std::move(listing));
    EXPECT_EQ(error.kind(), ASCError::Kind::cancelled);
    EXPECT_EQ(error.description(), ASCError::accountReplaced().description());

    // The credentials in use now read their own list, once, and share it.
    api.on("GET", "/v1/apps", FakeServer::json(oneApp));
    ASCCredentials current = testCredentials();
    current.lease = AccountLease::issue();
    EXPECT_EQ(awaitSync(service.listAppsReusing(current)).size(), 1);
    EXPECT_EQ(awaitSync(service.listAppsReusing(current)).size(), 1);
    EXPECT_EQ(api.count(), 2);
}
