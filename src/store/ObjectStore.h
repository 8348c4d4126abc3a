#pragma once

#include "store/Query.h"
#include "store/StoreError.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What one commit did to the records of one type (ObjectStore::changedRecords).
struct StoreChange {
    QList<PersistentId> updated;      // updated in place, each once
    bool insertedOrRemoved = false;
};

namespace Storage {
class Checkpointer;
class Connection;
class Statement;
}

// The one local store of every project and record: a SQLite file with a table
// per model type. Records are plain values; read them with fetch(), write them
// with insert(), save() and remove(), and listen to changed() to reload what a
// screen shows (the store's stand-in for live queries).
//
//   ObjectStore store;
//   if (auto error = store.open(path)) { show(error->description()); }
//   auto draft = MetadataDraft::create(QStringLiteral("Focus Timer"));
//   if (auto error = store.insert(draft)) show(error->description());   // draft.id is set
//   auto drafts = store.fetch(Query<MetadataDraft>().orderBy(&MetadataDraft::updatedAt, SortOrder::Descending));
//   auto locales = store.children<LocaleMetadata>(draft.id);
//
// Every write runs in a transaction; several writes can share one through
// transaction(). A write that fails changes nothing and returns the reason.
// Use the store from the thread that opened it only.
class ObjectStore : public QObject {
    Q_OBJECT
public:
    explicit ObjectStore(QObject *parent = nullptr);
    ~ObjectStore() override;

    // The store file in the XDG data folder: ~/.local/share/Tolvaren/Tolvaren.sqlite.
    static QString defaultPath();
    static QString schemaVersion();       // "1.0.0", recorded in the file
    static QString configurationName();   // "Tolvaren"
    // The text with which the app stops when its store can't be opened.
    static QString fatalOpenMessage(const StoreError &error);

    // Opens (creating when needed) the store at path: WAL journal, foreign
    // keys on, the tables of every model type. A file that is no store of
    // this schema, or a folder that can't be written, is an error.
    std::optional<StoreError> open(const QString &path);
    // Opens an existing store for reading only (a second connection, for
    // example on a worker thread, beside the one the app writes through).
    // Writes through it fail.
    std::optional<StoreError> openForReading(const QString &path);
    // Opens an existing store for reading and writing through a second
    // connection beside the one the app writes through, for a large write on
    // a worker thread: nothing in the file is created or tidied up, and
    // closing it leaves the store's long-lived reader alone. Its commits
    // reach no screen by themselves: the app's store announces them.
    std::optional<StoreError> openBeside(const QString &path);
    // Tells this store's listeners (changedRecords, then changed) that another
    // connection to its file committed records of `type`.
    void announce(ModelType type, const StoreChange &change);
    // Opens the default store; on failure returns fatalOpenMessage() for the
    // app shell to show before it quits.
    std::optional<QString> openDefault();
    void close();
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }
    // Where image bytes too large for the database live (a folder beside it).
    QString externalDataDir() const { return m_path + QStringLiteral(".external"); }

    // Reads. Records come in the query's order, then in the order they were
    // inserted.
    template <class T>
    QList<T> fetch(const Query<T> &query = {}) const;
    template <class T>
    std::optional<T> fetch(const PersistentId &id) const;
    // The record an identifier text names; nothing when the text is no
    // identifier of a T or its record is gone.
    template <class T>
    std::optional<T> resolve(QStringView identifierText) const;
    // The records a list of identifier texts names, in the list's order, each
    // once; texts that name nothing are passed over.
    template <class T>
    QList<T> resolveAll(const QStringList &identifierTexts) const;
    // The children of an owner (a draft's locales, a batch's codes, …), in
    // the order they were added.
    template <class Child>
    QList<Child> children(const PersistentId &owner) const;
    // How many records match the query's conditions (its order and limit play no part).
    template <class T>
    qsizetype count(const Query<T> &query = {}) const {
        return countRows(T::schema().table(), query.querySpec());
    }

    // Writes. insert() gives the object a new identifier (a SavedKeyword whose
    // compositeKey is already held takes over that record and its identifier
    // instead). save() updates a stored object, or inserts one that has no
    // identifier yet. remove() deletes the record with its children and their
    // image files. Each emits changed() once it is committed.
    template <class T>
    std::optional<StoreError> insert(T &object);
    template <class T>
    std::optional<StoreError> insert(QList<T> &objects);
    template <class T>
    std::optional<StoreError> save(T &object);
    std::optional<StoreError> remove(const PersistentId &id);
    template <class T>
    std::optional<StoreError> remove(const T &object) {
        return remove(object.id);
    }

    // Runs several writes as one: all of them are kept or none. Writes inside
    // join this transaction; if any of them fails, or work returns an error,
    // everything is rolled back and the first error returned.
    std::optional<StoreError> transaction(const std::function<std::optional<StoreError>()> &work);

    // A large write on a worker thread (through openBeside): runs write(0) …
    // write(count - 1) as a series of short transactions, each committed after
    // a millisecond, or at once when a save through the app's connection
    // waits for its turn (or the log is to be emptied), so that such a save
    // waits for one short step at most, never for the whole write. Stops at the
    // first error, which rolls back its own step; the steps before it stay.
    // Inside a transaction() it joins that one.
    std::optional<StoreError> writeInSteps(qsizetype count, const std::function<std::optional<StoreError>(qsizetype index)> &write);

