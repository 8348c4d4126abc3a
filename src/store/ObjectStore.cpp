/*
 * Keeps the model records in one SQLite file, with large images as separate files in a data
 * folder. Reads build their SQL from a table's column list and hand over rows one by one; writes
 * and deletes run inside transaction(), which also decides when image files are removed and when
 * change signals go out. The pending sets and file lists are shared by all steps of a transaction
 * and are emptied by its commit or rollback. One of the three open methods has to succeed before
 * records can be read or written, and close() undoes it in a fixed order.
 */
#include "store/ObjectStore.h"

#include "platform/Paths.h"
#include "platform/SafePath.h"
#include "store/Models.h"
#include "store/Sqlite.h"
#include "store/StoreReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <array>

using namespace Storage;

namespace {
// Image bytes above this size live in a file beside the database.
constexpr qsizetype externalThreshold = 100 * 1024;
QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }
QString externalColumn(const QString &name) { return name + QStringLiteral("External"); }

// The file of an external blob by the name the database holds, only when that
// name is one plain entry of the data folder: a tampered store can't make a
// read or a delete reach anything outside it. A plain name whose file isn't
// there (the folder wasn't copied with the store) is the path it would have.
enum class DataFileName { plain, missing, outside };
DataFileName dataFileName(const QDir &dataDir, const QString &name, QString &path) {
    // These names are refused before a path is built from them, and `path` stays untouched then.
    // An empty name, "." or ".." would mean a folder, and a slash would lead into another one.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QChar(0)))
        return DataFileName::outside;
    path = dataDir.filePath(name);
    // lstat-like: a link, dangling or not, is judged by where it points.
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well.
    // Without it a dangling link would count as missing and skip the check of where it points.
    if (!info.exists() && !info.isSymLink()) return DataFileName::missing;
    return SafePath::isInside(dataDir.path(), path) ? DataFileName::plain : DataFileName::outside;
}

// Said once per file and run: a list that reads its records again and again
// doesn't repeat it.
void warnMissingOnce(const QString &path) {
    // The set is shared by every store of the process, so the mutex covers both the lookup and the
    // insertion.
    static QMutex mutex;
    static QSet<QString> warned;
    const QMutexLocker lock(&mutex);
    if (warned.contains(path)) return;
    warned.insert(path);
    qWarning("The store's image file %s is missing; the record keeps its name, and the image shows again once the file "
             "is back in that folder.",
             qPrintable(QDir::toNativeSeparators(path)));
}

std::optional<QString> checkedDataFile(const QDir &dataDir, const QString &name) {
    QString path;
    switch (dataFileName(dataDir, name, path)) {
    case DataFileName::plain: return path;
    // A missing file still yields its path, so the record keeps its reference; a name outside the
    // folder yields nothing, and select() then hands out an empty image.
    case DataFileName::missing: warnMissingOnce(path); return path;
    case DataFileName::outside: break;
    }
    qWarning("The store names an image file outside its data folder; it is ignored.");
    return std::nullopt;
}

// Names the store gives its external files: a UUID without braces.
bool isOwnFileName(const QString &name) {
    // Parsing alone isn't enough: QUuid also accepts braces and upper-case digits. Comparing with
    // the text it writes itself leaves files with such names alone.
    const QUuid uuid = QUuid::fromString(name);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == name;
}

// Fixes the column order that select, insert and update share. An External column takes two
// places, the bytes and then the file name, so a table with "name" and the External "icon" gives
// id, name, icon, iconExternal.
QStringList sqlColumns(const TableInfo &table) {
    QStringList columns{quoted(QStringLiteral("id"))};
    for (const auto &column : table.columns) {
        columns.append(quoted(column.name));
        if (column.kind == ColumnKind::External) columns.append(quoted(externalColumn(column.name)));
    }
    return columns;
}

// The statements of a table, made once.
struct TableSql {
    QStringList columns;   // "id" first, then each column (two for External ones)
    QString select;        // SELECT <columns> FROM <table>
    QString insert;
    QString update;        // … WHERE "id" = ?
    QString externalFiles; // the file columns of one record; empty without External columns
    QString remove;
    QList<std::pair<qsizetype, QString>> uniqueLookups;   // per unique column: its record's id
};

