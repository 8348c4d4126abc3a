#pragma once

// Work that grows with the data, such as decoding a large answer, run on a
// thread of a pool of its own while the UI thread's event loop keeps turning.
// The network clients use it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace OffThread {

// The pool long work runs on (at least two threads, one per core where there
// are more). Qt's shared pool stays free for Qt's own short pieces: a smooth
// scaling of a picture the window paints splits into pieces there and the UI
// thread waits for them, so long work queued on that pool (a single thread on
// a one-core machine) would freeze the window until it ended. The pool waits
// for its work when the application object goes.
QThreadPool *pool();

// Called on the worker as each run() begins its work, before the work itself,
// with the name the caller gave that work. Tests set it to see which thread a
// work runs on and to hold one work there (picked by its name, whatever else
// runs meanwhile) while they look at the UI thread; it is empty otherwise.
// Set it before the work starts and clear it (an empty function) once it is
// over.
using WorkStarts = std::function<void(const char *job)>;
void setWorkStarts(WorkStarts hook);
void workStarts(const char *job);

// The name of the work decoded() runs on a worker.
inline constexpr const char *decodingJob = "decoding an answer";

// Runs `work` on a thread of pool() and hands back what it returns,
// or rethrows what it threw. When `owner` was destroyed meanwhile, the call
// throws what `cancelled()` returns instead: the caller must touch nothing of
// the owner. `work` must not read through `owner` either. `job` names the
// work for setWorkStarts(); it must outlive the call (a string literal).
template <class Work, class Cancelled>
QCoro::Task<std::invoke_result_t<Work>> run(QObject *owner, Work work, Cancelled cancelled, const char *job) {
    using Result = std::invoke_result_t<Work>;
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    QPointer<QObject> guard(owner);
    const auto task = [work = std::move(work), job] {
        workStarts(job);
        Outcome result;
        try {
            result.value.emplace(work());
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    };
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    QFuture<Outcome> running = QtConcurrent::run(pool(), task);
    Outcome outcome = co_await running;
    if (!guard) throw cancelled();
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// `decode(body)`: where the caller is when the body has at most `inlineBytes`
// (a few milliseconds of work), else on a worker through run().
template <class Decode, class Cancelled>
QCoro::Task<std::invoke_result_t<Decode, const QByteArray &>> decoded(QObject *owner, QByteArray body, Decode decode,
                                                                      Cancelled cancelled, qsizetype inlineBytes) {
    if (body.size() <= inlineBytes) co_return decode(body);
    auto work = [body = std::move(body), decode] { return decode(body); };
    auto decoding = run(owner, std::move(work), std::move(cancelled), decodingJob);
    co_return co_await std::move(decoding);
}

}
