#include "AdsTestSupport.h"

#include "platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

QByteArray decodePart(const QByteArray &part) { return QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding); }

const QByteArray campaignsBody = R"({"data":[
  {"id":1,"name":"Brand","status":"ENABLED","displayStatus":"RUNNING","dailyBudgetAmount":{"amount":"50.00","currency":"USD"},
   "countriesOrRegions":["US","GB"],"supplySources":["APPSTORE_SEARCH_RESULTS"],"budgetAmount":{"amount":"9","currency":"USD"}},
  {"id":2,"dailyBudgetAmount":{"amount":"lots","currency":"USD"}},
  {"id":3,"name":"Idle","status":null,"dailyBudgetAmount":{"currency":"EUR"}}]})";

}

TEST(SearchAdsClientSecret, VerifiesWithThePublicKeyAndCarriesExactlyItsClaims) {
    // 0.9 s past a whole second: iat is that second.
    const FixedClock clock(QDateTime::fromMSecsSinceEpoch(1'700'000'000'900, Qt::UTC));
    auto credentials = adsCredentials();
    credentials.keyID = QStringLiteral(" KEY/1");   // used as stored
    const QByteArray secret = SearchAdsService::makeClientSecret(credentials, QUrl("https://appleid.apple.com/auth/oauth2/token"), clock).toLatin1();

    EXPECT_TRUE(TestKeys::verifyJwtES256(adsKey().publicPem, secret));
    const auto parts = secret.split('.');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(decodePart(parts[0]), R"({"alg":"ES256","kid":" KEY/1"})");
    EXPECT_EQ(decodePart(parts[1]), R"({"aud":"https://appleid.apple.com","exp":1715551940,"iat":1700000000,)"
                                    R"("iss":"SEARCHADS.7ea77ea7-0000-4000-8000-000000000001","sub":"SEARCHADS.c1c1c1c1-0000-4000-8000-000000000001"})");
    EXPECT_EQ(decodePart(parts[2]).size(), 64);

    // Both key forms read, and the file `openssl ecparam -genkey -name prime256v1` writes (the curve's parameters first).
    for (const QByteArray &pem : {adsKey().pkcs8Pem, "-----BEGIN EC PARAMETERS-----\nBggqhkjOPQMBBw==\n-----END EC PARAMETERS-----\n" + adsKey().sec1Pem}) {
        credentials.privateKeyPEM = QString::fromLatin1(pem);
        EXPECT_TRUE(TestKeys::verifyJwtES256(adsKey().publicPem, SearchAdsService::makeClientSecret(credentials, QUrl("https://a.example/t")).toLatin1()));
    }
}

TEST(SearchAdsClientSecret, RefusesIncompleteCredentialsAndKeysThatAreNotP256) {
    struct Case { const char *name; SearchAdsCredentials credentials; SearchAdsError::Kind expected; };
    auto blankKeyID = adsCredentials();
    blankKeyID.keyID = QStringLiteral(" \n\t");
    auto noOrg = adsCredentials();
    noOrg.orgID.clear();
    auto notAKey = adsCredentials();
    notAKey.privateKeyPEM = QStringLiteral("-----BEGIN PRIVATE KEY-----\nnope\n-----END PRIVATE KEY-----\n");
    auto otherCurve = adsCredentials();
    otherCurve.privateKeyPEM = QString::fromLatin1(TestKeys::generateP384Pkcs8Pem());
    const Case cases[] = {{"blank key ID", blankKeyID, SearchAdsError::Kind::missingCredentials},
                          {"no org", noOrg, SearchAdsError::Kind::missingCredentials},
                          {"not a key", notAKey, SearchAdsError::Kind::invalidKey},
                          {"P-384", otherCurve, SearchAdsError::Kind::invalidKey}};
    for (const auto &c : cases) {
        try {
            SearchAdsService::makeClientSecret(c.credentials, QUrl("https://appleid.apple.com/auth/oauth2/token"));
            ADD_FAILURE() << c.name;
        } catch (const SearchAdsError &error) {
            EXPECT_EQ(error.kind(), c.expected) << c.name;
        }
    }
    EXPECT_EQ(SearchAdsError::invalidKey().description(), "Couldn't parse the Search Ads private key (.p8).");
    EXPECT_EQ(SearchAdsError::missingCredentials().description(), "Add your Apple Search Ads credentials first.");
}

