#pragma once

#include <QString>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <memory>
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

    // Whether a path with a symbolic link in it may be opened (Refuse: the open fails).
    enum class Links { Follow, Refuse };

    // Opens for reading and writing (creating the file when needed, unless
    // `create` is false), or an existing file for reading only; the error text
    // on failure.
    std::optional<QString> open(const QString &path, bool readOnly = false, bool create = true, Links links = Links::Follow);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    QString errorMessage() const;
    // SQLite's extended code of the last failure (SQLITE_NOTADB, SQLITE_CORRUPT, …).
    int errorCode() const;
    // Runs statements that return no rows.
    std::optional<QString> execute(const QString &sql);

private:
    sqlite3 *m_db = nullptr;
};

// Keeps a store's write-ahead log short, and gives the connections of this
// process that write to the file their turns, so that neither a checkpoint nor
// another writer's transaction ever holds up a save on the UI thread.
//
// Every connection that writes to the file is attached to the file's one
// checkpointer (forFile()). Its commits only ask for a checkpoint (attach()
// takes over SQLite's automatic ones); a thread of its own, through a
// connection of its own, copies the log back into the file with passive
// checkpoints, which wait for no reader or writer, so the copy and its syncs
// (tens of ms on a busy disk) never fall inside a save.
//
// A passive copy never lets the log start over while commits keep coming, so
// under sustained writes the log would grow without end. Once a commit, by
// whichever connection, leaves it at `bound` pages or more, and once commits
// pause for `pause`, the thread empties it: background writers (large writes
// on worker threads, which write in short transactions) wait before their
// next transaction; the thread copies what is left (no one waits for that);
// then, in a write turn of its own, it starts the log over (after a pause it
// also cuts the file). When no commit came since the copy, nothing is left to
// copy and that takes no sync; when commits leave no such gap (one landed
// after the copy at each of a few tries), the thread copies what came since
// inside its turn, so a save may wait that one short copy, once per bound.
// Should commits outrun the emptying until the log holds the bound and another
// `pages`, the next foreground save waits for the emptying's end, so the log
// stays bounded whatever the commit rate. A foreground writer (the UI thread's
// saves) is otherwise never held back for it. A log that starts over syncs its
// new header at its first commit: so the log starts over only there, and the
// thread makes that first commit itself (a write of one page that changes
// nothing; an emptied log holds that page), never a save. Between emptyings
// the thread holds a read of the newest commit it copied, which keeps any
// commit from starting the log over by itself. Readers that hold an old
// snapshot for long can keep the log from starting over: the thread tries a
// while, lets the writers go on, and tries again after another `pages` of log.
//
// Write turns: each write transaction of an attached connection runs in a turn
// (beginWrite/endWrite), one at a time. A foreground writer gets the next turn
// before any background writer, and a background writer ends its transaction
// as soon as shouldYield() says one waits, so a foreground save waits for one
// short step of a large write at most, never for the whole of it; the wait is
// on a condition, never on SQLite's sleeping busy handler.
//
// Destroy it before the store's own connection closes, so that one stays the
// last and tidies up the log.
class Checkpointer {
public:
    static constexpr int kPages = 1000;   // SQLite's own automatic threshold
    struct Limits {
        int pages = kPages;
        int bound = 4 * kPages;   // about 16 MB of log with 4 KiB pages
        std::chrono::milliseconds pause = std::chrono::seconds(1);
    };
    enum class Writer { Foreground, Background };

    // The checkpointer of the store file at `path` (absolute) in this process,
    // made with `limits` on the first call and kept while anyone holds it.
    static std::shared_ptr<Checkpointer> forFile(const QString &path);
    static std::shared_ptr<Checkpointer> forFile(const QString &path, Limits limits);

    explicit Checkpointer(QString path);
    Checkpointer(QString path, Limits limits);
    Checkpointer(const Checkpointer &) = delete;
    Checkpointer &operator=(const Checkpointer &) = delete;
    ~Checkpointer();

    // Every connection that writes to the file is attached; detach one before
    // it closes while the checkpointer stays.
    void attach(const Connection &writer);
    static void detach(const Connection &writer);
    // Asks for a checkpoint (the thread starts on the first one); never waits.
    void request();

    // A write transaction's turn: waits until no other attached writer is in
    // one (a background writer also while a foreground one waits, or while
    // the log is being emptied). A foreground writer gives up after
    // Connection::kBusyTimeoutMs, as SQLite's own wait would: false.
    bool beginWrite(Writer writer);
    void endWrite();
    // Whether a background writer in its turn should commit now and let
    // others go first.
    bool shouldYield() const;

private:
    void loop();
    // Copies the log and starts it over (truncating the file when `truncate`), holding up no
    // foreground writer for the copy; whether it was emptied.
    bool empty(Connection &connection, bool truncate);
    // Writes the first page of a log that was emptied, in its write turn: a log that starts over
    // syncs its new header at its first commit, which so falls on this thread instead of a save's.
    void startOver(Connection &connection);
    // The emptying's write turn: the next one, before any writer that waits (a writer committing
    // back to back would otherwise take every turn); false after Connection::kBusyTimeoutMs.
    bool beginEmptyingTurn();
    // Called after each commit of an attached writer, with the log's length in pages.
    void committed(int pages);

    QString m_path;
    Limits m_limits;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // the thread's
    std::condition_variable m_turns;   // the writers'
    bool m_due = false;
    bool m_stop = false;
    int m_nextRestart = 0;        // the log's length at which it is emptied
    int m_lastPages = 0;          // the log's length after the last commit
    bool m_dirty = false;         // committed to since the log was last emptied
    std::chrono::steady_clock::time_point m_lastCommitAt;
    bool m_emptying = false;      // the log is being emptied: background writers wait
    bool m_writing = false;       // a write turn is held
    bool m_emptierWaiting = false;   // the thread waits for its turn to empty the log: it goes next
    bool m_holding = false;       // commits outran the emptying: foreground writers wait for its end
    int m_foregroundWaiting = 0;
    quint64 m_commits = 0;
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
