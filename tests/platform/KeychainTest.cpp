#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/Temp.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Each test uses its own account so parallel test programs never share an item.
QString freshAccount() { return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
const QString service = QStringLiteral("com.ulmora.Tolvaren.Tests");

KeychainError readError(const QString &account) {
    try {
        awaitSync(Keychain::read(service, account));
    } catch (const KeychainError &error) {
        return error;
    }
    ADD_FAILURE() << "read of " << account.toStdString() << " succeeded";
    return KeychainError(KeychainError::Kind::failure, -1, {});
}

}

TEST(Keychain, SavesOverwritesReadsAndDeletesAgainstTheSystemKeyring) {
    const auto account = freshAccount();
    // Binary data with a NUL byte and non-UTF-8 bytes survives unchanged.
    const QByteArray first("-----BEGIN PRIVATE KEY-----\nMIGH\x00\xff\xfe\n-----END PRIVATE KEY-----\n", 57);
    awaitSync(Keychain::save(service, account, first));
    EXPECT_EQ(awaitSync(Keychain::read(service, account)), first);

    awaitSync(Keychain::save(service, account, "second"));
    EXPECT_EQ(awaitSync(Keychain::read(service, account)), "second");

    // Another account under the same service is a separate item.
    const auto other = freshAccount();
    awaitSync(Keychain::save(service, other, "other"));
    EXPECT_EQ(awaitSync(Keychain::read(service, account)), "second");

    awaitSync(Keychain::remove(service, account));
    EXPECT_TRUE(readError(account).isNotFound());
    EXPECT_EQ(awaitSync(Keychain::read(service, other)), "other");
    awaitSync(Keychain::remove(service, other));
}

TEST(Keychain, ReportsAMissingItemAsNotFound) {
    const auto account = freshAccount();
    const auto error = readError(account);
    EXPECT_EQ(error.kind(), KeychainError::Kind::notFound);
    EXPECT_FALSE(error.description().isEmpty());

    // Deleting an item that isn't there changes nothing and is not an error.
    awaitSync(Keychain::remove(service, account));
    EXPECT_TRUE(readError(account).isNotFound());
}

// Without a reachable keyring a read is a failure with the keyring's text, never
// "not found" (callers would take that as "no key stored"). Runs in a fresh
// copy of the test program whose session bus address leads nowhere.
TEST(KeychainDeathTest, ReportsAnUnreachableKeyringAsAFailureNotAsAMissingItem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithResultOf([] {
                    TempFolder folder;
                    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray("unix:path=") + folder.path(QStringLiteral("no-bus")).toUtf8());
                    try {
                        awaitSync(Keychain::read(service, freshAccount()));
                        std::fprintf(stderr, "read succeeded\n");
                        return 2;
                    } catch (const KeychainError &error) {
                        std::fprintf(stderr, "kind=%s detail=%s\n", error.isNotFound() ? "notFound" : "failure",
                                     qPrintable(error.detail()));
                        return error.kind() == KeychainError::Kind::failure && !error.detail().isEmpty() ? 0 : 1;
                    }
                }),
                testing::ExitedWithCode(0), "kind=failure detail=.+");
}
