#pragma once

#include "connect/ASCError.h"
#include "connect/WriteClaim.h"
#include "platform/AccountLease.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
struct ASCCredentials;

// The record of every write to App Store Connect whose outcome isn't known,
// and what every writing screen does after a write App Store Connect didn't
// answer (it timed out, the connection closed after the request went out, or a
// gateway answered 5xx: it may have been made).
//
// The client records each write before its request leaves (`Writes::sending`,
// from the screen's WriteClaim), on disk too, and ends the record only when the
// answer proves the outcome: a 2xx, or a refusal on arrival (a 4xx other than
// 408 and 429). Anything else leaves it unconfirmed, whatever becomes of the
// screen that sent it: a quit, a crash or a kill while it is out leaves it to
// be read first after the next start.
//
// A read-back that finds the change proves it was made. One that doesn't find
// it proves nothing yet: the service may still be making it. So the screen
// says the change "isn't there yet", reads again a few times a short wait
// apart (`settle`), and when those reads don't find it, says App Store Connect
// doesn't show it yet and hands it to the watch (`Writes::watch`): the process
// reads it again at growing waits for a bounded time from the write, whether
// or not the screen is still shown, until a read finds it or the time runs
// out. While it settles or is watched, the screen offers no other write to
// the same item (`Writes::busy`); a press that would send the same write again
// reads first and, when the read still doesn't show it, asks before it sends
// (`readThenSend`).
namespace UnansweredWrite {

// What one read-back showed of the change.
enum class Held {
    made,       // the change is there
    notMade,    // the read went through and the change isn't there
    unread,     // the read failed, or the screen moved on: nothing is known
    declined,   // readThenSend: the change isn't there and the user chose not to send it again
};

// How many times, and how far apart, a change not found is read again; then
// how long the watch goes on reading it, and how far apart.
struct Waits {
    int reads = 4;                                  // quick reads in all, the first right after the write ended
    std::chrono::milliseconds between{5000};        // the wait before each further quick read
    std::chrono::milliseconds watchFirst{15000};    // the watch's first wait; each next one is twice the last
    std::chrono::milliseconds watchLongest{120000}; // no wait of the watch is longer
    std::chrono::milliseconds watchFor{600000};     // the watch reads until this long after the write went unanswered
};
Waits waits();             // the waits in force
void setWaits(Waits waits);   // tests set short ones; the program keeps the default
// The time writes are dated by (none: the system's). The watch waits on real
// timers, so a test that sets a fixed one moves it itself.
void setClock(const Clock *clock);
const Clock &clock();
// Milliseconds of a clock that only goes forward and counts a suspend (none set:
// the system's time since boot). Within a run a watch ends, and a write is
// remembered, by the time passed on it, whatever the wall clock does; a wall
// clock set back past a write's dates moves them back with it (set ahead past
// a watch's end, that end), so the lines never name a time the watch doesn't keep.
using Elapsed = std::function<qint64()>;
void setElapsed(Elapsed elapsed);

using Read = std::function<QCoro::Task<Held>()>;

// Reads back with `read` until a read finds the change or the quick reads run
// out. After each read that doesn't find it while more reads will come,
// `notYet(wait)` lets the screen say so and when it reads again. `alive` is
// asked after every wait: once it says no (the screen went, the account or
// app changed) nothing more is read and the result is `unread`.
//   made:    some read found the change;
//   notMade: every read went through and none found it;
//   unread:  no read found it and at least one failed (or the screen moved on).
QCoro::Task<Held> settle(Read read, std::function<void(std::chrono::milliseconds wait)> notYet, std::function<bool()> alive);

// The account a write is of: one App Store Connect (its URL) and one team there,
// its issuer. `accountID` is ASCCredentials::accountID ("<issuer>/<key ID>"): a
// new key of the same team finds the writes of the old one.
QString accountOf(const QUrl &service, const QString &accountID);

// Where an unanswered write stands.
struct Watch {
    enum class State {
        none,       // no unanswered write of that key (or it was sent again and answered)
        sending,    // its request is out and no answer came yet
        settling,   // it went unanswered; the screen reads it back a few times
        watching,   // not shown after those reads: read again at growing waits until `until`
        found,      // a read found it made
        ranOut,     // still not shown at `until`: nothing reads it any more
    };
    State state = State::none;
    QString item;        // what it writes to ("review:<id>"): no other write to it is offered while it settles or is watched
    QDateTime since;     // when it went unanswered
    QDateTime until;     // when the watch stops reading it
    QDateTime lastRead;  // the last read that went through and didn't show it (none: none did)
    QDateTime foundAt;   // found: when
    bool byWatch = false;   // found or ran out by the watch's own reads (not a screen's, which says so itself)
    QString attempt;     // what it did, as the question says it ("create “Late Event 60”")
    bool remembered = false;   // ranOut: kept from an earlier run of the app (nothing read it since the start)
    bool sentAtClose = false;  // remembered: its request was still out when the app last closed
    bool left = false;         // ranOut: its answer didn't prove it and nothing read it back (its screen had gone)
    bool stopped = false;      // ranOut: the watch stopped because the account's credentials were changed
    bool unsaved = false;      // the record couldn't be kept on disk: a quit forgets it
    QString failure;           // unsaved: why

