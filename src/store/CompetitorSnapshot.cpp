/*
 * Describes how a captured competitor listing is stored: its columns, the link to the competitor
 * that owns it, and an index for reading one competitor's history by time.
 */
#include "store/CompetitorSnapshot.h"

using namespace Storage;

const Schema<CompetitorSnapshot> &CompetitorSnapshot::schema() {
    // The index names the competitor first and the capture time second, so the rows of one
    // competitor lie together, already in time order. Swapping the two would spread them among
    // other competitors' rows. The owner entry names the model type that the identifier in
    // `competitor` refers to.
    static const Schema<CompetitorSnapshot> schema{
        {
            column("capturedAt", &CompetitorSnapshot::capturedAt),
            column("version", &CompetitorSnapshot::version),
            column("trackName", &CompetitorSnapshot::trackName),
            column("sellerName", &CompetitorSnapshot::sellerName),
            column("primaryGenre", &CompetitorSnapshot::primaryGenre),
            column("price", &CompetitorSnapshot::price),
            column("averageRating", &CompetitorSnapshot::averageRating),
            column("ratingCount", &CompetitorSnapshot::ratingCount),
            column("appDescription", &CompetitorSnapshot::appDescription),
            column("releaseNotes", &CompetitorSnapshot::releaseNotes),
            column("screenshotCount", &CompetitorSnapshot::screenshotCount),
            column("minimumOSVersion", &CompetitorSnapshot::minimumOSVersion),
            column("fileSizeBytes", &CompetitorSnapshot::fileSizeBytes),
            column("currentVersionReleaseDate", &CompetitorSnapshot::currentVersionReleaseDate),
            column("aiSummary", &CompetitorSnapshot::aiSummary),
            owner("competitor", &CompetitorSnapshot::competitor, ModelType::TrackedCompetitor),
        },
        // A competitor's newest snapshots are read without sorting all of them.
        {{QStringLiteral("competitor"), QStringLiteral("capturedAt")}}};
    return schema;
}
