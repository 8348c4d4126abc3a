#pragma once

#include "platform/AccountLease.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QUrl>

#include <map>
#include <optional>
#include <utility>

class QTimeZone;

// The waits the app is in because App Store Connect answered 429 ("too many
// requests"), process-wide, so the main window can say that it is waiting and
// for how long. Each request that waits before sending again holds a `Hold`
// for as long as it waits (ASCService::sendWithinRateLimit); the hold ends the
// wait when it goes, whether the request is then sent again, cancelled or
// thrown. A wait whose credentials were replaced or removed (a lease of it
// revoked) no longer counts: nothing is sent again after it.
//
// A wait longer than a request waits out (an hour, say) is remembered for the
// account it was asked of until it ends (`rememberAskedWait`): no request of
// that account goes to that service before then, whichever screen makes it
// (ASCService refuses it before sending). It is forgotten once the account's
// lease is revoked: replaced or cleared credentials start without it.
//
// Holds may be taken and dropped on any thread; `changed` is emitted on the
// thread of the application object, once for a run of changes.
class RateLimitWaits : public QObject {
    Q_OBJECT
public:
    static RateLimitWaits &shared();

    class Hold {
    public:
        Hold() = default;
        Hold(Hold &&other) noexcept : m_waits(std::exchange(other.m_waits, nullptr)), m_id(other.m_id) {}
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() { release(); }

    private:
        friend class RateLimitWaits;
        Hold(RateLimitWaits *waits, quint64 id) : m_waits(waits), m_id(id) {}
        void release();
        RateLimitWaits *m_waits = nullptr;
        quint64 m_id = 0;
    };

    // Notes a wait that ends at `until`, for a request sent with `leases`.
    [[nodiscard]] Hold hold(QDateTime until, QList<AccountLease> leases);

    // The soonest end of the waits under way whose leases all still hold;
    // nothing when no request waits.
    std::optional<QDateTime> nextEnd() const;
    bool isWaiting() const { return nextEnd().has_value(); }

    // App Store Connect at `service` (its address; only the scheme, host and
    // port count) asked the account of `lease` (its root: every narrowing of
    // it is the same account) to send nothing before `until`. A later end
    // replaces an earlier one. An empty lease is no account: nothing is kept.
    void rememberAskedWait(const QUrl &service, const AccountLease &lease, const QDateTime &until);
    // The end of the wait asked of the account of `lease` at `service`, when
    // it lies after `now` and the account's lease still holds.
    std::optional<QDateTime> askedWaitEnd(const QUrl &service, const AccountLease &lease, const QDateTime &now) const;
    // The latest end after `now` of the waits asked of accounts still in use.
    std::optional<QDateTime> askedWaitEnd(const QDateTime &now) const;
    // How a person reads the end of an asked wait from `now` in `zone`:
    // "18:04", "00:15 tomorrow", "09:30 on 17 Dec".
    static QString untilText(const QDateTime &until, const QDateTime &now, const QTimeZone &zone);

Q_SIGNALS:
    void changed();

private:
    explicit RateLimitWaits(QObject *parent = nullptr);
    void noteChange();

    struct Wait {
        QDateTime until;
        QList<AccountLease> leases;
    };
    struct AskedWait {
        QUrl service;
        AccountLease account;   // a root lease
        QDateTime until;
    };
    mutable QMutex m_mutex;
    std::map<quint64, Wait> m_waits;
    QList<AskedWait> m_asked;
    quint64 m_nextId = 1;
    bool m_changeQueued = false;
};
