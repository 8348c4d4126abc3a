#include "events/EventWrites.h"

#include <QJsonArray>
#include <QPointer>

#include <map>
#include <memory>

namespace EventWrites {

namespace {
const QString answerField = QStringLiteral("answer");
const QString listedField = QStringLiteral("listedBefore");

// The screen takes up a write the watch found: its own read shows it and says so.
QCoro::Task<> takeUp(Reader read, QString noAnswer, Say say, std::shared_ptr<ReadBack> last, std::function<void()> madeLater) {
    if (last->held != Held::made) *last = co_await read(noAnswer);
    if (last->held != Held::made) co_return;
    say(last->line);
    if (madeLater) madeLater();
}
}   // namespace

QJsonObject Named::detail() const {
    QJsonObject detail = UnansweredWrite::named(what, appID);
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) detail.insert(it.key(), it.value());
    return detail;
}

QString eventText(const QString &referenceName, const QString &appName) {
    const QString event = QStringLiteral("the event \u201c") + referenceName + QStringLiteral("\u201d");
    return appName.isEmpty() ? event : event + QStringLiteral(" in ") + appName;
}

QString localeText(const QString &locale, const QString &referenceName, const QString &appName) {
    return QStringLiteral("the locale ") + locale + QStringLiteral(" of ") + eventText(referenceName, appName);
}

QJsonObject listedBefore(const std::optional<QSet<QString>> &ids) {
    if (!ids) return {};
    QStringList sorted(ids->cbegin(), ids->cend());
    sorted.sort();
    return {{listedField, QJsonArray::fromStringList(sorted)}};
}

QString mayHaveText(const QString &change, const QString &noAnswer) { return change + QStringLiteral(": ") + noAnswer + QLatin1Char('.'); }

QString listedText(const QString &subject, const QString &done, bool made, bool listed, const QString &noAnswer) {
    const QString what = subject + (made ? QStringLiteral(" was ") : QStringLiteral(" wasn't ")) + done;
    const QString evidence = listed ? (made ? QStringLiteral("it is listed now") : QStringLiteral("it is still listed"))
                                    : (made ? QStringLiteral("it isn't listed now") : QStringLiteral("it isn't listed"));
    // Not made: after every read that looked for it.
    return readBackText(what, made, made ? evidence : UnansweredWrite::afterReadsText(evidence), noAnswer);
}

QCoro::Task<Held> settle(Reader read, ASCError failure, Say say, std::function<bool()> alive, Unsettled &unsettled, Named named,
                         Watched watched) {
    // Listed until found made: a screen gone meanwhile leaves it to be read first.
    unsettled.add(named, failure);
    const QString account = unsettled.keys.account();
    const QString noAnswer = UnansweredWrite::noAnswerText(failure);
    // Guarded from the start: the screen may go while it settles.
    const QPointer<QObject> screen(watched.screen);
    ReadBack last;
    const std::function<QCoro::Task<Held>()> reading = [&last, read, noAnswer]() -> QCoro::Task<Held> {
        last = co_await read(noAnswer);
        co_return last.held;
    };
    // A read that failed keeps its failure on the line until the next read.
    const std::function<void(std::chrono::milliseconds)> notYet = [&last, &failure, say](std::chrono::milliseconds wait) {
        if (last.held == Held::notMade) say(UnansweredWrite::notThereYetText(last.notYetWhat, last.notYetEvidence, failure, wait));
    };
    const Held held = co_await UnansweredWrite::settle(reading, notYet, alive);
    if (held == Held::made) {
        unsettled.remove(named.key);
        if (alive()) say(last.line);
        co_return held;
    }
    // Not shown yet: watched, with the watch's own read or, while the screen lives, the screen's.
    auto &writes = UnansweredWrite::Writes::instance();
    const auto watchLast = std::make_shared<ReadBack>();
    UnansweredWrite::Read watchRead = watched.read;
    if (!watchRead)
        watchRead = [read, screen, watchLast, noAnswer]() -> QCoro::Task<Held> {
            if (!screen) co_return Held::unread;
            *watchLast = co_await read(noAnswer);
            co_return watchLast->held;
        };
    writes.watch(account, named.key, watchRead);
    if (held == Held::notMade && alive()) say(UnansweredWrite::watchText(named.what, writes.watchOf(account, named.key), failure));
    if (!screen) co_return held;   // none, or gone while it settled
    // Found or given up by the watch: said by the screen that lives then.
    takeUpWhenWatched(screen.data(), account, named.key, read, noAnswer, say, named.what, watched.madeLater, watchLast);
    co_return held;
}

