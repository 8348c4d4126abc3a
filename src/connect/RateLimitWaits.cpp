/*
 * Keeps two kinds of wait behind one mutex: short ones, entered by hold() and erased when their
 * Hold is released, and long asked ones, listed by service origin and account and mirrored into
 * the settings. A change is made under the lock, which is let go before storeAskedWaits() or
 * noteChange() runs, because both take the same non-recursive mutex themselves. Readers skip
 * entries whose lease was revoked rather than removing them, and hand back a copy of the end time.
 */
#include "connect/RateLimitWaits.h"

#include "connect/ConnectKeys.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLocale>
#include <QMutexLocker>
#include <QTimeZone>

#include <algorithm>
#include <iterator>

RateLimitWaits &RateLimitWaits::shared() {
    // Never destroyed: requests may still end their waits while the program exits.
    static RateLimitWaits *waits = [] {
        auto *made = new RateLimitWaits;
        // The first caller may be on a worker thread, whose event loop might never deliver the
        // queued call in noteChange(). Moving works here because the object still belongs to the
        // thread that just made it.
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
        // Numbers only go up, so a Hold's release can erase no entry but its own.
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
        // One revoked lease is enough to discount the wait; a wait with no leases counts. The
        // entry itself stays until its Hold goes.
        if (std::any_of(wait.leases.cbegin(), wait.leases.cend(), [](const AccountLease &lease) { return lease.isRevoked(); })) continue;
        if (!soonest || wait.until < *soonest) soonest = wait.until;
    }
    return soonest;
}

