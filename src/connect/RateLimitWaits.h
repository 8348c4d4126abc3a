#pragma once

#include "platform/AccountLease.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <map>
#include <optional>
#include <utility>

class Defaults;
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
// Kept in the settings (`keepIn`), such a wait outlasts a restart: its end is
// stored by the service's address and the account's issuer and key IDs (never
// the key), and read back at the next start, where it holds every request of
// that account as before, whatever its lease, until it ends or that account's
// credentials are replaced or cleared (`forgetAskedWaits`).
//
// Holds may be taken and dropped on any thread; `changed` is emitted on the
// thread of the application object, once for a run of changes. The asked
// waits are remembered, forgotten and kept on the thread of the settings
// (the main thread, where the services live).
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
    // it is the same account) to send nothing before `until`. `account` names
    // it where it is kept (ASCCredentials::accountID). A later end replaces
    // an earlier one. An empty lease is no account: nothing is kept.
    void rememberAskedWait(const QUrl &service, const QString &account, const AccountLease &lease, const QDateTime &until);
    // The end of the wait asked of the account of `lease` at `service`, when
    // it lies after `now` and the account's lease still holds; or, read back
    // from the settings, of `account` under any lease.
    std::optional<QDateTime> askedWaitEnd(const QUrl &service, const QString &account, const AccountLease &lease,
                                          const QDateTime &now) const;
    // The latest end after `now` of the waits asked of accounts still in use.
    std::optional<QDateTime> askedWaitEnd(const QDateTime &now) const;
    // The waits asked of `account` (ASCCredentials::accountID), at every
    // address, go, from the settings too: its credentials were replaced or cleared.
    void forgetAskedWaits(const QString &account);

    // A wait read back from the settings that ends further than this after
    // the start is dropped, not obeyed. App Store Connect counts requests per
    // rolling hour, so what it asks to wait runs about an hour; a day leaves
    // ample room. A stored end further ahead than that came from a clock that
    // ran ahead when it was written, or an edited file: obeyed, it would hold
    // the account back for as long, across every restart.
    static constexpr qint64 longestStoredWait = 24 * 3600;   // seconds
    // From now on the asked waits are kept in `defaults` (ConnectKeys::askedWaits;
    // none: in memory only): those remembered so far are let go, and those
    // stored there are taken, but for one that isn't a date, one over at `now`
    // and one ending more than longestStoredWait after it, which are dropped
    // from the settings.
    void keepIn(Defaults *defaults, const QDateTime &now);
    // The service a wait (or a request allowance) is kept for: its scheme, host and
    // port, whatever path, query or login the address holds.
    static QUrl origin(const QUrl &service);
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
        QString account;       // ASCCredentials::accountID; may be empty (not kept in the settings)
        AccountLease lease;    // a root lease; empty for a wait read back from the settings
        QDateTime until;
        // Its lease was revoked: it no longer counts.
        bool isGone() const { return lease.isRevoked(); }
        // A wait of that account: the same lease, or, read back, the same account ID.
        bool isOf(const QString &accountID, const AccountLease &root) const {
            return lease.isEmpty() ? !accountID.isEmpty() && account == accountID : lease.isSameAs(root);
        }
    };
    // Writes the asked waits that count into the settings kept in, if any.
    void storeAskedWaits();

    mutable QMutex m_mutex;
    std::map<quint64, Wait> m_waits;
    QList<AskedWait> m_asked;
    QPointer<Defaults> m_store;
    quint64 m_nextId = 1;
    bool m_changeQueued = false;
};