const TableSql &tableSql(const TableInfo &table) {
    // One slot per model type in an array that doesn't grow, so a returned reference stays valid
    // while other tables fill their slots.
    static std::array<std::optional<TableSql>, modelTypeCount> cache;
    auto &entry = cache[size_t(table.type)];
    if (entry) return *entry;
    TableSql sql;
    const auto name = quoted(table.name);
    sql.columns = sqlColumns(table);
    sql.select = QStringLiteral("SELECT ") + sql.columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + name;
    sql.insert = QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") + sql.columns.join(QStringLiteral(", ")) +
                 QStringLiteral(") VALUES (") + QStringList(sql.columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                 QLatin1Char(')');
    QStringList assignments;
    // Starts at 1 because "id" comes first and isn't assigned. In an update the id is therefore
    // bound last, for the WHERE clause.
    for (qsizetype i = 1; i < sql.columns.size(); ++i) assignments.append(sql.columns[i] + QStringLiteral(" = ?"));
    sql.update = QStringLiteral("UPDATE ") + name + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", ")) +
                 QStringLiteral(" WHERE \"id\" = ?");
    QStringList files;
    for (const auto &column : table.columns)
        if (column.kind == ColumnKind::External) files.append(quoted(externalColumn(column.name)));
    if (!files.isEmpty())
        sql.externalFiles = QStringLiteral("SELECT ") + files.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + name +
                            QStringLiteral(" WHERE \"id\" = ?");
    sql.remove = QStringLiteral("DELETE FROM ") + name + QStringLiteral(" WHERE \"id\" = ?");
    // The index kept with the SQL is a position in table.columns, which is also the position of
    // the value in Row::values.
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        if (table.columns[i].unique)
            sql.uniqueLookups.append({i, QStringLiteral("SELECT \"id\" FROM ") + name + QStringLiteral(" WHERE ") +
                                             quoted(table.columns[i].name) + QStringLiteral(" = ?")});
    entry = std::move(sql);
    return *entry;
}

QString sqlDefinition(const ColumnInfo &column) {
    const auto name = quoted(column.name);
    switch (column.kind) {
    case ColumnKind::Text:
    case ColumnKind::OptionalText:
    case ColumnKind::TextList:
        return name + (column.unique ? QStringLiteral(" TEXT UNIQUE") : QStringLiteral(" TEXT"));
    case ColumnKind::Bool:
    case ColumnKind::Integer:
    case ColumnKind::Date:
    case ColumnKind::OptionalDate:
        return name + QStringLiteral(" INTEGER");
    case ColumnKind::Real:
        return name + QStringLiteral(" REAL");
    // SQLite deletes the children itself, and only while foreign keys are switched on for the
    // connection. It knows nothing of their image files, which is why collectFiles() gathers those
    // beforehand.
    case ColumnKind::Owner:
        return name + QStringLiteral(" TEXT REFERENCES ") + quoted(modelTypeName(column.ownerType)) +
               QStringLiteral("(\"id\") ON DELETE CASCADE");
    case ColumnKind::External:
        // This is the one definition that holds two columns. createSchema() relies on the ", "
        // between them to cut off the first, so no single column's definition may contain that
        // separator.
        return name + QStringLiteral(" BLOB, ") + quoted(externalColumn(column.name)) + QStringLiteral(" TEXT");
    }
    return name;
}

StoreError noLongerStored() { return StoreError(QStringLiteral("This record no longer exists in the store.")); }
}

namespace {

// A write that crashed between its file and its commit leaves a file no record
// names: files of the store's own name form that no record refers to go.
// Nothing is removed when the records can't be read.
void removeOrphanedFiles(const Connection &db, const QString &folder) {
    const QDir dataDir(folder);
    if (!dataDir.exists()) return;
    QSet<QString> referenced;
    for (const auto *table : allTables()) {
        for (const auto &column : table->columns) {
            if (column.kind != ColumnKind::External) continue;
            const auto name = quoted(externalColumn(column.name));
            Statement query(db, QStringLiteral("SELECT ") + name + QStringLiteral(" FROM ") + quoted(table->name) +
                                    QStringLiteral(" WHERE ") + name + QStringLiteral(" IS NOT NULL"));
            // Gives up altogether instead of skipping the table: with an incomplete set, files
            // still in use would look orphaned and be deleted.
            if (!query.isValid()) return;
            while (query.next()) referenced.insert(query.value(0).toString());
            if (query.failed()) return;
        }
    }
    for (const auto &entry : dataDir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Files whose names the store wouldn't have made itself stay, whether or not a record
        // refers to them.
        if (!isOwnFileName(entry) || referenced.contains(entry)) continue;
        if (!QFile::remove(dataDir.filePath(entry))) qWarning("Couldn't remove an unused image file of the store.");
    }
}

}

ObjectStore::ObjectStore(QObject *parent) : QObject(parent) {}

ObjectStore::~ObjectStore() { close(); }

QString ObjectStore::defaultPath() { return Paths::dataDir() + QStringLiteral("/Tolvaren.sqlite"); }
QString ObjectStore::schemaVersion() { return QStringLiteral("1.0.0"); }
QString ObjectStore::configurationName() { return QStringLiteral("Tolvaren"); }

QString ObjectStore::fatalOpenMessage(const StoreError &error) {
    return QStringLiteral("Couldn't open SQLite store: ") + error.description();
}

std::optional<QString> ObjectStore::openDefault() {
    if (auto error = open(defaultPath())) return fatalOpenMessage(*error);
    return std::nullopt;
}

// Opens the app's own connection: creates the folder, checks the file, brings the schema up to
// date and clears leftover image files. A store that was open before is closed first, and any
// failure leaves this one closed.
std::optional<StoreError> ObjectStore::open(const QString &path) {
    close();
    const QFileInfo info(path);
    const auto file = info.absoluteFilePath();
    const auto failed = [&](const QString &reason) {
        close();
        return StoreError(reason + QStringLiteral(" (") + file + QLatin1Char(')'));
    };
    if (!QDir().mkpath(info.absolutePath())) return failed(QStringLiteral("the folder can't be created"));

    m_path = file;
    m_db = std::make_unique<Connection>();
    if (auto error = m_db->open(file)) return failed(*error);
    // Set before the store is configured, because createSchema() runs in transaction(), which
    // refuses to work on a store that isn't open. If configuring fails, close() clears it again.
    m_open = true;
    if (auto error = configureConnection()) return failed(error->description());
    // Comes last, when the file is known to be a store of this schema and the tables that are
    // searched for file names exist.
    removeOrphanedFiles(*m_db, externalDataDir());
    return std::nullopt;
}

