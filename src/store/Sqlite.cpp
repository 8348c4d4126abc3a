#include "store/Sqlite.h"

#include <QFile>

#include <map>

#include <sqlite3.h>

namespace Storage {

std::optional<QString> Connection::open(const QString &path, bool readOnly, bool create, Links links) {
    close();
    const auto name = QFile::encodeName(path);
    int mode = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (links == Links::Refuse) mode |= SQLITE_OPEN_NOFOLLOW;
    const int result = sqlite3_open_v2(name.constData(), &m_db, mode | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK) {
        const auto error = m_db ? errorMessage() : QString::fromUtf8(sqlite3_errstr(result));
        close();
        return error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    return std::nullopt;
}

void Connection::close() {
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

QString Connection::errorMessage() const {
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("the database is closed");
}

int Connection::errorCode() const { return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_CANTOPEN; }

std::optional<QString> Connection::execute(const QString &sql) {
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK) return std::nullopt;
    const auto error = message ? QString::fromUtf8(message) : errorMessage();
    sqlite3_free(message);
    return error;
}

namespace {

// How many times, and for how long at least, the thread tries to empty the log (about a
// millisecond apart) before it lets the writers go on. The tries let commits that keep landing
// between the copy and the turn reach the copy inside the turn (kGapAttempts), however slow the
// syncs; the time waits out readers: each reader in a snapshot older than the copy holds it until
// that read ends, and one that began during the copy holds it again, so a busy machine's reads of
// a large table take a good part of it. It stays well under Connection::kBusyTimeoutMs, which a
// save held for the emptying waits at most.
constexpr int kEmptyAttempts = 200;
constexpr auto kEmptyWindow = std::chrono::seconds(2);
// How many times a commit may land between the copy and the thread's write turn before the
// thread copies the rest inside its turn: commits that never pause leave no gap to wait for.
constexpr int kGapAttempts = 8;

std::mutex registryMutex;
// Never destroyed: a store kept in a static (the answers cache) lets its checkpointer go at exit,
// after statics made later than it, such as this map, have gone.
std::map<QString, std::weak_ptr<Checkpointer>> &registry() {
    static auto *checkpointers = new std::map<QString, std::weak_ptr<Checkpointer>>;
    return *checkpointers;
}

}

std::shared_ptr<Checkpointer> Checkpointer::forFile(const QString &path) { return forFile(path, Limits{}); }

std::shared_ptr<Checkpointer> Checkpointer::forFile(const QString &path, Limits limits) {
    std::lock_guard lock(registryMutex);
    auto &entry = registry()[path];
    auto checkpointer = entry.lock();
    if (!checkpointer) {
        checkpointer = std::make_shared<Checkpointer>(path, limits);
        entry = checkpointer;
    }
    return checkpointer;
}

Checkpointer::Checkpointer(QString path) : Checkpointer(std::move(path), Limits{}) {}

Checkpointer::Checkpointer(QString path, Limits limits)
    : m_path(std::move(path)), m_limits(limits), m_nextRestart(limits.bound) {}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_holding = false;
    }
    m_wake.notify_one();
    m_turns.notify_all();
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard lock(registryMutex);
    const auto entry = registry().find(m_path);
    if (entry != registry().end() && entry->second.expired()) registry().erase(entry);
}

void Checkpointer::attach(const Connection &writer) {
    sqlite3_wal_hook(
        writer.handle(),
        [](void *self, sqlite3 *, const char *, int pages) {
            static_cast<Checkpointer *>(self)->committed(pages);
            return SQLITE_OK;
        },
        this);
}

void Checkpointer::detach(const Connection &writer) {
    if (writer.isOpen()) sqlite3_wal_hook(writer.handle(), nullptr, nullptr);
}

void Checkpointer::committed(int pages) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return;
        ++m_commits;
        m_lastPages = pages;
        m_lastCommitAt = std::chrono::steady_clock::now();
        if (pages < m_limits.bound) m_nextRestart = m_limits.bound;   // started over meanwhile
        if (pages >= m_nextRestart) m_emptying = true;                  // background writers wait from now on
        // Commits that outrun the emptying: at the bound and another `pages` of log, the next
        // save waits until the log is emptied (not after an emptying an old reader held up).
        if (m_emptying && m_nextRestart == m_limits.bound && pages >= m_limits.bound + m_limits.pages) m_holding = true;
        const bool wake = !m_dirty || m_emptying || pages >= m_limits.pages;
        m_dirty = true;
        if (pages >= m_limits.pages) m_due = true;
        if (!wake) return;
        if (!m_thread.joinable()) m_thread = std::thread([this] { loop(); });
    }
    m_wake.notify_one();
}

