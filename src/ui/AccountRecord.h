#pragma once

#include "connect/ASCCredentials.h"
#include "platform/AccountLease.h"

#include <QString>

#include <functional>

class Defaults;

// The records kept for one App Store Connect account (the sales cache and the
// previous month's units, the live checks' seen reviews and version states,
// the personal best, the pinned suggestion of the day, the day's spike
// marker). Every write into them goes through this one door, which refuses a
// revoked lease: work started for an account whose credentials were since
// replaced or cleared writes nothing of it, whatever path it took here.
//
// A keyed record sits beside its key with "<key>.Account" naming the account
// (ASCCredentials::accountID) it was written for. A record read for another
// account, or one that names none (written before records had owners), is no
// record at all.
namespace AccountRecord {

// Whom a write is for: the account, and the lease of the credentials the
// written data was read with. Made from the credentials themselves, or from
// an account and a lease named together; never from an account's name alone.
// nobody() is no account: nothing is ever written for it.
struct Owner {
    Owner(const ASCCredentials &credentials) : account(credentials.accountID()), lease(credentials.lease) {}
    Owner(QString accountID, AccountLease accountLease) : account(std::move(accountID)), lease(std::move(accountLease)) {}
    static Owner nobody() { return Owner(QString(), AccountLease()); }
    QString account;
    AccountLease lease;
};

// The door itself: runs `write` (which changes records of the owner's
// account) only while the owner's lease holds, and never for nobody. Whether
// it ran.
bool whileHeld(const Owner &owner, const std::function<void()> &write);

QString ownerKey(const QString &key);

// Whether `key`'s record was written for `account` (never for an empty one).
bool belongsTo(const Defaults &defaults, const QString &key, const QString &account);

// Writes `key`'s record for the owner with `write` (which sets its values),
// through whileHeld: the old owner goes first and the new one is named last,
// so a record cut short in between belongs to nobody. Nothing is written
// for an empty account or a revoked lease. Whether it was written.
bool write(Defaults &defaults, const QString &key, const Owner &owner, const std::function<void()> &write);

// Removes the owner; the record's values are the caller's to remove.
void disown(Defaults &defaults, const QString &key);

}
