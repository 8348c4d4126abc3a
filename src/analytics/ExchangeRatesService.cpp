#include "analytics/ExchangeRatesService.h"

#include "analytics/ReferenceDate.h"
#include "platform/Defaults.h"
#include "platform/Http.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimeZone>

#include <cmath>

ExchangeRatesError::ExchangeRatesError(const QString &description)
    : std::runtime_error(description.toStdString()), m_description(description) {}

QJsonObject ExchangeRatesService::Rates::toJson() const {
    QJsonObject table;
    for (auto it = rates.begin(); it != rates.end(); ++it) table.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("base"), base},
                       {QStringLiteral("date"), date},
                       {QStringLiteral("rates"), table},
                       {QStringLiteral("fetchedAt"), ReferenceDate::seconds(fetchedAt)}};
}

std::optional<ExchangeRatesService::Rates> ExchangeRatesService::Rates::fromJson(const QJsonValue &value) {
    const QJsonObject object = value.toObject();
    const QJsonValue base = object.value(QStringLiteral("base"));
    const QJsonValue date = object.value(QStringLiteral("date"));
    const QJsonValue table = object.value(QStringLiteral("rates"));
    const QJsonValue fetchedAt = object.value(QStringLiteral("fetchedAt"));
    if (!base.isString() || !date.isString() || !table.isObject() || !fetchedAt.isDouble()) return std::nullopt;
    Rates rates{base.toString(), date.toString(), {}, ReferenceDate::fromSeconds(fetchedAt.toDouble())};
    if (!rates.fetchedAt.isValid()) return std::nullopt;
    const QJsonObject entries = table.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isDouble()) return std::nullopt;
        rates.rates.insert(it.key(), it.value().toDouble());
    }
    return rates;
}

QUrl ExchangeRatesService::defaultBaseUrl() { return QUrl(QStringLiteral("https://api.frankfurter.app")); }

ExchangeRatesService::ExchangeRatesService(QUrl baseUrl, Defaults *defaults, const Clock &clock, QString cacheKey, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_defaults(defaults), m_clock(clock), m_cacheKey(std::move(cacheKey)),
      m_network(std::make_unique<QNetworkAccessManager>()) {
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ExchangeRatesService::~ExchangeRatesService() = default;

Defaults &ExchangeRatesService::defaults() const { return m_defaults ? *m_defaults : Defaults::shared(); }

std::optional<ExchangeRatesService::Rates> ExchangeRatesService::loadCachedRates() const {
    return Rates::fromJson(defaults().value(m_cacheKey));
}

void ExchangeRatesService::saveCachedRates(const Rates &rates) { defaults().setValue(m_cacheKey, rates.toJson()); }

QCoro::Task<ExchangeRatesService::Rates> ExchangeRatesService::rates(QString base) {
    const QDate today = m_clock.now().toTimeZone(m_clock.timeZone()).date();
    if (const auto cached = loadCachedRates()) {
        if (cached->base == base && cached->fetchedAt.toTimeZone(m_clock.timeZone()).date() == today) co_return *cached;
    }

    const QUrl url = Http::resolve(m_baseUrl, QStringLiteral("/latest?from=") + Http::encodeQueryValue(base));
    const Http::Response response = co_await Http::send(*m_network, Http::makeRequest(url, requestTimeout), "GET");
    if (!response.answered()) {
        throw ExchangeRatesError(QStringLiteral("The exchange-rate service couldn't be reached: ") + response.errorString);
    }
    if (!response.isSuccess()) {
        throw ExchangeRatesError(QStringLiteral("The exchange-rate service answered with status %1.").arg(response.status));
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    const QJsonObject answer = document.object();
    const QJsonValue answeredBase = answer.value(QStringLiteral("base"));
    const QJsonValue date = answer.value(QStringLiteral("date"));
    const QJsonValue table = answer.value(QStringLiteral("rates"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !answeredBase.isString() || !date.isString() ||
        !table.isObject()) {
        throw ExchangeRatesError(QStringLiteral("The exchange-rate service sent an answer that isn't a rate table."));
    }
    // A table quoted against another currency would turn every amount into the wrong figure.
    if (answeredBase.toString() != base) {
        throw ExchangeRatesError(QStringLiteral("The exchange-rate service sent rates for %1 instead of %2.")
                                     .arg(answeredBase.toString().left(16), base));
    }

    // The date is shown as it came; a sane one is ten characters.
    Rates rates{base, date.toString().left(32), {}, m_clock.now()};
    const QJsonObject entries = table.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.value().isDouble()) {
            throw ExchangeRatesError(QStringLiteral("The exchange-rate service sent a rate that isn't a number."));
        }
        rates.rates.insert(it.key(), it.value().toDouble());
    }
    rates.rates.insert(base, 1.0);
    saveCachedRates(rates);
    co_return rates;
}
