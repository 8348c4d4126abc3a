#pragma once

#include "connect/ASCError.h"
#include "connect/UnansweredWrite.h"
#include "ui/ReadBackText.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// How the in-app event and custom product page screens name their writes to
// App Store Connect (the claim the client records each one under before it
// leaves), settle one whose answer didn't prove it (UnansweredWrite), read
// before they send one again, and which of their writes are still unsettled.
namespace EventWrites {

using UnansweredWrite::Held;
using UnansweredWrite::Repeat;

// What one write is, for the client's record before its request leaves
// (the WriteClaim its call carries) and for every line and question about it later: the
// same words whichever screen, or run of the app, says them.
struct Named {
    QString key;       // the screen's key of it ("create:<app>\n<name>", "delete-page:<id>")
    QString item;      // what it writes to ("event:<id>"): no other write to it is offered while this one is out or read
    QString attempt;   // as the question and the quit box say it ("create the event “Summer Sale” in Pebble Journal")
    QString what;      // as its lines name it ("your event “Summer Sale” in Pebble Journal")
    QString appID;     // the app it is of: a screen shows its line only under that app
    Repeat repeat = Repeat::makesTwo;   // what a second send does should the first have arrived
    QJsonObject extra;   // what the screen needs to read it back after a start (listedBefore, the localization)
    // What is kept with the write (on disk too): named(what, appID) and `extra`.
    QJsonObject detail() const;
    WriteClaim claim() const { return {key, item, attempt, detail()}; }
};

// The names of an event and its parts in a write's words: "the event “Summer Cup” in Focus"
// ("the event “Summer Cup”" without an app name), "the locale fr-FR of the event “Summer Cup” in Focus".
QString eventText(const QString &referenceName, const QString &appName);
QString localeText(const QString &locale, const QString &referenceName, const QString &appName);

// `extra` of a write that tells its own result from what was there before:
// the ids listed before it went ("listedBefore").
QJsonObject listedBefore(const std::optional<QSet<QString>> &ids);

// What one read-back showed of a write.
struct ReadBack {
    Held held = Held::unread;   // unread: the read failed (and said so) or told nothing
    // made: the line that says so; notMade: the line once the reads ran out
    // (its evidence UnansweredWrite::afterReadsText).
    QString line;
    // notMade: what isn't there and what the read showed, said while it is read again.
    QString notYetWhat, notYetEvidence;
};
// Reads the write back. `noAnswer` says how its answer failed it, as the
// lines start it ("App Store Connect didn't answer in time", "App Store
// Connect answered HTTP 502 (Bad Gateway)": UnansweredWrite::noAnswerText).
using Reader = std::function<QCoro::Task<ReadBack>(QString noAnswer)>;
// Says a line on the screen's status.
using Say = std::function<void(const QString &)>;

// "<what>: <answer>, but <evidence>." (ui/ReadBackText.h), as the events screens say a read-back.
using ::readBackText;
// "<change>: <noAnswer>." ("Your event may have been created: App Store Connect answered HTTP 502 (Bad Gateway).")
QString mayHaveText(const QString &change, const QString &noAnswer);
// A write read back by whether its object is listed now: "<subject> was
// <done>: <noAnswer>, but it is listed now." (or "… isn't listed now.");
// "<subject> wasn't <done>: …, and it is still listed." (or "… it isn't
// listed."), after every read that looked (UnansweredWrite::afterReadsText).
QString listedText(const QString &subject, const QString &done, bool made, bool listed, const QString &noAnswer);

struct Unsettled;

// How a write the quick reads didn't find is watched (UnansweredWrite::Writes::watch).
struct Watched {
    QObject *screen = nullptr;   // the screen that takes it up when the watch finds it, while it lives
    // The watch's own read, which outlives the screen (a service of its own);
    // none: the screen's `read`, while the screen lives.
    UnansweredWrite::Read read;
    // After the screen's read found it made later (the sheet goes on with a created event).
    std::function<void()> madeLater;
};

// After a write whose answer didn't prove it (`failure`): reads it back
// until it settles (UnansweredWrite::settle), saying that it isn't there yet
// between reads and then the settled line; a read-back that fails has said
// its failure, which stays. `alive` says whether the screen is still the
// write's. The write is listed in `unsettled` as `named` says from the start,
// and taken off once a read finds it made. Not found by the quick reads, it
// is watched: the line says App Store Connect doesn't show it yet and until
// when it looks; found by the watch, the screen reads it once more and says
// its made line; not found in time, the line says so.
QCoro::Task<Held> settle(Reader read, ASCError failure, Say say, std::function<bool()> alive, Unsettled &unsettled, Named named,
                         Watched watched = {});

// The screen that sent a write went (or the account changed) before what
// became of it was read: one not known to be made is read by the watch with
// `read` (which holds a service of its own), so the screen opened again says
// what it found, and the next press reads first and asks. `failure`: the
// answer that didn't prove it, when the caller had it (none: the screen's
// service went, and the client kept the record as left unread).
void handOver(Unsettled &unsettled, const Named &named, const std::optional<ASCError> &failure, UnansweredWrite::Read read);

// While the write `key` is watched: once the watch finds it, the screen reads
// it with `read` and says its made line (then `madeLater`); once the watch
// runs out, the line says so. Nothing once `screen` is gone. `last`: what the
// watch's own read showed, when it is the screen's.
void takeUpWhenWatched(QObject *screen, QString account, QString key, Reader read, QString noAnswer, Say say, QString what,
                       std::function<void()> madeLater = {}, std::shared_ptr<ReadBack> last = nullptr);

// A press of a write not known to be made: reads it back first ("Reading
// whether your first attempt to … arrived…", then what the read showed while
// the question stands); made, says so and sends nothing; else (not shown, or the read couldn't tell and said
// why) asks whether to send it again (UnansweredWrite::resendQuestion of the
// write's attempt and repeat) and runs `send` only on yes, unless the read
// after the yes shows it made (declined: says nothing was sent). unread:
// `alive` said no (the screen went), nothing asked or sent.
QCoro::Task<Held> readThenSend(Reader read, Say say, std::function<QCoro::Task<>()> send, Named named, const Unsettled &unsettled,
                               std::function<bool()> alive);

// After a screen's own read: every write of the account that `made` knows
// (true: the read shows it made; false: it doesn't; none: not one the read
// tells) and that nothing reads any more (ran out, kept from before the last
// quit, left by a screen that went) is found (Writes::found). Returns
// the line of each one found ("App Store Connect shows your event “Summer
// Sale” in Pebble Journal now."), which the screen says itself.
QStringList foundByRead(const QString &account, const std::function<std::optional<bool>(const QString &key, const QJsonObject &detail)> &made);

// The writes of the events screens and their sheets not known to be made
// (UnansweredWrite::Unsettled, by a key of the write). A write is listed
// from the moment its request left until a read finds it made, so a sheet
// closed while it is out or settles leaves it listed.
struct Unsettled {
    UnansweredWrite::Unsettled keys;

    // The write's answer didn't prove it: it settles from now, kept with its
    // detail and how its answer failed it (noAnswer), on disk too, so a press
    // after a start reads it back as this run would.
    void add(const Named &named, const ASCError &failure);
    // "listedBefore" of the write's detail: what was listed before it went
    // (the events of the app before a create, none when no list was known;
    // the images of a slot before an upload). What appears beside them is the write's.
    std::optional<QSet<QString>> before(const QString &key) const;
    // How the write's answer failed it, as its lines say it; "App Store
    // Connect didn't answer" when it was still out as the app closed.
    QString noAnswer(const QString &key) const;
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

// The `what` and `appID` kept with a write, which a screen opened later names it by (UnansweredWrite::heldLines).
using UnansweredWrite::appOf;
using UnansweredWrite::whatOf;

// "Nothing was sent: App Store Connect couldn't be read to see whether <whether>.":
// the line (a read's failure under it) when a press reads first and that read
// fails, while the question whether to send it anyway stands.
QString notSentText(const QString &whether);

}
