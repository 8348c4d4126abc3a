// The request pattern every operation shares, end to end through listApps.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "platform/Http.h"

#include <QJsonDocument>

using namespace std::chrono_literals;

// The three apps cover a full answer, empty attributes and a name that is null. Null is treated
// like a missing member: the name falls back to "Untitled" and the other texts to an em dash,
// while a value that is there, such as the sku S3, is kept.
TEST(RequestPattern, ListAppsSendsASignedGetAndMapsMissingAttributesToPlaceholders) {
    AscFakeServer server;
    server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[
        {"type":"apps","id":"1","attributes":{"name":"Focus","bundleId":"com.x.focus","sku":"F1","primaryLocale":"en-US"}},
        {"type":"apps","id":"2","attributes":{}},
        {"type":"apps","id":"3","attributes":{"name":null,"sku":"S3"}}],
        "links":{"self":"x"},"meta":{"paging":{"total":3}}})"));
    ASCService service(server.url());

    const auto apps = awaitSync(service.listApps(testCredentials()));

    const QString dash = QStringLiteral("\u2014");
    const QList<ASCApp> expected{
        {QStringLiteral("1"), QStringLiteral("Focus"), QStringLiteral("com.x.focus"), QStringLiteral("F1"), QStringLiteral("en-US")},
        {QStringLiteral("2"), QStringLiteral("Untitled"), dash, dash, dash},
        {QStringLiteral("3"), QStringLiteral("Untitled"), dash, QStringLiteral("S3"), dash},
    };
    EXPECT_EQ(apps, expected);
    // The answer's links hold self but no next, so a single request has to be enough; one more
    // would mean that self was followed as if it were another page.
    ASSERT_EQ(server.count(), 1);
    const auto request = server.last();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/apps?limit=200");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    // The signature is checked with the public half of the test key, so a token that merely looks
    // like a JWT doesn't pass. The issuer claim then ties it to the credentials passed in.
    EXPECT_TRUE(TestKeys::verifyJwtES256(testKey().publicPem, request.bearerToken()));
    EXPECT_EQ(tokenClaims(request.bearerToken()).value(QStringLiteral("iss")).toString(), testCredentials().issuerID);

    // Registering the same method and path again replaces the earlier answer, which the loops over
    // cases below rely on too. No apps is a valid result, not an error.
    server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[]})"));
    EXPECT_TRUE(awaitSync(service.listApps(testCredentials())).isEmpty());
}

