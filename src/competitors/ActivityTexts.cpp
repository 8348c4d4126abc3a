/*
 * Composes the display strings of the competitor activity screen from counts, flags and a stored
 * competitor, without keeping any state.
 */
#include "competitors/ActivityTexts.h"

#include "platform/CountText.h"

namespace ActivityTexts {

QString trackingLine(qsizetype count) {
    return QStringLiteral("Tracking ") + CountText::of(count) + QStringLiteral(" competitor") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QString snapshotLine(qsizetype count) { return CountText::counted(count, QStringLiteral("snapshot"), QStringLiteral("snapshots")); }

QString competitorDetails(const TrackedCompetitor &competitor) {
    return competitor.sellerName + QStringLiteral(" · ") + competitor.bundleID + QStringLiteral(" · ") + competitor.country.toUpper();
}

QString digestButtonTitle(bool isGenerating, bool hasDigest) {
    // A running generation is tested first, so replacing an existing digest also reads
    // "Generating…".
    if (isGenerating) return QStringLiteral("Generating…");
    return hasDigest ? QStringLiteral("Regenerate") : QStringLiteral("Generate");
}

}
