/*
 * Keeps revocation as a flag in shared state, with links from a derived lease up to the ones it
 * came from. Revoking sets one flag; descendants notice when they next ask, since the check climbs
 * the links.
 */
#include "platform/AccountLease.h"

#include <atomic>

struct AccountLease::State {
    std::atomic<bool> revoked{false};
    // Narrowed from these: revoked with any of them.
    std::shared_ptr<const State> parent;
    std::shared_ptr<const State> otherParent;

    bool isRevoked() const {
        if (revoked.load(std::memory_order_acquire)) return true;
        return (parent && parent->isRevoked()) || (otherParent && otherParent->isRevoked());
    }
};

AccountLease AccountLease::issue() {
    AccountLease lease;
    lease.m_state = std::make_shared<State>();
    return lease;
}

bool AccountLease::isRevoked() const { return m_state && m_state->isRevoked(); }

void AccountLease::revoke() const {
    if (m_state) m_state->revoked.store(true, std::memory_order_release);
}

AccountLease AccountLease::narrowed() const {
    AccountLease lease = issue();
    // For an empty lease this parent is null, so the new lease depends on itself alone.
    lease.m_state->parent = m_state;
    return lease;
}

AccountLease AccountLease::joined(const AccountLease &other) const {
    AccountLease lease = narrowed();
    lease.m_state->otherParent = other.m_state;
    return lease;
}

AccountLease AccountLease::root() const {
    AccountLease lease;
    if (!m_state) return lease;
    // Only the first parent is followed: the root of a.joined(b) is a's root.
    std::shared_ptr<const State> top = m_state;
    while (top->parent) top = top->parent;
    lease.m_state = std::const_pointer_cast<State>(top);
    return lease;
}
