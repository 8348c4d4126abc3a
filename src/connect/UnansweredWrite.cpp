#include "connect/UnansweredWrite.h"

#include "connect/UnicodeText.h"

#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "platform/Clock.h"
#include "connect/WriteRecords.h"

#include <QSet>

#include <qcoro/qcorotimer.h>

#include <ctime>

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

Elapsed &elapsedInUse() {
    static Elapsed elapsed;
    return elapsed;
}
// Milliseconds that only go forward, a suspend counted: what a watch and a record's age are timed by.
qint64 ticks() {
    if (elapsedInUse()) return elapsedInUse()();
    timespec time{};
    ::clock_gettime(CLOCK_BOOTTIME, &time);
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

Ask &asker() {
    static Ask ask;
    return ask;
}

Ask &unrecordedAsker() {
    static Ask ask;
    return ask;
}

QString secondsText(std::chrono::milliseconds wait) {
    const auto seconds = std::max<qint64>(1, (wait.count() + 999) / 1000);
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

QString entryKey(const QString &account, const QString &key) { return account + u'\n' + key; }

// Not confirmed for longer than it is remembered (`sinceTick`: the Elapsed time it went out): as if there had been none.
bool expired(const Watch &watch, qint64 sinceTick) {
    return watch.unconfirmed() && ticks() - sinceTick > std::chrono::duration_cast<std::chrono::milliseconds>(keptFor).count();
}
}   // namespace

Waits waits() { return current(); }

void setClock(const Clock *clock) { clockInUse() = clock ? clock : &Clock::system(); }
void setElapsed(Elapsed elapsed) { elapsedInUse() = std::move(elapsed); }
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

QString accountOf(const QUrl &service, const QString &accountID) {
    // The team is the issuer: "<issuer>/<key ID>" without its key, so a new key of the team finds the old one's writes.
    // An issuer ID is a UUID, whatever case it was typed in.
    return service.toString(QUrl::RemoveUserInfo) + u'\n' + accountID.section(u'/', 0, 0).trimmed().toLower();
}

Answer answerOf(int status) {
    if (status >= 200 && status <= 299) return Answer::made;
    if (status == 429) return Answer::notSent;
    if (status >= 400 && status <= 499 && status != 408) return Answer::refused;
    return Answer::unknown;
}

namespace {
// An account as an older record names it ("<service>\n<issuer>/<key ID>"): as accountOf names it now.
QString teamAccount(const QString &account) {
    const qsizetype line = account.lastIndexOf(u'\n');
    if (line < 0) return account;
    return account.left(line + 1) + account.mid(line + 1).section(u'/', 0, 0).trimmed().toLower();
}
}   // namespace

Writes &Writes::instance() {
    static Writes writes;
    return writes;
}

Writes::Entry *Writes::entry(const QString &account, const QString &key) {
    const auto found = m_entries.find(entryKey(account, key));
    return found == m_entries.end() ? nullptr : &found.value();
}

Watch Writes::shown(const Entry &held) const {
    Watch watch = held.watch;
    const QDateTime now = UnansweredWrite::now();
    const qint64 tick = ticks();
    // The two clocks part by a few milliseconds of rounding (and the wall clock's slewing) without
    // anyone setting either: what is less than a second apart is taken as the same time.
    constexpr qint64 apart = 1000;
    // The wall clock set back since a date, by however little a user would set it: the date moves
    // back with it, to the time passed since it by the clock that only goes forward.
    if (watch.since.isValid()) {
        const QDateTime since = now.addMSecs(-std::max<qint64>(0, tick - held.sinceTick));
        if (since.msecsTo(watch.since) >= apart) {
            const qint64 moved = watch.since.msecsTo(since);
            watch.since = since;
            if (watch.until.isValid()) watch.until = watch.until.addMSecs(moved);
        }
    }
    if (const QDateTime read = now.addMSecs(-std::max<qint64>(0, tick - held.lastReadTick));
        watch.lastRead.isValid() && read.msecsTo(watch.lastRead) >= apart)
        watch.lastRead = read;
    // While the watch reads, the end it says is where the time left takes it from now, whichever way
    // the wall clock was set.
    if (watch.pending() && watch.until.isValid()) {
        const qint64 left = held.watch.since.msecsTo(held.watch.until) - (tick - held.sinceTick);
        const QDateTime until = now.addMSecs(std::max<qint64>(0, left));
        if (std::abs(until.msecsTo(watch.until)) >= apart) watch.until = until;
    }
    return watch;
}

Watch Writes::watchOf(const QString &account, const QString &key) const {
    const auto found = m_entries.constFind(entryKey(account, key));
    if (found == m_entries.cend() || expired(found->watch, found->sinceTick)) return Watch{};
    Watch watch = shown(*found);
    if (const auto failure = m_saveFailures.constFind(account); failure != m_saveFailures.cend() && watch.unconfirmed()) {
        watch.unsaved = true;
        watch.failure = *failure;
    }
    return watch;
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

QString Writes::saveFailure(const QString &account) const { return m_saveFailures.value(account); }

void Writes::store(const QString &account) {
    QList<WriteRecords::Record> records;
    const QString prefix = account + u'\n';
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!it.key().startsWith(prefix) || !it->watch.unconfirmed() || expired(it->watch, it->sinceTick)) continue;
        const Watch watch = shown(*it);
        records.append({it.key().mid(prefix.size()), watch.item, watch.attempt, watch.since, watch.until, watch.lastRead, it->detail,
                        watch.state == Watch::State::sending || (watch.remembered && watch.sentAtClose)});
    }
    // The order of the file doesn't change with the hash's.
    std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.key < b.key; });
    const WriteRecords::Saved saved = WriteRecords::save(account, records);
    if (!saved.setAside.isEmpty()) Q_EMIT setAside(saved.setAside);
    const bool failedBefore = m_saveFailures.contains(account);
    if (saved.ok()) m_saveFailures.remove(account);
    else m_saveFailures.insert(account, saved.failure);
    if (!saved.ok() && !failedBefore && !m_loading) Q_EMIT saveFailed(saved.failure);
    // The folder that held every account's file was moved aside: each account held is written anew, not
    // only at its next change.
    if (saved.folderSetAside) {
        QSet<QString> others;
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            if (const QString of = it.key().section(u'\n', 0, 1); of != account) others.insert(of);
        for (const QString &other : others) store(other);
    }
    if (!saved.ok()) qWarning("Couldn't keep the record of writes App Store Connect never confirmed: %s", qPrintable(saved.failure));
    // Their lines say whether a quit forgets them.
    if (failedBefore != !saved.ok())
        for (const QString &key : keys(account)) Q_EMIT changed(account, key);
}

