// Territories, availability and the price schedule.
#include "connect/ASCService.h"

#include "connect/ASCDates.h"
#include "connect/ASCDecoding.h"
#include "connect/ASCEnvelopes.h"
#include "platform/Http.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace {

// A territory's release date: "yyyy-MM-dd" as the API sends it, or the day of
// an internet date-time without fractional seconds as older answers had it.
std::optional<QDate> releaseDay(const std::optional<QString> &text) {
    if (!text) return std::nullopt;
    if (auto day = ASCDates::parseDay(*text)) return day;
    if (ASCDates::parseInternetDateTime(*text, ASCDates::Fraction::Forbidden)) return ASCDates::parseDay(QStringView(*text).left(10));
    return std::nullopt;
}

// What a manual price says of the app's price today.
enum class Today { notInEffect, free, paid, unknown };

// A price as App Store Connect sends it ("0.99", "0.00"): above zero, zero, or unreadable.
Today charge(const std::optional<QString> &price) {
    if (!price) return Today::unknown;
    bool ok = false;
    const double amount = QLocale::c().toDouble(price->trimmed(), &ok);
    if (!ok || amount < 0) return Today::unknown;
    return amount > 0 ? Today::paid : Today::free;
}

// Whether a manual price holds today: from its start date (none: from the
// first) until its end date (none: for good), the day it ends being the next
// price's first. None when a date it carries can't be read.
std::optional<bool> holdsToday(const std::optional<QString> &startDate, const std::optional<QString> &endDate, const QDate &today) {
    const auto start = startDate ? ASCDates::parseDay(*startDate) : std::nullopt;
    const auto end = endDate ? ASCDates::parseDay(*endDate) : std::nullopt;
    if ((start && *start > today) || (end && *end <= today)) return false;
    if ((startDate && !start) || (endDate && !end)) return std::nullopt;
    return true;
}

// What a manual price says of the app's price today.
Today priceToday(const std::optional<QString> &startDate, const std::optional<QString> &endDate, const std::optional<QString> &price,
                 const QDate &today) {
    const auto holds = holdsToday(startDate, endDate, today);
    if (holds == false) return Today::notInEffect;
    // A date that can't be read leaves open whether the price holds today.
    if (!holds) return charge(price) == Today::free ? Today::notInEffect : Today::unknown;
    return charge(price);
}

// Paid when a price in effect today is above zero; free when each is 0.00;
// unknown when one can't be read or none is in effect.
std::optional<bool> isPaidToday(const QList<Today> &prices) {
    if (prices.contains(Today::paid)) return true;
    if (prices.contains(Today::unknown) || !prices.contains(Today::free)) return std::nullopt;
    return false;
}

}

QCoro::Task<QList<ASCService::Territory>> ASCService::fetchTerritories(ASCCredentials credentials) {
    QList<Territory> territories;
    co_await readPages(endpoint(QStringLiteral("/v1/territories?limit=50")),
                       [this, &credentials] { return makeJWT(credentials, m_clock); },
                       [&territories](const QByteArray &body) {
                           const auto page = ASCEnvelope::FetchTerritories::Resp::decode(body);
                           for (const auto &item : page.data) {
                               territories.append(Territory{item.id, item.attributes ? item.attributes->currency : std::nullopt});
                           }
                           return ASCEnvelope::nextLink(page.links);
                       },
                       pricingPageLimit);
    co_return territories;
}

