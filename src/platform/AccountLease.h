#pragma once

#include <memory>

// The right to act for one account: what the credentials in use carry while
// they are in use. The holder of the credentials issues a lease with each
// set of credentials and revokes it the moment they change or are cleared;
// the clients refuse to start a request on a revoked lease, and records of
// the account are written only while it holds (AccountRecord). Work started
// for an account so ends at its next request or write, whatever it is.
//
// Copies share one state: revoking any copy revokes them all. A narrowed
// lease (a run of work that can also be dropped on its own) is revoked with
// the lease it came from, or by itself. An empty lease (credentials built
// without a holder, as tests do) is never revoked.
class AccountLease {
public:
    AccountLease() = default;
    // A new lease, in force until revoked.
    static AccountLease issue();

    bool isEmpty() const { return !m_state; }
    bool isRevoked() const;
    bool isLive() const { return !isRevoked(); }
    // Revokes this lease and every lease narrowed from it; an empty one stays empty.
    void revoke() const;
    // A lease revoked with this one, or on its own. Narrowing an empty lease gives a new one.
    AccountLease narrowed() const;
    // A lease revoked with this one or with `other` (work that needs both to hold).
    AccountLease joined(const AccountLease &other) const;
    // The lease this one was narrowed from, through every narrowing: the one
    // the credentials' holder issued (itself when not narrowed).
    AccountLease root() const;

    // The same lease (copies of one issue or narrowing); two empty leases are the same.
    bool isSameAs(const AccountLease &other) const { return m_state == other.m_state; }
    // An identity for keeping things per lease; null for an empty one.
    const void *identity() const { return m_state.get(); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};
