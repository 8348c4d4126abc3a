// One account at a time: work started for an account whose credentials are
// then replaced or cleared neither sends another request nor writes a record
// of that account. Each row holds one kind of request (or the notification
// service's answer) while the credentials change in their real stores (over
// the real keyring), then lets it go and checks what reached the fakes and
// the defaults afterwards. A row is a sender or writer; add one for each new
// kind of work that acts for an account.
#include "AdsTestSupport.h"
#include "ConnectTestSupport.h"
#include "ReportFixtures.h"

#include "ads/SearchAdsCredentialsStore.h"
#include "ads/SearchAdsKeys.h"
#include "ads/SearchAdsService.h"
#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsModel.h"
#include "analytics/SalesForecast.h"
#include "connect/ASCService.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/LiveStatsRefresher.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/Notifier.h"
#include "pricing/SubscriptionsCardModel.h"
#include "support/AwaitSync.h"
#include "support/HeldNotifications.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/PrivateBus.h"
#include "support/Temp.h"
#include "ui/AccountRecord.h"
#include "ui/CredentialsStore.h"
#include "ui/LiveStatsModel.h"
#include "ui/UIKeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// The world a row runs in: both credential stores over the real keyring, a
// fake App Store Connect, an upload host, a fake Search Ads, and a
// notification service whose first answer waits for the row.
struct World {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString keyring = testKeyringService();
    CredentialsStore asc{defaults, keyring};
    SearchAdsCredentialsStore ads{defaults, keyring};
    AscFakeServer connect;
    FakeServer uploads;
    FakeSearchAds searchAds;
    testbus::PrivateBus bus;
    testbus::HeldNotifications notifications{bus};
    Notifier notifier{bus.bus(), testbus::notifications};
    std::shared_ptr<FakeServer::Gate> gate = std::make_shared<FakeServer::Gate>();

    World() {
        ASCCredentials first = testCredentials();
        first.vendorNumber = QStringLiteral("85012345");
        asc.setCredentials(first);
        ads.setCredentials(adsCredentials());
        EXPECT_TRUE(QTest::qWaitFor([&] { return asc.isIdle() && ads.isIdle(); }, patientMs));
    }
    ~World() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return asc.isIdle() && ads.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(keyring, QString::fromLatin1(CredentialsStore::keychainAccount)));
        awaitSync(Keychain::remove(keyring, QString::fromLatin1(SearchAdsKeys::keychainAccount)));
    }

    std::unique_ptr<ASCService> service() {
        auto client = std::make_unique<ASCService>(connect.url());
        client->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        return client;
    }
    // Every request any fake has seen.
    int requests() const { return connect.count() + uploads.count() + searchAds.server.count(); }
    // A response held at the row's gate.
    FakeServer::Response held(FakeServer::Response response) const {
        response.gate = gate;
        return response;
    }
};

enum class Change { replaced, cleared };

void change(World &world, Change how) {
    if (how == Change::cleared) {
        world.asc.setCredentials({});
        world.ads.setCredentials({});
        return;
    }
    ASCCredentials other;
    other.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    other.keyID = QStringLiteral("7Q2W3E4R5T");
    other.privateKeyPEM = testCredentials().privateKeyPEM;
    other.vendorNumber = QStringLiteral("86000099");
    world.asc.setCredentials(other);
    SearchAdsCredentials otherAds = adsCredentials();
    otherAds.clientID = QStringLiteral("SEARCHADS.client-2");
    world.ads.setCredentials(otherAds);
}

// What the defaults hold for accounts: the records and their owners.
QJsonObject accountRecords(const Defaults &defaults) {
    QJsonObject records;
    for (const QString &key : {AnalyticsKeys::salesPoints, AnalyticsKeys::previousMonthUnits, DashboardKeys::seenReviewIDs,
                               DashboardKeys::lastVersionStates, DashboardKeys::todaySuggestion}) {
        records.insert(key, defaults.value(key));
        records.insert(AccountRecord::ownerKey(key), defaults.value(AccountRecord::ownerKey(key)));
    }
    for (const QString &key : {AnalyticsKeys::salesLastFetched, DashboardKeys::personalBestDownloadsByAccount,
                               DashboardKeys::lastSpikeNotification})
        records.insert(key, defaults.value(key));
    return records;
}

