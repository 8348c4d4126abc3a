// A write App Store Connect never confirmed outlives the process: it is on
// disk from the moment it went unanswered, comes back at the next start as
// not confirmed, and a record that can't be read is set aside and said.
#include "connect/UnansweredWrite.h"
#include "connect/WriteRecords.h"

#include "support/FixedClock.h"
#include "support/InChildProcess.h"
#include "support/UnansweredWaits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QScopeGuard>

#include <csignal>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace {

const QString keptAccount = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("issuer/KEY"));

QStringList relaunchKept() { return relaunchWrites(); }

QByteArray keptFileText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeKeptFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QJsonObject keptRecordJson(const QString &key, const QDateTime &since) {
    return QJsonObject{{QStringLiteral("key"), key},
                       {QStringLiteral("item"), QStringLiteral("app:1")},
                       {QStringLiteral("attempt"), QStringLiteral("create \u201cKept\u201d")},
                       {QStringLiteral("since"), since.toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("until"), since.addSecs(600).toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("lastRead"), QString()},
                       {QStringLiteral("detail"), QJsonObject()}};
}

QByteArray keptAccountFile(const QJsonArray &writes) {
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), 1}, {QStringLiteral("account"), keptAccount}, {QStringLiteral("writes"), writes}})
        .toJson();
}

QStringList keptSetAside() {
    return QDir(WriteRecords::folder()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
}

void removeKeptSetAside() {
    QDir folder(WriteRecords::folder());
    for (const QString &name : keptSetAside()) folder.remove(name);
}

}   // namespace

TEST(WriteRecords, AWriteNotConfirmedIsOnDiskAtOnceAndComesBackAfterAStartUntilARead) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    const QString key = QStringLiteral("create:1\nRelaunch Ev");
    const QJsonObject detail{{QStringLiteral("listedBefore"), QJsonArray{QStringLiteral("e1")}}};
    writes.unanswered(keptAccount, key, QStringLiteral("app:1"), QStringLiteral("create \u201cRelaunch Ev\u201d"), detail);
    // Before any read: a kill now leaves it on disk.
    EXPECT_TRUE(keptFileText(WriteRecords::fileOf(keptAccount)).contains("Relaunch Ev"));
    const QDateTime since = writes.watchOf(keptAccount, key).since;
    // A kill during a later save leaves at most a copy cut short beside the whole file: not read, not "damaged".
    const QString copy = WriteRecords::fileOf(keptAccount) + QStringLiteral(".Xy12ab");
    writeKeptFile(copy, keptFileText(WriteRecords::fileOf(keptAccount)).left(40));

    EXPECT_TRUE(relaunchKept().isEmpty());
    QFile::remove(copy);
    const auto back = writes.watchOf(keptAccount, key);
    EXPECT_EQ(back.state, UnansweredWrite::Watch::State::ranOut);
    EXPECT_TRUE(back.remembered);
    EXPECT_TRUE(writes.unconfirmed(keptAccount, key));
    EXPECT_FALSE(writes.busy(keptAccount, QStringLiteral("app:1")));
    EXPECT_EQ(back.item, QStringLiteral("app:1"));
    EXPECT_EQ(back.attempt, QStringLiteral("create \u201cRelaunch Ev\u201d"));
    EXPECT_EQ(back.since, since);
    EXPECT_EQ(writes.detailOf(keptAccount, key), detail);
    EXPECT_EQ(UnansweredWrite::watchText(QStringLiteral("your event"), back),
              QStringLiteral("App Store Connect didn't show your event before Tolvaren last closed; the next press reads first and asks "
                             "before sending it again."));
    // Nothing is pending: a quit now has nothing to say.
    EXPECT_TRUE(writes.pendingWrites().isEmpty());

    // A read that went through keeps its time across the next start too.
    writes.notShown(keptAccount, key);
    const QDateTime lastRead = writes.watchOf(keptAccount, key).lastRead;
    relaunchKept();
    EXPECT_EQ(writes.watchOf(keptAccount, key).lastRead, lastRead);

    // Found: nothing is left to read first after another start.
    writes.found(keptAccount, key);
    EXPECT_EQ(writes.watchOf(keptAccount, key).state, UnansweredWrite::Watch::State::found);
    relaunchKept();
    EXPECT_EQ(writes.watchOf(keptAccount, key).state, UnansweredWrite::Watch::State::none);
    EXPECT_FALSE(QFile::exists(WriteRecords::fileOf(keptAccount)));

    // Answered: likewise; another account's stays.
    const QString other = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("other-issuer/KEY"));
    writes.unanswered(keptAccount, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply"));
    writes.unanswered(other, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply"));
    writes.answered(keptAccount, QStringLiteral("reply:1"));
    relaunchKept();
    EXPECT_FALSE(writes.unconfirmed(keptAccount, QStringLiteral("reply:1")));
    EXPECT_TRUE(writes.unconfirmed(other, QStringLiteral("reply:1")));
}

TEST(WriteRecords, AWriteIsRememberedForHoursNotForEver) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    const QDateTime now = QDateTime::currentDateTime();
    const auto hoursAgo = [&](std::chrono::minutes ago) { return now.addSecs(-std::chrono::duration_cast<std::chrono::seconds>(ago).count()); };
    writeKeptFile(WriteRecords::fileOf(keptAccount),
              keptAccountFile({keptRecordJson(QStringLiteral("create:1\nRecent"), hoursAgo(UnansweredWrite::keptFor - 10min)),
                           keptRecordJson(QStringLiteral("create:1\nOld"), hoursAgo(UnansweredWrite::keptFor + 10min))}));
    EXPECT_TRUE(writes.load().isEmpty());
    EXPECT_TRUE(writes.unconfirmed(keptAccount, QStringLiteral("create:1\nRecent")));
    EXPECT_FALSE(writes.unconfirmed(keptAccount, QStringLiteral("create:1\nOld")));
    // The one past its time is gone from the disk too.
    EXPECT_FALSE(keptFileText(WriteRecords::fileOf(keptAccount)).contains("Old"));
    EXPECT_EQ(UnansweredWrite::keptFor, 12h);
}

