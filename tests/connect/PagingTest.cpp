// Following links.next: every page in order, on App Store Connect only, never in circles.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"

namespace {

// Serves lists split into pages from a local fake and checks how ASCService follows links.next:
// the order of the items, the requests and tokens sent, and where it stops. testerPage and appPage
// write a page's JSON, servePages picks the page by the cursor in the query, and ids and appIDs
// reduce the result to ids for comparing. The optional bool passed to a fetch reports whether the
// list stopped before its last linked page. A second fake stands for a foreign host and must
// receive no request.
QByteArray testerPage(const QStringList &ids, const QString &next) {
    QByteArray json = R"({"data":[)";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i) json += ',';
        json += R"({"type":"betaTesters","id":")" + ids[i].toUtf8() + R"(","attributes":{"email":")" + ids[i].toUtf8() + R"(@example.com"}})";
    }
    json += "]";
    // Null and empty differ here: a null `next` writes no links at all, while an empty one writes
    // "next":"", which the empty link case below needs.
    if (!next.isNull()) json += R"(,"links":{"self":"s","next":")" + next.toUtf8() + '"' + '}';
    json += '}';
    return json;
}

// Pages of a tester list keyed by their "cursor" query value.
void servePages(FakeServer &server, const QByteArray &path, const QMap<QByteArray, QByteArray> &pages) {
    // The map is copied into the handler, because callers pass a temporary that is gone by the
    // time a request arrives.
    server.onHandler("GET", path, [pages](const FakeServer::Request &request) {
        QByteArray cursor;
        for (const auto &pair : request.query.split('&')) {
            // "cursor=" is 7 characters, so "cursor=B" leaves "B". A first request has no cursor
            // and the key stays empty, which is the key of the first page.
            if (pair.startsWith("cursor=")) cursor = pair.mid(7);
        }
        // A cursor that no page has gets a 500, so following a wrong link shows up as an error and
        // not as a shorter list.
        if (!pages.contains(cursor)) return FakeServer::json(R"({"errors":[{"status":"500"}]})", 500);
        return FakeServer::json(pages.value(cursor));
    });
}

QStringList ids(const QList<ASCService::ASCBetaTester> &testers) {
    QStringList out;
    for (const auto &t : testers) out.append(t.id);
    return out;
}

}

TEST(Paging, BetaTestersReadEveryPageInOrderWithOneToken) {
    AscFakeServer server;
    const QString base = server.url().toString() + QStringLiteral("/v1/betaGroups/g1/betaTesters?limit=200&cursor=");
    // The first page links to B, B to C, and C has no links, which ends the list after three
    // requests.
    servePages(server, "/v1/betaGroups/g1/betaTesters",
               {{"", testerPage({QStringLiteral("t1"), QStringLiteral("t2")}, base + QStringLiteral("B"))},
                {"B", testerPage({QStringLiteral("t3")}, base + QStringLiteral("C"))},
                {"C", testerPage({QStringLiteral("t4")}, QString())}});
    ASCService service(server.url());
    const auto testers = awaitSync(service.fetchBetaTesters(QStringLiteral("g1"), testCredentials()));
    EXPECT_EQ(ids(testers), (QStringList{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"), QStringLiteral("t4")}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1].target, "/v1/betaGroups/g1/betaTesters?limit=200&cursor=B");
    // The first and last page carry the same token: one signature serves the whole list, unlike
    // the territories below.
    EXPECT_EQ(requests[0].bearerToken(), requests[2].bearerToken());
}

TEST(Paging, TerritoriesSignEachPageAfresh) {
    AscFakeServer server;
    const QString next = server.url().toString() + QStringLiteral("/v1/territories?limit=50&cursor=2");
    server.onHandler("GET", "/v1/territories", [next](const FakeServer::Request &request) {
        // This last page ends the list with an explicit null instead of a missing link, and its
        // territory has no attributes, which reads as no currency.
        if (request.query.contains("cursor=2")) return FakeServer::json(R"({"data":[{"type":"territories","id":"DEU"}],"links":{"next":null}})");
        return FakeServer::json(R"({"data":[{"type":"territories","id":"USA","attributes":{"currency":"USD"}}],"links":{"next":")" +
                                next.toUtf8() + R"("}})");
    });
    ASCService service(server.url());
    const auto territories = awaitSync(service.fetchTerritories(testCredentials()));
    const QList<ASCService::Territory> expected{{QStringLiteral("USA"), QStringLiteral("USD")}, {QStringLiteral("DEU"), std::nullopt}};
    EXPECT_EQ(territories, expected);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_NE(requests[0].bearerToken(), requests[1].bearerToken());
}

