/*
 * Gathers what the dashboard's cards and the daily suggestion need from the object store and hands
 * it on as plain values. The loading entry point runs the read on a worker thread, over a store
 * connection that lives only as long as the task. Once the facts arrive, they are wrapped into the
 * callbacks the suggestion rules take, so answering those never goes back to the store.
 */
#include "dashboard/DashboardStoreFacts.h"

#include "store/IconProject.h"
#include "store/KeywordRankSnapshot.h"
#include "store/ObjectStore.h"
#include "store/SavedKeyword.h"
#include "store/ScreenshotProject.h"
#include "store/TrackedCompetitor.h"
#include "platform/OffThread.h"

#include <QtConcurrent/QtConcurrentRun>

namespace {

// The movement of each saved keyword from its two newest snapshots, read
// through the store's index on term and storefront: two rows per keyword,
// never the whole table.
StatusTiles::KeywordMovement readMovement(const ObjectStore &store, const QList<SavedKeyword> &keywords) {
    // A keyword adds two rows, one or none, depending on its snapshots, so positions in this flat
    // list don't line up with the keywords.
    QList<KeywordRankSnapshot> newest;
    for (const auto &keyword : keywords) {
        newest += store.fetch(Query<KeywordRankSnapshot>()
                                  .where(&KeywordRankSnapshot::term, keyword.term)
                                  .where(&KeywordRankSnapshot::country, keyword.country)
                                  .orderBy(&KeywordRankSnapshot::capturedAt, SortOrder::Descending)
                                  .limit(2));
    }
    return StatusTiles::keywordMovement(keywords, newest);
}

}

DashboardStoreFacts DashboardStoreFacts::read(const ObjectStore &store, const QDateTime &now) {
    DashboardStoreFacts facts;
    const auto keywords = store.fetch<SavedKeyword>();
    facts.savedKeywordCount = keywords.size();
    facts.keywordMovement = readMovement(store, keywords);

    const auto tracked = store.fetch(Query<TrackedCompetitor>().orderBy(&TrackedCompetitor::addedAt, SortOrder::Descending));
    const QDateTime recent = now.addSecs(DailySuggestion::recentCheckSeconds * -1);
    bool looked = false;
    for (const auto &competitor : tracked) {
        Competitor entry{competitor.name, competitor.lastCheckedAt, false};
        // The list runs newest added first, so this picks the latest added competitor with a
        // recent check, and at most one competitor's snapshots are read. With A never checked and
        // B and C both checked recently, only B is looked up; C keeps false, which means not
        // looked at rather than no snapshot.
        if (!looked && competitor.lastCheckedAt && *competitor.lastCheckedAt > recent) {
            looked = true;
            entry.hasPreviousSnapshot =
                TrackedCompetitor::previousSnapshot(store.children<CompetitorSnapshot>(competitor.id)).has_value();
        }
        facts.competitors.append(entry);
    }

    const auto icons = store.fetch<IconProject>();
    // The search stops at the first project with an image, so the images of later ones aren't
    // asked for.
    facts.anyIconImage = std::any_of(icons.begin(), icons.end(), [](const IconProject &icon) { return icon.masterImage().has_value(); });
    const auto shots = store.fetch<ScreenshotProject>();
    facts.anyScreenshotImage =
        std::any_of(shots.begin(), shots.end(), [](const ScreenshotProject &shot) { return shot.screenshotImage().has_value(); });
    return facts;
}

QFuture<DashboardStoreFacts> DashboardStoreFacts::load(const QString &storePath, const QDateTime &now) {
    // The path and time are captured as copies because the task can outlive the caller's
    // references.
    return QtConcurrent::run(OffThread::pool(), [storePath, now] {
        if (storePath.isEmpty()) return DashboardStoreFacts{};
        ObjectStore reader;
        // A true result here means the store failed to open. The default facts returned then look
        // the same as those of an empty store.
        if (reader.openForReading(storePath)) return DashboardStoreFacts{};
        return read(reader, now);
    });
}

void DashboardStoreFacts::fill(DailySuggestion::Inputs &inputs) const {
    // The callback owns a copy of the list, so it stays usable after these facts are gone.
    inputs.competitors = [list = competitors] {
        QList<DailySuggestion::Competitor> out;
        for (const auto &competitor : list) {
            // Copied out so that the inner callback holds its own value and no reference into the
            // list.
            const bool previous = competitor.hasPreviousSnapshot;
            out.append({competitor.name, competitor.lastCheckedAt, [previous] { return previous; }});
        }
        return out;
    };
    inputs.anyIconImage = [value = anyIconImage] { return value; };
    inputs.anyScreenshotImage = [value = anyScreenshotImage] { return value; };
    inputs.anySavedKeyword = [value = savedKeywordCount > 0] { return value; };
}

qsizetype DashboardStoreFacts::checkedSince(const QDateTime &moment) const {
    // A competitor never checked doesn't count, nor does one checked exactly at the moment.
    return std::count_if(competitors.begin(), competitors.end(),
                         [&](const Competitor &c) { return c.lastCheckedAt && *c.lastCheckedAt > moment; });
}
