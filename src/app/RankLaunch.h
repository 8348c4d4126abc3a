#pragma once

#include "ui/ShellRegistry.h"

class Clock;
class Defaults;
class ObjectStore;

// The launch rules of the keyword-rank scheduler: the daily activity runs
// unless SearchKeys::rankAutoRefresh holds false, and one catch-up refresh
// starts when SearchKeys::rankLastRunAt holds a date more than a day
// (86,400 s) in the past, whatever the auto-refresh setting says.
namespace RankLaunch {

inline constexpr qint64 catchUpAfterSeconds = 86400;

// Absent, or anything but a Bool, counts as on.
bool autoRefreshEnabled(const Defaults &defaults);
// No recorded run (absent or not a date) means no catch-up; so does a run
// 86,400 s ago or less, or one in the future.
bool catchUpDue(const Clock &clock, const Defaults &defaults);

// Hands the store to the scheduler; the app does it before any screen is built.
void handOver(const RankSchedulerHooks &hooks, ObjectStore *store);
// Starts the scheduler's daily activity when auto-refresh is on, then the
// catch-up when it is due (without waiting for it); the app does it once its
// window has painted. Hooks a module has not filled are skipped.
void startScheduled(const RankSchedulerHooks &hooks, const Clock &clock, const Defaults &defaults);

}
