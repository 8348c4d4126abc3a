#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

#include <chrono>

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
    bool timedOut = false;                // the transfer timeout or the deadline ended it (errorString: timedOutText())
    bool tooLarge = false;                // the answer grew past the size limit and was aborted
    bool cancelled = false;               // the reply went away unfinished (its session was destroyed)
    // The request may have reached the peer (and been acted on): Qt wrote it,
    // or, for an empty body (of which Qt says nothing), its connection came
    // up. Never after a refused connection, an unknown host, or a TLS
    // handshake that never completed (closed, reset, silent until the timeout).
    bool sent = false;

    bool answered() const { return status != 0; }
    bool isSuccess() const { return status >= 200 && status <= 299; }
    QByteArray header(const QByteArray &name) const;  // case-insensitive
};

// A request with the per-request transfer timeout set.
QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout);

// Bounds of one exchange. The transfer timeout of a request only limits the
// silence between bytes; `deadline` ends the whole exchange however steadily
// bytes trickle in, and an answer whose body grows past `maxBytes` is aborted
// before it is read. Zero means no bound.
// Qt's HTTP layer sends a request again on its own when the connection
// closes before any answer; a peer that holds each request and hangs up
// keeps the caller waiting through every one of those tries. `sendOnce`
// ends the exchange as a transport failure (droppedText()) as soon as Qt
// sends it again: the caller hears of the drop after one wait. Qt's resend
// is already on the wire by then, so the peer may see the request twice.
struct Limits {
    std::chrono::milliseconds deadline{0};
    qint64 maxBytes = 0;
    bool sendOnce = false;
};

// Whether a request of this verb may change what the peer holds: anything but
// GET, HEAD and OPTIONS.
bool isWrite(const QByteArray &verb);

// Sends the request and waits for the whole answer. A write goes out once:
// Qt's HTTP layer sends a request again on a fresh connection when the one it
// went out on closes before an answer, which for a write the peer applied
// would apply it twice. A write's body (an empty one too) is handed over as a
// device that can't be rewound, so Qt ends such a write as dropped instead
// (droppedText(), `sent` set); it goes over HTTP/1.1, where that holds.
// Reads may still be sent again. HTTP error statuses are reported in
// Response::status (Qt flags 4xx/5xx as network errors too; that is undone
// here); only transport failures leave status at 0.
QCoro::Task<Response> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb,
                           QByteArray body = {}, Limits limits = {});

// Waits for a reply already sent, within `limits`, and takes it over (it is
// deleted later). A body cut off mid-stream is a transport failure. A reply
// destroyed before it finished (its session went away) ends as `cancelled`
// on a later pass of the event loop, so no caller resumes inside the
// destructor that dropped it and none waits for ever.
QCoro::Task<Response> receive(QNetworkReply *reply, Limits limits);

// "The service didn't answer in time.": the text of a transfer that a timeout
// or the deadline ended.
QString timedOutText();

// "The connection closed before an answer arrived.": the text of a sendOnce end.
QString droppedText();

// "The answer is larger than 2 MB": the text of a size-limit abort.
QString tooLargeText(qint64 maxBytes);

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

// Values an answer hands over for a later request's headers. A name is an
// HTTP token (letters, digits and !#$%&'*+-.^_`|~); a value is printable
// ASCII with inner spaces, never blank: a line break or other control
// character would start a header of the answer's choosing.
bool isHeaderName(const QString &name);
bool isHeaderValue(const QString &value);

// Seconds to wait by a Retry-After value: a number of seconds, or an HTTP
// date (a date already past gives 0). Nothing for an empty or unreadable value.
std::optional<qint64> retryAfterSeconds(const QByteArray &value, const QDateTime &now);

}
