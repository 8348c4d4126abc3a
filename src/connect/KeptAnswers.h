#pragma once

#include "connect/ASCCredentials.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <optional>

// Answers of App Store Connect that a screen read, kept process-wide so a
// visit a moment later (the screens are built anew on each visit) shows them
// without asking again, as ASCService::listAppsReusing keeps the app list.
// An answer is kept per service address and account (a digest of what signs
// the requests, never the key, with the root of the credentials' lease, so a
// run's narrowed lease shares the account's answers) under the credentials'
// lease: once the lease is revoked (the account replaced or cleared) its
// answers are never handed out again, and one that arrives after that is not
// kept. An answer stays fresh for `freshSeconds` by the caller's clock (a
// clock set back makes none fresher). ASCService::forgetAppLists forgets them
// all.
//
// An answer names the app whose resources it shows (Key::app). Every write
// ASCService sends (unless App Store Connect answered that it refused it, a
// 4xx) forgets what it makes stale (forgetWritten): the answers of the app it
// changes, or every answer of the account when it can't tell which app; an
// answer whose read was under way meanwhile is not kept.
// Main thread only.
namespace KeptAnswers {

inline constexpr qint64 freshSeconds = 120;
// Answers kept at most; past it the oldest go.
inline constexpr int capacity = 2048;

// The account on a service: a digest of the base URL, issuer, key ID and key
// (never the key itself).
QByteArray accountDigest(const QUrl &base, const ASCCredentials &credentials);
// accountDigest with the identity of the lease's root.
QByteArray accountKey(const QUrl &base, const ASCCredentials &credentials);

// What an answer is kept under: a name unique for the account, and the app
// whose resources it shows (empty: no app in particular).
struct Key {
    Key(QString name, QString app = {}) : name(std::move(name)), app(std::move(app)) {}
    QString name;
    QString app;
};

// Whether an answer read at `readAt` is still fresh at `now` (a clock set
// back makes none fresher than when it was read).
bool isFresh(const QDateTime &readAt, const QDateTime &now);

// The answer kept under `key`, read less than freshSeconds before `now`.
std::optional<std::any> findAny(const QUrl &base, const ASCCredentials &credentials, const Key &key, const QDateTime &now);

// The answer kept under `key` however long ago it was read, with when: what a
// screen showed before, to show again marked with its time while it can't be
// read anew. Gone once a write made it stale, or to make room.
template <class T>
struct Dated {
    T value;
    QDateTime readAt;
};
std::optional<Dated<std::any>> findAnyRead(const QUrl &base, const ASCCredentials &credentials, const Key &key);

template <class T>
std::optional<Dated<T>> findRead(const QUrl &base, const ASCCredentials &credentials, const Key &key) {
    const auto found = findAnyRead(base, credentials, key);
    if (!found) return std::nullopt;
    if (const T *value = std::any_cast<T>(&found->value)) return Dated<T>{*value, found->readAt};
    return std::nullopt;
}
void keepAny(const QUrl &base, const ASCCredentials &credentials, const Key &key, std::any value, const QDateTime &readAt);

template <class T>
std::optional<T> find(const QUrl &base, const ASCCredentials &credentials, const Key &key, const QDateTime &now) {
    const auto found = findAny(base, credentials, key, now);
    if (!found) return std::nullopt;
    if (const T *value = std::any_cast<T>(&*found)) return *value;
    return std::nullopt;
}

template <class T>
void keep(const QUrl &base, const ASCCredentials &credentials, const Key &key, T value, const QDateTime &readAt) {
    keepAny(base, credentials, key, std::any(std::move(value)), readAt);
}

// How many writes made the answers of `app` of the account stale so far
// (those of the whole account included): an answer read while it changed
// may show what the write replaced.
quint64 writesSeen(const QUrl &base, const ASCCredentials &credentials, const QString &app);

// The answer under `key`: a fresh kept one unless `readAnew`, else what
// `read` answers, which is kept (a failure is never kept, nor an answer a
// write of its app overtook). `clock` must outlive the task.
template <class T>
QCoro::Task<T> readAndKeep(QUrl base, ASCCredentials credentials, Key key, const Clock &clock, std::function<QCoro::Task<T>()> read) {
    const quint64 writes = writesSeen(base, credentials, key.app);
    auto reading = read();
    T value = co_await std::move(reading);
    if (writes == writesSeen(base, credentials, key.app)) keep(base, credentials, key, value, clock.now());
    co_return value;
}

template <class T>
QCoro::Task<T> reading(QUrl base, ASCCredentials credentials, Key key, bool readAnew, const Clock &clock,
                       std::function<QCoro::Task<T>()> read) {
    if (!readAnew) {
        if (auto kept = find<T>(base, credentials, key, clock.now())) co_return std::move(*kept);
    }
    auto reading = readAndKeep<T>(std::move(base), std::move(credentials), std::move(key), clock, std::move(read));
    co_return co_await std::move(reading);
}

// As reading with `readAnew`, but an answer read at or after `since` (by any
// screen: a walk that started then takes what another screen read since)
// serves unasked.
template <class T>
QCoro::Task<T> readingSince(QUrl base, ASCCredentials credentials, Key key, QDateTime since, const Clock &clock,
                            std::function<QCoro::Task<T>()> read) {
    if (auto kept = findRead<T>(base, credentials, key); kept && kept->readAt >= since && kept->readAt <= clock.now())
        co_return std::move(kept->value);
    auto reading = readAndKeep<T>(std::move(base), std::move(credentials), std::move(key), clock, std::move(read));
    co_return co_await std::move(reading);
}

// A write of the account `accountID` (ASCCredentials::accountID) under
// `lease` was sent to `base`: forgets the kept answers of `app`, or every
// kept answer of the account when `app` is empty. Lasting answers stay.
void forgetWritten(const QUrl &base, const QString &accountID, const AccountLease &lease, const QString &app);
// Forgets every kept answer, lasting ones too.
void forgetAll();

// Answers that never change once App Store Connect made them (what a report
// instance's segments hold): kept for the rest of the run, per account under
// the credentials' lease as above, but never stale. At most `lastingCapacity`
// are kept apart from the fresh ones; past it the one kept longest ago goes.
inline constexpr int lastingCapacity = 4096;

std::optional<std::any> findLastingAny(const QUrl &base, const ASCCredentials &credentials, const QString &key);
void keepLastingAny(const QUrl &base, const ASCCredentials &credentials, const QString &key, std::any value);

template <class T> std::optional<T> findLasting(const QUrl &base, const ASCCredentials &credentials, const QString &key) {
    const auto found = findLastingAny(base, credentials, key);
    if (!found) return std::nullopt;
    if (const T *value = std::any_cast<T>(&*found)) return *value;
    return std::nullopt;
}

template <class T> void keepLasting(const QUrl &base, const ASCCredentials &credentials, const QString &key, T value) {
    keepLastingAny(base, credentials, key, std::any(std::move(value)));
}

}
