// One account at a time: work started for an account whose credentials are
// then replaced or cleared neither sends another request nor writes a record
// of that account. Each row holds one kind of request (or the notification
// service's answer) while the credentials change in their real stores (over
// the real keyring), then lets it go and checks what reached the fakes and
// the defaults afterwards. A row is a sender or writer; add one for each new
// kind of work that acts for an account.
#include "AdsTestSupport.h"
#include "ConnectTestSupport.h"
#include "ModelWork.h"
#include "ReportFixtures.h"

#include "ads/SearchAdsCredentialsStore.h"
#include "ads/SearchAdsKeys.h"
#include "ads/SearchAdsService.h"
#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsModel.h"
#include "analytics/ConversionFunnelModel.h"
#include "analytics/CrashesModel.h"
#include "analytics/SalesForecast.h"
#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "dashboard/DailySuggestion.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/DashboardLoader.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/LiveStatsRefresher.h"
#include "direct/NotarizationModel.h"
#include "events/EventImagesModel.h"
#include "events/EventSheetModel.h"
#include "launch/TestFlightModel.h"
#include "listing/ASCSyncSheetModel.h"
#include "listing/ListingImporter.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/Notifier.h"
#include "pricing/SubscriptionsCardModel.h"
#include "launch/SubmissionsModel.h"
#include "reviews/ReviewsModel.h"
#include "ads/SearchAdsModel.h"
#include "site/SiteStudioModel.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "store/ScreenshotProject.h"
#include "studio/ScreenshotUploadModel.h"
#include "support/AwaitSync.h"
#include "support/FakeTool.h"
#include "support/FixedClock.h"
#include "support/HeldNotifications.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/PrivateBus.h"
#include "support/Temp.h"
#include "support/TestKeys.h"
#include "ui/AccountRecord.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/LiveStatsModel.h"
#include "ui/UIKeys.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>


#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace modelwork;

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
    for (const QString &key : {AnalyticsKeys::salesLastFetched, AnalyticsKeys::crashesLastSeen, DashboardKeys::personalBestDownloadsByAccount,
                               DashboardKeys::personalBestDownloads, DashboardKeys::lastSpikeNotification,
                               DashboardKeys::lastSpikeNotificationByAccount, DashboardKeys::seenReviewIDsByAccount,
                               DashboardKeys::lastVersionStatesByAccount})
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

// A list answer, linking the next page when there is one.
FakeServer::Response page(const QJsonArray &data, const QString &next = {}) {
    QJsonObject root{{"data", data}};
    if (!next.isEmpty()) root.insert("links", QJsonObject{{"next", next}});
    return FakeServer::json(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

FakeServer::Response appsPage(const QString &id) {
    return page({resource("apps", id, {{"name", id}, {"bundleId", "com.example." + id}, {"primaryLocale", "en-US"}})});
}

// A list in two pages: the first held, linking the second.
void routeTwoPages(World &world, const QByteArray &path, const QJsonObject &first, const QJsonObject &second) {
    const QString next = world.connect.url().toString() + QString::fromLatin1(path) + QStringLiteral("?cursor=2");
    world.connect.onHandler("GET", path, [&world, next, first, second](const FakeServer::Request &request) {
        return request.query.contains("cursor") ? page({second}) : world.held(page({first}, next));
    });
}

// A reservation of `type` (made by POST to `path`) of two 4-byte parts on the
// upload host, the first one held, and its commit.
void routeTwoParts(World &world, const QByteArray &path, const QString &type, const QString &id) {
    const QString host = world.uploads.url().toString();
    const QJsonArray parts{
        QJsonObject{{"method", "PUT"}, {"url", host + "/part/0"}, {"length", 4}, {"offset", 0}, {"requestHeaders", QJsonArray{}}},
        QJsonObject{{"method", "PUT"}, {"url", host + "/part/1"}, {"length", 4}, {"offset", 4}, {"requestHeaders", QJsonArray{}}}};
    const QJsonObject data = resource(type, id, {{"uploadOperations", parts}});
    world.connect.on("POST", path, FakeServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson(), 201));
    world.connect.on("PATCH", path + "/" + id.toUtf8(), FakeServer::json(QJsonDocument(QJsonObject{{"data", resource(type, id, {})}}).toJson()));
    world.uploads.on("PUT", "/part/0", world.held(FakeServer::text("", 200)));
    world.uploads.on("PUT", "/part/1", FakeServer::text("", 200));
}

// An analytics report of app "a1" by that name: one daily instance whose
// files lie on the upload host, the first one held.
void routeReport(World &world, const QString &name, const QList<FakeServer::Response> &files) {
    world.connect.on("GET", "/v1/apps/a1/analyticsReportRequests",
                     page({resource("analyticsReportRequests", "req1", {{"accessType", "ONGOING"}, {"stoppedDueToInactivity", false}})}));
    world.connect.on("GET", "/v1/analyticsReportRequests/req1/reports", page({resource("analyticsReports", "r1", {{"name", name}, {"category", "APP_USAGE"}})}));
    world.connect.on("GET", "/v1/analyticsReports/r1/instances",
                     page({resource("analyticsReportInstances", "i1", {{"granularity", "DAILY"}, {"processingDate", "2026-12-01"}})}));
    QJsonArray segments;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QByteArray path = "/files/" + QByteArray::number(i) + ".gz";
        world.uploads.on("GET", path, i == 0 ? world.held(files[i]) : files[i]);
        segments.append(resource("analyticsReportSegments", "s" + QString::number(i),
                                 {{"url", world.uploads.url().toString() + QString::fromLatin1(path)}, {"checksum", "x"}}));
    }
    world.connect.on("GET", "/v1/analyticsReportInstances/i1/segments", page(segments));
}

