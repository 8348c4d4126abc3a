/*
 * Checks how a bundle identifier is turned into a store link, price and currency on a stored site,
 * with a local fake server answering the requests. The fixture stores one site with a typed link
 * and selects it in a model. Most tests set the identifier through the model, wait for the lookup,
 * flush the model's pending edits and read the site back from the store. Status text and stored
 * values are checked separately, because a failed lookup has to change the first and leave the
 * second alone. The timeout test drives the lookup class directly to give it a short deadline.
 */
#include "SiteStudioFixture.h"

#include "site/AppStoreLinkLookup.h"
#include "support/AwaitSync.h"
#include "support/FakeServer.h"
#include "support/Patience.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// The store link lookup against a fake lookup host: the request, the texts of
// every outcome and what it stores.
struct AppStoreLinkLookupTest : SiteStudioFixture {
    // Declared before the model, so it is destroyed after it and the model never outlives the host
    // it talks to.
    FakeServer lookupHost;
    std::unique_ptr<SiteStudioModel> model;
    SiteProject site;

    // The order counts: the base class prepares the store, the site goes into it, and only then
    // can a model built on that store select the site. insert() gives back something false when it
    // succeeded.
    void SetUp() override {
        SiteStudioFixture::SetUp();
        site = SiteProject::create(QStringLiteral("Tide"));
        site.appStoreURL = QStringLiteral("https://typed.example/app");
        ASSERT_FALSE(store.insert(site));
        model = std::make_unique<SiteStudioModel>(store, options({}, lookupHost.url()));
        model->setSelectedID(site.id);
    }
    // The identifier is set as an edit on the model and the lookup follows without a flush, so it
    // has to work with the value just entered.
    void lookUp(const QString &bundleId) {
        model->setField(&SiteProject::bundleIDForLookup, bundleId);
        QCoro::waitFor(model->lookupAppStoreURL(site.id));
    }
    // Edits reach the store with a delay, so they are flushed first; without that the fetch could
    // return the link from before the lookup.
    QString storedLink() {
        model->edits().flush();
        return store.fetch<SiteProject>(site.id)->appStoreURL;
    }
};

