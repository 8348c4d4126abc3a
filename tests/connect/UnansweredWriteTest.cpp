// After an unanswered write, a read that doesn't find the change is "not there
// yet": the change is read again a bounded number of times before the line
// settles, and a later press reads before it sends.
#include "connect/UnansweredWrite.h"

#include "support/FixedClock.h"
#include "support/Patience.h"
#include "support/ResendAnswers.h"
#include "support/UnansweredWaits.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using UnansweredWrite::Held;

namespace {

struct ShortWaits {
    UnansweredWrite::Waits before = UnansweredWrite::waits();
    explicit ShortWaits(int reads) { UnansweredWrite::setWaits({reads, 5ms}); }
    ~ShortWaits() { UnansweredWrite::setWaits(before); }
};

// Reads that answer from a script, one answer a read; the last answer repeats.
struct Reads {
    QList<Held> answers;
    int count = 0;
    std::function<QCoro::Task<Held>()> reader() {
        return [this]() -> QCoro::Task<Held> {
            const Held held = answers.at(std::min<qsizetype>(count, answers.size() - 1));
            ++count;
            co_return held;
        };
    }
};

}   // namespace

TEST(UnansweredWrite, SettlesOnTheFirstReadThatFindsTheChangeOrWhenTheReadsRunOut) {
    ShortWaits waits(4);
    struct Case {
        const char *name;
        QList<Held> answers;
        Held settled;
        int reads;
        int notYets;
    };
    const Case cases[] = {
        {"found at once", {Held::made}, Held::made, 1, 0},
        {"made while the screen waited", {Held::notMade, Held::notMade, Held::made}, Held::made, 3, 2},
        {"never made", {Held::notMade}, Held::notMade, 4, 3},
        {"a read failed, none found it", {Held::notMade, Held::unread, Held::notMade}, Held::unread, 4, 3},
        {"a read failed, a later one found it", {Held::unread, Held::made}, Held::made, 2, 1},
    };
    for (const auto &c : cases) {
        Reads reads{c.answers};
        int notYets = 0;
        std::chrono::milliseconds said{0};
        const Held held = QCoro::waitFor(UnansweredWrite::settle(
            reads.reader(),
            [&](std::chrono::milliseconds wait) {
                ++notYets;
                said = wait;
            },
            [] { return true; }));
        EXPECT_EQ(held, c.settled) << c.name;
        EXPECT_EQ(reads.count, c.reads) << c.name;
        EXPECT_EQ(notYets, c.notYets) << c.name;
        if (c.notYets) {
            EXPECT_EQ(said, 5ms) << c.name;
        }
    }
}

TEST(UnansweredWrite, AScreenThatMovesOnStopsReading) {
    ShortWaits waits(10);
    Reads reads{{Held::notMade}};
    bool alive = true;
    const Held held = QCoro::waitFor(UnansweredWrite::settle(
        reads.reader(), [&](std::chrono::milliseconds) { alive = reads.count < 2; }, [&] { return alive; }));
    EXPECT_EQ(held, Held::unread);
    EXPECT_EQ(reads.count, 2);
}

