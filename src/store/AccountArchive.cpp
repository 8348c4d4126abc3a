#include "store/AccountArchive.h"

#include "platform/Paths.h"
#include "store/Sqlite.h"

#include <QDir>
#include <QFileInfo>

namespace {

AccountArchive *g_shared = nullptr;

}

AccountArchive::AccountArchive(QString path) : m_path(std::move(path)) {}

AccountArchive::~AccountArchive() = default;

AccountArchive &AccountArchive::shared() {
    if (g_shared) return *g_shared;
    static AccountArchive instance(defaultPath());
    return instance;
}

void AccountArchive::setShared(AccountArchive *archive) { g_shared = archive; }

QString AccountArchive::defaultPath() { return Paths::cacheDir() + QStringLiteral("/AccountAnswers.sqlite"); }

bool AccountArchive::ready() {
    if (m_connection) return true;
    if (m_tried) return false;
    m_tried = true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    auto connection = std::make_unique<Storage::Connection>();
    if (connection->open(m_path)) return false;
    if (connection->execute(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                                           "CREATE TABLE IF NOT EXISTS answers (address TEXT NOT NULL, account TEXT NOT NULL,"
                                           " key TEXT NOT NULL, value BLOB NOT NULL, PRIMARY KEY (address, account, key));"
                                           // An account's records in the order written (an index holds the row id last).
                                           "CREATE INDEX IF NOT EXISTS answers_written ON answers (address, account)")))
        return false;
    m_connection = std::move(connection);
    return true;
}

std::optional<QByteArray> AccountArchive::read(const QString &address, const QString &account, const QString &key) {
    if (account.isEmpty() || !ready()) return std::nullopt;
    Storage::Statement select(*m_connection, QStringLiteral("SELECT value FROM answers WHERE address = ? AND account = ? AND key = ?"));
    select.bind(0, address);
    select.bind(1, account);
    select.bind(2, key);
    if (!select.next()) return std::nullopt;
    return select.value(0).toByteArray();
}

bool AccountArchive::write(const QString &address, const QString &account, const QString &key, const QByteArray &value,
                           const AccountLease &lease) {
    if (account.isEmpty() || lease.isRevoked() || value.size() > largestRecord || !ready()) return false;
    // A record written anew goes last (a new row id), so the oldest are those written longest ago.
    Storage::Statement replace(*m_connection, QStringLiteral("INSERT OR REPLACE INTO answers (address, account, key, value) VALUES (?, ?, ?, ?)"));
    replace.bind(0, address);
    replace.bind(1, account);
    replace.bind(2, key);
    replace.bind(3, value.isNull() ? QByteArray("") : value);
    if (!replace.run()) return false;
    Storage::Statement trim(*m_connection, QStringLiteral("DELETE FROM answers WHERE address = ?1 AND account = ?2 AND rowid <= (SELECT rowid"
                                                          " FROM answers INDEXED BY answers_written WHERE address = ?1 AND account = ?2"
                                                          " ORDER BY rowid DESC LIMIT 1 OFFSET ?3)"));
    trim.bind(0, address);
    trim.bind(1, account);
    trim.bind(2, qint64(recordsPerAccount));
    trim.run();
    return true;
}

void AccountArchive::remove(const QString &address, const QString &account, const QString &key) {
    if (!ready()) return;
    Storage::Statement drop(*m_connection, QStringLiteral("DELETE FROM answers WHERE address = ? AND account = ? AND key = ?"));
    drop.bind(0, address);
    drop.bind(1, account);
    drop.bind(2, key);
    drop.run();
}

void AccountArchive::forgetAccount(const QString &account) {
    if (account.isEmpty() || !ready()) return;
    Storage::Statement drop(*m_connection, QStringLiteral("DELETE FROM answers WHERE account = ?"));
    drop.bind(0, account);
    drop.run();
}

int AccountArchive::count(const QString &address, const QString &account) {
    if (!ready()) return 0;
    Storage::Statement select(*m_connection, QStringLiteral("SELECT count(*) FROM answers WHERE address = ? AND account = ?"));
    select.bind(0, address);
    select.bind(1, account);
    return select.next() ? select.value(0).toInt() : 0;
}
