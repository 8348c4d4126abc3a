#pragma once

#include "platform/AccountLease.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUrl>

#include <deque>
#include <optional>

class QTimeZone;

// App Store Connect's hourly allowance of requests, counted per service
// address and API key (ASCCredentials::accountID), process-wide.
//
// App Store Connect counts the requests of each key over a rolling hour and
// refuses past its limit (429, then a wait of up to an hour for every screen).
// It says where a key stands in an `X-Rate-Limit` header on its answers
// ("user-hour-lim:3600;user-hour-rem:3512;"); the limit can differ between
// keys, and other tools using the same key spend it too. ASCService counts
// every request it sends with a token here (`noteSent`) and hands in the
// header of each answer (`noteAnswer`). What is left is the lower of:
//   - the remainder last told (by the answer to the latest request sent that
//     carried one), less the requests it may not have counted, plus those it
//     counted that have since left the hour (a remainder told an hour ago or
//     more says nothing any more);
//   - the limit (last told, else assumedHourLimit) less the requests this
//     process sent in the past hour.
// A remainder counts what App Store Connect received before it answered. A
// request sent once that answer was in can't be in it; one answered before
// the request it answered went out is. Any other (under way when that
// request went out, or sent while it was) may have arrived before or after
// it: it counts as not in it, so nothing is ever spent twice, until its own
// answer tells more used than the remainder did, beyond what this process's
// requests freed by leaving the hour meanwhile: App Store Connect's count
// only grows with each request it takes in, so that request came first. With
// every answer in, what is left is then exact, in whatever order they came.
// A header that doesn't read as both numbers is ignored.
//
// Walks that read app after app (Crashes, Submissions, Home's per-app checks,
// the live refresh) ask `ASCService::walkTurn` before each app's requests and
// stop while it says no. The screen in front goes first: its own first read
// (a `foreground` walk: Submissions' versions, Home's checks on a visit)
// never takes the allowance below `reserveOf` the limit, which stays for what
// the user asks (a reply, an invite, a screen's first list; these never ask
// and are never held back here). A `backfill` walk (another screen's reading
// of older data, the hourly checks) stops earlier: it leaves the reserve and
// `foregroundRoomOf` the limit besides, so the first read of the screen opened
// next still fits. A 429 still holds every request of the account
// (RateLimitWaits).
//
// Account-scoped as the asked waits are: kept under the root of the token's
// lease, so a count is never used for another account or for the same key
// after its credentials were replaced or cleared (the lease revoked;
// `forget` drops it at once). Kept in memory only. Any thread.
class RequestAllowance {
public:
    static RequestAllowance &shared();

    // The limit assumed while no answer of the key said one.
    static constexpr int assumedHourLimit = 3600;
    static constexpr qint64 hourSeconds = 3600;
    // What walks leave for the user: a quarter of the hour's limit.
    static constexpr int reserveOf(int limit) { return (limit + 3) / 4; }
    // What backfill walks leave above the reserve for the first read of the
    // screen in front: another quarter (900 of 3,600, a read of every app's
    // versions and Home's checks of a few hundred apps).
    static constexpr int foregroundRoomOf(int limit) { return (limit + 3) / 4; }

    // Who a walk reads for: the screen in front's own first read, or a
    // backfill that yields to it (the default).
    enum class Priority { backfill, foreground };
    // What a walk of `priority` leaves of the hour's `limit`.
    static constexpr int marginOf(int limit, Priority priority) {
        return reserveOf(limit) + (priority == Priority::backfill ? foregroundRoomOf(limit) : 0);
    }

    // Whether a walk may send its next app's requests now without taking the
    // allowance below its margin (marginOf). When it may not, `from` says when
    // it may (up to the whole minute): when enough of the requests counted
    // leave the rolling hour, or, for what only a header said, an hour after
    // that header came.
    struct WalkTurn {
        bool mayGo = true;
        QDateTime from;   // set when it may not go
        int left = 0;     // requests left in the hour, as counted
        int limit = 0;    // the hour's limit, as told or assumed
        explicit operator bool() const { return mayGo; }
    };

    // `cost`: the requests the walk's next step sends (1 when it can't say).
    WalkTurn walkTurn(const QUrl &service, const QString &account, const AccountLease &lease, const QDateTime &now,
                      int cost = 1, Priority priority = Priority::backfill) const;

    // Where the key stands at `now` (left and limit of walkTurn).
    struct Standing {
        int left = assumedHourLimit;
        int limit = assumedHourLimit;
    };
    Standing standing(const QUrl &service, const QString &account, const AccountLease &lease, const QDateTime &now) const;

    // What a paused walk says: "Read 84 of 230 apps. The other 146 are read
    // from 02:05, so that App Store Connect stays open for your other screens."
    static QString pausedText(int read, int total, const QDateTime &from, const QDateTime &now, const QTimeZone &zone);

    // ---- Counting (ASCService's send path) ---------------------------------------------

    // A request of the account was sent at `at`; returns its number, for noteAnswer.
    quint64 noteSent(const QUrl &service, const QString &account, const AccountLease &lease, const QDateTime &at);
    // Request `sent` ended: its answer carried this X-Rate-Limit value (empty:
    // none, or no answer). Every request noted sent is noted so once.
    void noteAnswer(const QUrl &service, const QString &account, const AccountLease &lease, quint64 sent,
                    const QByteArray &header, const QDateTime &at);
    // The limit and remainder of an X-Rate-Limit value; nothing when it
    // doesn't hold both as whole numbers, the remainder within the limit.
    struct Told {
        int limit = 0;
        int remaining = 0;
    };
    static std::optional<Told> parseHeader(const QByteArray &header);

    // The counts of `account` (at every address) go: its credentials were replaced or cleared.
    void forget(const QString &account);
    // Every count goes (tests).
    void forgetAll();

private:
    RequestAllowance() = default;

    struct Sent {
        quint64 number;
        QDateTime at;
        bool answered = false;
        QList<quint64> underWay;   // the key's requests not answered when it went out
        std::optional<int> used;   // the requests its answer told used in the hour (limit less remainder)
        QDateTime answeredAt;
    };
    struct Key {
        QUrl service;
        QString account;
        AccountLease lease;   // a root lease; may be empty
        std::deque<Sent> sent;   // oldest first; the last two hours
        std::optional<Told> told;
        quint64 toldFor = 0;     // the request whose answer told it
        quint64 toldLastSent = 0;   // the last request sent when it came: any later one isn't counted in it
        QSet<quint64> toldPending;   // requests sent up to then that may not be counted in it
        QDateTime toldAt;
        int lastLimit = 0;       // the limit last told, however long ago
        bool isOf(const QUrl &address, const QString &accountID, const AccountLease &root) const {
            return service == address && account == accountID && lease.isSameAs(root);
        }
    };
    const Key *find(const QUrl &address, const QString &account, const AccountLease &root) const;
    Key &findOrAdd(const QUrl &address, const QString &account, const AccountLease &root);
    static int limitOf(const Key &key);
    static int leftAt(const Key &key, const QDateTime &at);
    static bool countedInTold(const Key &key, const Sent &sent);

    mutable QMutex m_mutex;
    QList<Key> m_keys;
    quint64 m_nextNumber = 1;
};
