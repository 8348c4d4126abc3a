/*
 * Adds a looked-up app to the tracked competitors in the store, removes it again, and answers
 * questions about a list of them. Adding and removing both report through an Outcome whose text is
 * ready for the status line. Whether an app counts as tracked and which entry gets removed are
 * decided by one shared comparison, so the two cannot disagree.
 */
#include "competitors/CompetitorSpyTracking.h"

#include "competitors/CompetitorActivityModel.h"
#include "competitors/CompetitorSpyTexts.h"
#include "store/ObjectStore.h"

#include <algorithm>

namespace CompetitorSpyTracking {

namespace {

// Storefront codes match in either case, so "us" and "US" are the same competitor.
bool matches(const TrackedCompetitor &competitor, qint64 trackID, const QString &country) {
    return competitor.trackID == trackID && competitor.country.compare(country, Qt::CaseInsensitive) == 0;
}

}

bool isTracked(const QList<TrackedCompetitor> &competitors, qint64 trackID, const QString &country) {
    return std::any_of(competitors.begin(), competitors.end(),
                       [&](const TrackedCompetitor &competitor) { return matches(competitor, trackID, country); });
}

QList<TrackedCompetitor> ordered(QList<TrackedCompetitor> competitors) {
    // The comparison must stay strict, as the sort requires. One never checked competes by its
    // adding date: added on the 9th, it comes before one last checked on the 8th.
    std::stable_sort(competitors.begin(), competitors.end(), [](const TrackedCompetitor &a, const TrackedCompetitor &b) {
        return a.lastCheckedAt.value_or(a.addedAt) > b.lastCheckedAt.value_or(b.addedAt);
    });
    return competitors;
}

QString title(const TrackedCompetitor &competitor) {
    return competitor.name.isEmpty() ? competitor.bundleID : competitor.name;
}

Outcome track(ObjectStore &store, const AppDetail &detail, const QString &country) {
    const auto &base = detail.base;
    auto competitor = TrackedCompetitor::create(base.id, base.bundleId, base.trackName, country, base.sellerName);
    // Each step returns its error at once, so the later ones don't run. The competitor goes in
    // first because the snapshot refers to its id, and the check time is saved only once the
    // snapshot is in.
    const auto error = store.transaction([&]() -> std::optional<StoreError> {
        if (auto failure = store.insert(competitor)) return failure;
        auto snapshot = CompetitorActivityModel::makeSnapshot(detail);
        snapshot.competitor = competitor.id;
        if (auto failure = store.insert(snapshot)) return failure;
        competitor.lastCheckedAt = modelNow();
        return store.save(competitor);
    });
    // The name is stored whole; the status line shows it cut like every name on screen.
    const QString name = CompetitorSpyTexts::shown(base.trackName, CompetitorSpyTexts::nameLimit);
    if (error) return {QStringLiteral("Couldn't track ") + name + QStringLiteral(": ") + error->description(), true};
    return {QStringLiteral("Tracking ") + name + QStringLiteral(". See Competitor Activity tab."), false};
}

std::optional<Outcome> stopTracking(ObjectStore &store, const AppDetail &detail, const QString &country) {
    // Reads the store afresh instead of taking the screen's list, so an entry that has already
    // gone gives none rather than a failed removal.
    const auto competitors = store.fetch<TrackedCompetitor>();
    const auto it = std::find_if(competitors.begin(), competitors.end(),
                                 [&](const TrackedCompetitor &competitor) { return matches(competitor, detail.base.id, country); });
    if (it == competitors.end()) return std::nullopt;
    if (const auto error = store.remove(it->id))
        return Outcome{QStringLiteral("Couldn't stop tracking: ") + error->description(), true};
    return Outcome{QStringLiteral("Removed from competitor tracking."), false};
}

}
