#pragma once

#include "ui/AccountRecord.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class Defaults;

// What the live checks have seen of each account: the ids of the customer
// reviews and the last state of each version, kept per account
// (ASCCredentials::accountID) in the defaults. A change of account keeps
// them, so news that arrives for an account while another is in use is told
// when it is in use again, and only once. (The day of the last download
// spike is kept per account beside them: LiveNotifications::markSpikeDay.)
//
// Whether each check has run for an account is kept apart from what it saw:
// an account whose apps have no review yet has an empty record and has been
// checked all the same, so its first review is news. An account with no entry
// reads an empty record. A damaged record (of the wrong shape, or in an
// object of records that is no object) reads as no record: empty, never
// checked and with no app read before, so it tells nothing and the next
// check records what there is. Until the marks are kept, a record that holds something
// counts as checked (those of earlier versions kept no mark) and an empty one
// doesn't; the first write marks every account whose record holds something,
// and from then on only the mark counts: a first pass that paused before
// every app leaves a record that holds something but no mark. The
// single record of an older version, owned by one account (ui/AccountRecord),
// reads as that account's until the next write moves it into its entry.
//
// Beside them, per account, the apps whose reviews (versions) a check has
// read: only their news is told, so an app whose first read failed, that a
// pause left, or that newly appeared in the account is recorded silently
// when it is first read. For reviews, also when each app was last read: a
// review the record doesn't hold is news only when it was made after that.
namespace LiveStatsSeen {

QStringList reviewIDs(const Defaults &defaults, const QString &account);
QJsonObject versionStates(const Defaults &defaults, const QString &account);

// Whether the account's review (version-state) check has run before.
bool hasCheckedReviews(const Defaults &defaults, const QString &account);
bool hasCheckedVersionStates(const Defaults &defaults, const QString &account);

// The apps whose reviews (versions) the account's checks have read. None
// while the account has no such list (it was never checked, or its records
// were kept by a version without the lists: the caller decides from them);
// empty when its record or that list is damaged (nothing recorded is known).
std::optional<QSet<QString>> appsWithReviewsRead(const Defaults &defaults, const QString &account);
std::optional<QSet<QString>> appsWithStatesRead(const Defaults &defaults, const QString &account);

// When the account's checks last read each app's reviews: the apps with a
// time kept (DashboardKeys::reviewsReadAt). None of an app read by a version
// that kept no times, nor where the time is damaged.
QHash<QString, QDateTime> reviewsReadAt(const Defaults &defaults, const QString &account);

// Write the owner's record (nothing for a revoked lease or no account), then
// its apps read (`appsRead`, when given) with, for reviews, when each was
// last read (`readAt`, of the apps in `appsRead` that have a time), then
// mark the owner's check as having run or not (`checked`); other accounts'
// records, lists and marks stay. Whether it was written.
bool writeReviewIDs(Defaults &defaults, const AccountRecord::Owner &owner, const QStringList &ids, bool checked,
                    const std::optional<QStringList> &appsRead = std::nullopt, const QHash<QString, QDateTime> &readAt = {});
bool writeVersionStates(Defaults &defaults, const AccountRecord::Owner &owner, const QJsonObject &states, bool checked,
                        const std::optional<QStringList> &appsRead = std::nullopt);

}
