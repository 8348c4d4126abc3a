#include "search/RankHistory.h"

#include "store/ObjectStore.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace RankHistory {

Histories read(const ObjectStore &store, const QList<Key> &keys, const QString &bundleID, int count) {
    Histories histories;
    if (bundleID.isEmpty() || count <= 0) return histories;
    for (const auto &key : keys) {
        if (histories.contains(key)) continue;
        auto history = store.fetch(KeywordRankSnapshot::latest(key.term, key.country, bundleID, count));
        if (history.isEmpty()) continue;
        // Oldest first; snapshots of the same moment keep the store's order.
        std::stable_sort(history.begin(), history.end(),
                         [](const KeywordRankSnapshot &a, const KeywordRankSnapshot &b) { return a.capturedAt < b.capturedAt; });
        histories.insert(key, std::move(history));
    }
    return histories;
}

QFuture<Histories> load(const QString &storePath, QList<Key> keys, QString bundleID, int count) {
    return QtConcurrent::run([storePath, keys = std::move(keys), bundleID = std::move(bundleID), count] {
        if (storePath.isEmpty() || bundleID.isEmpty()) return Histories{};
        ObjectStore reader;
        if (reader.openForReading(storePath)) return Histories{};
        return read(reader, keys, bundleID, count);
    });
}

}
