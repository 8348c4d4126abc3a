// Versions, reviews, the icon lookup, and the pull of a live listing with its assets.
#include "ConnectTestSupport.h"

#include "connect/ASCDates.h"
#include "connect/ASCService.h"

namespace {

// The tests reuse these values: app1 is in the request paths, the bundle id goes into the icon
// lookup, and en-US is the primary locale that pullListing puts first.
ASCApp focusApp() {
    return ASCApp{QStringLiteral("app1"), QStringLiteral("Focus"), QStringLiteral("com.ulmora.focus"), QStringLiteral("sku1"),
                  QStringLiteral("en-US")};
}

// The order v1, v0, v2 is neither sorted nor newest first, so a test that expects v2 on top proves
// that creation dates were compared. v1 carries both state fields with different values, v0 has
// nothing but the newer state field, and the two dates come with and without milliseconds, so both
// forms have to parse.
const char *const versionsJson = R"({"data":[
    {"type":"appStoreVersions","id":"v1","attributes":{"versionString":"1.0","appStoreState":"READY_FOR_SALE","appVersionState":"READY_FOR_DISTRIBUTION",
     "platform":"IOS","createdDate":"2024-01-05T10:00:00.000Z","releaseType":"MANUAL"}},
    {"type":"appStoreVersions","id":"v0","attributes":{"appVersionState":"READY_FOR_SALE"}},
    {"type":"appStoreVersions","id":"v2","attributes":{"versionString":"1.1","appStoreState":"PREPARE_FOR_SUBMISSION","createdDate":"2024-03-01T08:00:00Z"}}]})";

// A fake with an app whose newest version is v2, localized in de-DE, en-US and ja.
void serveListing(AscFakeServer &server, FakeServer &lookup) {
    // Localizations are registered for info1 alone, so the expected names come out only if the
    // pull picks info1 and copes with a second record that has no attributes.
    server.on("GET", "/v1/apps/app1/appInfos", FakeServer::json(R"({"data":[{"type":"appInfos","id":"info1","attributes":{"state":"READY_FOR_DISTRIBUTION"}},
                                                                     {"type":"appInfos","id":"info2"}]})"));
    // Handlers are registered by path without a query; the pull asks for this one with ?limit=20
    // and still gets the answer.
    server.on("GET", "/v1/apps/app1/appStoreVersions", FakeServer::json(versionsJson));
    // Together with the version texts below, this covers the three ways a locale can occur: en-US
    // is in both lists, ja only here, and de-DE only among the version texts.
    server.on("GET", "/v1/appInfos/info1/appInfoLocalizations",
              FakeServer::json(R"({"data":[{"type":"appInfoLocalizations","id":"il1","attributes":{"locale":"en-US","name":"Focus","subtitle":"Deep work"}},
                                           {"type":"appInfoLocalizations","id":"il2","attributes":{"locale":"ja","name":"フォーカス"}}]})"));
    // Registered under v2, the newest version. Choosing v1, which is first in the answer, would
    // miss these texts.
    server.on("GET", "/v1/appStoreVersions/v2/appStoreVersionLocalizations",
              FakeServer::json(R"({"data":[{"type":"appStoreVersionLocalizations","id":"vl1","attributes":{"locale":"de-DE","description":"Konzentriert",
                                   "keywords":"fokus","promotionalText":"Neu","whatsNew":"Fehler behoben"}},
                                           {"type":"appStoreVersionLocalizations","id":"vl2","attributes":{"locale":"en-US","description":"Focused"}}]})"));
    // The lookup has a fake of its own, so its request stays out of the App Store Connect request
    // list and can be checked separately.
    lookup.on("GET", "/lookup", FakeServer::json(R"({"resultCount":1,"results":[{"artworkUrl512":"https://is1.example.com/image/512x512bb.jpg"}]})"));
}

}

