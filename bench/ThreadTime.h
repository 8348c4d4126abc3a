#pragma once

// The calling thread's CPU time, for figures of the UI thread's own work.
#include <ctime>

inline double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
