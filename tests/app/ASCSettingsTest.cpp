#include "ConnectTestSupport.h"
#include "app/views/settings/ASCSettingsView.h"
#include "app/views/settings/AboutSettingsView.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/FakeServer.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "support/TestKeys.h"
#include "support/Settle.h"
#include "ui/CredentialsStore.h"
#include "ui/views/StatusLine.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The tab over a credentials store in the real keyring, under a service of its own.
class ASCTab : public ::testing::Test {
protected:
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore store{defaults, service};
    AscFakeServer server;

    void SetUp() override { ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs)); }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
    }
    QString writeFile(const QString &name, const QByteArray &bytes) {
        QFile file(folder.path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    void runTest(ASCSettingsView &tab, bool waitsForTheServer = true) {
        tab.testConnection();
        if (waitsForTheServer) {
            EXPECT_TRUE(tab.isTesting());
            EXPECT_FALSE(tab.testButton()->isEnabled());
            EXPECT_EQ(tab.testButton()->text(), QStringLiteral("Testing\u2026"));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isTesting(); }, patientMs));
    }
};

}

TEST_F(ASCTab, StartsEmptyWithTheTestDisabled) {
    ASCSettingsView tab(store, server.url());
    EXPECT_TRUE(tab.issuerField()->text().isEmpty());
    EXPECT_EQ(tab.issuerField()->placeholderText(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
    EXPECT_EQ(tab.keyStatus()->text(), QStringLiteral("No key loaded"));
    EXPECT_TRUE(tab.clearButton()->isHidden());
    EXPECT_FALSE(tab.testButton()->isEnabled());

    // Vendor number not needed; an identifier of blanks keeps the test off.
    QTest::keyClicks(tab.issuerField(), QStringLiteral("   "));
    QTest::keyClicks(tab.keyIDField(), QStringLiteral("KEY4567890"));
    tab.loadPrivateKeyFrom(writeFile(QStringLiteral("k.p8"), "key"));
    EXPECT_FALSE(tab.testButton()->isEnabled());
    tab.issuerField()->clear();
    QTest::keyClicks(tab.issuerField(), QStringLiteral("0c4d6a1e-93f2-4b7a-8e01-5d2f6a7b8c9d"));
    EXPECT_TRUE(tab.testButton()->isEnabled());
    // Typed, not yet finished: the store still holds what it held. Enter writes the whole record.
    EXPECT_TRUE(store.credentials().issuerID.isEmpty());
    QTest::keyClick(tab.issuerField(), Qt::Key_Return);
    EXPECT_EQ(store.credentials(), (ASCCredentials{QStringLiteral("0c4d6a1e-93f2-4b7a-8e01-5d2f6a7b8c9d"),
                                                   QStringLiteral("KEY4567890"), QStringLiteral("key"), {}}));
}

TEST_F(ASCTab, LoadsAKeyFileAsReadAndRefusesWhatIsNoKeyFile) {
    ASCSettingsView tab(store, server.url());
    tab.loadPrivateKeyFrom(writeFile(QStringLiteral("crlf.p8"), "-----BEGIN PRIVATE KEY-----\r\nAB\r\n-----END PRIVATE KEY-----\r\n"));
    // No key stored: the loaded key, waiting, is the one line about the key, the CR bytes counted.
    EXPECT_FALSE(tab.keyStatus()->isVisibleTo(&tab));
    EXPECT_TRUE(tab.keyPending()->text().startsWith(QStringLiteral("Not saved yet: the key you loaded (60 bytes)")));
    EXPECT_FALSE(tab.clearButton()->isHidden());
    tab.commitEdits();
    EXPECT_EQ(store.credentials().privateKeyPEM.toUtf8().size(), 60);
    EXPECT_EQ(tab.keyStatus()->text(), QStringLiteral("Private key loaded (60 bytes)"));
    EXPECT_TRUE(tab.keyPending()->text().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));

    tab.loadPrivateKeyFrom(writeFile(QStringLiteral("latin1.p8"), "caf\xe9"));   // not UTF-8: nothing changes
    tab.loadPrivateKeyFrom(folder.path(QStringLiteral("missing.p8")));
    EXPECT_EQ(tab.keyStatus()->text(), QStringLiteral("Private key loaded (60 bytes)"));
    EXPECT_TRUE(tab.keyProblem()->isHidden());

    tab.loadPrivateKeyFrom(writeFile(QStringLiteral("big.p8"), QByteArray(64 * 1024 + 1, 'a')));
    EXPECT_EQ(tab.keyProblem()->kind(), StatusLine::Kind::failure);
    EXPECT_TRUE(tab.keyProblem()->text().contains(QStringLiteral("64 KiB")));
    EXPECT_EQ(tab.keyStatus()->text(), QStringLiteral("Private key loaded (60 bytes)"));

    tab.loadPrivateKeyFrom(writeFile(QStringLiteral("empty.p8"), ""));   // an empty file: the key is gone
    tab.commitEdits();
    EXPECT_EQ(tab.keyStatus()->text(), QStringLiteral("No key loaded"));
    // In the neutral colour of secondary text, no shade of the green it had while a key was loaded.
    const QColor shown = tab.keyStatus()->palette().color(QPalette::WindowText);
    EXPECT_EQ(shown.rgb(), tab.palette().color(QPalette::WindowText).rgb());
    EXPECT_LT(shown.alphaF(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    EXPECT_THROW(awaitSync(Keychain::read(service, QStringLiteral("ASCPrivateKey"))), KeychainError);
}

TEST_F(ASCTab, TheConnectionTestSaysWhatTheServerSaid) {
    const auto key = TestKeys::generateP256();
    store.setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY123"), QString::fromUtf8(key.pkcs8Pem), {}});
    ASCSettingsView tab(store, server.url());
    EXPECT_TRUE(tab.testButton()->isEnabled());

    server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[],"links":{"self":"x"}})"));
    runTest(tab);
    EXPECT_EQ(tab.testStatus()->text(), QStringLiteral("Connected. Found 0 app(s)."));
    EXPECT_EQ(tab.testStatus()->kind(), StatusLine::Kind::success);
    EXPECT_EQ(server.last().target, QByteArray("/v1/apps?limit=200"));
    EXPECT_TRUE(TestKeys::verifyJwtES256(key.publicPem, server.last().bearerToken()));

    server.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED"}]})", 401));
    runTest(tab);
    EXPECT_EQ(tab.testStatus()->kind(), StatusLine::Kind::failure);
    EXPECT_TRUE(tab.testStatus()->text().startsWith(QStringLiteral("App Store Connect answered HTTP 401 (Unauthorized)")))
        << tab.testStatus()->text().toStdString();

    // Correcting a field leaves the red line until the next test.
    QTest::keyClicks(tab.vendorField(), QStringLiteral("89"));
    EXPECT_EQ(tab.testStatus()->kind(), StatusLine::Kind::failure);
}

