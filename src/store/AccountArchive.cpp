#include "store/AccountArchive.h"

#include "platform/Paths.h"
#include "store/Sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

AccountArchive *g_shared = nullptr;

}

// The helpers that look after the file (named apart: the store's sources are built together).
namespace answersfile {
namespace {

const QString kSchema = QStringLiteral(
    "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
    "CREATE TABLE IF NOT EXISTS answers (address TEXT NOT NULL, account TEXT NOT NULL,"
    " key TEXT NOT NULL, value BLOB NOT NULL, PRIMARY KEY (address, account, key));"
    // An account's records in the order written (an index holds the row id last).
    "CREATE INDEX IF NOT EXISTS answers_written ON answers (address, account)");

const QStringList kCompanions{QStringLiteral("-wal"), QStringLiteral("-shm")};

enum class Entry { missing, regular, other, unknown };

// What is at `path` itself (a link is a link, not what it points to).
Entry entryAt(const QString &path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return errno == ENOENT ? Entry::missing : Entry::unknown;
    return S_ISREG(status.st_mode) ? Entry::regular : Entry::other;
}

QString describe(const QString &path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return QStringLiteral("unreadable");
    if (S_ISLNK(status.st_mode)) return QStringLiteral("a link");
    if (S_ISDIR(status.st_mode)) return QStringLiteral("a folder");
    return QStringLiteral("not a regular file");
}

// Renames the entry at `path` (a link itself, never what it points to) to `to`; whether it went.
bool renameEntry(const QString &path, const QString &to) {
    return ::rename(QFile::encodeName(path).constData(), QFile::encodeName(to).constData()) == 0;
}

// A free name beside `path` that says when it was set aside: "AccountAnswers.set-aside-20261216-073659.sqlite".
QString asideName(const QString &path) {
    const QFileInfo info(path);
    const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".set-aside-") +
                                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")));   // a file name: the real time
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = stem + suffix;
    for (int n = 2; entryAt(name) != Entry::missing || entryAt(name + kCompanions[0]) != Entry::missing; ++n)
        name = stem + QLatin1Char('-') + QString::number(n) + suffix;
    return name;
}

// Moves the file at `path` and its log aside, and removes its shared-memory index; the new name,
// or empty when it couldn't be moved.
QString setAside(const QString &path) {
    const QString aside = asideName(path);
    if (!renameEntry(path, aside)) return {};
    for (const auto &companion : kCompanions) {
        if (entryAt(path + companion) == Entry::missing) continue;
        if (!renameEntry(path + companion, aside + companion)) ::unlink(QFile::encodeName(path + companion).constData());
    }
    return aside;
}

// A companion file that isn't a regular one (a link above all) is none of SQLite's making: it goes
// (a link is removed, what it points to is left alone; anything else is set aside).
void dropForeignCompanions(const QString &path) {
    for (const auto &companion : kCompanions) {
        const QString name = path + companion;
        if (entryAt(name) != Entry::other) continue;
        const QString what = describe(name);
        if (::unlink(QFile::encodeName(name).constData()) != 0) renameEntry(name, asideName(name));
        qWarning("The answers cache's %s was %s; it was removed.", qPrintable(QFileInfo(name).fileName()), qPrintable(what));
    }
}

// A write's turn among the file's writers (the checkpointer's emptying included), so that a
// write waits on the turn instead of on SQLite's sleeping busy handler.
class WriteTurn {
public:
    explicit WriteTurn(Storage::Checkpointer *checkpointer)
        : m_checkpointer(checkpointer && checkpointer->beginWrite(Storage::Checkpointer::Writer::Foreground) ? checkpointer : nullptr),
          m_held(!checkpointer || m_checkpointer) {}
    ~WriteTurn() {
        if (m_checkpointer) m_checkpointer->endWrite();
    }
    WriteTurn(const WriteTurn &) = delete;
    WriteTurn &operator=(const WriteTurn &) = delete;
    bool held() const { return m_held; }

private:
    Storage::Checkpointer *m_checkpointer;
    bool m_held;
};

bool damaged(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

struct Fault {
    QString reason;
    bool damaged = false;   // the file is no sound database (else: a full disk, a lock, …)
};

// The file's schema, then a quick check of the whole file; what failed, if anything.
std::optional<Fault> prepare(Storage::Connection &connection) {
    if (auto error = connection.execute(kSchema)) return Fault{*error, damaged(connection.errorCode())};
    Storage::Statement check(connection, QStringLiteral("PRAGMA quick_check"));
    if (!check.next()) return Fault{check.isValid() ? check.errorMessage() : connection.errorMessage(), damaged(connection.errorCode())};
    const QString answer = check.value(0).toString();
    if (answer != QStringLiteral("ok")) return Fault{answer, true};
    return std::nullopt;
}

}
}

