// Each media, report and event endpoint's method, path, query order and body.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"

#include <QJsonDocument>

#include <functional>

namespace {

// Answers each endpoint with just enough for its call to succeed at the first attempt, so the
// table below can expect exactly one request per row. The two reservation endpoints need their own
// answer because a reservation without attributes doesn't decode.
void answerMediaLikeAppStoreConnect(AscFakeServer &server) {
    // The list of upload operations may be empty: the rows check the reservation request, and no
    // file is uploaded.
    const QByteArray reservation = R"({"data":{"type":"appScreenshots","id":"shot1","attributes":{"uploadOperations":[]}}})";
    server.on("POST", "/v1/appScreenshots", FakeServer::json(reservation, 201));
    server.on("POST", "/v1/appEventScreenshots", FakeServer::json(reservation, 201));
    // Handles the requests that have no handler of their own, which spares the table one
    // registration per path.
    server.setFallback([](const FakeServer::Request &request) {
        // Empty links mean there is no next page, so paged listings stop after one request.
        if (request.method == "GET") return FakeServer::json(R"({"data":[],"links":{}})");
        // The id matters: a create answered without one goes on to search a listing, which would
        // add a second request to the row. The screenshot set row also checks that new1 is
        // returned.
        if (request.method == "POST") return FakeServer::json(R"({"data":{"type":"x","id":"new1"}})", 201);
        // PATCH and DELETE land here; their calls have to accept an empty body with status 204.
        return FakeServer::text("", 204);
    });
}

}

