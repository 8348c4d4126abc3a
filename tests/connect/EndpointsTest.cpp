// Each endpoint's method, path, query order and body.
#include "ConnectTestSupport.h"
#include "ReviewSubmissionFake.h"

#include "connect/ASCService.h"

#include <QJsonDocument>

#include <functional>

namespace {

// Answers every request of the table the way App Store Connect would.
void answerLikeAppStoreConnect(AscFakeServer &server) {
    // The availability id in this answer decides where the next request goes: the availability row
    // expects /v2/appAvailabilities/av1/territoryAvailabilities, and av1 appears nowhere in the
    // call itself.
    server.on("GET", "/v1/apps/app1/appAvailabilityV2", FakeServer::json(R"({"data":{"type":"appAvailabilities","id":"av1"}})"));
    server.on("GET", "/v1/apps/app1/appPriceSchedule", FakeServer::json(R"({"data":{"type":"appPriceSchedules","id":"app1"}})"));
    // Covers the paths without an answer of their own, so a new row needs an entry above only when
    // a later request depends on particular data in an earlier answer.
    server.setFallback([](const FakeServer::Request &request) {
        // An empty list without a next link leaves nothing further to page through. For the submit
        // row it also means that no review submission is open, which sends the service down the
        // path that creates one.
        if (request.method == "GET") return FakeServer::json(R"({"data":[],"links":{}})");
        // The id new1 travels through the submit row: the created submission gets it, the item's
        // relationship names it, and the closing PATCH goes to /v1/reviewSubmissions/new1.
        // Relationship POSTs are kept out of this branch because they create no resource, so they
        // get the bare 204 below.
        if (request.method == "POST" && !request.path.contains("/relationships/")) {
            return FakeServer::json(R"({"data":{"type":"x","id":"new1"}})", 201);
        }
        // PATCH, DELETE and relationship POSTs land here, so those calls have to count a 204 with
        // an empty body as success and may not insist on decoding something.
        return FakeServer::text("", 204);
    });
}

}

