#pragma once

#include <QString>

#include <functional>

class Defaults;

// A record in the defaults that belongs to one App Store Connect account (the
// sales cache, the live checks' seen reviews and version states): beside its
// key, "<key>.Account" names the account (ASCCredentials::accountID) it was
// written for. A record read for another account, or one that names none
// (written before records had owners), is no record at all.
namespace AccountRecord {

// Whether the account a load, refresh or check was started for is still the
// one in use: once it says no, what that work brings is dropped. An empty
// function counts as yes.
using StillCurrent = std::function<bool()>;
inline bool holds(const StillCurrent &stillCurrent) { return !stillCurrent || stillCurrent(); }

QString ownerKey(const QString &key);

// Whether `key`'s record was written for `account` (never for an empty one).
bool belongsTo(const Defaults &defaults, const QString &key, const QString &account);

// Writes `key`'s record for `account` with `write` (which sets its values):
// the old owner goes first and the new one is named last, so a record cut
// short in between belongs to nobody. Nothing is written for an empty account.
void write(Defaults &defaults, const QString &key, const QString &account, const std::function<void()> &write);

// Removes the owner; the record's values are the caller's to remove.
void disown(Defaults &defaults, const QString &key);

}