TEST(WriteRecords, ADamagedRecordIsSetAsideAndSaidNeverReadAsNothingPending) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray whole = keptAccountFile({keptRecordJson(QStringLiteral("create:1\nKept"), now)});
    const auto with = [&](const QString &name, const QJsonValue &value) {
        QJsonObject record = keptRecordJson(QStringLiteral("create:1\nKept"), now);
        record.insert(name, value);
        return keptAccountFile({record});
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        bool namesTheTeam = true;   // what is left of it still says whose it is
    };
    const Case cases[] = {
        {"not JSON", "this is no record\n", false},
        {"truncated", whole.left(whole.size() / 2)},
        {"empty", "", false},
        {"an array", "[]", false},
        {"writes not a list", QJsonDocument(QJsonObject{{QStringLiteral("format"), 1}, {QStringLiteral("account"), keptAccount},
                                                        {QStringLiteral("writes"), QStringLiteral("none")}})
                                  .toJson()},
        {"account not text", QJsonDocument(QJsonObject{{QStringLiteral("format"), 1}, {QStringLiteral("account"), 7},
                                                       {QStringLiteral("writes"), QJsonArray()}})
                                 .toJson(), false},
        {"an unknown format", QJsonDocument(QJsonObject{{QStringLiteral("format"), 99}, {QStringLiteral("account"), keptAccount},
                                                        {QStringLiteral("writes"), QJsonArray()}})
                                  .toJson()},
        {"a write not an object", keptAccountFile({QStringLiteral("create:1")})},
        {"a key not text", with(QStringLiteral("key"), 12)},
        {"an empty key", with(QStringLiteral("key"), QString())},
        {"a time not a date", with(QStringLiteral("since"), QStringLiteral("yesterday"))},
        {"a time not text", with(QStringLiteral("until"), 3)},
        {"a detail not an object", with(QStringLiteral("detail"), QJsonArray())},
    };
    const QString otherAccount = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("other-issuer/KEY"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writes.forgetAll();
        removeKeptSetAside();
        // Beside it, a sound record of another account still comes back.
        writes.unanswered(otherAccount, QStringLiteral("invite:a@example.com"), {}, QStringLiteral("invite a@example.com"));
        writeKeptFile(WriteRecords::fileOf(keptAccount), c.bytes);
        const QStringList said = relaunchKept();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().startsWith(QStringLiteral("Tolvaren couldn't read its record of writes App Store Connect never confirmed and "
                                                           "moved it to ")))
            << said.first().toStdString();
        EXPECT_TRUE(said.first().endsWith(QStringLiteral("Check App Store Connect before sending a change again: a write it held may have "
                                                         "been made.")));
        // Moved aside whole, next to where it was; nothing of it is read.
        EXPECT_FALSE(QFile::exists(WriteRecords::fileOf(keptAccount)));
        ASSERT_EQ(keptSetAside().size(), 1);
        // Said by whose it was and the folder it is in, never by a file name of 40 hex digits.
        EXPECT_TRUE(said.first().contains(QStringLiteral(" and moved it to the side: the record of ") +
                                          (c.namesTheTeam ? QStringLiteral("the team with issuer ID issuer") : QStringLiteral("a team it can't tell")) +
                                          QStringLiteral(" is in ") + QDir::toNativeSeparators(WriteRecords::folder()) + QStringLiteral(" now.")))
            << said.first().toStdString();
        EXPECT_FALSE(said.first().contains(QFileInfo(WriteRecords::fileOf(keptAccount)).completeBaseName()));
        EXPECT_EQ(keptFileText(WriteRecords::folder() + u'/' + keptSetAside().first()), c.bytes);
        EXPECT_TRUE(writes.keys(keptAccount).isEmpty());
        EXPECT_TRUE(writes.unconfirmed(otherAccount, QStringLiteral("invite:a@example.com")));
        // The next start doesn't say it again.
        EXPECT_TRUE(relaunchKept().isEmpty());
    }
    removeKeptSetAside();
}

