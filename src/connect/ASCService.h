#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCEnvelopes.h"
#include "connect/ASCError.h"
#include "connect/ASCRecords.h"
#include "platform/Clock.h"
#include "platform/Http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The App Store Connect client. Every screen that reads or writes App Store
// Connect data builds its own instance, calls its operations with the
// developer's credentials and awaits them. Each operation signs a fresh token
// (makeJWT), sends its request, checks the status and decodes the answer into
// its envelope, then into the records of ASCRecords.h. Every failure is thrown
// as an ASCError (nothing else escapes), whose description() is the text to
// show after the screen's action prefix.
//
// The request pattern (token, address, send, status check, decode, paging) is
// public below so that the media and reports operations and the few screens
// that assemble a request themselves use the very same steps; see
// docs/architecture.md.
class ASCService : public QObject {
    Q_OBJECT
public:
    using ScreenshotUploadOperation = ASC::ScreenshotUploadOperation;
    using PulledLocale = ASC::PulledLocale;
    using AppInfoSummary = ASC::AppInfoSummary;
    using AppInfoLocalizationSummary = ASC::AppInfoLocalizationSummary;
    using VersionLocalizationSummary = ASC::VersionLocalizationSummary;
    using ASCBuild = ASC::ASCBuild;
    using ASCBetaGroup = ASC::ASCBetaGroup;
    using ASCBetaTester = ASC::ASCBetaTester;
    using Territory = ASC::Territory;
    using TerritoryAvailability = ASC::TerritoryAvailability;
    using AppAvailabilityInfo = ASC::AppAvailabilityInfo;
    using AppPriceInfo = ASC::AppPriceInfo;
    using PricePointSummary = ASC::PricePointSummary;
    using AnalyticsFunnelPoint = ASC::AnalyticsFunnelPoint;
    using Agg = ASC::Agg;
    using SubscriptionRow = ASC::SubscriptionRow;

    static QUrl defaultBaseUrl();                       // https://api.appstoreconnect.apple.com
    static constexpr std::chrono::seconds idleTimeout{30};     // no byte for this long ends a request
    static constexpr std::chrono::seconds requestTimeout{60};  // a whole request of the core
    static constexpr qint64 tokenLifetime = 1200;               // seconds

