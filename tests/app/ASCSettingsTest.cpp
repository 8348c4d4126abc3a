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
#include "ui/views/CredentialsEditing.h"
#include "ui/views/StatusLine.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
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
    static void typeInto(QLineEdit *field, const QString &text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // The key ID a request's token names, and whether `key` signed it.
    static QString tokenKeyID(const FakeServer::Request &request) {
        const QByteArray header = QByteArray::fromBase64(request.bearerToken().split('.').value(0), QByteArray::Base64UrlEncoding);
        return QJsonDocument::fromJson(header).object().value("kid").toString();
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
    EXPECT_EQ(tab.testStatus()->text(), QStringLiteral("Connected. Found 0 apps."));
    EXPECT_EQ(tab.testStatus()->kind(), StatusLine::Kind::success);
    EXPECT_EQ(server.last().target, QByteArray("/v1/apps?limit=200"));
    EXPECT_TRUE(TestKeys::verifyJwtES256(key.publicPem, server.last().bearerToken()));
    server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[{"type":"apps","id":"a1","attributes":{"name":"Pocket Ledger","bundleId":"com.me.ledger"}}]})"));
    runTest(tab);
    EXPECT_EQ(tab.testStatus()->text(), QStringLiteral("Connected. Found 1 app."));

    server.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED"}]})", 401));
    runTest(tab);
    EXPECT_EQ(tab.testStatus()->kind(), StatusLine::Kind::failure);
    EXPECT_TRUE(tab.testStatus()->text().startsWith(QStringLiteral("App Store Connect answered HTTP 401 (Unauthorized)")))
        << tab.testStatus()->text().toStdString();

    // Correcting a field leaves the red line until the next test…
    QTest::keyClicks(tab.vendorField(), QStringLiteral("89"));
    EXPECT_EQ(tab.testStatus()->kind(), StatusLine::Kind::failure);
    // …unless it saves another account: the line spoke of the one before.
    store.setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY124"), QString::fromUtf8(key.pkcs8Pem), {}});
    EXPECT_TRUE(tab.testStatus()->text().isEmpty());

    // An answer for an account replaced while the test ran is not shown.
    tab.vendorField()->selectAll();
    QTest::keyClick(tab.vendorField(), Qt::Key_Backspace);
    QTest::keyClick(tab.vendorField(), Qt::Key_Return);
    auto slow = FakeServer::json(R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED"}]})", 401);
    slow.delay = std::chrono::milliseconds(300);
    server.on("GET", "/v1/apps", slow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    const int before = server.count();
    tab.testConnection();
    ASSERT_TRUE(tab.isTesting());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count() == before + 1; }, patientMs));
    store.setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY125"), QString::fromUtf8(key.pkcs8Pem), {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isTesting(); }, patientMs));
    EXPECT_TRUE(tab.testStatus()->text().isEmpty()) << tab.testStatus()->text().toStdString();
    EXPECT_TRUE(tab.testButton()->isEnabled());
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

// A key ID saved with a typo beside its key: the corrected key ID waits for a
// key loaded for it and says the ways out, without claiming whose key is
// saved (the file's name says nothing); the same file loaded again is the key
// for the corrected key ID. Discarding later edits keeps the correction.
TEST_F(ASCTab, AKeyIDSavedWithATypoIsCorrectedByLoadingTheSameFileAgain) {
    const auto key = TestKeys::generateP256();
    const QString path = writeFile(QStringLiteral("key.p8"), key.pkcs8Pem);
    const QString issuer = QStringLiteral("0c4d6a1e-93f2-4b7a-8e01-5d2f6a7b8c9d");
    server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[]})"));
    ASCSettingsView tab(store, server.url());
    typeInto(tab.issuerField(), issuer);
    typeInto(tab.keyIDField(), QStringLiteral("ABC123DEFH"));
    tab.loadPrivateKeyFrom(path);
    QTest::keyClick(tab.keyIDField(), Qt::Key_Return);
    ASSERT_EQ(store.credentials(), (ASCCredentials{issuer, QStringLiteral("ABC123DEFH"), QString::fromLatin1(key.pkcs8Pem), {}}));

    typeInto(tab.keyIDField(), QStringLiteral("ABC123DEFG"));
    QTest::keyClick(tab.keyIDField(), Qt::Key_Return);
    EXPECT_EQ(store.credentials().keyID, QStringLiteral("ABC123DEFH"));
    EXPECT_EQ(tab.keyPending()->text(), QStringLiteral("Not saved: key ID ABC123DEFG needs its private key. Load its .p8 file (the "
                                                       "same file again if it holds that key), or put back key ID ABC123DEFH."));
    EXPECT_EQ(tab.keyPending()->kind(), StatusLine::Kind::failure);
    EXPECT_FALSE(tab.testButton()->isEnabled());
    for (auto *line : tab.findChildren<StatusLine *>()) EXPECT_FALSE(line->text().contains(QStringLiteral("the one of key ID")));

    tab.loadPrivateKeyFrom(path);
    EXPECT_EQ(tab.keyPending()->text(), CredentialsEditing::pendingKeyText(key.pkcs8Pem.size(), false));
    EXPECT_TRUE(tab.testButton()->isEnabled());
    QTest::keyClick(tab.keyIDField(), Qt::Key_Return);
    EXPECT_EQ(store.credentials(), (ASCCredentials{issuer, QStringLiteral("ABC123DEFG"), QString::fromLatin1(key.pkcs8Pem), {}}));
    EXPECT_EQ(tab.keyStatus()->text(), QStringLiteral("Private key loaded (%1 bytes)").arg(key.pkcs8Pem.size()));
    EXPECT_TRUE(tab.keyPending()->text().isEmpty());
    runTest(tab);
    EXPECT_EQ(tokenKeyID(server.last()), QStringLiteral("ABC123DEFG"));
    EXPECT_TRUE(TestKeys::verifyJwtES256(key.publicPem, server.last().bearerToken()));

    // A later half-typed key ID, discarded on leaving: the corrected one comes back, not the typo.
    typeInto(tab.keyIDField(), QStringLiteral("ABC12"));
    ASSERT_FALSE(tab.editing()->mayLeave({}));
    ASSERT_TRUE(tab.editing()->question());
    for (auto *button : tab.editing()->question()->buttons())
        if (button->text() == CredentialsEditing::discardText()) QTest::mouseClick(button, Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(tab.keyIDField()->text(), QStringLiteral("ABC123DEFG"));
    EXPECT_EQ(store.credentials().keyID, QStringLiteral("ABC123DEFG"));
}

