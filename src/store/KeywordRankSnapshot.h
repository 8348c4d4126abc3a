#pragma once

#include "store/Query.h"

// One measurement of where an app ranked for a term in a storefront. It
// belongs to a saved keyword by equal term and country (no relationship), so
// either can be deleted without the other.
struct KeywordRankSnapshot {
    static constexpr ModelType modelType = ModelType::KeywordRankSnapshot;
    static const Storage::Schema<KeywordRankSnapshot> &schema();
    static KeywordRankSnapshot create(const QString &term, const QString &country, const QString &bundleID, int position,
                                      int totalResults);

    // The newest `count` snapshots of a term, storefront and app, newest first;
    // of the same moment, the one stored last first.
    static Query<KeywordRankSnapshot> latest(const QString &term, const QString &country, const QString &bundleID, int count);

    PersistentId id;
    QString term;
    QString country = QStringLiteral("us");
    QString bundleID;
    int position = 0;   // 1 for the first result … 50; 0: not among the first 50
    int totalResults = 0;
    QDateTime capturedAt = modelNow();
    // A later pass couldn't check the term: this is still its latest rank, and
    // stays marked so until a pass measures a newer one.
    bool notRefreshed = false;
};
