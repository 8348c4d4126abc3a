#pragma once

#include "dashboard/LiveStatsChecks.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Defaults;

// The texts and identifiers of the live statistics' three notifications:
// a download spike, new reviews and version state changes. An identifier
// names the account (ASCCredentials::accountID, as a digest) besides the day
// or moment: posting again under an identifier replaces the notice on show,
// and one account's notice never replaces another's.
namespace LiveNotifications {

struct Content {
    QString identifier;
    QString title;
    QString body;
    bool operator==(const Content &) const = default;
};

// A spike when the average is above 0, today has at least 5 downloads and
// is at least 1.5 times the average; at most one per local day and account:
// none once the day (`dayKey`, "yyyy-MM-dd") is marked for `account`. Its
// identifier is "spike-", the account's digest, "-" and the day. Writes nothing.
std::optional<Content> checkDownloadSpike(qint64 todaysDownloads, double average, const QString &dayKey, const QString &account,
                                          Defaults *defaults = nullptr);
// Marks the day used up for the owner's account through AccountRecord
// (nothing once the owner's lease is revoked). The live refresh marks it once
// the notification service has answered for the account still in use, so a
// refused or failed post uses up that account's day too, while a spike
// dropped with its account leaves the day open.
void markSpikeDay(const QString &dayKey, const AccountRecord::Owner &owner, Defaults *defaults = nullptr);

// The notification of a non-empty list of new reviews (in the check's order).
Content reviewNotification(const QList<LiveStatsChecks::NewReview> &reviews, const QDateTime &now, const QString &account);
// The notification of a non-empty list of state changes.
Content submissionNotification(const QList<LiveStatsChecks::VersionStateChange> &changes, const QDateTime &now,
                               const QString &account);

// "READY_FOR_SALE" → "Ready For Sale".
QString displayState(const QString &state);

}