TEST(SearchAdsToken, ExchangeSendsTheFourFieldsInOrderAndTheCacheLastsUntilSixtySecondsBeforeExpiry) {
    FakeSearchAds fake;
    fake.answerToken("token-1", 3600);
    FixedClock clock(QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    SearchAdsService service(fake.endpoints(), clock);
    EXPECT_EQ(awaitSync(service.accessToken(adsCredentials())), "token-1");

    ASSERT_EQ(fake.tokenExchanges(), 1);
    const auto request = fake.calls("/auth/oauth2/token").first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    const QList<QPair<QString, QString>> items = QUrlQuery(QString::fromLatin1(request.query)).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0], qMakePair(QStringLiteral("client_id"), QStringLiteral("SEARCHADS.c1c1c1c1-0000-4000-8000-000000000001")));
    EXPECT_EQ(items[1].first, "client_secret");
    EXPECT_TRUE(TestKeys::verifyJwtES256(adsKey().publicPem, items[1].second.toLatin1()));
    EXPECT_EQ(items[2], qMakePair(QStringLiteral("grant_type"), QStringLiteral("client_credentials")));
    EXPECT_EQ(items[3], qMakePair(QStringLiteral("scope"), QStringLiteral("searchadsorg")));

    // 61 s of life left: reused. 60 s: a new exchange.
    fake.answerToken("token-2", 3600);
    clock.advance(3600 - 61);
    EXPECT_EQ(awaitSync(service.accessToken(adsCredentials())), "token-1");
    EXPECT_EQ(fake.tokenExchanges(), 1);
    clock.advance(1);
    EXPECT_EQ(awaitSync(service.accessToken(adsCredentials())), "token-2");
    EXPECT_EQ(fake.tokenExchanges(), 2);
}

TEST(SearchAdsToken, IsReusedOnlyForTheCredentialsThatObtainedIt) {
    FakeSearchAds fake;
    SearchAdsService service(fake.endpoints());
    awaitSync(service.accessToken(adsCredentials()));

    auto otherOrg = adsCredentials();
    otherOrg.orgID = QStringLiteral("7");   // the org travels in a header, not in the token
    awaitSync(service.accessToken(otherOrg));
    EXPECT_EQ(fake.tokenExchanges(), 1);

    // A changed key is never taken as connected on the strength of the old token.
    auto brokenKey = adsCredentials();
    brokenKey.privateKeyPEM = QStringLiteral("not a key");
    EXPECT_EQ(adsErrorOf(service.testConnection(brokenKey)).kind(), SearchAdsError::Kind::invalidKey);
    EXPECT_EQ(fake.tokenExchanges(), 1);
}