TEST(UnansweredWrite, APressAfterAnUnsettledWriteReadsFirstAndSendsAgainOnlyOnTheUsersYes) {
    struct Case {
        const char *name;
        QList<Held> reads;            // what each read shows: before the question, and after a yes
        std::optional<bool> answer;   // none: no question (a read first that isn't after an unanswered write)
        Held result;
        int read;
        int sent;
        int asked;
        bool unreadQuestion = false;  // the question says App Store Connect couldn't be read
        int aliveReads = 99;          // the screen moves on after this many reads
    };
    const Case cases[] = {
        {"made since", {Held::made}, true, Held::made, 1, 0, 0},
        {"still not shown, yes", {Held::notMade, Held::notMade}, true, Held::notMade, 2, 1, 1},
        {"still not shown, no", {Held::notMade}, false, Held::declined, 1, 0, 1},
        // The first attempt landed while the question was open: taken up, not sent twice.
        {"landed while asked, yes", {Held::notMade, Held::made}, true, Held::made, 2, 0, 1},
        // The user's yes stands when the read after it can't tell.
        {"unreadable after a yes", {Held::notMade, Held::unread}, true, Held::notMade, 2, 1, 1},
        // A read that can't tell asks what to check, and sends only on yes.
        {"read failed, no", {Held::unread}, false, Held::declined, 1, 0, 1, true},
        {"read failed, yes", {Held::unread, Held::unread}, true, Held::notMade, 2, 1, 1, true},
        {"read failed, landed while asked, yes", {Held::unread, Held::made}, true, Held::made, 2, 0, 1, true},
        // The screen moved on during a read: nothing is asked or sent.
        {"read failed, screen gone", {Held::unread}, true, Held::unread, 1, 0, 0, false, 0},
        {"screen gone after a yes", {Held::notMade, Held::notMade}, true, Held::unread, 2, 0, 1, false, 1},
        {"not after an unanswered write", {Held::notMade}, std::nullopt, Held::notMade, 1, 1, 0},
        {"not after an unanswered write, read failed", {Held::unread}, std::nullopt, Held::unread, 1, 0, 0},
    };
    const auto attempt = QStringLiteral("create \u201cLate Event 60\u201d");
    for (const auto &c : cases) {
        ResendAnswers answers(c.answer.value_or(false));
        Reads reads{c.reads};
        int sent = 0;
        const auto question = c.answer ? std::optional(UnansweredWrite::resendQuestion(attempt)) : std::nullopt;
        const Held held = QCoro::waitFor(UnansweredWrite::readThenSend(
            reads.reader(),
            [&]() -> QCoro::Task<> {
                ++sent;
                co_return;
            },
            question, [&] { return reads.count <= c.aliveReads; }));
        EXPECT_EQ(held, c.result) << c.name;
        EXPECT_EQ(reads.count, c.read) << c.name;
        EXPECT_EQ(sent, c.sent) << c.name;
        ASSERT_EQ(answers.asked.size(), c.asked) << c.name;
        if (c.asked) {
            EXPECT_EQ(answers.asked.first().title, QStringLiteral("Send again?"));
            EXPECT_EQ(answers.asked.first().text,
                      c.unreadQuestion
                          ? QStringLiteral("App Store Connect couldn't be read, so it isn't known whether your first attempt to create "
                                           "\u201cLate Event 60\u201d arrived. Check it in App Store Connect: if it did, sending again "
                                           "makes two. Send it again?")
                          : QStringLiteral("App Store Connect never confirmed your first attempt to create \u201cLate Event 60\u201d. "
                                           "If it still arrives, you'll have two. Send it again?"))
                << c.name;
        }
    }
}

TEST(UnansweredWrite, WithNobodyToAskNothingIsSentAgain) {
    const UnansweredWrite::Ask before = UnansweredWrite::ask();
    UnansweredWrite::setAsk({});
    Reads reads{{Held::notMade}};
    int sent = 0;
    const Held held = QCoro::waitFor(UnansweredWrite::readThenSend(
        reads.reader(),
        [&]() -> QCoro::Task<> {
            ++sent;
            co_return;
        },
        UnansweredWrite::resendQuestion(QStringLiteral("post your reply"))));
    UnansweredWrite::setAsk(before);
    EXPECT_EQ(held, Held::declined);
    EXPECT_EQ(sent, 0);
}

namespace {
// Runs the event loop until the write's state is no longer `from` (or it waited patientMs).
UnansweredWrite::Watch::State awaitStateChange(const QString &account, const QString &key, UnansweredWrite::Watch::State from) {
    auto &writes = UnansweredWrite::Writes::instance();
    QEventLoop loop;
    QObject::connect(&writes, &UnansweredWrite::Writes::changed, &loop, [&] {
        if (writes.watchOf(account, key).state != from) loop.quit();
    });
    QTimer::singleShot(patientMs, &loop, &QEventLoop::quit);
    if (writes.watchOf(account, key).state == from) loop.exec();
    return writes.watchOf(account, key).state;
}
const QString account = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("issuer/KEY"));
}   // namespace

