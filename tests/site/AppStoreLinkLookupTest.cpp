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
    FakeServer lookupHost;
    std::unique_ptr<SiteStudioModel> model;
    SiteProject site;

    void SetUp() override {
        SiteStudioFixture::SetUp();
        site = SiteProject::create(QStringLiteral("Tide"));
        site.appStoreURL = QStringLiteral("https://typed.example/app");
        ASSERT_FALSE(store.insert(site));
        model = std::make_unique<SiteStudioModel>(store, options({}, lookupHost.url()));
        model->setSelectedID(site.id);
    }
    void lookUp(const QString &bundleId) {
        model->setField(&SiteProject::bundleIDForLookup, bundleId);
        QCoro::waitFor(model->lookupAppStoreURL(site.id));
    }
    QString storedLink() {
        model->edits().flush();
        return store.fetch<SiteProject>(site.id)->appStoreURL;
    }
};

TEST_F(AppStoreLinkLookupTest, OutcomeTexts) {
    struct Case {
        const char *name;
        FakeServer::Response answer;
        QString status;
        QString link;
    };
    const QString typed = QStringLiteral("https://typed.example/app");
    const QString found = QStringLiteral("https://apps.example/app/id42");
    const QList<Case> cases = {
        {"first result wins, other keys ignored",
         FakeServer::json(R"({"resultCount":2,"results":[{"trackViewUrl":"https://apps.example/app/id42","x":1},{"trackViewUrl":"https://second"}]})"),
         "Found: " + found, found},
        {"empty results", FakeServer::json(R"({"results":[]})"), "No app found for bundle id com.example.tide.", typed},
        {"first without a link", FakeServer::json(R"({"results":[{"trackName":"x"},{"trackViewUrl":"https://second"}]})"),
         "No app found for bundle id com.example.tide.", typed},
        {"null link", FakeServer::json(R"({"results":[{"trackViewUrl":null}]})"), "No app found for bundle id com.example.tide.", typed},
        {"error page", FakeServer::text("<html>Bad gateway</html>", 502, "text/html"), {}, typed},
        {"no results key", FakeServer::json(R"({"errorMessage":"x"})"), "Lookup failed: The answer has no \u201cresults\u201d list.", typed},
        {"a link that is no web address", FakeServer::json(R"j({"results":[{"trackViewUrl":"javascript:alert(1)"}]})j"),
         "Lookup failed: The store link in the answer isn't a web address.", typed},
        {"results of another type", FakeServer::json(R"({"results":{}})"), "Lookup failed: The answer has no \u201cresults\u201d list.", typed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model->setField(&SiteProject::appStoreURL, typed);
        lookupHost.on("GET", "/lookup", c.answer);
        lookUp(QStringLiteral("  com.example.tide\n"));
        if (c.status.isEmpty())
            EXPECT_TRUE(model->status()->startsWith("Lookup failed: The answer isn't valid JSON")) << model->status()->toStdString();
        else
            EXPECT_EQ(model->status(), c.status);
        EXPECT_EQ(storedLink(), c.link);
        EXPECT_FALSE(model->isLookingUpURL());
        EXPECT_EQ(lookupHost.last().target, "/lookup?bundleId=com.example.tide") << "trimmed; the stored field keeps its spaces";
        EXPECT_EQ(store.fetch<SiteProject>(site.id)->bundleIDForLookup, "  com.example.tide\n");
    }
}

TEST_F(AppStoreLinkLookupTest, BlankIdentifierAsksForOneAndSendsNothing) {
    lookUp(QStringLiteral(" \t "));
    EXPECT_EQ(model->status(), "Enter a bundle ID first.");
    EXPECT_EQ(lookupHost.count(), 0);
}

TEST_F(AppStoreLinkLookupTest, IdentifierIsOneQueryValue) {
    lookupHost.on("GET", "/lookup", FakeServer::json(R"({"results":[]})"));
    lookUp(QStringLiteral("com.example&country=xx#frag"));
    EXPECT_EQ(lookupHost.last().query, "bundleId=com.example%26country%3Dxx%23frag");
}

TEST_F(AppStoreLinkLookupTest, NoAnswerIsALookupFailure) {
    const auto url = lookupHost.url();
    model.reset();
    SiteStudioModel::Options closed = options({}, QUrl(QStringLiteral("http://127.0.0.1:1")));
    model = std::make_unique<SiteStudioModel>(store, closed);
    model->setSelectedID(site.id);
    lookUp(QStringLiteral("com.example.tide"));
    EXPECT_TRUE(model->status()->startsWith("Lookup failed: ")) << model->status()->toStdString();
    EXPECT_EQ(storedLink(), "https://typed.example/app");
    Q_UNUSED(url);
}

TEST_F(AppStoreLinkLookupTest, ChoosingAnAppSetsBothFieldsBeforeTheLookupFails) {
    lookupHost.on("GET", "/lookup", FakeServer::text("nope", 500));
    ASCApp app{QStringLiteral("1234"), QStringLiteral("Tide"), QStringLiteral("com.example.tide"), {}, {}};
    QCoro::waitFor(model->selectASCApp(app));
    model->edits().flush();
    const auto stored = store.fetch<SiteProject>(site.id);
    EXPECT_EQ(stored->bundleIDForLookup, "com.example.tide");
    EXPECT_EQ(stored->ascAppID, "1234");
    EXPECT_TRUE(model->status()->startsWith("Lookup failed: "));
}

TEST_F(AppStoreLinkLookupTest, ALinkFoundAfterTheScreenClosedStillReachesItsSite) {
    auto slow = FakeServer::json(R"({"results":[{"trackViewUrl":"https://apps.example/app/id7"}]})");
    slow.delay = std::chrono::milliseconds(300);
    lookupHost.on("GET", "/lookup", slow);
    model->setField(&SiteProject::bundleIDForLookup, QStringLiteral("com.example.tide"));
    model->edits().flush();
    auto task = model->lookupAppStoreURL(site.id);
    model.reset();   // the user leaves the screen while the answer is on its way
    QTest::qWaitFor([&] { return store.fetch<SiteProject>(site.id)->appStoreURL == "https://apps.example/app/id7"; }, patientMs);
    EXPECT_EQ(store.fetch<SiteProject>(site.id)->appStoreURL, "https://apps.example/app/id7");
}

TEST(AppStoreLinkLookupTimeout, AServiceThatIsSilentOrTricklesIsSaidNotToAnswerInTime) {
    QTcpServer silent;   // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    FakeServer trickling;
    auto slow = FakeServer::json(QByteArray(R"({"results":[)") + QByteArray(200, ' ') + "]}");
    slow.trickle = std::chrono::milliseconds(20);   // each byte keeps the transfer alive; the deadline ends it
    trickling.on("GET", "/lookup", slow);
    const QUrl bases[] = {QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), trickling.url()};
    for (const auto &base : bases) {
        SCOPED_TRACE(base.toString().toStdString());
        AppStoreLinkLookup lookup(base, nullptr, std::chrono::milliseconds(300));
        try {
            awaitSync(lookup.firstLink(lookup.requestUrl(QStringLiteral("com.example.tide"))));
            ADD_FAILURE() << "no error";
        } catch (const LookupError &error) {
            EXPECT_EQ(error.description(), QStringLiteral("The service didn't answer in time."));
        }
    }
}