// Runs a table of service calls against one fake server and compares what arrives with the
// requests listed in each row. Order counts within a row, as in the submit row, where the create
// has to come before the item and the item before the PATCH that submits. An empty request list
// states that the call must send nothing.
TEST(Endpoints, SendTheDocumentedMethodPathQueryAndBody) {
    using S = ASCService;
    using C = ASCCredentials;
    // An absent value leaves its attribute out of the body, while an empty string is sent as one.
    // With both values absent the PATCH still goes out with empty attributes; with the name given
    // as "" it carries "name":"". The two must not be merged, because the second overwrites the
    // stored text.
    const std::optional<QString> none;
    // A row holds a name for failure messages, the call to make, and the requests it must cause,
    // with the query as part of the target and a JSON body where one is expected. Query parameters
    // are written in the order they are sent, so reordering them in the service means changing the
    // rows too.
    const EndpointCase cases[] = {
        {"app infos", [](S &s, const C &c) { awaitSync(s.fetchAppInfos(QStringLiteral("app1"), c)); },
         {{"GET", "/v1/apps/app1/appInfos?limit=10"}}},
        {"app info localizations", [](S &s, const C &c) { awaitSync(s.fetchAppInfoLocalizations(QStringLiteral("info1"), c)); },
         {{"GET", "/v1/appInfos/info1/appInfoLocalizations?limit=200"}}},
        {"version localizations", [](S &s, const C &c) { awaitSync(s.fetchVersionLocalizations(QStringLiteral("ver1"), c)); },
         {{"GET", "/v1/appStoreVersions/ver1/appStoreVersionLocalizations?limit=200"}}},
        {"update app info localization, nothing to change",
         [&](S &s, const C &c) { awaitSync(s.updateAppInfoLocalization(WriteClaim{}, QStringLiteral("loc1"), none, none, c)); },
         {{"PATCH", "/v1/appInfoLocalizations/loc1", R"({"data":{"type":"appInfoLocalizations","id":"loc1","attributes":{}}})"}}},
        {"update app info localization, empty name kept",
         [](S &s, const C &c) { awaitSync(s.updateAppInfoLocalization(WriteClaim{}, QStringLiteral("loc1"), QStringLiteral(""), QStringLiteral("Calm"), c)); },
         {{"PATCH", "/v1/appInfoLocalizations/loc1",
           R"({"data":{"type":"appInfoLocalizations","id":"loc1","attributes":{"name":"","subtitle":"Calm"}}})"}}},
        {"create app info localization",
         [&](S &s, const C &c) { awaitSync(s.createAppInfoLocalization(WriteClaim{}, QStringLiteral("info1"), QStringLiteral("de-DE"), QStringLiteral("Fokus"), none, c)); },
         {{"POST", "/v1/appInfoLocalizations",
           R"({"data":{"type":"appInfoLocalizations","attributes":{"locale":"de-DE","name":"Fokus"},
               "relationships":{"appInfo":{"data":{"type":"appInfos","id":"info1"}}}}})"}}},
        {"update version localization, only what's new",
         [&](S &s, const C &c) { awaitSync(s.updateVersionLocalization(WriteClaim{}, QStringLiteral("vl1"), none, none, none, QStringLiteral("Fixes"), c)); },
         {{"PATCH", "/v1/appStoreVersionLocalizations/vl1",
           R"({"data":{"type":"appStoreVersionLocalizations","id":"vl1","attributes":{"whatsNew":"Fixes"}}})"}}},
        {"create version localization, empty texts sent",
         [](S &s, const C &c) {
             // Creating differs from updating: the three QString() texts are not dropped but go
             // out as "" for keywords, promotionalText and whatsNew.
             awaitSync(s.createVersionLocalization(WriteClaim{}, QStringLiteral("ver1"), QStringLiteral("fr-FR"), QStringLiteral("Texte"), QString(),
                                                        QString(), QString(), c));
         },
         {{"POST", "/v1/appStoreVersionLocalizations",
           R"({"data":{"type":"appStoreVersionLocalizations","attributes":{"locale":"fr-FR","description":"Texte","keywords":"",
               "promotionalText":"","whatsNew":""},"relationships":{"appStoreVersion":{"data":{"type":"appStoreVersions","id":"ver1"}}}}})"}}},
        {"submit for review through a new review submission",
         [](S &s, const C &c) { awaitSync(s.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("ver1"), QStringLiteral("IOS"), c)); },
         {{"GET", "/v1/apps/app1/reviewSubmissions?filter[state]=READY_FOR_REVIEW&filter[platform]=IOS&limit=1"},
          {"POST", "/v1/reviewSubmissions",
           R"({"data":{"type":"reviewSubmissions","attributes":{"platform":"IOS"},"relationships":{"app":{"data":{"type":"apps","id":"app1"}}}}})"},
          {"POST", "/v1/reviewSubmissionItems",
           R"({"data":{"type":"reviewSubmissionItems","relationships":{"reviewSubmission":{"data":{"type":"reviewSubmissions","id":"new1"}},
               "appStoreVersion":{"data":{"type":"appStoreVersions","id":"ver1"}}}}})"},
          {"PATCH", "/v1/reviewSubmissions/new1",
           R"({"data":{"type":"reviewSubmissions","id":"new1","attributes":{"submitted":true}}})"}}},
        {"builds", [](S &s, const C &c) { awaitSync(s.fetchBuilds(QStringLiteral("app1"), c, 20)); },
         {{"GET", "/v1/builds?filter[app]=app1&limit=20&sort=-uploadedDate&include=preReleaseVersion,betaAppReviewSubmission"}}},
        {"builds, limit capped", [](S &s, const C &c) { awaitSync(s.fetchBuilds(QStringLiteral("app1"), c, 500)); },
         {{"GET", "/v1/builds?filter[app]=app1&limit=200&sort=-uploadedDate&include=preReleaseVersion,betaAppReviewSubmission"}}},
        {"beta groups", [](S &s, const C &c) { awaitSync(s.fetchBetaGroups(QStringLiteral("app1"), c)); },
         {{"GET", "/v1/betaGroups?filter[app]=app1&limit=50&sort=name"}}},
        {"beta testers", [](S &s, const C &c) { awaitSync(s.fetchBetaTesters(QStringLiteral("g1"), c)); },
         {{"GET", "/v1/betaGroups/g1/betaTesters?limit=200"}}},
        {"add a build to groups, duplicates kept",
         [](S &s, const C &c) {
             // g1 is given twice and is expected twice, in the caller's order, so a caller that
             // wants distinct groups has to remove duplicates itself.
             awaitSync(s.addBuildToBetaGroups(WriteClaim{}, QStringLiteral("b1"), {QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g1")}, c));
         },
         {{"POST", "/v1/builds/b1/relationships/betaGroups",
           R"({"data":[{"type":"betaGroups","id":"g1"},{"type":"betaGroups","id":"g2"},{"type":"betaGroups","id":"g1"}]})"}}},
        {"add a build to no group sends nothing",
         [](S &s, const C &) { awaitSync(s.addBuildToBetaGroups(WriteClaim{}, QStringLiteral("b1"), {}, ASCCredentials{})); }, {}},
        {"invite a tester without first name or groups",
         [](S &s, const C &c) {
             // An empty first name is left out of the attributes instead of being sent as "",
             // unlike the texts of a new version localization. The empty group list, however,
             // still produces a betaGroups relationship with an empty data array.
             awaitSync(s.createBetaTester(WriteClaim{}, QStringLiteral("ana@example.com"), QString(), QStringLiteral("Lee"), {}, c));
         },
         {{"POST", "/v1/betaTesters",
           R"({"data":{"type":"betaTesters","attributes":{"email":"ana@example.com","lastName":"Lee"},
               "relationships":{"betaGroups":{"data":[]}}}})"}}},
        {"invite a tester into a group",
         [](S &s, const C &c) {
             // The counterpart of the row before: here the last name is the empty one and
             // disappears, and the group id is wrapped as a typed reference inside the
             // relationship.
             awaitSync(s.createBetaTester(WriteClaim{}, QStringLiteral("bo@example.com"), QStringLiteral("Bo"), QString(), {QStringLiteral("g1")}, c));
         },
         {{"POST", "/v1/betaTesters",
           R"({"data":{"type":"betaTesters","attributes":{"email":"bo@example.com","firstName":"Bo"},
               "relationships":{"betaGroups":{"data":[{"type":"betaGroups","id":"g1"}]}}}})"}}},
        {"remove a tester", [](S &s, const C &c) { awaitSync(s.deleteBetaTester(WriteClaim{}, QStringLiteral("t1"), c)); },
         {{"DELETE", "/v1/betaTesters/t1"}}},
        {"take testers out of a group", [](S &s, const C &c) {
             // The space in "g 1" must arrive as %20, which shows that ids are percent-encoded
             // when they are put into a path. The row makes two calls but lists one request, so
             // the call with an empty tester list has to finish without contacting the server.
             awaitSync(s.removeBetaTestersFromGroup(WriteClaim{}, QStringLiteral("g 1"), {QStringLiteral("t1"), QStringLiteral("t2")}, c));
             awaitSync(s.removeBetaTestersFromGroup(WriteClaim{}, QStringLiteral("g1"), {}, c));   // nothing to send
         },
         {{"DELETE", "/v1/betaGroups/g%201/relationships/betaTesters",
           R"({"data":[{"type":"betaTesters","id":"t1"},{"type":"betaTesters","id":"t2"}]})"}}},
        {"territories", [](S &s, const C &c) { awaitSync(s.fetchTerritories(c)); }, {{"GET", "/v1/territories?limit=50"}}},
        {"availability", [](S &s, const C &c) { awaitSync(s.fetchAppAvailability(QStringLiteral("app1"), c)); },
         {{"GET", "/v1/apps/app1/appAvailabilityV2"},
          {"GET", "/v2/appAvailabilities/av1/territoryAvailabilities?limit=50&include=territory"}}},
        {"price schedule and manual prices", [](S &s, const C &c) { awaitSync(s.fetchPriceInfo(QStringLiteral("app1"), c)); },
         {{"GET", "/v1/apps/app1/appPriceSchedule?include=baseTerritory"},
          {"GET", "/v1/appPriceSchedules/app1/manualPrices?include=appPricePoint,territory&limit=200"}}},
    };

    // The server comes first because the service takes its address when constructed. All rows
    // share this pair, so the answers must not depend on which rows ran earlier.
    AscFakeServer server;
    answerLikeAppStoreConnect(server);
    ASCService service(server.url());
    expectEndpointRequests(server, service, cases);
}

// Follows one open submission, open7, through four stages: reading its contents, a refusal by the
// client because some contents weren't named, a complete submission, and a refusal by the server.
// Between stages clear() empties the request record but leaves the answers in place, so counts and
// indices start again at zero while open7 stays available.
TEST(Endpoints, SubmissionReusesTheAppsOpenReviewSubmissionAndReportsRefusals) {
    AscFakeServer server;
    server.on("GET", "/v1/apps/app1/reviewSubmissions", FakeServer::json(R"({"data":[{"type":"reviewSubmissions","id":"open7"}]})"));
    // It holds an in-app event and an item of another kind (and this version, taken out again), not this version.
    server.on("GET", "/v1/reviewSubmissions/open7/items", FakeServer::json(R"({"data":[
        {"type":"reviewSubmissionItems","id":"i1","attributes":{"state":"READY_FOR_REVIEW"},
         "relationships":{"appEvent":{"data":{"type":"appEvents","id":"ev1"}}}},
        {"type":"reviewSubmissionItems","id":"i2","attributes":{"state":"REMOVED"},
         "relationships":{"appStoreVersion":{"data":{"type":"appStoreVersions","id":"ver1"}}}},
        {"type":"reviewSubmissionItems","id":"i3","relationships":{"appEvent":{"data":{"type":"appEvents","id":"ver1"}}}},
        {"type":"reviewSubmissionItems","id":"i4","attributes":{"state":"READY_FOR_REVIEW"},
         "relationships":{"inAppPurchaseVersion":{"links":{"related":"x"}}}}],
        "included":[{"type":"appEvents","id":"ev1","attributes":{"referenceName":"Spring Sale"}}]})"));
    // Both writes succeed for the first stages; the answer for adding an item is replaced by a 409
    // further down.
    server.on("POST", "/v1/reviewSubmissionItems", FakeServer::json(R"({"data":{"type":"reviewSubmissionItems","id":"item1"}})", 201));
    server.on("PATCH", "/v1/reviewSubmissions/open7", FakeServer::json(R"({"data":{"type":"reviewSubmissions","id":"open7"}})"));
    ASCService service(server.url());

    // What it holds, as the confirmation names it.
    const auto open = awaitSync(service.fetchOpenReviewSubmission(QStringLiteral("app1"), QStringLiteral("MAC_OS"), testCredentials()));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->id, QStringLiteral("open7"));
    // Four items come in and three are kept: i2 is dropped because its state is REMOVED, while i3,
    // which has no state at all, stays.
    ASSERT_EQ(open->items.size(), 3);
    // The four values are the item's id, the relationship it was found under, the id it links to,
    // and a display name. The name comes from the included appEvents entry with id ev1.
    EXPECT_EQ(open->items[0], (ASCService::ReviewSubmissionItem{"i1", "appEvent", "ev1", "Spring Sale"}));
    // This event has the same id text as the version being submitted, so a check for "already
    // holds this version" has to compare the kind as well as the id. No included entry describes
    // it, which leaves its name empty.
    EXPECT_EQ(open->items[1], (ASCService::ReviewSubmissionItem{"i3", "appEvent", "ver1", ""}));
    // The relationship of i4 carries only links and no data, so neither kind nor target can be
    // told. The item is kept all the same, because it would go to review with the rest.
    EXPECT_EQ(open->items[2], (ASCService::ReviewSubmissionItem{"i4", "", "", ""}));
    // Each item shows one way of wording: i1 has a name and is quoted, i3 is an event without a
    // name, and i4 is of unknown kind and goes into the count of other items.
    EXPECT_EQ(ASCService::reviewItemsText(open->items),
              QStringLiteral("the in-app event \u201CSpring Sale\u201D, an in-app event and 1 other item"));

    // Nothing goes to review unsaid: without those items named, nothing is added or submitted.
    server.clear();
    // Only i3 is passed as named, which leaves i1 and i4 for the message. The ids in the last
    // argument are those of the submission items, not of the events they link to.
    const auto unsaid = expectASCError(service.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("ver1"),
                                                                      QStringLiteral("MAC_OS"), testCredentials(), {QStringLiteral("i3")}));
    EXPECT_EQ(unsaid.kind(), ASCError::Kind::invalidRequest);
    EXPECT_EQ(unsaid.description(), QStringLiteral("App Store Connect's open review submission also holds the in-app event "
                                                   "\u201CSpring Sale\u201D and 1 other item, which weren't named before submitting, so "
                                                   "nothing was sent."));
    // The two requests are the lookup of the open submission and the read of its items. The check
    // of the named items therefore comes before the first write.
    EXPECT_EQ(server.count(), 2);

    server.clear();
    // The same call with all three remaining items named goes through. The removed i2 needs no
    // mention.
    awaitSync(service.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("ver1"), QStringLiteral("MAC_OS"), testCredentials(),
                                             {QStringLiteral("i1"), QStringLiteral("i3"), QStringLiteral("i4")}));
    const auto requests = server.requests();
    // Look up, read items, add the version, submit. A POST to /v1/reviewSubmissions would make it
    // five, so the count also shows that open7 was reused.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].target, "/v1/apps/app1/reviewSubmissions?filter[state]=READY_FOR_REVIEW&filter[platform]=MAC_OS&limit=1");
    EXPECT_EQ(requests[1].target, "/v1/reviewSubmissions/open7/items?include=appStoreVersion,appEvent&limit=200");
    EXPECT_EQ(requests[2].path, "/v1/reviewSubmissionItems");
    EXPECT_EQ(requests[3].path, "/v1/reviewSubmissions/open7");
    // One token serves the whole submission.
    EXPECT_EQ(requests[0].bearerToken(), requests[3].bearerToken());

    // A refused item: the submission's items are read once more (it may be
    // there from an earlier attempt), and nothing is submitted when it isn't.
    server.clear();
    // With no items left there is nothing to name, so the call gets as far as adding the version.
    // The same empty list answers the second read, where the client looks for ver1 after the
    // refusal and doesn't find it.
    server.on("GET", "/v1/reviewSubmissions/open7/items", FakeServer::json(R"({"data":[]})"));
    server.on("POST", "/v1/reviewSubmissionItems",
              FakeServer::json(R"({"errors":[{"status":"409","detail":"This version is not ready for review."}]})", 409));
    // The caller must get the server's own refusal, with its status and detail, and not an error
    // about the read that followed it.
    const auto error = expectASCError(
        service.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("ver1"), QStringLiteral("IOS"), testCredentials()));
    EXPECT_EQ(error.status(), 409);
    EXPECT_TRUE(error.excerpt().contains(QStringLiteral("not ready for review")));
    // Lookup, items, the refused POST, and items again. A PATCH would be a fifth request and would
    // submit without the version.
    EXPECT_EQ(server.count(), 4);
    EXPECT_EQ(server.last().path, "/v1/reviewSubmissions/open7/items");
}

