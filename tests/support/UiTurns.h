#pragma once

#include <QObject>
#include <QThreadPool>
#include <QTimer>

// Counts the UI thread's turns of its event loop while a worker of the shared
// pool is busy: above zero, work ran on a worker while the window went on.
struct UiTurns {
    QTimer timer;
    int whileWorkerBusy = 0;
    UiTurns() {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] {
            if (QThreadPool::globalInstance()->activeThreadCount() > 0) ++whileWorkerBusy;
        });
        timer.start();
    }
};
