#include "connect/RateLimitWaits.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <algorithm>

RateLimitWaits &RateLimitWaits::shared() {
    // Never destroyed: requests may still end their waits while the program exits.
    static RateLimitWaits *waits = [] {
        auto *made = new RateLimitWaits;
        if (auto *app = QCoreApplication::instance()) made->moveToThread(app->thread());
        return made;
    }();
    return *waits;
}

RateLimitWaits::RateLimitWaits(QObject *parent) : QObject(parent) {}

RateLimitWaits::Hold RateLimitWaits::hold(QDateTime until, QList<AccountLease> leases) {
    quint64 id = 0;
    {
        QMutexLocker lock(&m_mutex);
        id = m_nextId++;
        m_waits.emplace(id, Wait{std::move(until), std::move(leases)});
    }
    noteChange();
    return Hold(this, id);
}

std::optional<QDateTime> RateLimitWaits::nextEnd() const {
    QMutexLocker lock(&m_mutex);
    std::optional<QDateTime> soonest;
    for (const auto &[id, wait] : m_waits) {
        if (std::any_of(wait.leases.cbegin(), wait.leases.cend(), [](const AccountLease &lease) { return lease.isRevoked(); })) continue;
        if (!soonest || wait.until < *soonest) soonest = wait.until;
    }
    return soonest;
}

void RateLimitWaits::noteChange() {
    {
        QMutexLocker lock(&m_mutex);
        if (m_changeQueued) return;
        m_changeQueued = true;
    }
    // Queued, also on the object's own thread: a hold ends inside a request's unwinding,
    // where nothing of the receivers should run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                QMutexLocker lock(&m_mutex);
                m_changeQueued = false;
            }
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

RateLimitWaits::Hold &RateLimitWaits::Hold::operator=(Hold &&other) noexcept {
    if (this != &other) {
        release();
        m_waits = std::exchange(other.m_waits, nullptr);
        m_id = other.m_id;
    }
    return *this;
}

void RateLimitWaits::Hold::release() {
    auto *waits = std::exchange(m_waits, nullptr);
    if (!waits) return;
    {
        QMutexLocker lock(&waits->m_mutex);
        waits->m_waits.erase(m_id);
    }
    waits->noteChange();
}
