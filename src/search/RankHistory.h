#pragma once

#include "store/KeywordRankSnapshot.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

class ObjectStore;

// Rank histories of saved keywords, read through the store's index on term,
// storefront, app and capture time: the newest few snapshots of each keyword,
// never the whole table.
namespace RankHistory {

// A keyword's place in the histories: its term and storefront as stored.
struct Key {
    QString term;
    QString country;
    bool operator==(const Key &) const = default;
};
inline size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.term, key.country); }

// Oldest first, at most `count` per keyword, of the app `bundleID`; keywords
// without snapshots are left out.
using Histories = QHash<Key, QList<KeywordRankSnapshot>>;

// Reads through an open store on the calling thread.
Histories read(const ObjectStore &store, const QList<Key> &keys, const QString &bundleID, int count);

// Reads on the store's long-lived reader thread (StoreReader) through its
// read-only connection to the file at `storePath`, so the UI thread never
// waits for it. A store that can't be opened gives empty histories.
QFuture<Histories> load(const QString &storePath, QList<Key> keys, QString bundleID, int count);

}
