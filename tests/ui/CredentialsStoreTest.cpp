#include "store/AccountArchive.h"
#include "support/KeyringStoreTest.h"
#include "ui/CredentialsStore.h"
#include "ui/KeyringSecret.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

const QString publicKey = QStringLiteral("Tolvaren.ASCCredentials.Public");
const QString legacyKey = QStringLiteral("Tolvaren.ASCCredentials");
const QString pem = QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIGTAgEA\n-----END PRIVATE KEY-----\n");

// Against the real keyring, each test under a service of its own.
class Credentials : public KeyringStoreTest<CredentialsStore> {
protected:
    Credentials() : KeyringStoreTest(QStringLiteral("ASCPrivateKey")) {}

    void storeKey(const QString &text) { KeyringStoreTest::storeKey(text.toUtf8()); }
    void setLegacy(const QJsonObject &record) { defaults.setValue(legacyKey, record); }
    static QJsonObject legacy(const QString &key, bool withVendor = true) {
        QJsonObject record{{"issuerID", "issuer-1"}, {"keyID", "KEY123"}, {"privateKeyPEM", key}};
        if (withVendor) record.insert(QStringLiteral("vendorNumber"), QStringLiteral("89000001"));
        return record;
    }
};

}

TEST_F(Credentials, AFirstStartHasNothingAndWritesNothing) {
    auto store = start();
    EXPECT_EQ(store->credentials(), ASCCredentials{});
    EXPECT_FALSE(store->credentials().isComplete());
    EXPECT_TRUE(store->keychainError().isEmpty());
    EXPECT_FALSE(defaults.contains(publicKey));
    EXPECT_FALSE(keyring().has_value());
}

TEST_F(Credentials, KeepIdentifiersInTheDefaultsAndTheKeyOnlyInTheKeyring) {
    {
        auto store = start();
        QSignalSpy changed(store.get(), &CredentialsStore::credentialsChanged);
        store->setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY"), pem, QStringLiteral("89")});
        waitIdle(*store);
        EXPECT_EQ(changed.count(), 1);
        store->setCredentials(store->credentials());   // an equal record notifies nobody
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_EQ(keyring(), pem.toUtf8());
    EXPECT_EQ(defaults.value(publicKey).toObject(),
              (QJsonObject{{"issuerID", "issuer"}, {"keyID", "KEY"}, {"vendorNumber", "89"}}));
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("PRIVATE KEY"));   // the key never reaches the defaults file

    auto again = start();   // the next launch
    EXPECT_EQ(again->credentials(), (ASCCredentials{"issuer", "KEY", pem, "89"}));
    EXPECT_TRUE(again->credentials().isComplete());
}

// The answers kept on disk for an account go when its credentials are
// replaced; a change of the vendor number alone keeps them.
TEST_F(Credentials, AReplacedAccountsKeptAnswersGo) {
    AccountArchive archive(folder.path(QStringLiteral("answers.sqlite")));
    AccountArchive::setShared(&archive);
    struct Restore {
        ~Restore() { AccountArchive::setShared(nullptr); }
    } restore;
    const QString address = QStringLiteral("https://api.example.com");
    auto store = start();
    store->setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY"), pem, QStringLiteral("89")});
    waitIdle(*store);
    const AccountLease lease = AccountLease::issue();
    ASSERT_TRUE(archive.write(address, QStringLiteral("issuer/KEY"), QStringLiteral("report"), "kept", lease));
    ASSERT_TRUE(archive.write(address, QStringLiteral("issuer/OTHER"), QStringLiteral("report"), "kept", lease));

    store->setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY"), pem, QStringLiteral("90")});
    EXPECT_EQ(archive.read(address, QStringLiteral("issuer/KEY"), QStringLiteral("report")), QByteArray("kept"));
    store->setCredentials({QStringLiteral("issuer"), QStringLiteral("KEY2"), pem, QStringLiteral("90")});
    waitIdle(*store);
    EXPECT_EQ(archive.read(address, QStringLiteral("issuer/KEY"), QStringLiteral("report")), std::nullopt);
    EXPECT_EQ(archive.read(address, QStringLiteral("issuer/OTHER"), QStringLiteral("report")), QByteArray("kept"));
}

TEST_F(Credentials, AnEmptyKeyDeletesTheItemAndBlanksAreKept) {
    auto store = start();
    auto record = ASCCredentials{"issuer", "KEY", pem, ""};
    store->setCredentials(record);
    waitIdle(*store);
    record.privateKeyPEM = QStringLiteral("   ");
    store->setCredentials(record);
    waitIdle(*store);
    EXPECT_EQ(keyring(), QByteArray("   "));
    EXPECT_FALSE(store->credentials().isComplete());
    record.privateKeyPEM.clear();
    store->setCredentials(record);
    waitIdle(*store);
    EXPECT_FALSE(keyring().has_value());

    // Clearing the identifiers writes three empty strings; the entry stays.
    store->setCredentials({});
    EXPECT_EQ(defaults.value(publicKey).toObject(), (QJsonObject{{"issuerID", ""}, {"keyID", ""}, {"vendorNumber", ""}}));
}

TEST_F(Credentials, QuickSuccessiveKeysEndWithTheLastOne) {
    auto store = start();
    for (int i = 0; i < 5; ++i) store->setCredentials({"i", "k", pem + QString::number(i), ""});
    waitIdle(*store);
    EXPECT_EQ(keyring(), (pem + QStringLiteral("4")).toUtf8());
}

