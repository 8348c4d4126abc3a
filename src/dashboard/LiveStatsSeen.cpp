#include "dashboard/LiveStatsSeen.h"

#include "dashboard/DashboardKeys.h"
#include "platform/Defaults.h"

#include <QJsonArray>

namespace LiveStatsSeen {

namespace {

// The account's entry of `byAccount`, else the older single record `legacy` when the account owns it.
QJsonValue seenEntry(const Defaults &defaults, const QString &byAccount, const QString &legacy, const QString &account) {
    if (account.isEmpty()) return {};
    const QJsonObject entries = defaults.objectValue(byAccount);
    if (entries.contains(account)) return entries.value(account);
    if (AccountRecord::belongsTo(defaults, legacy, account)) return defaults.value(legacy);
    return {};
}

// Sets the owner's entry; the older single record goes into its owner's entry first, then away.
bool writeSeenEntry(Defaults &defaults, const QString &byAccount, const QString &legacy, const AccountRecord::Owner &owner,
                    const QJsonValue &value) {
    return AccountRecord::whileHeld(owner, [&] {
        QJsonObject entries = defaults.objectValue(byAccount);
        const QString legacyOwner = defaults.stringValue(AccountRecord::ownerKey(legacy));
        if (!legacyOwner.isEmpty() && !entries.contains(legacyOwner) && defaults.contains(legacy))
            entries.insert(legacyOwner, defaults.value(legacy));
        // An account that has seen nothing yet gets no entry (a key ID with a typo lists no apps).
        const bool empty = value.isArray() ? value.toArray().isEmpty() : value.toObject().isEmpty();
        if (!empty || entries.contains(owner.account)) entries.insert(owner.account, value);
        if (!entries.isEmpty() || defaults.contains(byAccount)) defaults.setValue(byAccount, entries);
        AccountRecord::disown(defaults, legacy);
        defaults.remove(legacy);
    });
}

}

// Anything but an array of strings reads as an empty record.
QStringList reviewIDs(const Defaults &defaults, const QString &account) {
    const QJsonValue stored = seenEntry(defaults, DashboardKeys::seenReviewIDsByAccount, DashboardKeys::seenReviewIDs, account);
    if (!stored.isArray()) return {};
    QStringList ids;
    for (const auto &item : stored.toArray()) {
        if (!item.isString()) return {};
        ids.append(item.toString());
    }
    return ids;
}

// Anything but an object whose values are all strings reads as an empty record.
QJsonObject versionStates(const Defaults &defaults, const QString &account) {
    const QJsonValue stored = seenEntry(defaults, DashboardKeys::lastVersionStatesByAccount, DashboardKeys::lastVersionStates, account);
    if (!stored.isObject()) return {};
    const QJsonObject states = stored.toObject();
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (!it->isString()) return {};
    }
    return states;
}

bool writeReviewIDs(Defaults &defaults, const AccountRecord::Owner &owner, const QStringList &ids) {
    return writeSeenEntry(defaults, DashboardKeys::seenReviewIDsByAccount, DashboardKeys::seenReviewIDs, owner,
                          QJsonArray::fromStringList(ids));
}

bool writeVersionStates(Defaults &defaults, const AccountRecord::Owner &owner, const QJsonObject &states) {
    return writeSeenEntry(defaults, DashboardKeys::lastVersionStatesByAccount, DashboardKeys::lastVersionStates, owner, states);
}

}
