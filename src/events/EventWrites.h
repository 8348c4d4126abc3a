#pragma once

#include "connect/UnansweredWrite.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// How the in-app event screens settle a write App Store Connect didn't
// answer and read before they send one again (UnansweredWrite), with the
// lines each read-back gives, and which of their writes are still unsettled.
namespace EventWrites {

using UnansweredWrite::Held;

// What one read-back showed of a write.
struct ReadBack {
    Held held = Held::unread;   // unread: the read failed (and said so) or told nothing
    // made: the line that says so; notMade: the line once the reads ran out
    // (its evidence UnansweredWrite::afterReadsText).
    QString line;
    // notMade: what isn't there and what the read showed, said while it is read again.
    QString notYetWhat, notYetEvidence;
};
// Reads the write back. `timedOut`: the write timed out, and the lines say "in time".
using Reader = std::function<QCoro::Task<ReadBack>(bool timedOut)>;
// Says a line on the screen's status.
using Say = std::function<void(const QString &)>;

struct Unsettled;

// How a write the quick reads didn't find is watched (UnansweredWrite::Writes::watch).
struct Watched {
    QObject *screen = nullptr;   // the screen that takes it up when the watch finds it, while it lives
    QString what;                // what the lines name: "your event" ("App Store Connect doesn't show your event yet; …")
    QString item;                // what it writes to (UnansweredWrite::Watch::item)
    // The watch's own read, which outlives the screen (a service of its own);
    // none: the screen's `read`, while the screen lives.
    UnansweredWrite::Read read;
    // After the screen's read found it made later (the sheet goes on with a created event).
    std::function<void()> madeLater;
    // What the question says of it ("create “Late Event 60”"); none: what it was kept with.
    QString attempt;
    // The app the write is of (kept with it: a screen opened later says it under that app only); none: what it was kept with.
    QString appID;
};

// After a write that went unanswered: reads it back until it settles
// (UnansweredWrite::settle), saying that it isn't there yet between reads and
// then the settled line; a read-back that fails has said its failure, which
// stays. `alive` says whether the screen is still the write's. The write is
// listed in `unsettled` as `key` (with what was listed `before` it) from the
// start, and taken off once a read finds it made. Not found by the quick
// reads, it is watched: the line says App Store Connect doesn't show it yet
// and until when it looks; found by the watch, the screen reads it once more
// and says its made line; not found in time, the line says so.
QCoro::Task<Held> settle(Reader read, bool timedOut, Say say, std::function<bool()> alive, Unsettled &unsettled, QString key,
                         std::optional<QSet<QString>> before = std::nullopt, Watched watched = {});

// While the write `key` is watched: once the watch finds it, the screen reads
// it with `read` and says its made line (then `madeLater`); once the watch
// runs out, the line says so. Nothing once `screen` is gone. `last`: what the
// watch's own read showed, when it is the screen's.
void takeUpWhenWatched(QObject *screen, QString account, QString key, Reader read, bool timedOut, Say say, QString what,
                       std::function<void()> madeLater = {}, std::shared_ptr<ReadBack> last = nullptr);

// A press of a write not known to be made: reads it back first; made, says
// so and sends nothing; else (not shown, or the read couldn't tell and said
// why) asks whether to send it again (UnansweredWrite::resendQuestion of
// `attempt`, "create “Late Event 60”") and runs `send` only on yes, unless
// the read after the yes shows it made (declined: says nothing was sent).
// unread: `alive` said no (the screen went), nothing asked or sent.
QCoro::Task<Held> readThenSend(Reader read, Say say, std::function<QCoro::Task<>()> send, QString attempt, std::function<bool()> alive);

// The writes of the events screen and its sheets not known to be made
// (UnansweredWrite::Unsettled, by a key of the write). A write is listed
// from the moment it went unanswered until a read finds it made, so a sheet
// closed while it settles leaves it listed.
struct Unsettled {
    UnansweredWrite::Unsettled keys;

    // `listedBefore`, for some keys: what was listed before the write went
    // (the events of the app before a create, none when no list was known;
    // the images of a slot before an upload). What appears beside them is the
    // write's. Kept with the write (on disk too), so a press after a start
    // reads it back as this run would. `what` and `appID`: what the write's
    // lines name it ("your image") and the app it is of, kept with it too so
    // a screen opened later (or after a start) says it (whatOf, appOf).
    void add(const QString &key, std::optional<QSet<QString>> listedBefore = std::nullopt, const QString &item = {},
             const QString &attempt = {}, const QString &what = {}, const QString &appID = {});
    std::optional<QSet<QString>> before(const QString &key) const;
    void remove(const QString &key) { keys.remove(key); }
    // Sent again and answered.
    void answered(const QString &key) { keys.answered(key); }
    bool contains(const QString &key) const { return keys.contains(key); }
};

// The unsettled writes of one account at one App Store Connect, for every
// events screen and sheet of the process: the screen is built anew on each
// visit, and a write it left unsettled is still read first on the next.
// Another account has a set of its own. The reference stays valid.
Unsettled &unsettledOf(const QUrl &service, const QString &accountID);
// Forgets every account's, and every unanswered write of the process (tests begin with none).
void forgetUnsettled();

// The `what` and `appID` kept with a write (Unsettled::add), which a screen
// opened later names it by (UnansweredWrite::heldLines).
using UnansweredWrite::appOf;
using UnansweredWrite::whatOf;

// "Nothing was sent: App Store Connect couldn't be read to see whether <whether>.":
// the line (a read's failure under it) when a press reads first and that read
// fails, while the question whether to send it anyway stands.
QString notSentText(const QString &whether);

}
