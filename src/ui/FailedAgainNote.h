#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// The line a failure gains when a Retry of it failed again, saying when: a
// failure that reads as it did before would leave the button looking dead.
inline QString failedAgainNote(const QDateTime &failedAt, const QTimeZone &zone) {
    return QStringLiteral("\nTried again at %1; it failed again.")
        .arg(failedAt.toTimeZone(zone).time().toString(QStringLiteral("HH:mm:ss")));
}
