#pragma once

#include <QCoreApplication>
#include <QEvent>

// Runs what a change posted for later, passes after passes: layout requests,
// geometry changes, repaints, deferred deletes and zero-time calls, each of
// which may post more. A number of passes, not a time: a busy machine settles
// exactly as far as an idle one. Work of other threads, the network, timers
// and child processes needs a wait on its own condition instead.
inline void settleEvents(int passes = 10) {
    for (int i = 0; i < passes; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
