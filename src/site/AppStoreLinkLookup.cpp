/*
 * Asks the lookup service for an app by bundle identifier and turns its JSON answer into a checked
 * web link. A caller builds the address with requestUrl, sees that it is valid, and passes it to
 * firstLink, which sends it, decodes the body and vets the first entry. An empty optional means
 * the answer held no link, while a failed request or a malformed answer throws LookupError.
 */
#include "site/AppStoreLinkLookup.h"

#include "platform/Http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr qint64 kMaxAnswer = 8 * 1024 * 1024;
constexpr qsizetype kMaxLink = 4096;
}

QUrl AppStoreLinkLookup::defaultBase() { return QUrl(QStringLiteral("https://itunes.apple.com")); }

AppStoreLinkLookup::AppStoreLinkLookup(QUrl base, QObject *parent, std::chrono::milliseconds timeout)
    : QObject(parent), m_base(std::move(base)), m_timeout(timeout) {}

QList<std::optional<QString>> AppStoreLinkLookup::decode(const QByteArray &body) {
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw LookupError(QStringLiteral("The answer isn't valid JSON (%1).").arg(parseError.errorString()));
    // Calling object() on an array document yields an empty object, so reading the value before
    // the isObject check is harmless.
    const auto results = document.object().value(QStringLiteral("results"));
    if (!document.isObject() || !results.isArray())
        throw LookupError(QStringLiteral("The answer has no \u201cresults\u201d list."));
    QList<std::optional<QString>> links;
    for (const auto &element : results.toArray()) {
        if (!element.isObject()) throw LookupError(QStringLiteral("A result of the answer isn't an object."));
        const auto link = element.toObject().value(QStringLiteral("trackViewUrl"));
        // A result without a link still takes its place in the list, so [{}, {"trackViewUrl":"x"}]
        // gives nothing, then "x". Any other type fails the whole answer, even in a later result.
        if (link.isString())
            links.append(link.toString());
        else if (link.isUndefined() || link.isNull())
            links.append(std::nullopt);
        else
            throw LookupError(QStringLiteral("A result's \u201ctrackViewUrl\u201d isn't text."));
    }
    return links;
}

QUrl AppStoreLinkLookup::requestUrl(const QString &bundleId) const {
    // The identifier is one encoded query value, so "&" or "#" in it can't add parameters.
    const auto url = Http::resolve(m_base, QStringLiteral("/lookup?bundleId=") + Http::encodeQueryValue(bundleId));
    return url.isValid() && !url.isRelative() ? url : QUrl();
}

// The URL is taken by value so that it lives in the coroutine across the wait. The object must
// outlive the task, because the request runs on its network manager.
QCoro::Task<std::optional<QString>> AppStoreLinkLookup::firstLink(QUrl url) {
    const auto response = co_await Http::send(m_network, Http::makeRequest(url, m_timeout), "GET", {},
                                              Http::Limits{m_timeout, kMaxAnswer});
    if (response.tooLarge) throw LookupError(Http::tooLargeText(kMaxAnswer));
    if (!response.answered())
        throw LookupError(response.errorString.isEmpty() ? QStringLiteral("No answer from the lookup service.")
                                                         : response.errorString);
    const auto links = decode(response.body);
    if (links.isEmpty() || !links.first()) co_return std::nullopt;
    // The link becomes the target of the site's download buttons: only a web address is taken.
    const QString link = *links.first();
    // Strict parsing makes a malformed link invalid, where the tolerant mode would try to repair
    // it.
    const QUrl parsed(link, QUrl::StrictMode);
    const auto scheme = parsed.scheme().toLower();
    if (link.size() > kMaxLink || !parsed.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || parsed.host().isEmpty())
        throw LookupError(QStringLiteral("The store link in the answer isn't a web address."));
    co_return link;
}
