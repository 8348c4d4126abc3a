#include "site/AppStoreLinkLookup.h"

#include "platform/Http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {
constexpr qint64 kMaxAnswer = 8 * 1024 * 1024;
constexpr qsizetype kMaxLink = 4096;
constexpr double kMaxPrice = 1e9;

// The amount as the structured data of a page writes it: "." and at most two decimals.
std::optional<QString> priceText(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double amount = value.toDouble();
    if (!std::isfinite(amount) || amount < 0 || amount > kMaxPrice) return std::nullopt;
    auto text = QString::number(amount, 'f', 2);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

std::optional<QString> currencyCode(const QJsonValue &value) {
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    const auto text = value.toString();
    if (!value.isString() || !code.match(text).hasMatch()) return std::nullopt;
    return text;
}
}

QUrl AppStoreLinkLookup::defaultBase() { return QUrl(QStringLiteral("https://itunes.apple.com")); }

AppStoreLinkLookup::AppStoreLinkLookup(QUrl base, QObject *parent, std::chrono::milliseconds timeout)
    : QObject(parent), m_base(std::move(base)), m_timeout(timeout) {}

QList<AppStoreLinkLookup::Result> AppStoreLinkLookup::decode(const QByteArray &body) {
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw LookupError(QStringLiteral("The answer isn't valid JSON (%1).").arg(parseError.errorString()));
    const auto results = document.object().value(QStringLiteral("results"));
    if (!document.isObject() || !results.isArray())
        throw LookupError(QStringLiteral("The answer has no \u201cresults\u201d list."));
    QList<Result> decoded;
    for (const auto &element : results.toArray()) {
        if (!element.isObject()) throw LookupError(QStringLiteral("A result of the answer isn't an object."));
        const auto object = element.toObject();
        Result result;
        const auto link = object.value(QStringLiteral("trackViewUrl"));
        if (link.isString())
            result.link = link.toString();
        else if (!link.isUndefined() && !link.isNull())
            throw LookupError(QStringLiteral("A result's \u201ctrackViewUrl\u201d isn't text."));
        const auto price = priceText(object.value(QStringLiteral("price")));
        const auto currency = currencyCode(object.value(QStringLiteral("currency")));
        if (price && currency) {
            result.price = price;
            result.currency = currency;
        }
        decoded.append(result);
    }
    return decoded;
}

QUrl AppStoreLinkLookup::requestUrl(const QString &bundleId) const {
    // The identifier is one encoded query value, so "&" or "#" in it can't add parameters.
    const auto url = Http::resolve(m_base, QStringLiteral("/lookup?bundleId=") + Http::encodeQueryValue(bundleId));
    return url.isValid() && !url.isRelative() ? url : QUrl();
}

QCoro::Task<std::optional<AppStoreLinkLookup::Result>> AppStoreLinkLookup::firstResult(QUrl url) {
    const auto response = co_await Http::send(m_network, Http::makeRequest(url, m_timeout), "GET", {},
                                              Http::Limits{m_timeout, kMaxAnswer});
    if (response.tooLarge) throw LookupError(Http::tooLargeText(kMaxAnswer));
    if (!response.answered())
        throw LookupError(response.errorString.isEmpty() ? QStringLiteral("No answer from the lookup service.")
                                                         : response.errorString);
    const auto results = decode(response.body);
    if (results.isEmpty() || !results.first().link) co_return std::nullopt;
    // The link becomes the target of the site's download buttons: only a web address is taken.
    const QString link = *results.first().link;
    const QUrl parsed(link, QUrl::StrictMode);
    const auto scheme = parsed.scheme().toLower();
    if (link.size() > kMaxLink || !parsed.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || parsed.host().isEmpty())
        throw LookupError(QStringLiteral("The store link in the answer isn't a web address."));
    co_return results.first();
}