// Opens the store without creating tables, changing the journal mode or removing files. The file
// must pass the same check of its contents and version as in open().
std::optional<StoreError> ObjectStore::openForReading(const QString &path) {
    close();
    m_path = QFileInfo(path).absoluteFilePath();
    m_db = std::make_unique<Connection>();
    std::optional<StoreError> error;
    if (auto reason = m_db->open(m_path, true)) error = StoreError(*reason);
    else error = checkExistingStore();
    if (error) {
        close();
        return StoreError(error->description() + QStringLiteral(" (") + m_path + QLatin1Char(')'));
    }
    // Reads go through a memory map of the file instead of copying its pages (256 MiB at most).
    m_db->execute(QStringLiteral("PRAGMA mmap_size = 268435456"));
    // Set after the check has passed; until then the steps above use the connection directly.
    m_open = true;
    m_readOnly = true;
    return std::nullopt;
}

// Opens a second, writing connection to a store that open() has set up. It leaves the schema, the
// journal mode and leftover files as they are, but has to switch on foreign keys itself, since
// SQLite keeps that setting per connection. The steps are chained, so the first failure skips the
// rest.
std::optional<StoreError> ObjectStore::openBeside(const QString &path) {
    close();
    m_path = QFileInfo(path).absoluteFilePath();
    m_db = std::make_unique<Connection>();
    std::optional<StoreError> error;
    if (auto reason = m_db->open(m_path, false, false)) error = StoreError(*reason);
    else if (auto failed = m_db->execute(QStringLiteral("PRAGMA foreign_keys = ON"))) error = StoreError(*failed);
    else error = checkExistingStore();
    // In WAL mode (which the app's connection set) commits skip the sync, as there.
    if (!error) {
        Statement journal(*m_db, QStringLiteral("PRAGMA journal_mode"));
        if (journal.next() && journal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
            (void)m_db->execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
            // Its commits count towards the log's bound, and it writes in turn with the app's connection.
            m_checkpointer = Checkpointer::forFile(m_path);
            m_checkpointer->attach(*m_db);
        }
    }
    if (error) {
        close();
        return StoreError(error->description() + QStringLiteral(" (") + m_path + QLatin1Char(')'));
    }
    m_open = true;
    // Makes transaction() queue this store's writes as background work, and keeps close() from
    // releasing the reader, which is left to the app's connection.
    m_beside = true;
    return std::nullopt;
}

// Sends the same two signals as a commit of this store, in the same order, without writing
// anything.
void ObjectStore::announce(ModelType type, const StoreChange &change) {
    Q_EMIT changedRecords(type, change);
    Q_EMIT changed(type);
}

std::optional<StoreError> ObjectStore::configureConnection() {
    if (auto error = m_db->execute(QStringLiteral("PRAGMA foreign_keys = ON"))) return StoreError(*error);
    // Look before changing anything: a file of another application, or of
    // another schema, is left exactly as it is.
    if (auto error = checkExistingStore()) return error;
    bool wal = false;
    {
        Statement journal(*m_db, QStringLiteral("PRAGMA journal_mode = WAL"));
        if (!journal.next()) return failure(journal);
        wal = journal.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    }
    // In WAL mode a commit that isn't synced is still atomic and survives the app crashing; only
    // a power cut or a system crash can take back the last commits, never corrupt the file. So
    // commits skip the sync (5 ms or more a save) and checkpoints still sync. Where WAL isn't
    // available (a file system without shared memory), commits stay fully synced.
    if (wal) {
        if (auto error = m_db->execute(QStringLiteral("PRAGMA synchronous = NORMAL"))) return StoreError(*error);
        // The log is copied back into the file off this thread: a save never waits for that copy.
        m_checkpointer = Checkpointer::forFile(m_path);
        m_checkpointer->attach(*m_db);
    }
    // All tables, added columns and indexes go into one transaction, so a failure halfway leaves
    // the file's schema as it was.
    if (auto error = transaction([this] { return createSchema(); })) return error;
    // Read back because an SQLite built without foreign key support ignores the setting without an
    // error, and deleting an owner would then leave its children behind.
    Statement check(*m_db, QStringLiteral("PRAGMA foreign_keys"));
    if (!check.next() || check.value(0).toInt() != 1) return StoreError(QStringLiteral("foreign keys can't be enforced"));
    return std::nullopt;
}

