// After an unanswered write, a read that doesn't find the change is "not there
// yet": the change is read again a bounded number of times before the line
// settles, and a later press reads before it sends.
#include "ui/UnansweredWrite.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using UnansweredWrite::Held;

namespace {

// Swaps the waits that UnansweredWrite shares for 5 ms ones while a test runs, and puts the
// earlier ones back on leaving scope, so one test's waits don't reach the next.
struct ShortWaits {
    // Filled before the constructor body runs, so it holds the waits from before setWaits replaces
    // them.
    UnansweredWrite::Waits before = UnansweredWrite::waits();
    explicit ShortWaits(int reads) { UnansweredWrite::setWaits({reads, 5ms}); }
    ~ShortWaits() { UnansweredWrite::setWaits(before); }
};

// Reads that answer from a script, one answer a read; the last answer repeats.
struct Reads {
    QList<Held> answers;
    int count = 0;
    std::function<QCoro::Task<Held>()> reader() {
        // The lambda keeps a pointer to this object, so the Reads must outlive the task that calls
        // it; the tests look at count afterwards.
        return [this]() -> QCoro::Task<Held> {
            // The index stops at the last answer: with two answers, reads take 0, 1, 1, 1. The
            // list must hold at least one, or the index would be -1.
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
        // One less than the reads: the read that settles the line announces no further wait.
        int notYets;
    };
    // One failed read leaves the outcome open, so notMade, unread, notMade, notMade settles as
    // unread although the last read found nothing. A later made still wins over it.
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
    // The callback clears alive once the second read is counted, so settling ends at 2 of 10
    // reads, and as unread, not notMade, because the reads were cut short.
    const Held held = QCoro::waitFor(UnansweredWrite::settle(
        reads.reader(), [&](std::chrono::milliseconds) { alive = reads.count < 2; }, [&] { return alive; }));
    EXPECT_EQ(held, Held::unread);
    EXPECT_EQ(reads.count, 2);
}

TEST(UnansweredWrite, APressAfterAnUnsettledWriteSendsOnlyWhatTheReadShowsMissing) {
    for (const Held read : {Held::made, Held::notMade, Held::unread}) {
        Reads reads{{read}};
        int sent = 0;
        const Held held = QCoro::waitFor(UnansweredWrite::readThenSend(reads.reader(), [&]() -> QCoro::Task<> {
            ++sent;
            co_return;
        }));
        EXPECT_EQ(held, read);
        EXPECT_EQ(reads.count, 1);
        // Only notMade sends. After unread the change may already exist, so sending again could
        // make it twice.
        EXPECT_EQ(sent, read == Held::notMade ? 1 : 0);
    }
}

TEST(UnansweredWrite, LinesSayWhatTheyWaitForAndHowLong) {
    ShortWaits waits(4);
    // Replaces the 5 ms with a wait that reads in whole seconds; the guard above still restores
    // the earlier waits.
    UnansweredWrite::setWaits({4, 5000ms});
    EXPECT_EQ(UnansweredWrite::waitingText(QStringLiteral("Sending your reply")),
              QStringLiteral("Sending your reply\u2026 App Store Connect may take up to 30 seconds to answer."));
    EXPECT_EQ(UnansweredWrite::notThereYetText(QStringLiteral("Your event isn't there yet"), QStringLiteral("it isn't listed yet"),
                                               true, 5000ms),
              QStringLiteral("Your event isn't there yet: App Store Connect didn't answer in time, and it isn't listed yet. "
                             "It may still be making the change; reading again in 5 seconds."));
    // Four reads have three waits between them: 3 × 5 s gives the 15 seconds.
    EXPECT_EQ(UnansweredWrite::afterReadsText(QStringLiteral("it still isn't listed")),
              QStringLiteral("it still isn't listed after 4 reads over 15 seconds"));
}
