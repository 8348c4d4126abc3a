#include "dashboard/LiveStatsSeen.h"

#include "dashboard/DashboardKeys.h"
#include "platform/Defaults.h"

#include <QJsonArray>

#include <algorithm>

#include <optional>

namespace LiveStatsSeen {

namespace {

// The account's entry of `byAccount`, else the older single record `legacy`
// when the account owns it; Undefined when there is neither, Null when
// `byAccount` is damaged (not an object: what it held of the account is unknown).
QJsonValue seenEntry(const Defaults &defaults, const QString &byAccount, const QString &legacy, const QString &account) {
    if (account.isEmpty()) return QJsonValue(QJsonValue::Undefined);
    if (defaults.contains(byAccount) && !defaults.value(byAccount).isObject()) return QJsonValue(QJsonValue::Null);
    const QJsonObject entries = defaults.objectValue(byAccount);
    if (entries.contains(account)) return entries.value(account);
    if (AccountRecord::belongsTo(defaults, legacy, account)) return defaults.value(legacy);
    return QJsonValue(QJsonValue::Undefined);
}

// A stored record of ids: an array of strings. None when it is of another
// shape; no record at all is an empty one.
std::optional<QStringList> idsOf(const QJsonValue &stored) {
    if (stored.isUndefined()) return QStringList{};
    if (!stored.isArray()) return std::nullopt;
    QStringList ids;
    for (const auto &item : stored.toArray()) {
        if (!item.isString()) return std::nullopt;
        ids.append(item.toString());
    }
    return ids;
}

// A stored record of states: an object whose values are all strings. None
// when it is of another shape; no record at all is an empty one.
std::optional<QJsonObject> statesOf(const QJsonValue &stored) {
    if (stored.isUndefined()) return QJsonObject{};
    if (!stored.isObject()) return std::nullopt;
    const QJsonObject states = stored.toObject();
    for (auto it = states.begin(); it != states.end(); ++it) {
        if (!it->isString()) return std::nullopt;
    }
    return states;
}

QJsonValue reviewEntry(const Defaults &defaults, const QString &account) {
    return seenEntry(defaults, DashboardKeys::seenReviewIDsByAccount, DashboardKeys::seenReviewIDs, account);
}

QJsonValue stateEntry(const Defaults &defaults, const QString &account) {
    return seenEntry(defaults, DashboardKeys::lastVersionStatesByAccount, DashboardKeys::lastVersionStates, account);
}

// Whether the marks of `checkedKey` are there but of the wrong shape (not an
// array of account ids): which accounts were checked is unknown.
bool marksDamaged(const Defaults &defaults, const QString &checkedKey) {
    if (!defaults.contains(checkedKey)) return false;
    const QJsonValue marks = defaults.value(checkedKey);
    if (!marks.isArray()) return true;
    const QJsonArray accounts = marks.toArray();
    return std::any_of(accounts.begin(), accounts.end(), [](const QJsonValue &account) { return !account.isString(); });
}

// Whether the account is among the marked of `checkedKey`.
bool isMarked(const Defaults &defaults, const QString &checkedKey, const QString &account) {
    return !account.isEmpty() && !marksDamaged(defaults, checkedKey) && defaults.value(checkedKey).toArray().contains(account);
}

// Whether the account's check ran before: by its mark once the marks are
// kept (`checkedKey` is there, an empty list too); before that, records were
// written only by checks and only when they held something, so a record
// that holds something counts.
bool checkedBefore(const Defaults &defaults, const QString &checkedKey, const QString &account, bool holdsSomething) {
    if (defaults.contains(checkedKey)) return isMarked(defaults, checkedKey, account);
    return holdsSomething;
}

// Keeps marks from now on: every account whose record holds something (the
// older single record's owner too) counts as checked, as it did before.
void startMarks(Defaults &defaults, const QString &byAccount, const QString &legacy, const QString &checkedKey) {
    if (defaults.contains(checkedKey)) return;
    QJsonArray accounts;
    const auto holdsSomething = [](const QJsonValue &value) {
        return (value.isArray() && !value.toArray().isEmpty()) || (value.isObject() && !value.toObject().isEmpty());
    };
    const QJsonObject entries = defaults.objectValue(byAccount);
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (holdsSomething(*it)) accounts.append(it.key());
    const QString legacyOwner = defaults.stringValue(AccountRecord::ownerKey(legacy));
    if (!legacyOwner.isEmpty() && !entries.contains(legacyOwner) && holdsSomething(defaults.value(legacy))) accounts.append(legacyOwner);
    defaults.setValue(checkedKey, accounts);
}

// Puts the account among the marked of `checkedKey`, or takes it out.
// Damaged marks are replaced whole: none of them is known.
void mark(Defaults &defaults, const QString &checkedKey, const QString &account, bool checked) {
    const bool damaged = marksDamaged(defaults, checkedKey);
    QJsonArray accounts = damaged ? QJsonArray{} : defaults.value(checkedKey).toArray();
    if (!damaged && accounts.contains(account) == checked) return;
    if (checked) {
        accounts.append(account);
    } else {
        for (qsizetype i = accounts.size(); i-- > 0;)
            if (accounts.at(i) == QJsonValue(account)) accounts.removeAt(i);
    }
    defaults.setValue(checkedKey, accounts);
}

// The account's list of apps read in `readAppsKey`; none when it has no
// entry, and empty when the list is damaged (not an array of strings, or
// `readAppsKey` not an object): which apps were read is unknown, so none
// counts as read before.
std::optional<QSet<QString>> readAppsOf(const Defaults &defaults, const QString &readAppsKey, const QString &account) {
    if (account.isEmpty()) return std::nullopt;
    if (defaults.contains(readAppsKey) && !defaults.value(readAppsKey).isObject()) return QSet<QString>{};
    const QJsonObject lists = defaults.objectValue(readAppsKey);
    if (!lists.contains(account)) return std::nullopt;
    const QJsonValue stored = lists.value(account);
    if (!stored.isArray()) return QSet<QString>{};
    QSet<QString> apps;
    for (const auto &item : stored.toArray()) {
        if (!item.isString()) return QSet<QString>{};
        apps.insert(item.toString());
    }
    return apps;
}

// Where each record keeps what: the key of every account's entries, the
// older single record, the marks, the apps read and (reviews only) when
// they were read.
struct SeenKeys {
    QString byAccount;
    QString legacy;
    QString checked;
    QString readApps;
    QString readAt;
};

SeenKeys reviewKeys() {
    return {DashboardKeys::seenReviewIDsByAccount, DashboardKeys::seenReviewIDs, DashboardKeys::reviewsCheckedAccounts,
            DashboardKeys::reviewsReadApps, DashboardKeys::reviewsReadAt};
}

SeenKeys stateKeys() {
    return {DashboardKeys::lastVersionStatesByAccount, DashboardKeys::lastVersionStates, DashboardKeys::versionStatesCheckedAccounts,
            DashboardKeys::versionStatesReadApps, {}};
}

// Sets the owner's entry; the older single record goes into its owner's
// entry first, then away. A mark comes off before the record is written and
// goes on after it, and the apps read (then when they were read) are written
// after the record: a write cut short in between at worst makes the next
// check a silent one (for the account, or for the apps just read), never one
// that tells old news.
bool writeSeenEntry(Defaults &defaults, const SeenKeys &keys, const AccountRecord::Owner &owner, const QJsonValue &value, bool checked,
                    const std::optional<QStringList> &appsRead, const QHash<QString, QDateTime> &readAt) {
    return AccountRecord::whileHeld(owner, [&] {
        startMarks(defaults, keys.byAccount, keys.legacy, keys.checked);
        if (!checked) mark(defaults, keys.checked, owner.account, false);
        QJsonObject entries = defaults.objectValue(keys.byAccount);
        const QString legacyOwner = defaults.stringValue(AccountRecord::ownerKey(keys.legacy));
        if (!legacyOwner.isEmpty() && !entries.contains(legacyOwner) && defaults.contains(keys.legacy))
            entries.insert(legacyOwner, defaults.value(keys.legacy));
        // An empty record needs no entry (whether the account was checked is
        // its mark) unless apps are listed as read: their list without an
        // entry reads as damaged.
        const bool empty = value.isArray() ? value.toArray().isEmpty() : value.toObject().isEmpty();
        if (!empty || entries.contains(owner.account) || (appsRead && !appsRead->isEmpty())) entries.insert(owner.account, value);
        if (!entries.isEmpty() || defaults.contains(keys.byAccount)) defaults.setValue(keys.byAccount, entries);
        AccountRecord::disown(defaults, keys.legacy);
        defaults.remove(keys.legacy);
        if (appsRead) {
            QJsonObject lists = defaults.objectValue(keys.readApps);
            lists.insert(owner.account, QJsonArray::fromStringList(*appsRead));
            defaults.setValue(keys.readApps, lists);
            if (!keys.readAt.isEmpty()) {
                QJsonObject times;
                for (const QString &app : *appsRead)
                    if (const auto time = readAt.constFind(app); time != readAt.constEnd()) times.insert(app, Defaults::dateText(*time));
                QJsonObject accounts = defaults.objectValue(keys.readAt);
                accounts.insert(owner.account, times);
                defaults.setValue(keys.readAt, accounts);
            }
        }
        if (checked) mark(defaults, keys.checked, owner.account, true);
    });
}

}

QStringList reviewIDs(const Defaults &defaults, const QString &account) {
    return idsOf(reviewEntry(defaults, account)).value_or(QStringList{});
}

QJsonObject versionStates(const Defaults &defaults, const QString &account) {
    return statesOf(stateEntry(defaults, account)).value_or(QJsonObject{});
}

// A record of the wrong shape reads as empty, and its check as a first run.
bool hasCheckedReviews(const Defaults &defaults, const QString &account) {
    const auto ids = idsOf(reviewEntry(defaults, account));
    return ids && checkedBefore(defaults, DashboardKeys::reviewsCheckedAccounts, account, !ids->isEmpty());
}

bool hasCheckedVersionStates(const Defaults &defaults, const QString &account) {
    const auto states = statesOf(stateEntry(defaults, account));
    return states && checkedBefore(defaults, DashboardKeys::versionStatesCheckedAccounts, account, !states->isEmpty());
}

namespace {

// The apps read of a record whose entry is `entry` (`intact`: of the right
// shape). Nothing read counts while the parts disagree: a damaged record or
// marks, or apps listed as read for an account without an entry (every
// check that read apps writes one, an empty one too).
std::optional<QSet<QString>> appsReadOf(const Defaults &defaults, const QJsonValue &entry, bool intact, const QString &checkedKey,
                                        const QString &readAppsKey, const QString &account) {
    if (!intact || marksDamaged(defaults, checkedKey)) return QSet<QString>{};
    auto apps = readAppsOf(defaults, readAppsKey, account);
    if (apps && !apps->isEmpty() && entry.isUndefined()) return QSet<QString>{};
    return apps;
}

}

std::optional<QSet<QString>> appsWithReviewsRead(const Defaults &defaults, const QString &account) {
    const QJsonValue entry = reviewEntry(defaults, account);
    return appsReadOf(defaults, entry, idsOf(entry).has_value(), DashboardKeys::reviewsCheckedAccounts, DashboardKeys::reviewsReadApps,
                      account);
}

std::optional<QSet<QString>> appsWithStatesRead(const Defaults &defaults, const QString &account) {
    const QJsonValue entry = stateEntry(defaults, account);
    return appsReadOf(defaults, entry, statesOf(entry).has_value(), DashboardKeys::versionStatesCheckedAccounts,
                      DashboardKeys::versionStatesReadApps, account);
}

QHash<QString, QDateTime> reviewsReadAt(const Defaults &defaults, const QString &account) {
    QHash<QString, QDateTime> times;
    if (account.isEmpty()) return times;
    const QJsonObject kept = defaults.objectValue(DashboardKeys::reviewsReadAt).value(account).toObject();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (const auto time = it->isString() ? Defaults::dateFromText(it->toString()) : std::nullopt) times.insert(it.key(), *time);
    return times;
}

bool writeReviewIDs(Defaults &defaults, const AccountRecord::Owner &owner, const QStringList &ids, bool checked,
                    const std::optional<QStringList> &appsRead, const QHash<QString, QDateTime> &readAt) {
    return writeSeenEntry(defaults, reviewKeys(), owner, QJsonArray::fromStringList(ids), checked, appsRead, readAt);
}

bool writeVersionStates(Defaults &defaults, const AccountRecord::Owner &owner, const QJsonObject &states, bool checked,
                        const std::optional<QStringList> &appsRead) {
    return writeSeenEntry(defaults, stateKeys(), owner, states, checked, appsRead, {});
}

}
