#include "connect/ASCError.h"

ASCError::ASCError(Kind kind, int status, QString text, bool timedOut, QString askedWait)
    : m_kind(kind), m_status(status), m_text(std::move(text)), m_askedWait(std::move(askedWait)), m_timedOut(timedOut),
      m_what(description().toUtf8()) {}

ASCError ASCError::http(int status, QString excerpt) { return ASCError(Kind::http, status, std::move(excerpt)); }
ASCError ASCError::rateLimited(QString excerpt, QString askedWait) {
    return ASCError(Kind::http, 429, std::move(excerpt), false, std::move(askedWait));
}
ASCError ASCError::missingCredentials() { return ASCError(Kind::missingCredentials, 0, {}); }
ASCError ASCError::missingVendorNumber() { return ASCError(Kind::missingVendorNumber, 0, {}); }
ASCError ASCError::invalidKey() { return ASCError(Kind::invalidKey, 0, {}); }
ASCError ASCError::parseFailed(QString detail) { return ASCError(Kind::parseFailed, 0, std::move(detail)); }
ASCError ASCError::transport(QString detail, bool timedOut) { return ASCError(Kind::transport, 0, std::move(detail), timedOut); }
ASCError ASCError::invalidRequest(QString detail) { return ASCError(Kind::invalidRequest, 0, std::move(detail)); }
ASCError ASCError::tooLarge(QString detail) { return ASCError(Kind::tooLarge, 0, std::move(detail)); }
ASCError ASCError::cancelled() { return ASCError(Kind::cancelled, 0, {}); }
ASCError ASCError::accountReplaced() {
    return ASCError(Kind::cancelled, 0, QStringLiteral("The App Store Connect credentials were replaced or removed, so the request wasn't sent."));
}
ASCError ASCError::pull(int code, QString message) { return ASCError(Kind::pull, code, std::move(message)); }

QString ASCError::domain() const { return m_kind == Kind::pull ? QStringLiteral("ASCPull") : QString(); }

QString ASCError::description() const {
    switch (m_kind) {
    case Kind::http:
        if (m_status == 429 && !m_askedWait.isEmpty())
            return QStringLiteral("App Store Connect is receiving too many requests from this account (HTTP 429) and asked to wait %1; "
                                  "nothing was sent again.").arg(m_askedWait);
        if (m_status == 429)
            return QStringLiteral("App Store Connect is receiving too many requests from this account (HTTP 429) and still refused after "
                                  "waiting. Try again in a few minutes.");
        return QStringLiteral("App Store Connect returned HTTP %1.\n").arg(m_status) + m_text;
    case Kind::missingCredentials:
        return QStringLiteral("Add your Issuer ID, Key ID and .p8 private key in Settings first.");
    case Kind::missingVendorNumber:
        return QStringLiteral("Add your Vendor Number in Settings to fetch sales reports.");
    case Kind::invalidKey:
        return QStringLiteral("Couldn't parse the private key. Make sure you pasted the full .p8 file contents including BEGIN/END lines.");
    case Kind::parseFailed: {
        const QString base = QStringLiteral("Couldn't parse the App Store Connect response.");
        return m_text.isEmpty() ? base : base + QLatin1Char('\n') + m_text;
    }
    case Kind::transport:
        if (m_timedOut) return QStringLiteral("App Store Connect didn't answer in time.");
        return m_text.isEmpty() ? QStringLiteral("Couldn't reach App Store Connect.")
                                : QStringLiteral("Couldn't reach App Store Connect.\n") + m_text;
    case Kind::tooLarge:
        return QStringLiteral("App Store Connect's answer was too large to read.\n") + m_text;
    case Kind::cancelled:
        return m_text.isEmpty() ? QStringLiteral("The request was cancelled.") : m_text;
    case Kind::invalidRequest:
    case Kind::pull:
        return m_text;
    }
    return {};
}
