#pragma once

#include "platform/AccountLease.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace Storage {
class Checkpointer;
class Connection;
}

// Answers of a service that never change once made, kept on disk per service
// address and account (ASCCredentials::accountID), so that a later run asks
// for none of them again: one SQLite file of small records by key.
//
// Bounded: at most recordsPerAccount records per address and account (the
// one written longest ago goes first) and none larger than largestRecord.
// An account's records go with the account (forgetAccount, when its
// credentials are replaced or cleared). Nothing is written for a revoked
// lease. A file that can't be opened or written keeps nothing: every read
// then finds nothing and the answers are asked for again.
//
// The file is the app's own cache: it is never opened through a link, and one
// that isn't a regular file or isn't a sound database (a quick check at the
// first use) is moved aside under a dated name and a new one made, said once
// in the log.
//
// Used on one thread (the main thread, where the services live). Its log is
// copied back into the file on a thread of its own (Storage::Checkpointer), so
// no write waits for that copy's syncs.
class AccountArchive {
public:
    static constexpr int recordsPerAccount = 4096;
    static constexpr qsizetype largestRecord = 1024 * 1024;

    explicit AccountArchive(QString path);
    ~AccountArchive();
    AccountArchive(const AccountArchive &) = delete;
    AccountArchive &operator=(const AccountArchive &) = delete;

    // The app's archive (Paths::cacheDir()/AccountAnswers.sqlite), opened on
    // first use; tests may replace it with setShared() (none: the app's again).
    static AccountArchive &shared();
    static void setShared(AccountArchive *archive);
    static QString defaultPath();

    QString path() const { return m_path; }

    std::optional<QByteArray> read(const QString &address, const QString &account, const QString &key);
    // Keeps `value` under `key` while `lease` holds; whether it was kept.
    bool write(const QString &address, const QString &account, const QString &key, const QByteArray &value,
               const AccountLease &lease);
    void remove(const QString &address, const QString &account, const QString &key);
    // Every record of `account`, at every address, goes.
    void forgetAccount(const QString &account);
    // The records kept for the account at the address (for tests and bounds).
    int count(const QString &address, const QString &account);

private:
    bool ready();
    std::unique_ptr<Storage::Connection> openOwn();

    QString m_path;
    QString m_openedPath;   // the file's real path, once opened
    std::unique_ptr<Storage::Connection> m_connection;
    std::shared_ptr<Storage::Checkpointer> m_checkpointer;   // none when the file isn't in WAL mode
    bool m_tried = false;
};
