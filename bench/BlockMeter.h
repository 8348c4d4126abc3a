#pragma once

#include "ThreadTime.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <cstdio>

// The longest stretch of work on the UI thread: from the first event an
// iteration of the event loop delivers to the end of that iteration (Qt's
// dispatcher reports the end of an iteration as `awake` and the start of the
// next wait as `aboutToBlock`; the work itself falls between the two, so the
// first event delivered marks its start), or from start() to the next wait.
// Both its wall time and the UI thread's CPU time over it: on a busy machine
// the wall time also holds the turns other processes took, the CPU time only
// this thread's own work.
class BlockMeter : public QObject {
public:
    BlockMeter() {
        auto *dispatcher = QAbstractEventDispatcher::instance();
        m_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { close(); });
        m_sleep = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { close(); });
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~BlockMeter() override {
        QCoreApplication::instance()->removeEventFilter(this);
        QObject::disconnect(m_awake);
        QObject::disconnect(m_sleep);
    }
    void start() {
        m_longest = 0;
        m_longestCpu = 0;
        open();
    }
    void close() {
        if (m_since.isValid()) {
            m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
            const double cpu = threadCpuMilliseconds() - m_cpuSince;
            m_longestCpu = std::max(m_longestCpu, cpu);
            // TOLVAREN_BENCH_TURNS=1: every block's CPU time on standard error, to find the longest.
            static const bool turns = qEnvironmentVariableIntValue("TOLVAREN_BENCH_TURNS") == 1;
            if (turns && cpu > 0.5) std::fprintf(stderr, "turn %.2f ms CPU, %.2f ms wall, %d paints so far\n", cpu, m_since.nsecsElapsed() / 1e6, m_paints);
        }
        m_since.invalidate();
    }
    double longest() const { return m_longest; }
    double longestCpu() const { return m_longestCpu; }
    int paints() const { return m_paints; }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (!m_since.isValid()) open();
        if (event->type() == QEvent::Paint) ++m_paints;
        return false;
    }

private:
    void open() {
        m_since.start();
        m_cpuSince = threadCpuMilliseconds();
    }

    QMetaObject::Connection m_awake, m_sleep;
    QElapsedTimer m_since;
    double m_cpuSince = 0;
    double m_longest = 0;
    double m_longestCpu = 0;
    int m_paints = 0;
};
