/*
 * Signs in to the Search Ads API and makes its calls. A call takes the same path: call() gets a
 * bearer token from accessToken(), adds the headers, passes the request to send(), and the body
 * then goes through decoded() to a SearchAdsDecoding function. accessToken() answers from a cache
 * of one token, or signs a client secret and trades it for a new one. Failures leave as
 * SearchAdsError. The credentials carry a lease, checked before the cache is used and again before
 * each request, so nothing more is sent for an account that has been replaced.
 */
#include "ads/SearchAdsService.h"

#include "connect/ES256.h"
#include "platform/Http.h"
#include "platform/OffThread.h"
#include "platform/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Longest token lifetime believed from an answer; keeps a hostile expires_in from overflowing the date.
constexpr qint64 longestTokenLifetime = 365LL * 86400;
// The token service's refusal is shown whole, up to this many characters.
constexpr int authBodyLimit = 2000;

// Leaves the scheme, the host and a port if there is one, which is what the client secret names as
// its audience.
QString origin(const QUrl &url) { return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString(); }

// Covers 0x00 to 0x1F and 0x7F, so a tab counts as well as a line break. An empty text has none.
bool hasControlCharacters(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

}

SearchAdsService::Endpoints SearchAdsService::defaultEndpoints() {
    return {QUrl(QStringLiteral("https://api.searchads.apple.com/api/v5")),
            QUrl(QStringLiteral("https://appleid.apple.com/auth/oauth2/token"))};
}

SearchAdsService::SearchAdsService(Endpoints endpoints, const Clock &clock, QObject *parent)
    : QObject(parent), m_endpoints(std::move(endpoints)), m_clock(clock), m_network(std::make_unique<QNetworkAccessManager>()) {
    // A redirect is an answer like any other: the bearer token never travels to an address we didn't choose.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Defined here because deleting through a unique_ptr needs the complete QNetworkAccessManager
// type.
SearchAdsService::~SearchAdsService() = default;

// The result type follows from the decoder, so one helper serves tokens, organisations, campaigns
// and reports. It isn't a coroutine itself: it takes the body and decoder by value and moves them
// into the task it returns.
template <class Decode>
QCoro::Task<std::invoke_result_t<Decode, const QByteArray &>> SearchAdsService::decoded(QByteArray body, Decode decode) {
    return OffThread::decoded(this, std::move(body), std::move(decode), &SearchAdsError::cancelled, inlineDecodeBytes);
}

// ---- Client secret and bearer token --------------------------------------------------

QString SearchAdsService::makeClientSecret(const SearchAdsCredentials &credentials, const QUrl &tokenUrl, const Clock &clock) {
    if (!credentials.isComplete()) throw SearchAdsError::missingCredentials();
    const auto key = ES256::SigningKey::fromPEM(credentials.privateKeyPEM.toUtf8());
    if (!key) throw SearchAdsError::invalidKey();
    // JWT times are in seconds: 1700000000999 ms becomes 1700000000, and exp is that plus
    // clientSecretLifetime.
    const qint64 issuedAt = clock.now().toMSecsSinceEpoch() / 1000;   // whole seconds, cut toward zero
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("ES256")}, {QStringLiteral("kid"), credentials.keyID}};
    const QJsonObject claims{{QStringLiteral("aud"), origin(tokenUrl)},
                             {QStringLiteral("exp"), issuedAt + clientSecretLifetime},
                             {QStringLiteral("iat"), issuedAt},
                             {QStringLiteral("iss"), credentials.teamID},
                             {QStringLiteral("sub"), credentials.clientID}};
    const QByteArray secret = ES256::signJWT(*key, header, claims);
    // A key that parses but can't sign is reported like one that doesn't parse.
    if (secret.isEmpty()) throw SearchAdsError::invalidKey();
    return QString::fromLatin1(secret);
}

