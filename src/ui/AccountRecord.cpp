/*
 * Ties records in the defaults to the account they were written for. write() goes through
 * whileHeld(), which checks the account and lease once, before the callback starts.
 */
#include "ui/AccountRecord.h"

#include "platform/Defaults.h"

namespace AccountRecord {

bool whileHeld(const Owner &owner, const std::function<void()> &write) {
    if (owner.account.isEmpty() || owner.lease.isRevoked()) return false;
    write();
    return true;
}

QString ownerKey(const QString &key) { return key + QStringLiteral(".Account"); }

bool belongsTo(const Defaults &defaults, const QString &key, const QString &account) {
    return !account.isEmpty() && defaults.stringValue(ownerKey(key)) == account;
}

bool write(Defaults &defaults, const QString &key, const Owner &owner, const std::function<void()> &write) {
    return whileHeld(owner, [&] {
        // A record this account already owns keeps its name throughout the rewrite; only another
        // owner's name goes first.
        if (!belongsTo(defaults, key, owner.account)) defaults.remove(ownerKey(key));
        write();
        defaults.setValue(ownerKey(key), owner.account);
    });
}

void disown(Defaults &defaults, const QString &key) { defaults.remove(ownerKey(key)); }

}
