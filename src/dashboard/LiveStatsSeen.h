#pragma once

#include "ui/AccountRecord.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

class Defaults;

// What the live checks have seen of each account: the ids of the customer
// reviews and the last state of each version, kept per account
// (ASCCredentials::accountID) in the defaults. A change of account keeps
// them, so news that arrives for an account while another is in use is told
// when it is in use again, and only once. (The day of the last download
// spike is kept per account beside them: LiveNotifications::markSpikeDay.)
//
// An account with no entry reads an empty record: its first check only
// records. A record of the wrong shape reads as empty too. The single record
// of an older version, owned by one account (ui/AccountRecord), reads as that
// account's until the next write moves it into its entry.
namespace LiveStatsSeen {

QStringList reviewIDs(const Defaults &defaults, const QString &account);
QJsonObject versionStates(const Defaults &defaults, const QString &account);

// Write the owner's record (nothing for a revoked lease or no account);
// other accounts' records stay. Whether it was written.
bool writeReviewIDs(Defaults &defaults, const AccountRecord::Owner &owner, const QStringList &ids);
bool writeVersionStates(Defaults &defaults, const AccountRecord::Owner &owner, const QJsonObject &states);

}