// An answer outside 200–299 reads as a sentence with the status and its reason,
// the codes App Store Connect gave, then the titles and details of its errors:
// never the markup or JSON of the body, which excerpt() keeps for the code.
TEST(RequestPattern, AFailedAnswerSaysItsStatusAndWhatItsErrorsSayNeverItsMarkup) {
    // Both are one character to a reader but several UTF-16 units: the flag takes four, the e with
    // its combining accent two. They show whether the excerpt is cut between whole characters.
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const QString accented = QStringLiteral("e\u0301");
    QString thousand;
    // Each round adds two visible characters, so 500 rounds make 1000 and the 200 below make 400.
    // In UTF-16 units those 400 take 800 (100 × 3 + 100 × 5), so a cut after 400 units would keep
    // only half of what is expected.
    for (int i = 0; i < 500; ++i) thousand += (i % 2 ? flag : accented) + QLatin1Char('x');
    QString firstFourHundred;
    for (int i = 0; i < 200; ++i) firstFourHundred += (i % 2 ? flag : accented) + QLatin1Char('x');
    const QByteArray html = "<html><head><title>502 Bad Gateway</title></head><body><center><h1>502 Bad Gateway</h1></center></body></html>";

    // An empty excerpt means that the row doesn't check it, not that the excerpt should be empty.
    struct Case { const char *name; int status; QByteArray body; QString description; QString excerpt; };
    // The rows pin how the sentence is put together. A title is dropped when the detail starts
    // with it, a code shared by two errors is said once, line breaks inside a text become spaces,
    // and a full stop is added where one is missing. A terminal escape goes as a whole, its
    // printable "[31m" included. A body that isn't UTF-8 has "(no body)" as its excerpt.
    const Case cases[] = {
        {"title and detail", 409,
         R"({"errors":[{"id":"e1","status":"409","code":"ENTITY_ERROR.ATTRIBUTE.INVALID","title":"An attribute value is invalid.",)"
         R"("detail":"The version string '1.0' is\nnot valid"}]})",
         QStringLiteral("App Store Connect answered HTTP 409 (Conflict) with the code ENTITY_ERROR.ATTRIBUTE.INVALID.\n"
                        "An attribute value is invalid. The version string '1.0' is not valid."), {}},
        {"a detail that repeats its title, and a second error", 403,
         R"({"errors":[{"code":"FORBIDDEN_ERROR","title":"Not allowed","detail":"Not allowed for this key."},)"
         R"({"code":"FORBIDDEN_ERROR","detail":"The key lacks the Admin role"}]})",
         QStringLiteral("App Store Connect answered HTTP 403 (Forbidden) with the code FORBIDDEN_ERROR.\nNot allowed for this key.\n"
                        "The key lacks the Admin role."), {}},
        {"status and code only", 500, R"({"errors": [{"status": "500", "code": "UNEXPECTED_ERROR"}]})",
         QStringLiteral("App Store Connect answered HTTP 500 (Internal Server Error) with the code UNEXPECTED_ERROR."), {}},
        {"an error without a code", 404, R"({"errors":[{"status":"404"}]})", QStringLiteral("App Store Connect answered HTTP 404 (Not Found)."), {}},
        {"an HTML page", 502, html, QStringLiteral("App Store Connect answered HTTP 502 (Bad Gateway)."), QString::fromLatin1(html)},
        {"empty", 401, QByteArray(), QStringLiteral("App Store Connect answered HTTP 401 (Unauthorized)."), {}},
        {"not UTF-8", 500, QByteArray("\xff\xfe\xfd oops", 8), QStringLiteral("App Store Connect answered HTTP 500 (Internal Server Error)."),
         QStringLiteral("(no body)")},
        {"long garbage", 400, thousand.toUtf8(), QStringLiteral("App Store Connect answered HTTP 400 (Bad Request)."), firstFourHundred},
        {"JSON of another shape", 503, R"({"message":"<b>down</b>","errors":"none"})",
         QStringLiteral("App Store Connect answered HTTP 503 (Service Unavailable)."), {}},
        {"control and direction marks in a title", 400, "{\"errors\":[{\"title\":\"Bad\\u0007 \\u202Ename\\r\\n\\tgiven\"}]}",
         QStringLiteral("App Store Connect answered HTTP 400 (Bad Request).\nBad name given."), {}},
        {"terminal escapes in a detail", 400, "{\"errors\":[{\"detail\":\"Bad \\u001b[31mthing\\u001b[0m happened\"}]}",
         QStringLiteral("App Store Connect answered HTTP 400 (Bad Request).\nBad thing happened."), {}},
        {"a code that isn't one", 400, R"({"errors":[{"code":"<script>x</script>"}]})", QStringLiteral("App Store Connect answered HTTP 400 (Bad Request)."), {}},
        {"a status without a known reason", 599, "many", QStringLiteral("App Store Connect answered HTTP 599."), QStringLiteral("many")},
    };
    AscFakeServer server;
    ASCService service(server.url());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/v1/apps", FakeServer::text(c.body, c.status));
        const auto error = expectASCError(service.listApps(testCredentials()));
        EXPECT_EQ(error.kind(), ASCError::Kind::http);
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.description(), c.description);
        if (!c.excerpt.isEmpty()) {
            EXPECT_EQ(error.excerpt(), c.excerpt);
        }
    }
    // Many errors: three are said, and how many more there are.
    QByteArray many = R"({"errors":[)";
    // The comma goes before each error except the first, so that the list stays valid JSON. None
    // of the five has a code, so the first line of the description ends after the reason.
    for (int i = 1; i <= 5; ++i) many += (i > 1 ? "," : "") + QByteArray(R"({"title":"Problem )") + QByteArray::number(i) + R"("})";
    server.on("GET", "/v1/apps", FakeServer::text(many + "]}", 422));
    EXPECT_EQ(expectASCError(service.listApps(testCredentials())).description(),
              QStringLiteral("App Store Connect answered HTTP 422 (Unprocessable Content).\nProblem 1.\nProblem 2.\nProblem 3.\nAnd 2 more."));
}

