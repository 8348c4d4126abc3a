#include "store/Sqlite.h"

#include <QFile>

#include <sqlite3.h>

namespace Storage {

std::optional<QString> Connection::open(const QString &path, bool readOnly, bool create) {
    close();
    const auto name = QFile::encodeName(path);
    const int mode = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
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

std::optional<QString> Connection::execute(const QString &sql) {
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) == SQLITE_OK) return std::nullopt;
    const auto error = message ? QString::fromUtf8(message) : errorMessage();
    sqlite3_free(message);
    return error;
}

namespace {

// How long a checkpoint that blocks writers waits for readers and writers to
// let go: a save on the UI thread may be waiting behind it.
constexpr int kBlockingWaitMs = 100;

// Runs a checkpoint of `mode` that gives up after kBlockingWaitMs instead of
// the connection's usual wait; whether it ran to its end.
bool blockingCheckpoint(sqlite3 *db, const char *database, int mode) {
    sqlite3_busy_timeout(db, kBlockingWaitMs);
    const int result = sqlite3_wal_checkpoint_v2(db, database, mode, nullptr, nullptr);
    sqlite3_busy_timeout(db, Connection::kBusyTimeoutMs);
    return result == SQLITE_OK;
}

}

Checkpointer::Checkpointer(QString path) : Checkpointer(std::move(path), Limits{}) {}

Checkpointer::Checkpointer(QString path, Limits limits)
    : m_path(std::move(path)), m_limits(limits), m_nextRestart(limits.bound) {}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void Checkpointer::attach(const Connection &writer) {
    sqlite3_exec(writer.handle(), QByteArray("PRAGMA journal_size_limit = " + QByteArray::number(m_limits.journalBytes)).constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_wal_hook(
        writer.handle(),
        [](void *self, sqlite3 *db, const char *database, int pages) {
            static_cast<Checkpointer *>(self)->committed(db, database, pages);
            return SQLITE_OK;
        },
        this);
}

void Checkpointer::committed(sqlite3 *writer, const char *database, int pages) {
    if (pages >= m_nextRestart) {
        // Only what the thread hasn't copied yet is copied here; the next commit starts the log over.
        std::unique_lock checkpointing(m_checkpointing);
        const bool restarted = blockingCheckpoint(writer, database, SQLITE_CHECKPOINT_RESTART);
        checkpointing.unlock();
        m_nextRestart = restarted ? m_limits.bound : pages + m_limits.pages;
        if (restarted) return;
    } else if (pages < m_limits.bound) {
        m_nextRestart = m_limits.bound;   // started over meanwhile
    }
    if (pages >= m_limits.pages) request();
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

void Checkpointer::loop() {
    Connection connection;
    bool copied = false;   // a passive copy ran since the log was last truncated
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            const auto woken = [this] { return m_due || m_stop; };
            if (copied) {
                // Commits have paused: the log is all but copied, so truncating it blocks no one for long.
                if (!m_wake.wait_for(lock, m_limits.pause, woken)) {
                    lock.unlock();
                    std::lock_guard checkpointing(m_checkpointing);
                    copied = !blockingCheckpoint(connection.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE);
                    continue;
                }
            } else {
                m_wake.wait(lock, woken);
            }
            if (m_stop) return;
            m_due = false;
        }
        // A connection that can't be had now is tried again at the next request.
        // A new connection learns that the file is in WAL mode from its first read.
        if (!connection.isOpen() && (connection.open(m_path, false, false) || connection.execute(QStringLiteral("PRAGMA schema_version")))) {
            connection.close();
            continue;
        }
        std::lock_guard checkpointing(m_checkpointing);
        sqlite3_wal_checkpoint_v2(connection.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        copied = true;
    }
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
