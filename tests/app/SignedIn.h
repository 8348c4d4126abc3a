#pragma once

// Complete credentials for a screen of a test, and App Store Connect's lists as a fake serves them.

#include "ConnectTestSupport.h"

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/FakeServer.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

// A JSON:API list of resources of `type`, each an id and its attributes.
inline FakeServer::Response listOf(const char *type, const QList<std::pair<QString, QJsonObject>> &items) {
    QJsonArray data;
    for (const auto &[id, attributes] : items)
        data.append(QJsonObject{{"type", QString::fromLatin1(type)}, {"id", id}, {"attributes", attributes}});
    return FakeServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact));
}

// Complete credentials in a store of their own, their key in the test keyring until the end of the scope.
struct SignedIn {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("peer-defaults.json"))};
    QString keyringService = testKeyringService();
    CredentialsStore credentials{defaults, keyringService};

    SignedIn() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        credentials.setCredentials(testCredentials());
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    }
    ~SignedIn() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(keyringService, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }
};

