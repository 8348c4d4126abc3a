#pragma once

#include "platform/Clock.h"
#include "store/ExternalData.h"
#include "store/PersistentId.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QStringList>
#include <QVariant>

#include <any>
#include <functional>
#include <initializer_list>
#include <optional>

// The moment a date default reads when a record is made.
inline QDateTime modelNow() { return Clock::system().now(); }

// How a model type maps onto its table: one column per persisted property, in
// declaration order. Each model type lists its columns once in its .cpp:
//
//   const Storage::Schema<IconProject> &IconProject::schema() {
//       static const Storage::Schema<IconProject> schema{
//           Storage::column("name", &IconProject::name), ...};
//       return schema;
//   }
namespace Storage {

enum class ColumnKind { Text, OptionalText, Bool, Integer, Real, Date, OptionalDate, TextList, Owner, External };

struct ColumnInfo {
    QString name;
    ColumnKind kind = ColumnKind::Text;
    ModelType ownerType = ModelType::ScreenshotProject;   // Owner columns: the type they belong to
    bool unique = false;
};

struct TableInfo {
    ModelType type = ModelType::ScreenshotProject;
    QString name;
    QList<ColumnInfo> columns;
    QList<QStringList> indexes;   // extra indexes for frequent lookups
};

// One record's values: per column the SQL value (unused for External
// columns), and the data of each External column in column order.
struct Row {
    QVariantList values;
    QList<ExternalData> data;
};

// Conversions between property values and SQL values.
template <class V>
struct SqlValue;

template <>
struct SqlValue<QString> {
    static constexpr ColumnKind kind = ColumnKind::Text;
    static QVariant to(const QString &value) { return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value); }
    static QString from(const QVariant &value) { return value.toString(); }
};
template <>
struct SqlValue<std::optional<QString>> {
    static constexpr ColumnKind kind = ColumnKind::OptionalText;
    static QVariant to(const std::optional<QString> &value) { return value ? SqlValue<QString>::to(*value) : QVariant(); }
    static std::optional<QString> from(const QVariant &value) {
        if (value.isNull()) return std::nullopt;
        return value.toString();
    }
};
template <>
struct SqlValue<bool> {
    static constexpr ColumnKind kind = ColumnKind::Bool;
    static QVariant to(bool value) { return QVariant(qint64(value ? 1 : 0)); }
    static bool from(const QVariant &value) { return value.toLongLong() != 0; }
};
template <>
struct SqlValue<int> {
    static constexpr ColumnKind kind = ColumnKind::Integer;
    static QVariant to(int value) { return QVariant(qint64(value)); }
    static int from(const QVariant &value) { return int(value.toLongLong()); }
};
template <>
struct SqlValue<qint64> {
    static constexpr ColumnKind kind = ColumnKind::Integer;
    static QVariant to(qint64 value) { return QVariant(value); }
    static qint64 from(const QVariant &value) { return value.toLongLong(); }
};
template <>
struct SqlValue<double> {
    static constexpr ColumnKind kind = ColumnKind::Real;
    static QVariant to(double value) { return QVariant(value); }
    static double from(const QVariant &value) { return value.toDouble(); }
};
// Dates are milliseconds since 1970 in UTC.
template <>
struct SqlValue<QDateTime> {
    static constexpr ColumnKind kind = ColumnKind::Date;
    static QVariant to(const QDateTime &value) { return value.isValid() ? QVariant(value.toMSecsSinceEpoch()) : QVariant(); }
    static QDateTime from(const QVariant &value) {
        if (value.isNull()) return {};
        return QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
    }
};
template <>
struct SqlValue<std::optional<QDateTime>> {
    static constexpr ColumnKind kind = ColumnKind::OptionalDate;
    static QVariant to(const std::optional<QDateTime> &value) { return value ? SqlValue<QDateTime>::to(*value) : QVariant(); }
    static std::optional<QDateTime> from(const QVariant &value) {
        if (value.isNull()) return std::nullopt;
        return SqlValue<QDateTime>::from(value);
    }
};
// Lists of texts are a JSON array.
template <>
struct SqlValue<QStringList> {
    static constexpr ColumnKind kind = ColumnKind::TextList;
    static QVariant to(const QStringList &value) {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
    }
    static QStringList from(const QVariant &value) {
        QStringList result;
        for (const auto &item : QJsonDocument::fromJson(value.toString().toUtf8()).array())
            if (item.isString()) result.append(item.toString());
        return result;
    }
};
// The owner of a child record, held as the owner's UUID.
template <>
struct SqlValue<std::optional<PersistentId>> {
    static constexpr ColumnKind kind = ColumnKind::Owner;
    static QVariant to(const std::optional<PersistentId> &value) {
        return value && !value->isNull() ? QVariant(value->uuidText()) : QVariant();
    }
    static std::optional<PersistentId> from(const QVariant &value, ModelType ownerType) {
        if (value.isNull()) return std::nullopt;
        const auto uuid = QUuid::fromString(value.toString());
        if (uuid.isNull()) return std::nullopt;
        return PersistentId(ownerType, uuid);
    }
};