TEST_F(Credentials, HeldReadsWaitForTheReleaseAndThenReadTheKey) {
    storeKey(pem);
    struct Hold {   // released however the test ends: later tests read at once
        Hold() { KeyringSecret::holdReads(); }
        ~Hold() { KeyringSecret::releaseReads(); }
    } hold;
    auto store = std::make_unique<CredentialsStore>(defaults, service);
    QSignalSpy loaded(store.get(), &CredentialsStore::loaded);
    auto gone = std::make_unique<CredentialsStore>(defaults, service);
    gone.reset();   // a store gone while held is skipped at release
    // The keyring answers a read asked for after the held one; the held one was never asked.
    EXPECT_EQ(keyring(), pem.toUtf8());
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_FALSE(store->isLoaded());
    EXPECT_FALSE(store->isIdle());
    EXPECT_TRUE(store->credentials().privateKeyPEM.isEmpty());

    KeyringSecret::releaseReads();
    waitIdle(*store);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(store->credentials().privateKeyPEM, pem);
}

TEST_F(Credentials, EditingIdentifiersLeavesTheKeyringItemAlone) {
    storeKey(pem);
    auto store = start();
    storeKey(QStringLiteral("changed elsewhere"));
    auto record = store->credentials();
    record.issuerID = QStringLiteral("new issuer");
    store->setCredentials(record);
    waitIdle(*store);
    EXPECT_EQ(keyring(), QByteArray("changed elsewhere"));
}

TEST_F(Credentials, TheLegacyRecordMovesOverOnce) {
    setLegacy(legacy(pem));
    auto store = start();
    EXPECT_EQ(store->credentials(), (ASCCredentials{"issuer-1", "KEY123", pem, "89000001"}));
    EXPECT_EQ(keyring(), pem.toUtf8());
    EXPECT_FALSE(defaults.contains(legacyKey));
    EXPECT_EQ(defaults.value(publicKey).toObject(),
              (QJsonObject{{"issuerID", "issuer-1"}, {"keyID", "KEY123"}, {"vendorNumber", "89000001"}}));
    EXPECT_TRUE(store->keychainError().isEmpty());
    auto again = start();
    EXPECT_EQ(again->credentials(), store->credentials());
}

TEST_F(Credentials, ALegacyRecordWithoutAKeyKeepsTheKeyringsKey) {
    storeKey(QStringLiteral("keyring key"));
    setLegacy(legacy(QString()));
    auto store = start();
    EXPECT_EQ(store->credentials().privateKeyPEM, QStringLiteral("keyring key"));
    EXPECT_EQ(keyring(), QByteArray("keyring key"));
    EXPECT_FALSE(defaults.contains(legacyKey));
}

TEST_F(Credentials, ALegacyKeyReplacesADifferentKeyringKey) {
    storeKey(QStringLiteral("older key"));
    setLegacy(legacy(pem));
    auto store = start();
    EXPECT_EQ(store->credentials().privateKeyPEM, pem);
    EXPECT_EQ(keyring(), pem.toUtf8());
}

TEST_F(Credentials, RecordsThatDoNotDecodeCountAsAbsent) {
    storeKey(pem);
    setLegacy(legacy(QStringLiteral("legacy key"), false));   // no vendor number: not a whole record
    defaults.setValue(publicKey, QJsonObject{{"issuerID", "public issuer"}, {"keyID", "PUB"}, {"vendorNumber", "7"}});
    auto store = start();
    EXPECT_EQ(store->credentials(), (ASCCredentials{"public issuer", "PUB", pem, "7"}));
    EXPECT_TRUE(defaults.contains(legacyKey));   // left in place

    defaults.remove(legacyKey);
    defaults.setValue(publicKey, QJsonObject{{"issuerID", "public issuer"}, {"keyID", "PUB"}});
    auto partial = start();
    EXPECT_EQ(partial->credentials(), (ASCCredentials{"", "", pem, ""}));
}

// A keyring that can't be reached: the failure is shown, the old record and its
// key stay where they are, and editing identifiers deletes nothing. Runs in a
// fresh copy of the test program whose session bus leads nowhere.
TEST(CredentialsDeathTest, AFailingKeyringIsAnErrorAndNothingIsLost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempFolder folder;
            qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + folder.path(QStringLiteral("no-bus")).toUtf8());
            Defaults defaults(folder.path(QStringLiteral("defaults.json")));
            defaults.setValue(legacyKey, QJsonObject{{"issuerID", "i"}, {"keyID", "k"}, {"privateKeyPEM", "legacy key"},
                                                     {"vendorNumber", "v"}});
            CredentialsStore store(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.Unreachable"));
            if (!QTest::qWaitFor([&] { return store.isIdle(); }, patientMs)) std::exit(3);
            auto record = store.credentials();
            record.issuerID = QStringLiteral("edited");
            store.setCredentials(record);
            const bool ok = !store.keychainError().isEmpty() && defaults.contains(legacyKey) &&
                            store.credentials().privateKeyPEM == QStringLiteral("legacy key") &&
                            defaults.value(publicKey).toObject().value(QStringLiteral("issuerID")) == QStringLiteral("edited");
            std::fprintf(stderr, "error=%s\n", qPrintable(store.keychainError()));
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "error=Couldn't .+ system keyring: .+");
}