void Checkpointer::request() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return;
        m_due = true;
        if (!m_thread.joinable()) m_thread = std::thread([this] { loop(); });
    }
    m_wake.notify_one();
}

bool Checkpointer::beginWrite(Writer writer) {
    std::unique_lock lock(m_mutex);
    if (writer == Writer::Foreground) {
        ++m_foregroundWaiting;
        const bool free = m_turns.wait_for(lock, std::chrono::milliseconds(Connection::kBusyTimeoutMs),
                                           [this] { return !m_writing && !m_emptierWaiting && !m_holding; });
        --m_foregroundWaiting;
        if (!free) {
            lock.unlock();
            m_turns.notify_all();   // background writers may go again
            return false;
        }
    } else {
        m_turns.wait(lock, [this] { return !m_writing && m_foregroundWaiting == 0 && !m_emptying; });
    }
    m_writing = true;
    return true;
}

bool Checkpointer::beginEmptyingTurn() {
    std::unique_lock lock(m_mutex);
    m_emptierWaiting = true;
    const bool free = m_turns.wait_for(lock, std::chrono::milliseconds(Connection::kBusyTimeoutMs), [this] { return !m_writing; });
    m_emptierWaiting = false;
    if (free) m_writing = true;
    lock.unlock();
    if (!free) m_turns.notify_all();
    return free;
}

void Checkpointer::endWrite() {
    {
        std::lock_guard lock(m_mutex);
        m_writing = false;
    }
    m_turns.notify_all();
}

bool Checkpointer::shouldYield() const {
    std::lock_guard lock(m_mutex);
    return m_foregroundWaiting > 0 || m_emptying;
}

void Checkpointer::loop() {
    Connection connection;
    // Holds a read of the newest commit copied, so that no commit starts the log over by itself
    // (which would sync the log's new header inside that commit): only empty() does.
    Connection pin;
    for (;;) {
        bool emptyNow = false, idle = false;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_stop) return;
                if (m_emptying) {
                    emptyNow = true;
                    break;
                }
                if (m_due) {
                    m_due = false;
                    break;
                }
                if (!m_dirty) {
                    m_wake.wait(lock);
                    continue;
                }
                // Commits have paused: the log is all but copied, so emptying it holds up no one.
                const auto quiet = std::chrono::steady_clock::now() - m_lastCommitAt;
                if (quiet >= m_limits.pause) {
                    m_emptying = true;
                    emptyNow = idle = true;
                    break;
                }
                m_wake.wait_for(lock, m_limits.pause - quiet);
            }
        }
        // A connection that can't be had now is tried again at the next commit.
        // A new connection learns that the file is in WAL mode from its first read. Its checkpoints
        // sync as ever; its one-page commits (startOver) need no sync of their own.
        if (!connection.isOpen() && (connection.open(m_path, false, false) || connection.execute(QStringLiteral("PRAGMA schema_version")) ||
                                     connection.execute(QStringLiteral("PRAGMA synchronous = NORMAL")) || pin.open(m_path, true, false))) {
            connection.close();
            pin.close();
            std::lock_guard lock(m_mutex);
            m_emptying = false;
            m_holding = false;
            m_dirty = false;
            m_nextRestart = m_lastPages + m_limits.pages;
            m_turns.notify_all();
            continue;
        }
        if (!sqlite3_get_autocommit(pin.handle())) (void)pin.execute(QStringLiteral("COMMIT"));
        if (emptyNow) {
            empty(connection, idle);
            continue;
        }
        (void)pin.execute(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master"));
        sqlite3_wal_checkpoint_v2(connection.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
}

void Checkpointer::startOver(Connection &connection) {
    // An unchanged user_version still writes the file's first page: the smallest write there is.
    Statement version(connection, QStringLiteral("PRAGMA user_version"));
    if (!version.next()) return;
    const auto value = version.value(0).toLongLong();
    version.reset();
    (void)connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(value));
}