TEST(WriteRecords, AQuitNamesTheWritesThatSettleOrAreWatched) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    EXPECT_EQ(UnansweredWrite::quitText(writes.pendingWrites()), QString());
    writes.unanswered(keptAccount, QStringLiteral("create:1\nRelaunch Ev"), {}, QStringLiteral("create \u201cRelaunch Ev\u201d"));
    EXPECT_EQ(UnansweredWrite::quitText(writes.pendingWrites()),
              QStringLiteral("App Store Connect hasn't confirmed your attempt to create \u201cRelaunch Ev\u201d.\n\nTolvaren remembers it: after "
                             "the next start, pressing it again reads App Store Connect first and asks before sending it a second time."));
    writes.unanswered(keptAccount, QStringLiteral("invite:a@example.com"), {}, QStringLiteral("invite a@example.com"));
    // Ran out (or remembered from before): not named, it is no longer looked for.
    writes.unanswered(keptAccount, QStringLiteral("reply:1"), {}, QStringLiteral("post your reply"));
    writes.watch(keptAccount, QStringLiteral("reply:1"), []() -> QCoro::Task<UnansweredWrite::Held> { co_return UnansweredWrite::Held::made; });
    writes.found(keptAccount, QStringLiteral("reply:1"));
    EXPECT_EQ(UnansweredWrite::quitText(writes.pendingWrites()),
              QStringLiteral("App Store Connect hasn't confirmed your attempts to:\n\u2022 create \u201cRelaunch Ev\u201d\n\u2022 invite "
                             "a@example.com\n\nTolvaren remembers them: after the next start, pressing any of them again reads App Store "
                             "Connect first and asks before sending it a second time."));
}

