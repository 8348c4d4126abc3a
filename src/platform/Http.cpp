#include "platform/Http.h"

#include "platform/TextUnits.h"

#include <qcoro/qcoronetworkreply.h>

#include <memory>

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

QCoro::Task<Response> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray verb, QByteArray body) {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        body.isEmpty() && verb != "POST" && verb != "PUT" && verb != "PATCH"
            ? network.sendCustomRequest(request, verb)
            : network.sendCustomRequest(request, verb, body),
        [](QNetworkReply *r) { r->deleteLater(); });

    co_await qCoro(reply.get()).waitForFinished();

    Response response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isOpen()) response.body = reply->readAll();   // an aborted reply (timeout) is closed
    response.headers = reply->rawHeaderPairs();
    // An answer whose body was cut off (timeout, dropped connection) is a
    // transport failure, not a complete answer with a short body.
    const auto error = reply->error();
    const bool transportFailure = error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
    if (transportFailure) {
        response.status = 0;
        response.body.clear();
    }
    if (response.status == 0) {
        response.networkError = reply->error();
        response.errorString = reply->errorString();
        response.timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                            reply->error() == QNetworkReply::TimeoutError;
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

}
