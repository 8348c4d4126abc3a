/*
 * Maps a watched competitor to its stored columns and finds the newest or second-newest entry in a
 * list of its snapshots, both through one sorting helper.
 */
#include "store/TrackedCompetitor.h"

#include <algorithm>

using namespace Storage;

const Schema<TrackedCompetitor> &TrackedCompetitor::schema() {
    // Built on the first call and shared by later ones; `id` is not among the columns listed here.
    static const Schema<TrackedCompetitor> schema{
        column("trackID", &TrackedCompetitor::trackID),
        column("bundleID", &TrackedCompetitor::bundleID),
        column("name", &TrackedCompetitor::name),
        column("country", &TrackedCompetitor::country),
        column("sellerName", &TrackedCompetitor::sellerName),
        column("addedAt", &TrackedCompetitor::addedAt),
        column("lastCheckedAt", &TrackedCompetitor::lastCheckedAt),
    };
    return schema;
}

TrackedCompetitor TrackedCompetitor::create(qint64 trackID, const QString &bundleID, const QString &name, const QString &country,
                                            const QString &sellerName) {
    // `addedAt` keeps its default, the moment of this call, and `lastCheckedAt` stays empty. The
    // country given replaces the default "us", even when it is empty.
    TrackedCompetitor competitor;
    competitor.trackID = trackID;
    competitor.bundleID = bundleID;
    competitor.name = name;
    competitor.country = country;
    competitor.sellerName = sellerName;
    return competitor;
}

namespace {
QList<CompetitorSnapshot> newestFirst(QList<CompetitorSnapshot> snapshots) {
    // The list comes by value, so the caller's order is untouched. The comparison must stay a
    // strict `>`: `>=` would call equal moments ordered both ways, which the sort doesn't allow.
    std::stable_sort(snapshots.begin(), snapshots.end(),
                     [](const CompetitorSnapshot &a, const CompetitorSnapshot &b) { return a.capturedAt > b.capturedAt; });
    return snapshots;
}
}

std::optional<CompetitorSnapshot> TrackedCompetitor::latestSnapshot(const QList<CompetitorSnapshot> &snapshots) {
    const auto sorted = newestFirst(snapshots);
    if (sorted.isEmpty()) return std::nullopt;
    return sorted[0];
}

std::optional<CompetitorSnapshot> TrackedCompetitor::previousSnapshot(const QList<CompetitorSnapshot> &snapshots) {
    const auto sorted = newestFirst(snapshots);
    if (sorted.size() < 2) return std::nullopt;
    return sorted[1];
}
