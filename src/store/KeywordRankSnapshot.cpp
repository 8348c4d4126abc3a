/*
 * Describes how keyword rank captures are stored and builds the query for the newest ones of a
 * term, country and app. The index and that query belong together: a change to the filters or sort
 * order of one calls for the same change in the other.
 */
#include "store/KeywordRankSnapshot.h"

using namespace Storage;

const Schema<KeywordRankSnapshot> &KeywordRankSnapshot::schema() {
    static const Schema<KeywordRankSnapshot> schema(
        {
            column("term", &KeywordRankSnapshot::term),
            column("country", &KeywordRankSnapshot::country),
            column("bundleID", &KeywordRankSnapshot::bundleID),
            column("position", &KeywordRankSnapshot::position),
            column("totalResults", &KeywordRankSnapshot::totalResults),
            column("capturedAt", &KeywordRankSnapshot::capturedAt),
            column("notRefreshed", &KeywordRankSnapshot::notRefreshed),
        },
        // Rank histories are read per term, storefront and app, newest first.
        {{QStringLiteral("term"), QStringLiteral("country"), QStringLiteral("bundleID"), QStringLiteral("capturedAt")}});
    return schema;
}

KeywordRankSnapshot KeywordRankSnapshot::create(const QString &term, const QString &country, const QString &bundleID, int position,
                                                int totalResults) {
    // The capture time and notRefreshed aren't parameters, so they keep their defaults unless the
    // caller sets them afterwards.
    KeywordRankSnapshot snapshot;
    snapshot.term = term;
    snapshot.country = country;
    snapshot.bundleID = bundleID;
    snapshot.position = position;
    snapshot.totalResults = totalResults;
    return snapshot;
}

Query<KeywordRankSnapshot> KeywordRankSnapshot::latest(const QString &term, const QString &country, const QString &bundleID, int count) {
    // Only builds the query; the caller runs it. The three equality filters match the leading
    // index columns, leaving capturedAt to give the order. Of two snapshots with the same capture
    // time, the one inserted later comes first, so the limit cuts off the older one.
    return Query<KeywordRankSnapshot>()
        .where(&KeywordRankSnapshot::term, term)
        .where(&KeywordRankSnapshot::country, country)
        .where(&KeywordRankSnapshot::bundleID, bundleID)
        .orderBy(&KeywordRankSnapshot::capturedAt, SortOrder::Descending)
        .thenByInsertion(SortOrder::Descending)   // the index on (…, capturedAt) serves this order
        .limit(count);
}
