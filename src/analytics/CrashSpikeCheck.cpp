/*
 * Finds builds whose crash total jumped since the last check and announces them in one
 * notification. A check loads the stored totals, compares each build against that snapshot, and
 * writes the merged totals back before it contacts the notifier. A spike is therefore reported
 * against an old total once, even if the notification is never posted.
 */
#include "analytics/CrashSpikeCheck.h"

#include "analytics/AnalyticsKeys.h"
#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "platform/CountText.h"

#include <QJsonObject>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace CrashSpikeCheck {

namespace {
// Totals are kept as JSON numbers, exact up to here.
constexpr qint64 storedLimit = 9000000000000000;
}

bool isSpike(qint64 previous, qint64 total) {
    if (previous < 0) return false;
    // With previous at least 0 and total not below it, the subtraction can't overflow.
    if (total < previous || total - previous < 5) return false;
    // Zero is tested first to avoid dividing by it: 0 → 5 is a spike, 10 → 15 is (1.5), 100 → 140
    // isn't (1.4).
    return previous == 0 || double(total) / double(previous) >= 1.5;
}

QString spikeLine(const BuildTotal &build, qint64 previous) {
    return build.appName + QLatin1Char(' ') + build.displayVersion + QStringLiteral(": ") + CountText::of(previous) +
           QStringLiteral(" → ") + CountText::of(build.total);
}

Notification notificationFor(const QStringList &lines) {
    Notification notification;
    notification.identifier = QStringLiteral("crash-spike-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    notification.title = lines.size() == 1 ? QStringLiteral("Crash spike detected")
                                           : CountText::of(lines.size()) + QStringLiteral(" crash spikes detected");
    // The title counts every spike, the body shows the first three: five lines give "5 crash
    // spikes detected" and three entries.
    notification.body = lines.mid(0, 3).join(QStringLiteral(" · "));
    return notification;
}

QHash<QString, qint64> storedTotals(Defaults &defaults) {
    QHash<QString, qint64> totals;
    const QJsonValue stored = defaults.value(AnalyticsKeys::crashesLastSeen);
    if (!stored.isObject()) return totals;
    const QJsonObject object = stored.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const double value = it.value().toDouble(std::nan(""));
        // One bad entry discards the whole set, so every build then counts as never seen and none
        // spikes.
        if (!it.value().isDouble() || value != std::trunc(value) || std::abs(value) > 9.0e15) return {};
        totals.insert(it.key(), qint64(value));
    }
    return totals;
}

QCoro::Task<QStringList> run(QList<BuildTotal> builds, AccountRecord::Owner owner, Defaults *defaults, Notifier *notifier) {
    Defaults &store = defaults ? *defaults : Defaults::shared();
    const QHash<QString, qint64> previous = storedTotals(store);

    QJsonObject next;
    for (auto it = previous.begin(); it != previous.end(); ++it) next.insert(it.key(), double(it.value()));
    QStringList lines;
    for (const auto &build : builds) {
        const qint64 before = previous.value(build.buildID, -1);
        // Clamped to the range storedTotals accepts; a larger figure would make the next check
        // drop all totals.
        next.insert(build.buildID, double(std::clamp<qint64>(build.total, -storedLimit, storedLimit)));
        if (isSpike(before, build.total)) lines.append(spikeLine(build, before));
    }
    // Totals of an account no longer in use are no record of the one in use.
    if (!AccountRecord::whileHeld(owner, [&] { store.setValue(AnalyticsKeys::crashesLastSeen, next); })) co_return {};
    if (lines.isEmpty()) co_return lines;

    QPointer<Notifier> target(notifier ? notifier : &Notifier::shared());
    co_await target->requestAuthorization();
    // The notifier may be destroyed or the lease revoked during the wait; the lines are still
    // returned.
    if (!target || owner.lease.isRevoked()) co_return lines;
    const Notification notification = notificationFor(lines);
    co_await target->post(notification.identifier, notification.title, notification.body);
    co_return lines;
}

}
