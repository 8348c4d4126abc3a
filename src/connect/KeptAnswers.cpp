#include "connect/KeptAnswers.h"

#include <QCryptographicHash>
#include <QHash>

namespace {

struct Kept {
    std::any value;
    QDateTime readAt;
    AccountLease lease;   // the root of the reader's, kept alive with the answer, so its identity names no other lease
    QByteArray owner;     // the address and account (ownerKey) a write names
    QString app;          // whose resources it shows; empty for none in particular
    quint64 order = 0;    // lasting answers: when it was kept, in the order of keeping
};

using Answers = QHash<QByteArray, Kept>;

Answers &kept() {
    static Answers answers;
    return answers;
}

Answers &lasting() {
    static Answers answers;
    return answers;
}

quint64 lastingKept = 0;

QByteArray entryKey(const QUrl &base, const ASCCredentials &credentials, const QString &key) {
    return KeptAnswers::accountKey(base, credentials) + '\n' + key.toUtf8();
}

// The address, account and root lease, as a write's token names them.
QByteArray ownerKey(const QUrl &base, const QString &accountID, const AccountLease &lease) {
    return base.toString().toUtf8() + '\n' + accountID.toUtf8() + '\n' + QByteArray::number(quintptr(lease.root().identity()), 16);
}

QByteArray ownerKey(const QUrl &base, const ASCCredentials &credentials) { return ownerKey(base, credentials.accountID(), credentials.lease); }

// Writes seen per owner (the account as a whole) and per owner and app.
QHash<QByteArray, quint64> &writes() {
    static QHash<QByteArray, quint64> seen;
    return seen;
}

QByteArray appWritesKey(const QByteArray &owner, const QString &app) { return owner + '\n' + app.toUtf8(); }

// The entry under `key`, unless its account went (then it is dropped).
const Kept *liveEntry(Answers &answers, const QByteArray &key) {
    const auto found = answers.find(key);
    if (found == answers.end()) return nullptr;
    if (found->lease.isRevoked()) {
        answers.erase(found);
        return nullptr;
    }
    return &*found;
}

// Room for one more answer: those of accounts that went are dropped first;
// then, while still full, the one `older` puts first.
template <class Older> void makeRoom(Answers &answers, int capacity, Older older) {
    answers.removeIf([](const auto &entry) { return entry.value().lease.isRevoked(); });
    while (answers.size() >= capacity) {
        auto oldest = answers.begin();
        for (auto it = answers.begin(); it != answers.end(); ++it)
            if (older(*it, *oldest)) oldest = it;
        answers.erase(oldest);
    }
}

}

QByteArray KeptAnswers::accountDigest(const QUrl &base, const ASCCredentials &credentials) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The parts ASCCredentials::isSameAccount compares, as it compares them.
    for (const QString &part : {base.toString(), credentials.issuerID.trimmed(), credentials.keyID.trimmed(),
                                credentials.privateKeyPEM.trimmed()}) {
        hash.addData(part.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    }
    return hash.result();
}

QByteArray KeptAnswers::accountKey(const QUrl &base, const ASCCredentials &credentials) {
    return accountDigest(base, credentials) + QByteArray::number(quintptr(credentials.lease.root().identity()), 16);
}

bool KeptAnswers::isFresh(const QDateTime &readAt, const QDateTime &now) {
    // A clock set back makes no answer fresher than when it was read.
    return readAt <= now && readAt.secsTo(now) < freshSeconds;
}

std::optional<std::any> KeptAnswers::findAny(const QUrl &base, const ASCCredentials &credentials, const Key &key, const QDateTime &now) {
    const auto found = findAnyRead(base, credentials, key);
    if (!found || !isFresh(found->readAt, now)) return std::nullopt;
    return std::move(found->value);
}

std::optional<KeptAnswers::Dated<std::any>> KeptAnswers::findAnyRead(const QUrl &base, const ASCCredentials &credentials, const Key &key) {
    if (credentials.lease.isRevoked()) return std::nullopt;
    const Kept *found = liveEntry(kept(), entryKey(base, credentials, key.name));
    if (!found) return std::nullopt;
    return Dated<std::any>{found->value, found->readAt};
}

void KeptAnswers::keepAny(const QUrl &base, const ASCCredentials &credentials, const Key &key, std::any value, const QDateTime &readAt) {
    if (credentials.lease.isRevoked()) return;   // answered after the account went
    auto &answers = kept();
    const QByteArray entry = entryKey(base, credentials, key.name);
    answers.remove(entry);
    makeRoom(answers, capacity, [](const Kept &a, const Kept &b) { return a.readAt < b.readAt; });
    answers.insert(entry, Kept{std::move(value), readAt, credentials.lease.root(), ownerKey(base, credentials), key.app});
}

quint64 KeptAnswers::writesSeen(const QUrl &base, const ASCCredentials &credentials, const QString &app) {
    const QByteArray owner = ownerKey(base, credentials);
    return writes().value(owner) + (app.isEmpty() ? 0 : writes().value(appWritesKey(owner, app)));
}

void KeptAnswers::forgetWritten(const QUrl &base, const QString &accountID, const AccountLease &lease, const QString &app) {
    const QByteArray owner = ownerKey(base, accountID, lease);
    ++writes()[app.isEmpty() ? owner : appWritesKey(owner, app)];
    kept().removeIf([&](const auto &entry) {
        const Kept &answer = entry.value();
        return answer.owner == owner && (app.isEmpty() || answer.app == app);
    });
}

void KeptAnswers::forgetAll() {
    kept().clear();
    lasting().clear();
}

std::optional<std::any> KeptAnswers::findLastingAny(const QUrl &base, const ASCCredentials &credentials, const QString &key) {
    if (credentials.lease.isRevoked()) return std::nullopt;
    const Kept *found = liveEntry(lasting(), entryKey(base, credentials, key));
    if (!found) return std::nullopt;
    return found->value;
}

void KeptAnswers::keepLastingAny(const QUrl &base, const ASCCredentials &credentials, const QString &key, std::any value) {
    if (credentials.lease.isRevoked()) return;   // answered after the account went
    auto &answers = lasting();
    const QByteArray entry = entryKey(base, credentials, key);
    answers.remove(entry);   // kept anew, as the newest
    makeRoom(answers, lastingCapacity, [](const Kept &a, const Kept &b) { return a.order < b.order; });
    answers.insert(entry, Kept{std::move(value), {}, credentials.lease.root(), ownerKey(base, credentials), {}, ++lastingKept});
}
