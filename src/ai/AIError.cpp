/*
 * Turns each way a generation can fail into a kind and a ready sentence for the user. An HTTP
 * failure also carries its status; the other factories leave it at 0.
 */
#include "ai/AIError.h"

#include <algorithm>

// The UTF-8 copy is made from the member, as the parameter has been moved from by then, so
// m_description must stay declared before m_utf8. what() returns a pointer into that copy, which
// therefore lives as long as the error.
AIError::AIError(Kind kind, QString description, int status)
    : m_kind(kind), m_description(std::move(description)), m_status(status), m_utf8(m_description.toUtf8()) {}

AIError AIError::notLoopback() {
    return {Kind::NotLoopback,
            QStringLiteral("The on-device model's address must be on this computer (localhost, 127.0.0.1 or ::1). "
                           "Change it in Settings → On-device model.")};
}

AIError AIError::unreachable(const QString &address, const QString &detail) {
    QString text = QStringLiteral("Couldn't reach the on-device model at %1.").arg(address);
    if (!detail.isEmpty()) text += QLatin1Char(' ') + detail;
    return {Kind::Unreachable, text};
}

AIError AIError::timedOut(int seconds) {
    return {Kind::TimedOut, QStringLiteral("The on-device model didn't answer within %1 seconds.").arg(seconds)};
}

AIError AIError::cancelled() { return {Kind::Cancelled, QStringLiteral("The generation was cancelled.")}; }

AIError AIError::http(int status, const QString &excerpt) {
    // The excerpt goes in last, so a percent sign in the server's text isn't taken for a
    // placeholder.
    return {Kind::Http, QStringLiteral("The on-device model returned HTTP %1.\n%2").arg(status).arg(excerpt), status};
}

AIError AIError::badResponse() {
    return {Kind::BadResponse, QStringLiteral("Couldn't read the on-device model's answer.")};
}

AIError AIError::cutOff() {
    return {Kind::CutOff, QStringLiteral("The on-device model's answer was cut off before it ended. Try a shorter input.")};
}

AIError AIError::refused(const QString &text) {
    return {Kind::Refused, QStringLiteral("The on-device model declined to answer: %1").arg(text)};
}

AIError AIError::badStructure(const QString &typeName, const QString &detail) {
    return {Kind::BadStructure, QStringLiteral("The on-device model's answer doesn't fit %1: %2.").arg(typeName, detail)};
}

AIError AIError::inputTooLong(const QString &what, int length, int limit) {
    return {Kind::InputTooLong,
            QStringLiteral("The %1 is too long for the on-device model: %2 characters, at most %3.").arg(what).arg(length).arg(limit)};
}

AIError AIError::tooLarge(qint64 limit) {
    // Shifting by 20 divides by 1,048,576 and rounds down: 5,000,000 bytes reads as 4 MB, and a
    // limit below 1 MB as 1.
    return {Kind::TooLarge, QStringLiteral("The on-device model's answer was larger than %1 MB; it wasn't read.").arg(std::max<qint64>(limit >> 20, 1))};
}