TEST(SearchAdsToken, RefusalsAndMalformedAnswers) {
    struct Case { const char *name; FakeServer::Response answer; QString description; };
    const Case cases[] = {
        {"refused", FakeServer::json(R"({"error":"invalid_client"})", 401), R"(Auth failed: {"error":"invalid_client"})"},
        {"not UTF-8", FakeServer::text("\xff\xfe", 400), "Auth failed: ?"},
        {"no token_type", FakeServer::json(R"({"access_token":"t","expires_in":3600})"), "Couldn't read the Search Ads response: token_type is missing"},
        // A token no call could use is refused as the malformed answers are.
        {"empty token", FakeServer::json(R"({"access_token":"","token_type":"Bearer","expires_in":3600})"),
         "Couldn't read the Search Ads response: access_token is empty."},
        {"already expired", FakeServer::json(R"({"access_token":"","token_type":"Bearer","expires_in":0})"),
         "Couldn't read the Search Ads response: access_token is empty."},
        {"expired, with a token", FakeServer::json(R"({"access_token":"t","token_type":"Bearer","expires_in":0})"),
         "Couldn't read the Search Ads response: expires_in should be a positive number of seconds."},
        {"expired an hour ago", FakeServer::json(R"({"access_token":"t","token_type":"Bearer","expires_in":-3600})"),
         "Couldn't read the Search Ads response: expires_in should be a positive number of seconds."},
        // Whatever goes into the Authorization header must stay one header.
        {"token with a line break", FakeServer::json(R"({"access_token":"a\r\nX-Evil: 1","token_type":"Bearer","expires_in":3600})"),
         "Couldn't read the Search Ads response: access_token isn't a token."},
        {"token with a bare line feed", FakeServer::json(R"({"access_token":"a\nb","token_type":"Bearer","expires_in":3600})"),
         "Couldn't read the Search Ads response: access_token isn't a token."},
        {"white space only", FakeServer::json(R"({"access_token":" \t ","token_type":"Bearer","expires_in":3600})"),
         "Couldn't read the Search Ads response: access_token isn't a token."},
        {"token with a space", FakeServer::json(R"({"access_token":"a b","token_type":"Bearer","expires_in":3600})"),
         "Couldn't read the Search Ads response: access_token isn't a token."},
        {"token beyond ASCII", FakeServer::json(R"({"access_token":"t\u00e9","token_type":"Bearer","expires_in":3600})"),
         "Couldn't read the Search Ads response: access_token isn't a token."},
        {"another token type", FakeServer::json(R"({"access_token":"t","token_type":"MAC","expires_in":3600})"),
         "Couldn't read the Search Ads response: token_type should be \"Bearer\"."},
        {"empty token type", FakeServer::json(R"({"access_token":"t","token_type":"","expires_in":3600})"),
         "Couldn't read the Search Ads response: token_type should be \"Bearer\"."},
    };
    for (const auto &c : cases) {
        FakeSearchAds fake;
        fake.server.on("POST", "/auth/oauth2/token", c.answer);
        SearchAdsService service(fake.endpoints());
        const auto error = adsErrorOf(service.accessToken(adsCredentials()));
        if (QByteArray(c.name) == "no token_type") EXPECT_TRUE(error.description().contains("token_type")) << error.description().toStdString();
        else EXPECT_EQ(error.description(), c.description) << c.name;
        // A failed exchange caches nothing: the next call asks again.
        fake.answerToken("later", 3600);
        EXPECT_EQ(awaitSync(service.accessToken(adsCredentials())), "later") << c.name;
    }
}

// A token is bounded as every answer is: one longer than a request header may
// carry is refused with its reason and neither kept nor sent, and a token
// answer of a megabyte ends at the token service's answer limit.
TEST(SearchAdsToken, ATokenTooLongForAHeaderIsRefusedAndNeverKeptOrSent) {
    const QString tooLong = QStringLiteral("Couldn't read the Search Ads response: access_token is longer than %1 characters, "
                                           "more than a request may carry.").arg(SearchAdsDecoding::tokenLimit);
    struct Case {
        const char *name;
        qsizetype length;
        QString description;   // empty: taken
    };
    const Case cases[] = {
        {"a megabyte", 1 << 20, QStringLiteral("The answer is larger than 64 KB.")},
        {"one over the bound", SearchAdsDecoding::tokenLimit + 1, tooLong},
        {"at the bound", SearchAdsDecoding::tokenLimit, QString()},
    };
    for (const auto &c : cases) {
        FakeSearchAds fake;
        fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(campaignsBody));
        const QByteArray token(c.length, 'a');
        fake.answerToken(token, 3600);
        SearchAdsService service(fake.endpoints());
        if (c.description.isEmpty()) {
            awaitSync(service.campaigns(adsCredentials()));
            ASSERT_EQ(fake.calls("/api/v5/campaigns").size(), 1) << c.name;
            EXPECT_EQ(fake.calls("/api/v5/campaigns").first().header("Authorization"), "Bearer " + token) << c.name;
            continue;
        }
        EXPECT_EQ(adsErrorOf(service.campaigns(adsCredentials())).description(), c.description) << c.name;
        EXPECT_TRUE(fake.calls("/api/v5/campaigns").isEmpty()) << c.name;
        // Nothing was kept: the next call exchanges again and sends the new token.
        fake.answerToken("short", 3600);
        awaitSync(service.campaigns(adsCredentials()));
        EXPECT_EQ(fake.tokenExchanges(), 2) << c.name;
        ASSERT_EQ(fake.calls("/api/v5/campaigns").size(), 1) << c.name;
        EXPECT_EQ(fake.calls("/api/v5/campaigns").first().header("Authorization"), "Bearer short") << c.name;
    }
}

