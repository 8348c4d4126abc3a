/*
 * Builds an endpoint from the trimmed settings, decides whether its address is on this computer,
 * and derives the key that availability checks are stored under.
 */
#include "ai/AIEndpoint.h"

#include "ai/AIKeys.h"
#include "platform/Defaults.h"

#include <QHostAddress>

AIEndpoint AIEndpoint::fromDefaults(const Defaults &defaults) {
    const auto address = defaults.read(AIKeys::endpoint).trimmed();
    return {QUrl(address, QUrl::StrictMode), defaults.read(AIKeys::model).trimmed()};
}

AIEndpoint AIEndpoint::fromDefaults() { return fromDefaults(Defaults::shared()); }

bool AIEndpoint::isLoopback(const QUrl &url) {
    if (!url.isValid() || url.isRelative()) return false;
    const auto scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    const auto host = url.host().toLower();
    if (host == QLatin1String("localhost")) return true;
    // A host name other than localhost parses to a null address, so it is refused without a
    // lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString AIEndpoint::key() const { return baseUrl.toString(QUrl::FullyEncoded) + QLatin1Char('\n') + model; }