TEST(Paging, AFailingPageFailsTheWholeListWithNothingReturned) {
    AscFakeServer server;
    const QString base = server.url().toString() + QStringLiteral("/v1/betaGroups/g1/betaTesters?limit=200&cursor=");
    // Two good pages come first, then the cursor "broken", which no page has, so the 500 arrives
    // with t1 and t2 already read. The "C" page isn't linked in this round.
    servePages(server, "/v1/betaGroups/g1/betaTesters",
               {{"", testerPage({QStringLiteral("t1")}, base + QStringLiteral("B"))},
                {"B", testerPage({QStringLiteral("t2")}, base + QStringLiteral("broken"))},
                {"C", R"({"data":[{"type":"betaTesters"}]})"}});
    ASCService service(server.url());
    EXPECT_EQ(expectASCError(service.fetchBetaTesters(QStringLiteral("g1"), testCredentials())).status(), 500);

    servePages(server, "/v1/betaGroups/g1/betaTesters",
               {{"", testerPage({QStringLiteral("t1")}, base + QStringLiteral("C"))}, {"C", R"({"data":[{"type":"betaTesters"}]})"}});
    const auto error = expectASCError(service.fetchBetaTesters(QStringLiteral("g1"), testCredentials()));
    EXPECT_EQ(error.kind(), ASCError::Kind::parseFailed);
    // The index counts within the page: the entry without an id is the second of the list but the
    // first of its page, hence data[0].
    EXPECT_EQ(error.detail(), QStringLiteral("data[0].id is missing."));
}

TEST(Paging, NextLinksAreFollowedOnlyOnTheBaseUrlsOriginAndNeverTwice) {
    AscFakeServer server;
    FakeServer foreign;   // another host: must never see the token
    const QString origin = server.url().toString();
    // `cut`: a further page was linked but not read, so the list may go on.
    struct Case { const char *name; QString next; QStringList expected; bool cut; };
    // The links to localhost and with credentials point at the same fake, which would answer with
    // t2, so a lone t1 shows they weren't followed. An empty link means the list is complete,
    // while a refused one leaves it cut.
    const Case cases[] = {
        {"another port", foreign.url().toString() + QStringLiteral("/v1/betaGroups/g1/betaTesters?cursor=B"), {QStringLiteral("t1")}, true},
        {"another scheme", QStringLiteral("https://127.0.0.1:%1/v1/betaGroups/g1/betaTesters?cursor=B").arg(server.port()), {QStringLiteral("t1")}, true},
        {"another host", QStringLiteral("http://localhost:%1/v1/betaGroups/g1/betaTesters?cursor=B").arg(server.port()), {QStringLiteral("t1")}, true},
        {"credentials in the address", QStringLiteral("http://u:p@127.0.0.1:%1/v1/betaGroups/g1/betaTesters?cursor=B").arg(server.port()),
         {QStringLiteral("t1")}, true},
        {"not an address", QStringLiteral("http://[::1"), {QStringLiteral("t1")}, true},
        {"an empty link", QStringLiteral(""), {QStringLiteral("t1")}, false},
        {"relative to the page", QStringLiteral("/v1/betaGroups/g1/betaTesters?limit=200&cursor=B"), {QStringLiteral("t1"), QStringLiteral("t2")}, false},
        {"same origin", origin + QStringLiteral("/v1/betaGroups/g1/betaTesters?limit=200&cursor=B"), {QStringLiteral("t1"), QStringLiteral("t2")}, false},
    };
    ASCService service(server.url());
    for (const auto &c : cases) {
        servePages(server, "/v1/betaGroups/g1/betaTesters",
                   {{"", testerPage({QStringLiteral("t1")}, c.next)}, {"B", testerPage({QStringLiteral("t2")}, QString())}});
        // Starts as the opposite of what is expected, so a call that leaves the flag unwritten
        // fails too.
        bool cut = !c.cut;
        EXPECT_EQ(ids(awaitSync(service.fetchBetaTesters(QStringLiteral("g1"), testCredentials(), &cut))), c.expected) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
    }
    EXPECT_EQ(foreign.count(), 0);

    // A server whose last page links back to an earlier one ends the list there, and the list may go on.
    server.clear();
    const QString again = origin + QStringLiteral("/v1/betaGroups/g1/betaTesters?limit=200&cursor=");
    // Page B links to itself: it is read once and t2 is listed once. The count of 2 below holds
    // only because clear() dropped the requests of the cases above.
    servePages(server, "/v1/betaGroups/g1/betaTesters",
               {{"", testerPage({QStringLiteral("t1")}, again + QStringLiteral("B"))},
                {"B", testerPage({QStringLiteral("t2")}, again + QStringLiteral("B"))}});
    bool cut = false;
    EXPECT_EQ(ids(awaitSync(service.fetchBetaTesters(QStringLiteral("g1"), testCredentials(), &cut))),
              (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
    EXPECT_EQ(server.count(), 2);
    EXPECT_TRUE(cut);
}

namespace {

QByteArray appPage(const QStringList &ids, const QString &next) {
    QByteArray json = R"({"data":[)";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i) json += ',';
        json += R"({"type":"apps","id":")" + ids[i].toUtf8() + R"(","attributes":{"name":"App )" + ids[i].toUtf8() + R"("}})";
    }
    json += "]";
    if (!next.isNull()) json += R"(,"links":{"self":"s","next":")" + next.toUtf8() + R"("})";
    return json + '}';
}

QStringList appIDs(const QList<ASCApp> &apps) {
    QStringList out;
    for (const auto &app : apps) out.append(app.id);
    return out;
}

}