// The pull joins two localization lists by locale: name and subtitle come from the App Info, the
// other four texts from the newest version. A locale found in just one list is kept, with empty
// strings for the texts of the other.
TEST(ListingPull, MergesTheAppInfoAndNewestVersionTextsPerLocalePrimaryFirst) {
    AscFakeServer server;
    FakeServer lookup;
    serveListing(server, lookup);
    // The constructor takes the address for App Store Connect and setLookupUrl the one for the
    // icon lookup, so both must be set before the pull starts.
    ASCService service(server.url());
    service.setLookupUrl(lookup.url());

    const auto listing = awaitSync(service.pullListing(focusApp(), testCredentials()));
    EXPECT_EQ(listing.appID, QStringLiteral("app1"));
    EXPECT_EQ(listing.bundleID, QStringLiteral("com.ulmora.focus"));
    EXPECT_EQ(listing.versionString, QStringLiteral("1.1"));   // the newest by creation date, whatever its state
    EXPECT_EQ(listing.primaryLocale, QStringLiteral("en-US"));
    // The lookup answered with .../512x512bb.jpg; the size part is rewritten to 1024x1024bb and
    // the rest of the address is kept.
    EXPECT_EQ(listing.iconURL, QUrl("https://is1.example.com/image/1024x1024bb.jpg"));
    using L = ASCService::PulledLocale;
    // List equality makes the order count too: the primary en-US leads although de-DE is first in
    // the version list. Its row takes "Focus" and "Deep work" from il1 and "Focused" from vl2.
    EXPECT_EQ(listing.locales, (QList<L>{
                                   L{"en-US", "Focus", "Deep work", "Focused", "", "", ""},
                                   L{"de-DE", "", "", "Konzentriert", "fokus", "Neu", "Fehler behoben"},
                                   L{"ja", QStringLiteral("フォーカス"), "", "", "", "", ""},
                               }));

    const auto requests = server.requests();
    // App Infos, versions and the two localization lists make four. The assertion also guards the
    // index used on the next line.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[1].target, "/v1/apps/app1/appStoreVersions?limit=20");
    EXPECT_EQ(lookup.last().target, "/lookup?bundleId=com.ulmora.focus");
    // The token is meant for App Store Connect and must not travel to the lookup host.
    EXPECT_FALSE(lookup.last().hasHeader("Authorization"));
}

// The pull's own failures carry the ASCPull domain and a code that says which record is absent,
// while a failed request keeps its HTTP error. Registering a path again replaces its earlier
// answer, which lets one server walk through all the stages.
TEST(ListingPull, AnAppWithoutAppInfoOrVersionFailsInTheASCPullDomain) {
    AscFakeServer server;
    ASCService service(server.url());
    server.on("GET", "/v1/apps/app1/appInfos", FakeServer::json(R"({"data":[]})"));
    // No versions are registered yet: the empty App Info list is enough to end the pull with code
    // 1.
    auto error = expectASCError(service.pullListing(focusApp(), testCredentials()));
    EXPECT_EQ(error.domain(), QStringLiteral("ASCPull"));
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.description(), QStringLiteral("App has no App Info records."));

    server.on("GET", "/v1/apps/app1/appInfos", FakeServer::json(R"({"data":[{"type":"appInfos","id":"info1"}]})"));
    server.on("GET", "/v1/apps/app1/appStoreVersions", FakeServer::json(R"({"data":[]})"));
    // With an App Info present, the pull gets past the first check and the empty version list
    // gives code 2.
    error = expectASCError(service.pullListing(focusApp(), testCredentials()));
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.description(), QStringLiteral("App has no App Store Version records."));

    // A failing localization listing fails the pull with its own error.
    server.on("GET", "/v1/apps/app1/appStoreVersions", FakeServer::json(versionsJson));
    server.on("GET", "/v1/appInfos/info1/appInfoLocalizations", FakeServer::json(R"({"errors":[{"status":"500"}]})", 500));
    // This list answers normally, so the 500 expected below can only come from the App Info
    // localizations.
    server.on("GET", "/v1/appStoreVersions/v2/appStoreVersionLocalizations", FakeServer::json(R"({"data":[]})"));
    error = expectASCError(service.pullListing(focusApp(), testCredentials()));
    EXPECT_EQ(error.status(), 500);
    // An empty domain shows that the HTTP error was passed on as it was and not wrapped as an
    // ASCPull error.
    EXPECT_TRUE(error.domain().isEmpty());
}