FakeServer::Response reportFile(const QList<QStringList> &lines) {
    return FakeServer::text(ReportFixtures::gzip(ReportFixtures::tsv(lines)), 200, "application/octet-stream");
}

// The funnel's engagement report of app "a1" in two files, the first held.
void routeFunnelReport(World &world) {
    routeReport(world, QStringLiteral("App Store Discovery and Engagement Standard"),
                {reportFile({{"Date", "Event", "Page Type", "Counts"}, {"2026-12-01", "Impression", "Product page", "40"}}),
                 reportFile({{"Date", "Event", "Page Type", "Counts"}, {"2026-12-01", "Page view", "Product page", "9"}})});
}

FakeServer::Response pngFile() {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return FakeServer::text(bytes, 200, "image/png");
}

QJsonObject version(const QString &id, const QString &state, const QDateTime &created) {
    return resource("appStoreVersions", id, {{"versionString", "1.0"}, {"appStoreState", state}, {"appVersionState", state},
                                             {"platform", "IOS"}, {"createdDate", created.toString(Qt::ISODate)}});
}

QJsonObject review(const QString &id) {
    return resource("customerReviews", id, {{"rating", 5}, {"createdDate", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
}

const QUrl closedPort{QStringLiteral("http://127.0.0.1:9")};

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

// Work of the first account on a model (or other owner) of the row's own.
template <class Model, class Work> Started onModel(World &world, std::shared_ptr<Model> model, Work work) {
    const ASCCredentials credentials = world.asc.credentials();
    return keep(model, [model, credentials, work]() -> QCoro::Task<> { co_await work(*model, credentials); });
}

// Work of the first account on a client of its own.
Started onService(World &world, std::function<QCoro::Task<>(ASCService &, ASCCredentials)> work) {
    return onModel(world, std::shared_ptr<ASCService>(world.service()), std::move(work));
}

// A live refresh of the first account, with a live model and refresher of its own.
Started liveRefresh(World &world, const Clock *clock = nullptr) {
    auto live = std::make_shared<LiveStatsModel>(&world.defaults);
    auto refresher = std::make_shared<LiveStatsRefresher>(
        *live, LiveStatsRefresher::Options{world.connect.url(), &world.defaults, clock, &world.notifier});
    const ASCCredentials credentials = world.asc.credentials();
    auto both = std::make_shared<std::pair<std::shared_ptr<LiveStatsModel>, std::shared_ptr<LiveStatsRefresher>>>(live, refresher);
    return keep(both, [refresher, credentials]() -> QCoro::Task<> { co_await refresher->refresh(credentials); });
}

const Row rows[] = {
    {"App Store Connect: the next page of a list",
     [](World &world) {
         routeTwoPages(world, "/v1/apps", resource("apps", "a1", {{"name", "a1"}}), resource("apps", "a2", {{"name", "a2"}}));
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
         return onModel(world, model, [](SubscriptionsCardModel &model, ASCCredentials credentials) { return model.load(true, credentials); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"App Store Connect: the next part of an upload, and its commit",
     [](World &world) {
         routeTwoParts(world, "/v1/appScreenshots", QStringLiteral("appScreenshots"), QStringLiteral("shot9"));
         return onService(world, [](ASCService &service, ASCCredentials credentials) -> QCoro::Task<> {
             co_await service.uploadScreenshot(WriteClaim{}, QStringLiteral("set1"), QStringLiteral("shot.png"), QByteArray("01234567"), credentials);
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
         world.connect.on("GET", "/v1/apps", appsPage("a1"));
         world.connect.on("GET", "/v1/apps/a1/customerReviews", world.held(page({review("r1")})));
         world.connect.on("GET", "/v1/apps/a1/appStoreVersions", page({}));
         return liveRefresh(world);
     },
     // An app's two lists go out together: the version list has arrived too before the change.
     [](World &world) {
         if (world.gate->waiting() != 1) return false;
         const auto requests = world.connect.requests();
         return std::any_of(requests.begin(), requests.end(), [](const FakeServer::Request &r) {
             return r.path == QByteArrayLiteral("/v1/apps/a1/appStoreVersions");
         });
     }},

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

    {"Analytics: its sales cache and the next report days",
     [](World &world) {
         ASCService::forgetMissingReports();
         world.connect.on("GET", "/v1/apps", appsPage("a1"));
         world.connect.on("GET", "/v1/salesReports", world.held(salesDay(3)));
         auto model = std::make_shared<AnalyticsModel>(AnalyticsModel::Options{world.connect.url(), closedPort, &world.defaults, nullptr});
         return onModel(world, model, [](AnalyticsModel &model, ASCCredentials credentials) { return model.refresh(credentials, false); });
     },
     [](World &world) { return world.gate->waiting() == ASCService::reportDaysAtOnce; }},

    {"Conversion funnel: the next report file",
     [](World &world) {
         routeFunnelReport(world);
         auto model = std::make_shared<ConversionFunnelModel>(ConversionFunnelModel::Options{world.connect.url(), true, nullptr});
         model->select(QStringLiteral("a1"));
         return onModel(world, model, [](ConversionFunnelModel &model, ASCCredentials credentials) { return model.loadFunnel(credentials); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"App Store Connect: the next file of the conversion funnel",
     [](World &world) {
         routeFunnelReport(world);
         return onService(world, [](ASCService &service, ASCCredentials credentials) -> QCoro::Task<> {
             co_await service.fetchConversionFunnel(QStringLiteral("a1"), 30, credentials);
         });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Crashes: the stored totals and the spike of a report read whole",
     [](World &world) {
         world.defaults.setValue(AnalyticsKeys::crashesLastSeen, QJsonObject{{"b1", 1}});
         world.connect.on("GET", "/v1/apps", appsPage("a1"));
         QJsonObject build = resource("builds", "b1", {{"version", "45"}});
         build.insert("relationships", QJsonObject{{"preReleaseVersion", QJsonObject{{"data", QJsonObject{{"type", "preReleaseVersions"}, {"id", "pre1"}}}}}});
         world.connect.on("GET", "/v1/builds",
                          FakeServer::json(QJsonDocument(QJsonObject{{"data", QJsonArray{build}},
                                                                     {"included", QJsonArray{resource("preReleaseVersions", "pre1", {{"version", "2.1"}})}}})
                                               .toJson(QJsonDocument::Compact)));
         world.connect.on("GET", "/v1/builds/b1/diagnosticSignatures", page({}));
         // The report's only file, the last request of the load: 40 crashes of 2.1 after 1.
         routeReport(world, QStringLiteral("App Crashes"),
                     {reportFile({{"Date", "App Name", "App Apple Identifier", "App Version", "Device", "Platform Version", "Crashes", "Unique Devices"},
                                  {"2026-12-01", "a1", "a1", "2.1", "iPhone", "iOS 17", "40", "1"}})});
         auto model = std::make_shared<CrashesModel>(CrashesModel::Options{world.connect.url(), true, &world.defaults, &world.notifier, nullptr});
         return onModel(world, model, [](CrashesModel &model, ASCCredentials credentials) { return model.load(credentials, true); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"TestFlight: the next page of a group's testers",
     [](World &world) {
         world.connect.on("GET", "/v1/apps", appsPage("a1"));
         world.connect.on("GET", "/v1/builds", page({}));
         world.connect.on("GET", "/v1/betaGroups",
                          page({resource("betaGroups", "g1", {{"name", "Friends"}, {"isInternalGroup", false}, {"publicLinkEnabled", false}})}));
         routeTwoPages(world, "/v1/betaGroups/g1/betaTesters", resource("betaTesters", "u1", {{"email", "ann@example.com"}}),
                       resource("betaTesters", "u2", {{"email", "bo@example.com"}}));
         auto model = std::make_shared<TestFlightModel>(world.connect.url());
         return onModel(world, model, [](TestFlightModel &model, ASCCredentials credentials) { return model.loadApps(credentials); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Reviews: the next page of reviews",
     [](World &world) {
         ReviewsModel::forgetKeptLists();
         world.connect.on("GET", "/v1/apps", appsPage("a1"));
         routeTwoPages(world, "/v1/apps/a1/customerReviews", review("r1"), review("r2"));
         auto model = std::make_shared<ReviewsModel>(ReviewsModel::Options{world.connect.url(), nullptr});
         return onModel(world, model, [](ReviewsModel &model, ASCCredentials credentials) { return model.loadApps(credentials); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Push sheet: the next write of its pass",
     [](World &world) {
         world.connect.on("GET", "/v1/apps", appsPage("a1"));
         world.connect.on("GET", "/v1/apps/a1/appStoreVersions", page({version("v1", "PREPARE_FOR_SUBMISSION", QDateTime::currentDateTimeUtc())}));
         world.connect.on("GET", "/v1/apps/a1/appInfos", page({resource("appInfos", "info1", {{"state", "READY_FOR_DISTRIBUTION"}})}));
         world.connect.on("GET", "/v1/appInfos/info1/appInfoLocalizations", page({}));
         world.connect.on("GET", "/v1/appStoreVersions/v1/appStoreVersionLocalizations", page({}));
         world.connect.on("POST", "/v1/appInfoLocalizations",
                          world.held(FakeServer::json(R"({"data":{"type":"appInfoLocalizations","id":"new1"}})", 201)));
         world.connect.on("POST", "/v1/appStoreVersionLocalizations",
                          world.held(FakeServer::json(R"({"data":{"type":"appStoreVersionLocalizations","id":"new2"}})", 201)));
         struct Sheet {
             Library library;
             std::unique_ptr<ASCSyncSheetModel> model;
         };
         auto sheet = std::make_shared<Sheet>();
         auto draft = MetadataDraft::create(QStringLiteral("Launch"));
         draft.locale = QStringLiteral("en-US");
         draft.appName = QStringLiteral("Focus");
         EXPECT_FALSE(sheet->library.store.insert(draft));
         auto french = LocaleMetadata::create(QStringLiteral("fr-FR"));
         french.appName = QStringLiteral("Focus FR");
         french.draft = draft.id;
         EXPECT_FALSE(sheet->library.store.insert(french));
         sheet->model = std::make_unique<ASCSyncSheetModel>(sheet->library.store, draft.id, world.asc, world.connect.url());
         return keep(sheet, [model = sheet->model.get()]() -> QCoro::Task<> {
             co_await model->loadApps();
             co_await settled(model);
             co_await model->push();
         });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Listing pull: the next screenshot file",
     [](World &world) {
         world.connect.on("GET", "/v1/apps/a1/appStoreVersions", page({version("v1", "READY_FOR_SALE", QDateTime::currentDateTimeUtc())}));
         world.connect.on("GET", "/v1/appStoreVersions/v1/appStoreVersionLocalizations",
                          page({resource("appStoreVersionLocalizations", "vl-en", {{"locale", "en-US"}})}));
         world.connect.on("GET", "/v1/appStoreVersionLocalizations/vl-en/appScreenshotSets",
                          page({resource("appScreenshotSets", "set1", {{"screenshotDisplayType", "APP_IPHONE_67"}})}));
         const auto shot = [&world](const QString &id) {
             const QString address = world.uploads.url().toString() + "/shot/" + id + "/{w}x{h}bb.{f}";
             return resource("appScreenshots", id,
                             {{"fileName", id + ".png"}, {"imageAsset", QJsonObject{{"templateUrl", address}, {"width", 4}, {"height", 4}}}});
         };
         world.connect.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", page({shot("s1"), shot("s2")}));
         world.uploads.on("GET", "/shot/s1/4x4bb.png", world.held(pngFile()));
         world.uploads.on("GET", "/shot/s2/4x4bb.png", pngFile());
         struct Pull {
             Library library;
             std::unique_ptr<ASCService> service;
             std::unique_ptr<ListingImporter> importer;
         };
         auto pull = std::make_shared<Pull>();
         pull->service = world.service();
         pull->importer = std::make_unique<ListingImporter>(pull->library.store, *pull->service, Clock::system());
         ListingImporter::Options options;
         options.listing.appID = QStringLiteral("a1");
         options.listing.appName = QStringLiteral("Focus");
         options.listing.bundleID = QStringLiteral("com.example.a1");
         options.listing.versionString = QStringLiteral("1.0");
         options.listing.primaryLocale = QStringLiteral("en-US");
         options.listing.locales = {ASCService::PulledLocale{QStringLiteral("en-US"), QStringLiteral("Focus"), {}, {}, {}, {}, {}}};
         options.selectedLocales = {QStringLiteral("en-US")};
         options.app = ASCApp{QStringLiteral("a1"), QStringLiteral("Focus"), QStringLiteral("com.example.a1"), QStringLiteral("F1"), QStringLiteral("en-US")};
         options.credentials = world.asc.credentials();
         options.includeIcon = false;
         options.createSiteProject = false;
         return keep(pull, [importer = pull->importer.get(), options]() -> QCoro::Task<> {
             co_await importer->run(options, [](const QString &) {});
         });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Event images: the next part of an upload, and its commit",
     [](World &world) {
         routeTwoParts(world, "/v1/appEventScreenshots", QStringLiteral("appEventScreenshots"), QStringLiteral("img1"));
         world.connect.on("GET", "/v1/appEvents/ev1/localizations", page({resource("appEventLocalizations", "loc1", {{"locale", "en-US"}})}));
         world.connect.on("GET", "/v1/appEventLocalizations/loc1/appEventScreenshots", page({}));
         const QString path = world.folder.path(QStringLiteral("detail.png"));
         QFile file(path);
         EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("01234567") == 8);
         file.close();
         struct Images {
             std::unique_ptr<EventSheetModel> sheet;
             std::unique_ptr<EventImagesModel> images;
         };
         auto images = std::make_shared<Images>();
         const ASCService::ASCEvent event{"ev1", "Summer Cup", "LIVE_EVENT", "DRAFT", "en-US", QStringLiteral("HIGH"),
                                          QStringLiteral("KEEP_ACTIVE_USERS_INFORMED"), std::nullopt, QStringLiteral("focus://cup"), {}};
         images->sheet = std::make_unique<EventSheetModel>("a1", "Focus", event, world.asc, world.connect.url());
         images->sheet->service().setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
         images->images = std::make_unique<EventImagesModel>(*images->sheet);
         return keep(images, [sheet = images->sheet.get(), model = images->images.get(), path]() -> QCoro::Task<> {
             co_await sheet->loadLocalizations();
             co_await model->upload(path, EventImagesModel::Kind::detail);
         });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Home: the personal best a load checks at its end",
     [](World &world) {
         seedTodaysSales(world);
         // The one best kept before bests were per account: a check takes it over for its account.
         world.defaults.setValue(DashboardKeys::personalBestDownloads, 5);
         world.connect.on("GET", "/v1/apps", world.held(appsPage("a1")));
         struct Home {
             DashboardModel model;
             LiveStatsModel stats;
             LiveStatsRefresher refresher;
             DashboardLoader loader;
             Home(World &world)
                 : model(DashboardModel::Options{world.connect.url(), &world.defaults, nullptr}), stats(&world.defaults),
                   refresher(stats, LiveStatsRefresher::Options{world.connect.url(), &world.defaults, nullptr, &world.notifier}),
                   loader(model, stats, refresher, &world.defaults) {}
         };
         return onModel(world, std::make_shared<Home>(world),
                        [](Home &home, ASCCredentials credentials) { return home.loader.load(credentials, false); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Home: the suggestion of the day, pinned when Home is opened after the switch",
     [](World &world) {
         // The first account's version has been in review for 9 days.
         world.connect.on("GET", "/v1/apps", appsPage("a1"));
         world.connect.on("GET", "/v1/apps/a1/appStoreVersions",
                          world.held(page({version("v1", "IN_REVIEW", QDateTime::currentDateTimeUtc().addDays(-9))})));
         world.connect.on("GET", "/v1/apps/a1/customerReviews", page({}));
         auto model = std::make_shared<DashboardModel>(DashboardModel::Options{world.connect.url(), &world.defaults, nullptr});
         return onModel(world, model, [](DashboardModel &model, ASCCredentials credentials) -> QCoro::Task<> {
             co_await model.loadApps(credentials);
             // Home comes into view: its suggestion reads what the model holds, for whom it was loaded.
             DailySuggestion::Inputs inputs;
             inputs.account = model.loadedFor().account;
             inputs.lease = model.loadedFor().lease;
             inputs.versions = model.versions();
             DailySuggestion::resolve(model, inputs);
         });
     },
     // The versions held, and the week's reviews, asked beside them, arrived.
     [](World &world) { return world.gate->waiting() == 1 && world.connect.count() == 3; }},

    {"Submit for review: marking the submission submitted after its item",
     [](World &world) {
         world.connect.on("GET", "/v1/apps/a1/reviewSubmissions", page({}));
         world.connect.on("POST", "/v1/reviewSubmissions", FakeServer::json(R"({"data":{"type":"reviewSubmissions","id":"sub1"}})", 201));
         world.connect.on("POST", "/v1/reviewSubmissionItems",
                          world.held(FakeServer::json(R"({"data":{"type":"reviewSubmissionItems","id":"item1"}})", 201)));
         world.connect.on("PATCH", "/v1/reviewSubmissions/sub1", FakeServer::json(R"({"data":{"type":"reviewSubmissions","id":"sub1"}})"));
         return onService(world, [](ASCService &service, ASCCredentials credentials) -> QCoro::Task<> {
             co_await service.submitVersionForReview(WriteClaim{}, QStringLiteral("a1"), QStringLiteral("v1"), QStringLiteral("IOS"), credentials);
         });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Live refresh: the previous month's report days and their record",
     [](World &world) {
         // Mid-month: today's sales are cached, last month's first half never read.
         static const FixedClock midMonth(QDateTime(QDate(2026, 12, 15), QTime(20, 0), QTimeZone::utc()));
         ASCService::forgetMissingReports();
         AnalyticsModel::saveCachedPoints(world.asc.credentials(), {}, midMonth.now(), &world.defaults);
         world.connect.on("GET", "/v1/salesReports", world.held(salesDay(3)));
         return liveRefresh(world, &midMonth);
     },
     [](World &world) { return world.gate->waiting() == ASCService::reportDaysAtOnce; }},

    {"Submissions: the versions of the apps after the first few",
     [](World &world) {
         QJsonArray apps;
         for (int i = 0; i < 3 * SubmissionsModel::appsAtOnce; ++i) {
             const QString id = QStringLiteral("a%1").arg(i);
             apps.append(resource("apps", id, {{"name", id}, {"bundleId", "com.example." + id}, {"primaryLocale", "en-US"}}));
             world.connect.on("GET", "/v1/apps/" + id.toUtf8() + "/appStoreVersions", world.held(page({})));
         }
         world.connect.on("GET", "/v1/apps", page(apps));
         auto model = std::make_shared<SubmissionsModel>(world.connect.url());
         return onModel(world, model, [](SubmissionsModel &model, ASCCredentials credentials) { return model.refresh(credentials, true); });
     },
     [](World &world) { return world.gate->waiting() == SubmissionsModel::appsAtOnce; }},

    {"Site Studio: the reviews of the next portfolio member",
     [](World &world) {
         struct Studio {
             Library library;
             std::unique_ptr<SiteStudioModel> model;
             PersistentId site;
         };
         auto studio = std::make_shared<Studio>();
         QStringList members;
         for (const QString &app : {QStringLiteral("m1"), QStringLiteral("m2")}) {
             auto member = SiteProject::create(app);
             member.includeReviews = true;
             member.ascAppID = app;
             EXPECT_FALSE(studio->library.store.insert(member));
             members.append(SiteResolvers::identityText(member));
         }
         auto portfolio = SiteProject::create(QStringLiteral("Portfolio"));
         portfolio.isPortfolio = true;
         portfolio.portfolioMemberSiteIDs = members;
         EXPECT_FALSE(studio->library.store.insert(portfolio));
         studio->site = portfolio.id;
         world.connect.on("GET", "/v1/apps/m1/customerReviews", world.held(page({review("r1")})));
         world.connect.on("GET", "/v1/apps/m2/customerReviews", page({review("r2")}));
         SiteStudioModel::Options options;
         options.ascBase = world.connect.url();
         options.lookupBase = closedPort;
         options.temporaryFolder = world.folder.path();
         options.credentials = &world.asc;
         studio->model = std::make_unique<SiteStudioModel>(studio->library.store, options);
         SiteStudioModel::Seams seams;
         seams.openInBrowser = [](const QUrl &) {};
         seams.revealFolder = [](const QString &) {};
         studio->model->setSeams(seams);
         return keep(studio, [model = studio->model.get(), site = studio->site]() -> QCoro::Task<> { co_await model->buildSite(site, true); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},

    {"Search Ads screen: the reports after its campaigns",
     [](World &world) {
         world.searchAds.server.on("GET", "/api/v5/campaigns", world.held(FakeServer::json(R"({"data":[]})")));
         world.searchAds.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(R"({"data":{"reportingDataResponse":{"row":[]}}})"));
         auto model = std::make_shared<SearchAdsModel>(world.searchAds.endpoints());
         const SearchAdsCredentials credentials = world.ads.credentials();
         return keep(model, [model, credentials]() -> QCoro::Task<> { co_await model->loadCampaigns(credentials); });
     },
     [](World &world) { return world.gate->waiting() == 1; }},
};

// Lets the row's held work go and waits for its end, however it ends; then
// for the answers still on their way (the held ones), so that the fakes can be
// read. False when those didn't end.
bool letGo(World &world, const Row &row, QCoro::Task<> running) {
    row.release(world);
    try {
        awaitSync(std::move(running));
    } catch (const ASCError &) {
    } catch (const SearchAdsError &) {
    }
    return QTest::qWaitFor([&] { return world.connect.answering() == 0 && world.uploads.answering() == 0; }, patientMs);
}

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
            ASSERT_TRUE(letGo(world, row, std::move(running))) << name;

            EXPECT_EQ(world.requests(), sentBefore) << name << ": a request started after the change; the last: "
                                                    << (world.connect.count() ? world.connect.last().target.toStdString() : std::string());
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

// The vendor number names no account: changed alone, it revokes no lease of
// the account. Work that reads it (the report walks and the live refresh that
// runs them) ends before its next request or record; everything else (uploads,
// pages, pushes, Search Ads) goes on as if nothing changed.
TEST(AccountLease, AVendorNumberChangedAloneEndsOnlyTheWorkThatReadsIt) {
    const QSet<QString> readsVendorNumber{
        QStringLiteral("App Store Connect: the next days of a sales report"),
        QStringLiteral("Subscriptions card: the next day of its report walk"),
        QStringLiteral("Live refresh: the sales cache and the next report days"),
        QStringLiteral("Live checks: the seen reviews and the version check after them"),
        QStringLiteral("Live refresh: the day's spike marker while the notification waits"),
        QStringLiteral("Analytics: its sales cache and the next report days"),
        QStringLiteral("Live refresh: the previous month's report days and their record"),
    };
    for (const Row &row : rows) {
        const bool reads = readsVendorNumber.contains(QString::fromUtf8(row.name));
        const std::string name = row.name;
        World world;
        Started work = row.start(world);
        auto running = work.run();
        ASSERT_TRUE(QTest::qWaitFor([&] { return row.held(world); }, patientMs)) << name;
        const int sentBefore = world.requests();
        const QJsonObject recordsBefore = accountRecords(world.defaults);
        const AccountLease accountLease = world.asc.credentials().lease;

        QSignalSpy accountChanges(&world.asc, &CredentialsStore::credentialsChanged);
        QSignalSpy vendorChanges(&world.asc, &CredentialsStore::vendorNumberChanged);
        ASCCredentials changed = world.asc.credentials();
        changed.vendorNumber = QStringLiteral("86000099");
        world.asc.setCredentials(changed);
        EXPECT_EQ(accountChanges.count(), 0) << name;
        EXPECT_EQ(vendorChanges.count(), 1) << name;
        EXPECT_TRUE(accountLease.isLive()) << name;
        ASSERT_TRUE(letGo(world, row, std::move(running))) << name;

        if (reads) {
            EXPECT_EQ(world.requests(), sentBefore) << name << ": a request started after the vendor number changed";
            EXPECT_EQ(accountRecords(world.defaults), recordsBefore) << name << ": a record of the old vendor number was written";
            EXPECT_EQ(world.notifications.notified(), 0) << name;
        } else {
            EXPECT_TRUE(world.requests() > sentBefore || accountRecords(world.defaults) != recordsBefore)
                << name << ": stopped by a change of the vendor number";
        }
    }
}

// After a change of the vendor number the screens showing reports drop what
// they show and load again, and the new walk asks for the new number; the
// other screens hear nothing.
TEST(AccountLease, AVendorNumberChangeRestartsTheReportScreensOnly) {
    World world;
    ASCService::forgetMissingReports();
    world.connect.on("GET", "/v1/salesReports", salesDay(3));
    QWidget reports, reviews;
    auto *reportsWatch = new CredentialsWatch(world.asc, &reports, CredentialsWatch::Loads::oncePerAccount,
                                              CredentialsWatch::Follows::vendorNumberToo);
    auto *reviewsWatch = new CredentialsWatch(world.asc, &reviews);
    int reportLoads = 0, reportDrops = 0, reviewEvents = 0;
    QObject::connect(reportsWatch, &CredentialsWatch::loadDue, &reports, [&] { ++reportLoads; });
    QObject::connect(reportsWatch, &CredentialsWatch::dropDue, &reports, [&] { ++reportDrops; });
    QObject::connect(reviewsWatch, &CredentialsWatch::loadDue, &reviews, [&] { ++reviewEvents; });
    QObject::connect(reviewsWatch, &CredentialsWatch::dropDue, &reviews, [&] { ++reviewEvents; });
    reports.show();
    reviews.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reportLoads == 1 && reviewEvents == 1; }, patientMs));

    ASCCredentials changed = world.asc.credentials();
    changed.vendorNumber = QStringLiteral("86000099");
    world.asc.setCredentials(changed);
    EXPECT_EQ(reportDrops, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reportLoads == 2; }, patientMs));
    EXPECT_EQ(reviewEvents, 1);

    auto service = world.service();
    awaitSync(service->fetchSalesPoints(world.asc.credentials(), 1));
    ASSERT_GE(world.connect.count(), 1);
    EXPECT_TRUE(world.connect.last().query.contains("filter%5BvendorNumber%5D=86000099") ||
                world.connect.last().query.contains("filter[vendorNumber]=86000099"))
        << world.connect.last().target.toStdString();
}

namespace {

// A fake xcrun whose notarytool submission prints its id, waits for `gate`
// to exist, and is then accepted.
QByteArray heldNotarytool(const QString &gate) {
    const QByteArray file = "'" + gate.toUtf8() + "'";
    return "if [ \"$1\" = notarytool ]; then\n"
           "printf 'Submission ID received\\n  id: 2efe2717-52ef-43a5-96dc-0797e4ca1041\\n'\n"
           "i=0; while [ ! -e " + file + " ] && [ $i -lt 12000 ]; do sleep 0.01; i=$((i+1)); done\n"
           "printf 'Current status: Accepted....Processing complete\\n  id: 2efe2717-52ef-43a5-96dc-0797e4ca1041\\n"
           "  status: Accepted\\n'\nfi\nexit 0\n";
}

// Screenshot Studio's upload of the first account: its app, version and
// locale, a set of its own, and a reservation of two parts on the upload host,
// the first one held.
void routeScreenshotUpload(World &world) {
    world.connect.on("GET", "/v1/apps", appsPage("a1"));
    world.connect.on("GET", "/v1/apps/a1/appStoreVersions", page({version("v1", "PREPARE_FOR_SUBMISSION", QDateTime::currentDateTimeUtc())}));
    world.connect.on("GET", "/v1/appStoreVersions/v1/appStoreVersionLocalizations",
                     page({resource("appStoreVersionLocalizations", "loc-en", {{"locale", "en-US"}})}));
    world.connect.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets",
                     page({resource("appScreenshotSets", "set1", {{"screenshotDisplayType", "APP_IPHONE_67"}})}));
    world.connect.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", page({}));
    const QString host = world.uploads.url().toString();
    world.connect.onHandler("POST", "/v1/appScreenshots", [host](const FakeServer::Request &request) {
        const qint64 size = QJsonDocument::fromJson(request.body)["data"]["attributes"]["fileSize"].toInteger();
        const QJsonArray parts{
            QJsonObject{{"method", "PUT"}, {"url", host + "/part/0"}, {"length", size / 2}, {"offset", 0}, {"requestHeaders", QJsonArray{}}},
            QJsonObject{{"method", "PUT"}, {"url", host + "/part/1"}, {"length", size - size / 2}, {"offset", size / 2},
                        {"requestHeaders", QJsonArray{}}}};
        const QJsonObject data = resource("appScreenshots", "shot9", {{"uploadOperations", parts}});
        return FakeServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact), 201);
    });
    world.connect.on("PATCH", "/v1/appScreenshots/shot9", FakeServer::json(R"({"data":{"type":"appScreenshots","id":"shot9"}})"));
    world.uploads.on("PUT", "/part/0", world.held(FakeServer::text("", 200)));
    world.uploads.on("PUT", "/part/1", FakeServer::text("", 200));
}

int requestsTo(const FakeServer &server, const QByteArray &method, const QByteArray &path) {
    int count = 0;
    for (const auto &request : server.requests()) count += request.method == method && request.path == path;
    return count;
}

}

// What identifies the account is its issuer ID, key ID and private key: a
// change of any of them, or clearing them, stops each kind of work of the
// account before its next step, and forgets what was kept for it. The
// vendor number only addresses the sales reports: changed alone, it ends the
// report walks and nothing else. Each row changes the credentials once,
// in their store, while every kind of work is held mid-way.
TEST(AccountLease, WhatIdentifiesTheAccountDecidesWhatStops) {
    struct Change {
        const char *name;
        std::function<void(ASCCredentials &)> apply;
        bool account;   // another account (or none): the account's work stops
        bool vendor;    // another vendor number: the report walks end
    };
    const TestKeys::P256 otherKey = TestKeys::generateP256();
    const Change changes[] = {
        {"the vendor number alone", [](ASCCredentials &c) { c.vendorNumber = QStringLiteral("86000099"); }, false, true},
        {"the key's text, but for its last line break", [](ASCCredentials &c) { c.privateKeyPEM = c.privateKeyPEM.trimmed(); }, false, false},
        {"the issuer ID", [](ASCCredentials &c) { c.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2"); }, true, false},
        {"the key ID", [](ASCCredentials &c) { c.keyID = QStringLiteral("7Q2W3E4R5T"); }, true, false},
        {"the private key", [&](ASCCredentials &c) { c.privateKeyPEM = QString::fromLatin1(otherKey.pkcs8Pem); }, true, false},
        {"all cleared", [](ASCCredentials &c) { c = ASCCredentials{}; }, true, true},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        World world;
        ASSERT_TRUE(world.asc.credentials().privateKeyPEM.endsWith(u'\n'));
        ASCService::forgetMissingReports();
        routeScreenshotUpload(world);
        world.connect.on("GET", "/v1/salesReports", world.held(salesDay(3)));
        Library library;
        auto project = ScreenshotProject::create(QStringLiteral("Hero"));
        ASSERT_FALSE(library.store.insert(project));
        auto *uploadService = world.service().release();
        ScreenshotUploadModel upload(library.store, project.id, world.asc, uploadService);
        awaitSync(upload.loadApps());
        awaitSync(settled(&upload));
        ASSERT_TRUE(upload.canUpload());

        TempFolder tool;
        FakeTool xcrun(QStringLiteral("xcrun"));
        const QString toolGate = tool.path(QStringLiteral("go"));
        xcrun.setBehaviour({.extraScript = heldNotarytool(toolGate)});
        const QString archive = library.folder.path(QStringLiteral("My App.zip"));
        QFile archiveFile(archive);
        ASSERT_TRUE(archiveFile.open(QIODevice::WriteOnly));
        archiveFile.write(QByteArray(64, 'z'));
        archiveFile.close();
        TempFolder keys;
        NotarizationModel notarization(&library.store, {xcrun.path(), keys.path(), &world.asc, {}});
        notarization.setPickedPath(archive);

        const ASCCredentials first = world.asc.credentials();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        KeptAnswers::keep(world.connect.url(), first, QStringLiteral("apps"), 7, now);
        auto reports = world.service();

        auto uploading = upload.upload();
        auto submitting = notarization.submitInApp();
        auto walking = [](ASCService &service, ASCCredentials credentials) -> QCoro::Task<> {
            try {
                co_await service.fetchSalesPoints(credentials, 30);
            } catch (const ASCError &) {
            }
        }(*reports, first);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return world.gate->waiting() == 1 + ASCService::reportDaysAtOnce && notarization.output().contains(QStringLiteral("id: 2efe2717"));
        }, patientMs));
        const int salesBefore = requestsTo(world.connect, "GET", "/v1/salesReports");

        ASCCredentials changed = first;
        change.apply(changed);
        world.asc.setCredentials(changed);
        world.gate->open();
        QFile(toolGate).open(QIODevice::WriteOnly);
        awaitSync(std::move(uploading));
        awaitSync(std::move(submitting));
        awaitSync(std::move(walking));
        ASSERT_TRUE(QTest::qWaitFor([&] { return world.connect.answering() == 0 && world.uploads.answering() == 0; }, patientMs));

        EXPECT_EQ(first.lease.isLive(), !change.account) << "the account's lease";
        EXPECT_EQ(KeptAnswers::find<int>(world.connect.url(), first, QStringLiteral("apps"), now).has_value(), !change.account)
            << "the answers kept for the account";
        EXPECT_EQ(KeptAnswers::find<int>(world.connect.url(), world.asc.credentials(), QStringLiteral("apps"), now).has_value(), !change.account)
            << "the answers kept, asked for with the credentials now in use";
        EXPECT_EQ(requestsTo(world.uploads, "PUT", "/part/1"), change.account ? 0 : 1) << "the upload's next part";
        EXPECT_EQ(requestsTo(world.connect, "PATCH", "/v1/appScreenshots/shot9"), change.account ? 0 : 1) << "the upload's commit";
        EXPECT_EQ(upload.statusMessage().value_or(QString()).contains(QStringLiteral("credentials changed")), change.account)
            << upload.statusMessage().value_or(QString()).toStdString();
        const QString notarized = notarization.status().value_or(QString());
        EXPECT_EQ(notarized == QStringLiteral("notarytool exited with code 0 \u00b7 status: Accepted"), !change.account)
            << notarized.toStdString();
        EXPECT_EQ(requestsTo(world.connect, "GET", "/v1/salesReports") > salesBefore, !change.account && !change.vendor)
            << "the report walk's next days";
        KeptAnswers::forgetAll();
    }
}