// Tells three cases apart by the table names. A file without tables is accepted, so that open()
// can fill it; one with tables but no StoreMetadata belongs to something else and is refused; one
// with StoreMetadata must have exactly the current schema version. total() is used because it
// gives 0 over no rows, where sum() would give NULL.
std::optional<StoreError> ObjectStore::checkExistingStore() {
    Statement tables(*m_db, QStringLiteral("SELECT count(*), total(name = 'StoreMetadata') FROM sqlite_master WHERE type = 'table'"));
    if (!tables.isValid()) return StoreError(tables.errorMessage());
    if (!tables.next()) return failure(tables);
    const bool empty = tables.value(0).toInt() == 0;
    const bool ours = tables.value(1).toInt() == 1;
    if (!empty && !ours) return StoreError(QStringLiteral("the file holds no Tolvaren store"));
    if (!ours) return std::nullopt;
    Statement version(*m_db, QStringLiteral("SELECT value FROM StoreMetadata WHERE key = 'schemaVersion'"));
    if (!version.isValid()) return StoreError(version.errorMessage());
    // A missing version entry becomes an empty string, which can't equal the current version, so
    // the store is refused and the message shows "(none)".
    const auto stored = version.next() ? version.value(0).toString() : QString();
    if (version.failed()) return failure(version);
    if (stored != schemaVersion())
        return StoreError(QStringLiteral("the store has schema version %1, this version of Tolvaren reads %2")
                              .arg(stored.isEmpty() ? QStringLiteral("(none)") : stored, schemaVersion()));
    return std::nullopt;
}

// Runs on every open(), so each step must do nothing when its result is already there: tables and
// indexes use IF NOT EXISTS, and columns are compared with those present. The caller provides the
// transaction.
std::optional<StoreError> ObjectStore::createSchema() {
    const auto run = [&](const QString &sql) -> std::optional<StoreError> {
        if (auto error = m_db->execute(sql)) return StoreError(*error);
        return std::nullopt;
    };
    if (auto error = run(QStringLiteral("CREATE TABLE IF NOT EXISTS StoreMetadata (key TEXT PRIMARY KEY, value TEXT)"))) return error;
    for (const auto *table : allTables()) {
        QStringList definitions{QStringLiteral("\"id\" TEXT PRIMARY KEY NOT NULL")};
        for (const auto &column : table->columns) definitions.append(sqlDefinition(column));
        if (auto error = run(QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(table->name) + QStringLiteral(" (") +
                             definitions.join(QStringLiteral(", ")) + QLatin1Char(')')))
            return error;
        // A store written before a column was added lacks it: add it empty.
        QSet<QString> present;
        {
            Statement info(*m_db, QStringLiteral("PRAGMA table_info(") + quoted(table->name) + QLatin1Char(')'));
            if (!info.isValid()) return StoreError(info.errorMessage());
            while (info.next()) present.insert(info.value(1).toString());
            if (info.failed()) return failure(info);
        }
        for (const auto &column : table->columns) {
            if (present.contains(column.name)) continue;
            // ALTER TABLE adds one column at a time, so of an External column's definition only
            // the part before ", " is used here; the file name column follows in a statement of
            // its own.
            if (auto error = run(QStringLiteral("ALTER TABLE ") + quoted(table->name) + QStringLiteral(" ADD COLUMN ") +
                                 sqlDefinition(column).section(QStringLiteral(", "), 0, 0)))
                return error;
            if (column.kind == ColumnKind::External && !present.contains(externalColumn(column.name)))
                if (auto error = run(QStringLiteral("ALTER TABLE ") + quoted(table->name) + QStringLiteral(" ADD COLUMN ") +
                                     quoted(externalColumn(column.name)) + QStringLiteral(" TEXT")))
                    return error;
        }
        // A copy, because an index is added for each owner column. SQLite doesn't index
        // referencing columns by itself, and without one, finding the children of a deleted record
        // would scan their whole table.
        auto indexes = table->indexes;
        for (const auto &column : table->columns)
            if (column.kind == ColumnKind::Owner) indexes.append({column.name});
        for (const auto &index : indexes) {
            QStringList columns;
            for (const auto &name : index) columns.append(quoted(name));
            // The name joins the table and its columns with underscores: an index on a and b of
            // table T becomes T_a_b. IF NOT EXISTS goes by this name.
            if (auto error = run(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + quoted(table->name + QLatin1Char('_') + index.join(QLatin1Char('_'))) +
                                 QStringLiteral(" ON ") + quoted(table->name) + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
                                 QLatin1Char(')')))
                return error;
        }
    }
    // Written on every open: a store that can't be written fails here, not at the first save.
    Statement metadata(*m_db, QStringLiteral("INSERT OR REPLACE INTO StoreMetadata (key, value) VALUES ('schemaVersion', ?), ('configuration', ?)"));
    if (!metadata.isValid()) return StoreError(metadata.errorMessage());
    metadata.bind(0, schemaVersion());
    metadata.bind(1, configurationName());
    if (!metadata.run()) return failure(metadata);
    return std::nullopt;
}

// Can be called at any time, also on a store that is closed or half opened. m_path is kept, since
// openForReading() and openBeside() still name the file in their error after closing.
void ObjectStore::close() {
    // The long-lived reader of this file closes first, so this connection is the last and tidies up the journal.
    if (m_open && !m_readOnly && !m_beside) StoreReader::release(m_path);
    // Needs the connection to be open still, so it comes before the statements and the connection
    // are dropped.
    if (m_checkpointer && m_db) Checkpointer::detach(*m_db);
    m_checkpointer.reset();   // its connection closes before this one too (unless a connection beside holds it)
    m_statements.clear();   // statements go before their connection
    m_db.reset();
    m_open = false;
    m_readOnly = false;
    m_beside = false;
}

