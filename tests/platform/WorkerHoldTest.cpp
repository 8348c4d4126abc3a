// A hold stops the work its test names, whatever other work of the program
// starts beside it, and while it waits it leaves Qt's shared pool a thread to
// run the rest on, even where that pool has only one.
#include "platform/OffThread.h"
#include "support/Patience.h"
#include "support/WorkerHold.h"

#include <QImage>
#include <QObject>
#include <QScopeGuard>
#include <QTest>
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
    std::optional<int> result;

    void start(QObject *owner) {
        auto work = [begun = begun, gate = gate, value = value] {
            *begun = true;
            while (gate && !*gate) QThread::yieldCurrentThread();
            return value;
        };
        QCoro::connect(OffThread::run(owner, std::move(work), [] { return Cancelled{}; }, name), owner, [this](int r) { result = r; });
    }
    bool done() const { return result.has_value(); }
};

// A process limited to one core gets a shared pool of one thread; so does this test.
struct OneThreadPool {
    const int before = QThreadPool::globalInstance()->maxThreadCount();
    OneThreadPool() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
    ~OneThreadPool() { QThreadPool::globalInstance()->setMaxThreadCount(before); }
};

}

// Another work that starts first passes the hold and ends while the named one
// stays held; with the named one held first, the other still runs, on the
// pool's only thread.
TEST(WorkerHold, HoldsTheWorkItNamesWhicheverStartsFirst) {
    for (const bool otherFirst : {true, false}) {
        SCOPED_TRACE(otherFirst ? "the other work starts first" : "the named work starts first");
        OneThreadPool pool;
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
// on its shared pool while the UI thread waits for them: a held worker must
// not keep them from the pool's only thread.
TEST(WorkerHold, AHeldWorkerLeavesThePoolToTheWindowsPainting) {
    OneThreadPool pool;
    Job held{"writing ranks", 3};
    QObject owner;
    OffThreadHold hold(WorkerHold::Release::byTest, held.name);
    held.start(&owner);
    ASSERT_TRUE(hold.reached());

    QImage picture(1600, 1600, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    const QImage scaled = picture.scaled(700, 700, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(scaled.size(), QSize(700, 700));
    EXPECT_EQ(scaled.pixelColor(350, 350), QColor(Qt::darkCyan));
    // Scaled while the work was still held, not once the hold gave up.
    EXPECT_TRUE(hold.holding());

    hold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.done(); }, patientMs));
    EXPECT_EQ(held.result, 3);
}