// The record's place holds only the app's own plain files: a link, a folder or
// a pipe there is moved aside (the link itself: its target is untouched) and
// said, at the start and when a write is saved; a start reads no more than the
// limits and says what it left; copies a kill left behind go.
TEST(WriteRecords, WhatIsntAPlainFileOfItsOwnIsMovedAsideAndSaidNeverWrittenThrough) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    const QString path = WriteRecords::fileOf(keptAccount);
    QDir().mkpath(WriteRecords::folder());
    const QString target = WriteRecords::folder() + QStringLiteral("/../another-account.json");
    writeKeptFile(target, "another account's records\n");

    // Made while the app runs: the next save moves the link aside and writes a file of its own.
    ASSERT_TRUE(QFile::link(target, path));
    QStringList saidAtSave;
    const auto connection = QObject::connect(&writes, &UnansweredWrite::Writes::setAside, [&](const QStringList &lines) { saidAtSave += lines; });
    writes.unanswered(keptAccount, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply"));
    QObject::disconnect(connection);
    EXPECT_EQ(keptFileText(target), QByteArray("another account's records\n"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(keptFileText(path).contains("post your reply"));
    ASSERT_EQ(saidAtSave.size(), 1);
    // Nothing was read there: said as what was found, and whose record it is.
    EXPECT_EQ(saidAtSave.first(), QStringLiteral("Where Tolvaren keeps its record of writes App Store Connect never confirmed for the team "
                                                 "with issuer ID issuer, it found a link, not a file. It moved that aside, untouched, into ") +
                                      QDir::toNativeSeparators(WriteRecords::folder()) + QStringLiteral(" and keeps that record anew."));
    QFile::remove(target);

    // At a start: each shape in a record's place is moved aside and said; nothing blocks on a pipe.
    struct Shape {
        const char *name;
        std::function<void(const QString &)> make;
        const char *said;
    };
    const QString elsewhere = WriteRecords::folder() + QStringLiteral("/../elsewhere.json");
    const Shape shapes[] = {
        {"a link", [&](const QString &at) { writeKeptFile(elsewhere, "{}"); QFile::link(elsewhere, at); }, "(a link, not a file)"},
        {"a folder", [](const QString &at) { QDir().mkpath(at + QStringLiteral("/inside")); }, "(a folder, not a file)"},
        {"a pipe", [](const QString &at) { ::mkfifo(QFile::encodeName(at).constData(), 0600); }, "(a pipe, not a file)"},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        writes.forgetAll();
        shape.make(path);
        const QStringList said = relaunchKept();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.first().contains(QString::fromLatin1(shape.said))) << said.first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
        EXPECT_TRUE(relaunchKept().isEmpty());   // said once
    }
    EXPECT_EQ(keptFileText(elsewhere), QByteArray("{}"));
    QFile::remove(elsewhere);

    // The folder itself a link to another folder: moved aside before anything is written, and nothing in the other folder is touched.
    writes.forgetAll();
    const QString otherFolder = WriteRecords::folder() + QStringLiteral("-elsewhere");
    QDir().mkpath(otherFolder);
    const QString theirs = otherFolder + u'/' + QFileInfo(path).fileName();
    writeKeptFile(theirs, "their records\n");
    ASSERT_TRUE(QDir(WriteRecords::folder()).removeRecursively());
    ASSERT_TRUE(QFile::link(otherFolder, WriteRecords::folder()));
    saidAtSave.clear();
    const auto folderSaid = QObject::connect(&writes, &UnansweredWrite::Writes::setAside, [&](const QStringList &lines) { saidAtSave += lines; });
    writes.unanswered(keptAccount, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply"));
    writes.answered(keptAccount, QStringLiteral("reply:1"));   // an emptied record removes its file: never theirs
    QObject::disconnect(folderSaid);
    EXPECT_EQ(keptFileText(theirs), QByteArray("their records\n"));
    EXPECT_FALSE(QFileInfo(WriteRecords::folder()).isSymLink());
    ASSERT_FALSE(saidAtSave.isEmpty());
    EXPECT_TRUE(saidAtSave.first().contains(QStringLiteral("), it found a link, not a folder. It moved that aside, untouched, into ")))
        << saidAtSave.first().toStdString();
    QDir(otherFolder).removeRecursively();
    QDir data(QFileInfo(WriteRecords::folder()).path());
    for (const QString &name : data.entryList({QStringLiteral("unanswered-writes.not-a-folder-*")}, QDir::AllEntries | QDir::System))
        data.remove(name);

    // A copy a kill left beside the file goes at the next start; one a save holds (another start's, under way) stays.
    writes.forgetAll();
    writes.unanswered(keptAccount, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply"));
    const QString oldCopy = path + QStringLiteral(".Ab12Cd"), freshCopy = path + QStringLiteral(".Ef34Gh");
    writeKeptFile(oldCopy, "{");
    writeKeptFile(freshCopy, "{");
    QFile saving(freshCopy);
    ASSERT_TRUE(saving.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(int(saving.handle()), LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(relaunchKept().isEmpty());
    saving.close();
    EXPECT_FALSE(QFile::exists(oldCopy));
    EXPECT_TRUE(QFile::exists(freshCopy));
    EXPECT_TRUE(writes.unconfirmed(keptAccount, QStringLiteral("reply:1")));
    QFile::remove(freshCopy);
    QDir folder(WriteRecords::folder());
    for (const QString &name : folder.entryList({QStringLiteral("*.not-a-file-*")}, QDir::AllEntries | QDir::System))
        QFileInfo(folder.filePath(name)).isDir() ? (void)QDir(folder.filePath(name)).removeRecursively() : (void)folder.remove(name);
}

// A record of more writes than a start takes keeps the newest and says so; a
// write dated ahead of the clock counts from now; an older record named by
// its key is the team's now.
TEST(WriteRecords, AStartIsBoundedDatesNothingAheadAndTakesUpAnOlderRecordForTheTeam) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    const QDateTime now = QDateTime::currentDateTime();
    const auto records = [&](int count) {
        QJsonArray many;
        for (int i = 0; i < count; ++i) many.append(keptRecordJson(QStringLiteral("create:1\nE%1").arg(i), now.addSecs(-i)));
        return keptAccountFile(many);
    };
    // Past the bytes a start reads: moved aside whole and said, never read for minutes.
    writeKeptFile(WriteRecords::fileOf(keptAccount), records(100000));
    QStringList said = relaunchKept();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("Tolvaren couldn't read its record of writes App Store Connect never confirmed (larger "
                                                       "than 16 MB) and moved it to ")))
        << said.first().toStdString();
    EXPECT_TRUE(writes.keys(keptAccount).isEmpty());
    // Past the writes a start takes: the newest are taken, the whole record kept aside, and said.
    writeKeptFile(WriteRecords::fileOf(keptAccount), records(5000));
    said = relaunchKept();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("Tolvaren's record of writes App Store Connect never confirmed held 5000 writes; "
                                                       "it keeps the newest 1000 and kept the whole record (of the team with issuer ID issuer) in ")))
        << said.first().toStdString();
    EXPECT_EQ(writes.keys(keptAccount).size(), WriteRecords::maxRecords);
    EXPECT_TRUE(writes.unconfirmed(keptAccount, QStringLiteral("create:1\nE0")));
    EXPECT_FALSE(writes.unconfirmed(keptAccount, QStringLiteral("create:1\nE99999")));
    // The lines of a screen stay few however many it holds.
    const auto lines = UnansweredWrite::heldLines(keptAccount, [](const QString &, const QJsonObject &) { return QStringLiteral("your event"); });
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->count(u'\n'), UnansweredWrite::heldLinesShown);
    EXPECT_TRUE(lines->endsWith(QStringLiteral("\u2026and 995 more writes App Store Connect hasn't confirmed.")));
    QDir folder(WriteRecords::folder());
    for (const QString &name : folder.entryList({QStringLiteral("*.past-limit-*")}, QDir::Files)) folder.remove(name);

    // Dated a day ahead: kept from now, not from then.
    writes.forgetAll();
    writeKeptFile(WriteRecords::fileOf(keptAccount), keptAccountFile({keptRecordJson(QStringLiteral("create:1\nAhead"), now.addDays(1))}));
    EXPECT_TRUE(relaunchKept().isEmpty());
    const auto ahead = writes.watchOf(keptAccount, QStringLiteral("create:1\nAhead"));
    EXPECT_LE(ahead.since, QDateTime::currentDateTime());
    EXPECT_GE(ahead.since, now);

    // Written by an earlier version under the account of its key: the team's now, and any key of it reads it first.
    writes.forgetAll();
    const QString oldName = QStringLiteral("http://127.0.0.1:1\nissuer/KEY");
    const QString oldFile = WriteRecords::fileOf(oldName);
    writeKeptFile(oldFile, QJsonDocument(QJsonObject{{QStringLiteral("format"), 1},
                                                     {QStringLiteral("account"), oldName},
                                                     {QStringLiteral("writes"), QJsonArray{keptRecordJson(QStringLiteral("create:1\nOld key"), now)}}})
                               .toJson());
    EXPECT_TRUE(relaunchKept().isEmpty());
    EXPECT_TRUE(writes.unconfirmed(UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("issuer/NEWKEY")),
                                   QStringLiteral("create:1\nOld key")));
    EXPECT_FALSE(QFile::exists(oldFile));
    EXPECT_TRUE(keptFileText(WriteRecords::fileOf(keptAccount)).contains("Old key"));
}

