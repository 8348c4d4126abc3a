/*
 * Builds queries on the snapshots of one competitor, selected by the competitor id each snapshot
 * carries. The newest snapshots and the count use the same filter, so they agree on what belongs
 * to a competitor.
 */
#include "competitors/CompetitorHistory.h"

#include "store/ObjectStore.h"

namespace CompetitorHistory {

namespace {
Query<CompetitorSnapshot> of(const PersistentId &competitor) {
    return Query<CompetitorSnapshot>().where(&CompetitorSnapshot::competitor, std::optional<PersistentId>(competitor));
}
}

QList<CompetitorSnapshot> newest(const ObjectStore &store, const PersistentId &competitor, int limit) {
    // A null id or a limit below 1 gives an empty list without asking the store.
    if (competitor.isNull() || limit <= 0) return {};
    return store.fetch(of(competitor).orderBy(&CompetitorSnapshot::capturedAt, SortOrder::Descending).limit(limit));
}

std::optional<CompetitorSnapshot> latest(const ObjectStore &store, const PersistentId &competitor) {
    const auto found = newest(store, competitor, 1);
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

qsizetype count(const ObjectStore &store, const PersistentId &competitor) {
    if (competitor.isNull()) return 0;
    return store.count(of(competitor));
}

}