// App Store Connect refuses a step as done already: a submission of its own
// that an unanswered create made late (409 on a second open one), or the item
// an unanswered add put there late. The client goes on with what is there,
// making nothing twice.
TEST(Endpoints, ASubmissionStepRefusedAsDoneGoesOnWithWhatIsThere) {
    // Both refusals use this same body, so nothing in it says what is there already. The client
    // has to read the lists again to find out.
    const QByteArray conflict = R"({"errors":[{"status":"409","code":"ENTITY_ERROR"}]})";
    const QByteArray none = R"({"data":[]})";
    const QByteArray open = R"({"data":[{"type":"reviewSubmissions","id":"rs9"}]})";
    const QByteArray holding = R"({"data":[{"type":"reviewSubmissionItems","id":"it1",
        "relationships":{"appStoreVersion":{"data":{"type":"appStoreVersions","id":"ver1"}}}}]})";
    // Each list holds the answers to successive GETs of one path. In the first case the lookup
    // finds nothing, the create gets a 409, the second lookup finds rs9, its items are empty, and
    // the version is added and submitted. In the second, rs9 is open from the start, the add gets
    // a 409, and the second read of the items shows ver1, so only the PATCH remains.
    const struct {
        const char *name;
        QList<QByteArray> openLists, itemLists;
        QList<QByteArray> sent;
    } cases[] = {
        {"a create refused: one is open now", {none, open}, {none},
         {"GET", "POST /v1/reviewSubmissions", "GET", "GET", "POST /v1/reviewSubmissionItems", "PATCH /v1/reviewSubmissions/rs9"}},
        {"an item refused: it is there now", {open}, {none, holding},
         {"GET", "GET", "POST /v1/reviewSubmissionItems", "GET", "PATCH /v1/reviewSubmissions/rs9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own server, because the answers are used up in order and the
        // recorded requests are compared as a whole.
        AscFakeServer server;
        QList<FakeServer::Response> openLists, itemLists;
        for (const auto &body : c.openLists) openLists.append(FakeServer::json(body));
        for (const auto &body : c.itemLists) itemLists.append(FakeServer::json(body));
        server.on("GET", "/v1/apps/app1/reviewSubmissions", openLists);
        server.on("GET", "/v1/reviewSubmissions/rs9/items", itemLists);
        server.on("POST", "/v1/reviewSubmissions", FakeServer::json(conflict, 409));
        // The number of item lists selects the case: {none} has one and the add succeeds, {none,
        // holding} has two and the add is refused. A new case has to keep to this or state the
        // refusal in a field of its own.
        const bool itemRefused = c.itemLists.size() > 1;
        server.on("POST", "/v1/reviewSubmissionItems",
                  itemRefused ? FakeServer::json(conflict, 409) : FakeServer::json(R"({"data":{"type":"reviewSubmissionItems","id":"it1"}})", 201));
        server.on("PATCH", "/v1/reviewSubmissions/rs9", FakeServer::json(R"({"data":{"type":"reviewSubmissions","id":"rs9"}})"));
        ASCService service(server.url());
        awaitSync(service.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("ver1"), QStringLiteral("IOS"), testCredentials()));
        QList<QByteArray> sent;
        // Reads are reduced to "GET", so their number and position are checked but not their path.
        // Writes keep their path, since a write sent twice or to the wrong submission is what
        // matters here.
        for (const auto &request : server.requests()) sent.append(request.method == "GET" ? request.method : request.method + ' ' + request.path);
        EXPECT_EQ(sent, c.sent);
    }
}