// Returns the prepared statement for this exact SQL text, preparing it on first use. The cache
// owns it, so callers must not delete it or keep it past close(). Null means that preparing
// failed, with the reason in `error` if one was passed.
Statement *ObjectStore::statement(const QString &sql, std::optional<StoreError> *error) const {
    auto &cached = m_statements[sql];
    if (!cached) {
        auto prepared = std::make_shared<Statement>(*m_db, sql);
        if (!prepared->isValid()) {
            if (error) *error = StoreError(prepared->errorMessage());
            // The lookup above has already inserted an empty entry, which is taken out again.
            // `cached` refers to that entry and can't be used after this.
            m_statements.remove(sql);
            return nullptr;
        }
        cached = std::move(prepared);
    }
    // Earlier use may have stopped partway through the rows. As equal SQL shares one statement,
    // this also ends a loop that is still reading from it, so callers finish with a statement
    // before the same SQL runs again.
    cached->reset();
    return cached.get();
}

StoreError ObjectStore::failure(const Statement &statement) { return StoreError(statement.errorMessage()); }

namespace {

// The WHERE clause of a query's conditions (empty without any), its values appended to `values`.
QString whereClause(const TableInfo &table, const QuerySpec &querySpec, QVariantList &values) {
    QStringList conditions;
    for (const auto &condition : querySpec.conditions) {
        // A negative column index stands for the id, which isn't part of table.columns.
        const auto column = quoted(condition.column < 0 ? QStringLiteral("id") : table.columns[condition.column].name);
        // In SQL "= NULL" matches no row, so a null value needs IS NULL and takes no placeholder.
        // A term "x" with a null owner gives WHERE "term" = ? AND "draft" IS NULL, with one value
        // to bind.
        if (condition.value.isNull()) {
            conditions.append(column + QStringLiteral(" IS NULL"));
        } else {
            conditions.append(column + QStringLiteral(" = ?"));
            values.append(condition.value);
        }
    }
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

}

// Counts the rows that match the conditions; the query's sorts and limit play no part. A closed
// store or a failed read gives 0, the failure with a warning in the log.
qsizetype ObjectStore::countRows(const TableInfo &table, const QuerySpec &querySpec) const {
    if (!m_open) return 0;
    QVariantList values;
    const auto sql = QStringLiteral("SELECT count(*) FROM ") + quoted(table.name) + whereClause(table, querySpec, values);
    std::optional<StoreError> error;
    auto *query = statement(sql, &error);
    if (!query) {
        qWarning("Store read failed: %s", qPrintable(error ? error->description() : QString()));
        return 0;
    }
    for (qsizetype i = 0; i < values.size(); ++i) query->bind(int(i), values[i]);
    const qsizetype count = query->next() ? query->value(0).toLongLong() : 0;
    if (query->failed()) qWarning("Store read failed: %s", qPrintable(query->errorMessage()));
    // A statement left in the middle of its rows would keep its read transaction open and hold
    // back checkpoints of the log.
    query->reset();
    return count;
}

// Calls `handler` for every matching row in turn, while the statement is still being read. The
// handler must therefore not run the same query on this store. A failure is logged, and rows
// delivered before it stay delivered.
void ObjectStore::select(const TableInfo &table, const QuerySpec &querySpec, const RowHandler &handler) const {
    if (!m_open) return;
    QVariantList values;
    auto sql = tableSql(table).select + whereClause(table, querySpec, values);
    QStringList order;
    for (const auto &sort : querySpec.sorts)
        order.append(quoted(table.columns[sort.column].name) + (sort.order == SortOrder::Descending ? QStringLiteral(" DESC") : QString()));
    // The rowid settles ties left by the sorts, so the order is the same on every read. With
    // descending insertion, two records of the same date come out with the one stored later first.
    order.append(querySpec.insertion == SortOrder::Descending ? QStringLiteral("rowid DESC") : QStringLiteral("rowid"));
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    // A negative limit means no limit, while 0 is passed on and returns no rows.
    if (querySpec.limit >= 0) sql += QStringLiteral(" LIMIT %1").arg(querySpec.limit);

    std::optional<StoreError> error;
    auto *query = statement(sql, &error);
    if (!query) {
        qWarning("Store read failed: %s", qPrintable(error ? error->description() : QString()));
        return;
    }
    for (qsizetype i = 0; i < values.size(); ++i) query->bind(int(i), values[i]);
    const QDir dataDir(externalDataDir());
    while (query->next()) {
        const PersistentId id(table.type, QUuid::fromString(query->value(0).toString()));
        Row row;
        row.values.reserve(table.columns.size());
        // Field 0 is the id. `index` moves by two for an External column, so it runs ahead of the
        // column's own position: with name, icon (External) and note, the note is field 4 but
        // entry 2 of row.values.
        int index = 1;
        for (const auto &column : table.columns) {
            if (column.kind != ColumnKind::External) {
                row.values.append(query->value(index++));
                continue;
            }
            const auto inlineBytes = query->value(index++);
            const auto file = query->value(index++).toString();
            // The empty entry keeps row.values in step with table.columns. The image itself goes
            // to row.data, which has one entry per External column in column order.
            row.values.append(QVariant());
            if (!file.isEmpty()) {
                const auto path = checkedDataFile(dataDir, file);
                row.data.append(path ? ExternalData::fromFile(*path) : ExternalData());
            } else if (!inlineBytes.isNull()) row.data.append(ExternalData(inlineBytes.toByteArray()));
            else row.data.append(ExternalData());
        }
        handler(id, row);
    }
    if (query->failed()) qWarning("Store read failed: %s", qPrintable(query->errorMessage()));
    query->reset();
}

// Decides where an image is kept and returns the two values for its columns: bytes, a file name,
// or neither when there is no image. `stored` is what the record should hold afterwards. It has to
// run inside a transaction, because it only queues files for deletion.
std::optional<StoreError> ObjectStore::storeData(const ExternalData &data, const QString &previousFile, QVariant &inlineBytes,
                                                 QVariant &fileName, ExternalData &stored) {
    const QDir dataDir(externalDataDir());
    inlineBytes = QVariant();
    fileName = QVariant();
    stored = ExternalData();
    const auto previousPath = previousFile.isEmpty() ? std::nullopt : checkedDataFile(dataDir, previousFile);
    if (!data.isNull()) {
        // The image is recognised by its path, without reading any bytes. This also lets a record
        // whose file is missing be saved without losing the file's name.
        if (previousPath && data.filePath() == *previousPath) {
            // Unchanged since it was read: the file stays.
            fileName = previousFile;
            stored = data;
            return std::nullopt;
        }
        // Bytes whose file is gone would be saved as an empty image.
        if (data.isUnreadable())
            return StoreError(QStringLiteral("Couldn't read the image data at ") + data.filePath() +
                              QStringLiteral(": it changed since the record was loaded. Reload it and try again."));
        auto bytes = data.bytes();
        // Up to 102400 bytes are kept in the row; one byte more goes to a file.
        if (bytes.size() <= externalThreshold) {
            if (bytes.isNull()) bytes = QByteArray("");   // present but empty is not absent
            inlineBytes = bytes;
            stored = ExternalData(bytes);
        } else {
            // Changed bytes get a file of their own instead of replacing the old one, which the
            // stored row still names until the commit.
            const auto name = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const auto path = dataDir.filePath(name);
            QDir().mkpath(dataDir.path());
            // QSaveFile writes to a temporary file and renames it on commit(), so a write that
            // fails partway leaves nothing under the final name.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                return StoreError(QStringLiteral("Couldn't write image data to ") + path + QStringLiteral(": ") + file.errorString());
            // If the transaction fails, no row will name this file, so the rollback removes it.
            m_deleteAfterRollback.append(path);
            fileName = name;
            stored = ExternalData::fromFile(path, bytes);
        }
    }
    // Applies when the image was replaced, moved into the row or cleared. The old file waits for
    // the commit, as a rollback brings back the row that refers to it.
    if (previousPath && fileName.toString() != previousFile) m_deleteAfterCommit.append(*previousPath);
    return std::nullopt;
}

// Inserts the row when `id` is null and no unique value matches, otherwise updates the existing
// record. `id` receives the identifier used, and row.data the images as they are now stored.
std::optional<StoreError> ObjectStore::writeRow(const TableInfo &table, PersistentId &id, Row &row) {
    return transaction([&]() -> std::optional<StoreError> {
        const auto &sql = tableSql(table);
        std::optional<StoreError> error;
        bool update = !id.isNull();
        // A unique value already held: this write updates the record that holds it.
        for (qsizetype i = 0; i < sql.uniqueLookups.size() && !update; ++i) {
            auto *query = statement(sql.uniqueLookups[i].second, &error);
            if (!query) return error;
            query->bind(0, row.values[sql.uniqueLookups[i].first]);
            if (query->next()) {
                id = PersistentId(table.type, QUuid::fromString(query->value(0).toString()));
                update = true;
            }
            if (query->failed()) return failure(*query);
            query->reset();
        }

        // The names of the files stored so far, in the order of the External columns, so that
        // `dataIndex` finds an image's old file. For an insert the list stays empty and value()
        // gives an empty name.
        QStringList previousFiles;
        if (update && !sql.externalFiles.isEmpty()) {
            auto *query = statement(sql.externalFiles, &error);
            if (!query) return error;
            query->bind(0, id.uuidText());
            if (!query->next()) return query->failed() ? failure(*query) : noLongerStored();
            for (int i = 0; i < query->columnCount(); ++i) previousFiles.append(query->value(i).toString());
            query->reset();
        }

        auto *query = statement(update ? sql.update : sql.insert, &error);
        if (!query) return error;
        // Counts placeholders, not columns. With name and an External icon, an insert binds id,
        // name, bytes, file at 0 to 3, and an update binds name, bytes, file, id.
        int position = 0;
        if (!update) {
            id = PersistentId::create(table.type);
            query->bind(position++, id.uuidText());
        }
        QList<ExternalData> stored;
        qsizetype dataIndex = 0;
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            if (table.columns[i].kind != ColumnKind::External) {
                query->bind(position++, row.values[i]);
                continue;
            }
            QVariant inlineBytes, fileName;
            ExternalData data;
            if (auto failed = storeData(row.data.value(dataIndex), previousFiles.value(dataIndex), inlineBytes, fileName, data))
                return failed;
            query->bind(position++, inlineBytes);
            query->bind(position++, fileName);
            stored.append(data);
            ++dataIndex;
        }
        if (update) query->bind(position++, id.uuidText());
        if (!query->run()) return failure(*query);
        // The earlier lookup notices a vanished record only in tables with External columns; for
        // the others an update that touches no row is the sign.
        if (update && query->changes() == 0) return noLongerStored();
        // Hands the new file paths back to the caller. The next save then finds the path unchanged
        // and doesn't write the image again.
        row.data = stored;
        m_pendingChanges.insert(table.type);
        // An update is announced by its id, while an insert changes which records a list contains
        // and is announced as a list change.
        if (update) {
            m_pendingUpdates[table.type].insert(id);
        } else {
            m_pendingListChanges.insert(table.type);
        }
        return std::nullopt;
    });
}

