#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The unanswered writes of one account (a team) as they are kept on disk, so a
// write App Store Connect never confirmed is still read first after the app was
// quit or killed (UnansweredWrite::Writes keeps them current). One JSON file
// per account in `folder()`, replaced whole on every change (QSaveFile), so a
// crash or kill leaves the old file or the new one, never half of each.
//
// The folder and its files are the app's own: nothing is written or read
// through a link, and a link, folder, pipe or anything else that isn't a plain
// file in a record's place is moved aside (the link itself; its target is never
// touched) and said. A save holds the folder's lock (shared) from before its copy
// is made until it is renamed into place, so another process's start, which
// removes the copies a kill left only while it holds that lock alone, never takes
// a copy being written. A file is read up to `maxFileBytes`, and up to
// `maxRecords` writes of it are taken; what lies past either is moved aside and
// said too.
namespace WriteRecords {

inline constexpr qint64 maxFileBytes = 16ll << 20;
inline constexpr int maxRecords = 1000;

struct Record {
    QString key;          // the write's key ("create:<app>\n<name>")
    QString item;         // what it writes to
    QString attempt;      // what it did, as the question says it ("create “Late Event 60”")
    QDateTime since;      // when it went out
    QDateTime until;      // when its watch was to stop reading
    QDateTime lastRead;   // the last read that went through and didn't show it (none: none did)
    QJsonObject detail;   // what the screen needs to read it back and ask after a start
    bool sending = false; // its request was still out, no answer yet
};

struct Account {
    QString account;   // UnansweredWrite::accountOf, as the file says it (an older file names the key too)
    QString file;      // the file it was read from
    QList<Record> records;
};

// What `load` found.
struct Loaded {
    QList<Account> accounts;
    // One line for each file that couldn't be read whole, or wasn't a plain
    // file, which was moved aside ("<name>.damaged-<time>", "<name>.unreadable-<time>",
    // "<name>.not-a-file-<time>", "<name>.past-limit-<time>") and is never taken for "nothing pending".
    QStringList setAside;
};

// What `save` did.
struct Saved {
    QString failure;        // why the file couldn't be written; empty: it was
    QStringList setAside;   // what it moved out of the file's or folder's place first
    // The folder itself wasn't the app's own and was moved aside: every other account's file went with it.
    bool folderSetAside = false;
    bool ok() const { return failure.isEmpty(); }
};

// <data folder>/unanswered-writes.
QString folder();
// How the lines name whose record it is: "the team with issuer ID <issuer>".
QString teamText(const QString &account);
// Writes the account's records (none: removes its file).
Saved save(const QString &account, const QList<Record> &records);
// Reads every account's file; a damaged one is moved aside and said. Copies an
// interrupted save left beside a file are removed (not one a save holds now: its
// lock says so). `now` dates what is moved aside.
Loaded load(const QDateTime &now);
// Removes one file that was read (an older one, whose records are kept under another name now).
void remove(const QString &file);
// Removes every account's file (tests begin with none).
void removeAll();
// The file of an account.
QString fileOf(const QString &account);

// A save's steps after its copy was made and after it was written whole (tests run a second start there).
enum class SaveStep { copyMade, copyWritten };
void setSaveStep(std::function<void(SaveStep)> step);

}   // namespace WriteRecords