// A record that can't be written is said on the write's lines and when the app
// quits, never "Tolvaren remembers it".
TEST(WriteRecords, ARecordThatCantBeKeptIsSaidNotRemembered) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    // A file where the data folder should be: nothing below it can be made, whoever runs the tests.
    const QString data = QFileInfo(WriteRecords::folder()).path();
    const QString away = data + QStringLiteral(".away");
    ASSERT_TRUE(!QFileInfo::exists(data) || QDir().rename(data, away));
    writeKeptFile(data, "not a folder");
    QStringList failures;
    const auto said = QObject::connect(&writes, &UnansweredWrite::Writes::saveFailed, [&](const QString &failure) { failures.append(failure); });
    writes.unanswered(keptAccount, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply to \u201cHi\u201d"));
    writes.notShown(keptAccount, QStringLiteral("reply:1"));
    QObject::disconnect(said);
    EXPECT_EQ(failures.size(), 1);   // said once, not at every save that fails
    const auto watch = writes.watchOf(keptAccount, QStringLiteral("reply:1"));
    EXPECT_TRUE(watch.unsaved);
    EXPECT_TRUE(UnansweredWrite::watchText(QStringLiteral("your reply"), watch).contains(QStringLiteral(" Tolvaren couldn't keep a record of it on disk (")));
    const QString quit = UnansweredWrite::quitText(writes.pendingWrites());
    EXPECT_FALSE(quit.contains(QStringLiteral("remembers"))) << quit.toStdString();
    EXPECT_TRUE(quit.contains(QStringLiteral("Tolvaren couldn't keep a record of it on disk (")));
    EXPECT_TRUE(quit.endsWith(QStringLiteral("): after a quit, check App Store Connect before sending it again.")));
    QFile::remove(data);
    if (QFileInfo::exists(away)) QDir().rename(away, data);
    // Written once it can be: remembered again.
    writes.notShown(keptAccount, QStringLiteral("reply:1"));
    EXPECT_FALSE(writes.watchOf(keptAccount, QStringLiteral("reply:1")).unsaved);
    EXPECT_TRUE(UnansweredWrite::quitText(writes.pendingWrites()).contains(QStringLiteral("Tolvaren remembers it")));
}

// The quit box lists the writes in the order they were made, however their
// answers came back (each went unanswered at its own moment) and wherever
// the process keeps them.
TEST(WriteRecords, AQuitListsTheWritesInTheOrderTheyWereMade) {
    UnansweredWaits waits;
    FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(20, 0), QTimeZone::utc()));
    UnansweredWrite::setClock(&clock);
    const auto restore = qScopeGuard([] { UnansweredWrite::setClock(nullptr); });
    auto &writes = UnansweredWrite::Writes::instance();
    const auto nameOf = [](int i) { return QStringLiteral("Late Event %1").arg(i, 2, 10, QLatin1Char('0')); };
    const auto keyOf = [&](int i) { return QStringLiteral("create:1\n") + nameOf(i); };
    const auto attemptOf = [&](int i) { return QStringLiteral("create \u201c%1\u201d").arg(nameOf(i)); };
    QStringList made;
    for (int i = 1; i <= 30; ++i) {
        writes.sending(keptAccount, WriteClaim{keyOf(i), QStringLiteral("event:%1").arg(i), attemptOf(i), {}});
        made.append(attemptOf(i));
        clock.advance(1);
    }
    // Their answers don't come, in another order than they went: the last first, then every third.
    QList<int> unanswered;
    for (int start : {30, 29, 28})
        for (int i = start; i >= 1; i -= 3) unanswered.append(i);
    for (const int i : std::as_const(unanswered)) {
        clock.advance(1);
        writes.unanswered(keptAccount, keyOf(i));
    }
    QStringList listed;
    for (const auto &watch : writes.pendingWrites()) listed.append(watch.attempt);
    EXPECT_EQ(listed, made);
    EXPECT_TRUE(UnansweredWrite::quitText(writes.pendingWrites())
                    .startsWith(QStringLiteral("App Store Connect hasn't confirmed your attempts to:\n\u2022 ") + made.join(QStringLiteral("\n\u2022 ")) +
                                QStringLiteral("\n\n")));
}