Q_SIGNALS:
    // Records of this type were inserted, changed or deleted.
    void changed(ModelType type);
    // The same commit, in detail, just before changed(type): which records of
    // the type were updated in place, and whether any was inserted or deleted
    // (then the list of them changed and `updated` may be incomplete). A screen
    // that shows many records refreshes just the updated ones.
    void changedRecords(ModelType type, const StoreChange &change);

private:
    using RowHandler = std::function<void(const PersistentId &, const Storage::Row &)>;
    void select(const Storage::TableInfo &table, const Storage::QuerySpec &querySpec, const RowHandler &handler) const;
    qsizetype countRows(const Storage::TableInfo &table, const Storage::QuerySpec &querySpec) const;
    std::optional<StoreError> writeRow(const Storage::TableInfo &table, PersistentId &id, Storage::Row &row);
    std::optional<StoreError> configureConnection();
    std::optional<StoreError> checkExistingStore();
    std::optional<StoreError> createSchema();
    std::optional<StoreError> storeData(const ExternalData &data, const QString &previousFile, QVariant &inlineBytes,
                                        QVariant &fileName, ExternalData &stored);
    std::optional<StoreError> collectFiles(const Storage::TableInfo &table, const QString &column,
                                           const QString &value, QStringList &files);
    Storage::Statement *statement(const QString &sql, std::optional<StoreError> *error = nullptr) const;
    static StoreError failure(const Storage::Statement &statement);
    template <class T>
    QList<T> fetchSpec(const Storage::QuerySpec &querySpec) const;

    std::unique_ptr<Storage::Connection> m_db;
    std::shared_ptr<Storage::Checkpointer> m_checkpointer;   // of the file's log, while it is in WAL mode (not for reading)
    QString m_path;
    bool m_open = false;
    bool m_readOnly = false;
    bool m_beside = false;   // a second connection (openBeside)
    mutable QHash<QString, std::shared_ptr<Storage::Statement>> m_statements;

    // The transaction in progress.
    int m_depth = 0;
    std::optional<StoreError> m_transactionError;
    QSet<ModelType> m_pendingChanges;
    QHash<ModelType, QSet<PersistentId>> m_pendingUpdates;
    QSet<ModelType> m_pendingListChanges;   // types with records inserted or deleted
    QStringList m_deleteAfterCommit;
    // The files this store removed: a copy still naming one was read before a change,
    // unlike a file missing because the folder wasn't copied with the data file.
    QSet<QString> m_removedFiles;
    QStringList m_deleteAfterRollback;
};

template <class T>
QList<T> ObjectStore::fetchSpec(const Storage::QuerySpec &querySpec) const {
    QList<T> result;
    const auto &schema = T::schema();
    select(schema.table(), querySpec, [&](const PersistentId &id, const Storage::Row &row) { result.append(schema.object(id, row)); });
    return result;
}

template <class T>
QList<T> ObjectStore::fetch(const Query<T> &query) const {
    return fetchSpec<T>(query.querySpec());
}

template <class T>
std::optional<T> ObjectStore::fetch(const PersistentId &id) const {
    if (id.isNull() || id.type() != T::modelType) return std::nullopt;
    Storage::QuerySpec querySpec;
    querySpec.conditions.append({-1, id.uuidText()});
    const auto found = fetchSpec<T>(querySpec);
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

template <class T>
std::optional<T> ObjectStore::resolve(QStringView identifierText) const {
    const auto id = PersistentId::fromString(identifierText);
    if (!id) return std::nullopt;
    return fetch<T>(*id);
}

template <class T>
QList<T> ObjectStore::resolveAll(const QStringList &identifierTexts) const {
    QList<T> result;
    QSet<PersistentId> seen;
    for (const auto &text : identifierTexts) {
        auto object = resolve<T>(text);
        if (!object || seen.contains(object->id)) continue;
        seen.insert(object->id);
        result.append(std::move(*object));
    }
    return result;
}

template <class Child>
QList<Child> ObjectStore::children(const PersistentId &owner) const {
    const auto &columns = Child::schema().table().columns;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (columns[i].kind != Storage::ColumnKind::Owner || columns[i].ownerType != owner.type()) continue;
        Storage::QuerySpec querySpec;
        querySpec.conditions.append({int(i), owner.uuidText()});
        return fetchSpec<Child>(querySpec);
    }
    return {};
}

template <class T>
std::optional<StoreError> ObjectStore::insert(T &object) {
    const auto &schema = T::schema();
    auto row = schema.row(object);
    PersistentId id;
    if (auto error = writeRow(schema.table(), id, row)) return error;
    object.id = id;
    schema.adoptData(object, row.data);
    return std::nullopt;
}

template <class T>
std::optional<StoreError> ObjectStore::insert(QList<T> &objects) {
    return transaction([&]() -> std::optional<StoreError> {
        for (auto &object : objects)
            if (auto error = insert(object)) return error;
        return std::nullopt;
    });
}

template <class T>
std::optional<StoreError> ObjectStore::save(T &object) {
    if (object.id.isNull()) return insert(object);
    if (object.id.type() != T::modelType) return StoreError(QStringLiteral("The record's identifier names another type."));
    const auto &schema = T::schema();
    auto row = schema.row(object);
    PersistentId id = object.id;
    if (auto error = writeRow(schema.table(), id, row)) return error;
    schema.adoptData(object, row.data);
    return std::nullopt;
}
