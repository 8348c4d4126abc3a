#pragma once

// Work that grows with the data, such as decoding a large answer, run on a
// thread of the shared pool while the UI thread's event loop keeps turning.
// Header-only; the network clients use it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace OffThread {

// Called on the worker as each run() begins its work, before the work itself.
// Tests set it to see which thread the work runs on and to hold the work
// there while they look at the UI thread; it is empty otherwise. Set it
// before the work starts and clear it (an empty function) once it is over.
void setWorkStarts(std::function<void()> hook);
void workStarts();

// Runs `work` on a thread of the shared pool and hands back what it returns,
// or rethrows what it threw. When `owner` was destroyed meanwhile, the call
// throws what `cancelled()` returns instead: the caller must touch nothing of
// the owner. `work` must not read through `owner` either.
template <class Work, class Cancelled>
QCoro::Task<std::invoke_result_t<Work>> run(QObject *owner, Work work, Cancelled cancelled) {
    using Result = std::invoke_result_t<Work>;
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    QPointer<QObject> guard(owner);
    const auto task = [work = std::move(work)] {
        workStarts();
        Outcome result;
        try {
            result.value.emplace(work());
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    };
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    QFuture<Outcome> running = QtConcurrent::run(task);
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
    auto decoding = run(owner, std::move(work), std::move(cancelled));
    co_return co_await std::move(decoding);
}

}
