/*
 * Finds out whether the model server on this computer can be used, and with which model. Starting
 * a check runs a coroutine that asks the server for its model list, turns the reply into an
 * availability with a user-readable reason, stores it under the endpoint's key and then signals.
 * Callers read the stored outcome between checks without touching the network. Checks of different
 * endpoints may overlap, but one key has at most one running through start.
 */
#include "ai/AIAvailability.h"

#include "platform/Http.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QPointer>

QString AIAvailability::unreachableReason(const QUrl &address) {
    return QStringLiteral("Nothing answers at %1. Start the model server, or check the address in Settings → On-device model.")
        .arg(address.toString());
}
QString AIAvailability::addressReason(const QUrl &address) {
    // An empty address gets its own text, as the general one would quote nothing.
    if (address.isEmpty()) return QStringLiteral("No address is set for the on-device model. Set one in Settings → On-device model.");
    return QStringLiteral("The on-device model's address %1 isn't on this computer. Set one on this computer in Settings → On-device model.")
        .arg(address.toString());
}
QString AIAvailability::downloadingReason() {
    return QStringLiteral("The on-device model is still downloading. Try again in a few minutes.");
}
QString AIAvailability::modelMissingReason(const QString &model) {
    return QStringLiteral("The model server doesn't list the model \u201c%1\u201d. Check the model name in Settings \u2192 On-device model, "
                          "or leave it empty there to use the server's first model.")
        .arg(model);
}
QString AIAvailability::otherReason() { return QStringLiteral("The on-device model is unavailable."); }
QString AIAvailability::checkingReason() { return QStringLiteral("Checking the on-device model…"); }

AIAvailabilityProbe::AIAvailabilityProbe(QObject *parent) : QObject(parent) {
    // Connects directly, because an application-wide proxy would otherwise be applied to these
    // local requests too.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

AIAvailabilityProbe &AIAvailabilityProbe::shared() {
    // Lives as long as the application object, so its network manager goes with it.
    static QPointer<AIAvailabilityProbe> instance;
    // The QPointer turns null when the application object deletes the probe, so a later call
    // creates a new one instead of returning a dangling reference.
    if (!instance) instance = new AIAvailabilityProbe(QCoreApplication::instance());
    return *instance;
}

// No value means that no check of this endpoint has finished yet, which differs from a stored
// unavailable result. An older result stays readable while a new check runs.
std::optional<AIAvailability> AIAvailabilityProbe::cached(const AIEndpoint &endpoint) const {
    const auto it = m_results.constFind(endpoint.key());
    if (it == m_results.constEnd()) return std::nullopt;
    return it->availability;
}

// A configured name wins without any check. Otherwise the name comes from the last result and is
// empty before the first check or after a failed one.
QString AIAvailabilityProbe::modelFor(const AIEndpoint &endpoint) const {
    if (!endpoint.model.isEmpty()) return endpoint.model;
    return m_results.value(endpoint.key()).model;
}

void AIAvailabilityProbe::start(const AIEndpoint &endpoint) {
    if (m_running.contains(endpoint.key())) return;
    // Marked before run is called, since a QCoro task starts at once and a rejected address
    // finishes without suspending. Marking afterwards would leave the key in the set and block
    // later checks.
    m_running.insert(endpoint.key());
    run(endpoint);
}

QCoro::Task<> AIAvailabilityProbe::run(AIEndpoint endpoint) {
    auto result = co_await probe(m_network, endpoint);
    const auto key = endpoint.key();
    // The key is released and the result stored before the signal, so a slot can read the new
    // result or start another check.
    m_running.remove(key);
    m_results.insert(key, result);
    Q_EMIT finished(key, result.availability);
}

QCoro::Task<AIAvailabilityProbe::Result> AIAvailabilityProbe::probe(QNetworkAccessManager &network, AIEndpoint endpoint,
                                                                     std::chrono::milliseconds timeout) {
    // Decided before any request is built, so nothing is sent to an address that isn't loopback.
    if (endpoint.baseUrl.isEmpty() || !endpoint.isLoopback()) co_return Result{AIAvailability::unavailable(AIAvailability::addressReason(endpoint.baseUrl)), {}};

    auto request = Http::makeRequest(Http::resolve(endpoint.baseUrl, QStringLiteral("/models")), timeout);
    // Redirects are not followed, as one could lead the request away from the loopback address
    // just checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Connection", "close");   // a check now and then needs no open connection
    // The whole check ends in `timeout`; a model list is a few kilobytes.
    const auto response = co_await Http::send(network, request, "GET", {}, {timeout, 1ll << 20});

    if (!response.answered()) co_return Result{AIAvailability::unavailable(AIAvailability::unreachableReason(endpoint.baseUrl)), {}};
    // Tested ahead of the general success check, which would otherwise give this status the
    // unspecific reason.
    if (response.status == 503) co_return Result{AIAvailability::unavailable(AIAvailability::downloadingReason()), {}};
    const Result other{AIAvailability::unavailable(AIAvailability::otherReason()), {}};
    if (!response.isSuccess()) co_return other;

    // {"data":[{"id":"…"}, …]}: usable when it lists the configured model, or any model when none is configured.
    const auto document = QJsonDocument::fromJson(response.body);
    // A body that isn't valid JSON yields an empty object, so data is undefined and fails the
    // array test along with wrongly shaped replies.
    const auto data = document.object().value(QStringLiteral("data"));
    if (!data.isArray()) co_return other;
    QStringList ids;
    for (const auto &entry : data.toArray()) {
        const auto id = entry.toObject().value(QStringLiteral("id"));
        if (id.isString() && !id.toString().isEmpty()) ids.append(id.toString());
    }
    if (endpoint.model.isEmpty()) {
        if (ids.isEmpty()) co_return other;
        // With no model configured, a list of a and b selects a, which modelFor then returns.
        co_return Result{AIAvailability::available(), ids.first()};
    }
    // The match is exact and case-sensitive.
    if (!ids.contains(endpoint.model)) co_return Result{AIAvailability::unavailable(AIAvailability::modelMissingReason(endpoint.model)), {}};
    co_return Result{AIAvailability::available(), endpoint.model};
}