    bool unconfirmed() const {
        return state == State::sending || state == State::settling || state == State::watching || state == State::ranOut;
    }
    // Still out or read: what a quit would break off.
    bool pending() const { return state == State::sending || state == State::settling || state == State::watching; }
};

// How long a write not confirmed is remembered (across starts too): a write
// App Store Connect applies late lands within minutes, but a press hours later
// still reads first. After that, a press sends as if there had been none.
inline constexpr std::chrono::hours keptFor{12};

// How the answer to a write's request ended (Writes::ended).
enum class Answer {
    made,       // a 2xx: the record goes
    refused,    // a refusal on arrival (a 4xx other than 408 and 429): the record goes
    notSent,    // it never left, or App Store Connect applied nothing (429): the record is as before it
    unknown,    // anything else (no answer, a 5xx, a 408, a closed connection): it stays unconfirmed
};
// What a 4xx or 5xx answer to a write proves (a 2xx: made).
Answer answerOf(int status);

// The unanswered writes of the process, for every screen, per account (the team:
// an App Store Connect address and an issuer ID, whatever key signs), by a
// key the screen chooses ("reply:<review id>", "event:<name>"). A screen
// built anew on each visit learns a write's state here (`watch`) and is told
// when it changes (`changed`). Every write not confirmed is kept on disk too
// (WriteRecords), from the moment it went unanswered until a read finds it,
// it is answered or `keptFor` passed; `load` takes them up at the start, as
// ran out and `remembered`, so the next press reads first and asks.
class Writes final : public QObject {
    Q_OBJECT
public:
    static Writes &instance();

    // The write went unanswered: settling from now, and watched until
    // waits().watchFor from now. Ends any watch of an earlier write of the key.
    // `attempt` names it in the question and when the app quits ("create “Late
    // Event 60”"); `detail` is what the screen needs to read it back and ask
    // after a start (kept with it on disk).
    void unanswered(const QString &account, const QString &key, const QString &item = {}, const QString &attempt = {},
                    const QJsonObject &detail = {});
    // The request of a write goes out now (the client calls this for every write,
    // before it sends): recorded as sending, on disk before it returns. An
    // earlier attempt of the key is kept aside until the answer: a new attempt
    // that never left puts it back. Returns what `ended` takes.
    quint64 sending(const QString &account, const WriteClaim &claim, const AccountLease &lease = {});
    // The answer to the request `sending` returned: made and refused end the
    // record, notSent puts back what was there before, unknown leaves it
    // unconfirmed until the screen settles it (`unanswered`), or ranOut and
    // `left` when no screen does. `senderGone`: the service that sent it went
    // before the answer (its screen closed): made, it is found (a screen shown
    // later reads anew), unknown, it is left unread at once.
    void ended(quint64 ticket, Answer answer, bool senderGone = false);
    // After its quick reads didn't find it: reads it with `read` at growing
    // waits (waits().watchFirst, doubling up to watchLongest) until a read
    // finds it (found) or `until` passed after a last read (ranOut). `read`
    // must hold what it reads with (its own ASCService, the credentials): it
    // outlives the screen. A read that fails goes on to the next.
    void watch(const QString &account, const QString &key, Read read);
    // A read (the screen's own, or a press's) found the write made: found, and not read any more.
    void found(const QString &account, const QString &key);
    // A read went through and didn't show it (kept as the last read).
    void notShown(const QString &account, const QString &key);
    // The write was sent again and answered: nothing unanswered of the key remains.
    void answered(const QString &account, const QString &key);