QStringList Writes::load() {
    const QDateTime now = UnansweredWrite::now();
    const qint64 tick = ticks();
    const WriteRecords::Loaded loaded = WriteRecords::load(now);
    QSet<QString> accounts;
    QHash<QString, QStringList> older;
    QSet<QString> taken;   // the writes this load took up, which a newer one of another file of the team replaces
    for (const auto &file : loaded.accounts) {
        const QString account = teamAccount(file.account);
        accounts.insert(account);
        // Kept by key on disk: taken up in the order they went unanswered, the nearest to the order made.
        auto records = file.records;
        std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) { return a.since < b.since; });
        for (const auto &record : std::as_const(records)) {
            const QString at = entryKey(account, record.key);
            // This run's own write of the key is newer; of two files' writes, the newer is taken, whichever file comes first.
            if (m_entries.contains(at) && (!taken.contains(at) || m_entries.value(at).watch.since >= std::min(record.since, now))) continue;
            Watch watch{Watch::State::ranOut, record.item, record.since, record.until, record.lastRead, {}, false, record.attempt, true};
            watch.sentAtClose = record.sending;
            // A date ahead of the clock (a clock set back, a file from elsewhere) counts from now: never kept longer than it should be.
            if (watch.since > now) watch.since = now;
            if (watch.lastRead > now) watch.lastRead = QDateTime();
            Entry held{watch, ++m_generation, record.detail, {}, tick - watch.since.msecsTo(now),
                       watch.lastRead.isValid() ? tick - watch.lastRead.msecsTo(now) : tick};
            if (expired(watch, held.sinceTick)) continue;
            held.made = ++m_made;
            m_entries.insert(at, held);
            taken.insert(at);
            Q_EMIT changed(account, record.key);
        }
        // A file of an older record named by its key as well: its writes are kept under the team's name now.
        if (WriteRecords::fileOf(account) != file.file) older[account].append(file.file);
    }
    QStringList said = loaded.setAside;
    m_loading = true;   // a record this start can't write is said in its box, with what it set aside
    for (const QString &account : accounts) {
        const bool failedBefore = m_saveFailures.contains(account);
        store(account);   // without those remembered long enough
        // Removed only once the team's file holds what they held.
        if (!m_saveFailures.contains(account))
            for (const QString &file : older.value(account)) WriteRecords::remove(file);
        else if (!failedBefore)
            said.append(saveFailedText(m_saveFailures.value(account)));
    }
    m_loading = false;
    return said;
}

