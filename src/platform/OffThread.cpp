#include "platform/OffThread.h"

#include <mutex>

namespace OffThread {

namespace {
std::mutex hookMutex;
std::function<void()> startsHook;   // guarded by hookMutex
}

void setWorkStarts(std::function<void()> hook) {
    const std::lock_guard lock(hookMutex);
    startsHook = std::move(hook);
}

void workStarts() {
    std::function<void()> hook;
    {
        const std::lock_guard lock(hookMutex);
        hook = startsHook;
    }
    if (hook) hook();
}

}
