/*
 * Reads App Store Connect back after a write that got no answer, and words the lines a screen
 * shows meanwhile. The read count and the wait live in one process-wide Waits value, which
 * settle() copies as it starts and afterReadsText() consults when it is called.
 */
#include "ui/UnansweredWrite.h"

#include "connect/ASCService.h"

#include <qcoro/qcorotimer.h>

namespace UnansweredWrite {

namespace {
Waits &current() {
    static Waits waits;
    return waits;
}

// Rounds up to whole seconds, with a floor of one: 1500 ms gives "2 seconds", 0 ms "1 second".
QString secondsText(std::chrono::milliseconds wait) {
    const auto seconds = std::max<qint64>(1, (wait.count() + 999) / 1000);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}
}   // namespace

Waits waits() { return current(); }

void setWaits(Waits waits) {
    waits.reads = std::max(1, waits.reads);
    current() = waits;
}

// A found change is returned before alive() is asked, so it counts even if the screen has gone.
// notYet may be empty; alive may not.
QCoro::Task<Held> settle(std::function<QCoro::Task<Held>()> read, std::function<void(std::chrono::milliseconds)> notYet,
                         std::function<bool()> alive) {
    const Waits plan = current();
    bool failed = false;
    for (int attempt = 1;; ++attempt) {
        const Held held = co_await read();
        if (held == Held::made) co_return Held::made;
        // One failed read keeps the final answer at unread, even when later reads go through
        // without finding the change.
        if (held == Held::unread) failed = true;
        if (!alive()) co_return Held::unread;
        if (attempt >= plan.reads) break;
        if (notYet) notYet(plan.between);
        co_await QCoro::sleepFor(plan.between);
        if (!alive()) co_return Held::unread;
    }
    co_return failed ? Held::unread : Held::notMade;
}

QCoro::Task<Held> readThenSend(std::function<QCoro::Task<Held>()> read, std::function<QCoro::Task<>()> send) {
    const Held held = co_await read();
    if (held != Held::notMade) co_return held;
    co_await send();
    co_return Held::notMade;
}

QString waitingText(const QString &what) {
    return what + QStringLiteral("\u2026 App Store Connect may take up to ") + secondsText(ASCService::idleTimeout) +
           QStringLiteral(" to answer.");
}

QString notThereYetText(const QString &what, const QString &evidence, bool timedOut, std::chrono::milliseconds wait) {
    return what + QStringLiteral(": App Store Connect didn't answer") + (timedOut ? QStringLiteral(" in time") : QString()) +
           QStringLiteral(", and ") + evidence + QStringLiteral(". It may still be making the change; reading again in ") +
           secondsText(wait) + QLatin1Char('.');
}

QString afterReadsText(const QString &evidence) {
    const Waits plan = current();
    if (plan.reads <= 1) return evidence;
    // The waits lie between the reads, so the default four reads 5 seconds apart span 3 × 5 = 15
    // seconds.
    const auto span = plan.between * (plan.reads - 1);
    return evidence + QStringLiteral(" after %1 reads over ").arg(plan.reads) + secondsText(span);
}

}   // namespace UnansweredWrite
