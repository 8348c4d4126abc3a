/*
 * Counts sales, reviews and versions dated after the previous visit, against a cut-off that is
 * fixed once per object.
 */
#include "dashboard/SinceLastVisit.h"

#include "dashboard/DashboardModel.h"

#include <limits>

SinceVisit SinceLastVisit::count(DashboardModel &model, const QList<SalesPoint> &sales) {
    if (!m_cutoff) {
        m_cutoff = model.lastSeenAt();
        // Must follow the read above, or the previous visit's moment would be lost before it
        // became the cut-off.
        model.setLastSeenAt(model.clock().now());
    }
    if (!m_cutoff) return {};   // the first visit ever

    const QDateTime &cutoff = *m_cutoff;
    SinceVisit counts;
    for (const auto &day : sales) {
        if (day.date <= cutoff) continue;
        // Saturating: a hostile report can't wrap the total around.
        if (__builtin_add_overflow(counts.downloads, day.units, &counts.downloads))
            counts.downloads = day.units > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    for (const auto &review : model.reviews()) {
        if (review.createdDate > cutoff) ++counts.reviews;
    }
    for (const auto &version : model.versions()) {
        // A version without a date can't be placed in time and isn't counted.
        if (version.createdDate && *version.createdDate > cutoff) ++counts.submissionMoves;
    }
    return counts;
}
