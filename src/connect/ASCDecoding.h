#pragma once

// Decoding App Store Connect answers away from the UI thread. Included by the
// operation files (ASCService*.cpp) only.

#include "connect/ASCError.h"
#include "connect/ASCService.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <optional>
#include <utility>

namespace ASCDecoding {

// What a record shows for a text App Store Connect left out.
inline const QString dash = QStringLiteral("\u2014");

// Answers up to this size decode where they arrive (a few milliseconds at
// most); larger ones, up to the 32 MB an answer may have, on a worker thread.
constexpr qsizetype inlineBytes = 256 * 1024;

// Runs `work` on a thread of the shared pool and hands back what it returns,
// or rethrows what it threw. When `owner` was destroyed meanwhile, the call
// throws ASCError::cancelled instead: the caller must touch nothing of it.
template <class Work> QCoro::Task<std::invoke_result_t<Work>> offThread(QObject *owner, Work work) {
    using Result = std::invoke_result_t<Work>;
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    QPointer<QObject> guard(owner);
    const auto run = [work = std::move(work)] {
        Outcome result;
        try {
            result.value.emplace(work());
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    };
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    QFuture<Outcome> running = QtConcurrent::run(run);
    Outcome outcome = co_await running;
    if (!guard) throw ASCError::cancelled();
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

}

template <class Decode>
QCoro::Task<std::invoke_result_t<Decode, const QByteArray &>> ASCService::decodedWith(QByteArray body, Decode decode) {
    if (body.size() <= ASCDecoding::inlineBytes) co_return decode(body);
    auto work = [body, decode] { return decode(body); };
    auto decoding = ASCDecoding::offThread(this, std::move(work));
    co_return co_await std::move(decoding);
}

template <class Envelope> QCoro::Task<Envelope> ASCService::decoded(QByteArray body) {
    return decodedWith(std::move(body), &Envelope::decode);
}