void Writes::forgetInMemory() {
    m_entries.clear();
    m_out.clear();
    m_saveFailures.clear();
    ++m_generation;
    Q_EMIT changed(QString(), QString());
}

QList<Watch> Writes::pendingWrites() const {
    // In the order they were made (the hash's order is none).
    QList<std::pair<quint64, Watch>> made;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!it->watch.pending()) continue;
        const QString account = it.key().section(u'\n', 0, 1);
        made.append({it->made, watchOf(account, it.key().mid(account.size() + 1))});
    }
    std::sort(made.begin(), made.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Watch> pending;
    for (auto &[order, watch] : made) pending.append(std::move(watch));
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
    const Watch before = held.watch;
    held.generation = ++m_generation;
    if (held.made == 0) held.made = ++m_made;
    held.watch = Watch{Watch::State::settling, item.isEmpty() ? before.item : item, now, now.addMSecs(current().watchFor.count()),
                       {}, {}, false, attempt.isEmpty() ? before.attempt : attempt, false};
    held.sinceTick = ticks();
    // What the claim told before the request went stays where the screen says nothing new.
    if (!detail.isEmpty() || held.detail.isEmpty()) held.detail = detail;
    // On disk before any read: a quit or a crash while it settles leaves it to be read first.
    store(account);
    Q_EMIT changed(account, key);
}

quint64 Writes::sending(const QString &account, const WriteClaim &claim, const AccountLease &lease) {
    const QString at = entryKey(account, claim.key);
    Out out{account, claim.key, std::nullopt, 0};
    if (const auto found = m_entries.constFind(at);
        found != m_entries.cend() && found->watch.unconfirmed() && !expired(found->watch, found->sinceTick))
        out.before = *found;
    Entry &held = m_entries[at];
    const QDateTime now = UnansweredWrite::now();
    // An earlier attempt's watch reads no more: this one is the key's now.
    held.generation = ++m_generation;
    held.watch = Watch{Watch::State::sending, claim.item, now, now.addMSecs(current().watchFor.count()), {}, {}, false, claim.attempt, false};
    held.detail = claim.detail;
    held.lease = lease;
    held.made = ++m_made;
    held.sinceTick = ticks();
    out.generation = held.generation;
    const quint64 ticket = ++m_tickets;
    m_out.insert(ticket, out);
    // On disk before the request leaves: a quit, a crash or a kill from now on leaves it to be read first.
    store(account);
    Q_EMIT changed(account, claim.key);
    return ticket;
}

void Writes::ended(quint64 ticket, Answer answer, bool senderGone) {
    const auto out = m_out.find(ticket);
    if (out == m_out.end()) return;
    const Out ending = out.value();
    m_out.erase(out);
    Entry *held = entry(ending.account, ending.key);
    // Forgotten meanwhile, or the key's writes went on without this attempt.
    if (!held || held->generation != ending.generation) return;
    switch (answer) {
    case Answer::made:
    case Answer::refused:
        if (answer == Answer::made && senderGone) {
            // Made after its screen went: a screen shown later reads it anew and says so.
            held->watch.state = Watch::State::found;
            held->watch.byWatch = true;
            held->watch.foundAt = now();
            held->generation = ++m_generation;
        } else {
            m_entries.remove(entryKey(ending.account, ending.key));
        }
        break;
    case Answer::notSent:
        if (ending.before) {
            // The attempt before stands as it was; its reads ended with this one's start.
            *held = *ending.before;
            if (held->watch.pending()) held->watch.state = Watch::State::ranOut;
            held->generation = ++m_generation;
        } else {
            m_entries.remove(entryKey(ending.account, ending.key));
        }
        break;
    case Answer::unknown:
        if (!senderGone) {
            // Its screen says it and reads it back (unanswered) as the error reaches it; should none, it stays unread.
            QMetaObject::invokeMethod(
                this, [this, ending] { leftUnread(ending.account, ending.key, ending.generation); }, Qt::QueuedConnection);
            return;
        }
        leftUnread(ending.account, ending.key, ending.generation);
        return;
    }
    store(ending.account);
    Q_EMIT changed(ending.account, ending.key);
}

