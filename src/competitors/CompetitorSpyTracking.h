#pragma once

#include "search/AppResult.h"
#include "store/TrackedCompetitor.h"

#include <QList>
#include <QString>

#include <optional>

class ObjectStore;

// Tracking from the Competitor Spy: a looked-up app becomes a tracked
// competitor of the storefront it was looked up in, with a first snapshot of
// its listing, or stops being one. A competitor is the pair of its store
// track id and its storefront.
namespace CompetitorSpyTracking {

// The status line after a press of Track or Stop tracking.
struct Outcome {
    QString status;
    bool failed = false;
};

// Whether `competitors` hold the app in that storefront.
bool isTracked(const QList<TrackedCompetitor> &competitors, qint64 trackID, const QString &country);

// The competitors newest first by their last check, else the day they were
// added; equal dates keep the given order.
QList<TrackedCompetitor> ordered(QList<TrackedCompetitor> competitors);

// The row title: the name, or the bundle identifier when there is no name.
QString title(const TrackedCompetitor &competitor);

// Inserts the competitor, its first snapshot and its check time in one
// transaction. "Tracking <name>. See Competitor Activity tab." on success.
Outcome track(ObjectStore &store, const AppDetail &detail, const QString &country);

// Deletes the first competitor of that track id and storefront, with its
// snapshots; none when there is no such competitor.
std::optional<Outcome> stopTracking(ObjectStore &store, const AppDetail &detail, const QString &country);

}
