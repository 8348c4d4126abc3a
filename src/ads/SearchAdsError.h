#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Every failure of the Search Ads client, with the one text the screen shows
// (description(), no prefix). No text ever holds the key, the client secret
// or a bearer token.
class SearchAdsError : public std::exception {
public:
    enum class Kind {
        authFailed,           // the token service refused: text() is its whole answer ("?" when not UTF-8)
        http,                 // an API status outside 200–299: status() and text() (the body, "" when not UTF-8)
        missingCredentials,
        invalidKey,
        transport,            // no answer: connection refused, DNS, TLS, time-out
        parseFailed,          // an answer that doesn't decode; text() names the member
        invalidOrgID,         // an org identifier with line breaks or other control characters; nothing was sent
        cancelled,            // the client was destroyed while the call ran: the caller touches nothing of it
    };

    static SearchAdsError authFailed(QString body);
    static SearchAdsError http(int status, QString body);
    static SearchAdsError missingCredentials();
    static SearchAdsError invalidKey();
    static SearchAdsError transport(QString detail);
    static SearchAdsError parseFailed(QString detail);
    static SearchAdsError invalidOrgID();
    static SearchAdsError cancelled();
    // A call refused before it started: its credentials were replaced or
    // removed. A kind of cancelled: the caller drops what it was loading.
    static SearchAdsError accountReplaced();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    const QString &text() const { return m_text; }

    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    SearchAdsError(Kind kind, int status, QString text);
    Kind m_kind;
    int m_status = 0;
    QString m_text;
    QByteArray m_what;
};
