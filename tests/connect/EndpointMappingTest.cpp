// How each endpoint turns its answer into records: defaults, joins, 404s.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"

namespace {

// The em dash the client is expected to put in text fields such as a locale, a build number or a
// group name when the server sent none. Optional fields stay nullopt instead.
const QString dash = QStringLiteral("\u2014");

// Reads times with or without milliseconds. The texts passed here end in "Z", which makes the
// result UTC; text that doesn't parse would give an invalid QDateTime, not a failure.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); }

}

TEST(EndpointMapping, AppInfosAndLocalizationsKeepServerOrderAndTellAbsentFromEmpty) {
    AscFakeServer server;
    // One entry for each way to find the state: both attributes present, the older appStoreState
    // alone, no attributes object, and attributes set to null.
    server.on("GET", "/v1/apps/a/appInfos", FakeServer::json(R"({"data":[
        {"id":"i1","attributes":{"state":"READY_FOR_DISTRIBUTION","appStoreState":"READY_FOR_SALE"}},
        {"id":"i2","attributes":{"appStoreState":"PREPARE_FOR_SUBMISSION"}},
        {"id":"i3"},
        {"id":"i4","attributes":null}]})"));
    server.on("GET", "/v1/appInfos/i1/appInfoLocalizations", FakeServer::json(R"({"data":[
        {"id":"l1","attributes":{"locale":"en-US","name":"Focus","subtitle":""}},
        {"id":"l2","attributes":{"locale":null,"name":null}}]})"));
    server.on("GET", "/v1/appStoreVersions/v1/appStoreVersionLocalizations", FakeServer::json(R"({"data":[
        {"id":"vl1","attributes":{"locale":"de-DE","description":"D","keywords":"","whatsNew":null}}]})"));
    ASCService service(server.url());

    const auto infos = awaitSync(service.fetchAppInfos(QStringLiteral("a"), testCredentials()));
    ASSERT_EQ(infos.size(), 4);
    // i1 shows that state wins over appStoreState when both are there, and i2 that appStoreState
    // is used when it stands alone. The other two have neither and become UNKNOWN.
    const QStringList states{infos[0].state, infos[1].state, infos[2].state, infos[3].state};
    EXPECT_EQ(states, (QStringList{QStringLiteral("READY_FOR_DISTRIBUTION"), QStringLiteral("PREPARE_FOR_SUBMISSION"),
                                   QStringLiteral("UNKNOWN"), QStringLiteral("UNKNOWN")}));

    const auto names = awaitSync(service.fetchAppInfoLocalizations(QStringLiteral("i1"), testCredentials()));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].locale, QStringLiteral("en-US"));
    // The server sent an empty subtitle, and it has to arrive as empty text, not be turned into a
    // missing value.
    EXPECT_EQ(names[0].subtitle, QStringLiteral(""));
    // A null locale becomes the dash, but a null name stays nullopt, so a caller can still tell
    // that no name was given.
    EXPECT_EQ(names[1].locale, dash);
    EXPECT_EQ(names[1].name, std::nullopt);

    const auto texts = awaitSync(service.fetchVersionLocalizations(QStringLiteral("v1"), testCredentials()));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].keywords, QStringLiteral(""));
    // promotionalText isn't in the answer at all and whatsNew is null: both read as nullopt,
    // unlike the empty keywords above.
    EXPECT_EQ(texts[0].promotionalText, std::nullopt);
    EXPECT_EQ(texts[0].whatsNew, std::nullopt);
}