namespace {
// While it lives, no file of the process may grow past `bytes` (root included): a save fails, a read doesn't.
struct FileSizeLimit {
    rlimit before{};
    void (*signalBefore)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &before);
        signalBefore = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, signalBefore);
    }
};
}   // namespace

// A record the start takes up but can't write again is said in the start's
// box, with what it set aside; the next write's failure isn't said a second time.
TEST(WriteRecords, ARecordTheStartCantWriteIsSaidInItsBoxOnce) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    writes.unanswered(keptAccount, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply"));
    writes.forgetInMemory();
    QStringList failures;
    const auto connection = QObject::connect(&writes, &UnansweredWrite::Writes::saveFailed, [&](const QString &failure) { failures += failure; });
    QStringList said;
    {
        const FileSizeLimit limit(1);
        said = writes.load();
        writes.unanswered(keptAccount, QStringLiteral("reply:2"), QStringLiteral("review:2"), QStringLiteral("post another reply"));
    }
    QObject::disconnect(connection);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first(), UnansweredWrite::saveFailedText(writes.saveFailure(keptAccount)));
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("Tolvaren couldn't keep its record of the writes App Store Connect hasn't confirmed "
                                                       "(couldn't write ")))
        << said.first().toStdString();
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(writes.watchOf(keptAccount, QStringLiteral("reply:1")).unsaved);
}

// A second start of the app on the same folder, while a save is between making
// its copy and renaming it into place, leaves that copy alone.
TEST(WriteRecords, ASecondStartLeavesTheCopyASaveIsWriting) {
    const QString secondStart = QStringLiteral("TOLVAREN_TEST_SECOND_START");
    if (qEnvironmentVariableIsSet(secondStart.toUtf8().constData())) {
        (void)WriteRecords::load(QDateTime::currentDateTimeUtc());
        return;
    }
    UnansweredWaits waits;
    QList<WriteRecords::SaveStep> steps;
    WriteRecords::setSaveStep([&](WriteRecords::SaveStep step) {
        steps.append(step);
        runInChildProcess(secondStart, {{QStringLiteral("TOLVAREN_TEST_DATA_HOME"), qEnvironmentVariable("XDG_DATA_HOME")}});
    });
    const auto restore = qScopeGuard([] { WriteRecords::setSaveStep({}); });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString &attempt : {QStringLiteral("create \u201cFirst\u201d"), QStringLiteral("create \u201cSecond\u201d")}) {
        SCOPED_TRACE(attempt.toStdString());
        const WriteRecords::Saved saved =
            WriteRecords::save(keptAccount, {{QStringLiteral("create:1"), QStringLiteral("app:1"), attempt, now, now.addSecs(600), {}, {}, true}});
        EXPECT_TRUE(saved.ok()) << saved.failure.toStdString();
        EXPECT_TRUE(QString::fromUtf8(keptFileText(WriteRecords::fileOf(keptAccount))).contains(attempt));
    }
    EXPECT_EQ(steps, (QList<WriteRecords::SaveStep>{WriteRecords::SaveStep::copyMade, WriteRecords::SaveStep::copyWritten,
                                                     WriteRecords::SaveStep::copyMade, WriteRecords::SaveStep::copyWritten}));
}

