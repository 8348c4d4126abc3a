#pragma once

#include "connect/ASCRecords.h"

#include <QDateTime>
#include <QList>

#include <optional>

class DashboardModel;

// What arrived since the previous visit to the dashboard.
struct SinceVisit {
    qint64 downloads = 0;
    qint64 reviews = 0;
    qint64 submissionMoves = 0;
    bool any() const { return downloads > 0 || reviews > 0 || submissionMoves > 0; }
    bool operator==(const SinceVisit &) const = default;
};

// One dashboard screen's counting: the first count takes the stored moment
// of the previous visit as its cut-off and stores now in its place; every
// later count of the same screen uses that same cut-off.
class SinceLastVisit {
public:
    // `sales` is the shared sales cache (all apps); the reviews and versions
    // are the model's, those of its focus app. Strictly later than the
    // cut-off counts.
    SinceVisit count(DashboardModel &model, const QList<SalesPoint> &sales);
    std::optional<QDateTime> sessionCutoff() const { return m_cutoff; }

private:
    std::optional<QDateTime> m_cutoff;
};
