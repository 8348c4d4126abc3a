// App Store Connect told an account to wait an hour (429, Retry-After: 3600),
// and the app was closed. The next run (a settings object of its own over the
// same file, the key read again from the real test keyring, services of its
// own) sends nothing of that account until the hour ends, and says until when.
// Replacing the account's credentials forgets its wait; another account's
// wait stays, and ends on time. App Store Connect is a fake on 127.0.0.1 that
// counts what reaches it.
#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "connect/ConnectKeys.h"
#include "connect/RateLimitWaits.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"

#include <QFile>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

TEST(AskedWaitRestart, AnHoursWaitOutlastsARestartUntilItEndsOrItsAccountIsReplaced) {
    FixedClock clock(QDateTime(QDate(2026, 5, 17), QTime(17, 4), QTimeZone::utc()));
    TempFolder folder;
    const QString file = folder.path(QStringLiteral("defaults.json"));
    const QString keyring = testKeyringService();
    RateLimitWaits &waits = RateLimitWaits::shared();
    const auto cleanUp = qScopeGuard([&] {
        waits.keepIn(nullptr, clock.now());
        awaitSync(Keychain::remove(keyring, QString::fromLatin1(CredentialsStore::keychainAccount)));
    });
    AscFakeServer asc;
    asc.on("GET", "/v1/apps", {tooManyRequests("3600"), tooManyRequests("3600"), FakeServer::json(R"({"data":[]})")});
    const QString told = rateLimitedText("18:04");
    const ASCCredentials saved = testCredentials();
    // Another account, used beside the stored one (the settings' connection test, say).
    ASCCredentials other = testCredentials();
    other.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    other.lease = AccountLease::issue();
    // A request of these credentials through a service of its own, as each screen has: the error it ended with.
    const auto listApps = [&](const ASCCredentials &credentials) -> std::optional<ASCError> {
        ASCService service(asc.url(), clock);
        try {
            awaitSync(service.listApps(credentials));
        } catch (const ASCError &error) {
            return error;
        }
        return std::nullopt;
    };
    // Both accounts' requests end on the hour's wait: `sent`, or refused before they went.
    const auto bothTold = [&](const ASCCredentials &stored, bool sent) {
        for (const ASCCredentials &credentials : {stored, other}) {
            SCOPED_TRACE(credentials.issuerID.toStdString());
            const auto error = listApps(credentials);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->description(), told);
            EXPECT_EQ(error->refusedBeforeSending(), !sent);
        }
    };
    const auto keptAccounts = [](const Defaults &defaults) {
        QStringList accounts;
        const QJsonObject services = defaults.objectValue(ConnectKeys::askedWaits);
        for (const auto &service : services) accounts += service.toObject().keys();
        return accounts;
    };

    // The first run: both accounts are told to wait an hour.
    {
        Defaults defaults(file);
        waits.keepIn(&defaults, clock.now());
        CredentialsStore store(defaults, keyring);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        store.setCredentials(saved);
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        bothTold(store.credentials(), true);
        ASSERT_EQ(asc.count(), 2);
    }
    // The settings name the accounts by issuer and key ID, and hold nothing of the key.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains(saved.accountID().toUtf8()));
    EXPECT_TRUE(text.contains(other.accountID().toUtf8()));
    EXPECT_FALSE(text.contains("PRIVATE KEY"));
    EXPECT_FALSE(text.contains(saved.privateKeyPEM.split(u'\n').value(1).toUtf8()));

    // The next run, a minute later: the key comes from the keyring, the waits from the settings.
    clock.advance(60);
    Defaults defaults(file);
    waits.keepIn(&defaults, clock.now());
    CredentialsStore store(defaults, keyring);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle() && store.credentials().isComplete(); }, patientMs));
    other.lease = AccountLease::issue();
    bothTold(store.credentials(), false);
    EXPECT_EQ(asc.count(), 2);
    EXPECT_EQ(waits.askedWaitEnd(clock.now()), QDateTime(QDate(2026, 5, 17), QTime(18, 4), QTimeZone::utc()));

    // The stored account's credentials replaced: its wait goes, the other account's stays.
    ASCCredentials replacement = saved;
    replacement.issuerID = QStringLiteral("7c0ffee0-2222-47e3-e053-5b8c7c11a4d1");
    store.setCredentials(replacement);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    EXPECT_EQ(keptAccounts(defaults), QStringList{other.accountID()});
    // Back to the first account, as though entered anew: its requests go at once.
    store.setCredentials(saved);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
    EXPECT_FALSE(listApps(store.credentials()));
    EXPECT_EQ(asc.count(), 3);

    // The other account waits to the end of its hour, and no longer.
    clock.set(QDateTime(QDate(2026, 5, 17), QTime(18, 3, 59), QTimeZone::utc()));
    const auto held = listApps(other);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->refusedBeforeSending());
    EXPECT_EQ(asc.count(), 3);
    clock.advance(1);
    EXPECT_FALSE(listApps(other));
    EXPECT_EQ(asc.count(), 4);

    // At the start after that, the wait over is dropped from the settings.
    waits.keepIn(&defaults, clock.now());
    EXPECT_FALSE(defaults.contains(ConnectKeys::askedWaits));
}
