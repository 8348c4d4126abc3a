/*
 * Checks when a launch starts the rank scheduler and when it also asks for a catch-up refresh.
 * Counting hooks stand in for the scheduler, and a fixed clock makes the age of the last run
 * exact. Each table case writes its settings to a new Defaults, hands over the container, calls
 * startScheduled and compares the counts. A second test repeats the calls with empty hooks.
 */
#include "app/RankLaunch.h"
#include "platform/Defaults.h"
#include "support/FixedClock.h"
#include "support/Temp.h"

#include <gtest/gtest.h>

namespace {
const QString lastRunKey = QStringLiteral("Tolvaren.Rank.LastRunAt");
const QString autoRefreshKey = QStringLiteral("Tolvaren.Rank.AutoRefresh");
const QDateTime rankNow = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00.000Z"), Qt::ISODateWithMs);

struct Calls {
    int setContainer = 0, start = 0, refresh = 0;
    // The hooks capture this, so the Calls object must outlive them. Every set made from one
    // object adds to the same counters, which lets the loop call hooks() twice.
    RankSchedulerHooks hooks() {
        RankSchedulerHooks h;
        h.setContainer = [this](ObjectStore *) { ++setContainer; };
        h.start = [this] { ++start; };
        h.refresh = [this] { ++refresh; };
        return h;
    }
};
}

TEST(RankLaunch, CatchUpBoundaries) {
    struct Case {
        const char *name;
        std::function<void(Defaults &)> setUp;
        int starts;
        int refreshes;
    };
    // The two numbers are the expected starts and refreshes. A run exactly 86,400 s old is not yet
    // due, while one a single millisecond older is.
    const Case cases[] = {
        {"first launch: activity on, no catch-up", [](Defaults &) {}, 1, 0},
        {"86,400 s ago: none", [](Defaults &d) { d.setDate(lastRunKey, rankNow.addSecs(-86400)); }, 1, 0},
        {"86,401 s ago: one", [](Defaults &d) { d.setDate(lastRunKey, rankNow.addSecs(-86401)); }, 1, 1},
        {"86,400.001 s ago: one", [](Defaults &d) { d.setDate(lastRunKey, rankNow.addMSecs(-86400001)); }, 1, 1},
        {"in the future: none", [](Defaults &d) { d.setDate(lastRunKey, rankNow.addDays(3)); }, 1, 0},
        {"not a date: none", [](Defaults &d) { d.setValue(lastRunKey, QStringLiteral("yesterday")); }, 1, 0},
        {"a number: none", [](Defaults &d) { d.setValue(lastRunKey, 12345); }, 1, 0},
        // Only a full date-time with its zone is a recorded run.
        {"a bare day: none", [](Defaults &d) { d.setValue(lastRunKey, QStringLiteral("2026-03-01")); }, 1, 0},
        {"no zone: none", [](Defaults &d) { d.setValue(lastRunKey, QStringLiteral("2026-03-01T09:00:00")); }, 1, 0},
        {"no seconds: none", [](Defaults &d) { d.setValue(lastRunKey, QStringLiteral("2026-03-01T09:00Z")); }, 1, 0},
        {"full, with an offset: one",
         [](Defaults &d) { d.setValue(lastRunKey, QStringLiteral("2026-03-01T09:00:00+02:00")); }, 1, 1},
        {"full, without milliseconds: one", [](Defaults &d) { d.setValue(lastRunKey, QStringLiteral("2026-03-01T09:00:00Z")); }, 1, 1},
        {"auto-refresh off still catches up",
         [](Defaults &d) {
             // Switching this off holds back start but not the refresh, so a run two days old
             // gives 0 starts and 1 refresh.
             d.setValue(autoRefreshKey, false);
             d.setDate(lastRunKey, rankNow.addDays(-2));
         },
         0, 1},
        {"auto-refresh not a Bool counts as on", [](Defaults &d) { d.setValue(autoRefreshKey, QStringLiteral("false")); }, 1, 0},
    };
    for (const auto &c : cases) {
        // A new folder per case keeps one case's stored date from reaching the next.
        TempFolder folder;
        Defaults defaults(folder.path(QStringLiteral("d.json")));
        c.setUp(defaults);
        Calls calls;
        RankLaunch::handOver(calls.hooks(), nullptr);
        RankLaunch::startScheduled(calls.hooks(), FixedClock(rankNow), defaults);
        // One setContainer call after both steps shows that startScheduled doesn't hand the
        // container over again.
        EXPECT_EQ(calls.setContainer, 1) << c.name;
        EXPECT_EQ(calls.start, c.starts) << c.name;
        EXPECT_EQ(calls.refresh, c.refreshes) << c.name;
    }
}

TEST(RankLaunch, RunsWithoutAScheduler) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("d.json")));
    // Two days is 172,800 s, past the 86,400 s limit, so a refresh is due and the missing hook
    // matters.
    defaults.setDate(lastRunKey, rankNow.addDays(-2));
    // Nothing registered: nothing to call, no crash.
    RankLaunch::handOver({}, nullptr);
    RankLaunch::startScheduled({}, FixedClock(rankNow), defaults);
    // The catch-up is still due afterwards, so launching without a scheduler did not record a run.
    EXPECT_TRUE(RankLaunch::catchUpDue(FixedClock(rankNow), defaults));
}
