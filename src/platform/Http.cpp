#include "platform/Http.h"

#include "platform/TextUnits.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <coroutine>
#include <memory>
#include <utility>

namespace Http {

QByteArray Response::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    return request;
}

namespace {

// Resumes the waiting coroutine on the pass of the event loop after the reply
// finished or was destroyed without finishing: never inside the signal, so a
// caller that aborts a request (or destroys its session) never runs into the
// rest of the waiting call before it has finished what it was doing.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply *reply) : m_reply(reply) {}
    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto resumed = std::make_shared<bool>(false);
        const auto resumeLater = [waiting, resumed] {
            if (std::exchange(*resumed, true)) return;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        QObject::connect(m_reply.data(), &QNetworkReply::finished, QCoreApplication::instance(), resumeLater);
        QObject::connect(m_reply.data(), &QObject::destroyed, QCoreApplication::instance(), resumeLater);
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> m_reply;
};

// A write's body as Qt's HTTP layer reads it: whole, once. Rewinding is
// refused (Qt asks for it only to send the body again), and Qt resends a request whose
// connection closed unanswered only after rewinding its body: the write then
// ends with ContentReSendError instead of going out a second time.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return false; }
    bool seek(qint64 position) override { return position == pos() && QIODevice::seek(position); }

protected:
    qint64 readData(char *out, qint64 most) override {
        const qint64 count = std::min<qint64>(most, m_data.size() - pos());
        if (count <= 0) return 0;
        std::memcpy(out, m_data.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
};

// How a request with an empty body to send (a DELETE) left, as far as Qt
// tells: it never says that it wrote one, only that it opened a connection for
// it and that the connection's TLS handshake completed. The request a
// connection is opened for is the one Qt expects to send on it; should a
// connection of the session free up first, the request goes out there
// instead, so the handshake tells nothing once another request to the same
// host has ended meanwhile.
struct Departure {
    bool connecting = false;
    bool encrypted = false;
    bool othersEnded = false;
};

std::shared_ptr<Departure> watchDeparture(QNetworkReply *reply) {
    auto departure = std::make_shared<Departure>();
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, [departure] { departure->connecting = true; });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [departure] { departure->encrypted = true; });
    if (QNetworkAccessManager *session = reply->manager()) {
        QObject::connect(session, &QNetworkAccessManager::finished, reply, [reply, departure](QNetworkReply *other) {
            if (other != reply && other->url().host() == reply->url().host() && other->url().port() == reply->url().port())
                departure->othersEnded = true;
        });
    }
    return departure;
}

// Whether such a request never left because its connection never came up:
// refused, an unknown host, a proxy that failed, a failed TLS handshake, or
// one the peer closed, reset or left unanswered until the timeout.
bool neverConnected(const QNetworkReply &reply, const Departure &departure) {
    const auto error = reply.error();
    if (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError ||
        error == QNetworkReply::SslHandshakeFailedError ||
        (error >= QNetworkReply::ProxyConnectionRefusedError && error < QNetworkReply::ContentAccessDenied))
        return true;
    return reply.url().scheme() == QLatin1String("https") && departure.connecting && !departure.encrypted && !departure.othersEnded;
}

QString megabytes(qint64 bytes) {
    if (bytes >= 1024 * 1024) return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MB");
    if (bytes >= 1024) return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

}

QString droppedText() { return QStringLiteral("The connection closed before an answer arrived."); }

QString timedOutText() { return QStringLiteral("The service didn't answer in time."); }

QString tooLargeText(qint64 maxBytes) { return QStringLiteral("The answer is larger than %1.").arg(megabytes(maxBytes)); }

bool isWrite(const QByteArray &verb) { return verb != "GET" && verb != "HEAD" && verb != "OPTIONS"; }

QCoro::Task<Response> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb, QByteArray body,
                           Limits limits) {
    if (!isWrite(verb)) {
        QNetworkReply *reply = body.isEmpty() ? network.sendCustomRequest(request, verb) : network.sendCustomRequest(request, verb, body);
        co_return co_await receive(reply, limits);
    }
    // HTTP/2 multiplexes requests on one connection and requeues them by rules
    // of its own; over HTTP/1.1 a write's fate on a closed connection is the
    // body's, which can't be rewound.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto *device = new OneShotBody(std::move(body));
    QNetworkReply *reply = network.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    co_return co_await receive(reply, limits);
}