// The folder replaced by a link while the app runs: the save that moves it
// aside writes the record of every team it holds, not its own alone.
TEST(WriteRecords, AFolderMovedAsideAtASaveIsWrittenForEveryTeamHeld) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    const QString other = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("other-issuer/KEY"));
    writes.unanswered(keptAccount, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply"));
    writes.unanswered(other, QStringLiteral("invite:a@example.com"), {}, QStringLiteral("invite a@example.com"));
    const QString elsewhere = WriteRecords::folder() + QStringLiteral("-elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QDir(WriteRecords::folder()).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, WriteRecords::folder()));
    const auto cleanUp = qScopeGuard([&] {
        QDir(elsewhere).removeRecursively();
        QDir data(QFileInfo(WriteRecords::folder()).path());
        for (const QString &name : data.entryList({QStringLiteral("unanswered-writes.not-a-folder-*")}, QDir::AllEntries | QDir::System))
            data.remove(name);
    });
    writes.notShown(keptAccount, QStringLiteral("reply:1"));
    EXPECT_FALSE(QFileInfo(WriteRecords::folder()).isSymLink());
    EXPECT_TRUE(keptFileText(WriteRecords::fileOf(other)).contains("invite a@example.com"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    relaunchKept();
    EXPECT_TRUE(writes.unconfirmed(keptAccount, QStringLiteral("reply:1")));
    EXPECT_TRUE(writes.unconfirmed(other, QStringLiteral("invite:a@example.com")));
}

// Of a write held both in an older record named by its key and in the team's,
// the newer comes back, whichever file a start reads first.
TEST(WriteRecords, TheNewerOfTwoRecordsOfAWriteComesBack) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    const QString byKey = QStringLiteral("http://127.0.0.1:1\nissuer/KEY");
    const QDateTime now = QDateTime::currentDateTime();
    const auto file = [&](const QString &account, const QString &attempt, const QDateTime &since) {
        QJsonObject record = keptRecordJson(QStringLiteral("create:1\nSpring"), since);
        record.insert(QStringLiteral("attempt"), attempt);
        writeKeptFile(WriteRecords::fileOf(account),
                      QJsonDocument(QJsonObject{{QStringLiteral("format"), 2}, {QStringLiteral("account"), account},
                                                {QStringLiteral("writes"), QJsonArray{record}}})
                          .toJson());
    };
    for (const bool newerByKey : {true, false}) {
        SCOPED_TRACE(newerByKey ? "the newer in the key's record" : "the newer in the team's");
        writes.forgetAll();
        file(byKey, newerByKey ? QStringLiteral("newer") : QStringLiteral("older"), newerByKey ? now.addSecs(-60) : now.addSecs(-3600));
        file(keptAccount, newerByKey ? QStringLiteral("older") : QStringLiteral("newer"), newerByKey ? now.addSecs(-3600) : now.addSecs(-60));
        EXPECT_TRUE(relaunchKept().isEmpty());
        EXPECT_EQ(writes.watchOf(keptAccount, QStringLiteral("create:1\nSpring")).attempt, QStringLiteral("newer"));
        EXPECT_FALSE(QFile::exists(WriteRecords::fileOf(byKey)));
        // And so after the next start, from the team's file alone.
        relaunchKept();
        EXPECT_EQ(writes.watchOf(keptAccount, QStringLiteral("create:1\nSpring")).attempt, QStringLiteral("newer"));
    }
}

namespace {
// While it lives, the process acts as an unprivileged user when the tests run as root (so a file's
// permissions keep it from being read), with the folders down to the records' opened to that user
// (and to root's group, which it keeps).
struct Unprivileged {
    QList<QPair<QByteArray, mode_t>> opened;
    Unprivileged() {
        if (::geteuid() != 0) return;
        for (QString path = WriteRecords::folder(); path != QStringLiteral("/"); path = QFileInfo(path).path()) {
            const QByteArray name = QFile::encodeName(path);
            struct stat status {};
            if (::stat(name.constData(), &status) != 0) continue;
            const mode_t open = status.st_mode & 07777 | (path == WriteRecords::folder() ? S_IRWXG | S_IRWXO : S_IXGRP | S_IXOTH);
            if (open == (status.st_mode & 07777)) continue;
            opened.append({name, status.st_mode & 07777});
            ::chmod(name.constData(), open);
        }
        EXPECT_EQ(::seteuid(65534), 0);
    }
    ~Unprivileged() {
        if (::geteuid() == 0 || ::seteuid(0) != 0) return;
        for (const auto &[name, before] : opened) ::chmod(name.constData(), before);
    }
};
}   // namespace

// A record that can't be read at all (here its permissions) is said so, never
// as damaged, and kept aside whole.
TEST(WriteRecords, ARecordThatCantBeReadIsSaidSoNotDamaged) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    writes.unanswered(keptAccount, QStringLiteral("reply:1"), QStringLiteral("review:1"), QStringLiteral("post your reply"));
    const QByteArray kept = keptFileText(WriteRecords::fileOf(keptAccount));
    writes.forgetInMemory();
    ASSERT_EQ(::chmod(QFile::encodeName(WriteRecords::fileOf(keptAccount)).constData(), 0), 0);
    QStringList said;
    {
        const Unprivileged user;
        said = writes.load();
    }
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().startsWith(QStringLiteral("Tolvaren couldn't read its record of writes App Store Connect never confirmed (the "
                                                       "file couldn't be read: ")))
        << said.first().toStdString();
    EXPECT_TRUE(keptSetAside().isEmpty());
    QDir folder(WriteRecords::folder());
    const QStringList aside = folder.entryList({QStringLiteral("*.unreadable-*")}, QDir::Files | QDir::System);
    ASSERT_EQ(aside.size(), 1);
    QFile::setPermissions(folder.filePath(aside.first()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(keptFileText(folder.filePath(aside.first())), kept);
    folder.remove(aside.first());
}

// A start that finds a link in the folder's place moves the link (and with it every team's records)
// aside, and says so by where they went, not as one team's record left in the folder.
TEST(WriteRecords, AFolderSetAsideAtAStartIsSaidAsEveryTeamsRecords) {
    UnansweredWaits waits;
    auto &writes = UnansweredWrite::Writes::instance();
    writes.forgetAll();
    const QString elsewhere = WriteRecords::folder() + QStringLiteral("-elsewhere");
    QDir().mkpath(elsewhere);
    writeKeptFile(elsewhere + u'/' + QFileInfo(WriteRecords::fileOf(keptAccount)).fileName(), "their records\n");
    ASSERT_TRUE(QDir(WriteRecords::folder()).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere, WriteRecords::folder()));
    QDir data(QFileInfo(WriteRecords::folder()).path());
    const auto cleanUp = qScopeGuard([&] {
        QDir(elsewhere).removeRecursively();
        for (const QString &name : data.entryList({QStringLiteral("unanswered-writes.not-a-folder-*")}, QDir::AllEntries | QDir::System))
            data.remove(name);
    });
    const QStringList said = relaunchKept();
    const QStringList aside = data.entryList({QStringLiteral("unanswered-writes.not-a-folder-*")}, QDir::AllEntries | QDir::System);
    ASSERT_EQ(aside.size(), 1);
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first(), QStringLiteral("Tolvaren couldn't read its records of writes App Store Connect never confirmed (a link, not a "
                                           "folder) and moved them to the side: every team's records are in ") +
                                QDir::toNativeSeparators(data.filePath(aside.first())) +
                                QStringLiteral(" now. Check App Store Connect before sending a change again: a write they held may have been made."));
    EXPECT_EQ(keptFileText(elsewhere + u'/' + QFileInfo(WriteRecords::fileOf(keptAccount)).fileName()), QByteArray("their records\n"));
}