void Writes::leftUnread(const QString &account, const QString &key, quint64 generation) {
    Entry *held = entry(account, key);
    if (!held || held->generation != generation || held->watch.state != Watch::State::sending) return;
    held->watch.state = Watch::State::ranOut;
    held->watch.left = true;
    held->generation = ++m_generation;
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
    // Its reads go with the credentials it was sent with: once those are replaced, it stops and says so.
    auto replaced = [this, account, key] { return entry(account, key)->lease.isRevoked(); };
    auto wait = current().watchFirst;
    for (;;) {
        if (stale()) co_return;
        if (replaced()) {
            entry(account, key)->watch.stopped = true;
            set(account, key, Watch::State::ranOut, true);
            co_return;
        }
        // Timed by the time passed, never by the wall clock, which may be set back meanwhile.
        const Entry *watched = entry(account, key);
        const qint64 left = watched->watch.since.msecsTo(watched->watch.until) - (ticks() - watched->sinceTick);
        if (left <= 0) {
            set(account, key, Watch::State::ranOut, true);
            co_return;
        }
        // The last read falls on `until`.
        co_await QCoro::sleepFor(std::min(wait, std::chrono::milliseconds(left)));
        if (stale()) co_return;
        if (replaced()) continue;
        const Held held = co_await read();
        if (stale()) co_return;
        if (held == Held::made) {
            set(account, key, Watch::State::found, true);
            co_return;
        }
        // Kept on disk when the watch ends (its reads write nothing each).
        if (held == Held::notMade) {
            entry(account, key)->watch.lastRead = now();
            entry(account, key)->lastReadTick = ticks();
        }
        wait = std::min(wait * 2, current().watchLongest);
    }
}

void Writes::found(const QString &account, const QString &key) { set(account, key, Watch::State::found, false); }

void Writes::notShown(const QString &account, const QString &key) {
    Entry *held = entry(account, key);
    if (!held) return;
    held->watch.lastRead = now();
    held->lastReadTick = ticks();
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
    m_out.clear();
    m_saveFailures.clear();
    ++m_generation;
    Q_EMIT changed(QString(), QString());   // no write of any account any more
}

Question resendQuestion(const QString &attempt, Repeat repeat) {
    QString again, unreadAgain;
    QString send = QStringLiteral("Send it again?");
    QString title = QStringLiteral("Send again?");
    switch (repeat) {
    case Repeat::makesTwo:
        again = QStringLiteral("If it still arrives, you'll have two.");
        unreadAgain = QStringLiteral("if it did, sending again makes two.");
        break;
    case Repeat::findsItGone:
        again = QStringLiteral("If it arrived, a second one finds nothing left to take away and App Store Connect may refuse it.");
        unreadAgain = QStringLiteral("if it did, a second one finds nothing left to take away.");
        break;
    case Repeat::changesNothing:
        again = QStringLiteral("If it arrived, sending it again asks for the same change once more, and App Store Connect may refuse it.");
        unreadAgain = QStringLiteral("if it did, sending again asks for the same change once more.");
        break;
    case Repeat::replacesReply:
        // Not the same write again: the text differs, and only one of the two can stay.
        again = QStringLiteral("Your new text differs, and a review keeps one response: whichever of the two arrives last replaces the other.");
        unreadAgain = QStringLiteral("a review keeps one response, so whichever of the two arrives last replaces the other.");
        send = QStringLiteral("Send the new text?");
        title = send;
        break;
    }
    return {title,
            QStringLiteral("App Store Connect never confirmed your first attempt to ") + attempt + QStringLiteral(". ") + again +
                QLatin1Char(' ') + send,
            QStringLiteral("App Store Connect couldn't be read, so it isn't known whether your first attempt to ") + attempt +
                QStringLiteral(" arrived. Check it in App Store Connect: ") + unreadAgain + QLatin1Char(' ') + send};
}

