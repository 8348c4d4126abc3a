// The app list that screens share for a moment (listAppsReusing) lives as long
// as the lease of the credentials it was read with; every fresh read
// (listApps) renews it.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "support/Patience.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

QByteArray appList(int count) {
    QByteArray items;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) items += ',';
        items += R"({"type":"apps","id":"a)" + QByteArray::number(i) + R"(","attributes":{"name":"App","bundleId":"com.me.app"}})";
    }
    return R"({"data":[)" + items + "]}";
}

}

TEST(AppListReuse, AListAnsweredAfterItsAccountWentIsRefusedAndAFreshReadRenewsTheSharedOne) {
    struct Case {
        const char *name;
        std::function<QCoro::Task<QList<ASCApp>>(ASCService &, ASCCredentials)> read;
    };
    const Case cases[] = {
        {"the shared list", [](ASCService &service, ASCCredentials credentials) { return service.listAppsReusing(std::move(credentials)); }},
        {"a fresh read", [](ASCService &service, ASCCredentials credentials) { return service.listApps(std::move(credentials)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AscFakeServer api;
        const auto gate = std::make_shared<FakeServer::Gate>();
        auto held = FakeServer::json(appList(1));
        held.gate = gate;
        api.on("GET", "/v1/apps", held);
        ASCService service(api.url());

        ASCCredentials replaced = testCredentials();
        replaced.lease = AccountLease::issue();
        auto listing = c.read(service, replaced);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
        replaced.lease.revoke();   // the user saved other credentials while the list was on its way
        gate->open();
        const ASCError error = expectASCError(std::move(listing));
        EXPECT_EQ(error.kind(), ASCError::Kind::cancelled);
        EXPECT_EQ(error.description(), ASCError::accountReplaced().description());

        // The credentials in use now read their own list, once, and share it.
        api.on("GET", "/v1/apps", FakeServer::json(appList(1)));
        ASCCredentials current = testCredentials();
        current.lease = AccountLease::issue();
        EXPECT_EQ(awaitSync(c.read(service, current)).size(), 1);
        EXPECT_EQ(awaitSync(service.listAppsReusing(current)).size(), 1);
        EXPECT_EQ(api.count(), 2);

        // A fresh read (Refresh) renews what the next screen is handed: it asks nothing.
        api.on("GET", "/v1/apps", FakeServer::json(appList(3)));
        EXPECT_EQ(awaitSync(service.listApps(current)).size(), 3);
        ASCService nextScreen(api.url());
        EXPECT_EQ(awaitSync(nextScreen.listAppsReusing(current)).size(), 3);
        EXPECT_EQ(api.count(), 3);

        // Another lease of the same account shares nothing of it.
        ASCCredentials next = testCredentials();
        next.lease = AccountLease::issue();
        EXPECT_EQ(awaitSync(nextScreen.listAppsReusing(next)).size(), 3);
        EXPECT_EQ(api.count(), 4);
    }
}
