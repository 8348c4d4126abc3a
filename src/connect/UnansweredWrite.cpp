#include "connect/UnansweredWrite.h"

#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "platform/Clock.h"
#include "connect/WriteRecords.h"

#include <QSet>

#include <qcoro/qcorotimer.h>

namespace UnansweredWrite {

namespace {
Waits &current() {
    static Waits waits;
    return waits;
}

const Clock *&clockInUse() {
    static const Clock *clock = &Clock::system();
    return clock;
}
QDateTime now() { return clockInUse()->now(); }

Ask &asker() {
    static Ask ask;
    return ask;
}

QString secondsText(std::chrono::milliseconds wait) {
    const auto seconds = std::max<qint64>(1, (wait.count() + 999) / 1000);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

QString entryKey(const QString &account, const QString &key) { return account + u'\n' + key; }

// Not confirmed for longer than it is remembered: as if there had been none.
bool expired(const Watch &watch) {
    return watch.unconfirmed() && watch.since.isValid() &&
           watch.since.addSecs(std::chrono::duration_cast<std::chrono::seconds>(keptFor).count()) < now();
}
}   // namespace

Waits waits() { return current(); }

void setClock(const Clock *clock) { clockInUse() = clock ? clock : &Clock::system(); }
const Clock &clock() { return *clockInUse(); }

void setWaits(Waits waits) {
    waits.reads = std::max(1, waits.reads);
    waits.watchFirst = std::max(waits.watchFirst, std::chrono::milliseconds(1));
    waits.watchLongest = std::max(waits.watchLongest, waits.watchFirst);
    current() = waits;
}

QCoro::Task<Held> settle(Read read, std::function<void(std::chrono::milliseconds)> notYet, std::function<bool()> alive) {
    const Waits plan = current();
    bool failed = false;
    for (int attempt = 1;; ++attempt) {
        const Held held = co_await read();
        if (held == Held::made) co_return Held::made;
        if (held == Held::unread) failed = true;
        if (!alive()) co_return Held::unread;
        if (attempt >= plan.reads) break;
        if (notYet) notYet(plan.between);
        co_await QCoro::sleepFor(plan.between);
        if (!alive()) co_return Held::unread;
    }
    co_return failed ? Held::unread : Held::notMade;
}

QString accountOf(const QUrl &service, const QString &accountID) { return service.toString(QUrl::RemoveUserInfo) + u'\n' + accountID; }

Writes &Writes::instance() {
    static Writes writes;
    return writes;
}

Writes::Entry *Writes::entry(const QString &account, const QString &key) {
    const auto found = m_entries.find(entryKey(account, key));
    return found == m_entries.end() ? nullptr : &found.value();
}

Watch Writes::watchOf(const QString &account, const QString &key) const {
    const auto found = m_entries.constFind(entryKey(account, key));
    return found == m_entries.cend() || expired(found->watch) ? Watch{} : found->watch;
}

QJsonObject Writes::detailOf(const QString &account, const QString &key) const {
    const auto found = m_entries.constFind(entryKey(account, key));
    return found == m_entries.cend() ? QJsonObject() : found->detail;
}

void Writes::setDetail(const QString &account, const QString &key, const QJsonObject &detail) {
    Entry *held = entry(account, key);
    if (!held || held->detail == detail) return;
    held->detail = detail;
    store(account);
}

void Writes::store(const QString &account) const {
    QList<WriteRecords::Record> records;
    const QString prefix = account + u'\n';
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const Watch &watch = it->watch;
        if (!it.key().startsWith(prefix) || !watch.unconfirmed() || expired(watch)) continue;
        records.append({it.key().mid(prefix.size()), watch.item, watch.attempt, watch.since, watch.until, watch.lastRead, it->detail});
    }
    // The order of the file doesn't change with the hash's.
    std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.key < b.key; });
    if (!WriteRecords::save(account, records)) qWarning("Couldn't keep the record of writes App Store Connect never confirmed.");
}