QString noAnswerText(const std::optional<ASCError> &failure) {
    if (!failure) return QStringLiteral("App Store Connect didn't answer");
    if (failure->kind() == ASCError::Kind::http && failure->status() > 0) {
        const QString said = failure->description().section(u'\n', 0, 0);
        // "App Store Connect answered HTTP 502 (Bad Gateway)[ with the code X]", without what follows.
        const qsizetype cut = said.indexOf(QStringLiteral(", so it isn't known"));
        return cut > 0 ? said.left(cut) : said.endsWith(u'.') ? said.chopped(1) : said;
    }
    return failure->timedOut() ? QStringLiteral("App Store Connect didn't answer in time") : QStringLiteral("App Store Connect didn't answer");
}

bool refusedOnArrival(const ASCError &failure) {
    return failure.kind() == ASCError::Kind::http && answerOf(failure.status()) == Answer::refused && !failure.outcomeUnknown() &&
           !failure.refusedBeforeSending();
}

void setAsk(Ask ask) { asker() = std::move(ask); }

Ask ask() { return asker(); }

Question unrecordedQuestion(const QString &failure) {
    return {QStringLiteral("Send anyway?"),
            QStringLiteral("Tolvaren can't keep a record of this change on disk (") + failure + QStringLiteral("). Send it anyway?"), {}};
}

namespace {
// The user's last yes to sending unrecorded: for which account and failure, and when a write last went on it.
struct UnrecordedYes {
    QString account, failure;
    qint64 lastTick = 0;
};
std::optional<UnrecordedYes> &unrecordedYes() {
    static std::optional<UnrecordedYes> yes;
    return yes;
}
}   // namespace

void setAskUnrecorded(Ask ask) {
    unrecordedAsker() = std::move(ask);
    unrecordedYes().reset();
}

QCoro::Task<bool> mayGoUnrecorded(const QString &account) {
    const QString failure = Writes::instance().saveFailure(account);
    std::optional<UnrecordedYes> &yes = unrecordedYes();
    if (failure.isEmpty()) {
        if (yes && yes->account == account) yes.reset();
        co_return true;
    }
    // The writes of one press (a push of many locales) follow each other: a yes to one holds for the
    // next while the same failure goes on, until none went for a while.
    const qint64 tick = ticks();
    if (yes && yes->account == account && yes->failure == failure &&
        tick - yes->lastTick < std::chrono::duration_cast<std::chrono::milliseconds>(unrecordedYesHolds).count()) {
        yes->lastTick = tick;
        co_return true;
    }
    yes.reset();
    const Ask asking = unrecordedAsker();
    const bool goes = asking ? co_await asking(unrecordedQuestion(failure)) : false;
    if (goes) unrecordedYes() = UnrecordedYes{account, failure, ticks()};
    co_return goes;
}

QString unrecordedNotSentText(const QString &failure) {
    return QStringLiteral("Nothing was sent: Tolvaren can't keep a record of this change on disk (") + failure + QStringLiteral(").");
}

QString saveFailedText(const QString &failure) {
    return QStringLiteral("Tolvaren couldn't keep its record of the writes App Store Connect hasn't confirmed (") + failure +
           QStringLiteral("). Until it can, quitting forgets them: check App Store Connect before sending such a change again.");
}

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

namespace {
// "<what>: <answer>, and <evidence>. It may still be making the change; reading again in …".
QString notThereYet(const QString &what, const QString &evidence, const QString &answer, std::chrono::milliseconds wait) {
    return what + QStringLiteral(": ") + answer + QStringLiteral(", and ") + evidence +
           QStringLiteral(". It may still be making the change; reading again in ") + secondsText(wait) + QLatin1Char('.');
}
}   // namespace

QString notThereYetText(const QString &what, const QString &evidence, bool timedOut, std::chrono::milliseconds wait) {
    return notThereYet(what, evidence, QStringLiteral("App Store Connect didn't answer") + (timedOut ? QStringLiteral(" in time") : QString()),
                       wait);
}

QString notThereYetText(const QString &what, const QString &evidence, const ASCError &failure, std::chrono::milliseconds wait) {
    return notThereYet(what, evidence, noAnswerText(failure), wait);
}

QString afterReadsText(const QString &evidence) {
    const Waits plan = current();
    if (plan.reads <= 1) return evidence;
    const auto span = plan.between * (plan.reads - 1);
    return evidence + QStringLiteral(" after %1 reads over ").arg(plan.reads) + secondsText(span);
}

QString clockText(const QDateTime &time) { return time.toLocalTime().toString(QStringLiteral("HH:mm")); }