TEST(RequestPattern, RedirectsAreAnswersNotFollowedSoTheTokenStaysHome) {
    AscFakeServer server;
    FakeServer elsewhere;
    FakeServer::Response redirect = FakeServer::text("", 302);
    // The target is a live server and the same path, so a client that followed the redirect would
    // reach it and be counted there, with the risk of handing over its bearer token.
    redirect.headers.append({"Location", elsewhere.url().toString().toUtf8() + "/v1/apps?limit=200"});
    server.on("GET", "/v1/apps", redirect);
    ASCService service(server.url());
    const auto error = expectASCError(service.listApps(testCredentials()));
    EXPECT_EQ(error.status(), 302);
    EXPECT_EQ(elsewhere.count(), 0);

    // A 304 carries no Location and no body, yet it is reported as an error with its status like
    // any other answer outside 200–299, not as an empty list.
    FakeServer::Response notModified = FakeServer::text("", 304);
    server.on("GET", "/v1/apps", notModified);
    EXPECT_EQ(expectASCError(service.listApps(testCredentials())).status(), 304);
}

TEST(RequestPattern, IncompleteCredentialsOrABadKeySendNothing) {
    AscFakeServer server;
    ASCService service(server.url());
    auto incomplete = testCredentials();
    // Only white space counts as missing, so a stray line break pasted into the field is caught
    // before a token is made.
    incomplete.issuerID = QStringLiteral(" \n");
    EXPECT_EQ(expectASCError(service.listApps(incomplete)).kind(), ASCError::Kind::missingCredentials);
    auto badKey = testCredentials();
    // This key text can't be read as a private key, so signing fails, and with it the operation,
    // before a request exists. The count of 0 at the end covers both calls.
    badKey.privateKeyPEM = QStringLiteral("MIGTAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBHkwdwIBAQQg");
    EXPECT_EQ(expectASCError(service.listApps(badKey)).kind(), ASCError::Kind::invalidKey);
    EXPECT_EQ(server.count(), 0);
}