// Gathers the image files of the rows where `column` equals `value`, and of everything they own,
// by calling itself for each child table. It must run before the DELETE, because the cascade
// removes the rows that hold the names. For a draft it takes the icon's file, then goes through
// the locales whose owner is that draft.
std::optional<StoreError> ObjectStore::collectFiles(const TableInfo &table, const QString &column, const QString &value,
                                                    QStringList &files) {
    QStringList externalColumns;
    for (const auto &info : table.columns)
        if (info.kind == ColumnKind::External) externalColumns.append(quoted(externalColumn(info.name)));
    QList<const TableInfo *> children;
    for (const auto *candidate : allTables())
        for (const auto &info : candidate->columns)
            if (info.kind == ColumnKind::Owner && info.ownerType == table.type) children.append(candidate);
    // The first call searches by id, the nested ones by an owner column. A nested call queries
    // even a table without images or children, since it must find out whether rows will go and be
    // announced.
    const bool byOwner = column != QStringLiteral("id");
    if (externalColumns.isEmpty() && children.isEmpty() && !byOwner) return std::nullopt;

    std::optional<StoreError> error;
    auto *query = statement(QStringLiteral("SELECT ") + (QStringList{quoted(QStringLiteral("id"))} + externalColumns).join(QStringLiteral(", ")) +
                                QStringLiteral(" FROM ") + quoted(table.name) + QStringLiteral(" WHERE ") + quoted(column) + QStringLiteral(" = ?"),
                            &error);
    if (!query) return error;
    query->bind(0, value);
    // The ids are collected first and the statement is finished before going deeper, because a
    // nested call may need the same cached statement.
    QStringList ids;
    const QDir dataDir(externalDataDir());
    while (query->next()) {
        ids.append(query->value(0).toString());
        for (qsizetype i = 0; i < externalColumns.size(); ++i) {
            const auto file = query->value(int(i + 1)).toString();
            if (file.isEmpty()) continue;
            if (const auto path = checkedDataFile(dataDir, file)) files.append(*path);
        }
    }
    if (query->failed()) return failure(*query);
    query->reset();
    if (byOwner && !ids.isEmpty()) {   // children going with their owner
        m_pendingChanges.insert(table.type);
        m_pendingListChanges.insert(table.type);
    }
    for (const auto &id : ids)
        for (const auto *child : children)
            for (const auto &info : child->columns)
                if (info.kind == ColumnKind::Owner && info.ownerType == table.type)
                    if (auto failed = collectFiles(*child, info.name, id, files)) return failed;
    return std::nullopt;
}