QUrl RateLimitWaits::origin(const QUrl &service) {
    // Stored and looked-up addresses both pass through here, so a plain comparison matches two
    // requests to different paths of one service.
    return service.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

void RateLimitWaits::rememberAskedWait(const QUrl &service, const QString &account, const AccountLease &lease, const QDateTime &until) {
    if (lease.isEmpty()) return;
    // The account's: a run of work dropped meanwhile (a narrowed lease revoked) was still told for the account.
    const AccountLease root = lease.root();
    if (root.isRevoked()) return;
    const QUrl address = origin(service);
    {
        QMutexLocker lock(&m_mutex);
        // What no longer counts goes: an account replaced, or a wait over before this one was asked.
        m_asked.removeIf([&](const AskedWait &asked) {
            // With a wait until 18:00 on the list, a new one until 18:30 removes it and is
            // appended below. With one until 19:00 the entry stays, `later` becomes true and the
            // 18:30 end is not added.
            return asked.isGone() || (asked.service == address && asked.isOf(account, root) && asked.until <= until);
        });
        const bool later = std::any_of(m_asked.cbegin(), m_asked.cend(), [&](const AskedWait &asked) {
            return asked.service == address && asked.isOf(account, root);
        });
        if (!later) m_asked.append(AskedWait{address, account, root, until});
    }
    storeAskedWaits();
    noteChange();
}

std::optional<QDateTime> RateLimitWaits::askedWaitEnd(const QUrl &service, const QString &account, const AccountLease &lease,
                                                      const QDateTime &now) const {
    if (lease.isEmpty()) return std::nullopt;
    const AccountLease root = lease.root();
    const QUrl address = origin(service);
    QMutexLocker lock(&m_mutex);
    std::optional<QDateTime> latest;
    for (const AskedWait &asked : m_asked) {
        // A wait ending exactly at `now` is over. It is passed over here and stays on the list
        // until a later change removes it.
        if (asked.service != address || asked.isGone() || !asked.isOf(account, root) || asked.until <= now) continue;
        if (!latest || asked.until > *latest) latest = asked.until;
    }
    return latest;
}

std::optional<QDateTime> RateLimitWaits::askedWaitEnd(const QDateTime &now) const {
    QMutexLocker lock(&m_mutex);
    std::optional<QDateTime> latest;
    for (const AskedWait &asked : m_asked) {
        if (asked.isGone() || asked.until <= now) continue;
        if (!latest || asked.until > *latest) latest = asked.until;
    }
    return latest;
}

void RateLimitWaits::forgetAskedWaits(const QString &account) {
    // Waits remembered without an account ID all carry the empty string, so an empty argument
    // would drop those of unrelated accounts.
    if (account.isEmpty()) return;
    {
        QMutexLocker lock(&m_mutex);
        // When nothing matched, the settings aren't rewritten and no change is announced.
        if (m_asked.removeIf([&](const AskedWait &asked) { return asked.account == account; }) == 0) return;
    }
    storeAskedWaits();
    noteChange();
}

void RateLimitWaits::keepIn(Defaults *defaults, const QDateTime &now) {
    QList<AskedWait> stored;
    if (defaults) {
        const QDateTime latest = now.addSecs(longestStoredWait);
        const QJsonObject services = defaults->objectValue(ConnectKeys::askedWaits);
        for (auto service = services.begin(); service != services.end(); ++service) {
            const QUrl address(service.key(), QUrl::StrictMode);
            // Lookups compare against origin(), so a stored address with a path, query or login
            // could never match a request.
            if (!address.isValid() || address.host().isEmpty() || origin(address) != address) continue;
            const QJsonObject accounts = service.value().toObject();
            for (auto account = accounts.begin(); account != accounts.end(); ++account) {
                const auto until = Defaults::dateFromText(account.value().toString());
                // The upper bound is inclusive: an end exactly longestStoredWait after `now` is
                // kept, one a second later is dropped.
                if (account.key().isEmpty() || !until || *until <= now || *until > latest) continue;
                stored.append(AskedWait{address, account.key(), {}, *until});
            }
        }
    }
    {
        QMutexLocker lock(&m_mutex);
        // Store and list change under one lock, so a list gathered for the former settings is
        // never written into the new ones.
        m_store = defaults;
        m_asked = std::move(stored);
    }
    // What wasn't taken goes from the settings.
    storeAskedWaits();
    noteChange();
}

// Copies what is to be written while holding the lock and writes after letting it go, so no
// settings code runs under the mutex.
void RateLimitWaits::storeAskedWaits() {
    QPointer<Defaults> defaults;
    std::map<std::pair<QString, QString>, QDateTime> ends;   // by address and account, the latest
    {
        QMutexLocker lock(&m_mutex);
        defaults = m_store;
        if (!defaults) return;
        for (const AskedWait &asked : m_asked) {
            if (asked.account.isEmpty() || asked.isGone()) continue;
            QDateTime &end = ends[{asked.service.toString(), asked.account}];
            // A pair seen for the first time gets an invalid date from the map, which any end
            // replaces.
            if (!end.isValid() || asked.until > end) end = asked.until;
        }
    }
    // One pass over the addresses in order, each address's accounts gathered
    // before they go in: copying an address's accounts for each account added
    // made a settings file of many accounts take a minute to read back.
    QJsonObject services;
    QJsonObject accounts;
    for (auto it = ends.cbegin(); it != ends.cend(); ++it) {
        accounts.insert(it->first.second, Defaults::dateText(it->second));
        const auto next = std::next(it);
        // The map sorts by address first, so an address's accounts are adjacent. For (A,x), (A,y),
        // (B,z), A goes in after y and B after z.
        if (next == ends.cend() || next->first.first != it->first.first) {
            services.insert(it->first.first, accounts);
            accounts = QJsonObject();
        }
    }
    if (services.isEmpty()) defaults->remove(ConnectKeys::askedWaits);
    else defaults->setValue(ConnectKeys::askedWaits, services);
}

QString RateLimitWaits::untilText(const QDateTime &until, const QDateTime &now, const QTimeZone &zone) {
    const QDateTime local = until.toTimeZone(zone);
    const QString time = local.time().toString(QStringLiteral("HH:mm"));
    // Calendar days in `zone`, not spans of 24 hours: at 23:50 an end 25 minutes later reads
    // "00:15 tomorrow".
    const qint64 days = now.toTimeZone(zone).date().daysTo(local.date());
    if (days == 0) return time;
    if (days == 1) return time + QStringLiteral(" tomorrow");
    return time + QStringLiteral(" on ") + QLocale::c().toString(local.date(), QStringLiteral("d MMM"));
}

void RateLimitWaits::noteChange() {
    {
        QMutexLocker lock(&m_mutex);
        // A call already queued will announce this change too, so a burst of changes emits once.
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
                // Cleared before the signal goes out, so a change made by a receiver queues
                // another emission instead of being lost.
                m_changeQueued = false;
            }
            Q_EMIT changed();
        },
        Qt::QueuedConnection);
}

RateLimitWaits::Hold &RateLimitWaits::Hold::operator=(Hold &&other) noexcept {
    if (this != &other) {
        // The wait held so far must end first; once its number is overwritten nothing could erase
        // it.
        release();
        m_waits = std::exchange(other.m_waits, nullptr);
        m_id = other.m_id;
    }
    return *this;
}

void RateLimitWaits::Hold::release() {
    // Emptying the pointer first makes a second release, or the destructor of a moved-from Hold,
    // do nothing.
    auto *waits = std::exchange(m_waits, nullptr);
    if (!waits) return;
    {
        QMutexLocker lock(&waits->m_mutex);
        waits->m_waits.erase(m_id);
    }
    waits->noteChange();
}