void handOver(Unsettled &unsettled, const Named &named, const std::optional<ASCError> &failure, UnansweredWrite::Read read) {
    auto &writes = UnansweredWrite::Writes::instance();
    const QString account = unsettled.keys.account();
    if (failure && failure->outcomeUnknown()) unsettled.add(named, *failure);
    const UnansweredWrite::Watch watch = writes.watchOf(account, named.key);
    // Left unread by the client once its service went: read after all, as one the screen handed on.
    if (watch.state == UnansweredWrite::Watch::State::ranOut && watch.left) writes.unanswered(account, named.key);
    if (read) writes.watch(account, named.key, std::move(read));
}

void takeUpWhenWatched(QObject *screen, QString account, QString key, Reader read, QString noAnswer, Say say, QString what,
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
                                       if (watch.state == UnansweredWrite::Watch::State::found) takeUp(read, noAnswer, say, last, madeLater);
                                   });
}

QCoro::Task<Held> readThenSend(Reader read, Say say, std::function<QCoro::Task<>()> send, Named named, const Unsettled &unsettled,
                               std::function<bool()> alive) {
    ReadBack last;
    const QString noAnswer = unsettled.noAnswer(named.key);
    // Said while it reads, and what the read showed while the question stands: never the write's own "…ing" words.
    const QString whether = QStringLiteral("your first attempt to ") + named.attempt + QStringLiteral(" arrived");
    const std::function<QCoro::Task<Held>()> reading = [&last, read, noAnswer, say, whether]() -> QCoro::Task<Held> {
        say(UnansweredWrite::readingText(whether));
        last = co_await read(noAnswer);
        if (last.held == Held::notMade) say(last.notYetWhat + QStringLiteral(": ") + last.notYetEvidence + QLatin1Char('.'));
        co_return last.held;
    };
    const std::optional<UnansweredWrite::Question> question = UnansweredWrite::resendQuestion(named.attempt, named.repeat);
    const Held held = co_await UnansweredWrite::readThenSend(reading, send, question, alive);
    if (held == Held::made) say(last.line);
    if (held == Held::declined) say(UnansweredWrite::notSentAgainText(named.attempt));
    co_return held;
}

QStringList foundByRead(const QString &account, const std::function<std::optional<bool>(const QString &key, const QJsonObject &detail)> &made) {
    // One still out, read back by the press that sent it or watched (whose screen takes it up when the watch finds it) is not this read's.
    return UnansweredWrite::foundByRead(account, [&made](const QString &key, const QJsonObject &detail) {
        return made(key, detail) == true ? whatOf(detail) : QString();
    });
}

namespace {
// Node-based: a set's reference outlives the sets added beside it.
std::map<QString, Unsettled> &sets() {
    static std::map<QString, Unsettled> all;
    return all;
}
}   // namespace

void Unsettled::add(const Named &named, const ASCError &failure) {
    QJsonObject detail = named.detail();
    detail.insert(answerField, UnansweredWrite::noAnswerText(failure));
    keys.add(named.key, named.item, named.attempt, detail);
}

std::optional<QSet<QString>> Unsettled::before(const QString &key) const {
    const QJsonValue listed = keys.detail(key).value(listedField);
    if (!listed.isArray()) return std::nullopt;
    QSet<QString> ids;
    for (const QJsonValue &id : listed.toArray()) ids.insert(id.toString());
    return ids;
}

QString Unsettled::noAnswer(const QString &key) const {
    const QString said = keys.detail(key).value(answerField).toString();
    return said.isEmpty() ? UnansweredWrite::noAnswerText() : said;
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

}   // namespace EventWrites
