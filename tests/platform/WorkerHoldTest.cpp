// A hold stops the work its test names, whatever other work of the program
// starts beside it, and while it waits it leaves its pool a thread to run the
// rest on, even where that pool has only one. Long work runs on a pool of its
// own, so Qt's shared pool stays free for the window's painting.
#include "platform/OffThread.h"
#include "support/Patience.h"
#include "support/WorkerHold.h"

#include <QImage>
#include <QObject>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

struct Cancelled {};

// One OffThread work named `job`: its body waits for `gate` (when given) and returns `value`.
struct Job {
    Job(const char *name, int value) : name(name), value(value) {}
    ~Job() {
        if (gate) *gate = true;   // a test that failed midway leaves no worker waiting
    }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;
    const char *name;
    int value;
    std::shared_ptr<std::atomic<bool>> begun = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> gate;   // the body goes on once it is true
    std::shared_ptr<std::atomic<QThread *>> thread = std::make_shared<std::atomic<QThread *>>(nullptr);
    std::optional<int> result;

    void start(QObject *owner) {
        auto work = [begun = begun, gate = gate, thread = thread, value = value] {
            *thread = QThread::currentThread();
            *begun = true;
            while (gate && !*gate) QThread::yieldCurrentThread();
            return value;
        };
        QCoro::connect(OffThread::run(owner, std::move(work), [] { return Cancelled{}; }, name), owner, [this](int r) { result = r; });
    }
    bool done() const { return result.has_value(); }
};

// A pool of a single thread, as a process limited to one core has Qt's shared one.
struct OneThreadPool {
    explicit OneThreadPool(QThreadPool *pool) : pool(pool), before(pool->maxThreadCount()) { pool->setMaxThreadCount(1); }
    ~OneThreadPool() { pool->setMaxThreadCount(before); }
    OneThreadPool(const OneThreadPool &) = delete;
    OneThreadPool &operator=(const OneThreadPool &) = delete;
    QThreadPool *const pool;
    const int before;
};

}

// Another work that starts first passes the hold and ends while the named one
// stays held; with the named one held first, the other still runs, on the
// only thread of a pool cut to one.
TEST(WorkerHold, HoldsTheWorkItNamesWhicheverStartsFirst) {
    for (const bool otherFirst : {true, false}) {
        SCOPED_TRACE(otherFirst ? "the other work starts first" : "the named work starts first");
        OneThreadPool pool(OffThread::pool());
        Job other{"loading a list", 1};
        Job wanted{"saving a keyword", 2};
        QObject owner;   // goes before the jobs, so no answer comes to a job gone
        OffThreadHold hold(WorkerHold::Release::byTest, wanted.name);
        if (otherFirst) {
            other.gate = std::make_shared<std::atomic<bool>>(false);
            other.start(&owner);
            // Under way in its body: the hold let it pass.
            ASSERT_TRUE(QTest::qWaitFor([&] { return other.begun->load(); }, patientMs));
            wanted.start(&owner);
            *other.gate = true;
            ASSERT_TRUE(QTest::qWaitFor([&] { return other.done(); }, patientMs));
            ASSERT_TRUE(hold.reached());
        } else {
            wanted.start(&owner);
            ASSERT_TRUE(hold.reached());
            other.start(&owner);
            ASSERT_TRUE(QTest::qWaitFor([&] { return other.done(); }, patientMs));
        }
        EXPECT_EQ(other.result, 1);
        EXPECT_TRUE(hold.ranOnWorker());
        EXPECT_TRUE(hold.holding());
        EXPECT_FALSE(wanted.begun->load());
        EXPECT_FALSE(wanted.done());

        hold.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return wanted.done(); }, patientMs));
        EXPECT_EQ(wanted.result, 2);
    }
}

// The window scales a large picture smoothly, which Qt splits into pieces run
// on its shared pool while the UI thread waits for them: long work under way
// (here held in its own body, as a large decoding keeps its thread) must not
// keep them from that pool's only thread.
TEST(WorkerHold, LongWorkLeavesTheSharedPoolToTheWindowsPainting) {
    OneThreadPool shared(QThreadPool::globalInstance());
    Job held{"writing ranks", 3};
    held.gate = std::make_shared<std::atomic<bool>>(false);
    QObject owner;
    held.start(&owner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.begun->load(); }, patientMs));
    // Else the scaling below would wait for the work forever.
    ASSERT_FALSE(QThreadPool::globalInstance()->contains(held.thread->load()));
    EXPECT_TRUE(OffThread::pool()->contains(held.thread->load()));

    QImage picture(1600, 1600, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    const QImage scaled = picture.scaled(700, 700, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(scaled.size(), QSize(700, 700));
    EXPECT_EQ(scaled.pixelColor(350, 350), QColor(Qt::darkCyan));
    EXPECT_FALSE(held.done());   // scaled while the work was still under way

    *held.gate = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.done(); }, patientMs));
    EXPECT_EQ(held.result, 3);
}