// A daily sales report: `units` downloads of the account's app.
FakeServer::Response salesDay(int units) {
    return FakeServer::text(ReportFixtures::gzip(ReportFixtures::tsv(
                                {ReportFixtures::salesHeader(),
                                 ReportFixtures::salesRow("1", QString::number(units), "0.5", "USD", "USD", "111", "Focus")})),
                            200, "application/a-gzip");
}

QByteArray appsPage(const QString &id, const QString &next = {}) {
    QJsonObject page{{"data", QJsonArray{QJsonObject{{"type", "apps"}, {"id", id}, {"attributes", QJsonObject{{"name", id}}}}}}};
    if (!next.isEmpty()) page.insert("links", QJsonObject{{"next", next}});
    return QJsonDocument(page).toJson(QJsonDocument::Compact);
}

// The first account's records a live refresh finds already there: today's
// sales (no sales request) and last month read whole.
void seedTodaysSales(World &world) {
    const ASCCredentials &credentials = world.asc.credentials();
    AnalyticsModel::saveCachedPoints(credentials, {}, QDateTime::currentDateTimeUtc(), &world.defaults);
    AnalyticsModel::savePreviousMonthUnits(
        credentials, SalesForecast::previousMonthDays(QDateTime::currentDateTime(), QTimeZone::systemTimeZone()).first, 0, &world.defaults);
}

// Something a row starts and keeps alive until it ends.
struct Started {
    std::function<QCoro::Task<>()> run;   // awaited to its end; what it throws is the row's stop
    std::shared_ptr<void> keep;           // the client, model or refresher the work runs in
};

struct Row {
    const char *name;
    // Routes the fakes, starts the work for the first account and returns it.
    std::function<Started(World &)> start;
    // Whether every request the work started before the change is held.
    std::function<bool(World &)> held;
    std::function<void(World &)> release = [](World &world) { world.gate->open(); };
};

template <class T> Started keep(std::shared_ptr<T> owner, std::function<QCoro::Task<>()> run) { return {std::move(run), std::move(owner)}; }

// Work of the first account on a client of its own.
Started onService(World &world, std::function<QCoro::Task<>(ASCService &, ASCCredentials)> work) {
    std::shared_ptr<ASCService> service = world.service();
    const ASCCredentials credentials = world.asc.credentials();
    return keep(service, [service, credentials, work] { return work(*service, credentials); });
}

// A live refresh of the first account, with a live model and refresher of its own.
Started liveRefresh(World &world) {
    auto live = std::make_shared<LiveStatsModel>(&world.defaults);
    auto refresher = std::make_shared<LiveStatsRefresher>(
        *live, LiveStatsRefresher::Options{world.connect.url(), &world.defaults, nullptr, &world.notifier});
    const ASCCredentials credentials = world.asc.credentials();
    auto both = std::make_shared<std::pair<std::shared_ptr<LiveStatsModel>, std::shared_ptr<LiveStatsRefresher>>>(live, refresher);
    return keep(both, [refresher, credentials]() -> QCoro::Task<> { co_await refresher->refresh(credentials); });
}

