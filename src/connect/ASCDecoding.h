#pragma once

// Decoding App Store Connect answers away from the UI thread. Included by the
// operation files (ASCService*.cpp) only.

#include "connect/ASCError.h"
#include "connect/ASCService.h"
#include "platform/OffThread.h"

namespace ASCDecoding {

// What a record shows for a text App Store Connect left out.
inline const QString dash = QStringLiteral("\u2014");

// Answers up to this size decode where they arrive (a few milliseconds at
// most); larger ones, up to the 32 MB an answer may have, on a worker thread.
constexpr qsizetype inlineBytes = 256 * 1024;

}

template <class Decode>
QCoro::Task<std::invoke_result_t<Decode, const QByteArray &>> ASCService::decodedWith(QByteArray body, Decode decode) {
    return OffThread::decoded(this, std::move(body), std::move(decode), &ASCError::cancelled, ASCDecoding::inlineBytes);
}

template <class Envelope> QCoro::Task<Envelope> ASCService::decoded(QByteArray body) {
    return decodedWith(std::move(body), &Envelope::decode);
}
