#pragma once

#include <QString>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over SQLite's C API for the object store: one connection and
// its prepared statements, with values passed as QVariants (null, qint64,
// double, QString, QByteArray).
namespace Storage {

class Connection {
public:
    static constexpr int kBusyTimeoutMs = 5000;   // how long a statement waits for a lock another connection holds

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { close(); }

    // Opens for reading and writing (creating the file when needed, unless
    // `create` is false), or an existing file for reading only; the error text
    // on failure.
    std::optional<QString> open(const QString &path, bool readOnly = false, bool create = true);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    QString errorMessage() const;
    // Runs statements that return no rows.
    std::optional<QString> execute(const QString &sql);

private:
    sqlite3 *m_db = nullptr;
};

// Copies a store's write-ahead log back into its file on a thread of its own,
// through a connection of its own, so the copy and its syncs (tens of ms on a
// busy disk) never fall inside a save on the UI thread. attach() takes the
// checkpoints over from SQLite's automatic ones on the writing connection:
// once a commit leaves the log at `pages` pages or more, the thread runs a
// passive checkpoint, which waits for no reader or writer.
//
// A passive copy never lets the log start over while commits keep coming, so
// under sustained saves the log would grow without end. Two things bound it:
// when no commit has asked for a copy for `pause`, the thread truncates the
// log (a truncating checkpoint, which then has little left to copy); and a
// commit that leaves the log at `bound` pages or more restarts it on the
// writing connection itself, before the save returns (most of it is copied
// already; it waits for a copy of the thread's under way, at most one log's
// worth). The writing connection's journal size limit then cuts the file
// back when the log starts over. Readers that hold an old snapshot for long
// can still keep the log from starting over: the restart waits for them only
// briefly and tries again after another `pages` of log.
//
// Destroy it before the writing connection closes, so that connection stays
// the last one and tidies up the log.
class Checkpointer {
public:
    static constexpr int kPages = 1000;   // SQLite's own automatic threshold
    struct Limits {
        int pages = kPages;
        int bound = 4 * kPages;                                  // about 16 MB of log with 4 KiB pages
        std::chrono::milliseconds pause = std::chrono::seconds(1);
        qint64 journalBytes = qint64(kPages) * 4096;            // the file is cut back to this when the log starts over
    };

    explicit Checkpointer(QString path);
    Checkpointer(QString path, Limits limits);
    Checkpointer(const Checkpointer &) = delete;
    Checkpointer &operator=(const Checkpointer &) = delete;
    ~Checkpointer();

    // Every connection that writes to the file may be attached.
    void attach(const Connection &writer);
    // Asks for a checkpoint (the thread starts on the first one); never waits.
    void request();

private:
    void loop();
    // Called after each commit of the writer, with the log's length in pages.
    void committed(sqlite3 *writer, const char *database, int pages);

    QString m_path;
    Limits m_limits;
    int m_nextRestart = 0;   // the log's length at which the writer restarts it (only the writer's thread uses it)
    std::thread m_thread;
    std::mutex m_mutex;
    std::mutex m_checkpointing;   // one checkpoint at a time: the writer's restart waits for the thread's copy
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
};

class Statement {
public:
    Statement(const Connection &connection, const QString &sql);
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    bool isValid() const { return m_statement != nullptr; }
    QString errorMessage() const { return m_error; }

    // Binds the value of the placeholder at index (0-based); a null QVariant binds NULL.
    void bind(int index, const QVariant &value);
    // Runs to the next row: true while there is one. After false, check failed().
    bool next();
    bool failed() const { return !m_error.isEmpty(); }
    // Runs a statement that returns no rows; false on failure.
    bool run();
    int columnCount() const;
    QVariant value(int column) const;
    // Rows changed by the last run().
    int changes() const { return m_changes; }
    // Ready for new values; keeps the statement prepared.
    void reset();

private:
    const Connection &m_connection;
    sqlite3_stmt *m_statement = nullptr;
    QString m_error;
    int m_changes = 0;
};

}
