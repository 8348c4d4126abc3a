#include "platform/AccountLease.h"

#include <atomic>

struct AccountLease::State {
    std::atomic<bool> revoked{false};
    std::shared_ptr<const State> parent;   // narrowed from it: revoked with it

    bool isRevoked() const {
        for (const State *state = this; state; state = state->parent.get()) {
            if (state->revoked.load(std::memory_order_acquire)) return true;
        }
        return false;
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
    lease.m_state->parent = m_state;
    return lease;
}

AccountLease AccountLease::root() const {
    AccountLease lease;
    if (!m_state) return lease;
    std::shared_ptr<const State> top = m_state;
    while (top->parent) top = top->parent;
    lease.m_state = std::const_pointer_cast<State>(top);
    return lease;
}