AccountArchive::AccountArchive(QString path) : m_path(std::move(path)) {}

AccountArchive::~AccountArchive() {
    // The checkpointer's own connection closes before this one, which stays the last and tidies up the log.
    if (m_checkpointer && m_connection) Storage::Checkpointer::detach(*m_connection);
    m_checkpointer.reset();
}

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
    m_connection = openOwn();
    if (!m_connection) return false;
    // The log is copied back into the file off this thread: SQLite's own checkpoint, every 1,000
    // pages of log, would sync the file inside whichever commit reached them, on the UI thread.
    Storage::Statement journal(*m_connection, QStringLiteral("PRAGMA journal_mode"));
    if (journal.next() && journal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        m_checkpointer = Storage::Checkpointer::forFile(m_openedPath);
        m_checkpointer->attach(*m_connection);
    }
    return true;
}

// The file is the app's own: the folder is found as the user set it up (a link there is theirs),
// then the file is opened by its real path without following a link, so nothing is ever read or
// written through a link in its place. A file there that isn't a regular one, or isn't a sound
// database, is moved aside under a dated name and a new one made; each is said once, in the log.
std::unique_ptr<Storage::Connection> AccountArchive::openOwn() {
    const QFileInfo where(m_path);
    QDir().mkpath(where.absolutePath());
    const QString folder = QFileInfo(where.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return nullptr;
    const QString path = QDir(folder).filePath(where.fileName());
    answersfile::dropForeignCompanions(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString fault;
        if (answersfile::entryAt(path) == answersfile::Entry::other) fault = answersfile::describe(path);
        auto connection = std::make_unique<Storage::Connection>();
        if (fault.isEmpty()) {
            if (connection->open(path, false, true, Storage::Connection::Links::Refuse)) return nullptr;
            const auto failure = answersfile::prepare(*connection);
            if (!failure) {
                m_openedPath = path;
                return connection;
            }
            // A failure that says nothing of the file (a full disk, a lock) keeps nothing this run.
            if (!failure->damaged) return nullptr;
            fault = QStringLiteral("damaged (") + failure->reason + QLatin1Char(')');
            connection->close();
        }
        const QString aside = answersfile::setAside(path);
        if (aside.isEmpty()) {
            qWarning("The answers cache %s is %s and couldn't be moved aside; nothing is kept in it.", qPrintable(path), qPrintable(fault));
            return nullptr;
        }
        qWarning("The answers cache %s was %s; it was moved to %s and a new one made.", qPrintable(path), qPrintable(fault),
                 qPrintable(QFileInfo(aside).fileName()));
    }
    return nullptr;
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
    const answersfile::WriteTurn turn(m_checkpointer.get());
    if (!turn.held()) return false;
    // The record and the trim that keeps the bound commit together: no moment, a kill included,
    // leaves the account over its bound.
    if (m_connection->execute(QStringLiteral("BEGIN IMMEDIATE"))) return false;
    // A record written anew goes last (a new row id), so the oldest are those written longest ago.
    Storage::Statement replace(*m_connection, QStringLiteral("INSERT OR REPLACE INTO answers (address, account, key, value) VALUES (?, ?, ?, ?)"));
    replace.bind(0, address);
    replace.bind(1, account);
    replace.bind(2, key);
    replace.bind(3, value.isNull() ? QByteArray("") : value);
    Storage::Statement trim(*m_connection, QStringLiteral("DELETE FROM answers WHERE address = ?1 AND account = ?2 AND rowid <= (SELECT rowid"
                                                          " FROM answers INDEXED BY answers_written WHERE address = ?1 AND account = ?2"
                                                          " ORDER BY rowid DESC LIMIT 1 OFFSET ?3)"));
    trim.bind(0, address);
    trim.bind(1, account);
    trim.bind(2, qint64(recordsPerAccount));
    if (replace.run() && trim.run() && !m_connection->execute(QStringLiteral("COMMIT"))) return true;
    (void)m_connection->execute(QStringLiteral("ROLLBACK"));
    return false;
}

void AccountArchive::remove(const QString &address, const QString &account, const QString &key) {
    if (!ready()) return;
    const answersfile::WriteTurn turn(m_checkpointer.get());
    if (!turn.held()) return;
    Storage::Statement drop(*m_connection, QStringLiteral("DELETE FROM answers WHERE address = ? AND account = ? AND key = ?"));
    drop.bind(0, address);
    drop.bind(1, account);
    drop.bind(2, key);
    drop.run();
}

void AccountArchive::forgetAccount(const QString &account) {
    if (account.isEmpty() || !ready()) return;
    const answersfile::WriteTurn turn(m_checkpointer.get());
    if (!turn.held()) return;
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