    Watch watchOf(const QString &account, const QString &key) const;
    // Whether a press of the key must read first (and ask) before it sends.
    bool unconfirmed(const QString &account, const QString &key) const { return watchOf(account, key).unconfirmed(); }
    // Whether a write to `item` other than `exceptKey` settles or is watched.
    bool busy(const QString &account, const QString &item, const QString &exceptKey = {}) const;
    // The keys of the account's writes in any state but none.
    QStringList keys(const QString &account) const;
    // Forgets every write and stops every watch, on disk too (tests begin with none).
    void forgetAll();

    // What the screen kept with the write (`unanswered`); empty when none.
    QJsonObject detailOf(const QString &account, const QString &key) const;
    void setDetail(const QString &account, const QString &key, const QJsonObject &detail);
    // Takes up the writes kept on disk by an earlier run (those of a key this
    // run knows stay as they are; of two files holding a key, the newer write);
    // returns a line for each damaged record, which was moved aside, and for a
    // record it then couldn't write (saveFailedText): the start says them in a
    // box, and a later failure of that record isn't said again.
    QStringList load();
    // Why the account's record couldn't be written last (empty: it could).
    QString saveFailure(const QString &account) const;
    // Forgets the process's writes but not the disk's: what a quit does (tests, then `load`).
    void forgetInMemory();
    // The writes that are out, settle or are watched now, of every account: what a quit leaves unconfirmed.
    QList<Watch> pendingWrites() const;

Q_SIGNALS:
    // The write `key` of `account` changed state (watchOf says to what); both empty: every write was forgotten.
    void changed(const QString &account, const QString &key);
    // A save found something that wasn't a plain file of its own in a record's place and moved it aside: one line each.
    void setAside(const QStringList &lines);
    // An account's record couldn't be written (it could before): a quit would forget its writes.
    // Not during `load`, which returns it.
    void saveFailed(const QString &failure);

private:
    struct Entry {
        Watch watch;
        quint64 generation = 0;
        QJsonObject detail;
        AccountLease lease;   // of the credentials it was sent with: the watch stops once they are replaced
        qint64 sinceTick = 0;      // the Elapsed time at watch.since
        qint64 lastReadTick = 0;   // and at watch.lastRead
        quint64 made = 0;     // when its attempt was made, in the order of making (a quit lists them so)
    };
    struct Out {
        QString account, key;
        std::optional<Entry> before;   // the earlier attempt's, put back should this one never leave
        quint64 generation = 0;        // the entry's while it is this request's
    };
    Writes() = default;
    QCoro::Task<> run(QString account, QString key, quint64 generation, Read read);
    Entry *entry(const QString &account, const QString &key);
    // The entry's watch with its dates as the wall clock reads them now (moved with a clock set back or ahead).
    Watch shown(const Entry &held) const;
    void set(const QString &account, const QString &key, Watch::State state, bool byWatch);
    // An unknown answer no screen took up: unconfirmed, and nothing reads it.
    void leftUnread(const QString &account, const QString &key, quint64 generation);
    // Writes the account's writes not confirmed to its file; a failure is kept (saveFailure) and said on their lines.
    void store(const QString &account);

