// In-app events, their localizations and images, and custom product pages as the client reads them.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"

// Scripts one answer on a fake server, has a real ASCService read it, and compares whole records,
// so one differing field fails the test. The three events go from complete to bare, to pin what
// stands in for each missing attribute.
TEST(Events, ListedWithTheirPlaceholders) {
    AscFakeServer server;
    // e2 has no attributes object at all, while e3 has a partial one with an explicit null
    // purpose; both must decode rather than fail the list.
    server.on("GET", "/v1/apps/app1/appEvents", FakeServer::json(R"({"data":[
        {"type":"appEvents","id":"e1","attributes":{"referenceName":"Summer Cup","badge":"COMPETITION","eventState":"PUBLISHED","primaryLocale":"de-DE",
         "priority":"HIGH","purpose":"KEEP_ACTIVE_USERS_INFORMED","purchaseRequirement":"IN_APP_PURCHASE","deepLink":"focus://cup"}},
        {"type":"appEvents","id":"e2"},
        {"type":"appEvents","id":"e3","attributes":{"referenceName":"Launch","purpose":null}}]})"));
    ASCService service(server.url());
    const auto events = awaitSync(service.fetchEvents(QStringLiteral("app1"), testCredentials()));
    using E = ASCService::ASCEvent;
    // Missing name, badge, state and locale get placeholders, while the missing optional fields
    // stay unset. For e3 the null purpose reads the same as an absent one, and its given name
    // "Launch" is kept beside the placeholders. The server's order is kept.
    EXPECT_EQ(events, (QList<E>{
                          E{"e1", "Summer Cup", "COMPETITION", "PUBLISHED", "de-DE", QStringLiteral("HIGH"),
                            QStringLiteral("KEEP_ACTIVE_USERS_INFORMED"), QStringLiteral("IN_APP_PURCHASE"), QStringLiteral("focus://cup"), {}},
                          E{"e2", "(no name)", "PROMOTION", "DRAFT", "en-US", {}, {}, {}, {}, {}},
                          E{"e3", "Launch", "PROMOTION", "DRAFT", "en-US", {}, {}, {}, {}, {}},
                      }));
}

// Follows the client's two steps: the event's id gives its localizations, then a localization's id
// gives its images.
TEST(Events, LocalizationsAndImagesAsTodaysApiDescribesThem) {
    AscFakeServer server;
    server.on("GET", "/v1/appEvents/e1/localizations", FakeServer::json(R"({"data":[
        {"type":"appEventLocalizations","id":"l1","attributes":{"locale":"en-US","name":"Cup","shortDescription":"Play","longDescription":"Play now"}},
        {"type":"appEventLocalizations","id":"l2"}]})"));
    // Each image states its type and delivery differently: i1 and i2 through appEventAssetType and
    // a delivery state, i3 through assetType and an uploaded flag, i4 through a state alone, and
    // i5 not at all.
    server.on("GET", "/v1/appEventLocalizations/l1/appEventScreenshots", FakeServer::json(R"({"data":[
        {"type":"appEventScreenshots","id":"i1","attributes":{"fileName":"card.png","appEventAssetType":"EVENT_CARD",
         "assetDeliveryState":{"state":"COMPLETE"},"imageAsset":{"templateUrl":"https://img.example.com/i1/{w}x{h}bb.{f}","width":1920,"height":1080}}},
        {"type":"appEventScreenshots","id":"i2","attributes":{"fileName":"detail.png","appEventAssetType":"EVENT_DETAILS_PAGE",
         "assetDeliveryState":{"state":"AWAITING_UPLOAD"},"imageAsset":{"templateUrl":"https://img.example.com/i2/{w}x{h}bb.{f}"}}},
        {"type":"appEventScreenshots","id":"i3","attributes":{"assetType":"EVENT_CARD","uploaded":true}},
        {"type":"appEventScreenshots","id":"i4","attributes":{"assetDeliveryState":{"state":"UPLOAD_COMPLETE"}}},
        {"type":"appEventScreenshots","id":"i5"}]})"));
    ASCService service(server.url());

    const auto localizations = awaitSync(service.fetchEventLocalizations(QStringLiteral("e1"), testCredentials()));
    using L = ASCService::ASCEventLocalization;
    // A localization without a locale shows a dash in its place; its missing texts become empty
    // strings.
    EXPECT_EQ(localizations, (QList<L>{{"l1", "en-US", "Cup", "Play", "Play now"}, {"l2", QStringLiteral("\u2014"), "", "", ""}}));

    const auto images = awaitSync(service.fetchEventScreenshots(QStringLiteral("l1"), testCredentials()));
    using I = ASCService::ASCEventScreenshot;
    // The URL comes from filling in the template: i1 turns {w}x{h}bb.{f} into 1920x1080bb.png, and
    // i2, which gives no size, falls back to 1080x1080. The flag before it is true for COMPLETE,
    // UPLOAD_COMPLETE or uploaded:true, and false for AWAITING_UPLOAD or when nothing is said. i2
    // shows that an image still awaiting upload can have a URL.
    EXPECT_EQ(images, (QList<I>{
                          I{"i1", "EVENT_CARD", "card.png", true, QUrl("https://img.example.com/i1/1920x1080bb.png")},
                          I{"i2", "EVENT_DETAILS_PAGE", "detail.png", false, QUrl("https://img.example.com/i2/1080x1080bb.png")},
                          I{"i3", "EVENT_CARD", "", true, std::nullopt},
                          I{"i4", "", "", true, std::nullopt},
                          I{"i5", "", "", false, std::nullopt},
                      }));
}

