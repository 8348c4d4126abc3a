#pragma once

#include "store/TrackedCompetitor.h"

#include <QList>

class ObjectStore;

// Reads of one competitor's snapshots that stay quick however long it has
// been watched: the newest ones come from an index on (competitor, capture
// time), and the count is counted by the store, so a screen never loads a
// year of snapshots to show two of them.
namespace CompetitorHistory {

// The competitor's `limit` newest snapshots by capturedAt, newest first;
// snapshots captured at the same moment come in the order they were stored.
QList<CompetitorSnapshot> newest(const ObjectStore &store, const PersistentId &competitor, int limit);
std::optional<CompetitorSnapshot> latest(const ObjectStore &store, const PersistentId &competitor);
qsizetype count(const ObjectStore &store, const PersistentId &competitor);

}
