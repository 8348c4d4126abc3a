#pragma once

#include "store/Schema.h"

// The listing facts of a tracked competitor captured at one moment. Setting
// `competitor` to the competitor's identifier adds the snapshot to it.
struct CompetitorSnapshot {
    static constexpr ModelType modelType = ModelType::CompetitorSnapshot;
    static const Storage::Schema<CompetitorSnapshot> &schema();

    PersistentId id;
    QDateTime capturedAt = modelNow();
    QString version;
    QString trackName;
    QString sellerName;
    QString primaryGenre;
    double price = 0;
    double averageRating = 0;
    qint64 ratingCount = 0;
    QString appDescription;
    QString releaseNotes;
    qint64 screenshotCount = 0;   // iPhone plus iPad screenshots
    QString minimumOSVersion;
    qint64 fileSizeBytes = 0;
    std::optional<QDateTime> currentVersionReleaseDate;
    QString aiSummary;
    std::optional<PersistentId> competitor;   // the owning TrackedCompetitor
};