QStringList Writes::load() {
    const WriteRecords::Loaded loaded = WriteRecords::load();
    for (const auto &account : loaded.accounts) {
        for (const auto &record : account.records) {
            const QString at = entryKey(account.account, record.key);
            if (m_entries.contains(at)) continue;   // this run's own is newer
            Watch watch{Watch::State::ranOut, record.item, record.since, record.until, record.lastRead, {}, false, record.attempt, true};
            if (expired(watch)) continue;
            m_entries.insert(at, Entry{watch, ++m_generation, record.detail});
            Q_EMIT changed(account.account, record.key);
        }
        store(account.account);   // without those remembered long enough
    }
    return loaded.damaged;
}

void Writes::forgetInMemory() {
    m_entries.clear();
    ++m_generation;
    Q_EMIT changed(QString(), QString());
}

QList<Watch> Writes::pendingWrites() const {
    QList<Watch> pending;
    for (const Entry &held : m_entries)
        if (held.watch.pending()) pending.append(held.watch);
    // Oldest first; those of the same moment by name.
    std::sort(pending.begin(), pending.end(),
              [](const Watch &a, const Watch &b) { return a.since != b.since ? a.since < b.since : a.attempt < b.attempt; });
    return pending;
}

void Writes::set(const QString &account, const QString &key, Watch::State state, bool byWatch) {
    Entry *held = entry(account, key);
    if (!held || held->watch.state == state) return;
    held->watch.state = state;
    held->watch.byWatch = byWatch;
    if (state == Watch::State::found) held->watch.foundAt = now();
    // Found or ran out: a watch of it still under way reads no more.
    if (state != Watch::State::watching) held->generation = ++m_generation;
    // Found: nothing to read first after a start; ran out: still not confirmed.
    store(account);
    Q_EMIT changed(account, key);
}

void Writes::unanswered(const QString &account, const QString &key, const QString &item, const QString &attempt, const QJsonObject &detail) {
    Entry &held = m_entries[entryKey(account, key)];
    const QDateTime now = UnansweredWrite::now();
    held.generation = ++m_generation;
    held.watch = Watch{Watch::State::settling, item, now, now.addMSecs(current().watchFor.count()), {}, {}, false, attempt, false};
    held.detail = detail;
    // On disk before any read: a quit or a crash while it settles leaves it to be read first.
    store(account);
    Q_EMIT changed(account, key);
}

void Writes::watch(const QString &account, const QString &key, Read read) {
    Entry *held = entry(account, key);
    if (!held || !held->watch.pending()) return;
    held->watch.state = Watch::State::watching;
    held->generation = ++m_generation;
    Q_EMIT changed(account, key);
    run(account, key, held->generation, std::move(read));
}

QCoro::Task<> Writes::run(QString account, QString key, quint64 generation, Read read) {
    // Anything since (found, sent again, forgotten) ends this watch.
    auto stale = [this, account, key, generation] {
        const Entry *held = entry(account, key);
        return !held || held->generation != generation;
    };
    auto wait = current().watchFirst;
    for (;;) {
        if (stale()) co_return;
        const qint64 left = now().msecsTo(entry(account, key)->watch.until);
        if (left <= 0) {
            set(account, key, Watch::State::ranOut, true);
            co_return;
        }
        // The last read falls on `until`.
        co_await QCoro::sleepFor(std::min(wait, std::chrono::milliseconds(left)));
        if (stale()) co_return;
        const Held held = co_await read();
        if (stale()) co_return;
        if (held == Held::made) {
            set(account, key, Watch::State::found, true);
            co_return;
        }
        // Kept on disk when the watch ends (its reads write nothing each).
        if (held == Held::notMade) entry(account, key)->watch.lastRead = now();
        wait = std::min(wait * 2, current().watchLongest);
    }
}

void Writes::found(const QString &account, const QString &key) { set(account, key, Watch::State::found, false); }