TEST(UnansweredWrite, TheWatchReadsAtGrowingWaitsUntilAReadFindsTheWrite) {
    using State = UnansweredWrite::Watch::State;
    UnansweredWaits waits(1, 0ms, std::chrono::minutes(10), 5ms);
    auto &writes = UnansweredWrite::Writes::instance();
    writes.unanswered(account, QStringLiteral("event:Late"), QStringLiteral("app:1"));
    EXPECT_EQ(writes.watchOf(account, QStringLiteral("event:Late")).state, State::settling);
    // Another screen's writes to the same item wait; the same write is pressed (it reads and asks).
    EXPECT_TRUE(writes.busy(account, QStringLiteral("app:1"), QStringLiteral("delete:1")));
    EXPECT_FALSE(writes.busy(account, QStringLiteral("app:1"), QStringLiteral("event:Late")));
    EXPECT_FALSE(writes.busy(account, QStringLiteral("app:2")));

    Reads reads{{Held::notMade, Held::unread, Held::notMade, Held::made}};
    QList<QDateTime> readAt;
    writes.watch(account, QStringLiteral("event:Late"), [&]() -> QCoro::Task<Held> {
        readAt.append(QDateTime::currentDateTime());
        co_return co_await reads.reader()();
    });
    EXPECT_EQ(writes.watchOf(account, QStringLiteral("event:Late")).state, State::watching);
    EXPECT_TRUE(writes.unconfirmed(account, QStringLiteral("event:Late")));
    EXPECT_EQ(awaitStateChange(account, QStringLiteral("event:Late"), State::watching), State::found);
    EXPECT_EQ(reads.count, 4);
    // The waits double from 5 ms: 10 ms before the third read, 20 ms before the fourth (a timer may fire a little early).
    ASSERT_EQ(readAt.size(), 4);
    EXPECT_GE(readAt[1].msecsTo(readAt[2]), 8);
    EXPECT_GE(readAt[2].msecsTo(readAt[3]), 16);
    EXPECT_FALSE(writes.unconfirmed(account, QStringLiteral("event:Late")));
    EXPECT_FALSE(writes.busy(account, QStringLiteral("app:1")));
    EXPECT_EQ(UnansweredWrite::watchText(QStringLiteral("your event"), writes.watchOf(account, QStringLiteral("event:Late"))),
              QStringLiteral("App Store Connect shows your event now."));
}

TEST(UnansweredWrite, AWatchThatRunsOutSaysWhatWasLastReadAndStaysUnconfirmed) {
    using State = UnansweredWrite::Watch::State;
    // Two seconds of watching at waits of at most 20 ms: a slow machine (a sanitizer build, the record written to disk
    // as the write goes unanswered) still reads it many times before the watch runs out.
    UnansweredWaits waits(1, 0ms, 2000ms, 5ms);
    auto &writes = UnansweredWrite::Writes::instance();
    const QString key = QStringLiteral("invite:a@example.com");
    writes.unanswered(account, key);
    const auto watching = writes.watchOf(account, key);
    EXPECT_EQ(UnansweredWrite::watchText(QStringLiteral("a@example.com as a tester"), watching),
              QStringLiteral("App Store Connect doesn't show a@example.com as a tester yet; it may still appear. Tolvaren keeps looking until ") +
                  UnansweredWrite::clockText(watching.until) + u'.');
    Reads reads{{Held::notMade}};
    writes.watch(account, key, reads.reader());
    EXPECT_EQ(awaitStateChange(account, key, State::watching), State::ranOut);
    const auto ranOut = writes.watchOf(account, key);
    EXPECT_GE(reads.count, 2);
    ASSERT_TRUE(ranOut.lastRead.isValid());
    EXPECT_LE(ranOut.since, ranOut.lastRead);
    EXPECT_EQ(UnansweredWrite::watchText(QStringLiteral("a@example.com as a tester"), ranOut),
              QStringLiteral("App Store Connect still didn't show a@example.com as a tester at ") + UnansweredWrite::clockText(ranOut.lastRead) +
                  QStringLiteral("; Tolvaren stopped looking."));
    // Ran out is not "wasn't made": the next press still reads first and asks.
    EXPECT_TRUE(writes.unconfirmed(account, key));
    EXPECT_FALSE(writes.busy(account, QString()));
}