// A table of calls and the requests they must cause. The query is part of the expected target, so
// its parameter order counts as well. A new endpoint needs one more row, plus an answer above if
// the general ones don't fit its decoding.
TEST(MediaEndpoints, SendTheDocumentedMethodPathQueryAndBody) {
    using S = ASCService;
    using C = ASCCredentials;
    // Stands for a field that the caller leaves alone. It must not reach the body at all, whereas
    // an empty string is sent as a value, as the row with empty localization texts shows.
    const std::optional<QString> none;
    // Used for texts of all kinds, not just identifiers. Reading them as UTF-8 keeps the accent in
    // "Fête" intact.
    const auto id = [](const char *text) { return QString::fromUtf8(text); };
    // Calls that change something take a WriteClaim first; those that only read don't. Version and
    // review limits above 200 are cut to 200, so 500 and 1000 both send limit=200, while 5 and 50
    // go through. Fetching reviews since a date ignores the small last argument for the page size
    // and asks for 200. Two calls read the same screenshot path and differ only in their limit, 20
    // and 50. A review response is sent untrimmed, with its leading space and final line break.
    const EndpointCase cases[] = {
        // Screenshot sets and uploads
        {"screenshot sets", [&](S &s, const C &c) { awaitSync(s.fetchScreenshotSets(id("loc1"), c)); },
         {{"GET", "/v1/appStoreVersionLocalizations/loc1/appScreenshotSets?limit=50"}}},
        {"create a screenshot set", [&](S &s, const C &c) { EXPECT_EQ(awaitSync(s.createScreenshotSet(WriteClaim{}, id("loc1"), id("APP_IPHONE_67"), c)), id("new1")); },
         {{"POST", "/v1/appScreenshotSets",
           R"({"data":{"type":"appScreenshotSets","attributes":{"screenshotDisplayType":"APP_IPHONE_67"},
               "relationships":{"appStoreVersionLocalization":{"data":{"type":"appStoreVersionLocalizations","id":"loc1"}}}}})"}}},
        {"screenshots of a set", [&](S &s, const C &c) { awaitSync(s.fetchScreenshots(id("set1"), c)); },
         {{"GET", "/v1/appScreenshotSets/set1/appScreenshots?limit=20"}}},
        {"delete a screenshot", [&](S &s, const C &c) { awaitSync(s.deleteScreenshot(WriteClaim{}, id("shot1"), c)); }, {{"DELETE", "/v1/appScreenshots/shot1"}}},
        {"reserve a screenshot", [&](S &s, const C &c) { awaitSync(s.reserveScreenshot(WriteClaim{}, id("set1"), id("en-US 1.png"), 48213, c)); },
         {{"POST", "/v1/appScreenshots",
           R"({"data":{"type":"appScreenshots","attributes":{"fileName":"en-US 1.png","fileSize":48213},
               "relationships":{"appScreenshotSet":{"data":{"type":"appScreenshotSets","id":"set1"}}}}})"}}},
        {"commit a screenshot", [&](S &s, const C &c) { awaitSync(s.commitScreenshot(WriteClaim{}, id("shot1"), id("d41d8cd98f00b204e9800998ecf8427e"), c)); },
         {{"PATCH", "/v1/appScreenshots/shot1",
           R"({"data":{"type":"appScreenshots","id":"shot1","attributes":{"uploaded":true,"sourceFileChecksum":"d41d8cd98f00b204e9800998ecf8427e"}}})"}}},
        // Asset listings
        {"screenshot assets", [&](S &s, const C &c) { awaitSync(s.fetchScreenshotAssets(id("set1"), c)); },
         {{"GET", "/v1/appScreenshotSets/set1/appScreenshots?limit=50"}}},
        {"preview sets", [&](S &s, const C &c) { awaitSync(s.fetchPreviewSets(id("loc1"), c)); },
         {{"GET", "/v1/appStoreVersionLocalizations/loc1/appPreviewSets?limit=50"}}},
        {"preview assets", [&](S &s, const C &c) { awaitSync(s.fetchPreviewAssets(id("pset1"), c)); },
         {{"GET", "/v1/appPreviewSets/pset1/appPreviews?limit=50"}}},
        // Versions, reviews, responses
        {"versions", [&](S &s, const C &c) { awaitSync(s.fetchVersions(id("app1"), c, 5)); }, {{"GET", "/v1/apps/app1/appStoreVersions?limit=5"}}},
        {"versions, limit capped", [&](S &s, const C &c) { awaitSync(s.fetchVersions(id("app1"), c, 500)); },
         {{"GET", "/v1/apps/app1/appStoreVersions?limit=200"}}},
        {"reviews", [&](S &s, const C &c) { awaitSync(s.fetchReviews(id("app1"), c, 50)); },
         {{"GET", "/v1/apps/app1/customerReviews?limit=50&sort=-createdDate&include=response"}}},
        {"reviews, limit capped", [&](S &s, const C &c) { awaitSync(s.fetchReviews(id("app1"), c, 1000)); },
         {{"GET", "/v1/apps/app1/customerReviews?limit=200&sort=-createdDate&include=response"}}},
        {"reviews since a date (pages of 200)", [&](S &s, const C &c) { awaitSync(s.fetchReviewsSince(id("app1"), c, QDateTime(), 10)); },
         {{"GET", "/v1/apps/app1/customerReviews?limit=200&sort=-createdDate&include=response"}}},
        {"save a review response (creates or replaces)", [&](S &s, const C &c) { awaitSync(s.saveReviewResponse(WriteClaim{}, id("rev1"), id(" Thanks!\n"), c)); },
         {{"POST", "/v1/customerReviewResponses",
           R"({"data":{"type":"customerReviewResponses","attributes":{"responseBody":" Thanks!\n"},
               "relationships":{"review":{"data":{"type":"customerReviews","id":"rev1"}}}}})"}}},
        {"delete a review response", [&](S &s, const C &c) { awaitSync(s.deleteReviewResponse(WriteClaim{}, id("resp1"), c)); },
         {{"DELETE", "/v1/customerReviewResponses/resp1"}}},
        // Analytics
        {"analytics report requests", [&](S &s, const C &c) { awaitSync(s.fetchAnalyticsReportRequests(id("app1"), c)); },
         {{"GET", "/v1/apps/app1/analyticsReportRequests?limit=200"}}},
        {"create an analytics report request", [&](S &s, const C &c) { awaitSync(s.createAnalyticsReportRequest(WriteClaim{}, id("app1"), c)); },
         {{"POST", "/v1/analyticsReportRequests",
           R"({"data":{"type":"analyticsReportRequests","attributes":{"accessType":"ONGOING"},
               "relationships":{"app":{"data":{"type":"apps","id":"app1"}}}}})"}}},
        {"analytics reports", [&](S &s, const C &c) { awaitSync(s.fetchAnalyticsReports(id("req1"), c)); },
         {{"GET", "/v1/analyticsReportRequests/req1/reports?limit=200"}}},
        {"report instances", [&](S &s, const C &c) { awaitSync(s.fetchReportInstances(id("rep1"), id("DAILY"), c)); },
         {{"GET", "/v1/analyticsReports/rep1/instances?filter[granularity]=DAILY&limit=200"}}},
        {"report segments", [&](S &s, const C &c) { awaitSync(s.fetchReportSegments(id("inst1"), c)); },
         {{"GET", "/v1/analyticsReportInstances/inst1/segments?limit=200"}}},
        // Report days
        {"one day's sales report",
         [&](S &s, const C &c) { EXPECT_EQ(awaitSync(s.fetchSalesReportDay(id("2024-05-01"), id("85012345"), ASCService::makeJWT(c))), QByteArray(R"({"data":[],"links":{}})")); },
         {{"GET", "/v1/salesReports?filter[frequency]=DAILY&filter[reportType]=SALES&filter[reportSubType]=SUMMARY"
                  "&filter[vendorNumber]=85012345&filter[reportDate]=2024-05-01&filter[version]=1_1"}}},
        {"one day's subscription report",
         [&](S &s, const C &c) { awaitSync(s.fetchSubscriptionReportDay(id("2024-05-01"), id("85012345"), ASCService::makeJWT(c))); },
         {{"GET", "/v1/salesReports?filter[frequency]=DAILY&filter[reportType]=SUBSCRIPTION&filter[reportSubType]=SUMMARY"
                  "&filter[vendorNumber]=85012345&filter[reportDate]=2024-05-01&filter[version]=1_3"}}},
        // Diagnostics
        {"diagnostic signatures", [&](S &s, const C &c) {
             // This call takes a finished token instead of credentials, like the two report calls
             // above, so the row signs one first. The enum value hangs becomes the filter text
             // HANGS.
             awaitSync(s.fetchDiagnosticSignatures(id("build1"), ASCService::makeJWT(c), ASCService::DiagnosticType::hangs));
         },
         {{"GET", "/v1/builds/build1/diagnosticSignatures?filter[diagnosticType]=HANGS&limit=50"}}},
        // Custom product pages
        {"custom product pages", [&](S &s, const C &c) { awaitSync(s.fetchCustomProductPages(id("app1"), c)); },
         {{"GET", "/v1/apps/app1/appCustomProductPages?limit=200&include=appCustomProductPageVersions&limit[appCustomProductPageVersions]=50"}}},
        {"delete a custom product page", [&](S &s, const C &c) { awaitSync(s.deleteCustomProductPage(WriteClaim{}, id("page1"), c)); },
         {{"DELETE", "/v1/appCustomProductPages/page1"}}},
        // Events
        {"events", [&](S &s, const C &c) { awaitSync(s.fetchEvents(id("app1"), c)); }, {{"GET", "/v1/apps/app1/appEvents?limit=200"}}},
        {"create an event without a deep link, older codes translated",
         [&](S &s, const C &c) {
             // Two older codes are translated on the way out: KEEP_ACTIVE_USERS becomes
             // KEEP_ACTIVE_USERS_INFORMED, and SUBSCRIPTION_REQUIRED becomes IN_APP_PURCHASE. The
             // empty deep link leaves the deepLink key out of the body instead of sending an empty
             // text.
             awaitSync(s.createEvent(WriteClaim{}, id("app1"), id("Summer"), id("LIVE_EVENT"), id("en-US"), id("HIGH"), id("KEEP_ACTIVE_USERS"),
                                     id("SUBSCRIPTION_REQUIRED"), QString(), c));
         },
         {{"POST", "/v1/appEvents",
           R"({"data":{"type":"appEvents","attributes":{"referenceName":"Summer","badge":"LIVE_EVENT","primaryLocale":"en-US",
               "priority":"HIGH","purpose":"KEEP_ACTIVE_USERS_INFORMED","purchaseRequirement":"IN_APP_PURCHASE"},
               "relationships":{"app":{"data":{"type":"apps","id":"app1"}}}}})"}}},
        {"create an event with a deep link",
         [&](S &s, const C &c) {
             // The counterpart to the row above: codes that are already current pass through
             // unchanged, and a deep link that isn't empty adds the deepLink key.
             awaitSync(s.createEvent(WriteClaim{}, id("app1"), id("Cup"), id("COMPETITION"), id("de-DE"), id("NORMAL"), id("ATTRACT_NEW_USERS"),
                                     id("NO_COST_ASSOCIATED"), id("myapp://cup"), c));
         },
         {{"POST", "/v1/appEvents",
           R"({"data":{"type":"appEvents","attributes":{"referenceName":"Cup","badge":"COMPETITION","primaryLocale":"de-DE",
               "priority":"NORMAL","purpose":"ATTRACT_NEW_USERS","purchaseRequirement":"NO_COST_ASSOCIATED","deepLink":"myapp://cup"},
               "relationships":{"app":{"data":{"type":"apps","id":"app1"}}}}})"}}},
        {"update only an event's name", [&](S &s, const C &c) { awaitSync(s.updateEvent(WriteClaim{}, id("ev1"), id("Winter"), none, none, none, none, none, c)); },
         {{"PATCH", "/v1/appEvents/ev1", R"({"data":{"type":"appEvents","id":"ev1","attributes":{"referenceName":"Winter"}}})"}}},
        {"update every identity field of an event",
         [&](S &s, const C &c) {
             // Updates translate older codes as well: IN_APP_PURCHASE_REQUIRED becomes
             // IN_APP_PURCHASE. The primary locale isn't among the arguments, so an update can't
             // change it. The row before this one passes none for all but the name, and its body
             // holds nothing but referenceName.
             awaitSync(s.updateEvent(WriteClaim{}, id("ev1"), id("Winter"), id("PREMIERE"), id("NORMAL"), id("BRING_BACK_LAPSED_USERS"),
                                     id("IN_APP_PURCHASE_REQUIRED"), id("myapp://w"), c));
         },
         {{"PATCH", "/v1/appEvents/ev1",
           R"({"data":{"type":"appEvents","id":"ev1","attributes":{"referenceName":"Winter","badge":"PREMIERE","priority":"NORMAL",
               "purpose":"BRING_BACK_LAPSED_USERS","purchaseRequirement":"IN_APP_PURCHASE","deepLink":"myapp://w"}}})"}}},
        {"delete an event", [&](S &s, const C &c) { awaitSync(s.deleteEvent(WriteClaim{}, id("ev1"), c)); }, {{"DELETE", "/v1/appEvents/ev1"}}},
        {"replace an event's schedules",
         [&](S &s, const C &c) {
             // The three times are, in order, publish start, event start and event end. They are
             // plain texts of the same type, so swapping two would still compile and only the
             // expected body would show it. The whole list is sent in one request. An empty list,
             // as in the next row, is still sent as an empty array, since leaving the key out
             // would not clear anything.
             awaitSync(s.updateEventSchedules(WriteClaim{}, 
                 id("ev1"),
                 {ASCService::EventTerritorySchedule{{id("USA"), id("CAN")}, id("2025-06-01T08:00:00Z"), id("2025-06-02T08:00:00Z"),
                                                     id("2025-06-09T08:00:00Z")},
                  ASCService::EventTerritorySchedule{{id("DEU")}, id("2025-06-01T02:00:00Z"), id("2025-06-02T02:00:00Z"),
                                                     id("2025-06-09T02:00:00Z")}},
                 c));
         },
         {{"PATCH", "/v1/appEvents/ev1",
           R"({"data":{"type":"appEvents","id":"ev1","attributes":{"territorySchedules":[
               {"territories":["USA","CAN"],"publishStart":"2025-06-01T08:00:00Z","eventStart":"2025-06-02T08:00:00Z","eventEnd":"2025-06-09T08:00:00Z"},
               {"territories":["DEU"],"publishStart":"2025-06-01T02:00:00Z","eventStart":"2025-06-02T02:00:00Z","eventEnd":"2025-06-09T02:00:00Z"}]}}})"}}},
        {"clear an event's schedules", [&](S &s, const C &c) { awaitSync(s.updateEventSchedules(WriteClaim{}, id("ev1"), {}, c)); },
         {{"PATCH", "/v1/appEvents/ev1", R"({"data":{"type":"appEvents","id":"ev1","attributes":{"territorySchedules":[]}}})"}}},
        {"event localizations", [&](S &s, const C &c) { awaitSync(s.fetchEventLocalizations(id("ev1"), c)); },
         {{"GET", "/v1/appEvents/ev1/localizations?limit=200"}}},
        {"create an event localization with empty texts",
         [&](S &s, const C &c) { awaitSync(s.createEventLocalization(WriteClaim{}, id("ev1"), id("fr-FR"), QString(), QString(), QString(), c)); },
         {{"POST", "/v1/appEventLocalizations",
           R"({"data":{"type":"appEventLocalizations","attributes":{"locale":"fr-FR","name":"","shortDescription":"","longDescription":""},
               "relationships":{"appEvent":{"data":{"type":"appEvents","id":"ev1"}}}}})"}}},
        {"update only an event localization's name",
         [&](S &s, const C &c) { awaitSync(s.updateEventLocalization(WriteClaim{}, id("el1"), id("Fête"), none, none, c)); },
         {{"PATCH", "/v1/appEventLocalizations/el1",
           R"({"data":{"type":"appEventLocalizations","id":"el1","attributes":{"name":"Fête"}}})"}}},
        {"delete an event localization", [&](S &s, const C &c) { awaitSync(s.deleteEventLocalization(WriteClaim{}, id("el1"), c)); },
         {{"DELETE", "/v1/appEventLocalizations/el1"}}},
        {"event images", [&](S &s, const C &c) { awaitSync(s.fetchEventScreenshots(id("el1"), c)); },
         {{"GET", "/v1/appEventLocalizations/el1/appEventScreenshots?limit=20"}}},
        {"reserve a detail image",
         [&](S &s, const C &c) { awaitSync(s.reserveEventScreenshot(WriteClaim{}, id("el1"), id("detail.png"), 1024, ASCService::EventImageKind::detail, c)); },
         {{"POST", "/v1/appEventScreenshots",
           R"({"data":{"type":"appEventScreenshots","attributes":{"fileName":"detail.png","fileSize":1024,"appEventAssetType":"EVENT_DETAILS_PAGE"},
               "relationships":{"appEventLocalization":{"data":{"type":"appEventLocalizations","id":"el1"}}}}})"}}},
        {"reserve a card image",
         [&](S &s, const C &c) { awaitSync(s.reserveEventScreenshot(WriteClaim{}, id("el1"), id("card.png"), 7, ASCService::EventImageKind::card, c)); },
         {{"POST", "/v1/appEventScreenshots",
           R"({"data":{"type":"appEventScreenshots","attributes":{"fileName":"card.png","fileSize":7,"appEventAssetType":"EVENT_CARD"},
               "relationships":{"appEventLocalization":{"data":{"type":"appEventLocalizations","id":"el1"}}}}})"}}},
        {"commit an event image", [&](S &s, const C &c) { awaitSync(s.commitEventScreenshot(WriteClaim{}, id("img1"), c)); },
         {{"PATCH", "/v1/appEventScreenshots/img1", R"({"data":{"type":"appEventScreenshots","id":"img1","attributes":{"uploaded":true}}})"}}},
        {"delete an event image", [&](S &s, const C &c) { awaitSync(s.deleteEventScreenshot(WriteClaim{}, id("img1"), c)); },
         {{"DELETE", "/v1/appEventScreenshots/img1"}}},
    };

    AscFakeServer server;
    // The answers must be in place before the table runs, because all rows share this server and
    // service.
    answerMediaLikeAppStoreConnect(server);
    ASCService service(server.url());
    expectEndpointRequests(server, service, cases);
}

