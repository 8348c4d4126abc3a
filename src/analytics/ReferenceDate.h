#pragma once

#include <QDateTime>

// Dates in the analytics caches count seconds from 2001-01-01T00:00:00Z, the
// form the sales cache's records use.
namespace ReferenceDate {

inline constexpr qint64 epochMSecs = 978307200000;   // 2001-01-01T00:00:00Z in Unix milliseconds

inline double seconds(const QDateTime &date) { return double(date.toMSecsSinceEpoch() - epochMSecs) / 1000.0; }

// An invalid date for values no date can have (not finite, beyond a few thousand years).
inline QDateTime fromSeconds(double seconds) {
    if (!(seconds > -1e11 && seconds < 1e11)) return {};
    return QDateTime::fromMSecsSinceEpoch(epochMSecs + qint64(seconds * 1000.0), Qt::UTC);
}

}