// A key file named as App Store Connect names it says whose key it is: with
// another key ID in the form it is held back, whether the key or the key ID
// came first, with one line naming both key IDs and the ways out. Nothing is
// sent meanwhile, and the key ID it names gets it.
TEST_F(ASCTab, AKeyFileNamedForAnotherKeyIDIsHeldBackWhicheverComesFirst) {
    const struct {
        const char *name;
        const char *keyID;   // empty: none
    } names[] = {{"AuthKey_ABC123DEFG.p8", "ABC123DEFG"}, {"AuthKey_ABC123DEFG (1).p8", "ABC123DEFG"}, {"AuthKey_abc123defg.p8", ""},
                 {"AuthKey_ABC123DEF.p8", ""}, {"AuthKey_ABC123DEFG.p8.txt", ""}, {"key.p8", ""}};
    for (const auto &name : names)
        EXPECT_EQ(ASCSettingsView::keyIDOfFileName(folder.path(QString::fromLatin1(name.name))), QString::fromLatin1(name.keyID)) << name.name;

    const auto keyA = TestKeys::generateP256();
    const auto keyB = TestKeys::generateP256();
    const ASCCredentials a{QStringLiteral("0c4d6a1e-93f2-4b7a-8e01-5d2f6a7b8c9d"), QStringLiteral("AAAAA11111"),
                           QString::fromLatin1(keyA.pkcs8Pem), {}};
    const ASCCredentials b{QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2"), QStringLiteral("BBBBB22222"),
                           QString::fromLatin1(keyB.pkcs8Pem), {}};
    const QString fileA = writeFile(QStringLiteral("AuthKey_AAAAA11111.p8"), keyA.pkcs8Pem);
    const QString fileB = writeFile(QStringLiteral("AuthKey_BBBBB22222.p8"), keyB.pkcs8Pem);
    const auto mismatch = [](const char *named, const char *form) {
        return QStringLiteral("Not saved: this private key is the one of key ID %1 (its file is named AuthKey_%1.p8), not of key "
                              "ID %2. Load the .p8 file of key ID %2, or correct the key ID.")
            .arg(QString::fromLatin1(named), QString::fromLatin1(form));
    };
    server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[]})"));

    enum class First { keyThenEnter, identifiers, keyAlone };
    for (const First first : {First::keyThenEnter, First::identifiers, First::keyAlone}) {
        SCOPED_TRACE(int(first));
        store.setCredentials(first == First::keyAlone ? ASCCredentials{} : b);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        const ASCCredentials before = store.credentials();
        server.clear();
        ASCSettingsView tab(store, server.url());
        if (first == First::keyThenEnter) {
            // B saved; A's key loaded and Enter pressed before A's identifiers are typed.
            tab.loadPrivateKeyFrom(fileA);
            QTest::keyClick(tab.vendorField(), Qt::Key_Return);
            EXPECT_EQ(tab.keyPending()->text(), mismatch("AAAAA11111", "BBBBB22222"));
        } else if (first == First::identifiers) {
            // B saved; A's identifiers typed, then B's own key file loaded with them.
            typeInto(tab.issuerField(), a.issuerID);
            typeInto(tab.keyIDField(), a.keyID);
            tab.loadPrivateKeyFrom(fileB);
            QTest::keyClick(tab.keyIDField(), Qt::Key_Return);
            EXPECT_EQ(tab.keyPending()->text(), mismatch("BBBBB22222", "AAAAA11111"));
            tab.loadPrivateKeyFrom(fileA);
        } else {
            // Nothing saved; A's key saved alone, then B's key ID typed.
            tab.loadPrivateKeyFrom(fileA);
            tab.commitEdits();
            ASSERT_EQ(store.credentials().privateKeyPEM, a.privateKeyPEM);
            typeInto(tab.issuerField(), b.issuerID);
            typeInto(tab.keyIDField(), b.keyID);
            QTest::keyClick(tab.keyIDField(), Qt::Key_Return);
            EXPECT_EQ(tab.keyPending()->text(), mismatch("AAAAA11111", "BBBBB22222"));
            EXPECT_EQ(store.credentials().keyID, QString());
        }
        if (first != First::identifiers) {
            EXPECT_EQ(tab.keyPending()->kind(), StatusLine::Kind::failure);
            EXPECT_FALSE(tab.keyStatus()->isVisibleTo(&tab)) << "a key shown as loaded beside a key ID it isn't for";
            EXPECT_FALSE(tab.testButton()->isEnabled());
            EXPECT_EQ(server.count(), 0);
            if (first == First::keyThenEnter) {
                EXPECT_EQ(store.credentials(), before);
            }
            // The way out the line names: the key ID the file names.
            typeInto(tab.issuerField(), a.issuerID);
            typeInto(tab.keyIDField(), a.keyID);
        }
        // A key not saved yet says so (the key saved alone already is).
        if (first != First::keyAlone) {
            EXPECT_TRUE(tab.keyPending()->text().startsWith(QStringLiteral("Not saved yet: "))) << tab.keyPending()->text().toStdString();
        }
        QTest::keyClick(tab.keyIDField(), Qt::Key_Return);
        EXPECT_EQ(store.credentials(), a);
        runTest(tab);
        EXPECT_EQ(tokenKeyID(server.last()), a.keyID);
        EXPECT_TRUE(TestKeys::verifyJwtES256(keyA.publicPem, server.last().bearerToken()));
    }
}