// An attempt left unanswered at any step, then another: the second goes on
// from where the first stopped, for a version and for an in-app event alike.
// One made after a submission that went through finds none open, and the
// empty one its refused item leaves is the one a third attempt uses.
TEST(Endpoints, ASubmissionAfterAnUnansweredOneSendsNoStepTwice) {
    using Step = ReviewSubmissionFake::Step;
    const struct {
        const char *item;
        QString type;
    } items[] = {{"version", QStringLiteral("appStoreVersions")}, {"event", QStringLiteral("appEvents")}};
    for (const auto &item : items) {
        for (const Step step : {Step::create, Step::addItem, Step::submit}) {
            SCOPED_TRACE(std::string(item.item) + " unanswered at step " + std::to_string(int(step)));
            AscFakeServer server;
            // The fake remembers submissions and items between attempts, which lets a second
            // submit find what the first left behind. A new one for each combination keeps the
            // counts below at zero to begin with.
            ReviewSubmissionFake fake(server, QStringLiteral("app1"));
            ASCService service(server.url());
            const auto submit = [&] {
                return item.type == QStringLiteral("appEvents")
                           ? service.submitEventForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("x1"), testCredentials())
                           : service.submitVersionForReview(WriteClaim{}, QStringLiteral("app1"), QStringLiteral("x1"), QStringLiteral("IOS"),
                                                            testCredentials());
            };
            // The step is carried out on the server and only its answer is lost, so the client
            // can't tell whether it happened. That is what outcomeUnknown() reports, and why the
            // next attempt has to look before it writes.
            fake.hangUpAfter(step);
            EXPECT_TRUE(expectASCError(submit()).outcomeUnknown());
            // Only a lost answer to the last step leaves the item in review; after the other two
            // the attempt stops before submitting.
            EXPECT_EQ(fake.isSubmitted(item.type, QStringLiteral("x1")), step == Step::submit);

            if (step != Step::submit) {
                awaitSync(submit());
                // The counts cover both attempts together. If the answer to addItem was lost, the
                // first attempt sent create and addItem and the second sends only submit, which
                // gives one of each.
                EXPECT_EQ(fake.submissions(), 1);
                EXPECT_EQ(fake.sent(Step::create), 1);
                EXPECT_EQ(fake.sent(Step::addItem), 1);
                EXPECT_EQ(fake.sent(Step::submit), 1);
                EXPECT_TRUE(fake.isSubmitted(item.type, QStringLiteral("x1")));
                continue;
            }
            // Already in review: App Store Connect refuses the item, and the
            // submission made for it stays open and empty, to be used next time.
            for (int attempt = 0; attempt < 2; ++attempt) {
                // The first pass finds no open submission, creates a second one and has its item
                // refused. The next pass finds that empty one and uses it, so the total stays at
                // two submissions and two creates, and the single submit is still the one from the
                // start.
                EXPECT_EQ(expectASCError(submit()).status(), 409);
                EXPECT_EQ(fake.submissions(), 2);
            }
            EXPECT_EQ(fake.sent(Step::create), 2);
            EXPECT_EQ(fake.sent(Step::submit), 1);
        }
    }
}