bool Checkpointer::empty(Connection &connection, bool truncate) {
    sqlite3 *db = connection.handle();
    bool emptied = false;
    quint64 commitsWhenEmptied = 0;
    int landed = 0;   // tries at which a commit came between the copy and the write turn
    const auto giveUpAt = std::chrono::steady_clock::now() + kEmptyWindow;
    for (int attempt = 0; !emptied && (attempt < kEmptyAttempts || std::chrono::steady_clock::now() < giveUpAt); ++attempt) {
        quint64 commits;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) break;
            commits = m_commits;
        }
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The copy and its syncs, while writers go on (background ones wait for the end of all this).
        int log = 0, copied = 0;
        if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) != SQLITE_OK || copied < log) continue;
        // Nothing left to copy and no commit since: truncating takes no sync and waits for no one (it
        // fails at once when a reader is still in an older snapshot, and is tried again).
        if (!beginEmptyingTurn()) continue;
        quint64 now;
        {
            std::lock_guard lock(m_mutex);
            now = m_commits;
        }
        // A commit landed after the copy: its frames are still to copy. When that keeps happening,
        // they are copied here, in the turn (a few ms that a save may wait, once per bound).
        if (now == commits || ++landed >= kGapAttempts) {
            sqlite3_busy_timeout(db, 0);
            // While writes go on the file keeps its length (cutting it and growing it again costs the
            // first commit's sync a journal commit of the file system); once they pause it is cut.
            emptied = sqlite3_wal_checkpoint_v2(db, nullptr, truncate ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_RESTART, nullptr,
                                                nullptr) == SQLITE_OK;
            sqlite3_busy_timeout(db, Connection::kBusyTimeoutMs);
            commitsWhenEmptied = now;
            if (emptied) startOver(connection);
        }
        endWrite();
    }
    {
        std::lock_guard lock(m_mutex);
        m_emptying = false;
        m_holding = false;
        if (emptied) {
            m_nextRestart = m_limits.bound;
            // A log started over at its bound keeps the file's length: it is cut once commits pause.
            m_dirty = !truncate || m_commits != commitsWhenEmptied;
        } else {
            // An old snapshot holds the log: writers go on, and it is tried again later.
            m_nextRestart = m_lastPages + m_limits.pages;
            m_lastCommitAt = std::chrono::steady_clock::now();
        }
    }
    m_turns.notify_all();
    return emptied;
}

Statement::Statement(const Connection &connection, const QString &sql) : m_connection(connection) {
    const auto text = sql.toUtf8();
    if (sqlite3_prepare_v3(connection.handle(), text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) !=
        SQLITE_OK) {
        m_error = connection.errorMessage();
        m_statement = nullptr;
    }
}

Statement::~Statement() { sqlite3_finalize(m_statement); }

void Statement::bind(int index, const QVariant &value) {
    const int position = index + 1;
    if (value.isNull()) {
        sqlite3_bind_null(m_statement, position);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        sqlite3_bind_int64(m_statement, position, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(m_statement, position, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const auto bytes = value.toByteArray();
        static const char empty = 0;   // a zero-length blob, not NULL
        sqlite3_bind_blob64(m_statement, position, bytes.isEmpty() ? &empty : bytes.constData(), sqlite3_uint64(bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    }
    default: {
        // The database keeps UTF-8; converting here is cheaper than in SQLite.
        const auto text = value.toString().toUtf8();
        sqlite3_bind_text64(m_statement, position, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

bool Statement::next() {
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) return true;
    if (result != SQLITE_DONE) m_error = m_connection.errorMessage();
    return false;
}

bool Statement::run() {
    m_error.clear();
    const int result = sqlite3_step(m_statement);
    if (result != SQLITE_DONE && result != SQLITE_ROW) {
        m_error = m_connection.errorMessage();
        sqlite3_reset(m_statement);
        return false;
    }
    m_changes = sqlite3_changes(m_connection.handle());
    sqlite3_reset(m_statement);
    return true;
}

int Statement::columnCount() const { return sqlite3_column_count(m_statement); }

QVariant Statement::value(int column) const {
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)));
    }
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        const int size = sqlite3_column_bytes(m_statement, column);
        return QVariant(size > 0 ? QByteArray(bytes, size) : QByteArray(""));
    }
    default: return QVariant();
    }
}

void Statement::reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_error.clear();
}

}
