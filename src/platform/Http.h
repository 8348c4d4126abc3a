#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

// Helpers shared by the network services. Each service owns a
// QNetworkAccessManager and a base URL given to its constructor (tests point it
// at a fake server on 127.0.0.1); these functions send a request and describe
// the answer without deciding what counts as an error for that service.
namespace Http {

struct Response {
    int status = 0;                       // HTTP status; 0 when no answer arrived
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    QString errorString;                  // transport failure text, empty when an answer arrived
    bool timedOut = false;

    bool answered() const { return status != 0; }
    bool isSuccess() const { return status >= 200 && status <= 299; }
    QByteArray header(const QByteArray &name) const;  // case-insensitive
};

// A request with the per-request transfer timeout set.
QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout);

// Sends the request and waits for the whole answer. HTTP error statuses are
// reported in Response::status (Qt flags 4xx/5xx as network errors too; that
// is undone here); only transport failures leave status at 0.
QCoro::Task<Response> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb,
                           QByteArray body = {});

// The excerpt of an error body shown to the user: its first `limit`
// user-perceived characters when it is valid, non-empty UTF-8, else "(no body)".
QString bodyExcerpt(const QByteArray &body, int limit = 400);

// Percent-encodes one path segment ("/" included) or one query value ("+" and "&" included).
// QUrl reads "%2E" as ".", so no encoding keeps "." or ".." from being a
// relative step: callers refuse those as identifiers.
QString encodePathSegment(const QString &segment);
QString encodeQueryValue(const QString &value);

// base + an already-encoded path (and query), keeping any path prefix of base.
QUrl resolve(const QUrl &base, const QString &encodedPathAndQuery);

}