TEST(SearchAdsToken, TheTypeIsReadWithoutRegardToCase) {
    FakeSearchAds fake;
    fake.server.on("POST", "/auth/oauth2/token", FakeServer::json(R"({"access_token":"eyJ.a-b_c~+/=","token_type":"bearer","expires_in":3600})"));
    SearchAdsService service(fake.endpoints());
    EXPECT_EQ(awaitSync(service.accessToken(adsCredentials())), "eyJ.a-b_c~+/=");
}

TEST(SearchAdsApi, EveryCallSendsTheTokenAndTheOrgContextAndSharesOneExchange) {
    FakeSearchAds fake;
    fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(campaignsBody));
    fake.server.on("POST", "/api/v5/reports/campaigns", FakeServer::json(R"({"data":{"reportingDataResponse":{"row":[]}}})"));
    SearchAdsService service(fake.endpoints());
    auto credentials = adsCredentials();
    awaitSync(service.campaigns(credentials));
    credentials.orgID = QStringLiteral("777");
    awaitSync(service.campaignReports(credentials, QDate(2025, 6, 1), QDate(2025, 6, 30)));

    EXPECT_EQ(fake.tokenExchanges(), 1);
    const auto list = fake.calls("/api/v5/campaigns");
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].target, "/api/v5/campaigns?limit=200");
    EXPECT_EQ(list[0].header("Authorization"), "Bearer token-1");
    EXPECT_EQ(list[0].header("X-AP-Context"), "orgId=42");
    const auto report = fake.calls("/api/v5/reports/campaigns").value(0);
    EXPECT_EQ(report.header("X-AP-Context"), "orgId=777");
    EXPECT_EQ(report.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(report.header("Content-Type"), "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(report.body).object(),
              QJsonDocument::fromJson(R"({"startTime":"2025-06-01","endTime":"2025-06-30",
                  "selector":{"orderBy":[{"field":"campaignId","sortOrder":"ASCENDING"}],"pagination":{"offset":0,"limit":1000}},
                  "groupBy":[],"timeZone":"UTC","returnRowTotals":true,"returnGrandTotals":false,
                  "returnRecordsWithNoMetrics":true})").object());
}

TEST(SearchAdsApi, AnOrgIDWithALineBreakIsRefusedBeforeAnythingReachesTheApi) {
    FakeSearchAds fake;
    SearchAdsService service(fake.endpoints());
    auto credentials = adsCredentials();
    credentials.orgID = QStringLiteral("42\r\nX-Evil: 1");
    EXPECT_EQ(adsErrorOf(service.campaigns(credentials)).kind(), SearchAdsError::Kind::invalidOrgID);
    EXPECT_TRUE(fake.calls("/api/v5/campaigns").isEmpty());
}