TEST(EndpointMapping, BuildsJoinTheirIncludedVersionAndReviewStateFirstEntryWinning) {
    AscFakeServer server;
    // b1 has everything, b2 points at included entries with empty attributes, and b3 is a bare id.
    // Among the included entries p1 appears twice, and r2 appears under two types.
    server.on("GET", "/v1/builds", FakeServer::json(R"({"data":[
        {"id":"b1","attributes":{"version":"42","uploadedDate":"2024-05-01T10:00:00.123Z","expirationDate":"2024-07-30T10:00:00Z",
                                 "processingState":"VALID","expired":false},
         "relationships":{"preReleaseVersion":{"data":{"type":"preReleaseVersions","id":"p1"}},
                          "betaAppReviewSubmission":{"data":{"type":"betaAppReviewSubmissions","id":"r1"}}}},
        {"id":"b2","attributes":{"uploadedDate":"2024-05-01"},
         "relationships":{"preReleaseVersion":{"data":{"id":"p2"}},"betaAppReviewSubmission":{"data":{"id":"r2"}}}},
        {"id":"b3"}],
      "included":[
        {"type":"preReleaseVersions","id":"p1","attributes":{"version":"1.2"}},
        {"type":"preReleaseVersions","id":"p1","attributes":{"version":"9.9"}},
        {"type":"preReleaseVersions","id":"p2","attributes":{}},
        {"type":"betaAppReviewSubmissions","id":"r1","attributes":{"betaReviewState":"IN_REVIEW"}},
        {"type":"betaAppReviewSubmissions","id":"r2","attributes":{}},
        {"type":"apps","id":"r2","attributes":{"betaReviewState":"APPROVED"}}]})"));
    ASCService service(server.url());
    const auto builds = awaitSync(service.fetchBuilds(QStringLiteral("a"), testCredentials(), 20));
    ASSERT_EQ(builds.size(), 3);
    // The two entries for p1 say 1.2 and 9.9, and the first one is kept. The dates show that times
    // with and without milliseconds are both read.
    EXPECT_EQ(builds[0], (ASCService::ASCBuild{QStringLiteral("b1"), QStringLiteral("42"), QStringLiteral("1.2"),
                                               utc("2024-05-01T10:00:00.123Z"), utc("2024-07-30T10:00:00Z"), QStringLiteral("VALID"),
                                               false, QStringLiteral("IN_REVIEW")}));
    // An upload date without a time of day gives nullopt. The join must go by type as well as id:
    // matching r2 by id alone could pick up APPROVED from the "apps" entry.
    EXPECT_EQ(builds[1], (ASCService::ASCBuild{QStringLiteral("b2"), dash, std::nullopt, std::nullopt, std::nullopt, dash, false, std::nullopt}));
    EXPECT_EQ(builds[2], (ASCService::ASCBuild{QStringLiteral("b3"), dash, std::nullopt, std::nullopt, std::nullopt, dash, false, std::nullopt}));
}

TEST(EndpointMapping, BetaGroupsAndTestersTakeTheirDefaults) {
    AscFakeServer server;
    server.on("GET", "/v1/betaGroups", FakeServer::json(R"({"data":[
        {"id":"g1","attributes":{"name":"Friends","isInternalGroup":true,"publicLinkEnabled":true,
                                 "publicLink":"https://testflight.apple.com/join/x","createdDate":"2024-01-02T03:04:05Z"}},
        {"id":"g2"}]})"));
    server.on("GET", "/v1/betaGroups/g1/betaTesters", FakeServer::json(R"({"data":[
        {"id":"t1","attributes":{"email":"a@b.c","firstName":"Ana","inviteType":"EMAIL","state":"ACCEPTED"}},{"id":"t2"}]})"));
    ASCService service(server.url());
    const auto groups = awaitSync(service.fetchBetaGroups(QStringLiteral("a"), testCredentials()));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0], (ASCService::ASCBetaGroup{QStringLiteral("g1"), QStringLiteral("Friends"), true, true,
                                                   QStringLiteral("https://testflight.apple.com/join/x"), utc("2024-01-02T03:04:05Z")}));
    // With no attributes the flags are false, and the link and the creation date are nullopt; the
    // name alone gets the dash.
    EXPECT_EQ(groups[1], (ASCService::ASCBetaGroup{QStringLiteral("g2"), dash, false, false, std::nullopt, std::nullopt}));

    const auto testers = awaitSync(service.fetchBetaTesters(QStringLiteral("g1"), testCredentials()));
    ASSERT_EQ(testers.size(), 2);
    EXPECT_EQ(testers[0], (ASCService::ASCBetaTester{QStringLiteral("t1"), QStringLiteral("a@b.c"), QStringLiteral("Ana"), std::nullopt,
                                                     QStringLiteral("EMAIL"), QStringLiteral("ACCEPTED")}));
    // A tester's missing fields are left at their defaults, with no dash, unlike the name of a
    // group.
    EXPECT_EQ(testers[1], (ASCService::ASCBetaTester{QStringLiteral("t2"), {}, {}, {}, {}, {}}));

    server.on("DELETE", "/v1/betaTesters/t9", FakeServer::text("", 404));
    // A 404 on a delete is reported as an error, not taken to mean that the tester is already
    // gone.
    EXPECT_EQ(expectASCError(service.deleteBetaTester(WriteClaim{}, QStringLiteral("t9"), testCredentials())).status(), 404);
}