// pullAssets walks from the newest version to its localizations, then to the sets of each chosen
// locale, then to the items of each set. The two switches select screenshots and previews, and the
// optional set narrows the locales.
TEST(ListingPull, AssetsOfTheChosenLocalesWithTheirDownloadAddresses) {
    AscFakeServer server;
    FakeServer lookup;
    serveListing(server, lookup);
    // vl1 is the de-DE localization. The second set has no display type, and its screenshots fail
    // to load further down.
    server.on("GET", "/v1/appStoreVersionLocalizations/vl1/appScreenshotSets",
              FakeServer::json(R"({"data":[{"type":"appScreenshotSets","id":"ss1","attributes":{"screenshotDisplayType":"APP_IPHONE_67"}},
                                           {"type":"appScreenshotSets","id":"ss2","attributes":{}}]})"));
    // Three kinds of screenshot: a1 has a template but no size, a2 has no image at all, and a3 has
    // a size but no file name.
    server.on("GET", "/v1/appScreenshotSets/ss1/appScreenshots",
              FakeServer::json(R"({"data":[
                  {"type":"appScreenshots","id":"a1","attributes":{"fileName":"one.png","imageAsset":{"templateUrl":"https://img.example.com/a1/{w}x{h}.{f}"}}},
                  {"type":"appScreenshots","id":"a2","attributes":{"fileName":"two.png"}},
                  {"type":"appScreenshots","id":"a3","attributes":{"imageAsset":{"templateUrl":"https://img.example.com/a3/{w}x{h}bb.{f}","width":1242,"height":2688}}}]})"));
    server.on("GET", "/v1/appScreenshotSets/ss2/appScreenshots", FakeServer::json(R"({"errors":[]})", 500));
    server.on("GET", "/v1/appStoreVersionLocalizations/vl1/appPreviewSets",
              FakeServer::json(R"({"data":[{"type":"appPreviewSets","id":"ps1","attributes":{"previewType":"IPHONE_67"}}]})"));
    // p1 has a usable video. p2 has a video address that doesn't parse and two images, p3 has only
    // the older previewImage, and p4 and p5 offer nothing to download.
    server.on("GET", "/v1/appPreviewSets/ps1/appPreviews",
              FakeServer::json(R"({"data":[
                  {"type":"appPreviews","id":"p1","attributes":{"fileName":"demo.mov","videoUrl":"https://video.example.com/p1.mp4",
                   "previewFrameImage":{"image":{"templateUrl":"https://img.example.com/p1/{w}x{h}.{f}"}}}},
                  {"type":"appPreviews","id":"p2","attributes":{"fileName":"demo.mov","videoUrl":"http://[bad",
                   "previewFrameImage":{"image":{"templateUrl":"https://img.example.com/p2/{w}x{h}.{f}","width":886,"height":1920}},
                   "previewImage":{"templateUrl":"https://img.example.com/old/{w}x{h}.{f}"}}},
                  {"type":"appPreviews","id":"p3","attributes":{"previewImage":{"templateUrl":"https://img.example.com/p3/{w}x{h}.{f}"}}},
                  {"type":"appPreviews","id":"p4","attributes":{"fileName":"nothing.mov"}},
                  {"type":"appPreviews","id":"p5"}]})"));
    ASCService service(server.url());

    // Only de-DE is asked for; en-US has no sets, so it wouldn't appear anyway.
    const auto pulled = awaitSync(service.pullAssets(focusApp(), testCredentials(), true, true, QSet<QString>{"de-DE", "fr-FR"}));
    using A = ASCService::PulledAsset;
    // fr-FR was asked for too, but the version has no such localization, so it is left out without
    // an error.
    ASSERT_EQ(pulled.size(), 1);
    EXPECT_EQ(pulled[0].locale, QStringLiteral("de-DE"));
    ASSERT_EQ(pulled[0].screenshots.size(), 1);   // the failing set counts as empty
    EXPECT_EQ(pulled[0].screenshots[0].displayType, QStringLiteral("APP_IPHONE_67"));
    // The last number is the item's position in the answer, so dropping a2 leaves 0 and 2. a1 gets
    // the fallback size 1290x2796, a3 keeps its own 1242x2688, and the missing file name becomes
    // the id plus .png.
    EXPECT_EQ(pulled[0].screenshots[0].assets,
              (QList<A>{{"one.png", QUrl("https://img.example.com/a1/1290x2796.png"), 0},
                        {"a3.png", QUrl("https://img.example.com/a3/1242x2688bb.png"), 2}}));
    ASSERT_EQ(pulled[0].previews.size(), 1);
    EXPECT_EQ(pulled[0].previews[0].displayType, QStringLiteral("IPHONE_67"));
    // A usable video address wins. Otherwise the poster image is taken and .poster.jpg is appended
    // to the file name, or to the id if there is none. For p2 the previewFrameImage with 886x1920
    // beats previewImage; p3 has no size and falls back to 1080x1920.
    EXPECT_EQ(pulled[0].previews[0].assets,
              (QList<A>{{"demo.mov", QUrl("https://video.example.com/p1.mp4"), 0},
                        {"demo.mov.poster.jpg", QUrl("https://img.example.com/p2/886x1920.jpg"), 1},
                        {"p3.poster.jpg", QUrl("https://img.example.com/p3/1080x1920.jpg"), 2}}));

    // With no locale set every localization is read; with both switches off nothing is asked.
    server.clear();
    // Clearing drops the recorded requests but keeps the handlers, so de-DE's sets are still found
    // here.
    const auto all = awaitSync(service.pullAssets(focusApp(), testCredentials(), true, false, std::nullopt));
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].previews.isEmpty());
    EXPECT_TRUE(server.requests().last().path.endsWith("/appScreenshotSets"));   // en-US's sets, read last
    server.clear();
    EXPECT_TRUE(awaitSync(service.pullAssets(focusApp(), testCredentials(), false, false, std::nullopt)).isEmpty());
    EXPECT_EQ(server.count(), 0);
    // An empty set means no locale, unlike std::nullopt, which means every locale.
    EXPECT_TRUE(awaitSync(service.pullAssets(focusApp(), testCredentials(), true, true, QSet<QString>())).isEmpty());
    EXPECT_EQ(server.count(), 2);   // versions and localizations only
}