namespace {
QString askedNext() { return QStringLiteral("; the next press reads first and asks before sending it again."); }

// " Tolvaren couldn't keep a record of it on disk (…): …": said after the line of a write a quit would forget.
QString unsavedNote(const Watch &watch) {
    if (!watch.unsaved) return {};
    return QStringLiteral(" Tolvaren couldn't keep a record of it on disk (") + watch.failure +
           QStringLiteral("): after a quit, check App Store Connect before sending it again.");
}
}   // namespace

QString watchText(const QString &what, const Watch &watch) {
    QString line;
    switch (watch.state) {
    case Watch::State::found: return UnicodeText::boundedNames(QStringLiteral("App Store Connect shows ") + what + QStringLiteral(" now."));
    case Watch::State::sending:
        line = QStringLiteral("Tolvaren is still waiting for App Store Connect's answer about ") + what + askedNext();
        break;
    case Watch::State::ranOut:
        if (watch.remembered && watch.sentAtClose)
            line = QStringLiteral("Tolvaren hadn't heard from App Store Connect about ") + what + QStringLiteral(" when it last closed") + askedNext();
        else if (watch.remembered)
            line = QStringLiteral("App Store Connect didn't show ") + what + QStringLiteral(" before Tolvaren last closed") + askedNext();
        else if (watch.left)
            line = QStringLiteral("App Store Connect didn't confirm ") + what + QStringLiteral(" before its screen closed") + askedNext();
        else if (watch.stopped)
            line = QStringLiteral("Tolvaren stopped looking for ") + what + QStringLiteral(" when the account's credentials changed") + askedNext();
        else if (!watch.lastRead.isValid())
            line = QStringLiteral("App Store Connect couldn't be read to see ") + what + QStringLiteral(" since ") + clockText(watch.since) +
                   QStringLiteral("; Tolvaren stopped looking.");
        else
            line = QStringLiteral("App Store Connect still didn't show ") + what + QStringLiteral(" at ") + clockText(watch.lastRead) +
                   QStringLiteral("; Tolvaren stopped looking.");
        break;
    case Watch::State::none:
    case Watch::State::settling:
    case Watch::State::watching:
        line = QStringLiteral("App Store Connect doesn't show ") + what + QStringLiteral(" yet; it may still appear. Tolvaren keeps looking until ") +
               clockText(watch.until) + QLatin1Char('.');
        break;
    }
    // A name from outside may run to thousands of characters: the line stays a few lines long.
    return UnicodeText::boundedNames(line + unsavedNote(watch));
}

QString watchText(const QString &what, const Watch &watch, const ASCError &failure) {
    const QString line = watchText(what, watch);
    const QString doesnt = QStringLiteral("App Store Connect doesn't show ");
    if (failure.kind() != ASCError::Kind::http || failure.status() <= 0 || !line.startsWith(doesnt) ||
        (watch.state != Watch::State::watching && watch.state != Watch::State::settling))
        return line;
    return UnicodeText::boundedNames(noAnswerText(failure) + QStringLiteral(", and doesn't show ") + line.mid(doesnt.size()));
}

namespace {
// "…and 3 more writes App Store Connect hasn't confirmed.": the line after the first heldLinesShown.
QString moreText(int more, const QString &which) {
    return QStringLiteral("\u2026and %1 more write%2 ").arg(more).arg(more == 1 ? QString() : QStringLiteral("s")) + which + QLatin1Char('.');
}
}   // namespace

std::optional<QString> heldLines(const QString &account, const std::function<QString(const QString &key, const QJsonObject &detail)> &what,
                                 const HeldLine &line, const QStringList &found) {
    const Writes &writes = Writes::instance();
    // What the screen's own read found comes first: it is news, where the rest was said before.
    QStringList lines = found.mid(0, heldLinesShown);
    // Past the first lines, the made ones (found by the read or by the watch) are counted apart from the rest.
    int moreFound = int(found.size()) - int(lines.size());
    int more = 0;
    for (const QString &key : writes.keys(account)) {
        const Watch watch = writes.watchOf(account, key);
        // One that settles is said by the press that sent it.
        if (watch.state == Watch::State::none || watch.state == Watch::State::settling) continue;
        // Found by a screen's own read (or a resend answered): that screen said it itself.
        if (watch.state == Watch::State::found && !watch.byWatch) continue;
        const QString named = what(key, writes.detailOf(account, key));
        if (named.isEmpty()) continue;
        if (lines.size() < heldLinesShown) lines.append(line ? line(key, named, watch) : watchText(named, watch));
        else ++(watch.state == Watch::State::found ? moreFound : more);
    }
    if (lines.isEmpty()) return std::nullopt;
    if (moreFound > 0) lines.append(moreText(moreFound, QStringLiteral("App Store Connect shows made now")));
    if (more > 0) lines.append(moreText(more, QStringLiteral("App Store Connect hasn't confirmed")));
    return lines.join(u'\n');
}

