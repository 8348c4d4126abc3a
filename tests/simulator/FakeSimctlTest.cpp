// The fake simctl's log, from which the simulator tests learn what ran: commands
// that run side by side are each logged whole, and a read while they run sees
// whole runs only.
#include "FakeSimctl.h"

#include "simulator/SimulatorService.h"

#include "support/Patience.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Runs one command and counts it as ended, whatever became of it.
QCoro::Task<> runCounted(QCoro::Task<> command, int *ended, QStringList *errors) {
    try {
        co_await std::move(command);
    } catch (const SimulatorError &error) {
        errors->append(error.description());
    }
    ++*ended;
}

}

TEST(FakeSimctl, OverlappingRunsAreEachLoggedWhole) {
    FakeSimctl simctl;
    const SimulatorService service(simctl.tool.path());
    // Many arguments each, an empty one and one with a line break among them:
    // a run logged piece by piece would have many pieces to mix with its neighbours'.
    constexpr int rounds = 25, atOnce = 8, codesPerRun = 40;
    const QStringList command{"simctl", "spawn", "U0", "defaults", "write", "NSGlobalDomain", "AppleLanguages", "-array"};
    QList<QStringList> sent;
    std::vector<QCoro::Task<>> running;
    int ended = 0;
    QStringList errors;
    QList<QStringList> strayRecords;   // read back but never sent: pieces of runs, or runs mixed together
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < atOnce; ++i) {
            QStringList codes;
            for (int c = 0; c < codesPerRun; ++c) codes << QStringLiteral("r%1-%2-%3").arg(round).arg(i).arg(c);
            codes << QString() << QStringLiteral("two\nlines");
            sent.append(command + codes);
            running.push_back(runCounted(service.setLanguage(QStringLiteral("U0"), codes), &ended, &errors));
        }
        const bool roundEnded = QTest::qWaitFor(
            [&] {
                for (const auto &run : simctl.tool.invocations()) {
                    if (!sent.contains(run) && !strayRecords.contains(run)) strayRecords.append(run);
                }
                return ended == (round + 1) * atOnce;
            },
            patientMs);
        ASSERT_TRUE(roundEnded) << "round " << round;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_TRUE(strayRecords.isEmpty()) << strayRecords.size() << " stray records, the first: "
                                        << strayRecords.value(0).join(u'|').toStdString();

    // Every run once, whole; side by side they may have been logged in any order.
    auto logged = simctl.tool.invocations();
    std::sort(logged.begin(), logged.end());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(logged.size(), sent.size());
    EXPECT_TRUE(logged == sent);
}