void Writes::notShown(const QString &account, const QString &key) {
    Entry *held = entry(account, key);
    if (!held) return;
    held->watch.lastRead = now();
    store(account);
}

void Writes::answered(const QString &account, const QString &key) {
    if (!m_entries.remove(entryKey(account, key))) return;
    store(account);
    Q_EMIT changed(account, key);
}

bool Writes::busy(const QString &account, const QString &item, const QString &exceptKey) const {
    if (item.isEmpty()) return false;
    const QString prefix = account + u'\n';
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.key().startsWith(prefix) && it->watch.item == item && it->watch.pending() && it.key().mid(prefix.size()) != exceptKey)
            return true;
    return false;
}

QStringList Writes::keys(const QString &account) const {
    QStringList keys;
    const QString prefix = account + u'\n';
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.key().startsWith(prefix)) keys.append(it.key().mid(prefix.size()));
    keys.sort();
    return keys;
}

void Writes::forgetAll() {
    WriteRecords::removeAll();
    m_entries.clear();
    ++m_generation;
    Q_EMIT changed(QString(), QString());   // no write of any account any more
}

Question resendQuestion(const QString &attempt) {
    return {QStringLiteral("Send again?"),
            QStringLiteral("App Store Connect never confirmed your first attempt to ") + attempt +
                QStringLiteral(". If it still arrives, you'll have two. Send it again?"),
            QStringLiteral("App Store Connect couldn't be read, so it isn't known whether your first attempt to ") + attempt +
                QStringLiteral(" arrived. Check it in App Store Connect: if it did, sending again makes two. Send it again?")};
}

bool refusedOnArrival(const ASCError &failure) {
    return failure.kind() == ASCError::Kind::http && failure.status() >= 400 && failure.status() <= 499 && !failure.isRateLimited() &&
        !failure.refusedBeforeSending();
}

void setAsk(Ask ask) { asker() = std::move(ask); }

Ask ask() { return asker(); }

QCoro::Task<Held> readThenSend(Read read, std::function<QCoro::Task<>()> send, std::optional<Question> question,
                               std::function<bool()> alive) {
    const Held held = co_await read();
    if (alive && !alive()) co_return Held::unread;
    if (held == Held::made) co_return held;
    if (question) co_return co_await askThenSend(held, std::move(read), std::move(send), std::move(*question), std::move(alive));
    if (held != Held::notMade) co_return held;
    co_await send();
    co_return Held::notMade;
}

QCoro::Task<Held> askThenSend(Held before, Read read, std::function<QCoro::Task<>()> send, Question question,
                              std::function<bool()> alive) {
    // Never confirmed and not shown (or not known): sent again only on the user's yes.
    if (before != Held::notMade && !question.unreadText.isEmpty()) question.text = question.unreadText;
    const Ask asking = asker();
    const bool yes = asking ? co_await asking(std::move(question)) : false;
    if (!yes) co_return Held::declined;
    // The question can stay open for minutes: a first attempt that landed
    // meanwhile is taken up on this read, never sent a second time. A read
    // that can't tell now leaves the user's yes standing.
    const Held meanwhile = co_await read();
    if (alive && !alive()) co_return Held::unread;
    if (meanwhile == Held::made) co_return Held::made;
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
    const auto span = plan.between * (plan.reads - 1);
    return evidence + QStringLiteral(" after %1 reads over ").arg(plan.reads) + secondsText(span);
}

QString clockText(const QDateTime &time) { return time.toLocalTime().toString(QStringLiteral("HH:mm")); }

