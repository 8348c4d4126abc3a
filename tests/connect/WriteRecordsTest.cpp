// A write App Store Connect never confirmed outlives the process: it is on
// disk from the moment it went unanswered, comes back at the next start as
// not confirmed, and a record that can't be read is set aside and said.
#include "connect/UnansweredWrite.h"
#include "connect/WriteRecords.h"

#include "support/UnansweredWaits.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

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
    const QString other = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("issuer/OTHER"));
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
    };
    const Case cases[] = {
        {"not JSON", "this is no record\n"},
        {"truncated", whole.left(whole.size() / 2)},
        {"empty", ""},
        {"an array", "[]"},
        {"writes not a list", QJsonDocument(QJsonObject{{QStringLiteral("format"), 1}, {QStringLiteral("account"), keptAccount},
                                                        {QStringLiteral("writes"), QStringLiteral("none")}})
                                  .toJson()},
        {"account not text", QJsonDocument(QJsonObject{{QStringLiteral("format"), 1}, {QStringLiteral("account"), 7},
                                                       {QStringLiteral("writes"), QJsonArray()}})
                                 .toJson()},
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
    const QString otherAccount = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("issuer/OTHER"));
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
        EXPECT_TRUE(said.first().contains(keptSetAside().first()));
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
