#include "events/EventWrites.h"

namespace EventWrites {

QCoro::Task<Held> settle(Reader read, bool timedOut, Say say, std::function<bool()> alive) {
    ReadBack last;
    const std::function<QCoro::Task<Held>()> reading = [&last, read, timedOut]() -> QCoro::Task<Held> {
        last = co_await read(timedOut);
        co_return last.held;
    };
    // A read that failed keeps its failure on the line until the next read.
    const std::function<void(std::chrono::milliseconds)> notYet = [&last, timedOut, say](std::chrono::milliseconds wait) {
        if (last.held == Held::notMade) say(UnansweredWrite::notThereYetText(last.notYetWhat, last.notYetEvidence, timedOut, wait));
    };
    const Held held = co_await UnansweredWrite::settle(reading, notYet, alive);
    if (held != Held::unread && alive()) say(last.line);
    co_return held;
}

QCoro::Task<Held> readThenSend(Reader read, Say say, std::function<QCoro::Task<>()> send) {
    ReadBack last;
    const std::function<QCoro::Task<Held>()> reading = [&last, read]() -> QCoro::Task<Held> {
        last = co_await read(false);
        co_return last.held;
    };
    const Held held = co_await UnansweredWrite::readThenSend(reading, send);
    if (held == Held::made) say(last.line);
    co_return held;
}

QString notSentText(const QString &whether) {
    return QStringLiteral("Nothing was sent: App Store Connect couldn't be read to see whether ") + whether + QLatin1Char('.');
}

}