TEST(RequestPattern, TransportFailuresAndTimeOutsAreErrorsOfTheirOwn) {
    // The server is destroyed at the end of the block, which leaves an address where nothing
    // listens any more. Connecting to it is refused at once, so this half needs no time limit.
    QUrl closed;
    {
        FakeServer gone;
        closed = gone.url();
    }
    ASCService unreachable(closed);
    const auto refused = expectASCError(unreachable.listApps(testCredentials()));
    EXPECT_EQ(refused.kind(), ASCError::Kind::transport);
    // What failed first, then the reason.
    EXPECT_TRUE(refused.description().startsWith(QStringLiteral("Couldn't reach App Store Connect.\n"))) << refused.description().toStdString();
    EXPECT_TRUE(refused.description().contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << refused.description().toStdString();

    AscFakeServer server;
    FakeServer::Response slow = FakeServer::json(R"({"data":[]})");
    slow.delay = 1500ms;
    server.on("GET", "/v1/apps", slow);
    ASCService service(server.url());
    // The request is built by hand because the listApps calls here pass no deadline. The answer
    // would come after 1500 ms, well past the 200 ms allowed, so the deadline decides the outcome
    // and not a race.
    ASCService::Request request;
    request.url = service.endpoint(QStringLiteral("/v1/apps?limit=200"));
    request.token = ASCService::makeJWT(testCredentials());
    request.deadline = 200ms;   // the whole exchange, however steadily bytes arrive
    const auto late = expectASCError(service.send(request));
    EXPECT_EQ(late.kind(), ASCError::Kind::transport);
    // Both failures are of the kind transport; timedOut() is what tells a late answer from an
    // unreachable server.
    EXPECT_TRUE(late.timedOut());
    EXPECT_EQ(late.description(), QStringLiteral("App Store Connect didn't answer in time."));
}

TEST(RequestPattern, TwoOperationsOnOneClientRunTogetherEachWithItsOwnToken) {
    AscFakeServer server;
    FakeServer::Response slow = FakeServer::json(R"({"data":[{"id":"1","attributes":{"name":"A"}}]})");
    slow.delay = 100ms;
    server.on("GET", "/v1/apps", slow);
    ASCService service(server.url());
    // Both operations are started before either is awaited, and the delay of 100 ms is there to
    // keep the first under way while the second goes out.
    auto first = service.listApps(testCredentials());
    auto second = service.listApps(testCredentials());
    EXPECT_EQ(awaitSync(std::move(first)).size(), 1);
    EXPECT_EQ(awaitSync(std::move(second)).size(), 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // The credentials are the same for both, so equal tokens would mean that one operation had
    // reused the token of the other.
    EXPECT_NE(requests[0].bearerToken(), requests[1].bearerToken());
}

TEST(RequestPattern, IdentifiersArePercentEncodedPerSegmentAndUnusableOnesAreRefused) {
    FakeServer server;   // not App Store Connect: these paths are deliberately odd
    server.setFallback([](const FakeServer::Request &) { return FakeServer::json(R"({"data":[]})"); });
    ASCService service(server.url());
    // A slash, question mark or hash in an identifier must stay inside its path segment: a/b
    // becomes a%2Fb, not two segments. In the query below, & and = are encoded as well, so the
    // identifier can't add a limit of its own beside the limit=5 that comes from the argument.
    awaitSync(service.fetchAppInfos(QStringLiteral("a/b c?d#e"), testCredentials()));
    EXPECT_EQ(server.last().target, "/v1/apps/a%2Fb%20c%3Fd%23e/appInfos?limit=10");
    awaitSync(service.fetchBuilds(QStringLiteral("1&limit=1"), testCredentials(), 5));
    EXPECT_EQ(server.last().target,
              "/v1/builds?filter[app]=1%26limit%3D1&limit=5&sort=-uploadedDate&include=preReleaseVersion,betaAppReviewSubmission");

    // Clearing drops the two requests above, so that the count at the end speaks only of the
    // refused deletions.
    server.clear();
    // Encoding can't help with these. An empty segment would leave the path of the whole
    // collection, and "." and ".." are dot segments, which URL handling may resolve to a parent
    // path, so a deletion could be aimed at something else.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        const auto error = expectASCError(service.deleteBetaTester(WriteClaim{}, id, testCredentials()));
        EXPECT_EQ(error.kind(), ASCError::Kind::invalidRequest);
    }
    EXPECT_EQ(server.count(), 0);
}

TEST(RequestPattern, AnAnswerThatDoesNotDecodeIsAnUnparsableResponseNamingTheMember) {
    struct Case { QByteArray body; QString detail; };
    // The checks run from the outside in and stop at the first member that doesn't fit: where id
    // and attributes are both numbers, id is named. Indexes count from 0, so data[1] is the second
    // app. A missing attributes object is an error, whereas members missing inside it get
    // placeholders, as the first test shows.
    const Case cases[] = {
        {"<html>busy</html>", QStringLiteral("The body is not JSON")},
        {"[1,2]", QStringLiteral("The body is not a JSON object.")},
        {R"({"meta":{}})", QStringLiteral("data is missing.")},
        {R"({"data":null})", QStringLiteral("data is null.")},
        {R"({"data":{"id":"1"}})", QStringLiteral("data should be an array but is an object.")},
        {R"({"data":[{"id":"1","attributes":{}},{"id":"2"}]})", QStringLiteral("data[1].attributes is missing.")},
        {R"({"data":[{"id":7,"attributes":7}]})", QStringLiteral("data[0].id should be a string but is a number.")},
        {R"({"data":[{"id":"1","attributes":{"sku":12}}]})", QStringLiteral("data[0].attributes.sku should be a string but is a number.")},
        {R"({"data":["1"]})", QStringLiteral("data[0] should be an object but is a string.")},
    };
    AscFakeServer server;
    ASCService service(server.url());
    for (const auto &c : cases) {
        server.on("GET", "/v1/apps", FakeServer::json(c.body));
        const auto error = expectASCError(service.listApps(testCredentials()));
        EXPECT_EQ(error.kind(), ASCError::Kind::parseFailed) << c.body.constData();
        EXPECT_TRUE(error.description().startsWith(QStringLiteral("Couldn't parse the App Store Connect response.\n")));
        // Only the start is compared, since the parser's own reason may follow "The body is not
        // JSON".
        EXPECT_TRUE(error.detail().startsWith(c.detail)) << error.detail().toStdString();
    }
}
