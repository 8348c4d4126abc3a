#include "search/RankHistory.h"

#include "store/ObjectStore.h"
#include "store/StoreReader.h"

#include <algorithm>

namespace RankHistory {

Histories read(const ObjectStore &store, const QList<Key> &keys, const QString &bundleID, int count) {
    Histories histories;
    if (bundleID.isEmpty() || count <= 0) return histories;
    for (const auto &key : keys) {
        if (histories.contains(key)) continue;
        auto history = store.fetch(KeywordRankSnapshot::latest(key.term, key.country, bundleID, count));
        if (history.isEmpty()) continue;
        // Newest first, of the same moment the one stored last first: reversed, oldest
        // first, and snapshots of the same moment in the order they were stored.
        std::reverse(history.begin(), history.end());
        histories.insert(key, std::move(history));
    }
    return histories;
}

QFuture<Histories> load(const QString &storePath, QList<Key> keys, QString bundleID, int count) {
    if (storePath.isEmpty() || bundleID.isEmpty()) return QtFuture::makeReadyFuture(Histories{});
    return StoreReader::run(storePath, [keys = std::move(keys), bundleID = std::move(bundleID), count](const ObjectStore *reader) {
        return reader ? read(*reader, keys, bundleID, count) : Histories{};
    });
}

}
