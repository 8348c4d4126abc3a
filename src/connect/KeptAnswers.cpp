#include "connect/KeptAnswers.h"

#include <QCryptographicHash>
#include <QHash>

namespace {

struct Kept {
    std::any value;
    QDateTime readAt;
    AccountLease lease;   // kept alive with the answer, so its identity names no other lease
};

QHash<QByteArray, Kept> &kept() {
    static QHash<QByteArray, Kept> answers;
    return answers;
}

QByteArray entryKey(const QUrl &base, const ASCCredentials &credentials, const QString &key) {
    return KeptAnswers::accountKey(base, credentials) + '\n' + key.toUtf8();
}

}

QByteArray KeptAnswers::accountKey(const QUrl &base, const ASCCredentials &credentials) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &part : {base.toString(), credentials.issuerID, credentials.keyID, credentials.privateKeyPEM}) {
        hash.addData(part.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
    }
    return hash.result() + QByteArray::number(quintptr(credentials.lease.identity()), 16);
}

std::optional<std::any> KeptAnswers::findAny(const QUrl &base, const ASCCredentials &credentials, const QString &key, const QDateTime &now) {
    auto &answers = kept();
    const auto found = answers.find(entryKey(base, credentials, key));
    if (found == answers.end()) return std::nullopt;
    if (found->lease.isRevoked()) {
        answers.erase(found);
        return std::nullopt;
    }
    // A clock set back makes no answer fresher than when it was read.
    if (found->readAt > now || found->readAt.secsTo(now) >= freshSeconds) return std::nullopt;
    return found->value;
}

void KeptAnswers::keepAny(const QUrl &base, const ASCCredentials &credentials, const QString &key, std::any value, const QDateTime &readAt) {
    if (credentials.lease.isRevoked()) return;   // answered after the account went
    auto &answers = kept();
    // Answers of accounts that went are dropped first; then, when still full, the oldest.
    answers.removeIf([](const auto &entry) { return entry.value().lease.isRevoked(); });
    while (answers.size() >= capacity) {
        auto oldest = answers.begin();
        for (auto it = answers.begin(); it != answers.end(); ++it)
            if (it->readAt < oldest->readAt) oldest = it;
        answers.erase(oldest);
    }
    answers.insert(entryKey(base, credentials, key), Kept{std::move(value), readAt, credentials.lease});
}

void KeptAnswers::forget(const QUrl &base, const ASCCredentials &credentials, const QString &key) {
    kept().remove(entryKey(base, credentials, key));
}

void KeptAnswers::forgetAll() { kept().clear(); }