    QHash<QString, Entry> m_entries;   // by account + '\n' + key
    QHash<quint64, Out> m_out;         // the requests out, by ticket
    QHash<QString, QString> m_saveFailures;   // by account
    quint64 m_generation = 0;
    quint64 m_tickets = 0;
    quint64 m_made = 0;
    bool m_loading = false;
};

// The unanswered writes of one account, as a screen sees them (over Writes).
class Unsettled {
public:
    Unsettled() = default;
    explicit Unsettled(QString account) : m_account(std::move(account)) {}
    const QString &account() const { return m_account; }
    void add(const QString &key, const QString &item = {}, const QString &attempt = {}, const QJsonObject &detail = {}) {
        Writes::instance().unanswered(m_account, key, item, attempt, detail);
    }
    QJsonObject detail(const QString &key) const { return Writes::instance().detailOf(m_account, key); }
    void remove(const QString &key) { Writes::instance().found(m_account, key); }        // a read found it made
    void answered(const QString &key) { Writes::instance().answered(m_account, key); }   // sent again and answered
    bool contains(const QString &key) const { return Writes::instance().unconfirmed(m_account, key); }
    Watch watch(const QString &key) const { return Writes::instance().watchOf(m_account, key); }
    bool busy(const QString &item, const QString &exceptKey = {}) const { return Writes::instance().busy(m_account, item, exceptKey); }

private:
    QString m_account;
};

// The question asked before a write App Store Connect never confirmed is sent again.
struct Question {
    QString title;   // "Send again?"
    QString text;    // "App Store Connect never confirmed your first attempt to …. If it still arrives, you'll have two. Send it again?"
    // Asked instead when the read before the question couldn't tell: "App Store
    // Connect couldn't be read, so it isn't known whether your first attempt to
    // … arrived. Check it in App Store Connect: if it did, sending again makes two. Send it again?"
    QString unreadText;
};
// What sending a write a second time does should the first have arrived, as the question says it.
enum class Repeat {
    makesTwo,         // a create: "If it still arrives, you'll have two."
    findsItGone,      // a delete or a removal: the second finds nothing left to take away
    changesNothing,   // an update, a commit, a submission, a promotion: the same change again
    replacesReply,    // a reply to a review with other text than the first: a review keeps one response, the last to arrive
};
// `attempt` says the write ("create the event “Late Event 60” in Pebble Journal").
Question resendQuestion(const QString &attempt, Repeat repeat = Repeat::makesTwo);
// Whether a write sent again failed with App Store Connect's own refusal (a 4xx other than
// 408 and 429): it arrived and was refused, which settles the attempt before it. Anything
// else (no answer, a 5xx, a wait asked for, nothing sent) leaves that attempt unconfirmed.
bool refusedOnArrival(const ASCError &failure);
// Who answers the question (the main window shows it, No the default); a
// test answers it. With none set, the answer is no.
using Ask = std::function<QCoro::Task<bool>(Question)>;
void setAsk(Ask ask);
Ask ask();

// A write whose record couldn't be kept on disk (the record's save failed just
// before it would leave): the promise that it is on disk before its request
// leaves doesn't hold, so the client asks first, "Send anyway?" / "Tolvaren
// can't keep a record of this change on disk (…). Send it anyway?", through the
// hook the main window answers as it answers `setAsk` (No the default). With
// none set, or on No, nothing is sent (unrecordedNotSentText).
Question unrecordedQuestion(const QString &failure);
void setAskUnrecorded(Ask ask);
// Whether a write of `account` may go now: yes when its record is on disk, else the question's answer.
// A yes holds for the account's next writes while the same failure goes on and each follows the last
// within `unrecordedYesHolds` (the writes of one press are asked about once); a no holds for none.
inline constexpr std::chrono::seconds unrecordedYesHolds{60};
QCoro::Task<bool> mayGoUnrecorded(const QString &account);
// "Nothing was sent: Tolvaren can't keep a record of this change on disk (…).": the failure's text.
QString unrecordedNotSentText(const QString &failure);
// What the box says when an account's record can't be written (Writes::saveFailed, or a start's).
QString saveFailedText(const QString &failure);

// A press that follows a write not known to be made: `read` first; made:
// nothing is sent; notMade, or unread (the read couldn't tell): `question` is
// asked (its `unreadText` when unread), and on yes `read` runs once more
// (the answer may come minutes later, when the first attempt has landed:
// then made, and nothing is sent) and `send` runs unless that read shows it
// made; on no nothing is sent (declined). `alive` (when given) is asked after
// each read: once it says no (the screen moved on), nothing is asked or sent
// and the result is unread. Without a question (a read first that isn't after
// an unanswered write) a read that shows it missing sends at once, and one
// that couldn't tell sends nothing (unread).
QCoro::Task<Held> readThenSend(Read read, std::function<QCoro::Task<>()> send, std::optional<Question> question,
                               std::function<bool()> alive = {});
// The question and what follows it, for a press that read first itself:
// `before` is what that read showed (notMade or unread). Asks `question`; on
// yes reads once more with `read` and sends unless it shows the write made.
// made: the first attempt landed meanwhile, nothing was sent; notMade: sent;
// declined: no; unread: `alive` said no, nothing was sent.
QCoro::Task<Held> askThenSend(Held before, Read read, std::function<QCoro::Task<>()> send, Question question,
                              std::function<bool()> alive = {});

// How an answer that didn't prove a write is said, as the start of a sentence: "App Store
// Connect didn't answer in time", "App Store Connect didn't answer", or "App Store Connect
// answered HTTP 502 (Bad Gateway)" for a 5xx that may have come after the change was made.
// Without a failure at hand (none kept): "App Store Connect didn't answer".
QString noAnswerText(const std::optional<ASCError> &failure = std::nullopt);

// "Sending your reply… App Store Connect may take up to 30 seconds to answer.":
// what a screen shows while it waits for the answer to a write, `what` being
// the action in the present participle ("Sending your reply").
QString waitingText(const QString &what);

// "Your event isn't there yet: App Store Connect didn't answer in time, and it
// isn't listed yet. It may still be making the change; reading again in 5
// seconds.": the line while a change not found is read again. `what` says
// what isn't there, `evidence` what the read showed.
QString notThereYetText(const QString &what, const QString &evidence, bool timedOut, std::chrono::milliseconds wait);
// The same, of the failure that left the write unconfirmed: "…: App Store Connect answered HTTP 502 (Bad Gateway), and …".
QString notThereYetText(const QString &what, const QString &evidence, const ASCError &failure, std::chrono::milliseconds wait);

// The evidence of quick reads that ran out: "<evidence> after <n> reads over <s> seconds".
QString afterReadsText(const QString &evidence);

// The lines of a watched write, `what` naming it ("your event"):
//   watching: "App Store Connect doesn't show your event yet; it may still appear. Tolvaren keeps looking until 14:12."
//   found:    "App Store Connect shows your event now."
//   ranOut:   "App Store Connect still didn't show your event at 14:12; Tolvaren stopped looking."
//             ("… couldn't be read to see your event since 14:02; …" when no read went through)
//   remembered: "App Store Connect didn't show your event before Tolvaren last closed; the next press
//             reads first and asks before sending it again."
QString watchText(const QString &what, const Watch &watch);
// The same, said right after the quick reads of a write whose failure was an answer (a 5xx, a 408):
// the watching line names it as the first line did ("App Store Connect answered HTTP 502 (Bad
// Gateway), and doesn't show your event yet; it may still appear. …"); any other line as watchText.
QString watchText(const QString &what, const Watch &watch, const ASCError &failure);
// What a screen shown later says of the account's writes it holds: the
// watchText line of each one watched, found by the watch, ran out or kept from
// before the last quit (one that still settles is said by the press that sent
// it, and one a screen's own read found, by that screen).
// `what` names a write of the screen by its key and detail ("your submission
// of v1.1"); empty: not the screen's. None: no such write.
// `line` words one write's line from what `what` named it by (none: watchText).
// `found` are the lines of writes the screen's own read has just found made
// (Writes::found): said first, once, by that screen alone.
// At most `heldLinesShown` lines; past them one line counts the rest.
inline constexpr int heldLinesShown = 5;
using HeldLine = std::function<QString(const QString &key, const QString &what, const Watch &watch)>;
std::optional<QString> heldLines(const QString &account, const std::function<QString(const QString &key, const QJsonObject &detail)> &what,
                                 const HeldLine &line = {}, const QStringList &found = {});
// A screen's own read shows remembered writes made: each write of the account whose watch
// `counts` takes (none: ranOut, one nothing reads any more) and that `made` names (the read shows
// it made; empty: it doesn't, or it isn't the screen's) is found (Writes::found). Returns the
// line of each, as `line` words it from that name and the watch as found (none: watchText: "App
// Store Connect shows your event “Summer Sale” in Pebble Journal now."), for the screen to say
// once, in the place its held line stood: heldLines' `found`.
QStringList foundByRead(const QString &account, const std::function<QString(const QString &key, const QJsonObject &detail)> &made,
                        const std::function<bool(const Watch &watch)> &counts = {}, const HeldLine &line = {});
// The words a record's lines name its write by ("your image") and the app it is of, kept in its
// detail by the screen that wrote it, so that a screen opened later (or after a start) says it.
QJsonObject named(const QString &what, const QString &appID);
QString whatOf(const QJsonObject &detail);
QString appOf(const QJsonObject &detail);
// "14:12": a time of the lines, in local time.
QString clockText(const QDateTime &time);
// "Nothing was sent: your first attempt to <attempt> may still arrive.": the line after No.
QString notSentAgainText(const QString &attempt);
// What a quit says of the writes that settle or are watched (none: empty):
// "App Store Connect hasn't confirmed: …. Tolvaren remembers them: …".
QString quitText(const QList<Watch> &pending);

// A press that only reads before it may write (readThenSend's first read, a
// check before a first send): its button says "Reading…" (readingLabel), and
// its line "Reading whether <whether>…" (readingText); once the write goes,
// the screen's own words of the write ("Sending…", waitingText).
QString readingLabel();
QString readingText(const QString &whether);

// A watch's read (`read`) that, once it finds the write made, forgets what was
// kept of `appID` for the account (KeptAnswers::forgetWritten): every screen
// that keeps lists of the app reads them anew on its next visit, also when the
// watch found the write while another app or screen was shown.
Read forgettingKept(Read read, const QUrl &service, const ASCCredentials &credentials, const QString &appID);

}   // namespace UnansweredWrite