// The create returns an optional id. Once the server has answered 201 the localization exists, so
// an answer without a usable id gives nullopt; an error would tell the caller that something
// already made had failed.
TEST(Endpoints, ACreateThatSucceedsWithoutAnIdentifierIsStillASuccess) {
    AscFakeServer server;
    ASCService service(server.url());
    const auto create = [&] {
        return service.createVersionLocalization(WriteClaim{}, QStringLiteral("v"), QStringLiteral("it"), QString(), QString(), QString(), QString(),
                                                 testCredentials());
    };
    server.on("POST", "/v1/appStoreVersionLocalizations",
              FakeServer::json(R"({"data":{"type":"appStoreVersionLocalizations","id":"loc9","attributes":{"locale":"it"}}})", 201));
    EXPECT_EQ(awaitSync(create()), QStringLiteral("loc9"));
    // An empty body, an object without an id, and text that isn't JSON all have to give nullopt
    // and not a parse error, even though they are served as application/json.
    for (const QByteArray &body : {QByteArray(), QByteArray(R"({"data":{}})"), QByteArray("created")}) {
        server.on("POST", "/v1/appStoreVersionLocalizations", FakeServer::text(body, 201, "application/json"));
        EXPECT_EQ(awaitSync(create()), std::nullopt) << body.constData();
    }
    // The leniency ends with the status: a 409 is still thrown as an error and never turned into
    // nullopt.
    server.on("POST", "/v1/appStoreVersionLocalizations", FakeServer::json(R"({"errors":[{"code":"ENTITY_ERROR.DUPLICATE"}]})", 409));
    EXPECT_EQ(expectASCError(create()).status(), 409);
}
