/*
 * Turns the AllModelTypes tuple into one list of tables, which a ModelType's number indexes.
 */
#include "store/Models.h"

namespace Storage {

const QList<const TableInfo *> &allTables() {
    static const QList<const TableInfo *> tables = [] {
        QList<const TableInfo *> result;
        std::apply([&](auto... model) { (result.append(&decltype(model)::schema().table()), ...); }, AllModelTypes{});
        return result;
    }();
    return tables;
}

const TableInfo &tableOf(ModelType type) { return *allTables()[int(type)]; }

}

// This checks the count alone; the tuple's order must also match ModelType.
static_assert(std::tuple_size_v<AllModelTypes> == modelTypeCount);