TEST(CustomProductPages, ListedByNameWithTheStateAndLocalesOfTheirNewestVersion) {
    AscFakeServer server;
    // The included versions come in another order than p1's links (v2 before v1), so versions have
    // to be matched to their page by id. p3 and p4 link to no version.
    server.on("GET", "/v1/apps/app1/appCustomProductPages", FakeServer::json(R"({"data":[
        {"type":"appCustomProductPages","id":"p1","attributes":{"name":"beta","url":"https://apps.apple.com/app/id1?ppid=p1","visible":true},
         "relationships":{"appCustomProductPageVersions":{"data":[{"type":"appCustomProductPageVersions","id":"v1"},{"type":"appCustomProductPageVersions","id":"v2"}]}}},
        {"type":"appCustomProductPages","id":"p2","attributes":{"name":"Alpha"},
         "relationships":{"appCustomProductPageVersions":{"data":[{"type":"appCustomProductPageVersions","id":"v3"}]}}},
        {"type":"appCustomProductPages","id":"p3","attributes":{"name":"alpha"}},
        {"type":"appCustomProductPages","id":"p4"}],
      "included":[
        {"type":"appCustomProductPageVersions","id":"v2","attributes":{"version":"2","state":"IN_REVIEW"}},
        {"type":"appCustomProductPageVersions","id":"v1","attributes":{"version":"1","state":"APPROVED"}},
        {"type":"appCustomProductPageVersions","id":"v3","attributes":{"version":"1","state":"APPROVED"}}]})"));
    // Only v2 and v3, the newest version of their pages, have localizations scripted; v1 has none,
    // so a count taken from it could not give the 2 expected below.
    server.on("GET", "/v1/appCustomProductPageVersions/v2/appCustomProductPageLocalizations",
              FakeServer::json(R"({"data":[{"type":"appCustomProductPageLocalizations","id":"a"},{"type":"appCustomProductPageLocalizations","id":"b"}]})"));
    server.on("GET", "/v1/appCustomProductPageVersions/v3/appCustomProductPageLocalizations",
              FakeServer::json(R"({"data":[{"type":"appCustomProductPageLocalizations","id":"c"}]})"));
    ASCService service(server.url());

    const auto pages = awaitSync(service.fetchCustomProductPages(QStringLiteral("app1"), testCredentials()));
    QStringList names;
    for (const auto &page : pages) names.append(page.name);
    // Sorting is case-sensitive, with capitals before small letters, and the placeholder name is
    // sorted like a real one. The indexes used below rest on this order: 0 is p2, 1 is p4, 3 is
    // p1.
    EXPECT_EQ(names, (QStringList{"Alpha", "Untitled page", "alpha", "beta"}));
    const auto &beta = pages[3];
    // The state is that of v2; v1 would have given APPROVED.
    EXPECT_EQ(beta.stateRaw, QStringLiteral("IN_REVIEW"));
    EXPECT_EQ(beta.stateLabel(), QStringLiteral("In review"));
    EXPECT_EQ(beta.localizationCount, 2);
    EXPECT_TRUE(beta.visible);
    EXPECT_EQ(beta.url, QUrl("https://apps.apple.com/app/id1?ppid=p1"));
    EXPECT_EQ(pages[0].stateLabel(), QStringLiteral("Live"));
    EXPECT_EQ(pages[0].localizationCount, 1);
    // With neither attributes nor a version, the page is an invisible draft with no localizations
    // and no URL. Its app id can only come from the call's argument, as the answer doesn't carry
    // it.
    const ASCService::CustomProductPage untitled{"p4", "app1", "Untitled page", false, "PREPARE_FOR_SUBMISSION", 0, std::nullopt};
    EXPECT_EQ(pages[1], untitled);
    EXPECT_EQ(pages[1].stateLabel(), QStringLiteral("Draft"));

    // An app without pages (404) has none; any other refusal is an error.
    server.on("GET", "/v1/apps/app1/appCustomProductPages", FakeServer::json(R"({"errors":[]})", 404));
    EXPECT_TRUE(awaitSync(service.fetchCustomProductPages(QStringLiteral("app1"), testCredentials())).isEmpty());
    // Scripting the same route again replaces its earlier answer, so the same service now meets a
    // 403.
    server.on("GET", "/v1/apps/app1/appCustomProductPages", FakeServer::json(R"({"errors":[]})", 403));
    EXPECT_EQ(expectASCError(service.fetchCustomProductPages(QStringLiteral("app1"), testCredentials())).status(), 403);
}

TEST(CustomProductPages, StateLabels) {
    // Known states have fixed labels, and several may share one, as "Live" does. Others are built
    // from the raw text: WAITING_FOR_REVIEW becomes "Waiting For Review". The lookup is
    // case-sensitive, so in_review misses the fixed "In review" and gets the built "In Review".
    // Empty stays empty.
    const std::pair<const char *, const char *> labels[] = {
        {"PREPARE_FOR_SUBMISSION", "Draft"}, {"IN_REVIEW", "In review"},  {"READY_FOR_DISTRIBUTION", "Live"},
        {"APPROVED", "Live"},                {"REJECTED", "Rejected"},    {"DEVELOPER_REMOVED_FROM_SALE", "Removed"},
        {"REPLACED_WITH_NEW_VERSION", "Replaced"}, {"WAITING_FOR_REVIEW", "Waiting For Review"}, {"ACCEPTED", "Accepted"},
        {"in_review", "In Review"},          {"", ""},
    };
    for (const auto &[raw, label] : labels) {
        // The raw state is added to the message because a failure doesn't stop the loop, and the
        // line alone wouldn't tell which row failed.
        EXPECT_EQ(ASCService::CustomProductPage::stateLabel(QString::fromLatin1(raw)), QString::fromLatin1(label)) << raw;
    }
}
