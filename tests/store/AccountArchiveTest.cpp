// The archive of answers kept on disk per address and account: what another
// open of the file reads back, what it refuses to keep, how it is bounded,
// and how an account's records go with it.
#include "store/AccountArchive.h"
#include "store/Sqlite.h"
#include "support/HeardWarnings.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

namespace {

// Another program's SQLite file, in its own journal mode, with a table of its own.
void makeForeignDatabase(const QString &path) {
    Storage::Connection other;
    ASSERT_FALSE(other.open(path));
    ASSERT_FALSE(other.execute(QStringLiteral("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine')")));
}

QStringList tablesAndMode(const QString &path) {
    Storage::Connection other;
    if (other.open(path, true, false)) return {QStringLiteral("unopenable")};
    QStringList found;
    Storage::Statement tables(other, QStringLiteral("SELECT name FROM sqlite_master ORDER BY name"));
    while (tables.next()) found << tables.value(0).toString();
    Storage::Statement mode(other, QStringLiteral("PRAGMA journal_mode"));
    if (mode.next()) found << QStringLiteral("mode:") + mode.value(0).toString();
    return found;
}

bool isLink(const QString &path) { return QFileInfo(path).isSymLink(); }

QStringList setAsideIn(const QString &folder) {
    return QDir(folder).entryList({QStringLiteral("answers.set-aside-*.sqlite")}, QDir::AllEntries | QDir::System);
}

}

// The file is the app's own: a link in its place, or beside it in place of the
// log or its index, is never followed. A link at the file's name is moved aside
// (under a dated name) and a new file made; what it pointed to is untouched, and
// a dangling link's target is not created.
TEST(AccountArchive, NeverOpensOrWritesThroughALink) {
    enum class Place { file, log, index };
    struct Case {
        const char *name;
        Place place;
        bool dangling;
    };
    const Case cases[] = {
        {"the file is a link to another database", Place::file, false},
        {"the file is a dangling link", Place::file, true},
        {"its log is a link to another database", Place::log, false},
        {"its index is a dangling link", Place::index, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString path = folder.path(QStringLiteral("answers.sqlite"));
        const QString target = folder.path(QStringLiteral("elsewhere.sqlite"));
        if (!c.dangling) makeForeignDatabase(target);
        const QStringList before = c.dangling ? QStringList() : tablesAndMode(target);
        const QByteArray bytesBefore = c.dangling ? QByteArray() : [&] {
            QFile file(target);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        const QString suffix = c.place == Place::log ? QStringLiteral("-wal") : c.place == Place::index ? QStringLiteral("-shm") : QString();
        if (c.place != Place::file) {
            AccountArchive first(path);   // a sound file of its own first
            ASSERT_TRUE(first.write(here, "issuer/KEY1", "kept", "yes", AccountLease::issue()));
        }
        ASSERT_TRUE(QFile::link(target, path + suffix));

        HeardWarnings warnings;
        {
            AccountArchive archive(path);
            EXPECT_TRUE(archive.write(here, "issuer/KEY1", "a", "x", AccountLease::issue()));
            EXPECT_EQ(archive.read(here, "issuer/KEY1", "a"), QByteArray("x"));
            if (c.place != Place::file) {
                EXPECT_EQ(archive.read(here, "issuer/KEY1", "kept"), QByteArray("yes"));
            }
        }
        EXPECT_FALSE(isLink(path));
        EXPECT_TRUE(QFileInfo(path).isFile());
        if (c.dangling) {
            EXPECT_FALSE(QFileInfo::exists(target));
        } else {
            EXPECT_EQ(tablesAndMode(target), before);
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), bytesBefore);
        }
        if (c.place == Place::file) {
            // Moved aside, still the link it was.
            const auto aside = setAsideIn(folder.path());
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(isLink(folder.path(aside.first())));
        }
        ASSERT_EQ(warnings.heard().size(), 1) << warnings.heard().join(u'\n').toStdString();
        EXPECT_TRUE(warnings.heard().first().contains(QStringLiteral("a link")));
    }
}