// Deletes a record with all it owns. A null id or one that isn't stored counts as success, and no
// change is announced for that record.
std::optional<StoreError> ObjectStore::remove(const PersistentId &id) {
    if (id.isNull()) return std::nullopt;
    const auto &table = tableOf(id.type());
    return transaction([&]() -> std::optional<StoreError> {
        QStringList files;
        if (auto error = collectFiles(table, QStringLiteral("id"), id.uuidText(), files)) return error;
        std::optional<StoreError> error;
        auto *query = statement(tableSql(table).remove, &error);
        if (!query) return error;
        query->bind(0, id.uuidText());
        if (!query->run()) return failure(*query);
        if (query->changes() > 0) {
            m_pendingChanges.insert(table.type);
            m_pendingListChanges.insert(table.type);
        }
        // Files can't be brought back by a rollback, so they are only queued here and go once the
        // rows are really gone.
        m_deleteAfterCommit.append(files);
        return std::nullopt;
    });
}

// Runs `work` as one unit: all its writes are committed, or none. A call made inside another one
// joins it, so several saves can share a commit, and files and signals wait for the outermost
// call.
std::optional<StoreError> ObjectStore::transaction(const std::function<std::optional<StoreError>()> &work) {
    if (!m_open) return StoreError(QStringLiteral("The store isn't open."));
    if (m_depth > 0) {
        ++m_depth;
        std::optional<StoreError> error;
        try {
            error = work();
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
        // A joined call has no savepoint to return to, so its failure has to undo the whole
        // transaction. The first error is remembered and makes the outermost call fail even if the
        // work in between ignores it.
        if (error && !m_transactionError) m_transactionError = error;
        return error;
    }

    // Puts the state around the database back too: files written by this transaction are removed,
    // queued deletions are dropped, and nothing is left to announce.
    const auto rollback = [this] {
        (void)m_db->execute(QStringLiteral("ROLLBACK"));
        for (const auto &file : std::as_const(m_deleteAfterRollback)) QFile::remove(file);
        m_deleteAfterRollback.clear();
        m_deleteAfterCommit.clear();
        m_pendingChanges.clear();
        m_pendingUpdates.clear();
        m_pendingListChanges.clear();
        m_transactionError.reset();
    };
    // One write transaction at a time among this process's connections to the file, the app's first.
    struct Turn {
        // Ends the turn on every way out, including early returns and exceptions. Clearing the
        // pointer makes a second end() harmless, so the explicit call after the commit and the
        // destructor don't both end the turn.
        Checkpointer *checkpointer = nullptr;
        void end() {
            if (checkpointer) checkpointer->endWrite();
            checkpointer = nullptr;
        }
        ~Turn() { end(); }
    } turn;
    if (m_checkpointer) {
        if (!m_checkpointer->beginWrite(m_beside ? Checkpointer::Writer::Background : Checkpointer::Writer::Foreground))
            return StoreError(QStringLiteral("database is locked"));   // what SQLite says after the same wait
        turn.checkpointer = m_checkpointer.get();
    }
    // Takes SQLite's write lock at once, so a lock held by another process shows up here, before
    // `work` has done anything.
    if (auto error = m_db->execute(QStringLiteral("BEGIN IMMEDIATE"))) return StoreError(*error);
    m_depth = 1;
    m_transactionError.reset();
    std::optional<StoreError> error;
    try {
        error = work();
    } catch (...) {
        // The depth goes back to 0 on every path; otherwise the next call would take itself for a
        // nested one and begin no transaction.
        m_depth = 0;
        rollback();
        throw;
    }
    m_depth = 0;
    if (!error) error = m_transactionError;
    if (!error) {
        // A commit can fail as well, and is then rolled back like any other error.
        if (auto failed = m_db->execute(QStringLiteral("COMMIT"))) error = StoreError(*failed);
    }
    if (error) {
        rollback();
        return error;
    }
    turn.end();   // listeners of the signals below may write

    // The rows no longer name these files. If the app ends before they are deleted, the next
    // open() finds them unreferenced and removes them.
    for (const auto &file : std::as_const(m_deleteAfterCommit)) QFile::remove(file);
    m_deleteAfterCommit.clear();
    m_deleteAfterRollback.clear();
    // Moved out before the signals are sent: a listener that writes starts a transaction of its
    // own, which fills and empties these same members.
    const auto changes = std::exchange(m_pendingChanges, {});
    const auto updates = std::exchange(m_pendingUpdates, {});
    const auto listChanges = std::exchange(m_pendingListChanges, {});
    // One pair of signals per changed type, however many writes there were: three updated records
    // of one type in a transaction give one changedRecords with three ids, then one changed.
    for (int type = 0; type < modelTypeCount; ++type) {
        if (!changes.contains(ModelType(type))) continue;
        Q_EMIT changedRecords(ModelType(type), StoreChange{updates.value(ModelType(type)).values(), listChanges.contains(ModelType(type))});
        Q_EMIT changed(ModelType(type));
    }
    return std::nullopt;
}

// Writes many records in short transactions, so that others can write in between. Steps already
// committed stay when a later one fails, unless the caller has a transaction open, in which case
// all of it is undone together.
std::optional<StoreError> ObjectStore::writeInSteps(qsizetype count,
                                                   const std::function<std::optional<StoreError>(qsizetype index)> &write) {
    constexpr qint64 stepNs = 1'000'000;   // a step's length: the longest a save on the UI thread waits for it
    qsizetype next = 0;
    while (next < count) {
        if (auto error = transaction([&]() -> std::optional<StoreError> {
                // The depth is 1 in a transaction begun by this call, and higher when it joined a
                // caller's. Pausing would be no use there, as the caller holds the write lock
                // until it is done.
                if (m_depth > 1) {   // in a caller's transaction: all in it
                    for (; next < count; ++next)
                        if (auto failed = write(next)) return failed;
                    return std::nullopt;
                }
                QElapsedTimer step;
                step.start();
                // Writes before it checks, so each step advances by at least one record even when
                // another writer is waiting. At 0.3 ms a record, a step ends after the fourth, at
                // 1.2 ms; ten records take steps of 4, 4 and 2.
                do {
                    if (auto failed = write(next)) return failed;
                    ++next;
                } while (next < count && step.nsecsElapsed() < stepNs && !(m_checkpointer && m_checkpointer->shouldYield()));
                return std::nullopt;
            }))
            return error;
    }
    return std::nullopt;
}