QCoro::Task<Response> receive(QNetworkReply *sent, Limits limits) {
    QPointer<QNetworkReply> reply(sent);
    struct Abort {
        bool deadline = false;
        bool size = false;
        bool dropped = false;
        int sends = 0;
    };
    const auto abort = std::make_shared<Abort>();
    if (limits.deadline.count() > 0) {
        // The reply's own timer goes with it: a single-shot timer with the reply as its context
        // would stay registered until its deadline, and a walk's thousands of them would all
        // come due a minute later, hundreds in one turn of the event loop.
        auto *deadline = new QTimer(sent);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, sent, [sent, abort] {
            if (!sent->isRunning()) return;
            abort->deadline = true;
            sent->abort();
        });
        deadline->start(limits.deadline);
    }
    if (limits.maxBytes > 0) {
        // The announced length is known with the headers; the received count as the body arrives.
        QObject::connect(sent, &QNetworkReply::downloadProgress, sent, [sent, abort, max = limits.maxBytes](qint64 received, qint64 total) {
            if (abort->size || (received <= max && total <= max)) return;
            abort->size = true;
            if (sent->isRunning()) sent->abort();
        });
    }

    QObject::connect(sent, &QNetworkReply::requestSent, sent, [sent, abort, once = limits.sendOnce] {
        if (++abort->sends < 2 || !once || !sent->isRunning()) return;
        abort->dropped = true;
        // Not inside the signal: Qt goes on with the reply after it.
        QMetaObject::invokeMethod(sent, [sent] { if (sent->isRunning()) sent->abort(); }, Qt::QueuedConnection);
    });

    // Qt says when it wrote a request whole, but not one with an empty body to send.
    const QVariant length = sent->request().header(QNetworkRequest::ContentLengthHeader);
    const auto departure = length.isValid() && length.toLongLong() == 0 ? watchDeparture(sent) : nullptr;

    co_await ReplyEnd(sent);

    Response response;
    if (!reply) {
        response.networkError = QNetworkReply::OperationCanceledError;
        response.errorString = QStringLiteral("The request was cancelled.");
        response.cancelled = true;
        co_return response;
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(), [](QNetworkReply *r) { r->deleteLater(); });
    // An answer may arrive whole before its progress is reported.
    if (limits.maxBytes > 0 && reply->isOpen() && reply->bytesAvailable() > limits.maxBytes) abort->size = true;

    // Whether the request may have reached the peer: Qt says when it wrote a
    // request whole (requestSent; over TLS after the handshake, as the bytes
    // go to the socket), and it tries to send again only what it wrote.
    const auto error = reply->error();
    const bool wrote = abort->sends > 0 || error == QNetworkReply::ContentReSendError;
    response.sent = wrote || (departure && !neverConnected(*reply, *departure));
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen() && !abort->size) response.body = reply->readAll();   // an aborted reply (timeout) is closed
    response.headers = reply->rawHeaderPairs();
    // An answer whose body was cut off (timeout, dropped connection, size
    // limit) is a transport failure, not a complete answer with a short body.
    const bool transportFailure = error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
    if (transportFailure || abort->size || abort->deadline || abort->dropped) {
        response.status = 0;
        response.body.clear();
    }
    if (response.status == 0) {
        response.networkError = error;
        response.errorString = abort->size ? tooLargeText(limits.maxBytes) : reply->errorString();
        response.tooLarge = abort->size;
        response.timedOut = !abort->size && (abort->deadline || error == QNetworkReply::OperationCanceledError ||
                                             error == QNetworkReply::TimeoutError);
        // Qt names an abort "Operation canceled", also when a timeout caused it.
        if (response.timedOut) response.errorString = timedOutText();
        // A write whose connection closed unanswered, which Qt could not send again.
        if ((abort->dropped || error == QNetworkReply::ContentReSendError) && !abort->size && !abort->deadline) {
            response.networkError = QNetworkReply::RemoteHostClosedError;
            response.errorString = droppedText();
            response.timedOut = false;
        }
    }
    co_return response;
}

QString bodyExcerpt(const QByteArray &body, int limit) {
    if (body.isEmpty()) return QStringLiteral("(no body)");
    const auto text = TextUnits::decodeUtf8Strict(body);
    if (!text || text->isEmpty()) return QStringLiteral("(no body)");
    return TextUnits::graphemePrefix(*text, limit);
}

QString encodePathSegment(const QString &segment) {
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString encodeQueryValue(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QUrl resolve(const QUrl &base, const QString &encodedPathAndQuery) {
    auto root = base.toString(QUrl::FullyEncoded);
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    auto tail = encodedPathAndQuery;
    if (!tail.startsWith(QLatin1Char('/'))) tail.prepend(QLatin1Char('/'));
    return QUrl(root + tail, QUrl::StrictMode);
}

bool isHeaderName(const QString &name) {
    static const QString punctuation = QStringLiteral("!#$%&'*+-.^_`|~");
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || punctuation.contains(c));
    });
}

bool isHeaderValue(const QString &value) {
    if (value.trimmed().isEmpty() || value.trimmed() != value) return false;
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

std::optional<qint64> retryAfterSeconds(const QByteArray &value, const QDateTime &now) {
    const auto text = QString::fromLatin1(value).trimmed();
    if (text.isEmpty()) return std::nullopt;
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}")));
    if (digits.match(text).hasMatch()) return text.toLongLong();
    // An HTTP date: "Wed, 21 Oct 2015 07:28:00 GMT" (English names, always GMT).
    QDateTime date;
    if (text.endsWith(QStringLiteral(" GMT"))) {
        date = QLocale::c().toDateTime(text.chopped(4), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
        date.setTimeZone(QTimeZone::utc());
    }
    if (!date.isValid()) date = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!date.isValid()) return std::nullopt;
    return std::max<qint64>(0, now.secsTo(date));
}

}