TEST(EndpointMapping, AvailabilityReadsEveryTerritoryAndTreats404AsNone) {
    AscFakeServer server;
    ASCService service(server.url());
    server.on("GET", "/v1/apps/a/appAvailabilityV2", FakeServer::json(R"({"errors":[]})", 404));
    EXPECT_EQ(awaitSync(service.fetchAppAvailability(QStringLiteral("a"), testCredentials())), std::nullopt);
    // The territory list is addressed by the id in the first answer, so after a 404 there is
    // nothing more to ask for and a single request is sent.
    EXPECT_EQ(server.count(), 1);

    // Of the error answers, 404 stands for "no availability"; a 403 has to reach the caller, or a
    // key without access would look like an app with no availability set.
    server.on("GET", "/v1/apps/a/appAvailabilityV2", FakeServer::json(R"({"errors":[]})", 403));
    EXPECT_EQ(expectASCError(service.fetchAppAvailability(QStringLiteral("a"), testCredentials())).status(), 403);

    // The id "av" given here forms the path of the second request, which goes to /v2 although this
    // one is under /v1.
    server.on("GET", "/v1/apps/a/appAvailabilityV2", FakeServer::json(R"({"data":{"type":"appAvailabilities","id":"av"}})"));
    server.on("GET", "/v2/appAvailabilities/av/territoryAvailabilities", FakeServer::json(R"({"data":[
        {"id":"ta1","attributes":{"available":true,"preOrderEnabled":true,"releaseDate":"2024-05-01"},
         "relationships":{"territory":{"data":{"type":"territories","id":"USA"}}}},
        {"id":"ta2","attributes":{"available":true,"releaseDate":"2024-05-02T00:00:00Z"},"relationships":{"territory":{"links":{}}}},
        {"id":"ta3","attributes":{"releaseDate":"2024-05-03T00:00:00.000Z"}},
        {"id":"ta4"}]})"));
    const auto info = awaitSync(service.fetchAppAvailability(QStringLiteral("a"), testCredentials()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->id, QStringLiteral("av"));
    // The answer has no attributes, so this is unknown, which is kept apart from false.
    EXPECT_EQ(info->availableInNewTerritories, std::nullopt);
    // Without a territory id in the relationship, the entry's own id stands in, as for ta2, whose
    // relationship holds links but no data. A plain date and a time without milliseconds both give
    // a day, but the form with milliseconds in ta3 gives none. Missing flags are false.
    const QList<ASCService::TerritoryAvailability> expected{
        {QStringLiteral("USA"), true, true, QDate(2024, 5, 1)},
        {QStringLiteral("ta2"), true, false, QDate(2024, 5, 2)},
        {QStringLiteral("ta3"), false, false, std::nullopt},
        {QStringLiteral("ta4"), false, false, std::nullopt},
    };
    EXPECT_EQ(info->territories, expected);
}

