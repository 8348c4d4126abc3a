#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The unanswered writes of one account as they are kept on disk, so a write
// App Store Connect never confirmed is still read first after the app was
// quit or killed (UnansweredWrite::Writes keeps them current). One JSON file
// per account in `folder()`, replaced whole on every change (QSaveFile), so a
// crash or kill leaves the old file or the new one, never half of each.
namespace WriteRecords {

struct Record {
    QString key;          // the write's key ("create:<app>\n<name>")
    QString item;         // what it writes to
    QString attempt;      // what it did, as the question says it ("create “Late Event 60”")
    QDateTime since;      // when it went unanswered
    QDateTime until;      // when its watch was to stop reading
    QDateTime lastRead;   // the last read that went through and didn't show it (none: none did)
    QJsonObject detail;   // what the screen needs to read it back and ask after a start
};

struct Account {
    QString account;   // UnansweredWrite::accountOf
    QList<Record> records;
};

// What `load` found.
struct Loaded {
    QList<Account> accounts;
    // One line for each file that couldn't be read, which was moved aside
    // ("<name>.damaged-<time>") and is never taken for "nothing pending".
    QStringList damaged;
};

// <data folder>/unanswered-writes.
QString folder();
// Writes the account's records (none: removes its file). False when the file couldn't be written.
bool save(const QString &account, const QList<Record> &records);
// Reads every account's file; a damaged one is moved aside and said.
Loaded load();
// Removes every account's file (tests begin with none).
void removeAll();
// The file of an account.
QString fileOf(const QString &account);

}   // namespace WriteRecords
