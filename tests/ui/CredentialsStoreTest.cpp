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
// Identifiers as the settings form takes them.
const QString issuer = QStringLiteral("69a6de7e-1111-47e3-e053-5b8c7c11a4d1");
const QString keyID = QStringLiteral("2X9R4HXF34");
const QString vendor = QStringLiteral("89000001");

// Against the real keyring, each test under a service of its own.
class Credentials : public KeyringStoreTest<CredentialsStore> {
protected:
    Credentials() : KeyringStoreTest(QStringLiteral("ASCPrivateKey")) {}

    void storeKey(const QString &text) { KeyringStoreTest::storeKey(text.toUtf8()); }
    void setLegacy(const QJsonObject &record) { defaults.setValue(legacyKey, record); }
    static QJsonObject legacy(const QString &key, bool withVendor = true) {
        QJsonObject record{{"issuerID", issuer}, {"keyID", keyID}, {"privateKeyPEM", key}};
        if (withVendor) record.insert(QStringLiteral("vendorNumber"), vendor);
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
        store->setCredentials({issuer, keyID, pem, vendor});
        waitIdle(*store);
        EXPECT_EQ(changed.count(), 1);
        store->setCredentials(store->credentials());   // an equal record notifies nobody
        EXPECT_EQ(changed.count(), 1);
    }
    EXPECT_EQ(keyring(), pem.toUtf8());
    EXPECT_EQ(defaults.value(publicKey).toObject(),
              (QJsonObject{{"issuerID", issuer}, {"keyID", keyID}, {"vendorNumber", vendor}}));
    QFile file(defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("PRIVATE KEY"));   // the key never reaches the defaults file

    auto again = start();   // the next launch
    EXPECT_EQ(again->credentials(), (ASCCredentials{issuer, keyID, pem, vendor}));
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
    EXPECT_EQ(store->credentials(), (ASCCredentials{issuer, keyID, pem, vendor}));
    EXPECT_EQ(keyring(), pem.toUtf8());
    EXPECT_FALSE(defaults.contains(legacyKey));
    EXPECT_EQ(defaults.value(publicKey).toObject(),
              (QJsonObject{{"issuerID", issuer}, {"keyID", keyID}, {"vendorNumber", vendor}}));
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
    defaults.setValue(publicKey, QJsonObject{{"issuerID", issuer}, {"keyID", keyID}, {"vendorNumber", vendor}});
    auto store = start();
    EXPECT_EQ(store->credentials(), (ASCCredentials{issuer, keyID, pem, vendor}));
    EXPECT_TRUE(defaults.contains(legacyKey));   // left in place

    defaults.remove(legacyKey);
    defaults.setValue(publicKey, QJsonObject{{"issuerID", issuer}, {"keyID", keyID}});
    auto partial = start();
    EXPECT_EQ(partial->credentials(), (ASCCredentials{"", "", pem, ""}));
}

// Identifiers are read by the settings form's rules: one an older version
// stored that the form would refuse is kept as stored, but not used, so
// nothing is sent with it; handed back unchanged it stays unused, and a
// well-formed one takes its place.
TEST_F(Credentials, StoredIdentifiersTheFormWouldRefuseAreNotUsed) {
    storeKey(pem);
    QString ASCCredentials::*const parts[] = {&ASCCredentials::issuerID, &ASCCredentials::keyID, &ASCCredentials::vendorNumber};
    const char *names[] = {"issuerID", "keyID", "vendorNumber"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const ASCCredentials wellFormed{issuer, keyID, pem, vendor};
        QJsonObject record{{"issuerID", issuer}, {"keyID", keyID}, {"vendorNumber", vendor}};
        record.insert(QString::fromLatin1(names[i]), record.value(QString::fromLatin1(names[i])).toString() + u' ');
        defaults.setValue(publicKey, record);
        auto store = start();
        EXPECT_EQ(store->stored().*parts[i], wellFormed.*parts[i] + u' ');
        EXPECT_TRUE((store->credentials().*parts[i]).isEmpty());
        EXPECT_EQ(store->credentials().isComplete(), i == 2);
        EXPECT_EQ(store->hasIdentifiers(), i == 2);

        ASCCredentials rekeyed = store->stored();
        rekeyed.privateKeyPEM = pem + QStringLiteral("2");
        store->setCredentials(rekeyed);
        EXPECT_EQ(store->stored(), rekeyed);
        EXPECT_TRUE((store->credentials().*parts[i]).isEmpty()) << "a refused identifier handed back unchanged was used";
        QSignalSpy accountChanges(store.get(), &CredentialsStore::credentialsChanged);
        QSignalSpy vendorChanges(store.get(), &CredentialsStore::vendorNumberChanged);
        rekeyed.*parts[i] = wellFormed.*parts[i];
        store->setCredentials(rekeyed);
        EXPECT_EQ(store->credentials(), rekeyed);
        EXPECT_EQ(accountChanges.count() + vendorChanges.count(), 1);
        waitIdle(*store);
    }
}

// A keyring that can't be reached: the failure is shown, the old record and its
// key stay where they are, and editing identifiers deletes nothing. Runs in a
// fresh copy of the test program whose session bus leads nowhere.
TEST(CredentialsDeathTest, AFailingKeyringIsAnErrorAndNothingIsLost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithResultOf([] {
                    TempFolder folder;
                    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + folder.path(QStringLiteral("no-bus")).toUtf8());
                    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
                    defaults.setValue(legacyKey, QJsonObject{{"issuerID", "i"}, {"keyID", "k"}, {"privateKeyPEM", "legacy key"},
                                                             {"vendorNumber", "v"}});
                    CredentialsStore store(defaults, QStringLiteral("com.ulmora.Tolvaren.Tests.Unreachable"));
                    if (!QTest::qWaitFor([&] { return store.isIdle(); }, patientMs)) return 3;
                    auto record = store.credentials();
                    record.issuerID = QStringLiteral("edited");
                    store.setCredentials(record);
                    const bool ok = !store.keychainError().isEmpty() && defaults.contains(legacyKey) &&
                                    store.credentials().privateKeyPEM == QStringLiteral("legacy key") &&
                                    defaults.value(publicKey).toObject().value(QStringLiteral("issuerID")) == QStringLiteral("edited");
                    std::fprintf(stderr, "error=%s\n", qPrintable(store.keychainError()));
                    return ok ? 0 : 1;
                }),
                testing::ExitedWithCode(0), "error=Couldn't .+ system keyring: .+");
}
