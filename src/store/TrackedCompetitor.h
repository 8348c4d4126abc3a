#pragma once

#include "store/CompetitorSnapshot.h"

// A competitor app watched in one store country. Its snapshots are
// CompetitorSnapshot children (store.children<CompetitorSnapshot>(competitor.id)),
// deleted with it.
struct TrackedCompetitor {
    static constexpr ModelType modelType = ModelType::TrackedCompetitor;
    static const Storage::Schema<TrackedCompetitor> &schema();
    static TrackedCompetitor create(qint64 trackID, const QString &bundleID, const QString &name, const QString &country,
                                    const QString &sellerName);

    // The newest and the second-newest of a competitor's snapshots by
    // capturedAt; snapshots captured at the same moment keep the order given.
    static std::optional<CompetitorSnapshot> latestSnapshot(const QList<CompetitorSnapshot> &snapshots);
    static std::optional<CompetitorSnapshot> previousSnapshot(const QList<CompetitorSnapshot> &snapshots);

    PersistentId id;
    qint64 trackID = 0;
    QString bundleID;
    QString name;
    QString country = QStringLiteral("us");
    QString sellerName;
    QDateTime addedAt = modelNow();
    std::optional<QDateTime> lastCheckedAt;
};