// A create can succeed even though its answer lacks the new id. The service then lists the
// siblings and finds the resource by what it was created with: the display type for a screenshot
// set, the locale for an event localization. Repeating the create instead could leave a duplicate
// behind.
TEST(MediaEndpoints, ACreateAnsweredWithoutAnIdentifierFindsTheNewResourceByListing) {
    AscFakeServer server;
    ASCService service(server.url());
    // Status 201 with an empty body: the create went through, but there is nothing to read the id
    // from.
    server.on("POST", "/v1/appScreenshotSets", FakeServer::text("", 201, "application/json"));
    // The wanted set is second on purpose, so taking the first entry of the listing would return
    // s1 and fail.
    server.on("GET", "/v1/appStoreVersionLocalizations/loc1/appScreenshotSets",
              FakeServer::json(R"({"data":[{"type":"appScreenshotSets","id":"s1","attributes":{"screenshotDisplayType":"APP_IPAD_PRO_3GEN_129"}},
                                           {"type":"appScreenshotSets","id":"s2","attributes":{"screenshotDisplayType":"APP_IPHONE_67"}}]})"));
    EXPECT_EQ(awaitSync(service.createScreenshotSet(WriteClaim{}, QStringLiteral("loc1"), QStringLiteral("APP_IPHONE_67"), testCredentials())),
              QStringLiteral("s2"));
    EXPECT_EQ(server.count(), 2);   // one create, one listing: nothing created twice

    server.clear();
    // Here the answer is valid JSON, but its data object is empty, which has to lead to the same
    // search as an empty body.
    server.on("POST", "/v1/appEventLocalizations", FakeServer::json(R"({"data":{}})", 201));
    server.on("GET", "/v1/appEvents/ev1/localizations",
              FakeServer::json(R"({"data":[{"type":"appEventLocalizations","id":"el7","attributes":{"locale":"ja"}}]})"));
    // The locale ja is what identifies el7; the three texts are empty and the listing doesn't
    // return them.
    EXPECT_EQ(awaitSync(service.createEventLocalization(WriteClaim{}, QStringLiteral("ev1"), QStringLiteral("ja"), QString(), QString(), QString(),
                                                        testCredentials())),
              QStringLiteral("el7"));

    // Not found either: a decoding failure, not a second create.
    server.clear();
    // The answer has a type but no id, and the listing below is empty, so neither way yields an
    // identifier.
    server.on("POST", "/v1/appEvents", FakeServer::json(R"({"data":{"type":"appEvents"}})", 201));
    server.on("GET", "/v1/apps/app1/appEvents", FakeServer::json(R"({"data":[]})"));
    const auto error = expectASCError(service.createEvent(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("Cup"), QStringLiteral("LIVE_EVENT"),
                                                          QStringLiteral("en-US"), QStringLiteral("NORMAL"), QStringLiteral("ATTRACT_NEW_USERS"),
                                                          QStringLiteral("NO_COST_ASSOCIATED"), QString(), testCredentials()));
    EXPECT_EQ(error.kind(), ASCError::Kind::parseFailed);
    // One create and one listing. The call gives up with an error at this point, and the caller
    // can't tell from it that nothing was created, since the server did answer 201.
    EXPECT_EQ(server.count(), 2);
}

