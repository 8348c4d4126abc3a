#pragma once

#include "platform/OffThread.h"
#include "support/Patience.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Holds work that should run on a worker thread at a point the test chose (a
// hook the code calls from inside that work), so the test sees, whatever the
// machine's speed, where the work ran and what the UI thread did meanwhile.
// The first call of hook() is held; later calls pass.
//
// - Release::whenUiTurns: the held worker asks the UI thread for a turn of its
//   event loop and goes on once it had one, so uiTurnedWhileHeld() tells that
//   the window kept turning while the work ran. The test may simply await the
//   work.
// - Release::byTest: the worker waits until release(), so the test can act
//   (leave a screen, drop a client) while the work is surely under way; wait
//   with reached() first.
//
// A held pool thread (of OffThread's pool or of Qt's shared one) gives its
// place in the pool up while it waits, so the program's other work on that
// pool keeps a thread to run on even where the pool is full: the hold adds no
// wait the program doesn't have.
//
// The worker never waits past patientMs: a UI thread that waits for the work
// ends as a failed check, not a hung test, and the hold reports it when it
// ends. Called on the UI thread, the hook only notes it.
class WorkerHold {
public:
    enum class Release { whenUiTurns, byTest };

    explicit WorkerHold(Release release) : m_state(std::make_shared<State>()) {
        m_state->mode = release;
        m_state->uiThread = QThread::currentThread();
        m_state->context = std::make_unique<QObject>();
    }
    ~WorkerHold() {
        release();
        const std::lock_guard lock(m_state->mutex);
        m_state->context.reset();   // drops a turn asked for and not yet taken
        if (m_state->gaveUp)
            ADD_FAILURE() << "the held work waited " << patientMs << " ms for its release and went on unheld: "
                          << (m_state->mode == Release::byTest ? "release() never came" : "the UI thread had no turn meanwhile");
    }
    WorkerHold(const WorkerHold &) = delete;
    WorkerHold &operator=(const WorkerHold &) = delete;

    // To set as the code's hook; it keeps the hold's state alive on its own.
    std::function<void()> hook() const {
        return [state = m_state] { state->arrive(); };
    }

    // Waits (turning the event loop) until the hook was first called.
    bool reached() const {
        return QTest::qWaitFor([&] { return m_state->arrived.load(); }, patientMs);
    }
    bool ranOnWorker() const { return m_state->arrived && !m_state->onUiThread; }
    bool uiTurnedWhileHeld() const { return m_state->uiTurned; }
    // The work is waiting in the hook now (reached and not yet released).
    bool holding() const { return m_state->waiting; }

    void release() const { m_state->release(); }

private:
    struct State {
        Release mode = Release::byTest;
        QThread *uiThread = nullptr;
        std::unique_ptr<QObject> context;   // lives on the UI thread
        std::mutex mutex;
        std::condition_variable released;
        bool go = false, gaveUp = false;   // guarded by mutex
        std::atomic<bool> arrived{false}, onUiThread{false}, uiTurned{false}, waiting{false};

        void release() {
            const std::lock_guard lock(mutex);
            go = true;
            released.notify_all();
        }

        void arrive() {
            if (arrived.exchange(true)) return;
            if (QThread::currentThread() == uiThread) {
                onUiThread = true;
                return;
            }
            QThreadPool *pool = nullptr;
            for (QThreadPool *candidate : {QThreadPool::globalInstance(), OffThread::pool()})
                if (candidate->contains(QThread::currentThread())) pool = candidate;
            if (pool) pool->releaseThread();
            {
                std::unique_lock lock(mutex);
                if (mode == Release::whenUiTurns && context) {
                    QMetaObject::invokeMethod(context.get(), [this] {
                        uiTurned = true;
                        release();
                    }, Qt::QueuedConnection);
                }
                waiting = true;
                gaveUp = !released.wait_for(lock, std::chrono::milliseconds(patientMs), [&] { return go; });
                waiting = false;
            }
            if (pool) pool->reserveThread();
        }
    };
    std::shared_ptr<State> m_state;
};

// Holds the first start of the OffThread work named `job` (OffThread::run's
// last argument) for as long as it lives; every other work starts unheld, so
// the hold catches the work the test means whatever else of the screen runs
// first.
class OffThreadHold : public WorkerHold {
public:
    OffThreadHold(Release release, std::string job) : WorkerHold(release) {
        OffThread::setWorkStarts([hook = hook(), job = std::move(job)](const char *started) {
            if (job == started) hook();
        });
    }
    ~OffThreadHold() { OffThread::setWorkStarts({}); }
    OffThreadHold(const OffThreadHold &) = delete;
    OffThreadHold &operator=(const OffThreadHold &) = delete;
};
