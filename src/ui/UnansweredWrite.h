#pragma once

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// What every writing screen does after a write App Store Connect didn't
// answer (it timed out, or the connection closed after the request went out).
//
// A read-back that finds the change proves it was made. One that doesn't find
// it proves nothing yet: the service may still be making it. So the screen
// says the change "isn't there yet", reads again a few times a short wait
// apart, and settles its line when a read finds the change or the reads run
// out. While it settles, nothing that would send the same write again is
// offered; after it, a press that would send the write again reads first
// (`readThenSend`) and sends only what the read shows is still missing.
namespace UnansweredWrite {

// What one read-back showed of the change.
enum class Held {
    made,      // the change is there
    notMade,   // the read went through and the change isn't there
    unread,    // the read failed, or the screen moved on: nothing is known
};

// How many times, and how far apart, a change not found is read again.
struct Waits {
    int reads = 4;                                  // reads in all, the first right after the write ended
    std::chrono::milliseconds between{5000};        // the wait before each further read
};
Waits waits();             // the waits in force
void setWaits(Waits waits);   // tests set short ones; the program keeps the default

// Reads back with `read` until a read finds the change or the reads run out.
// After each read that doesn't find it while more reads will come,
// `notYet(wait)` lets the screen say so and when it reads again. `alive` is
// asked after every wait: once it says no (the screen went, the account or
// app changed) nothing more is read and the result is `unread`.
//   made:    some read found the change;
//   notMade: every read went through and none found it;
//   unread:  no read found it and at least one failed (or the screen moved on).
QCoro::Task<Held> settle(std::function<QCoro::Task<Held>()> read, std::function<void(std::chrono::milliseconds wait)> notYet,
                         std::function<bool()> alive);

// A press that follows a write not known to be made: `read` first, and
// `send` only when the change isn't there. Returns what the read showed
// (`made`: nothing was sent; `notMade`: `send` ran; `unread`: nothing was
// sent, since the read couldn't tell).
QCoro::Task<Held> readThenSend(std::function<QCoro::Task<Held>()> read, std::function<QCoro::Task<>()> send);

// The writes of a screen that went unanswered and aren't known to be made,
// by a key the screen chooses ("reply:<review id>", "event:<name>"). A press
// whose write is listed here reads first (`readThenSend`).
class Unsettled {
public:
    void add(const QString &key) { m_keys.insert(key); }
    void remove(const QString &key) { m_keys.remove(key); }
    bool contains(const QString &key) const { return m_keys.contains(key); }
    void clear() { m_keys.clear(); }   // another account: nothing of the old one is known

private:
    QSet<QString> m_keys;
};

// "Sending your reply… App Store Connect may take up to 30 seconds to answer.":
// what a screen shows while it waits for the answer to a write, `what` being
// the action in the present participle ("Sending your reply").
QString waitingText(const QString &what);

// "Your event isn't there yet: App Store Connect didn't answer in time, and it
// isn't listed yet. It may still be making the change; reading again in 5
// seconds.": the line while a change not found is read again. `what` says
// what isn't there, `evidence` what the read showed.
QString notThereYetText(const QString &what, const QString &evidence, bool timedOut, std::chrono::milliseconds wait);

// The evidence of a settle that ran out: "<evidence> after <n> reads over <s> seconds".
QString afterReadsText(const QString &evidence);

}   // namespace UnansweredWrite
