#pragma once

#include "ads/SearchAdsCredentials.h"
#include "ads/SearchAdsError.h"
#include "ads/SearchAdsRecords.h"
#include "platform/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

class QNetworkAccessManager;
class QNetworkRequest;
namespace Http { struct Response; }

// The client of the Search Ads Campaign Management API (version 5).
//
// It signs in with OAuth client credentials: a client secret (an ES256 JWT
// made from the developer's key) is exchanged at the token service for a
// bearer token, which is kept until 60 s before it expires and reused only
// for the credentials that obtained it. Every API call sends that token and
// "X-AP-Context: orgId=<org>". Each screen model creates its own client.
//
// Failures are SearchAdsError. All paths and answer shapes of the API live in
// this class and SearchAdsDecoding. A client destroyed while a call runs ends
// that call with SearchAdsError::cancelled on a later pass of the event loop.
class SearchAdsService : public QObject {
    Q_OBJECT
public:
    struct Endpoints {
        QUrl api;     // the API's base, paths below it ("/campaigns", …)
        QUrl token;   // the OAuth token service; its origin is the secret's audience
    };
    static Endpoints defaultEndpoints();

    static constexpr qint64 clientSecretLifetime = 15552000 - 60;   // seconds: strictly under 180 days
    static constexpr qint64 tokenMargin = 60;                       // seconds a token is given up before it expires
    static constexpr std::chrono::seconds requestTimeout{60};   // a whole exchange, however steadily bytes trickle in
    static constexpr qint64 answerLimit = 8ll << 20;             // bytes of an answer; a real one is far smaller
    // Bytes of the token service's answer: a token (SearchAdsDecoding::tokenLimit) and a few members.
    static constexpr qint64 tokenAnswerLimit = 64 * 1024;
    // Answers up to this size decode where they arrive; larger ones on a
    // worker thread, so the window goes on while an 8 MB answer is read.
    static constexpr qsizetype inlineDecodeBytes = 256 * 1024;

    // The deadline and size limit every request gets; tests shorten them.
    struct Limits {
        std::chrono::milliseconds deadline = requestTimeout;
        qint64 answerBytes = answerLimit;
        qint64 tokenAnswerBytes = tokenAnswerLimit;
    };
    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }

    explicit SearchAdsService(Endpoints endpoints = defaultEndpoints(), const Clock &clock = Clock::system(),
                              QObject *parent = nullptr);
    ~SearchAdsService() override;

    // The client secret: {"alg":"ES256","kid":keyID} and {aud, exp, iat, iss:
    // teamID, sub: clientID}, signed with the key. Throws missingCredentials
    // or invalidKey.
    static QString makeClientSecret(const SearchAdsCredentials &credentials, const QUrl &tokenUrl,
                                    const Clock &clock = Clock::system());

    // A bearer token: the cached one while it has more than 60 s to live and
    // was obtained for these credentials, else a new exchange. A token longer
    // than SearchAdsDecoding::tokenLimit is refused (parseFailed), neither
    // kept nor sent.
    QCoro::Task<QString> accessToken(SearchAdsCredentials credentials);

    // "Connected to “<organisation>”."
    QCoro::Task<QString> testConnection(SearchAdsCredentials credentials);
    QCoro::Task<QList<SearchAdsCampaign>> campaigns(SearchAdsCredentials credentials);
    // One row per campaign with its totals over the days start … end, days as
    // UTC counts them (the API reads the range in UTC or the org's zone only).
    QCoro::Task<QList<SearchAdsCampaignReport>> campaignReports(SearchAdsCredentials credentials, QDate start, QDate end);

    // The report request's body.
    static QJsonObject reportBody(QDate start, QDate end);
    // The organisation a connection test names: the entry whose orgId equals
    // orgID (both absent counts as equal), else the first entry.
    static QString organizationName(const QList<SearchAdsOrganization> &organizations, const QString &orgID);

private:
    struct CachedToken {
        QString token;
        QDateTime expiry;
        QByteArray fingerprint;
    };
    QCoro::Task<QByteArray> call(SearchAdsCredentials credentials, QByteArray verb, QString path, QByteArray body = {});
    // Sends unless `lease` was revoked (refuseRevokedLease): nothing starts for credentials no longer in use.
    QCoro::Task<Http::Response> send(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 answerBytes, AccountLease lease);
    static void refuseRevokedLease(const AccountLease &lease);
    // decode(body), on a worker when the body is large.
    template <class Decode> QCoro::Task<std::invoke_result_t<Decode, const QByteArray &>> decoded(QByteArray body, Decode decode);

    Endpoints m_endpoints;
    const Clock &m_clock;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::optional<CachedToken> m_cachedToken;
    Limits m_limits;
};