const Row rows[] = {
    {"App Store Connect: the next page of a list",
     [](World &world) {
         const QString next = world.connect.url().toString() + QStringLiteral("/v1/apps?cursor=2");
         world.connect.onHandler("GET", "/v1/apps", [&world, next](const FakeServer::Request &request) {
             return request.query.contains("cursor") ? FakeServer::json(appsPage("a2"))
                                                     : world.held(FakeServer::json(appsPage("a1", next)));
         });
         return onService(world, [](ASCService &service, ASCCredentials credentials) -> QCoro::Task<> {
             co_await service.listApps(credentials);
         });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"App Store Connect: the next days of a sales report",
     [](World &world) {
         ASCService::forgetMissingReports();
         world.connect.on("GET", "/v1/salesReports", world.held(FakeServer::text("", 404)));
         return onService(world, [](ASCService &service, ASCCredentials credentials) -> QCoro::Task<> {
             co_await service.fetchSalesPoints(credentials, 30);
         });
     },
     [](World &world) { return world.gate->waiting() == ASCService::reportDaysAtOnce; }},

    {"Subscriptions card: the next day of its report walk",
     [](World &world) {
         ASCService::forgetMissingReports();
         world.connect.on("GET", "/v1/salesReports", world.held(FakeServer::text("", 404)));
         auto model = std::make_shared<SubscriptionsCardModel>(
             SubscriptionsCardModel::Options{world.connect.url(), QUrl(QStringLiteral("http://127.0.0.1:9")), &world.defaults, nullptr});
         const ASCCredentials credentials = world.asc.credentials();
         return keep(model, [model, credentials]() -> QCoro::Task<> { co_await model->load(true, credentials); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"App Store Connect: the next part of an upload, and its commit",
     [](World &world) {
         const QString host = world.uploads.url().toString();
         const QJsonArray parts{
             QJsonObject{{"method", "PUT"}, {"url", host + "/part/0"}, {"length", 4}, {"offset", 0}, {"requestHeaders", QJsonArray{}}},
             QJsonObject{{"method", "PUT"}, {"url", host + "/part/1"}, {"length", 4}, {"offset", 4}, {"requestHeaders", QJsonArray{}}}};
         const QJsonObject data{{"type", "appScreenshots"}, {"id", "shot9"}, {"attributes", QJsonObject{{"uploadOperations", parts}}}};
         world.connect.on("POST", "/v1/appScreenshots", FakeServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson(), 201));
         world.connect.on("PATCH", "/v1/appScreenshots/shot9", FakeServer::json(R"({"data":{"type":"appScreenshots","id":"shot9"}})"));
         world.uploads.on("PUT", "/part/0", world.held(FakeServer::text("", 200)));
         world.uploads.on("PUT", "/part/1", FakeServer::text("", 200));
         return onService(world, [](ASCService &service, ASCCredentials credentials) -> QCoro::Task<> {
             co_await service.uploadScreenshot(QStringLiteral("set1"), QStringLiteral("shot.png"), QByteArray("01234567"), credentials);
         });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Search Ads: the call after its token",
     [](World &world) {
         world.searchAds.server.on("POST", "/auth/oauth2/token",
                                   world.held(FakeServer::json(R"({"access_token":"t1","token_type":"Bearer","expires_in":3600})")));
         world.searchAds.server.on("GET", "/api/v5/campaigns", FakeServer::json(R"({"data":[]})"));
         auto service = std::make_shared<SearchAdsService>(world.searchAds.endpoints());
         const SearchAdsCredentials credentials = world.ads.credentials();
         return keep(service, [service, credentials]() -> QCoro::Task<> { co_await service->campaigns(credentials); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Live refresh: the sales cache and the next report days",
     [](World &world) {
         ASCService::forgetMissingReports();
         world.connect.on("GET", "/v1/salesReports", world.held(salesDay(3)));
         return liveRefresh(world);
     },
     [](World &world) { return world.gate->waiting() == ASCService::reportDaysAtOnce; }},

    {"Live checks: the seen reviews and the version check after them",
     [](World &world) {
         seedTodaysSales(world);
         const QDateTime now = QDateTime::currentDateTimeUtc();
         world.connect.on("GET", "/v1/apps", FakeServer::json(appsPage("a1")));
         world.connect.on("GET", "/v1/apps/a1/customerReviews",
                          world.held(FakeServer::json(QJsonDocument(QJsonObject{
                              {"data", QJsonArray{QJsonObject{
                                           {"type", "customerReviews"},
                                           {"id", "r1"},
                                           {"attributes", QJsonObject{{"rating", 5}, {"createdDate", now.toString(Qt::ISODate)}}}}}}})
                                                             .toJson())));
         world.connect.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(R"({"data":[]})"));
         return liveRefresh(world);
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Live refresh: the day's spike marker while the notification waits",
     [](World &world) {
         ASCService::forgetMissingReports();
         world.defaults.setValue(UIKeys::notifyReviews.name, false);
         world.defaults.setValue(UIKeys::notifySubmissions.name, false);
         // Yesterday 100 downloads, every day before it 10: a spike.
         const QString yesterday =
             QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("America/Los_Angeles")).date().addDays(-1).toString(Qt::ISODate);
         world.connect.onHandler("GET", "/v1/salesReports", [yesterday](const FakeServer::Request &request) {
             return salesDay(request.query.contains(yesterday.toUtf8()) ? 100 : 10);
         });
         return liveRefresh(world);
     },
     [](World &world) { return world.notifications.held() == 1; },
     [](World &world) { world.notifications.release(); }},
};

}

TEST(AccountLease, WorkForAReplacedOrClearedAccountNeitherSendsNorWrites) {
    for (const Change how : {Change::replaced, Change::cleared}) {
        for (const Row &row : rows) {
            const std::string name = std::string(row.name) + (how == Change::replaced ? " (replaced)" : " (cleared)");
            World world;
            Started work = row.start(world);
            auto running = work.run();
            ASSERT_TRUE(QTest::qWaitFor([&] { return row.held(world); }, patientMs)) << name;
            const int sentBefore = world.requests();
            const QJsonObject recordsBefore = accountRecords(world.defaults);

            change(world, how);
            row.release(world);
            try {
                awaitSync(std::move(running));
            } catch (const ASCError &) {
            } catch (const SearchAdsError &) {
            }
            // Answers still on their way (the held ones) end before the fakes are read.
            ASSERT_TRUE(QTest::qWaitFor([&] { return world.connect.answering() == 0 && world.uploads.answering() == 0; }, patientMs))
                << name;

            EXPECT_EQ(world.requests(), sentBefore) << name << ": a request started after the change";
            EXPECT_EQ(accountRecords(world.defaults), recordsBefore) << name << ": a record of the old account was written";
            EXPECT_EQ(world.notifications.notified(), 0) << name;
        }
    }
}

// The lease itself: the store revokes what it handed out when the
// credentials change, and only then.
TEST(AccountLease, TheStoreRevokesWhatItHandedOutOnlyWhenTheCredentialsChange) {
    World world;
    const ASCCredentials first = world.asc.credentials();
    const SearchAdsCredentials firstAds = world.ads.credentials();
    ASSERT_FALSE(first.lease.isEmpty());
    ASSERT_FALSE(firstAds.lease.isEmpty());

    world.asc.setCredentials(first);   // the same texts: no change
    world.ads.setCredentials(firstAds);
    EXPECT_TRUE(first.lease.isLive());
    EXPECT_TRUE(firstAds.lease.isLive());
    EXPECT_TRUE(world.asc.credentials().lease.isSameAs(first.lease));

    // The lease is no part of the value.
    ASCCredentials copy = first;
    copy.lease = {};
    EXPECT_EQ(copy, first);
    EXPECT_EQ(copy.toJson(), first.toJson());
    EXPECT_EQ(copy.accountID(), first.accountID());

    change(world, Change::replaced);
    EXPECT_TRUE(first.lease.isRevoked());
    EXPECT_TRUE(firstAds.lease.isRevoked());
    EXPECT_TRUE(world.asc.credentials().lease.isLive());
    EXPECT_TRUE(world.ads.credentials().lease.isLive());
    const AccountLease narrowed = world.asc.credentials().lease.narrowed();
    change(world, Change::cleared);
    EXPECT_TRUE(narrowed.isRevoked());

    // Credentials made without a store are never refused.
    EXPECT_TRUE(testCredentials().lease.isLive());
}
