#include "ads/SearchAdsCredentialsStore.h"
#include "ads/SearchAdsKeys.h"
#include "support/KeyringStoreTest.h"

#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

const QString publicKey = QString::fromLatin1(SearchAdsKeys::publicPart);
const QString pem = QStringLiteral("-----BEGIN EC PRIVATE KEY-----\nMHcCAQEE\n-----END EC PRIVATE KEY-----\n");

// Against the real keyring, each test under a service of its own.
class AdsCredentials : public KeyringStoreTest<SearchAdsCredentialsStore> {
protected:
    AdsCredentials() : KeyringStoreTest(QString::fromLatin1(SearchAdsKeys::keychainAccount)) {}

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
    QFile file(defaults.filePath());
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
    storeKey(pem.toUtf8());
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
    storeKey(QByteArray("\xff\xfe"));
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
