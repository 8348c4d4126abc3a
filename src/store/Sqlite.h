#pragma once

#include <QString>
#include <QVariant>

#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over SQLite's C API for the object store: one connection and
// its prepared statements, with values passed as QVariants (null, qint64,
// double, QString, QByteArray).
namespace Storage {

class Connection {
public:
    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { close(); }

    // Opens (creating when needed) for reading and writing, or an existing
    // file for reading only; the error text on failure.
    std::optional<QString> open(const QString &path, bool readOnly = false);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3 *handle() const { return m_db; }
    QString errorMessage() const;
    // Runs statements that return no rows.
    std::optional<QString> execute(const QString &sql);

private:
    sqlite3 *m_db = nullptr;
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
