// The promote and add-tester sheets' state: what enables their buttons, what
// they send, and how a failure leaves them.
#include "TestFlightFixture.h"

#include "launch/TestFlightSheets.h"

using namespace TestFlightFixture;

namespace {

struct Sheets : Account {
    TestFlightModel model{asc.url()};

    void SetUp() override {
        // gtest calls only this override, so the base has to be set up by hand, and first, because
        // the load below needs it.
        Account::SetUp();
        // Awaited to the end: the tests take model.builds().first() without looking whether the
        // list is empty.
        awaitSync(model.loadApps(credentials));
        // Forgets the requests of the load, so a test that expects a count of 0 or 1 sees just its
        // own.
        asc.clear();
    }
};

}

// The count comes from matching the ticked ids against the model's groups, so setTicked accepts an
// unknown id but neither the title nor groupIDs() shows it: three ids are ticked and the title
// says 2.
TEST_F(Sheets, ThePromoteButtonCountsTheTickedGroupsThatStillExist) {
    PromoteBuildSheetModel sheet(model, model.builds().first(), credentials);
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Promote to 0 groups"));
    EXPECT_FALSE(sheet.canConfirm());
    EXPECT_TRUE(sheet.canCancel());
    sheet.setTicked(QStringLiteral("g2"), true);
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Promote to 1 group"));
    EXPECT_TRUE(sheet.canConfirm());
    sheet.setTicked(QStringLiteral("g1"), true);
    sheet.setTicked(QStringLiteral("gone"), true);   // not among the groups
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Promote to 2 groups"));
    // g2 was ticked before g1, so a list kept in ticking order would fail here.
    EXPECT_EQ(sheet.groupIDs(), (QStringList{"g1", "g2"}));   // in the order of the groups
    sheet.setTicked(QStringLiteral("g1"), false);
    EXPECT_EQ(sheet.groupIDs(), (QStringList{"g2"}));
}

TEST_F(Sheets, PromotingSendsOnlyGroupsOfTheCurrentList) {
    PromoteBuildSheetModel sheet(model, model.builds().first(), credentials);
    sheet.setTicked(QStringLiteral("g1"), true);
    sheet.setTicked(QStringLiteral("g2"), true);
    // A reload (Refresh) meanwhile dropped g2.
    asc.onHandler("GET", "/v1/betaGroups", [](const FakeServer::Request &) { return groups({{.id = "g1", .name = "Friends"}}); });
    // Nothing is told to the open sheet; its title drops from 2 to 1 because it follows the
    // model's present groups, not those it opened with.
    awaitSync(model.loadDetails(QStringLiteral("app1"), credentials, true));
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Promote to 1 group"));

    auto slow = noContent();
    slow.delay = std::chrono::milliseconds(200);
    asc.on("POST", "/v1/builds/b3/relationships/betaGroups", slow);
    asc.clear();
    // The task is kept rather than awaited: confirm() has already marked the sheet as submitting
    // when it returns, and the 200 ms delay holds that state for the checks that follow.
    auto running = sheet.confirm();
    EXPECT_TRUE(sheet.isSubmitting());
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Promoting\u2026"));
    EXPECT_FALSE(sheet.canConfirm());
    EXPECT_FALSE(sheet.canCancel());
    EXPECT_FALSE(awaitSync(sheet.confirm()));   // a second press sends nothing
    EXPECT_TRUE(awaitSync(std::move(running)));
    // clear() dropped the recorded requests but left the slow answer registered, so this 1 is the
    // first press alone.
    EXPECT_EQ(asc.count(), 1);
    EXPECT_EQ(jsonBody(asc.last()), json(R"({"data":[{"type":"betaGroups","id":"g1"}]})"));
    EXPECT_EQ(model.status(), QStringLiteral("Build v1.2 promoted to 1 group."));
    EXPECT_FALSE(sheet.isSubmitting());
}

TEST_F(Sheets, AFailedPromotionKeepsTheTickedGroups) {
    PromoteBuildSheetModel sheet(model, model.builds().first(), credentials);
    sheet.setTicked(QStringLiteral("g2"), true);
    // The body "Nope" isn't an error document, and the expected text ends after the HTTP status
    // without it.
    asc.on("POST", "/v1/builds/b3/relationships/betaGroups", failure(422, "Nope"));
    EXPECT_FALSE(awaitSync(sheet.confirm()));
    // Said by the sheet that asked, not again by the screen behind it.
    EXPECT_EQ(sheet.failure(), QStringLiteral("Promote failed: App Store Connect answered HTTP 422 (Unprocessable Content)."));
    EXPECT_FALSE(model.status());
    EXPECT_TRUE(sheet.isTicked(QStringLiteral("g2")));
    EXPECT_TRUE(sheet.canConfirm());
}

