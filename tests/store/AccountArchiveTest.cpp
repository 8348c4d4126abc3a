// The archive of answers kept on disk per address and account: what another
// open of the file reads back, what it refuses to keep, how it is bounded,
// and how an account's records go with it.
#include "store/AccountArchive.h"
#include "support/Temp.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QString here = QStringLiteral("https://api.example.com");
const QString there = QStringLiteral("http://127.0.0.1:8080");

}

TEST(AccountArchive, RecordsOutliveTheOpenAndStayWithTheirAccountAndAddress) {
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("nested/answers.sqlite"));
    const AccountLease lease = AccountLease::issue();
    {
        AccountArchive archive(path);
        EXPECT_TRUE(archive.write(here, "issuer/KEY1", "report", "one", lease));
        EXPECT_TRUE(archive.write(there, "issuer/KEY1", "report", "elsewhere", lease));
        EXPECT_TRUE(archive.write(here, "issuer/KEY2", "report", "two", lease));
        EXPECT_TRUE(archive.write(here, "issuer/KEY1", "report", "one again", lease));   // replaces
    }
    AccountArchive reopened(path);
    EXPECT_EQ(reopened.read(here, "issuer/KEY1", "report"), QByteArray("one again"));
    EXPECT_EQ(reopened.read(there, "issuer/KEY1", "report"), QByteArray("elsewhere"));
    EXPECT_EQ(reopened.read(here, "issuer/KEY2", "report"), QByteArray("two"));
    EXPECT_EQ(reopened.read(here, "issuer/KEY3", "report"), std::nullopt);

    reopened.forgetAccount("issuer/KEY1");
    EXPECT_EQ(reopened.read(here, "issuer/KEY1", "report"), std::nullopt);
    EXPECT_EQ(reopened.read(there, "issuer/KEY1", "report"), std::nullopt);
    EXPECT_EQ(reopened.read(here, "issuer/KEY2", "report"), QByteArray("two"));

    reopened.remove(here, "issuer/KEY2", "report");
    EXPECT_EQ(reopened.read(here, "issuer/KEY2", "report"), std::nullopt);
}

TEST(AccountArchive, RefusesWhatItMayNotKeepAndDropsTheOldestPastItsBound) {
    TempFolder folder;
    AccountArchive archive(folder.path(QStringLiteral("answers.sqlite")));
    const AccountLease revoked = AccountLease::issue();
    revoked.revoke();
    const AccountLease lease = AccountLease::issue();
    EXPECT_FALSE(archive.write(here, "issuer/KEY1", "a", "x", revoked));
    EXPECT_FALSE(archive.write(here, QString(), "a", "x", lease));
    EXPECT_FALSE(archive.write(here, "issuer/KEY1", "a", QByteArray(AccountArchive::largestRecord + 1, 'x'), lease));
    EXPECT_EQ(archive.count(here, "issuer/KEY1"), 0);

    for (int i = 0; i < AccountArchive::recordsPerAccount + 3; ++i)
        ASSERT_TRUE(archive.write(here, "issuer/KEY1", QString::number(i), "x", lease));
    EXPECT_EQ(archive.count(here, "issuer/KEY1"), AccountArchive::recordsPerAccount);
    EXPECT_EQ(archive.read(here, "issuer/KEY1", "2"), std::nullopt);
    EXPECT_EQ(archive.read(here, "issuer/KEY1", "3"), QByteArray("x"));
    // Written anew, a record is the newest again.
    ASSERT_TRUE(archive.write(here, "issuer/KEY1", "3", "y", lease));
    ASSERT_TRUE(archive.write(here, "issuer/KEY1", "new", "x", lease));
    EXPECT_EQ(archive.read(here, "issuer/KEY1", "3"), QByteArray("y"));
    EXPECT_EQ(archive.read(here, "issuer/KEY1", "4"), std::nullopt);
}

TEST(AccountArchive, AFileThatIsNoDatabaseKeepsNothing) {
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("answers.sqlite"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'z'));
    file.close();
    AccountArchive archive(path);
    EXPECT_FALSE(archive.write(here, "issuer/KEY1", "a", "x", AccountLease::issue()));
    EXPECT_EQ(archive.read(here, "issuer/KEY1", "a"), std::nullopt);
}