template <class T>
struct Column {
    ColumnInfo info;
    std::any member;   // the property's member pointer, to find the column by property
    std::function<QVariant(const T &)> get;
    std::function<void(T &, const QVariant &)> set;
    std::function<ExternalData(const T &)> getData;
    std::function<void(T &, ExternalData)> setData;
};

template <class T, class M>
Column<T> column(const char *name, M T::*member) {
    Column<T> result;
    result.info.name = QString::fromLatin1(name);
    result.member = member;
    if constexpr (std::is_same_v<M, ExternalData>) {
        result.info.kind = ColumnKind::External;
        result.getData = [member](const T &object) { return object.*member; };
        result.setData = [member](T &object, ExternalData data) { object.*member = std::move(data); };
    } else {
        static_assert(!std::is_same_v<M, std::optional<PersistentId>>, "use Storage::owner() for a back reference");
        result.info.kind = SqlValue<M>::kind;
        result.get = [member](const T &object) { return SqlValue<M>::to(object.*member); };
        result.set = [member](T &object, const QVariant &value) { object.*member = SqlValue<M>::from(value); };
    }
    return result;
}

// A child's back reference to its owner: deleting the owner deletes the child.
template <class T>
Column<T> owner(const char *name, std::optional<PersistentId> T::*member, ModelType ownerType) {
    Column<T> result;
    result.info.name = QString::fromLatin1(name);
    result.info.kind = ColumnKind::Owner;
    result.info.ownerType = ownerType;
    result.member = member;
    result.get = [member](const T &object) { return SqlValue<std::optional<PersistentId>>::to(object.*member); };
    result.set = [member, ownerType](T &object, const QVariant &value) {
        object.*member = SqlValue<std::optional<PersistentId>>::from(value, ownerType);
    };
    return result;
}

// At most one record holds each value; inserting another one with a held
// value updates the record that holds it.
template <class T>
Column<T> unique(Column<T> column) {
    column.info.unique = true;
    return column;
}

template <class T>
class Schema {
public:
    Schema(std::initializer_list<Column<T>> columns, QList<QStringList> indexes = {}) : m_columns(columns) {
        m_table.type = T::modelType;
        m_table.name = modelTypeName(T::modelType);
        m_table.indexes = std::move(indexes);
        for (const auto &column : m_columns) m_table.columns.append(column.info);
    }

    const TableInfo &table() const { return m_table; }
    const QList<Column<T>> &columns() const { return m_columns; }

    Row row(const T &object) const {
        Row row;
        row.values.reserve(m_columns.size());
        for (const auto &column : m_columns) {
            if (column.info.kind == ColumnKind::External) {
                row.values.append(QVariant());
                row.data.append(column.getData(object));
            } else {
                row.values.append(column.get(object));
            }
        }
        return row;
    }

    // A record brought back from the store: the declared defaults first, then
    // every stored value over them.
    T object(const PersistentId &id, const Row &row) const {
        T object{};
        object.id = id;
        qsizetype data = 0;
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            const auto &column = m_columns[i];
            if (column.info.kind == ColumnKind::External) column.setData(object, row.data.value(data++));
            else column.set(object, row.values.value(i));
        }
        return object;
    }

    // Takes over the external data as the store now holds it (after a write).
    void adoptData(T &object, const QList<ExternalData> &data) const {
        qsizetype index = 0;
        for (const auto &column : m_columns)
            if (column.info.kind == ColumnKind::External) column.setData(object, data.value(index++));
    }

    template <class M>
    int indexOf(M T::*member) const {
        for (qsizetype i = 0; i < m_columns.size(); ++i)
            if (const auto *candidate = std::any_cast<M T::*>(&m_columns[i].member); candidate && *candidate == member)
                return int(i);
        Q_ASSERT_X(false, "Storage::Schema::indexOf", "the property is not a persisted column");
        return -1;
    }

private:
    QList<Column<T>> m_columns;
    TableInfo m_table;
};

}
