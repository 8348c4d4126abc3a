/*
 * Builds the errors that the Search Ads client throws and turns each into wording for the screen.
 * The constructor is private, so errors start from the named factories, which fix the kind and
 * move in a text if there is one. description() then picks the wording from the kind, and the
 * constructor keeps that wording as UTF-8 for what().
 */
#include "ads/SearchAdsError.h"

#include "platform/TextUnits.h"

SearchAdsError::SearchAdsError(Kind kind, int status, QString text)
    : m_kind(kind), m_status(status), m_text(std::move(text)) {
    // what() hands out a bare pointer, so the bytes have to live in the object. description()
    // reads the kind, status and text, which the initialiser list has already set here.
    m_what = description().toUtf8();
}

SearchAdsError SearchAdsError::authFailed(QString body) { return {Kind::authFailed, 0, std::move(body)}; }
SearchAdsError SearchAdsError::http(int status, QString body) { return {Kind::http, status, std::move(body)}; }
SearchAdsError SearchAdsError::missingCredentials() { return {Kind::missingCredentials, 0, {}}; }
SearchAdsError SearchAdsError::invalidKey() { return {Kind::invalidKey, 0, {}}; }
SearchAdsError SearchAdsError::transport(QString detail) { return {Kind::transport, 0, std::move(detail)}; }
SearchAdsError SearchAdsError::parseFailed(QString detail) { return {Kind::parseFailed, 0, std::move(detail)}; }
SearchAdsError SearchAdsError::invalidOrgID() { return {Kind::invalidOrgID, 0, {}}; }
SearchAdsError SearchAdsError::cancelled() { return {Kind::cancelled, 0, {}}; }
SearchAdsError SearchAdsError::accountReplaced() {
    return {Kind::cancelled, 0, QStringLiteral("The Search Ads credentials were replaced or removed, so the request wasn't sent.")};
}

QString SearchAdsError::description() const {
    switch (m_kind) {
    case Kind::authFailed:
        return QStringLiteral("Auth failed: ") + m_text;
    case Kind::http:
        // Only the shown wording is cut, to 400 graphemes; text() still returns the body as it was
        // passed in.
        return QStringLiteral("Search Ads HTTP %1.\n").arg(m_status) + TextUnits::graphemePrefix(m_text, 400);
    case Kind::missingCredentials:
        return QStringLiteral("Add your Apple Search Ads credentials first.");
    case Kind::invalidKey:
        return QStringLiteral("Couldn't parse the Search Ads private key (.p8).");
    case Kind::transport:
        return m_text;
    case Kind::parseFailed:
        return m_text.isEmpty() ? QStringLiteral("Couldn't read the Search Ads response.")
                                : QStringLiteral("Couldn't read the Search Ads response: ") + m_text;
    case Kind::invalidOrgID:
        return QStringLiteral("The Org ID can't contain line breaks or other control characters.");
    case Kind::cancelled:
        return m_text.isEmpty() ? QStringLiteral("The request was cancelled.") : m_text;
    }
    return {};
}