// A write of "L5 Ev" watched under a wall clock a test moves and a time passed it sets; the
// clocks and the record go back as they were when it ends.
struct WatchOnMovedClock {
    FixedClock wall;
    qint64 passed = 0;   // milliseconds since the write went unanswered
    int reads = 0;
    const QString key = QStringLiteral("create:1\nL5 Ev");
    explicit WatchOnMovedClock(const QDateTime &start) : wall(start) {
        UnansweredWrite::setClock(&wall);
        UnansweredWrite::setElapsed([this] { return passed; });
        auto &writes = UnansweredWrite::Writes::instance();
        writes.unanswered(account, key, QStringLiteral("app:1"), QStringLiteral("create \u201cL5 Ev\u201d"));
        writes.watch(account, key, [this]() -> QCoro::Task<Held> {
            ++reads;
            co_return Held::notMade;
        });
    }
    ~WatchOnMovedClock() {
        UnansweredWrite::Writes::instance().forgetAll();
        UnansweredWrite::setClock(nullptr);
        UnansweredWrite::setElapsed({});
    }
    WatchOnMovedClock(const WatchOnMovedClock &) = delete;
    WatchOnMovedClock &operator=(const WatchOnMovedClock &) = delete;
};

// The wall clock set back a day while a write is watched: the watch still ends
// when its time has passed, its lines name times of the clock as it reads now,
// and the write is remembered no longer than from when it went unanswered.
TEST(UnansweredWrite, AClockSetBackNeitherLengthensAWatchNorKeepsAWriteLonger) {
    using State = UnansweredWrite::Watch::State;
    UnansweredWaits waits(1, 0ms, std::chrono::minutes(10), 1ms);
    WatchOnMovedClock watched(QDateTime(QDate(2026, 3, 14), QTime(18, 22), QTimeZone::utc()));
    auto &[wall, passed, reads, key] = watched;
    auto &writes = UnansweredWrite::Writes::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads >= 1; }, patientMs));

    // A minute on, the clock is set back a day: nine minutes are left, by the clock as it reads now.
    passed += 60'000;
    wall.advance(-86400 + 60);
    const auto watching = writes.watchOf(account, key);
    EXPECT_EQ(watching.state, State::watching);
    EXPECT_EQ(watching.since, wall.now().addSecs(-60));
    EXPECT_EQ(watching.until, wall.now().addSecs(9 * 60));
    EXPECT_LE(watching.lastRead, wall.now());

    // Ten minutes after it went unanswered the watch ends, though the clock says it went a day later.
    passed += 9 * 60'000 + 1;
    const int before = reads;
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes.watchOf(account, key).state != State::watching || reads > before + 50; }, patientMs));
    EXPECT_EQ(writes.watchOf(account, key).state, State::ranOut);
    EXPECT_LE(reads, before + 1);
    EXPECT_LE(writes.watchOf(account, key).lastRead, wall.now());

    // Twelve hours after it went unanswered it is forgotten, though by the clock it went eleven hours ago.
    EXPECT_TRUE(writes.unconfirmed(account, key));
    passed = std::chrono::duration_cast<std::chrono::milliseconds>(UnansweredWrite::keptFor).count() + 1;
    wall.advance(11 * 3600);
    EXPECT_FALSE(writes.unconfirmed(account, key));
}