// The folder's lock held by another process that doesn't let go (one stopped mid-save, or a start):
// the save says it failed instead of waiting for it; one free again is taken. A lock that isn't a
// plain file is moved aside, its target untouched, and the save goes on.
TEST(WriteRecords, ASaveNeverWaitsOnALockItCantHave) {
    UnansweredWaits waits;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<WriteRecords::Record> records{{QStringLiteral("create:1"), QStringLiteral("app:1"), QStringLiteral("create \u201cLocked\u201d"), now,
                                               now.addSecs(600), {}, {}, true}};
    ASSERT_TRUE(WriteRecords::save(keptAccount, records).ok());
    const QString lock = WriteRecords::folder() + QStringLiteral("/.lock");
    {
        QFile other(lock);   // an open of its own: its lock is another holder's, as another process's is
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        ASSERT_EQ(::flock(int(other.handle()), LOCK_EX | LOCK_NB), 0);
        const WriteRecords::Saved saved = WriteRecords::save(keptAccount, records);
        EXPECT_FALSE(saved.ok());
        EXPECT_TRUE(saved.failure.contains(QStringLiteral("another Tolvaren process holds it"))) << saved.failure.toStdString();
    }
    EXPECT_TRUE(WriteRecords::save(keptAccount, records).ok());

    const QString target = WriteRecords::folder() + QStringLiteral("-lock-target");
    writeKeptFile(target, "not ours\n");
    const auto cleanUp = qScopeGuard([&] {
        QFile::remove(target);
        QDir folder(WriteRecords::folder());
        for (const QString &name : folder.entryList({QStringLiteral(".lock.not-a-file-*")}, QDir::AllEntries | QDir::System | QDir::Hidden))
            folder.remove(name);
    });
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QFile::link(target, lock));
    const WriteRecords::Saved saved = WriteRecords::save(keptAccount, records);
    EXPECT_TRUE(saved.ok()) << saved.failure.toStdString();
    ASSERT_EQ(saved.setAside.size(), 1);
    EXPECT_TRUE(saved.setAside.first().contains(QStringLiteral("), it found a link, not a file. It moved that aside, untouched, into ")))
        << saved.setAside.first().toStdString();
    EXPECT_FALSE(QFileInfo(lock).isSymLink());
    EXPECT_EQ(keptFileText(target), QByteArray("not ours\n"));
}

// The quit box lists the writes in the order they were made, those it couldn't keep a record of
// among the others; what it says of each kind follows the list.
TEST(WriteRecords, TheQuitBoxListsWritesInTheOrderMadeWhetherKeptOrNot) {
    const auto watch = [](const char *attempt, bool unsaved) {
        UnansweredWrite::Watch w;
        w.state = UnansweredWrite::Watch::State::watching;
        w.attempt = QString::fromUtf8(attempt);
        w.unsaved = unsaved;
        if (unsaved) w.failure = QStringLiteral("disk full");
        return w;
    };
    const QString text = UnansweredWrite::quitText({watch("post reply 1", false), watch("post reply 2", true), watch("post reply 3", false)});
    EXPECT_TRUE(text.startsWith(QStringLiteral("App Store Connect hasn't confirmed your attempts to:\n\u2022 post reply 1\n\u2022 post reply 2\n\u2022 post reply 3\n\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Tolvaren remembers 2 of them"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("couldn't keep a record of the attempt to post reply 2 on disk (disk full)"))) << text.toStdString();
}
