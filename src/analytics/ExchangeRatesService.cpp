/*
 * Fetches a currency table for one base over HTTP and keeps the last good one in the settings, so
 * a second request for that base on the same calendar day needs no network. rates() consults
 * loadCachedRates() first, then asks the service, checks the answer and writes the cache as its
 * last step, so a throw on the way leaves a usable stored table in place. The settings key holds a
 * single table: one fetched for another base replaces it. A stored table with one bad entry is
 * refused whole, while a downloaded one loses just that entry.
 */
#include "analytics/ExchangeRatesService.h"

#include "analytics/ReferenceDate.h"
#include "platform/Defaults.h"
#include "platform/Http.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

ExchangeRatesError::ExchangeRatesError(const QString &description)
    : std::runtime_error(description.toStdString()), m_description(description) {}

// The four keys and their JSON types must match what fromJson() demands; otherwise stored tables
// would be refused and each call would go to the network.
QJsonObject ExchangeRatesService::Rates::toJson() const {
    QJsonObject table;
    for (auto it = rates.begin(); it != rates.end(); ++it) table.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("base"), base},
                       {QStringLiteral("date"), date},
                       {QStringLiteral("rates"), table},
                       {QStringLiteral("fetchedAt"), ReferenceDate::seconds(fetchedAt)}};
}

namespace {

// Compares against A to Z directly because isUpper() also accepts capitals of other alphabets:
// "USD" passes, "usd" and "EURO" don't.
bool isCurrencyCode(const QString &code) {
    return code.size() == 3 && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

bool isRate(double rate) { return std::isfinite(rate) && rate > 0; }

// The date is shown as it came; a sane one is ten characters.
constexpr int maxDateLength = 32;

}

// Checks shape only; code, rate and size are left to loadCachedRates(). A value that isn't an
// object turns into an empty one, whose lookups are undefined and fail the type tests, so a
// missing key and a wrong type end alike. One entry that isn't a number refuses the whole table.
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

const QString ExchangeRatesService::timedOutText = QStringLiteral("The exchange-rate service didn't answer in time.");

ExchangeRatesService::ExchangeRatesService(QUrl baseUrl, Defaults *defaults, const Clock &clock, QString cacheKey, QObject *parent)
    : ExchangeRatesService(std::move(baseUrl), defaults, clock, std::move(cacheKey), parent, Limits()) {}

ExchangeRatesService::ExchangeRatesService(QUrl baseUrl, Defaults *defaults, const Clock &clock, QString cacheKey, QObject *parent,
                                           Limits limits)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_defaults(defaults), m_clock(clock), m_cacheKey(std::move(cacheKey)),
      m_network(std::make_unique<QNetworkAccessManager>()), m_limits(limits) {
    // With this policy Qt doesn't follow a redirect by itself: a 3xx answer reaches rates() as a
    // status outside 200–299 and ends as an error.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ExchangeRatesService::~ExchangeRatesService() = default;

Defaults &ExchangeRatesService::defaults() const { return m_defaults ? *m_defaults : Defaults::shared(); }

std::optional<ExchangeRatesService::Rates> ExchangeRatesService::loadCachedRates() const {
    // The size limit allows one entry more than a download may have, because rates() adds the base
    // after counting: 400 fetched currencies can be stored as 401.
    auto rates = Rates::fromJson(defaults().value(m_cacheKey));
    // A table cached before tables were checked may be anything: only a sane one counts.
    if (!rates || rates->date.size() > maxDateLength || rates->rates.size() > maxCurrencies + 1) return std::nullopt;
    for (auto it = rates->rates.begin(); it != rates->rates.end(); ++it) {
        // The base passes whatever its spelling, since rates() stores it under the caller's string
        // without testing it as a code. Its rate is tested like the others.
        if (!isRate(it.value()) || (!isCurrencyCode(it.key()) && it.key() != rates->base)) return std::nullopt;
    }
    return rates;
}

void ExchangeRatesService::saveCachedRates(const Rates &rates) { defaults().setValue(m_cacheKey, rates.toJson()); }

// The base is taken by value because the coroutine still uses it after co_await, when a caller's
// temporary would be gone. Calls that overlap don't share a request; the last to finish leaves its
// table in the cache.
QCoro::Task<ExchangeRatesService::Rates> ExchangeRatesService::rates(QString base) {
    // Both days are taken in the clock's time zone, so the calendar decides and not the age: a
    // table fetched at 23:50 no longer counts at 00:10.
    const QDate today = m_clock.now().toTimeZone(m_clock.timeZone()).date();
    if (const auto cached = loadCachedRates()) {
        // A sane table of another base or day falls through to the fetch and stays stored until a
        // new one replaces it.
        if (cached->base == base && cached->fetchedAt.toTimeZone(m_clock.timeZone()).date() == today) co_return *cached;
    } else if (defaults().contains(m_cacheKey)) {
        // No table: perhaps one of any size cached unchecked before. It would slow every later settings write.
        defaults().remove(m_cacheKey);
    }

    // Without the encoding, an "&" or "#" in the base would start another parameter or a fragment.
    const QUrl url = Http::resolve(m_baseUrl, QStringLiteral("/latest?from=") + Http::encodeQueryValue(base));
    const Http::Limits limits{m_limits.deadline, m_limits.answerBytes};
    const Http::Response response = co_await Http::send(*m_network, Http::makeRequest(url, m_limits.deadline), "GET", {}, limits);
    if (!response.answered()) {
        if (response.timedOut) throw ExchangeRatesError(timedOutText);
        if (response.tooLarge) {
            throw ExchangeRatesError(QStringLiteral("The exchange-rate service sent an answer far larger than a rate table: ") +
                                     response.errorString);
        }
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
    const auto notATable = [] { return ExchangeRatesError(QStringLiteral("The exchange-rate service sent an answer that isn't a rate table.")); };
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !answeredBase.isString() || !date.isString() ||
        !table.isObject()) {
        throw notATable();
    }
    // A table quoted against another currency would turn every amount into the wrong figure.
    if (answeredBase.toString() != base) {
        // The service's own text is cut to 16 characters before it enters the message. Passing
        // both strings to one arg() call replaces them in a single pass, so a "%2" within the
        // first isn't taken for a placeholder.
        throw ExchangeRatesError(QStringLiteral("The exchange-rate service sent rates for %1 instead of %2.")
                                     .arg(answeredBase.toString().left(16), base));
    }

    // Only a table that reads as one goes into the shared settings file. A currency
    // whose code or rate can't be used is left out (its proceeds stay out of the
    // approximate total); a table without one usable currency is none.
    Rates rates{base, date.toString().left(maxDateLength), {}, m_clock.now()};
    const QJsonObject entries = table.toObject();
    // Counted before filtering, so unusable entries count too: 401 entries refuse the table even
    // if few of them would be kept.
    if (entries.size() > maxCurrencies) throw notATable();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // An entry for the base itself is skipped, so a table quoting nothing else counts as empty
        // and the exact 1.0 set below is the one that stands.
        if (it.key() == base || !isCurrencyCode(it.key()) || !it.value().isDouble() || !isRate(it.value().toDouble())) continue;
        rates.rates.insert(it.key(), it.value().toDouble());
    }
    // Has to come before the base is inserted; after that the table is never empty.
    if (rates.rates.isEmpty()) throw notATable();
    rates.rates.insert(base, 1.0);
    saveCachedRates(rates);
    co_return rates;
}