TEST(SearchAdsApi, HttpFailuresCarryTheStatusAndAtMost400CharactersOfTheBody) {
    struct Case { const char *name; FakeServer::Response answer; QString description; };
    const QByteArray long1000(1000, 'x');
    const Case cases[] = {
        {"500 long", FakeServer::text(long1000, 500), QStringLiteral("Search Ads HTTP 500.\n") + QString(400, QLatin1Char('x'))},
        {"404 not UTF-8", FakeServer::text("\xff\xfe\xfd", 404), QStringLiteral("Search Ads HTTP 404.\n")},
        {"401", FakeServer::json(R"({"error":"expired"})", 401), QStringLiteral("Search Ads HTTP 401.\n{\"error\":\"expired\"}")},
    };
    for (const auto &c : cases) {
        FakeSearchAds fake;
        fake.server.on("GET", "/api/v5/campaigns", c.answer);
        SearchAdsService service(fake.endpoints());
        EXPECT_EQ(adsErrorOf(service.campaigns(adsCredentials())).description(), c.description) << c.name;
        // A 401 leaves the token in place.
        fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(R"({"data":[]})"));
        awaitSync(service.campaigns(adsCredentials()));
        EXPECT_EQ(fake.tokenExchanges(), 1) << c.name;
    }
}

TEST(SearchAdsApi, TransportFailuresAreErrorsWithTheirOwnText) {
    SearchAdsService service({QUrl("http://127.0.0.1:1/api/v5"), QUrl("http://127.0.0.1:1/auth/oauth2/token")});
    const auto error = adsErrorOf(service.campaigns(adsCredentials()));
    EXPECT_EQ(error.kind(), SearchAdsError::Kind::transport);
    // Which service, then the network's own reason, as App Store Connect's failures read.
    EXPECT_TRUE(error.description().startsWith(QStringLiteral("Couldn't reach Search Ads.\n"))) << error.description().toStdString();
    EXPECT_GT(error.description().size(), QStringLiteral("Couldn't reach Search Ads.\n").size());
    EXPECT_FALSE(error.description().contains(QLatin1String("client_secret")));
}

// A peer that trickles its answer a byte at a time is given up at the
// deadline, and one that sends far more than an answer holds is cut off at
// the size limit; the token service and the API alike. (Limits made small.)
TEST(SearchAdsApi, EveryCallEndsAtItsDeadlineAndItsSizeLimit) {
    using namespace std::chrono_literals;
    FakeServer::Response trickling = FakeServer::json(R"({"data":[)" + QByteArray(400, ' ') + "]}");
    trickling.trickle = 10ms;   // each byte resets the idle timeout; only the deadline ends this
    const FakeServer::Response flood = FakeServer::json(R"({"data":[)" + QByteArray(1024 * 1024, ' ') + "]}");
    const FakeServer::Response floodToken =
        FakeServer::json(R"({"access_token":"t","token_type":"Bearer","expires_in":3600,"x":")" + QByteArray(1024 * 1024, 'x') + R"("})");
    struct Case {
        const char *name;
        std::function<void(FakeSearchAds &)> serve;
        std::function<QCoro::Task<>(SearchAdsService &)> call;
        QString description;
    };
    const auto campaigns = [](SearchAdsService &service) -> QCoro::Task<> { co_await service.campaigns(adsCredentials()); };
    const auto reports = [](SearchAdsService &service) -> QCoro::Task<> {
        co_await service.campaignReports(adsCredentials(), QDate(2025, 6, 1), QDate(2025, 6, 30));
    };
    const QString late = QStringLiteral("The Search Ads request timed out.");
    const QString large = QStringLiteral("The answer is larger than 64 KB.");
    const Case cases[] = {
        {"campaigns trickle", [&](FakeSearchAds &f) { f.server.on("GET", "/api/v5/campaigns", trickling); }, campaigns, late},
        {"report trickles", [&](FakeSearchAds &f) { f.server.on("POST", "/api/v5/reports/campaigns", trickling); }, reports, late},
        {"token trickles", [&](FakeSearchAds &f) { f.server.on("POST", "/auth/oauth2/token", trickling); }, campaigns, late},
        {"campaigns flood", [&](FakeSearchAds &f) { f.server.on("GET", "/api/v5/campaigns", flood); }, campaigns, large},
        {"report floods", [&](FakeSearchAds &f) { f.server.on("POST", "/api/v5/reports/campaigns", flood); }, reports, large},
        {"token floods", [&](FakeSearchAds &f) { f.server.on("POST", "/auth/oauth2/token", floodToken); }, campaigns, large},
    };
    for (const auto &c : cases) {
        FakeSearchAds fake;
        c.serve(fake);
        SearchAdsService service(fake.endpoints());
        // One bound at a time: a short deadline with room for any answer, or a small answer with time to spare.
        const bool trickles = c.description == late;
        service.setLimits({trickles ? 300ms : 120s, trickles ? SearchAdsService::answerLimit : 64 * 1024});
        const auto error = adsErrorOf(c.call(service));
        EXPECT_EQ(error.kind(), SearchAdsError::Kind::transport) << c.name;
        EXPECT_EQ(error.description(), c.description) << c.name;
    }
    // Unless a test shortens them, every call has both bounds (zero would mean none).
    const SearchAdsService plain;
    EXPECT_GT(plain.limits().deadline.count(), 0);
    EXPECT_GT(plain.limits().answerBytes, 0);
}

