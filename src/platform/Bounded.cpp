/*
 * Shares one index counter among several coroutine workers, which pull items until the count is
 * reached or something stops the run. The shared Run keeps the counter and the work callable alive
 * for as long as a worker needs them.
 */
#include "platform/Bounded.h"

#include <algorithm>

namespace Bounded {

namespace {

struct Run {
    qsizetype count = 0;
    qsizetype next = 0;
    bool stopped = false;
    std::exception_ptr failure;
    std::function<QCoro::Task<bool>(qsizetype)> work;
};

QCoro::Task<> worker(std::shared_ptr<Run> run) {
    while (!run->stopped && run->next < run->count) {
        // Taken before the first suspension, so no two workers get the same index.
        const qsizetype index = run->next++;
        try {
            // Named, not a temporary in the co_await: GCC 12 mishandles those.
            auto item = run->work(index);
            const bool goOn = co_await std::move(item);
            if (!goOn) run->stopped = true;
        } catch (...) {
            if (!run->failure) run->failure = std::current_exception();
            run->stopped = true;
        }
    }
}

}

QCoro::Task<> forEach(qsizetype count, int atOnce, std::function<QCoro::Task<bool>(qsizetype index)> work) {
    auto run = std::make_shared<Run>();
    run->count = count;
    run->work = std::move(work);
    std::vector<QCoro::Task<>> workers;
    // Three items with atOnce 8 give three lanes; atOnce 0 still gives one.
    const qsizetype lanes = std::min<qsizetype>(count, std::max(1, atOnce));
    workers.reserve(size_t(lanes));
    for (qsizetype i = 0; i < lanes; ++i) workers.push_back(worker(run));
    // QCoro tasks start when created, so the lanes already overlap here.
    for (auto &lane : workers) co_await std::move(lane);
    if (run->failure) std::rethrow_exception(run->failure);
}

}