// fetchVersions keeps the order of the answer; sorting is a separate step with
// versionsNewestFirst.
TEST(ListingPull, VersionsTakeTheirPlaceholdersAndSortNewestFirst) {
    AscFakeServer server;
    server.on("GET", "/v1/apps/app1/appStoreVersions", FakeServer::json(versionsJson));
    ASCService service(server.url());
    auto versions = awaitSync(service.fetchVersions(QStringLiteral("app1"), testCredentials(), 10));
    ASSERT_EQ(versions.size(), 3);
    EXPECT_EQ(versions[0].state, QStringLiteral("READY_FOR_SALE"));   // appStoreState wins over appVersionState
    EXPECT_EQ(versions[0].createdDate, QDateTime(QDate(2024, 1, 5), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(versions[0].releaseType, QStringLiteral("MANUAL"));
    EXPECT_EQ(versions[0].appID, QStringLiteral("app1"));
    // v0 has neither versionString nor platform, so both texts become an em dash. The state comes
    // from appVersionState because appStoreState is absent, and the last three fields stay empty.
    const AppStoreVersionInfo bare{"v0", "app1", QStringLiteral("\u2014"), QStringLiteral("\u2014"), "READY_FOR_SALE", {}, {}, {}};
    EXPECT_EQ(versions[1], bare);

    // The input is v1 (5 January), v0 (no date), v2 (1 March); sorted, it is v2, v1, v0.
    std::stable_sort(versions.begin(), versions.end(), ASCService::versionsNewestFirst);
    EXPECT_EQ(versions[0].id, QStringLiteral("v2"));
    EXPECT_EQ(versions[2].id, QStringLiteral("v0"));   // undated last

    // Single attributes may be absent, as in v0, but a record without any attributes object fails
    // the whole call.
    server.on("GET", "/v1/apps/app1/appStoreVersions", FakeServer::json(R"({"data":[{"type":"appStoreVersions","id":"v9"}]})"));
    EXPECT_EQ(expectASCError(service.fetchVersions(QStringLiteral("app1"), testCredentials(), 10)).kind(), ASCError::Kind::parseFailed);
}

// Reviews link to their responses by type and id, and the response bodies come in the separate
// included list.
TEST(ListingPull, ReviewsCarryTheirIncludedResponses) {
    AscFakeServer server;
    // The id x1 occurs three times in the included list: twice as a response and once as a
    // territory. r2 has no attribute values, and r3 has a date without a time and a link to x9,
    // which isn't in the list.
    server.on("GET", "/v1/apps/app1/customerReviews", FakeServer::json(R"({"data":[
        {"type":"customerReviews","id":"r1","attributes":{"rating":5,"title":"Great","body":"Love it","reviewerNickname":"kim",
         "createdDate":"2024-05-01T12:30:45.123Z","territory":"DEU"},"relationships":{"response":{"data":{"type":"customerReviewResponses","id":"x1"}}}},
        {"type":"customerReviews","id":"r2","attributes":{}},
        {"type":"customerReviews","id":"r3","attributes":{"createdDate":"2024-05-01"},"relationships":{"response":{"data":{"type":"customerReviewResponses","id":"x9"}}}}],
      "included":[
        {"type":"customerReviewResponses","id":"x1","attributes":{"responseBody":"First","state":"PUBLISHED"}},
        {"type":"territories","id":"x1","attributes":{"currency":"EUR"}},
        {"type":"customerReviewResponses","id":"x1","attributes":{"responseBody":"Thanks, Kim!","lastModifiedDate":"2024-05-02T08:00:00Z","state":"PUBLISHED"}}]})"));
    ASCService service(server.url());
    const auto reviews = awaitSync(service.fetchReviews(QStringLiteral("app1"), testCredentials(), 30));
    ASSERT_EQ(reviews.size(), 3);
    EXPECT_EQ(reviews[0].rating, 5);
    EXPECT_EQ(reviews[0].createdDate, QDateTime(QDate(2024, 5, 1), QTime(12, 30, 45, 123), Qt::UTC));
    ASSERT_TRUE(reviews[0].response);
    // The territory with the same id is ignored because its type differs, and of the two responses
    // the later one wins over "First".
    EXPECT_EQ(reviews[0].response->responseBody, QStringLiteral("Thanks, Kim!"));
    EXPECT_EQ(reviews[1].reviewerNickname, QStringLiteral("\u2014"));
    EXPECT_EQ(reviews[1].territory, QStringLiteral("\u2014"));
    // A missing date becomes the distant past, not an invalid date, so the field can always be
    // compared.
    EXPECT_EQ(reviews[1].createdDate, ASCDates::distantPast());
    EXPECT_FALSE(reviews[2].response);   // links a response that wasn't included
    // "2024-05-01" without a time isn't accepted as a timestamp and ends up as the same
    // placeholder.
    EXPECT_EQ(reviews[2].createdDate, ASCDates::distantPast());
}

// The icon is optional, so each failure, be it a bad answer, an empty result or no connection,
// gives an empty optional instead of an error.
TEST(ListingPull, TheIconLookupNeverFailsAndAsksForTheLargeSize) {
    FakeServer lookup;
    ASCService service;
    service.setLookupUrl(lookup.url());
    struct Case {
        const char *name;
        FakeServer::Response answer;
        std::optional<QUrl> icon;
    };
    // The size is replaced only where the address contains 512x512bb, with or without a slash
    // before it; 100x100bb stays as it is. The HTTP status doesn't matter as long as the body can
    // be read.
    const Case cases[] = {
        {"a 512 artwork", FakeServer::json(R"({"results":[{"artworkUrl512":"https://is1.example.com/a/512x512bb.jpg"}]})"),
         QUrl("https://is1.example.com/a/1024x1024bb.jpg")},
        {"a small artwork stays", FakeServer::json(R"({"results":[{"artworkUrl512":"https://is1.example.com/a/100x100bb.jpg"}]})"),
         QUrl("https://is1.example.com/a/100x100bb.jpg")},
        {"no slash before the size", FakeServer::json(R"({"results":[{"artworkUrl512":"https://is1.example.com/a-512x512bb.png"}]})"),
         QUrl("https://is1.example.com/a-1024x1024bb.png")},
        {"an error status with a readable document",
         FakeServer::json(R"({"results":[{"artworkUrl512":"https://is1.example.com/b/512x512bb.jpg"}]})", 500),
         QUrl("https://is1.example.com/b/1024x1024bb.jpg")},
        {"no results", FakeServer::json(R"({"resultCount":0,"results":[]})"), std::nullopt},
        {"no artwork", FakeServer::json(R"({"results":[{"trackName":"Focus"}]})"), std::nullopt},
        {"not JSON", FakeServer::text("<html>", 200, "text/html"), std::nullopt},
    };
    for (const auto &c : cases) {
        // Each round replaces the answer for the same path, so the cases don't affect each other.
        lookup.on("GET", "/lookup", c.answer);
        EXPECT_EQ(awaitSync(service.fetchAppIconURL(QStringLiteral("com.ulmora.focus+pro"))), c.icon) << c.name;
    }
    // The plus sign must be sent as %2B, because a bare plus in a query is commonly read as a
    // space.
    EXPECT_EQ(lookup.last().target, "/lookup?bundleId=com.ulmora.focus%2Bpro");

    lookup.clear();
    // An empty bundle id gives no icon without sending a request.
    EXPECT_FALSE(awaitSync(service.fetchAppIconURL(QString())));
    EXPECT_EQ(lookup.count(), 0);
    ASCService unreachable;
    // Nothing normally listens on this local port, so the connection itself fails.
    unreachable.setLookupUrl(QUrl("http://127.0.0.1:9"));
    EXPECT_FALSE(awaitSync(unreachable.fetchAppIconURL(QStringLiteral("com.ulmora.focus"))));
}
