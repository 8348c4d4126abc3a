/*
 * Sends one GET for the model list and turns whatever comes back into an Outcome. The checks run
 * from the outside in: address, connection, HTTP status, JSON shape, then the model name, and the
 * first that fails ends the run with its own message. No request is made unless isLoopback accepts
 * the base address.
 */
#include "app/OnDeviceModelCheck.h"

#include "platform/Http.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace OnDeviceModelCheck {

bool isLoopback(const QUrl &url) {
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // QHostAddress parses literal addresses and looks up no names, so a host name other than
    // localhost gives a null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The address and model are copied because the coroutine can outlive the caller's arguments; the
// network manager is held by reference and must live until the task ends.
QCoro::Task<Outcome> run(QNetworkAccessManager &network, QUrl baseUrl, QString model, std::chrono::milliseconds timeout) {
    if (!isLoopback(baseUrl)) {
        co_return Outcome{false, QStringLiteral("Only addresses on this computer are accepted (localhost, 127.0.0.1 or ::1).")};
    }
    const auto response = co_await Http::send(network, Http::makeRequest(Http::resolve(baseUrl, QStringLiteral("/models")), timeout), "GET");
    if (!response.answered()) {
        co_return Outcome{false, response.timedOut
                                     ? QStringLiteral("The model server didn't answer in time.")
                                     : QStringLiteral("Nothing answers at this address: %1").arg(response.errorString)};
    }
    // Has to precede the general status check, which would report 503 as a plain HTTP error.
    if (response.status == 503) co_return Outcome{false, QStringLiteral("The model server is still loading its model. Try again in a moment.")};
    if (!response.isSuccess()) {
        co_return Outcome{false, QStringLiteral("The model server returned HTTP %1.\n%2")
                                     .arg(response.status)
                                     .arg(Http::bodyExcerpt(response.body))};
    }
    const auto document = QJsonDocument::fromJson(response.body);
    // A body that isn't JSON gives an empty object, so it ends at the array check too.
    const auto data = document.object().value(QStringLiteral("data"));
    if (!data.isArray()) co_return Outcome{false, QStringLiteral("The server's answer isn't an OpenAI-compatible model list.")};
    QStringList names;
    for (const auto &entry : data.toArray()) {
        const auto id = entry.toObject().value(QStringLiteral("id"));
        if (id.isString()) names.append(id.toString());
    }
    if (names.isEmpty()) co_return Outcome{false, QStringLiteral("The server answers but offers no model.")};
    const QString wanted = model.trimmed();
    if (wanted.isEmpty()) {
        co_return Outcome{true, QStringLiteral("Connected. Using \u201c%1\u201d, the first of %2 model(s).").arg(names.first()).arg(names.size())};
    }
    // The match is exact and case-sensitive, apart from the spaces trimmed off the configured
    // name.
    if (!names.contains(wanted)) {
        co_return Outcome{false, QStringLiteral("Connected, but the server doesn't offer \u201c%1\u201d. It offers: %2.")
                                     .arg(wanted, names.join(QStringLiteral(", ")))};
    }
    co_return Outcome{true, QStringLiteral("Connected. \u201c%1\u201d is ready.").arg(wanted)};
}

}
