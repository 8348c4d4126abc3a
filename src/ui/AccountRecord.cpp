#include "ui/AccountRecord.h"

#include "platform/Defaults.h"

namespace AccountRecord {

QString ownerKey(const QString &key) { return key + QStringLiteral(".Account"); }

bool belongsTo(const Defaults &defaults, const QString &key, const QString &account) {
    return !account.isEmpty() && defaults.stringValue(ownerKey(key)) == account;
}

void write(Defaults &defaults, const QString &key, const QString &account, const std::function<void()> &write) {
    if (account.isEmpty()) return;
    if (!belongsTo(defaults, key, account)) defaults.remove(ownerKey(key));
    write();
    defaults.setValue(ownerKey(key), account);
}

void disown(Defaults &defaults, const QString &key) { defaults.remove(ownerKey(key)); }

}
