#include "ads/SearchAdsCredentialsStore.h"
#include "ads/SearchAdsKeys.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/Temp.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

const QString account = QString::fromLatin1(SearchAdsKeys::keychainAccount);
const QString publicKey = QString::fromLatin1(SearchAdsKeys::publicPart);
const QString pem = QStringLiteral("-----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\n-----END EC PRIVATE KEY-----\n");

// Against the real keyring, each test under a service of its own.
class AdsCredentials : public ::testing::Test {
protected:
    TempFolder folder;
    QString defaultsPath = folder.path(QStringLiteral("defaults.json"));
    Defaults defaults{defaultsPath};
    QString service = QStringLiteral("com.ulmora.Tolvaren.Tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    void TearDown() override { awaitSync(Keychain::remove(service, account)); }

    std::unique_ptr<SearchAdsCredentialsStore> start() {
        auto store = std::make_unique<SearchAdsCredentialsStore>(defaults, service);
        waitIdle(*store);
        return store;
    }
    static void waitIdle(SearchAdsCredentialsStore &store) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, 15000));
    }
    std::optional<QByteArray> keyring() {
        try {
            return awaitSync(Keychain::read(service, account));
        } catch (const KeychainError &error) {
            EXPECT_TRUE(error.isNotFound()) << error.description().toStdString();
            return std::nullopt;
        }
    }
    static SearchAdsCredentials complete() {
        return {QStringLiteral("42"), QStringLiteral("SEARCHADS.c"), QStringLiteral("SEARCHADS.t"), QStringLiteral("K1"), pem};
    }
};

}

TEST_F(AdsCredentials, FirstLaunchIsEmptyAndWritesNothing) {
    auto store = start();
    EXPECT_EQ(store->credentials(), SearchAdsCredentials{});
    EXPECT_FALSE(store->credentials().isComplete());
    EXPECT_TRUE(defaults.value(publicKey).isUndefined());
    EXPECT_FALSE(keyring());
    EXPECT_TRUE(store->keychainError().isEmpty());
}

TEST_F(AdsCredentials, IdentifiersGoToTheDefaultsAndTheKeyOnlyToTheKeyring) {
    {
        auto store = start();
        QSignalSpy changed(store.get(), &SearchAdsCredentialsStore::credentialsChanged);
        store->setCredentials(complete());
        waitIdle(*store);
        EXPECT_EQ(changed.count(), 1);
        // An equal record is written again without a notification.
        defaults.remove(publicKey);
        store->setCredentials(complete());
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(defaults.value(publicKey).isObject());
    }
    EXPECT_EQ(defaults.value(publicKey).toObject(),
              (QJsonObject{{"orgID", "42"}, {"clientID", "SEARCHADS.c"}, {"teamID", "SEARCHADS.t"}, {"keyID", "K1"}}));
    EXPECT_EQ(keyring(), pem.toUtf8());
    QFile file(defaultsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("PRIVATE KEY"));

    // A new store reads both back.
    auto again = start();
    EXPECT_EQ(again->credentials(), complete());
    EXPECT_TRUE(again->credentials().isComplete());
}

TEST_F(AdsCredentials, ClearingTheKeyDeletesTheKeyringItemAndKeepsTheIdentifiers) {
    auto store = start();
    store->setCredentials(complete());
    waitIdle(*store);
    auto record = complete();
    record.privateKeyPEM.clear();
    store->setCredentials(record);
    waitIdle(*store);
    EXPECT_FALSE(keyring());
    EXPECT_EQ(defaults.value(publicKey).toObject().value("keyID").toString(), "K1");
}

TEST_F(AdsCredentials, BadStoredValuesLoadAsEmpty) {
    defaults.setValue(publicKey, QStringLiteral("not json"));
    awaitSync(Keychain::save(service, account, pem.toUtf8()));
    {
        auto store = start();
        EXPECT_EQ(store->credentials().orgID, "");
        EXPECT_EQ(store->credentials().privateKeyPEM, pem);   // the key still loads
        auto record = store->credentials();
        record.orgID = QStringLiteral("9");
        store->setCredentials(record);
        waitIdle(*store);
        EXPECT_EQ(defaults.value(publicKey).toObject().value("orgID").toString(), "9");   // the bad value is replaced
    }
    awaitSync(Keychain::save(service, account, QByteArray("\xff\xfe")));
    EXPECT_EQ(start()->credentials().privateKeyPEM, "");
}

TEST_F(AdsCredentials, BlankFieldsAreIncompleteButStoredAsTyped) {
    auto store = start();
    auto record = complete();
    record.teamID = QStringLiteral(" \n ");
    store->setCredentials(record);
    waitIdle(*store);
    EXPECT_FALSE(store->credentials().isComplete());
    EXPECT_EQ(defaults.value(publicKey).toObject().value("teamID").toString(), " \n ");
}