// Refusals reach the caller with their HTTP status, even where a 404 could be taken for success or
// for an empty result.
TEST(MediaEndpoints, WritesAndListingsReportEveryRefusal) {
    AscFakeServer server;
    ASCService service(server.url());
    // Deleting something that no longer exists is reported as an error and not treated as done.
    server.on("DELETE", "/v1/appEventScreenshots/gone", FakeServer::json(R"({"errors":[{"status":"404","detail":"not found"}]})", 404));
    auto error = expectASCError(service.deleteEventScreenshot(WriteClaim{}, QStringLiteral("gone"), testCredentials()));
    EXPECT_EQ(error.status(), 404);
    // The first line is built from the status, and the second is the server's own detail text with
    // a full stop added.
    EXPECT_EQ(error.description(), QStringLiteral("App Store Connect answered HTTP 404 (Not Found).\nnot found."));

    // The errors list is empty, so the status alone must be enough to fail. A 404 on a listing
    // must not look like an app without events.
    server.on("GET", "/v1/apps/app1/appEvents", FakeServer::json(R"({"errors":[]})", 404));
    EXPECT_EQ(expectASCError(service.fetchEvents(QStringLiteral("app1"), testCredentials())).status(), 404);

    // The error entry has no status of its own; the 409 comes from the HTTP answer.
    server.on("DELETE", "/v1/appCustomProductPages/p1", FakeServer::json(R"({"errors":[{"detail":"This page has shipped versions."}]})", 409));
    error = expectASCError(service.deleteCustomProductPage(WriteClaim{}, QStringLiteral("p1"), testCredentials()));
    EXPECT_EQ(error.status(), 409);
    // The excerpt keeps the server's wording, which is the only place that gives the reason for
    // the refusal.
    EXPECT_TRUE(error.excerpt().contains(QStringLiteral("shipped versions")));

    // A reservation answer without attributes doesn't decode.
    server.on("POST", "/v1/appEventScreenshots", FakeServer::json(R"({"data":{"type":"appEventScreenshots","id":"img1"}})", 201));
    // Unlike the creates above, a reservation that has an id still fails without attributes,
    // because the upload operations are read from there.
    error = expectASCError(service.reserveEventScreenshot(WriteClaim{}, QStringLiteral("el1"), QStringLiteral("a.png"), 3,
                                                          ASCService::EventImageKind::card, testCredentials()));
    EXPECT_EQ(error.kind(), ASCError::Kind::parseFailed);
    // The detail names the path of the missing part, so a changed answer can be traced to the
    // exact key.
    EXPECT_TRUE(error.detail().contains(QStringLiteral("data.attributes"))) << error.detail().toStdString();

    // Credentials are checked before anything is sent.
    const int before = server.count();
    // Default credentials are empty and are refused with a kind of their own. The request count is
    // compared with its earlier value because this server has already received the requests above.
    EXPECT_EQ(expectASCError(service.fetchEvents(QStringLiteral("app1"), ASCCredentials{})).kind(), ASCError::Kind::missingCredentials);
    EXPECT_EQ(server.count(), before);
}