// A file that is no sound database is moved aside under a dated name and a new
// one made, once: the next open finds the new file sound and says nothing.
TEST(AccountArchive, ADamagedFileIsMovedAsideAndReplacedOnce) {
    enum class Damage { notADatabase, brokenPage, aFolder };
    for (const Damage damage : {Damage::notADatabase, Damage::brokenPage, Damage::aFolder}) {
        SCOPED_TRACE(static_cast<int>(damage));
        TempFolder folder;
        const QString path = folder.path(QStringLiteral("answers.sqlite"));
        const AccountLease lease = AccountLease::issue();
        if (damage == Damage::aFolder) {
            ASSERT_TRUE(QDir().mkpath(path));
        } else if (damage == Damage::notADatabase) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'z'));
        } else {
            {
                AccountArchive archive(path);
                for (int i = 0; i < 200; ++i) ASSERT_TRUE(archive.write(here, "issuer/KEY1", QString::number(i), QByteArray(300, 'v'), lease));
            }
            // A page of the table's tree overwritten: the header still reads as a database.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_GT(file.size(), 8 * 4096);
            file.seek(4 * 4096);
            file.write(QByteArray(4096, '\x7f'));
        }
        HeardWarnings warnings;
        {
            AccountArchive archive(path);
            EXPECT_TRUE(archive.write(here, "issuer/KEY1", "a", "x", lease));
            EXPECT_EQ(archive.read(here, "issuer/KEY1", "a"), QByteArray("x"));
        }
        EXPECT_EQ(setAsideIn(folder.path()).size(), 1);
        ASSERT_EQ(warnings.heard().size(), 1) << warnings.heard().join(u'\n').toStdString();
        EXPECT_TRUE(warnings.heard().first().contains(QStringLiteral("moved to answers.set-aside-"))) << warnings.heard().first().toStdString();

        AccountArchive again(path);
        EXPECT_EQ(again.read(here, "issuer/KEY1", "a"), QByteArray("x"));
        EXPECT_EQ(setAsideIn(folder.path()).size(), 1);
        EXPECT_EQ(warnings.heard().size(), 1);
    }
}

// The record and the trim that keeps the bound commit together: when the trim
// can't run, the record isn't kept either, so nothing (a kill between the two
// included) leaves an account over its bound.
TEST(AccountArchive, TheBoundHoldsInTheWritesOwnCommit) {
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("answers.sqlite"));
    const AccountLease lease = AccountLease::issue();
    AccountArchive archive(path);
    for (int i = 0; i < AccountArchive::recordsPerAccount; ++i) ASSERT_TRUE(archive.write(here, "issuer/KEY1", QString::number(i), "x", lease));
    {
        Storage::Connection other;
        ASSERT_FALSE(other.open(path));
        ASSERT_FALSE(other.execute(QStringLiteral("CREATE TRIGGER refuse AFTER DELETE ON answers BEGIN SELECT RAISE(FAIL, 'no trim'); END")));
    }
    EXPECT_FALSE(archive.write(here, "issuer/KEY1", "one too many", "x", lease));
    EXPECT_EQ(archive.count(here, "issuer/KEY1"), AccountArchive::recordsPerAccount);
    EXPECT_EQ(archive.read(here, "issuer/KEY1", "one too many"), std::nullopt);
    EXPECT_EQ(archive.read(here, "issuer/KEY1", "0"), QByteArray("x"));
}

TEST(AccountArchive, ItsLogIsCopiedBackByTheCheckpointerAndEmptiedOnceWritesPause) {
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("answers.sqlite"));
    const QString log = path + QStringLiteral("-wal");
    const AccountLease lease = AccountLease::issue();
    {
        AccountArchive archive(path);
        // About 6 MB: past SQLite's own checkpoint at 1,000 pages, which would copy the log inside
        // a write (and sync there) and leave the log at its full length.
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(archive.write(here, "issuer/KEY1", QString::number(i), QByteArray(300'000, char('a' + i)), lease));
        EXPECT_GT(QFileInfo(log).size(), 4'000'000);
        // Once writes pause, the checkpointer copies what is left and cuts the log (to nothing, then
        // to its header and the one page it starts over with).
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(patientMs);
        while (QFileInfo(log).size() > 32 + 24 + 4096 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_LE(QFileInfo(log).size(), 32 + 24 + 4096);
        EXPECT_GT(QFileInfo(path).size(), 6'000'000);
        // Writes go on in their turns after the emptying.
        EXPECT_TRUE(archive.write(here, "issuer/KEY1", "after", "x", lease));
    }
    EXPECT_FALSE(QFile::exists(log));   // the archive's connection, closing last, removes it
    AccountArchive reopened(path);
    EXPECT_EQ(reopened.read(here, "issuer/KEY1", "19"), QByteArray(300'000, char('a' + 19)));
    EXPECT_EQ(reopened.read(here, "issuer/KEY1", "after"), QByteArray("x"));
}