TEST_F(ASCTab, AKeyThatDoesNotParseFailsTheTestInRed) {
    store.setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY123"), QStringLiteral("not a key"), {}});
    ASCSettingsView tab(store, server.url());
    runTest(tab, false);
    EXPECT_EQ(tab.testStatus()->kind(), StatusLine::Kind::failure);
    EXPECT_TRUE(tab.testStatus()->text().startsWith(QStringLiteral("Couldn't parse the private key.")))
        << tab.testStatus()->text().toStdString();
    EXPECT_EQ(server.count(), 0);
}

TEST_F(ASCTab, AClosedTabHearsNothingFromItsTest) {
    const auto key = TestKeys::generateP256();
    store.setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY123"), QString::fromUtf8(key.pkcs8Pem), {}});
    auto slow = FakeServer::json(R"({"data":[]})");
    slow.delay = std::chrono::milliseconds(300);
    server.on("GET", "/v1/apps", slow);
    auto *tab = new ASCSettingsView(store, server.url());
    tab->testConnection();
    delete tab;
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.count() == 1; }, patientMs));
    // The answer arrives and finds no tab to touch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.answering() == 0; }, patientMs));
    settleEvents();
}

TEST_F(ASCTab, TheAboutReadinessFollowsTheCredentials) {
    AboutSettingsView about(store, defaults, {});
    using State = AboutSettingsView::RowState;
    auto rows = about.readiness();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], qMakePair(QStringLiteral("App Store Connect API key loaded"), State::actionNeeded));
    EXPECT_EQ(rows[1], qMakePair(QStringLiteral("Apple Search Ads connected (optional)"), State::optional));
    EXPECT_EQ(rows[5].second, State::passes);

    store.setCredentials({QStringLiteral(" "), QStringLiteral("KEY"), QStringLiteral("key"), {}});   // blank issuer
    EXPECT_EQ(about.readiness()[0].second, State::actionNeeded);
    store.setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY"), QStringLiteral("key"), {}});
    EXPECT_EQ(about.readiness()[0].second, State::passes);

    defaults.setValue(QStringLiteral("Tolvaren.AI.Endpoint"), QStringLiteral("https://api.example.com/v1"));
    EXPECT_EQ(about.readiness()[4].second, State::actionNeeded);

    EXPECT_EQ(AboutSettingsView::versionString(QStringLiteral("1.2"), QStringLiteral("45")), QStringLiteral("1.2 (45)"));
    EXPECT_EQ(AboutSettingsView::versionString(QStringLiteral("1.2"), {}), QStringLiteral("1.2 (?)"));
    EXPECT_EQ(AboutSettingsView::changelogPage(), QUrl(QStringLiteral("https://ulmora.com/tolvaren/changelog.html")));
}

TEST(ASCTabConformance, TheConnectionTestSendsARequestAppStoreConnectAccepts) {
    if (qEnvironmentVariableIsSet("TOLVAREN_ASC_REQUEST_LOG")) GTEST_SKIP() << "this run records the requests";
    expectRecordedRequestsConform(QStringLiteral("ASCTab.*"), {"/v1/apps"});
}
