#pragma once

#include "platform/AccountLease.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>

#include <map>
#include <optional>
#include <utility>

// The waits the app is in because App Store Connect answered 429 ("too many
// requests"), process-wide, so the main window can say that it is waiting and
// for how long. Each request that waits before sending again holds a `Hold`
// for as long as it waits (ASCService::sendWithinRateLimit); the hold ends the
// wait when it goes, whether the request is then sent again, cancelled or
// thrown. A wait whose credentials were replaced or removed (a lease of it
// revoked) no longer counts: nothing is sent again after it.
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

Q_SIGNALS:
    void changed();

private:
    explicit RateLimitWaits(QObject *parent = nullptr);
    void noteChange();

    struct Wait {
        QDateTime until;
        QList<AccountLease> leases;
    };
    mutable QMutex m_mutex;
    std::map<quint64, Wait> m_waits;
    quint64 m_nextId = 1;
    bool m_changeQueued = false;
};