TEST_F(AppStoreLinkLookupTest, OutcomeTexts) {
    // One row per answer of the service. An empty status means that only the beginning of the text
    // is compared, and price or currency left out means that the site must have none afterwards.
    struct Case {
        const char *name;
        FakeServer::Response answer;
        QString status;
        QString link;
        std::optional<QString> price = {};      // what the site keeps afterwards
        std::optional<QString> currency = {};
    };
    const QString typed = QStringLiteral("https://typed.example/app");
    const QString found = QStringLiteral("https://apps.example/app/id42");
    // Both values are pasted into the JSON as they are, so the caller supplies the quotes:
    // R"("USD")" is a text, while 840 is a number and must be refused as a currency.
    const auto withPrice = [](const char *price, const char *currency) {
        return FakeServer::json(QByteArray(R"({"results":[{"trackViewUrl":"https://apps.example/app/id42","price":)") + price +
                                R"(,"currency":)" + currency + "}]}");
    };
    const QString foundText = "Found: " + found;
    // A price the site already has. It tells the two kinds of failure apart: an unusable price
    // removes it, a failed lookup keeps it.
    const auto earlier = std::optional(QStringLiteral("1.49"));
    const auto earlierCurrency = std::optional(QStringLiteral("GBP"));
    // Prices are kept as text, rounded to two decimals and without trailing zeros: 0.999 becomes
    // "1" and 1055.0 becomes "1055". An amount of 0 is a real price and is stored as "0". Only the
    // first result counts: if it has no link, the second isn't tried.
    const QList<Case> cases = {
        {"first result wins, other keys ignored",
         FakeServer::json(R"({"resultCount":2,"results":[{"trackViewUrl":"https://apps.example/app/id42","x":1,"price":2.99,"currency":"USD"},{"trackViewUrl":"https://second","price":5,"currency":"EUR"}]})"),
         foundText, found, QStringLiteral("2.99"), QStringLiteral("USD")},
        {"free", withPrice("0", R"("USD")"), foundText, found, QStringLiteral("0"), QStringLiteral("USD")},
        {"whole amount, more decimals", withPrice("1055.0", R"("JPY")"), foundText, found, QStringLiteral("1055"), QStringLiteral("JPY")},
        {"rounded to cents", withPrice("0.999", R"("EUR")"), foundText, found, QStringLiteral("1"), QStringLiteral("EUR")},
        {"largest amount kept", withPrice("1e9", R"("IDR")"), foundText, found, QStringLiteral("1000000000"), QStringLiteral("IDR")},
        // A price that makes no sense is unknown; the link still counts and the old price goes.
        {"huge amount", withPrice("1e300", R"("USD")"), foundText, found},
        {"negative amount", withPrice("-1", R"("USD")"), foundText, found},
        {"amount as text", withPrice(R"("2.99")", R"("USD")"), foundText, found},
        {"amount without currency", FakeServer::json(R"({"results":[{"trackViewUrl":"https://apps.example/app/id42","price":2.99}]})"), foundText, found},
        {"currency not a code", withPrice("2.99", R"("US$<b>")"), foundText, found},
        {"currency in lower case", withPrice("2.99", R"("usd")"), foundText, found},
        {"currency as a number", withPrice("2.99", "840"), foundText, found},
        // Nothing found or a failed lookup leave link and price as they were.
        {"empty results", FakeServer::json(R"({"results":[]})"), "No app found for bundle id com.example.tide.", typed, earlier, earlierCurrency},
        {"first without a link", FakeServer::json(R"({"results":[{"trackName":"x","price":3,"currency":"USD"},{"trackViewUrl":"https://second"}]})"),
         "No app found for bundle id com.example.tide.", typed, earlier, earlierCurrency},
        {"null link", FakeServer::json(R"({"results":[{"trackViewUrl":null}]})"), "No app found for bundle id com.example.tide.", typed, earlier, earlierCurrency},
        {"error page", FakeServer::text("<html>Bad gateway</html>", 502, "text/html"), {}, typed, earlier, earlierCurrency},
        {"no results key", FakeServer::json(R"({"errorMessage":"x"})"), "Lookup failed: The answer has no \u201cresults\u201d list.", typed, earlier, earlierCurrency},
        {"a link that is no web address", FakeServer::json(R"j({"results":[{"trackViewUrl":"javascript:alert(1)","price":1,"currency":"USD"}]})j"),
         "Lookup failed: The store link in the answer isn't a web address.", typed, earlier, earlierCurrency},
        {"results of another type", FakeServer::json(R"({"results":{}})"), "Lookup failed: The answer has no \u201cresults\u201d list.", typed, earlier, earlierCurrency},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts link, price and currency back before each row, as the row before may have replaced
        // or removed them.
        model->setField(&SiteProject::appStoreURL, typed);
        model->setField(&SiteProject::appStorePrice, earlier);
        model->setField(&SiteProject::appStoreCurrency, earlierCurrency);
        lookupHost.on("GET", "/lookup", c.answer);
        lookUp(QStringLiteral("  com.example.tide\n"));
        // What follows this beginning depends on the JSON parser, so it isn't compared. The 502
        // page is reported for its content, not for its status code.
        if (c.status.isEmpty())
            EXPECT_TRUE(model->status()->startsWith("Lookup failed: The answer isn't valid JSON")) << model->status()->toStdString();
        else
            EXPECT_EQ(model->status(), c.status);
        // Has to come before the fetch below, because storedLink() also flushes the edits the
        // fetch relies on.
        EXPECT_EQ(storedLink(), c.link);
        const auto stored = store.fetch<SiteProject>(site.id);
        EXPECT_EQ(stored->appStorePrice, c.price);
        EXPECT_EQ(stored->appStoreCurrency, c.currency);
        EXPECT_FALSE(model->isLookingUpURL());
        EXPECT_EQ(lookupHost.last().target, "/lookup?bundleId=com.example.tide") << "trimmed; the stored field keeps its spaces";
        EXPECT_EQ(stored->bundleIDForLookup, "  com.example.tide\n");
    }
}

TEST_F(AppStoreLinkLookupTest, BlankIdentifierAsksForOneAndSendsNothing) {
    // Blanks and a tab are trimmed to nothing, so the lookup must stop before it sends a request.
    lookUp(QStringLiteral(" \t "));
    EXPECT_EQ(model->status(), "Enter a bundle ID first.");
    EXPECT_EQ(lookupHost.count(), 0);
}

TEST_F(AppStoreLinkLookupTest, IdentifierIsOneQueryValue) {
    lookupHost.on("GET", "/lookup", FakeServer::json(R"({"results":[]})"));
    lookUp(QStringLiteral("com.example&country=xx#frag"));
    // Unescaped, the & would start a second parameter and the # would cut off the rest. As %26,
    // %3D and %23 they stay inside the one value.
    EXPECT_EQ(lookupHost.last().query, "bundleId=com.example%26country%3Dxx%23frag");
}

TEST_F(AppStoreLinkLookupTest, NoAnswerIsALookupFailure) {
    const auto url = lookupHost.url();
    // The first model goes away before the second is built, so only one of them works on the
    // store.
    model.reset();
    SiteStudioModel::Options closed = options({}, QUrl(QStringLiteral("http://127.0.0.1:1")));
    model = std::make_unique<SiteStudioModel>(store, closed);
    model->setSelectedID(site.id);
    lookUp(QStringLiteral("com.example.tide"));
    // The reason after the colon comes from the network layer and can differ between systems, so
    // only the beginning is fixed.
    EXPECT_TRUE(model->status()->startsWith("Lookup failed: ")) << model->status()->toStdString();
    EXPECT_EQ(storedLink(), "https://typed.example/app");
    Q_UNUSED(url);
}

TEST_F(AppStoreLinkLookupTest, ChoosingAnAppSetsBothFieldsBeforeTheLookupFails) {
    lookupHost.on("GET", "/lookup", FakeServer::text("nope", 500));
    ASCApp app{QStringLiteral("1234"), QStringLiteral("Tide"), QStringLiteral("com.example.tide"), {}, {}};
    // Choosing an app also runs the lookup, and the wait covers both. The 500 answer makes the
    // lookup fail, yet the app's two identifiers must already be set.
    QCoro::waitFor(model->selectASCApp(app));
    model->edits().flush();
    const auto stored = store.fetch<SiteProject>(site.id);
    EXPECT_EQ(stored->bundleIDForLookup, "com.example.tide");
    EXPECT_EQ(stored->ascAppID, "1234");
    EXPECT_TRUE(model->status()->startsWith("Lookup failed: "));
}

TEST_F(AppStoreLinkLookupTest, ALinkFoundAfterTheScreenClosedStillReachesItsSite) {
    auto slow = FakeServer::json(R"({"results":[{"trackViewUrl":"https://apps.example/app/id7","price":4.99,"currency":"EUR"}]})");
    // Long enough for the model to be destroyed before the answer arrives.
    slow.delay = std::chrono::milliseconds(300);
    lookupHost.on("GET", "/lookup", slow);
    model->setField(&SiteProject::bundleIDForLookup, QStringLiteral("com.example.tide"));
    // Stores the identifier while the model still exists, so that the wait below has only the
    // result of the lookup left to look for.
    model->edits().flush();
    auto task = model->lookupAppStoreURL(site.id);
    model.reset();   // the user leaves the screen while the answer is on its way
    // Polls the store, as there is no model left to ask. Price and currency are read as soon as
    // the link appears, so all three have to be stored together.
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.fetch<SiteProject>(site.id)->appStoreURL == "https://apps.example/app/id7"; }, patientMs));
    EXPECT_EQ(store.fetch<SiteProject>(site.id)->appStoreURL, "https://apps.example/app/id7");
    EXPECT_EQ(store.fetch<SiteProject>(site.id)->appStorePrice, QStringLiteral("4.99"));
    EXPECT_EQ(store.fetch<SiteProject>(site.id)->appStoreCurrency, QStringLiteral("EUR"));
}

TEST(AppStoreLinkLookupTimeout, AServiceThatIsSilentOrTricklesIsSaidNotToAnswerInTime) {
    QTcpServer silent;   // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    FakeServer trickling;
    // Valid JSON made long by blanks: 12 + 200 + 2 = 214 bytes. At 20 ms for each byte the body
    // takes over 4 s, well past the 300 ms deadline. If it were read to the end, it would count as
    // an empty result instead of a timeout.
    auto slow = FakeServer::json(QByteArray(R"({"results":[)") + QByteArray(200, ' ') + "]}");
    slow.trickle = std::chrono::milliseconds(20);   // each byte keeps the transfer alive; the deadline ends it
    trickling.on("GET", "/lookup", slow);
    const QUrl bases[] = {QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), trickling.url()};
    for (const auto &base : bases) {
        SCOPED_TRACE(base.toString().toStdString());
        // The deadline covers the whole request. A limit on idle time alone would catch the silent
        // server but not the trickling one.
        AppStoreLinkLookup lookup(base, nullptr, std::chrono::milliseconds(300));
        try {
            awaitSync(lookup.firstResult(lookup.requestUrl(QStringLiteral("com.example.tide"))));
            // Without this, a lookup that returned normally would let the test pass.
            ADD_FAILURE() << "no error";
        } catch (const LookupError &error) {
            EXPECT_EQ(error.description(), QStringLiteral("The service didn't answer in time."));
        }
    }
}
