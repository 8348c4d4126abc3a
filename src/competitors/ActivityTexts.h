#pragma once

#include "store/TrackedCompetitor.h"

#include <QString>

// The fixed texts and the counted lines of the Competitor Activity screen.
namespace ActivityTexts {

// Rows of the recent-changes card; older changes are not shown.
constexpr int shownChanges = 30;
// Entries shown of each list of the weekly digest.
constexpr int shownDigestEntries = 4;

// "Tracking 1 competitor", "Tracking 0 competitors".
QString trackingLine(qsizetype count);
// "12 snapshot(s)", the same form for every count.
QString snapshotLine(qsizetype count);
// Seller, bundle identifier and the country in capitals, joined by " · ".
QString competitorDetails(const TrackedCompetitor &competitor);
// The digest button: "Generating…", "Generate" or "Regenerate".
QString digestButtonTitle(bool isGenerating, bool hasDigest);

}