QCoro::Task<QString> SearchAdsService::accessToken(SearchAdsCredentials credentials) {
    // Comes before the cache lookup, otherwise a token already held would still be given out for
    // revoked credentials.
    refuseRevokedLease(credentials.lease);
    const QByteArray fingerprint = credentials.tokenFingerprint();
    // The fingerprint ties the token to the credentials it was issued for, so changed ones never
    // get the old token. A token with tokenMargin seconds or less to live counts as expired, so
    // that it doesn't run out while a request is on its way. Only one is held: switching between
    // two sets of credentials fetches anew each time.
    if (m_cachedToken && m_cachedToken->fingerprint == fingerprint &&
        m_cachedToken->expiry > m_clock.now().addSecs(tokenMargin)) {
        co_return QString(m_cachedToken->token);
    }
    const QString secret = makeClientSecret(credentials, m_endpoints.token, m_clock);

    // The four fields travel as query parameters, in this order.
    QString query;
    const std::pair<const char *, QString> fields[] = {{"client_id", credentials.clientID},
                                                       {"client_secret", secret},
                                                       {"grant_type", QStringLiteral("client_credentials")},
                                                       {"scope", QStringLiteral("searchadsorg")}};
    for (const auto &[name, value] : fields) {
        if (!query.isEmpty()) query += QLatin1Char('&');
        // Values are encoded one by one, so an "&" or "=" in one can't be taken for a separator.
        // StrictMode below then takes the query as already encoded instead of repairing it.
        query += QLatin1String(name) + QLatin1Char('=') + Http::encodeQueryValue(value);
    }
    QUrl url = m_endpoints.token;
    url.setQuery(query, QUrl::StrictMode);
    QNetworkRequest request = Http::makeRequest(url, requestTimeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));

    const Http::Response response = co_await send(std::move(request), "POST", {}, m_limits.tokenAnswerBytes, credentials.lease);
    // Any status other than success becomes authFailed here, where call() would make it an http
    // error. It is thrown before the cache is written, so a refusal doesn't replace the token
    // held.
    if (!response.isSuccess()) {
        const auto text = TextUnits::decodeUtf8Strict(response.body);
        throw SearchAdsError::authFailed(text ? TextUnits::graphemePrefix(*text, authBodyLimit) : QStringLiteral("?"));
    }
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    auto decoding = decoded(response.body, &SearchAdsDecoding::token);
    const auto reply = co_await std::move(decoding);
    // An expires_in of 3600 stays as it is; 1000000000000 is cut to 31536000, which is 365 days.
    const qint64 lifetime = std::clamp<qint64>(reply.expiresIn, 0, longestTokenLifetime);
    // Stored under the fingerprint taken at the start, which belongs to the credentials that this
    // request was made with.
    m_cachedToken = CachedToken{reply.accessToken, m_clock.now().addSecs(lifetime), fingerprint};
    co_return reply.accessToken;
}

// ---- The request pattern ----------------------------------------------------------------

void SearchAdsService::refuseRevokedLease(const AccountLease &lease) {
    // The error is of kind cancelled but has its own text, so the status line can tell it from a
    // destroyed client.
    if (lease.isRevoked()) throw SearchAdsError::accountReplaced();
}

// Returns whatever answer came, a refusal included, and throws only when there was none. The
// status is judged by accessToken() and call(), which turn it into different errors.
QCoro::Task<Http::Response> SearchAdsService::send(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 answerBytes, AccountLease lease) {
    // call() waits for a token before it gets here, and the credentials may be revoked during that
    // wait; this stops the API request that would follow.
    refuseRevokedLease(lease);
    const Http::Limits limits{m_limits.deadline, answerBytes};
    Http::Response response = co_await Http::send(*m_network, std::move(request), verb, body, limits);
    if (response.cancelled) throw SearchAdsError::cancelled();   // this client is gone: touch nothing of it
    if (!response.answered()) {
        // These two have a fuller explanation than the general case, so they are sorted out before
        // the "Couldn't reach" wording.
        if (response.timedOut) throw SearchAdsError::transport(QStringLiteral("The Search Ads request timed out."));
        if (response.tooLarge) throw SearchAdsError::transport(response.errorString);   // "The answer is larger than 8 MB."
        // The token request carries the client secret in its query; no address in the text keeps one.
        QString detail = response.errorString;
        // Cuts from a question mark to the next blank: "host/path?client_secret=abc refused"
        // becomes "host/path refused".
        detail.replace(QRegularExpression(QStringLiteral("\\?\\S*")), QString());
        // Named as App Store Connect's are: which service couldn't be reached, then the network's reason.
        const QString unreachable = QStringLiteral("Couldn't reach Search Ads.");
        throw SearchAdsError::transport(detail.isEmpty() ? unreachable : unreachable + QLatin1Char('\n') + detail);
    }
    co_return response;
}