TEST(SearchAdsApi, CampaignsDecodeWithTheirDefaults) {
    FakeSearchAds fake;
    fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(campaignsBody));
    SearchAdsService service(fake.endpoints());
    const auto campaigns = awaitSync(service.campaigns(adsCredentials()));
    ASSERT_EQ(campaigns.size(), 3);
    EXPECT_EQ(campaigns[0], (SearchAdsCampaign{1, "Brand", "ENABLED", "RUNNING", 50.0, QStringLiteral("USD"), {"US", "GB"}, {"APPSTORE_SEARCH_RESULTS"}}));
    EXPECT_EQ(campaigns[1], (SearchAdsCampaign{2, "Untitled", "\u2014", "\u2014", std::nullopt, QStringLiteral("USD"), {}, {}}));
    EXPECT_EQ(campaigns[2].status, "\u2014");
    EXPECT_EQ(campaigns[2].budgetCurrency, "EUR");
    EXPECT_FALSE(campaigns[2].dailyBudgetAmount);

    const std::pair<QByteArray, bool> answers[] = {
        {R"({"data":[]})", true},
        {R"({})", false},                                                   // no data
        {R"({"data":[{"name":"no id"}]})", false},                          // no id
        {R"({"data":[{"id":1,"dailyBudgetAmount":{"amount":50}}]})", false},   // an amount as a number
        {R"({"data":[{"id":1,"countriesOrRegions":["US",3]}]})", false},
        {"[1,2", false},
    };
    for (const auto &[body, decodes] : answers) {
        fake.server.on("GET", "/api/v5/campaigns", FakeServer::json(body));
        if (decodes) EXPECT_TRUE(awaitSync(service.campaigns(adsCredentials())).isEmpty());
        else EXPECT_EQ(adsErrorOf(service.campaigns(adsCredentials())).kind(), SearchAdsError::Kind::parseFailed) << body.constData();
    }
}