// A wall clock set a little back or ahead while a write is watched: the end the line names is
// the time left from now, and no date is later than the time passed since it allows.
TEST(UnansweredWrite, ASmallClockJumpKeepsTheWatchsTimesTrue) {
    using State = UnansweredWrite::Watch::State;
    struct Case {
        const char *name;
        int jumpSeconds;           // the wall clock moved, six minutes in
        bool sinceMovesBack;       // the write's date follows the clock back
    };
    const Case cases[] = {{"five minutes back", -300, true}, {"five minutes ahead", 300, false}, {"two seconds back", -2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UnansweredWaits waits(1, 0ms, std::chrono::minutes(10), 1ms);
        const QDateTime start(QDate(2026, 3, 14), QTime(18, 22), QTimeZone::utc());
        WatchOnMovedClock watched(start);
        auto &[wall, passed, reads, key] = watched;
        auto &writes = UnansweredWrite::Writes::instance();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reads >= 1; }, patientMs));
        passed += 6 * 60'000;
        wall.advance(6 * 60 + c.jumpSeconds);
        const auto watching = writes.watchOf(account, key);
        EXPECT_EQ(watching.state, State::watching);
        EXPECT_EQ(watching.until, wall.now().addSecs(4 * 60));
        EXPECT_EQ(watching.since, c.sinceMovesBack ? wall.now().addSecs(-6 * 60) : start);
        EXPECT_LE(watching.lastRead, wall.now());
        EXPECT_TRUE(UnansweredWrite::watchText(QStringLiteral("your event"), watching)
                        .endsWith(QStringLiteral("keeps looking until ") + UnansweredWrite::clockText(wall.now().addSecs(4 * 60)) + u'.'));
    }
}

TEST(UnansweredWrite, WritesAreKeptPerAccountAndAnAnsweredOneEndsItsWatch) {
    using State = UnansweredWrite::Watch::State;
    UnansweredWaits waits(1, 0ms, std::chrono::minutes(10), 5ms);
    auto &writes = UnansweredWrite::Writes::instance();
    const QString other = UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("other-issuer/KEY"));
    UnansweredWrite::Unsettled mine(account), theirs(other);
    mine.add(QStringLiteral("reply:1"), QStringLiteral("review:1"));
    EXPECT_TRUE(mine.contains(QStringLiteral("reply:1")));
    EXPECT_FALSE(theirs.contains(QStringLiteral("reply:1")));
    EXPECT_FALSE(theirs.busy(QStringLiteral("review:1")));
    EXPECT_EQ(writes.keys(account), QStringList{QStringLiteral("reply:1")});
    // The records are the team's: a new key of the same issuer holds them too.
    const UnansweredWrite::Unsettled newKey(UnansweredWrite::accountOf(QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("issuer/NEWKEY")));
    EXPECT_TRUE(newKey.contains(QStringLiteral("reply:1")));

    // Sent again and answered while watched: the watch reads no more.
    int reads = 0;
    writes.watch(account, QStringLiteral("reply:1"), [&]() -> QCoro::Task<Held> {
        ++reads;
        co_return Held::notMade;
    });
    mine.answered(QStringLiteral("reply:1"));
    EXPECT_EQ(mine.watch(QStringLiteral("reply:1")).state, State::none);
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reads, 0);
}

TEST(UnansweredWrite, LinesSayWhatTheyWaitForAndHowLong) {
    ShortWaits waits(4);
    UnansweredWrite::setWaits({4, 5000ms});
    EXPECT_EQ(UnansweredWrite::waitingText(QStringLiteral("Sending your reply")),
              QStringLiteral("Sending your reply\u2026 App Store Connect may take up to 30 seconds to answer."));
    EXPECT_EQ(UnansweredWrite::notThereYetText(QStringLiteral("Your event isn't there yet"), QStringLiteral("it isn't listed yet"),
                                               true, 5000ms),
              QStringLiteral("Your event isn't there yet: App Store Connect didn't answer in time, and it isn't listed yet. "
                             "It may still be making the change; reading again in 5 seconds."));
    EXPECT_EQ(UnansweredWrite::afterReadsText(QStringLiteral("it still isn't listed")),
              QStringLiteral("it still isn't listed after 4 reads over 15 seconds"));
}

