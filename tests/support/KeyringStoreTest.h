#pragma once

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QString>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// A fixture for a credentials store that keeps its key in the real keyring:
// each test has defaults of its own and a keyring service of its own, whose
// item is removed afterwards. Store: a store constructed from (Defaults &, service).
template<class Store>
class KeyringStoreTest : public ::testing::Test {
protected:
    // account: the keyring account the store keeps its key under.
    explicit KeyringStoreTest(QString account) : account(std::move(account)) {}

    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    const QString account;

    void TearDown() override { awaitSync(Keychain::remove(service, account)); }

    // A store over this test's defaults and service, its first keyring work done.
    std::unique_ptr<Store> start() {
        auto store = std::make_unique<Store>(defaults, service);
        waitIdle(*store);
        return store;
    }
    static void waitIdle(Store &store) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    }
    // What the keyring holds for the account; nothing when there is no item.
    std::optional<QByteArray> keyring() {
        try {
            return awaitSync(Keychain::read(service, account));
        } catch (const KeychainError &error) {
            EXPECT_TRUE(error.isNotFound()) << error.description().toStdString();
            return std::nullopt;
        }
    }
    void storeKey(const QByteArray &bytes) { awaitSync(Keychain::save(service, account, bytes)); }
};