// The parameters are taken by value because the coroutine is suspended while it waits, and
// references to the caller's objects might not last that long.
QCoro::Task<QByteArray> SearchAdsService::call(SearchAdsCredentials credentials, QByteArray verb, QString path, QByteArray body) {
    const QString token = co_await accessToken(credentials);
    // The org identifier goes into a header as typed; a line break would start another header.
    if (hasControlCharacters(credentials.orgID)) throw SearchAdsError::invalidOrgID();
    QNetworkRequest request = Http::makeRequest(Http::resolve(m_endpoints.api, path), requestTimeout);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("X-AP-Context", "orgId=" + credentials.orgID.toUtf8());
    if (verb == "POST") request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // The answer limit here is the general one, separate from the token answer's. The lease goes
    // along so that send() can check it again.
    const Http::Response response = co_await send(std::move(request), verb, body, m_limits.answerBytes, credentials.lease);
    if (!response.isSuccess()) throw SearchAdsError::http(response.status, TextUnits::decodeUtf8Strict(response.body).value_or(QString()));
    co_return response.body;
}

// ---- Calls -------------------------------------------------------------------------------

QString SearchAdsService::organizationName(const QList<SearchAdsOrganization> &organizations, const QString &orgID) {
    // Compared as numbers, so an identifier typed as "0123" finds the organisation 123.
    const std::optional<qint64> wanted = SearchAdsDecoding::wholeNumber(orgID);
    const SearchAdsOrganization *chosen = nullptr;
    for (const auto &organization : organizations) {
        if (organization.orgId == wanted) {
            chosen = &organization;
            break;
        }
    }
    // An identifier that isn't listed falls back to the first organisation. The result can then
    // name another organisation than the one typed.
    if (!chosen && !organizations.isEmpty()) chosen = &organizations.first();
    if (chosen && chosen->orgName && !chosen->orgName->isEmpty()) return *chosen->orgName;
    if (chosen && chosen->displayName && !chosen->displayName->isEmpty()) return *chosen->displayName;
    // Reached with an empty list or when both names are missing or empty: "42" gives "Org 42".
    return QStringLiteral("Org ") + orgID;
}

QCoro::Task<QString> SearchAdsService::testConnection(SearchAdsCredentials credentials) {
    const QByteArray body = co_await call(credentials, "GET", QStringLiteral("/acls"));
    auto decoding = decoded(body, &SearchAdsDecoding::organizations);
    // Reached only after the token, the request and the decoding have all succeeded; a failure in
    // any of them leaves as an exception and no "Connected" text is made.
    const QString name = organizationName(co_await std::move(decoding), credentials.orgID);
    co_return QStringLiteral("Connected to \u201C") + name + QStringLiteral("\u201D.");
}

QCoro::Task<QList<SearchAdsCampaign>> SearchAdsService::campaigns(SearchAdsCredentials credentials) {
    // The query is part of the path text here, so Http::resolve has to keep it when it joins the
    // path to the API address.
    const QByteArray body = co_await call(credentials, "GET", QStringLiteral("/campaigns?limit=200"));
    auto decoding = decoded(body, &SearchAdsDecoding::campaigns);
    co_return co_await std::move(decoding);
}

// Dates are written as 2024-05-01. An invalid QDate would come out as an empty text; the setters
// of SearchAdsModel refuse such dates.
QJsonObject SearchAdsService::reportBody(QDate start, QDate end) {
    const QJsonObject order{{QStringLiteral("field"), QStringLiteral("campaignId")}, {QStringLiteral("sortOrder"), QStringLiteral("ASCENDING")}};
    const QJsonObject selector{{QStringLiteral("orderBy"), QJsonArray{order}},
                               {QStringLiteral("pagination"), QJsonObject{{QStringLiteral("offset"), 0}, {QStringLiteral("limit"), 1000}}}};
    // Only each row's total is read, so no granularity is asked for (with one, the
    // API wants row totals off and limits the range to 90 days).
    return QJsonObject{{QStringLiteral("startTime"), start.toString(Qt::ISODate)},
                       {QStringLiteral("endTime"), end.toString(Qt::ISODate)},
                       {QStringLiteral("selector"), selector},
                       {QStringLiteral("groupBy"), QJsonArray()},
                       {QStringLiteral("timeZone"), QStringLiteral("UTC")},
                       {QStringLiteral("returnRowTotals"), true},
                       {QStringLiteral("returnGrandTotals"), false},
                       {QStringLiteral("returnRecordsWithNoMetrics"), true}};
}

QCoro::Task<QList<SearchAdsCampaignReport>> SearchAdsService::campaignReports(SearchAdsCredentials credentials, QDate start, QDate end) {
    // The body is built before the first wait, so the dates are fixed when the call starts.
    const QByteArray request = QJsonDocument(reportBody(start, end)).toJson(QJsonDocument::Compact);
    const QByteArray body = co_await call(credentials, "POST", QStringLiteral("/reports/campaigns"), request);
    auto decoding = decoded(body, &SearchAdsDecoding::campaignReports);
    co_return co_await std::move(decoding);
}