// Settings an older version saved with an identifier the form refuses: that
// identifier is never sent, so Test connection is off and says which field
// to fix (a refused vendor number alone doesn't keep the test off: the test
// doesn't read it). Fixed, the test runs.
TEST_F(ASCTab, AStoredIdentifierTheFormRefusesKeepsTheTestOffAndSaysWhy) {
    const auto key = TestKeys::generateP256();
    const ASCCredentials account{QStringLiteral("0c4d6a1e-93f2-4b7a-8e01-5d2f6a7b8c9d"), QStringLiteral("ABC123DEFG"),
                                 QString::fromLatin1(key.pkcs8Pem), QStringLiteral("85012345")};
    server.on("GET", "/v1/apps", FakeServer::json(R"({"data":[]})"));
    const struct {
        const char *field;
        const char *recordKey;
        QLineEdit *(ASCSettingsView::*edit)() const;
        bool blocks;
    } cases[] = {{"Issuer ID", "issuerID", &ASCSettingsView::issuerField, true},
                 {"Key ID", "keyID", &ASCSettingsView::keyIDField, true},
                 {"Vendor Number", "vendorNumber", &ASCSettingsView::vendorField, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        store.setCredentials(account);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        QJsonObject record = defaults.value(QStringLiteral("Tolvaren.ASCCredentials.Public")).toObject();
        const QString wellFormed = record.value(QString::fromLatin1(c.recordKey)).toString();
        record.insert(QString::fromLatin1(c.recordKey), wellFormed + u' ');
        defaults.setValue(QStringLiteral("Tolvaren.ASCCredentials.Public"), record);
        CredentialsStore older(defaults, service);
        ASSERT_TRUE(QTest::qWaitFor([&] { return older.isIdle() && older.isLoaded(); }, patientMs));
        server.clear();
        ASCSettingsView tab(older, server.url());
        EXPECT_EQ(older.refusedFields(), QStringList{QString::fromLatin1(c.field)});
        EXPECT_EQ(tab.testButton()->isEnabled(), !c.blocks);
        if (!c.blocks) {
            EXPECT_TRUE(tab.testBlocked()->text().isEmpty());
            continue;
        }
        EXPECT_EQ(tab.testBlocked()->text(), QStringLiteral("Fix the %1 above to test the connection: the one saved isn't well "
                                                            "formed, so nothing is sent with it.")
                                                 .arg(QString::fromLatin1(c.field)));
        tab.testConnection();
        EXPECT_FALSE(tab.isTesting());
        EXPECT_EQ(server.count(), 0);

        typeInto((tab.*c.edit)(), wellFormed);
        QTest::keyClick((tab.*c.edit)(), Qt::Key_Return);
        EXPECT_TRUE(older.refusedFields().isEmpty());
        EXPECT_TRUE(tab.testBlocked()->text().isEmpty());
        EXPECT_TRUE(tab.testButton()->isEnabled());
        runTest(tab);
        EXPECT_TRUE(TestKeys::verifyJwtES256(key.publicPem, server.last().bearerToken()));
    }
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
