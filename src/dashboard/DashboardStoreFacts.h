#pragma once

#include "dashboard/DailySuggestion.h"
#include "dashboard/StatusTiles.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

class ObjectStore;

// What the dashboard reads of the object store, in one summary: the saved
// keywords and their rank movement, the tracked competitors, and whether any
// icon or screenshot project holds an image. Reading it decodes images and
// runs one indexed query per saved keyword, so the screen reads it on a worker
// thread and fills its cards in when it arrives.
struct DashboardStoreFacts {
    struct Competitor {
        QString name;
        std::optional<QDateTime> lastCheckedAt;
        bool hasPreviousSnapshot = false;   // read only for the competitor the suggestion looks at
    };

    qsizetype savedKeywordCount = 0;
    StatusTiles::KeywordMovement keywordMovement;
    QList<Competitor> competitors;   // newest added first
    bool anyIconImage = false;
    bool anyScreenshotImage = false;

    // Reads through an open store on the calling thread. `now` picks the
    // competitor whose previous snapshot the suggestion rules look at.
    static DashboardStoreFacts read(const ObjectStore &store, const QDateTime &now);
    // The same on a worker thread, through a read-only connection of its own
    // to the store file; a store that can't be opened gives empty facts.
    static QFuture<DashboardStoreFacts> load(const QString &storePath, const QDateTime &now);

    // The suggestion rules' store-backed inputs answered from these facts.
    void fill(DailySuggestion::Inputs &inputs) const;
    // The competitors tile's "checked in 7 days" count.
    qsizetype checkedSince(const QDateTime &moment) const;
};
