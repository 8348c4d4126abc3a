#include "platform/OffThread.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <mutex>

namespace OffThread {

namespace {
std::mutex hookMutex;
WorkStarts startsHook;   // guarded by hookMutex
}

QThreadPool *pool() {
    static QThreadPool *const once = [] {
        // Never deleted, so work started late in the program's end finds it;
        // its threads end with the application object, which waits for the
        // work under way as it does for Qt's shared pool.
        auto *created = new QThreadPool;
        created->setObjectName(QStringLiteral("OffThread"));
        created->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        qAddPostRoutine([] { pool()->waitForDone(); });
        return created;
    }();
    return once;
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