QCoro::Task<std::optional<ASCService::AppAvailabilityInfo>> ASCService::fetchAppAvailability(QString appID,
                                                                                            ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/appAvailabilityV2"));
    const auto body = co_await sendFound(std::move(request));
    if (!body) co_return std::nullopt;
    const auto envelope = co_await decoded<ASCEnvelope::FetchAppAvailability::Resp>(*body);

    AppAvailabilityInfo info;
    info.id = envelope.data.id;
    if (envelope.data.attributes) info.availableInNewTerritories = envelope.data.attributes->availableInNewTerritories;
    const QUrl first = endpoint(QStringLiteral("/v2/appAvailabilities/") + segment(info.id) +
                                QStringLiteral("/territoryAvailabilities?limit=50&include=territory"));
    co_await readPages(first, [this, &credentials] { return makeJWT(credentials, m_clock); }, [&info](const QByteArray &body) {
        const auto page = ASCEnvelope::FetchTerritoryAvailabilities::Resp::decode(body);
        for (const auto &item : page.data) {
            const auto a = item.attributes.value_or(ASCEnvelope::FetchTerritoryAvailabilities::Attrs{});
            const auto territory = item.relationships ? ASCEnvelope::linkedID(item.relationships->territory) : std::nullopt;
            info.territories.append(TerritoryAvailability{territory.value_or(item.id), a.available.value_or(false),
                                                          a.preOrderEnabled.value_or(false), releaseDay(a.releaseDate)});
        }
        return ASCEnvelope::nextLink(page.links);
    }, pricingPageLimit);
    co_return info;
}

QCoro::Task<ASCService::AppPriceInfo> ASCService::fetchPriceInfo(QString appID, ASCCredentials credentials) {
    // One token serves the schedule and every page of its manual prices.
    const ASCToken token = makeJWT(credentials, m_clock);
    Request request;
    request.token = token;
    request.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/appPriceSchedule?include=baseTerritory"));
    const auto body = co_await sendFound(std::move(request));
    AppPriceInfo info;
    if (!body) co_return info;   // no schedule: free
    const auto schedule = co_await decoded<ASCEnvelope::FetchPriceSchedule::Resp>(*body);
    if (!schedule.data) co_return info;

    info.hasSchedule = true;
    if (schedule.data->relationships) info.baseTerritory = ASCEnvelope::linkedID(schedule.data->relationships->baseTerritory);

    const QUrl first = endpoint(QStringLiteral("/v1/appPriceSchedules/") + segment(schedule.data->id) +
                                QStringLiteral("/manualPrices?include=appPricePoint,territory&limit=200"));
    const QDate today = m_clock.now().toUTC().date();
    QList<Today> pricesToday;
    co_await readPages(first, [&token] { return token; }, [&info, &pricesToday, today](const QByteArray &body) {
        const auto page = ASCEnvelope::FetchManualPrices::Resp::decode(body);
        // The page's price points by identifier; the first entry wins.
        QHash<QString, ASCEnvelope::FetchManualPrices::Inc::Attrs> pricePoints;
        for (const auto &entry : page.included.value_or(QList<ASCEnvelope::FetchManualPrices::Inc>())) {
            if (entry.type != QStringLiteral("appPricePoints") || pricePoints.contains(entry.id)) continue;
            pricePoints.insert(entry.id, entry.attributes.value_or(ASCEnvelope::FetchManualPrices::Inc::Attrs{}));
        }
        for (const auto &item : page.data) {
            PricePointSummary summary;
            const auto relationships = item.relationships.value_or(ASCEnvelope::FetchManualPrices::Rels{});
            summary.territory = ASCEnvelope::linkedID(relationships.territory).value_or(QStringLiteral("\u2014"));
            if (const auto pointID = ASCEnvelope::linkedID(relationships.appPricePoint)) {
                const auto it = pricePoints.constFind(*pointID);
                if (it != pricePoints.constEnd()) {
                    summary.customerPrice = it->customerPrice;
                    summary.proceeds = it->proceeds;
                }
            }
            const auto dates = item.attributes.value_or(ASCEnvelope::FetchManualPrices::Item::Attrs{});
            pricesToday.append(priceToday(dates.startDate, dates.endDate, summary.customerPrice, today));
            ++info.manualPriceCount;
            // Listed are the prices of today: one that ended or starts later isn't what the app costs.
            if (holdsToday(dates.startDate, dates.endDate, today) == true) info.pricePointSummaries.append(summary);
        }
        return ASCEnvelope::nextLink(page.links);
    }, pricingPageLimit);
    // A free app's schedule lists its base territory at 0.00, and may list a price that starts later.
    info.isPaid = isPaidToday(pricesToday);
    std::stable_sort(info.pricePointSummaries.begin(), info.pricePointSummaries.end(),
                     [](const PricePointSummary &a, const PricePointSummary &b) { return a.territory < b.territory; });
    co_return info;
}
