/*
 * Reads the stored setting and last run time, and calls the scheduler's hooks accordingly; nothing
 * is kept between calls.
 */
#include "app/RankLaunch.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "search/SearchKeys.h"

namespace RankLaunch {

bool autoRefreshEnabled(const Defaults &defaults) { return defaults.read(SearchKeys::rankAutoRefresh); }

bool catchUpDue(const Clock &clock, const Defaults &defaults) {
    const auto lastRun = defaults.dateValue(SearchKeys::rankLastRunAt);
    if (!lastRun) return false;
    // Compared in milliseconds: a run 86,400,000 ms ago isn't due, one at 86,400,001 is, and a
    // future date gives a negative number.
    return lastRun->msecsTo(clock.now()) > catchUpAfterSeconds * 1000;
}

void handOver(const RankSchedulerHooks &hooks, ObjectStore *store) {
    if (hooks.setContainer) hooks.setContainer(store);
}

void startScheduled(const RankSchedulerHooks &hooks, const Clock &clock, const Defaults &defaults) {
    if (autoRefreshEnabled(defaults) && hooks.start) hooks.start();
    if (catchUpDue(clock, defaults) && hooks.refresh) hooks.refresh();
}


}
