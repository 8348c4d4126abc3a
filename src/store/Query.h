#pragma once

#include "store/Schema.h"

#include <type_traits>

enum class SortOrder { Ascending, Descending };

namespace Storage {
// A query without its type, as the store runs it.
struct QuerySpec {
    struct Condition {
        int column = -1;   // -1: the identifier
        QVariant value;    // null: the column holds no value
    };
    struct Sort {
        int column = -1;
        SortOrder order = SortOrder::Ascending;
    };
    QList<Condition> conditions;
    QList<Sort> sorts;
    SortOrder insertion = SortOrder::Ascending;   // the order of records that sort equal
    int limit = -1;
};
}

// A typed fetch: equality filters, sort keys and a limit over the properties
// of T. Records that sort equal come in the order they were inserted (or the
// reverse of it, with thenByInsertion(SortOrder::Descending)).
//
//   store.fetch(Query<KeywordRankSnapshot>()
//                   .where(&KeywordRankSnapshot::term, term)
//                   .orderBy(&KeywordRankSnapshot::capturedAt, SortOrder::Descending)
//                   .limit(14));
template <class T>
class Query {
public:
    template <class M>
    Query &where(M T::*member, const std::type_identity_t<M> &value) {
        const int column = T::schema().indexOf(member);
        const auto &info = T::schema().table().columns.value(column);
        Q_ASSERT(info.kind != Storage::ColumnKind::External);
        Q_UNUSED(info);
        m_spec.conditions.append({column, Storage::SqlValue<M>::to(value)});
        return *this;
    }

    template <class M>
    Query &orderBy(M T::*member, SortOrder order = SortOrder::Ascending) {
        m_spec.sorts.append({T::schema().indexOf(member), order});
        return *this;
    }

    // The last key: records that sort equal by the others, in the order they
    // were inserted or the reverse. Descending after a descending key lets an
    // index that ends in that key serve the whole order.
    Query &thenByInsertion(SortOrder order) {
        m_spec.insertion = order;
        return *this;
    }

    Query &limit(int count) {
        m_spec.limit = count;
        return *this;
    }

    const Storage::QuerySpec &querySpec() const { return m_spec; }

private:
    Storage::QuerySpec m_spec;
};