QStringList foundByRead(const QString &account, const std::function<QString(const QString &key, const QJsonObject &detail)> &made,
                        const std::function<bool(const Watch &watch)> &counts, const HeldLine &line) {
    Writes &writes = Writes::instance();
    QStringList lines;
    for (const QString &key : writes.keys(account)) {
        const Watch watch = writes.watchOf(account, key);
        if (counts ? !counts(watch) : watch.state != Watch::State::ranOut) continue;
        const QString named = made(key, writes.detailOf(account, key));
        if (named.isEmpty()) continue;
        writes.found(account, key);
        const Watch found = writes.watchOf(account, key);
        lines.append(line ? line(key, named, found) : watchText(named, found));
    }
    return lines;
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
    return UnicodeText::boundedNames(QStringLiteral("Nothing was sent: your first attempt to ") + attempt + QStringLiteral(" may still arrive."));
}

QString quitText(const QList<Watch> &pending) {
    if (pending.isEmpty()) return {};
    QStringList kept, unsaved, all;   // `all` in the order the writes were made, whether kept on disk or not
    QString failure;
    for (const Watch &watch : pending) {
        const QString attempt = watch.attempt.isEmpty() ? QStringLiteral("make a change") : watch.attempt;
        QStringList &list = watch.unsaved ? unsaved : kept;
        if (!list.contains(attempt)) list.append(attempt);
        if (!all.contains(attempt)) all.append(attempt);
        if (watch.unsaved) failure = watch.failure;
    }
    const bool one = all.size() == 1;
    QString text = QStringLiteral("App Store Connect hasn't confirmed your attempt") + (one ? QStringLiteral(" to ") : QStringLiteral("s to:\n\u2022 ")) +
                   all.join(QStringLiteral("\n\u2022 ")) + (one ? QStringLiteral(".") : QString());
    if (!kept.isEmpty()) {
        const bool alone = kept.size() == 1;
        const QString which = unsaved.isEmpty() ? (alone ? QStringLiteral("it") : QStringLiteral("them"))
                                                : (alone ? QStringLiteral("the attempt to ") + kept.first()
                                                         : QStringLiteral("%1 of them").arg(kept.size()));
        text += QStringLiteral("\n\nTolvaren remembers ") + which + QStringLiteral(": after the next start, pressing ") +
                (alone ? QStringLiteral("it") : QStringLiteral("any of them")) +
                QStringLiteral(" again reads App Store Connect first and asks before sending it a second time.");
    }
    if (!unsaved.isEmpty()) {
        const bool alone = unsaved.size() == 1;
        const QString which = kept.isEmpty() ? (alone ? QStringLiteral("it") : QStringLiteral("them"))
                                             : (alone ? QStringLiteral("the attempt to ") + unsaved.first()
                                                      : QStringLiteral("%1 of them").arg(unsaved.size()));
        text += QStringLiteral("\n\nTolvaren couldn't keep a record of ") + which + QStringLiteral(" on disk (") + failure +
                QStringLiteral("): after a quit, check App Store Connect before sending ") + (alone ? QStringLiteral("it") : QStringLiteral("them")) +
                QStringLiteral(" again.");
    }
    return text;
}

QString readingLabel() { return QStringLiteral("Reading\u2026"); }

QString readingText(const QString &whether) { return UnicodeText::boundedNames(QStringLiteral("Reading whether ") + whether + QStringLiteral("\u2026")); }

Read forgettingKept(Read read, const QUrl &service, const ASCCredentials &credentials, const QString &appID) {
    return [read = std::move(read), service, credentials, appID]() -> QCoro::Task<Held> {
        const Held held = co_await read();
        if (held == Held::made) KeptAnswers::forgetWritten(service, credentials.accountID(), credentials.lease, appID);
        co_return held;
    };
}

}   // namespace UnansweredWrite