// An account with more apps than one page holds: every page is read, and a
// list that ends before its last linked page says so.
TEST(Paging, TheAppListReadsEveryPageAndSaysWhenItIsCut) {
    AscFakeServer server;
    FakeServer foreign;
    const QString base = server.url().toString() + QStringLiteral("/v1/apps?limit=200&cursor=");
    struct Case { const char *name; QString lastLink; QStringList expected; bool cut; };
    const Case cases[] = {
        {"the whole list", QString(), {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}, false},
        {"a link to another host", foreign.url().toString() + QStringLiteral("/v1/apps?cursor=D"),
         {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}, true},
        {"a link back to a page read", base + QStringLiteral("B"), {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")}, true},
    };
    ASCService service(server.url());
    for (const auto &c : cases) {
        // Cleared in each pass, so that requests() holds only this case's two requests.
        server.clear();
        servePages(server, "/v1/apps",
                   {{"", appPage({QStringLiteral("a1"), QStringLiteral("a2")}, base + QStringLiteral("B"))},
                    {"B", appPage({QStringLiteral("a3")}, c.lastLink)}});
        bool cut = !c.cut;
        const auto apps = awaitSync(service.listApps(testCredentials(), &cut));
        EXPECT_EQ(appIDs(apps), c.expected) << c.name;
        EXPECT_EQ(cut, c.cut) << c.name;
        // value(2) gives a default app when the list is shorter, so a missing page fails this
        // check instead of reading out of range.
        EXPECT_EQ(apps.value(2).name, QStringLiteral("App a3")) << c.name;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2) << c.name;
        EXPECT_EQ(requests[1].target, "/v1/apps?limit=200&cursor=B");
        EXPECT_EQ(requests[0].bearerToken(), requests[1].bearerToken());
    }
    EXPECT_EQ(foreign.count(), 0);

    // A server that invents a further page for ever is read up to the page limit.
    server.clear();
    // Each link is new, so the check for pages already read can't end this list; only the page
    // limit does.
    server.onHandler("GET", "/v1/apps", [&base](const FakeServer::Request &request) {
        const auto at = request.query.indexOf("cursor=");
        // Reads everything after "cursor=" as the number, which works because `base` puts the
        // cursor last. Cursor 3 gives app a3 and a link to cursor 4; with no cursor it starts at
        // 0.
        const auto n = at < 0 ? 0 : request.query.mid(at + 7).toInt();
        return FakeServer::json(appPage({QStringLiteral("a%1").arg(n)}, base + QString::number(n + 1)));
    });
    bool cut = false;
    const auto apps = awaitSync(service.listApps(testCredentials(), &cut));
    EXPECT_TRUE(cut);
    // Each page holds one app, so the number of apps and the number of requests both equal the
    // page limit.
    EXPECT_EQ(apps.size(), ASCService::appPageLimit);
    EXPECT_EQ(server.count(), ASCService::appPageLimit);
}
