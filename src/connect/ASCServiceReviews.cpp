// App Store versions, customer reviews and responses, and the app icon from the store lookup.
#include "connect/ASCService.h"

#include "connect/ASCDates.h"
#include "connect/ASCDecoding.h"
#include "connect/ASCMediaEnvelopes.h"
#include "connect/ASCReviewMapping.h"
#include "platform/Http.h"

#include <algorithm>

namespace {


}

QUrl ASCService::defaultLookupUrl() { return QUrl(QStringLiteral("https://itunes.apple.com")); }

QCoro::Task<QList<AppStoreVersionInfo>> ASCService::fetchVersions(QString appID, ASCCredentials credentials, int limit) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/appStoreVersions?limit=") +
                           QString::number(std::clamp(limit, 1, 200)));
    const auto envelope = co_await decoded<ASCEnvelope::VersionsResponse>(co_await sendChecked(std::move(request)));
    QList<AppStoreVersionInfo> versions;
    versions.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        const auto &a = item.attributes;
        AppStoreVersionInfo version;
        version.id = item.id;
        version.appID = appID;
        version.versionString = a.versionString.value_or(ASCDecoding::dash);
        version.platform = a.platform.value_or(ASCDecoding::dash);
        version.state = a.appStoreState.value_or(a.appVersionState.value_or(QStringLiteral("UNKNOWN")));
        version.createdDate = a.createdDate ? ASCDates::parseISO8601(*a.createdDate) : std::nullopt;
        version.releaseType = a.releaseType;
        versions.append(version);
    }
    co_return versions;
}

QCoro::Task<QList<CustomerReview>> ASCService::fetchReviews(QString appID, ASCCredentials credentials, int limit) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/customerReviews?limit=") +
                           QString::number(std::clamp(limit, 1, 200)) + QStringLiteral("&sort=-createdDate&include=response"));
    const auto envelope = co_await decoded<ASCEnvelope::ReviewsResponse>(co_await sendChecked(std::move(request)));
    co_return ASCReviewMapping::mapReviews(envelope.data, ASCReviewMapping::mapReviewResponses(envelope.included));
}

QCoro::Task<QList<CustomerReview>> ASCService::fetchReviewsSince(QString appID, ASCCredentials credentials, QDateTime since,
                                                                  int maxCount) {
    const QString token = makeJWT(credentials, m_clock);
    const QUrl first = endpoint(QStringLiteral("/v1/apps/") + segment(appID) +
                                QStringLiteral("/customerReviews?limit=200&sort=-createdDate&include=response"));
    const qsizetype cap = std::max(1, maxCount);
    QList<CustomerReview> reviews;
    co_await readPages(first, [&token] { return token; }, [&](const QByteArray &body) -> std::optional<QString> {
        const auto page = ASCEnvelope::ReviewsResponse::decode(body);
        auto records = ASCReviewMapping::mapReviews(page.data, ASCReviewMapping::mapReviewResponses(page.included));
        bool reachedBack = records.isEmpty();
        for (auto &review : records) {
            if (reviews.size() >= cap) return std::nullopt;
            if (review.createdDate < since) reachedBack = true;
            reviews.append(std::move(review));
        }
        if (reachedBack || reviews.size() >= cap) return std::nullopt;
        return ASCEnvelope::nextLink(page.links);
    });
    co_return reviews;
}

QCoro::Task<> ASCService::saveReviewResponse(QString reviewID, QString text, ASCCredentials credentials) {
    // App Store Connect has no update of a response: creating one for the
    // review replaces the response it had.
    Request request;
    request.verb = "POST";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/customerReviewResponses"));
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("customerReviewResponses")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("responseBody"), text}}},
        {QStringLiteral("relationships"), QJsonObject{{QStringLiteral("review"), toOne(QStringLiteral("customerReviews"), reviewID)}}},
    });
    co_await sendChecked(std::move(request));
}

QCoro::Task<> ASCService::deleteReviewResponse(QString responseID, ASCCredentials credentials) {
    co_await deleteResource(QStringLiteral("customerReviewResponses"), responseID, credentials);
}

QCoro::Task<std::optional<QUrl>> ASCService::fetchAppIconURL(QString bundleID) {
    if (bundleID.isEmpty()) co_return std::nullopt;
    // The lookup is a public service: no token, and any failure means "no icon".
    Request request;
    request.url = Http::resolve(m_lookupUrl, QStringLiteral("/lookup?bundleId=") + queryValue(bundleID));
    std::optional<QString> artwork;
    try {
        // The status isn't looked at: a readable document is read whatever it is.
        const Http::Response response = co_await send(std::move(request));
        const auto envelope = co_await decoded<ASCEnvelope::FetchAppIconURL::Resp>(response.body);
        if (!envelope.results.isEmpty()) artwork = envelope.results.first().artworkUrl512;
    } catch (const ASCError &error) {
        if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone
        co_return std::nullopt;
    }
    if (!artwork || artwork->isEmpty()) co_return std::nullopt;
    const QUrl large = largeArtworkURL(*artwork);
    if (large.isValid()) co_return large;
    const QUrl original(*artwork, QUrl::StrictMode);
    if (original.isValid()) co_return original;
    co_return std::nullopt;
}

QUrl ASCService::largeArtworkURL(const QString &artworkUrl512) {
    QString text = artworkUrl512;
    text.replace(QStringLiteral("/512x512"), QStringLiteral("/1024x1024"));
    text.replace(QStringLiteral("512x512bb"), QStringLiteral("1024x1024bb"));
    return QUrl(text, QUrl::StrictMode);
}
