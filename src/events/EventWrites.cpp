#include "events/EventWrites.h"

#include <map>

namespace EventWrites {

QCoro::Task<Held> settle(Reader read, bool timedOut, Say say, std::function<bool()> alive, Unsettled &unsettled, QString key,
                         std::optional<QSet<QString>> before) {
    // Listed until found made: a screen gone meanwhile leaves it to be read first.
    unsettled.add(key, std::move(before));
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
    if (held == Held::made) unsettled.remove(key);
    if (held != Held::unread && alive()) say(last.line);
    co_return held;
}

QCoro::Task<Held> readThenSend(Reader read, Say say, std::function<QCoro::Task<>()> send, QString attempt) {
    ReadBack last;
    const std::function<QCoro::Task<Held>()> reading = [&last, read]() -> QCoro::Task<Held> {
        last = co_await read(false);
        co_return last.held;
    };
    const Held held = co_await UnansweredWrite::readThenSend(reading, send, UnansweredWrite::resendQuestion(attempt));
    if (held == Held::made) say(last.line);
    if (held == Held::declined) say(UnansweredWrite::notSentAgainText(attempt));
    co_return held;
}

namespace {
// Node-based: a set's reference outlives the sets added beside it.
std::map<QString, Unsettled> &sets() {
    static std::map<QString, Unsettled> all;
    return all;
}
}

Unsettled &unsettledOf(const QUrl &service, const QString &accountID) {
    const QString account = UnansweredWrite::accountOf(service, accountID);
    return sets().try_emplace(account, Unsettled{UnansweredWrite::Unsettled(account), {}}).first->second;
}

void forgetUnsettled() {
    sets().clear();
    UnansweredWrite::Writes::instance().forgetAll();
}

QString notSentText(const QString &whether) {
    return QStringLiteral("Nothing was sent: App Store Connect couldn't be read to see whether ") + whether + QLatin1Char('.');
}

}