// What a screen shown later says of the writes it holds: each watched or
// found by the watch, named by the screen; one a screen's own read found
// (or a resend answered) was said by that screen and isn't said again.
TEST(UnansweredWrite, AScreenShownLaterSaysWhatTheWatchFoundButNotWhatAScreenFound) {
    using State = UnansweredWrite::Watch::State;
    UnansweredWaits waits(1, 0ms, std::chrono::minutes(10), 5ms);
    auto &writes = UnansweredWrite::Writes::instance();
    writes.forgetAll();
    const auto named = [](const QString &key, const QJsonObject &) { return key.startsWith(QLatin1String("ours:")) ? key.mid(5) : QString(); };
    EXPECT_FALSE(UnansweredWrite::heldLines(account, named));
    writes.unanswered(account, QStringLiteral("ours:the watched"));
    writes.unanswered(account, QStringLiteral("ours:the read"));
    writes.unanswered(account, QStringLiteral("theirs:x"));
    // Still settling: the press that sent it says it.
    EXPECT_FALSE(UnansweredWrite::heldLines(account, named));
    Reads reads{{Held::notMade, Held::made}};
    writes.watch(account, QStringLiteral("ours:the watched"), reads.reader());
    writes.watch(account, QStringLiteral("theirs:x"), [] () -> QCoro::Task<Held> { co_return Held::notMade; });
    writes.found(account, QStringLiteral("ours:the read"));
    EXPECT_EQ(UnansweredWrite::heldLines(account, named).value_or(QString()),
              UnansweredWrite::watchText(QStringLiteral("the watched"), writes.watchOf(account, QStringLiteral("ours:the watched"))));
    EXPECT_EQ(awaitStateChange(account, QStringLiteral("ours:the watched"), State::watching), State::found);
    EXPECT_EQ(UnansweredWrite::heldLines(account, named), QStringLiteral("App Store Connect shows the watched now."));
    writes.forgetAll();
}

// The lines a screen's own read just found come first and share the cap
// with the held ones; past it each kind is counted on a line of its own. A
// screen may word each held line itself.
TEST(UnansweredWrite, FoundLinesComeFirstAndShareTheCap) {
    UnansweredWaits waits(1, 0ms);
    auto &writes = UnansweredWrite::Writes::instance();
    writes.unanswered(account, QStringLiteral("ours:a"));
    writes.unanswered(account, QStringLiteral("ours:b"));
    writes.forgetInMemory();
    writes.load();   // kept over a quit: said by a screen shown later
    const auto named = [](const QString &key, const QJsonObject &) { return key.mid(5); };
    const UnansweredWrite::HeldLine worded = [](const QString &key, const QString &what, const UnansweredWrite::Watch &watch) {
        return key + QStringLiteral(" = ") + what + (watch.remembered ? QStringLiteral(", remembered") : QString());
    };
    EXPECT_EQ(UnansweredWrite::heldLines(account, named, worded, {QStringLiteral("found 1")}),
              QStringLiteral("found 1\nours:a = a, remembered\nours:b = b, remembered"));
    QStringList found;
    for (int i = 1; i <= UnansweredWrite::heldLinesShown + 1; ++i) found.append(QStringLiteral("found %1").arg(i));
    EXPECT_EQ(UnansweredWrite::heldLines(account, named, worded, found),
              QStringList(found.mid(0, UnansweredWrite::heldLinesShown)).join(u'\n') +
                  QStringLiteral("\n\u2026and 1 more write App Store Connect shows made now.\n\u2026and 2 more writes App Store Connect hasn't confirmed."));
    // One the watch found past the cap is counted with the made ones, not as one unconfirmed.
    writes.unanswered(account, QStringLiteral("ours:c"));
    writes.watch(account, QStringLiteral("ours:c"), []() -> QCoro::Task<Held> { co_return Held::made; });
    ASSERT_EQ(awaitStateChange(account, QStringLiteral("ours:c"), UnansweredWrite::Watch::State::watching), UnansweredWrite::Watch::State::found);
    EXPECT_EQ(UnansweredWrite::heldLines(account, named, worded, found),
              QStringList(found.mid(0, UnansweredWrite::heldLinesShown)).join(u'\n') +
                  QStringLiteral("\n\u2026and 2 more writes App Store Connect shows made now.\n\u2026and 2 more writes App Store Connect hasn't confirmed."));
    writes.forgetAll();
}
