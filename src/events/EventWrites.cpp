#include "events/EventWrites.h"

#include <QJsonArray>
#include <QPointer>

#include <map>
#include <memory>

namespace EventWrites {

namespace {
// The screen takes up a write the watch found: its own read shows it and says so.
QCoro::Task<> takeUp(Reader read, bool timedOut, Say say, std::shared_ptr<ReadBack> last, std::function<void()> madeLater) {
    if (last->held != Held::made) *last = co_await read(timedOut);
    if (last->held != Held::made) co_return;
    say(last->line);
    if (madeLater) madeLater();
}
}

QCoro::Task<Held> settle(Reader read, bool timedOut, Say say, std::function<bool()> alive, Unsettled &unsettled, QString key,
                         std::optional<QSet<QString>> before, Watched watched) {
    // Listed until found made: a screen gone meanwhile leaves it to be read first.
    unsettled.add(key, std::move(before), watched.item, watched.attempt.isEmpty() ? unsettled.keys.watch(key).attempt : watched.attempt,
                  watched.what.isEmpty() ? whatOf(unsettled.keys.detail(key)) : watched.what,
                  watched.appID.isEmpty() ? appOf(unsettled.keys.detail(key)) : watched.appID);
    const QString account = unsettled.keys.account();
    // Guarded from the start: the screen may go while it settles.
    const QPointer<QObject> screen(watched.screen);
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
    if (held == Held::made) {
        unsettled.remove(key);
        if (alive()) say(last.line);
        co_return held;
    }
    // Not shown yet: watched, with the watch's own read or, while the screen lives, the screen's.
    auto &writes = UnansweredWrite::Writes::instance();
    const auto watchLast = std::make_shared<ReadBack>();
    UnansweredWrite::Read watchRead = watched.read;
    if (!watchRead)
        watchRead = [read, screen, watchLast]() -> QCoro::Task<Held> {
            if (!screen) co_return Held::unread;
            *watchLast = co_await read(false);
            co_return watchLast->held;
        };
    writes.watch(account, key, watchRead);
    if (held == Held::notMade && alive()) say(UnansweredWrite::watchText(watched.what, writes.watchOf(account, key)));
    if (!screen) co_return held;   // none, or gone while it settled
    // Found or given up by the watch: said by the screen that lives then.
    takeUpWhenWatched(screen.data(), account, key, read, timedOut, say, watched.what, watched.madeLater, watchLast);
    co_return held;
}

void takeUpWhenWatched(QObject *screen, QString account, QString key, Reader read, bool timedOut, Say say, QString what,
                       std::function<void()> madeLater, std::shared_ptr<ReadBack> last) {
    if (!screen) return;
    if (!last) last = std::make_shared<ReadBack>();
    auto &writes = UnansweredWrite::Writes::instance();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&writes, &UnansweredWrite::Writes::changed, screen,
                                   [=](const QString &changedAccount, const QString &changedKey) {
                                       if (changedAccount != account || changedKey != key) return;
                                       const auto watch = UnansweredWrite::Writes::instance().watchOf(account, key);
                                       if (watch.pending()) return;
                                       QObject::disconnect(*connection);
                                       if (!watch.byWatch) return;
                                       if (watch.state == UnansweredWrite::Watch::State::ranOut) say(UnansweredWrite::watchText(what, watch));
                                       if (watch.state == UnansweredWrite::Watch::State::found) takeUp(read, timedOut, say, last, madeLater);
                                   });
}

QCoro::Task<Held> readThenSend(Reader read, Say say, std::function<QCoro::Task<>()> send, QString attempt, std::function<bool()> alive) {
    ReadBack last;
    const std::function<QCoro::Task<Held>()> reading = [&last, read]() -> QCoro::Task<Held> {
        last = co_await read(false);
        co_return last.held;
    };
    const std::optional<UnansweredWrite::Question> question = UnansweredWrite::resendQuestion(attempt);
    const Held held = co_await UnansweredWrite::readThenSend(reading, send, question, alive);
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

void Unsettled::add(const QString &key, std::optional<QSet<QString>> listedBefore, const QString &item, const QString &attempt,
                    const QString &what, const QString &appID) {
    QJsonObject detail = UnansweredWrite::named(what, appID);
    if (listedBefore) {
        QStringList ids(listedBefore->cbegin(), listedBefore->cend());
        ids.sort();
        detail.insert(QStringLiteral("listedBefore"), QJsonArray::fromStringList(ids));
    }
    keys.add(key, item, attempt, detail);
}

std::optional<QSet<QString>> Unsettled::before(const QString &key) const {
    const QJsonValue listed = keys.detail(key).value(QStringLiteral("listedBefore"));
    if (!listed.isArray()) return std::nullopt;
    QSet<QString> ids;
    for (const QJsonValue &id : listed.toArray()) ids.insert(id.toString());
    return ids;
}

Unsettled &unsettledOf(const QUrl &service, const QString &accountID) {
    const QString account = UnansweredWrite::accountOf(service, accountID);
    return sets().try_emplace(account, Unsettled{UnansweredWrite::Unsettled(account)}).first->second;
}

void forgetUnsettled() {
    sets().clear();
    UnansweredWrite::Writes::instance().forgetAll();
}


QString notSentText(const QString &whether) {
    return QStringLiteral("Nothing was sent: App Store Connect couldn't be read to see whether ") + whether + QLatin1Char('.');
}

}
