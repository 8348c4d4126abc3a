#pragma once

#include "ui/AccountRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class Defaults;
class Notifier;

// Compares each build's crash total with the one stored at the previous check,
// stores the new totals and posts one notification naming the builds whose
// crashes grew sharply (by at least 5 and by at least half).
namespace CrashSpikeCheck {

struct BuildTotal {
    QString buildID;
    QString appName;
    QString displayVersion;
    qint64 total = 0;
};

struct Notification {
    QString identifier;   // "crash-spike-<UUID>"
    QString title;
    QString body;
};

// Whether `total` is a spike after `previous` (-1: never seen).
bool isSpike(qint64 previous, qint64 total);
// "Focus 2.1 (45): 10 → 15"
QString spikeLine(const BuildTotal &build, qint64 previous);
// The notification for the spike lines (at least one).
Notification notificationFor(const QStringList &lines);

// The stored totals; none when unreadable.
QHash<QString, qint64> storedTotals(Defaults &defaults);

// Runs the check over the builds whose totals are known. Builds not in the
// list (not fetched, or whose figures couldn't be read) keep their stored
// totals. Returns the spike lines, in input order; posts when there is one.
// `owner` names the credentials the totals were read with: once their lease
// is revoked (the account replaced or cleared), nothing more is stored or
// posted.
QCoro::Task<QStringList> run(QList<BuildTotal> builds, AccountRecord::Owner owner, Defaults *defaults = nullptr,
                             Notifier *notifier = nullptr);

}
