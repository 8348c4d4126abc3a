#include "platform/OffThread.h"

#include <mutex>

namespace OffThread {

namespace {
std::mutex hookMutex;
WorkStarts startsHook;   // guarded by hookMutex
}

void setWorkStarts(WorkStarts hook) {
    const std::lock_guard lock(hookMutex);
    startsHook = std::move(hook);
}

void workStarts(const char *job) {
    WorkStarts hook;
    {
        const std::lock_guard lock(hookMutex);
        hook = startsHook;
    }
    if (hook) hook(job);
}

}