// Two conditions have to hold together: an address that passes once trimmed, and at least one
// ticked group. The steps break one at a time, the address first with g1 ticked, then the group
// with a good address.
TEST_F(Sheets, TheInvitationStartsWithTheShownGroupAndNeedsAnAddressAndAGroup) {
    AddTesterSheetModel sheet(model, credentials);
    EXPECT_TRUE(sheet.isTicked(QStringLiteral("g1")));
    EXPECT_FALSE(sheet.isTicked(QStringLiteral("g2")));
    EXPECT_EQ(sheet.confirmTitle(), QStringLiteral("Add tester"));
    EXPECT_FALSE(sheet.canConfirm());
    sheet.setEmail(QStringLiteral("   \t"));
    EXPECT_FALSE(sheet.canConfirm());
    sheet.setEmail(QStringLiteral("ana.example.com"));
    EXPECT_FALSE(sheet.canConfirm());
    sheet.setEmail(QStringLiteral(" new@example.com "));
    EXPECT_TRUE(sheet.canConfirm());
    sheet.setTicked(QStringLiteral("g1"), false);
    EXPECT_FALSE(sheet.canConfirm());
    // confirm() checks the conditions itself instead of relying on a disabled button: it returns
    // false and no request goes out.
    EXPECT_FALSE(awaitSync(sheet.confirm()));
    EXPECT_EQ(asc.count(), 0);

    // Without a group on the screen nothing is ticked.
    TestFlightModel empty{asc.url()};
    AddTesterSheetModel none(empty, credentials);
    none.setEmail(QStringLiteral("new@example.com"));
    EXPECT_FALSE(none.canConfirm());
}

TEST_F(Sheets, InvitingSendsTheTrimmedAddressAndTypedNamesThenReloadsTheShownGroup) {
    AddTesterSheetModel sheet(model, credentials);
    sheet.setEmail(QStringLiteral("  new@example.com\t"));
    sheet.setFirstName(QStringLiteral(" "));   // not empty: sent as typed
    sheet.setTicked(QStringLiteral("g1"), false);
    sheet.setTicked(QStringLiteral("g2"), true);
    asc.on("POST", "/v1/betaTesters", document({{"data", QJsonObject{{"type", "betaTesters"}, {"id", "u9"}}}}, 201));
    EXPECT_TRUE(awaitSync(sheet.confirm()));
    // Picked out by method and path, since confirming also reads: the total count would include
    // those GETs.
    const auto posts = requestsTo(asc, "POST", "/v1/betaTesters");
    ASSERT_EQ(posts.size(), 1);
    // Compared as a whole, so lastName, which was never set, has to be absent rather than empty,
    // and the unticked g1 must not appear.
    EXPECT_EQ(jsonBody(posts.first()), json(R"({"data":{"type":"betaTesters",
        "attributes":{"email":"new@example.com","firstName":" "},
        "relationships":{"betaGroups":{"data":[{"type":"betaGroups","id":"g2"}]}}}})"));
    // The screen still shows g1, whose testers are fetched again.
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/betaGroups/g1/betaTesters").size(), 1);
    EXPECT_FALSE(model.status());
}

TEST_F(Sheets, AFailedInvitationKeepsEverythingAndSaysSo) {
    AddTesterSheetModel sheet(model, credentials);
    sheet.setEmail(QStringLiteral("taken@example.com"));
    sheet.setLastName(QStringLiteral("Lee"));
    asc.on("POST", "/v1/betaTesters", failure(409, R"({"errors":[{"detail":"already a tester"}]})"));
    EXPECT_FALSE(awaitSync(sheet.confirm()));
    ASSERT_TRUE(sheet.failure());
    EXPECT_TRUE(sheet.failure()->startsWith(QStringLiteral("Add failed: App Store Connect answered HTTP 409 (Conflict)")));
    EXPECT_FALSE(model.status());
    EXPECT_EQ(sheet.email(), QStringLiteral("taken@example.com"));
    EXPECT_EQ(sheet.lastName(), QStringLiteral("Lee"));
    EXPECT_TRUE(sheet.isTicked(QStringLiteral("g1")));
    EXPECT_TRUE(sheet.canConfirm());
    // The reload of the shown group belongs to success; this refused invitation doesn't trigger
    // it.
    EXPECT_TRUE(requestsTo(asc, "GET", "/v1/betaGroups/g1/betaTesters").isEmpty());
}

// An address listed in any group of the app, not only the one shown, is a
// tester already: nothing is sent, and the sheet names the group. The app's
// testers are looked up by the address as typed and in lower case; a lookup
// that fails doesn't stop an invitation of an address not known.
TEST_F(Sheets, AnAddressInAnotherGroupOfTheAppIsATesterAlready) {
    AddTesterSheetModel sheet(model, credentials);
    sheet.setEmail(QStringLiteral("CY@example.com"));
    // The refusal comes back as false with a failure text although no request failed. The text
    // repeats the address as typed, capitals included.
    EXPECT_FALSE(awaitSync(sheet.confirm()));
    EXPECT_EQ(sheet.failure(), "CY@example.com is already a tester in \u201CTeam\u201D: nothing was sent.");
    EXPECT_TRUE(requestsTo(asc, "POST", "/v1/betaTesters").isEmpty());
    const auto lookups = requestsTo(asc, "GET", "/v1/betaTesters");
    ASSERT_EQ(lookups.size(), 1);
    // %5B and %5D are the encoded brackets; either spelling passes, as long as the lookup is
    // limited to app1.
    EXPECT_TRUE(lookups.first().query.contains("filter%5Bapps%5D=app1") || lookups.first().query.contains("filter[apps]=app1"))
        << lookups.first().query.toStdString();
    EXPECT_FALSE(model.status());

    asc.onHandler("GET", "/v1/betaTesters", [](const FakeServer::Request &) { return failure(503); });
    asc.on("POST", "/v1/betaTesters", FakeServer::json(R"({"data":{"type":"betaTesters","id":"u10"}})", 201));
    sheet.setEmail(QStringLiteral("new@example.com"));
    EXPECT_TRUE(awaitSync(sheet.confirm()));
    // The refused attempt above sent no POST, so the one counted here is for the new address, let
    // through despite the 503.
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/betaTesters").size(), 1);
}