QString watchText(const QString &what, const Watch &watch) {
    switch (watch.state) {
    case Watch::State::found: return QStringLiteral("App Store Connect shows ") + what + QStringLiteral(" now.");
    case Watch::State::ranOut:
        if (watch.remembered)
            return QStringLiteral("App Store Connect didn't show ") + what +
                   QStringLiteral(" before Tolvaren last closed; the next press reads first and asks before sending it again.");
        if (!watch.lastRead.isValid())
            return QStringLiteral("App Store Connect couldn't be read to see ") + what + QStringLiteral(" since ") + clockText(watch.since) +
                   QStringLiteral("; Tolvaren stopped looking.");
        return QStringLiteral("App Store Connect still didn't show ") + what + QStringLiteral(" at ") + clockText(watch.lastRead) +
               QStringLiteral("; Tolvaren stopped looking.");
    case Watch::State::none:
    case Watch::State::settling:
    case Watch::State::watching: break;
    }
    return QStringLiteral("App Store Connect doesn't show ") + what + QStringLiteral(" yet; it may still appear. Tolvaren keeps looking until ") +
           clockText(watch.until) + QLatin1Char('.');
}

std::optional<QString> heldLines(const QString &account, const std::function<QString(const QString &key, const QJsonObject &detail)> &what) {
    const Writes &writes = Writes::instance();
    QStringList lines;
    for (const QString &key : writes.keys(account)) {
        const Watch watch = writes.watchOf(account, key);
        if (watch.state == Watch::State::none || watch.state == Watch::State::settling) continue;
        // Found by a screen's own read (or a resend answered): that screen said it itself.
        if (watch.state == Watch::State::found && !watch.byWatch) continue;
        const QString named = what(key, writes.detailOf(account, key));
        if (!named.isEmpty()) lines.append(watchText(named, watch));
    }
    if (lines.isEmpty()) return std::nullopt;
    return lines.join(u'\n');
}

QJsonObject named(const QString &what, const QString &appID) {
    QJsonObject detail;
    if (!what.isEmpty()) detail.insert(QStringLiteral("what"), what);
    if (!appID.isEmpty()) detail.insert(QStringLiteral("appID"), appID);
    return detail;
}
QString whatOf(const QJsonObject &detail) { return detail.value(QStringLiteral("what")).toString(); }
QString appOf(const QJsonObject &detail) { return detail.value(QStringLiteral("appID")).toString(); }

QString notSentAgainText(const QString &attempt) {
    return QStringLiteral("Nothing was sent: your first attempt to ") + attempt + QStringLiteral(" may still arrive.");
}

QString quitText(const QList<Watch> &pending) {
    if (pending.isEmpty()) return {};
    QStringList attempts;
    for (const Watch &watch : pending) {
        const QString attempt = watch.attempt.isEmpty() ? QStringLiteral("a change") : watch.attempt;
        if (!attempts.contains(attempt)) attempts.append(attempt);
    }
    const bool one = attempts.size() == 1;
    return QStringLiteral("App Store Connect hasn't confirmed your attempt") + (one ? QStringLiteral(" to ") : QStringLiteral("s to:\n\u2022 ")) +
           attempts.join(QStringLiteral("\n\u2022 ")) + (one ? QStringLiteral(".\n\n") : QStringLiteral("\n\n")) +
           QStringLiteral("Tolvaren remembers ") + (one ? QStringLiteral("it") : QStringLiteral("them")) +
           QStringLiteral(": after the next start, pressing ") + (one ? QStringLiteral("it") : QStringLiteral("any of them")) +
           QStringLiteral(" again reads App Store Connect first and asks before sending it a second time.");
}

QString readingLabel() { return QStringLiteral("Reading\u2026"); }

QString readingText(const QString &whether) { return QStringLiteral("Reading whether ") + whether + QStringLiteral("\u2026"); }

Read forgettingKept(Read read, const QUrl &service, const ASCCredentials &credentials, const QString &appID) {
    return [read = std::move(read), service, credentials, appID]() -> QCoro::Task<Held> {
        const Held held = co_await read();
        if (held == Held::made) KeptAnswers::forgetWritten(service, credentials.accountID(), credentials.lease, appID);
        co_return held;
    };
}

}   // namespace UnansweredWrite