TEST(EndpointMapping, PricesComeFromTheScheduleAndItsManualPricesWithTheirIncludedPricePoints) {
    AscFakeServer server;
    ASCService service(server.url());

    server.on("GET", "/v1/apps/free/appPriceSchedule", FakeServer::json(R"({"errors":[]})", 404));
    const auto free = awaitSync(service.fetchPriceInfo(QStringLiteral("free"), testCredentials()));
    EXPECT_EQ(free.isPaid, false);
    EXPECT_EQ(free.manualPriceCount, 0);
    // A 404 on the schedule already settles that the app is free, so its manual prices aren't
    // asked for.
    EXPECT_EQ(server.count(), 1);

    server.on("GET", "/v1/apps/paid/appPriceSchedule", FakeServer::json(R"({"data":{"type":"appPriceSchedules","id":"paid",
        "relationships":{"baseTerritory":{"data":{"type":"territories","id":"USA"}},"manualPrices":{"links":{}}}},
        "included":[{"type":"territories","id":"USA","attributes":{"currency":"USD"}}]})"));
    // p1 is complete, p2 names a price point whose id is included under another type, p3 has no
    // territory, and p4 has no price point. There is no "next" link, so this is the whole list.
    server.on("GET", "/v1/appPriceSchedules/paid/manualPrices", FakeServer::json(R"({"data":[
        {"type":"appPrices","id":"p1","attributes":{"manual":true},"relationships":{
            "appPricePoint":{"data":{"type":"appPricePoints","id":"pp1"}},"territory":{"data":{"type":"territories","id":"USA"}}}},
        {"type":"appPrices","id":"p2","relationships":{
            "appPricePoint":{"data":{"type":"appPricePoints","id":"pp2"}},"territory":{"data":{"type":"territories","id":"DEU"}}}},
        {"type":"appPrices","id":"p3","relationships":{"appPricePoint":{"data":{"type":"appPricePoints","id":"pp1"}}}},
        {"type":"appPrices","id":"p4","relationships":{"territory":{"data":{"type":"territories","id":"AUS"}}}}],
      "included":[
        {"type":"appPricePoints","id":"pp1","attributes":{"customerPrice":"0.99","proceeds":"0.84"}},
        {"type":"appPricePoints","id":"pp1","attributes":{"customerPrice":"5.00","proceeds":"4.00"}},
        {"type":"territories","id":"pp2","attributes":{"currency":"EUR"}}],
      "links":{"self":"x"}})"));
    const auto paid = awaitSync(service.fetchPriceInfo(QStringLiteral("paid"), testCredentials()));
    EXPECT_EQ(paid.isPaid, true);
    EXPECT_EQ(paid.baseTerritory, QStringLiteral("USA"));
    // Counts the prices in the answer, including those whose territory or price point couldn't be
    // found.
    EXPECT_EQ(paid.manualPriceCount, 4);
    // Ordered by territory, not as the server sent them (USA, DEU, none, AUS), with the dash after
    // the letters. pp1 is included twice and its first entry, 0.99, is used for both prices that
    // name it.
    const QList<ASCService::PricePointSummary> expected{
        {QStringLiteral("AUS"), std::nullopt, std::nullopt},
        {QStringLiteral("DEU"), std::nullopt, std::nullopt},   // its included entry is of another type
        {QStringLiteral("USA"), QStringLiteral("0.99"), QStringLiteral("0.84")},
        {dash, QStringLiteral("0.99"), QStringLiteral("0.84")},
    };
    EXPECT_EQ(paid.pricePointSummaries, expected);
    const auto requests = server.requests();
    // The last two requests are the schedule and the manual prices of "paid", and one token has to
    // serve both. The list was taken before the next fetch, which would shift these positions.
    EXPECT_EQ(requests[requests.size() - 1].bearerToken(), requests[requests.size() - 2].bearerToken());

    server.on("GET", "/v1/apps/empty/appPriceSchedule", FakeServer::json(R"({"data":null})"));
    const auto none = awaitSync(service.fetchPriceInfo(QStringLiteral("empty"), testCredentials()));
    // A successful answer whose data is null counts as no schedule, with the same result for
    // isPaid as the 404 above.
    EXPECT_EQ(none.isPaid, false);
    EXPECT_EQ(none.baseTerritory, std::nullopt);
}
