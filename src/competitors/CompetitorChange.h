#pragma once

#include "search/Tint.h"
#include "store/TrackedCompetitor.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

class ObjectStore;

// One difference between the two newest snapshots of a tracked competitor.
// Changes are never stored: they are derived from the snapshots whenever a
// screen or the weekly digest needs them, with a fresh `id` each time.
struct CompetitorChange {
    QUuid id;
    TrackedCompetitor competitor;
    QString field;   // "version", "name", "price", "screenshots", "what's new", "description"
    QString icon;    // symbol name shown with the change
    Tint tint = Tint::Secondary;
    QString oldValue;
    QString newValue;
    QDateTime detectedAt;   // capture time of the newest snapshot

    // How much of a long text (what's new, description) a change carries.
    static constexpr int valueLimit = 120;

    // The changes between the newest and the second-newest of `snapshots`
    // (the competitor's own), in kind order; empty with fewer than two.
    static QList<CompetitorChange> changes(const TrackedCompetitor &competitor, const QList<CompetitorSnapshot> &snapshots);
    static QList<CompetitorChange> changes(const ObjectStore &store, const TrackedCompetitor &competitor);
    // The changes of every competitor (in the screen's order), newest first;
    // equal detection times keep competitor order, then kind order.
    static QList<CompetitorChange> allChanges(const ObjectStore &store, const QList<TrackedCompetitor> &competitors);
    // Changes concatenated per competitor, stably sorted newest first.
    static QList<CompetitorChange> newestFirst(QList<CompetitorChange> changes);

    // Texts compare as characters: a precomposed and a decomposed accent are equal.
    static bool sameText(const QString &a, const QString &b);
    // A price as the change list shows it: a USD amount in the user's locale.
    static QString priceText(double price);
};