    explicit ASCService(QUrl baseUrl = defaultBaseUrl(), const Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ASCService() override;
    QUrl baseUrl() const { return m_baseUrl; }

    // ---- Token ----------------------------------------------------------------

    // A compact ES256 JWT: header {"alg":"ES256","kid":keyID,"typ":"JWT"},
    // claims {"aud":"appstoreconnect-v1","exp":iat+1200,"iat":now,"iss":issuerID}.
    // Throws missingCredentials (before looking at the key) or invalidKey.
    static QString makeJWT(const ASCCredentials &credentials, const Clock &clock = Clock::system());

    // ---- Apps, app infos, localizations, submission ----------------------------

    // GET /v1/apps?limit=200 (one page).
    QCoro::Task<QList<ASCApp>> listApps(ASCCredentials credentials);

    QCoro::Task<QList<AppInfoSummary>> fetchAppInfos(QString appID, ASCCredentials credentials);
    QCoro::Task<QList<AppInfoLocalizationSummary>> fetchAppInfoLocalizations(QString appInfoID, ASCCredentials credentials);
    QCoro::Task<QList<VersionLocalizationSummary>> fetchVersionLocalizations(QString versionID, ASCCredentials credentials);
    // Absent values are left out of the body, so the server keeps them.
    QCoro::Task<> updateAppInfoLocalization(QString localizationID, std::optional<QString> name,
                                            std::optional<QString> subtitle, ASCCredentials credentials);
    // App Store Connect requires a name to create an app-info localization:
    // callers create one only when the name is filled. The result is the new
    // identifier, or nothing when a successful answer didn't carry it.
    QCoro::Task<std::optional<QString>> createAppInfoLocalization(QString appInfoID, QString locale, QString name,
                                                                  std::optional<QString> subtitle, ASCCredentials credentials);
    QCoro::Task<> updateVersionLocalization(QString localizationID, std::optional<QString> description,
                                            std::optional<QString> keywords, std::optional<QString> promotionalText,
                                            std::optional<QString> whatsNew, ASCCredentials credentials);
    // Sends all five attributes, empty texts included.
    QCoro::Task<std::optional<QString>> createVersionLocalization(QString versionID, QString locale, QString description,
                                                                  QString keywords, QString promotionalText, QString whatsNew,
                                                                  ASCCredentials credentials);
    // Submits the version through a review submission: reuses the app's open
    // submission for `platform` (IOS, MAC_OS, TV_OS, VISION_OS) or creates one,
    // adds the version as an item, then marks the submission submitted.
    QCoro::Task<> submitVersionForReview(QString appID, QString versionID, QString platform, ASCCredentials credentials);

    // ---- Builds, beta groups, testers ------------------------------------------

    // Newest upload first; `limit` is kept within 1…200.
    QCoro::Task<QList<ASCBuild>> fetchBuilds(QString appID, ASCCredentials credentials, int limit);
    QCoro::Task<QList<ASCBetaGroup>> fetchBetaGroups(QString appID, ASCCredentials credentials);
    // Every page, signed with one token.
    QCoro::Task<QList<ASCBetaTester>> fetchBetaTesters(QString groupID, ASCCredentials credentials);
    // Returns at once, sending nothing, when groupIDs is empty.
    QCoro::Task<> addBuildToBetaGroups(QString buildID, QStringList groupIDs, ASCCredentials credentials);
    QCoro::Task<std::optional<QString>> createBetaTester(QString email, QString firstName, QString lastName,
                                                         QStringList groupIDs, ASCCredentials credentials);
    QCoro::Task<> deleteBetaTester(QString testerID, ASCCredentials credentials);

    // ---- Territories, availability, prices --------------------------------------

    // Every page, a fresh token for each.
    QCoro::Task<QList<Territory>> fetchTerritories(ASCCredentials credentials);
    // Nothing when the app has no availability yet (404).
    QCoro::Task<std::optional<AppAvailabilityInfo>> fetchAppAvailability(QString appID, ASCCredentials credentials);
    // The price schedule and its manual prices; an app without a schedule (404) is free.
    QCoro::Task<AppPriceInfo> fetchPriceInfo(QString appID, ASCCredentials credentials);

    // ---- Shared record helpers ----------------------------------------------------

    // The included "customerReviewResponses" of a review list by identifier (a later entry wins).
    static QHash<QString, CustomerReviewResponse> mapReviewResponses(
        const std::optional<QList<ASCEnvelope::ReviewsResponse::Included>> &included);
    // One CustomerReview per review, in order, with its response when the answer included it.
    static QList<CustomerReview> mapReviews(const QList<ASCEnvelope::ReviewsResponse::Review> &reviews,
                                            const QHash<QString, CustomerReviewResponse> &responses);
    // The primary locale first, then the others by code (plain code-point order).
    static void sortLocalesPrimaryFirst(QList<PulledLocale> &locales, const QString &primary);

    // ---- Report text parsers (never fail) -------------------------------------------

    static std::pair<qint64, qint64> parseImpressionsAndPageViews(const QString &segment);
    static qint64 parseDownloads(const QString &segment);
    static QList<AnalyticsFunnelPoint> buildFunnelPoints(const QList<QDateTime> &dates, const QMap<QDateTime, qint64> &impressions,
                                                         const QMap<QDateTime, qint64> &productPageViews,
                                                         const QMap<QDateTime, qint64> &downloads);
    static std::optional<int> columnIndex(const QString &name, const QStringList &headers);
    static double median(QList<double> values);
    static double monthlyFactor(const QString &duration);
    static QList<SubscriptionRow> aggregateSubscriptionRows(const QMap<QString, Agg> &aggregates);

    // ---- The request pattern -----------------------------------------------------------

    struct Request {
        QByteArray verb = "GET";
        QUrl url;
        QString token;                                   // sent as "Authorization: Bearer <token>"
        std::optional<QJsonObject> body;                 // written compactly, Content-Type application/json
        QList<QPair<QByteArray, QByteArray>> headers;    // any further headers (report downloads)
        std::chrono::milliseconds deadline = requestTimeout;  // 0: only the idle timeout applies
    };

    // The base URL followed by an already-encoded path and query.
    QUrl endpoint(const QString &encodedPathAndQuery) const;
    // One identifier as a path segment, percent-encoded. An empty identifier, "." or
    // ".." would address another resource: ASCError::invalidRequest, nothing is sent.
    static QString segment(const QString &identifier);
    // A query value, percent-encoded ("+", "&", "=" and "," included).
    static QString queryValue(const QString &value);

    // Sends and waits for the whole answer, whatever its status. A transport
    // failure throws ASCError::transport; no HTTP answer throws parseFailed.
    QCoro::Task<Http::Response> send(Request request);
    // send(), then any status outside 200–299 throws ASCError::http with the excerpt.
    QCoro::Task<QByteArray> sendChecked(Request request);
    // The error text's excerpt of a body: its first 400 user-perceived
    // characters; "(no body)" when it isn't UTF-8; empty when it is empty.
    static QString httpExcerpt(const QByteArray &body);

    // Reads a paged list: GET `first`, hand the body to readPage, which decodes
    // it, keeps its items and returns links.next; repeat while there is a next
    // page. A next link is followed only when it is a valid address on the
    // base URL's origin (scheme, host and port) that this call hasn't read yet,
    // so the bearer token goes nowhere else and a looping server ends. `token`
    // is asked once per page (return the same text to sign once per call).
    // Any failure ends the call; what earlier pages gave is the caller's to drop.
    using PageReader = std::function<std::optional<QString>(const QByteArray &body)>;
    QCoro::Task<> readPages(QUrl first, std::function<QString()> token, PageReader readPage);
    // The address of the next page, or nothing when it may not be followed.
    std::optional<QUrl> nextPage(const QUrl &current, const QString &next) const;

    // The identifier in a create's answer, or nothing when the (successful)
    // answer doesn't carry one: the resource exists, so this is no failure.
    static std::optional<QString> createdID(const QByteArray &body);

    // JSON:API body pieces: {"type":t,"id":i} and {"data":{...}}.
    static QJsonObject linkage(const QString &type, const QString &id);
    static QJsonObject toOne(const QString &type, const QString &id) { return QJsonObject{{QStringLiteral("data"), linkage(type, id)}}; }
    static QJsonObject document(const QJsonObject &data) { return QJsonObject{{QStringLiteral("data"), data}}; }

private:
    QCoro::Task<QString> openReviewSubmission(QString appID, QString platform, QString token);

    QUrl m_baseUrl;
    const Clock &m_clock;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