TEST(SearchAdsApi, ReportRowsReadTodaysMetricNamesAndBothEnvelopes) {
    const QByteArray rows = R"({"row":[
        {"metadata":{"campaignId":1,"campaignName":"Brand"},
         "total":{"impressions":1000,"taps":50,"tapInstalls":10,"tapNewDownloads":8,"tapRedownloads":2,"ttr":0.05,
                  "tapInstallRate":0.2,"localSpend":{"amount":"12.5","currency":"EUR"},"avgCPT":{"amount":"0.25","currency":"EUR"},
                  "tapInstallCPI":{"amount":"1.25","currency":"EUR"}}},
        {"metadata":{"campaignId":2},"total":{"installs":3,"conversionRate":0.5,"avgCPA":{"amount":"2","currency":"USD"},
                  "localSpend":{"amount":"garbage"}}},
        {"metadata":{}}]})";
    for (const QByteArray &body : {QByteArray(R"({"data":{"reportingDataResponse":)") + rows + "}}",
                                   QByteArray(R"({"reportingDataResponse":)") + rows + "}"}) {
        const auto reports = SearchAdsDecoding::campaignReports(body);
        ASSERT_EQ(reports.size(), 3);
        EXPECT_EQ(reports[0], (SearchAdsCampaignReport{1, "Brand", 1000, 50, 10, 8, 2, 12.5, QStringLiteral("EUR"), 0.25, 1.25, 0.05, 0.2}));
        EXPECT_EQ(reports[1], (SearchAdsCampaignReport{2, "\u2014", 0, 0, 3, 0, 0, 0.0, std::nullopt, 0.0, 2.0, 0.0, 0.5}));
        SearchAdsCampaignReport empty;
        empty.campaignName = QStringLiteral("\u2014");
        EXPECT_EQ(reports[2], empty);
    }
    EXPECT_TRUE(SearchAdsDecoding::campaignReports(R"({"data":{"reportingDataResponse":{"row":[]}}})").isEmpty());
    EXPECT_THROW(SearchAdsDecoding::campaignReports(R"({"data":{}})"), SearchAdsError);
}

TEST(SearchAdsApi, AmountsReadWholeInTheCLocaleAndFinite) {
    const std::pair<const char *, std::optional<double>> cases[] = {
        {"50.00", 50.0}, {"12.5", 12.5}, {"-3", -3.0}, {"+2.5", 2.5}, {"1e3", 1000.0}, {".5", 0.5},
        {"", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt}, {"5x", std::nullopt}, {"1,5", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"1e400", std::nullopt}, {"+-1", std::nullopt}, {"++1", std::nullopt}, {"\u0665", std::nullopt}};
    for (const auto &[text, expected] : cases) EXPECT_EQ(SearchAdsDecoding::amount(QString::fromUtf8(text)), expected) << text;
}

TEST(SearchAdsConnection, NamesTheOrganisationOfTheOrgID) {
    FakeSearchAds fake;
    SearchAdsService service(fake.endpoints());
    struct Case { const char *acls; const char *orgID; QString expected; };
    const Case cases[] = {
        {R"({"data":[{"orgId":1,"orgName":"First"},{"orgId":42,"orgName":"Second"}]})", "42", "Connected to \u201CSecond\u201D."},
        {R"({"data":[{"orgId":1,"orgName":"First"},{"orgId":42,"orgName":"Second"}]})", "7", "Connected to \u201CFirst\u201D."},
        {R"({"data":[{"orgId":42,"orgName":"","displayName":"Shown"}]})", "42", "Connected to \u201CShown\u201D."},
        {R"({"data":[]})", "123", "Connected to \u201COrg 123\u201D."},
        {R"({"data":{"orgId":"42","orgName":"Single","parentOrgId":"9"}})", "42", "Connected to \u201CSingle\u201D."},
        {R"({"data":[{"orgId":1,"orgName":"Numbered"},{"orgName":"No id"}]})", "abc", "Connected to \u201CNo id\u201D."},
    };
    for (const auto &c : cases) {
        fake.server.on("GET", "/api/v5/acls", FakeServer::json(c.acls));
        auto credentials = adsCredentials();
        credentials.orgID = QString::fromLatin1(c.orgID);
        EXPECT_EQ(awaitSync(service.testConnection(credentials)), c.expected) << c.acls;
    }
    EXPECT_EQ(fake.calls("/api/v5/acls").first().header("X-AP-Context"), "orgId=42");
}
