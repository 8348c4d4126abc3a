/*
 * Queries the iTunes search, lookup and hints endpoints and turns the answers into app results,
 * details, ranks and suggestions. Requests go through get(), which may wait for the network, sends
 * the request and turns transport failures into SearchError; its callers judge the HTTP status and
 * decode the body. Search and lookup answers are read strictly, so one mistyped key fails the
 * whole answer, while unusable hints shrink to an empty list. The cancel token travels down to
 * get(), where it ends the wait or aborts the reply.
 */
#include "search/iTunesSearchService.h"

#include "search/PropertyList.h"

#include <QElapsedTimer>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInformation>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Being noreturn lets callers dereference an optional right after the check, and lets integer()
// end without a return.
[[noreturn]] void failDecoding(const QString &what) { throw SearchError(SearchError::Kind::Decoding, what); }

// Reads the optional keys of one JSON object strictly: an absent or null key
// gives nothing, a key of another JSON type fails the whole answer.
class StrictObject {
public:
    // Keeps only a reference, so the JSON object must outlive this reader.
    explicit StrictObject(const QJsonObject &object) : m_object(object) {}

    std::optional<QString> string(const QString &key) const {
        const auto value = present(key);
        if (!value) return std::nullopt;
        if (!value->isString()) failDecoding(QStringLiteral("\"%1\" is not a string").arg(key));
        return value->toString();
    }

    // Whole numbers are taken from the variant rather than through a double, since a double loses
    // exact digits above 2^53 and store identifiers have to stay exact.
    std::optional<qint64> integer(const QString &key) const {
        const auto value = present(key);
        if (!value) return std::nullopt;
        if (!value->isDouble()) failDecoding(QStringLiteral("\"%1\" is not a number").arg(key));
        const auto variant = value->toVariant();
        if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int) return variant.toLongLong();
        // 5.0 and 5e0 both give 5, while 5.5 fails. The upper bound is exclusive because 2^63
        // itself doesn't fit a qint64, and converting it would be undefined; the lower bound,
        // -2^63, does fit.
        const double number = value->toDouble();
        // A number written with a fraction or an exponent counts when it is a whole number in range.
        if (std::isfinite(number) && std::trunc(number) == number && number >= -9.2233720368547758e18 &&
            number < 9.2233720368547758e18)
            return static_cast<qint64>(number);
        failDecoding(QStringLiteral("\"%1\" is not an integer").arg(key));
    }

    std::optional<double> number(const QString &key) const {
        const auto value = present(key);
        if (!value) return std::nullopt;
        if (!value->isDouble()) failDecoding(QStringLiteral("\"%1\" is not a number").arg(key));
        return value->toDouble();
    }

    // An empty list in the answer gives an empty list, which stays distinct from an absent key.
    // One entry of another type fails the answer.
    std::optional<QStringList> strings(const QString &key) const {
        const auto value = present(key);
        if (!value) return std::nullopt;
        if (!value->isArray()) failDecoding(QStringLiteral("\"%1\" is not a list").arg(key));
        QStringList list;
        for (const auto &element : value->toArray()) {
            if (!element.isString()) failDecoding(QStringLiteral("\"%1\" holds an entry that is not a string").arg(key));
            list.append(element.toString());
        }
        return list;
    }

private:
    // The typed readers all come through here, so absent and null are treated alike for each of
    // them.
    std::optional<QJsonValue> present(const QString &key) const {
        const auto it = m_object.constFind(key);
        if (it == m_object.constEnd() || it->isNull() || it->isUndefined()) return std::nullopt;
        return *it;
    }

    const QJsonObject &m_object;
};

// Text that isn't a valid URL gives nothing instead of failing the answer, unlike a value of the
// wrong JSON type. Relative URLs pass, and the scheme isn't looked at; mapRankedItem() adds that
// test for itself.
std::optional<QUrl> urlFrom(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return std::nullopt;
    QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

// Unusable entries are dropped, so the result can be shorter than the input and its positions need
// not match.
QList<QUrl> urlsFrom(const std::optional<QStringList> &texts) {
    QList<QUrl> urls;
    if (!texts) return urls;
    for (const auto &text : *texts) {
        if (auto url = urlFrom(text)) urls.append(*url);
    }
    return urls;
}

// A random store identifier for an item without one: uniform over 1 … 2^63 − 1.
qint64 randomIdentifier() {
    // The mask clears the top bit so that the cast can't turn negative. Zero is drawn again
    // because mapBase() uses 0 for a lookup item without an identifier.
    quint64 value = 0;
    while (value == 0) value = QRandomGenerator::global()->generate64() & 0x7fff'ffff'ffff'ffffULL;
    return static_cast<qint64>(value);
}

// The "results" list of a search or lookup answer; every element must be an object.
QList<QJsonObject> decodeResults(const QByteArray &body) {
    // A missing "results" is a failure, but an empty list is a valid answer: search() then returns
    // no apps and lookupAt() returns nothing.
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) failDecoding(QStringLiteral("the body is not JSON: ") + error.errorString());
    if (!document.isObject()) failDecoding(QStringLiteral("the body is not a JSON object"));
    const auto results = document.object().value(QStringLiteral("results"));
    if (results.isUndefined() || results.isNull()) failDecoding(QStringLiteral("\"results\" is missing"));
    if (!results.isArray()) failDecoding(QStringLiteral("\"results\" is not a list"));
    QList<QJsonObject> items;
    for (const auto &element : results.toArray()) {
        if (!element.isObject()) failDecoding(QStringLiteral("an entry of \"results\" is not an object"));
        items.append(element.toObject());
    }
    return items;
}

// Fills absent keys with display defaults, so an absent rating and a rating of 0 look the same
// afterwards. Search items without an identifier get a random one, which keeps several of them
// apart in one list; it changes with each mapping, so it can't be used to find the item again.
AppResult mapBase(const StrictObject &item, bool randomIdWhenMissing) {
    AppResult result;
    const auto id = item.integer(QStringLiteral("trackId"));
    result.id = id ? *id : (randomIdWhenMissing ? randomIdentifier() : 0);
    result.trackName = item.string(QStringLiteral("trackName")).value_or(QStringLiteral("Untitled"));
    result.sellerName = item.string(QStringLiteral("sellerName")).value_or(QStringLiteral("\u2014"));
    result.primaryGenre = item.string(QStringLiteral("primaryGenreName")).value_or(QStringLiteral("\u2014"));
    result.artworkURL = urlFrom(item.string(QStringLiteral("artworkUrl100")));
    result.averageRating = item.number(QStringLiteral("averageUserRating")).value_or(0);
    result.ratingCount = item.integer(QStringLiteral("userRatingCount")).value_or(0);
    result.price = item.number(QStringLiteral("price")).value_or(0);
    result.bundleId = item.string(QStringLiteral("bundleId")).value_or(QString());
    result.appStoreURL = urlFrom(item.string(QStringLiteral("trackViewUrl")));
    result.description = item.string(QStringLiteral("description")).value_or(QString());
    return result;
}

bool isLoopback(const QUrl &url) {
    const auto host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The transport failures in which the store was never reached.
bool neverReached(QNetworkReply::NetworkError error) {
    // Timeouts and TLS failures fall to the default, since in those cases a peer may have been
    // reached.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:   // among them "Network unreachable"
        return true;
    default:
        return false;
    }
}

// Waits, within `budget`, for the network to come back while `reachability`
// reports it down for `url`; a cancel ends the wait at once. Answers whether it
// is still down.
QCoro::Task<bool> waitForNetwork(QPointer<NetworkReachability> reachability, QUrl url, std::chrono::milliseconds budget,
                                 CancelToken cancel) {
    // This must stay the same test as the one for waits in get(), or the count of waiting requests
    // would no longer match the requests that really wait.
    if (!reachability || reachability->isDoubted() || !reachability->isDown(url)) co_return false;
    QElapsedTimer timer;
    timer.start();
    // One timer ends each round: at the budget, or at once when the network's
    // state or the cancel moves.
    QTimer wake;
    wake.setSingleShot(true);
    // The round is awaited on a public signal: QTimer::timeout carries a private
    // argument that an awaited signal would bind to a null reference.
    CancelSignal woken;
    QObject::connect(&wake, &QTimer::timeout, &woken, &CancelSignal::triggered);
    // Restarting the timer at zero, rather than emitting woken directly, brings the loop back
    // through the event loop and folds several signals into one wake.
    const auto now = [&wake] { wake.start(0); };
    QObject::connect(reachability.data(), &NetworkReachability::changed, &wake, now);
    QObject::connect(cancel.signal(), &CancelSignal::triggered, &wake, now);
    // A wake doesn't tell its cause, so each round checks everything again. The budget covers all
    // rounds together: with 5000 ms, a change after 2000 ms that leaves the network down starts a
    // round of at most 3000 ms.
    while (reachability && reachability->isDown(url) && !cancel.isCancelled()) {
        const auto left = budget - std::chrono::milliseconds(timer.elapsed());
        if (left <= 0ms) break;
        wake.start(left);
        co_await qCoro(&woken, &CancelSignal::triggered);
    }
    // If the reachability object has gone, the answer is "not down". A cancel isn't reported here;
    // get() checks the token itself.
    co_return reachability && reachability->isDown(url);
}

// The "term" of every entry of "hints", from a JSON object or an XML property
// list of the same shape. Anything else, or any entry of the wrong type, is no hints.
QStringList hintTerms(const QByteArray &body) {
    QJsonObject root;
    // The format is told from the first character of the body, not from a content type.
    if (PropertyList::looksLikeXml(body)) {
        const auto plist = PropertyList::read(body);
        if (!plist || plist->typeId() != QMetaType::QVariantMap) return {};
        // Converting the property list to a JSON object lets both formats share the checks below.
        root = QJsonObject::fromVariantMap(plist->toMap());
    } else {
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) return {};
        root = document.object();
    }
    const auto hints = root.value(QStringLiteral("hints"));
    if (!hints.isArray()) return {};
    QStringList terms;
    for (const auto &hint : hints.toArray()) {
        if (!hint.isObject()) return {};
        const auto value = hint.toObject().value(QStringLiteral("term"));
        // An entry without a term is merely skipped, whereas one with a mistyped term discards the
        // terms already gathered.
        if (value.isUndefined() || value.isNull()) continue;
        if (!value.isString()) return {};   // a mistyped entry fails the whole answer
        if (!value.toString().isEmpty()) terms.append(value.toString());
    }
    return terms;
}

}

// An absent URL hashes like an empty one. That can cause a collision but never gives equal results
// different hashes.
size_t qHash(const AppResult &r, size_t seed) {
    return qHashMulti(seed, r.id, r.trackName, r.sellerName, r.primaryGenre, r.artworkURL.value_or(QUrl()), r.averageRating,
                      r.ratingCount, r.price, r.bundleId, r.appStoreURL.value_or(QUrl()), r.description);
}

NetworkReachability::NetworkReachability() {
    // A new report from the system clears the doubt raised in get(), so later requests may wait on
    // its word again.
    connect(this, &NetworkReachability::changed, this, [this] { m_doubted = false; });
}

// Both statics are set up once, and the instance comes first because the lambda connects to it.
// When no backend is loaded, isDown() finds no information and answers false, so requests go out
// without waiting.
NetworkReachability &NetworkReachability::system() {
    static NetworkReachability instance;
    static const bool watched = [] {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return false;
        if (auto *information = QNetworkInformation::instance())
            QObject::connect(information, &QNetworkInformation::reachabilityChanged, &instance, &NetworkReachability::changed);
        return true;
    }();
    Q_UNUSED(watched);
    return instance;
}

// Only a definite "disconnected" counts as down; unknown or local-only reachability lets requests
// through. Loopback addresses work without a network and are never down.
bool NetworkReachability::isDown(const QUrl &url) const {
    if (isLoopback(url)) return false;
    const auto *information = QNetworkInformation::instance();
    return information && information->reachability() == QNetworkInformation::Reachability::Disconnected;
}

QUrl iTunesSearchService::defaultSearchBase() { return QUrl(QStringLiteral("https://itunes.apple.com")); }
QUrl iTunesSearchService::defaultHintsBase() { return QUrl(QStringLiteral("https://search.itunes.apple.com")); }

iTunesSearchService::iTunesSearchService(QUrl searchBase, QUrl hintsBase, QObject *parent)
    : QObject(parent), m_searchBase(std::move(searchBase)), m_hintsBase(std::move(hintsBase)) {
    m_network.setTransferTimeout(static_cast<int>(kRequestTimeout.count()));
}

QUrl iTunesSearchService::hintsEndpoint() const { return Http::resolve(m_hintsBase, QString::fromLatin1(kHintsPath)); }

// Returns a response of any HTTP status and throws SearchError when no complete answer came. The
// order is wait, check for cancel, send, then sort the failures.
QCoro::Task<Http::Response> iTunesSearchService::get(QNetworkRequest request, Http::Limits limits, CancelToken cancel) {
    QPointer self(this);
    // The wait is capped by the request's own timeout too, so a request with a short timeout
    // doesn't wait the full networkWait. A timeout of 3 s against a networkWait of 8 s gives 3 s.
    const auto waitBudget = std::min(std::chrono::milliseconds(request.transferTimeout()), m_limits.networkWait);
    // (A temporary inside a co_await expression is destroyed twice by the compiler: named values only.)
    const QPointer<NetworkReachability> reachability = m_reachability ? m_reachability.data() : &NetworkReachability::system();
    const QUrl url = request.url();
    // Whether this request waits: what waitForNetwork() asks first.
    const bool waits = reachability && !reachability->isDoubted() && reachability->isDown(url);
    // The decision is kept in waits because the network state can change during the await. Testing
    // it again afterwards could leave the counter raised or lower it twice.
    if (waits) {
        ++m_waitingForNetwork;
        Q_EMIT networkWaitChanged();
    }
    auto waiting = waitForNetwork(reachability, url, waitBudget, cancel);
    const bool down = co_await std::move(waiting);
    // The service may have been destroyed while suspended, so its members are touched only if self
    // is still set.
    if (waits && self) {
        --m_waitingForNetwork;
        Q_EMIT networkWaitChanged();
    }
    const auto noNetwork = [&cancel] {
        return SearchError(SearchError::Kind::Transport, kNoNetwork, cancel.isCancelled())
            .withReason(SearchError::Reason::Unreachable);
    };
    // A cancel during an outage keeps the "unreachable" reason, so this test comes before the
    // general one. The next line also treats a destroyed service as cancelled, and has to stand
    // before m_network is used.
    if (down && cancel.isCancelled()) throw noNetwork();
    if (!self || cancel.isCancelled()) throw SearchError(SearchError::Kind::Transport, QStringLiteral("cancelled"), true);
    // The system's word can be wrong (a connection it doesn't manage): after
    // the wait the request is sent once all the same. Truly offline, it fails
    // at once, and the failure keeps its true reason.

    QNetworkReply *reply = m_network.get(request);
    // No suspension lies between the cancel check above and this connection, so a cancel on this
    // thread can't slip in unnoticed. The reply is the context object, which ends the connection
    // when it is deleted.
    QObject::connect(cancel.signal(), &CancelSignal::triggered, reply, &QNetworkReply::abort);
    // This service may be gone when the answer is in: nothing of it is touched after this.
    const Http::Response response = co_await Http::receive(reply, limits);
    // Tested before answered() so that an oversized body counts as a bad response and not as a
    // network failure. fetchHints() depends on this difference to turn it into an empty list.
    if (response.tooLarge) throw SearchError(SearchError::Kind::BadResponse, response.errorString);
    // A body cut off mid-stream, like no answer at all, is a network failure.
    if (!response.answered()) {
        // Aborting the reply also surfaces as a network error, so the cancel is worked out first.
        // It keeps a cancelled request from being reported as timed out or as lacking a network.
        const bool cancelled = response.cancelled || cancel.isCancelled();
        // When the wait ended with the network still down, a failed send is reported as having no
        // network, whatever error the attempt itself gave.
        if (down && !cancelled) throw noNetwork();
        auto reason = SearchError::Reason::Other;
        if (neverReached(response.networkError)) reason = SearchError::Reason::Unreachable;
        else if (response.timedOut && !cancelled) reason = SearchError::Reason::TimedOut;
        throw SearchError(SearchError::Kind::Transport, response.errorString, cancelled).withReason(reason);
    }
    // Answered while the system says the network is down: the next request doesn't wait on its word.
    if (down && reachability) reachability->doubt();
    co_return response;
}

// A blank term returns no results without sending a request. The items are mapped strictly, so a
// single mistyped one fails the whole search.
QCoro::Task<QList<AppResult>> iTunesSearchService::search(QString term, QString country, int limit, CancelToken cancel) {
    const auto trimmed = term.trimmed();
    if (trimmed.isEmpty()) co_return QList<AppResult>{};
    const auto items = co_await searchItems(trimmed, country, limit, cancel);
    QList<AppResult> results;
    for (const auto &item : items) results.append(mapSearchItem(item));
    co_return results;
}

QCoro::Task<QList<QJsonObject>> iTunesSearchService::searchItems(QString term, QString country, int limit, CancelToken cancel) {
    // Encoding the values keeps an "&" or "=" inside a term from starting another parameter. The
    // term is used as given here; search() trims it beforehand.
    const auto url = Http::resolve(m_searchBase, QStringLiteral("/search?term=") + Http::encodeQueryValue(term) +
                                                     QStringLiteral("&country=") + Http::encodeQueryValue(country) +
                                                     QStringLiteral("&entity=software&limit=") + QString::number(limit));
    if (!url.isValid()) throw SearchError(SearchError::Kind::BadResponse, QStringLiteral("no URL for the search"));

    const auto response = co_await get(Http::makeRequest(url, kRequestTimeout), {m_limits.requestDeadline, m_limits.answerBytes}, cancel);
    // Rate limiting gets its own kind and carries the raw Retry-After header, which
    // retryAfterSeconds() can turn into a delay. Other statuses become a plain bad response.
    if (response.status == 429) {
        throw SearchError(SearchError::Kind::RateLimited, QStringLiteral("HTTP 429"), false, response.header("Retry-After"));
    }
    if (response.status != 200) throw SearchError(SearchError::Kind::BadResponse, QStringLiteral("HTTP %1").arg(response.status));
    co_return decodeResults(response.body);
}

QCoro::Task<std::optional<AppDetail>> iTunesSearchService::lookup(qint64 id, QString country, CancelToken cancel) {
    const auto url = Http::resolve(m_searchBase, QStringLiteral("/lookup?id=") + QString::number(id) + QStringLiteral("&country=") +
                                                     Http::encodeQueryValue(country));
    co_return co_await lookupAt(url, cancel);
}

QCoro::Task<std::optional<AppDetail>> iTunesSearchService::lookupBundleId(QString bundleId, QString country, CancelToken cancel) {
    auto query = QStringLiteral("/lookup?bundleId=") + Http::encodeQueryValue(bundleId);
    // An empty country leaves the parameter out altogether instead of sending it blank.
    if (!country.isEmpty()) query += QStringLiteral("&country=") + Http::encodeQueryValue(country);
    co_return co_await lookupAt(Http::resolve(m_searchBase, query), cancel);
}

QCoro::Task<std::optional<AppDetail>> iTunesSearchService::lookupAt(QUrl url, CancelToken cancel) {
    if (!url.isValid()) throw SearchError(SearchError::Kind::BadResponse, QStringLiteral("no URL for the lookup"));
    const auto response = co_await get(Http::makeRequest(url, kRequestTimeout), {m_limits.requestDeadline, m_limits.answerBytes}, cancel);
    if (response.status != 200) throw SearchError(SearchError::Kind::BadResponse, QStringLiteral("HTTP %1").arg(response.status));
    const auto items = decodeResults(response.body);
    // An empty list means the storefront has no such app, which is an answer and not an error.
    // With several entries only the first is used.
    if (items.isEmpty()) co_return std::nullopt;
    co_return mapLookupItem(items.first());
}

// Asks for hints once, for one client application. Only transport errors leave this method; a bad
// endpoint, another status or an unreadable body gives an empty list.
QCoro::Task<QStringList> iTunesSearchService::fetchHints(QString endpoint, QString term, QString country,
                                                         QString clientApplication, CancelToken cancel) {
    QUrl base(endpoint, QUrl::StrictMode);
    if (!base.isValid() || base.isRelative()) co_return QStringList{};
    base.setQuery(QString());
    // A query or fragment already on the endpoint is removed, so that the "?" appended here starts
    // the only query. The country is lower-cased, unlike in searchItems().
    const auto url = QUrl(base.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment) +
                              QStringLiteral("?clientApplication=") + Http::encodeQueryValue(clientApplication) +
                              QStringLiteral("&term=") + Http::encodeQueryValue(term) + QStringLiteral("&country=") +
                              Http::encodeQueryValue(country.toLower()),
                          QUrl::StrictMode);
    if (!url.isValid()) co_return QStringList{};

    auto request = Http::makeRequest(url, kHintsTimeout);
    // This only states a preference, so hintTerms() still accepts a property list.
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", "iTunes/12.13 (Macintosh; OS X 14.0)");
    // A transport error goes to the caller; an oversized answer reads as no hints.
    Http::Response response;
    try {
        response = co_await get(request, {m_limits.hintsDeadline, m_limits.hintsBytes}, cancel);
    } catch (const SearchError &error) {
        // Transport errors go on unchanged, because hintsAnswer() reads their reason.
        if (error.kind() == SearchError::Kind::Transport) throw;
        co_return QStringList{};
    }
    if (response.status != 200) co_return QStringList{};
    co_return hintTerms(response.body);
}

// Keeps just the terms, so a failed request and a term without suggestions look alike here. Call
// hintsAnswer() to tell them apart.
QCoro::Task<QStringList> iTunesSearchService::hints(QString term, QString country, CancelToken cancel) {
    const auto answer = co_await hintsAnswer(std::move(term), std::move(country), std::move(cancel));
    co_return answer.terms;
}

// Asks as "Software" first and as "MacSoftware" only when that gave no terms. The flag in the
// answer is false when a request failed in transport; an HTTP error status still counts as
// answered, since fetchHints() turns it into an empty list.
QCoro::Task<iTunesSearchService::HintsAnswer> iTunesSearchService::hintsAnswer(QString term, QString country, CancelToken cancel) {
    const auto trimmed = term.trimmed();
    if (trimmed.isEmpty()) co_return HintsAnswer{};
    const auto endpoint = hintsEndpoint().toString(QUrl::FullyEncoded);
    QStringList first;
    try {
        first = co_await fetchHints(endpoint, trimmed, country, QStringLiteral("Software"), cancel);
    } catch (const SearchError &error) {
        // A peer that can't be reached (or hangs) won't answer the second client either.
        co_return HintsAnswer{{}, false, error.reason()};
    }
    if (!first.isEmpty()) co_return HintsAnswer{first, true, {}};
    QStringList second;
    try {
        second = co_await fetchHints(endpoint, trimmed, country, QStringLiteral("MacSoftware"), cancel);
    } catch (const SearchError &error) {
        co_return HintsAnswer{{}, false, error.reason()};
    }
    co_return HintsAnswer{second, true, {}};
}

// Returns the 1-based position and the number of results searched, at most the 50 asked for. An
// app at index 2 of 50 gives {3, 50}, one that isn't among them {0, 50}, and an empty search {0,
// 0}. KeywordTracking relies on that 0 for "not found".
QCoro::Task<std::pair<int, int>> iTunesSearchService::rank(QString bundleId, QString term, QString country, CancelToken cancel) {
    const auto results = co_await search(term, country, 50, cancel);
    if (results.isEmpty()) co_return std::pair{0, 0};
    const int total = static_cast<int>(results.size());
    for (int i = 0; i < total; ++i) {
        if (results[i].bundleId == bundleId) co_return std::pair{i + 1, total};
    }
    co_return std::pair{0, total};
}

// Uses the same limit of 50 as rank(). The insight receives the term as given, although search()
// trims its own copy.
QCoro::Task<KeywordInsight> iTunesSearchService::insight(QString term, QString country, CancelToken cancel) {
    const auto results = co_await search(term, country, 50, cancel);
    co_return KeywordInsight::fromResults(term, results);
}

AppResult iTunesSearchService::mapSearchItem(const QJsonObject &item) { return mapBase(StrictObject(item), true); }

// Stricter than mapBase(): an item without an identifier, name or seller fails instead of getting
// a default. Ratings stay optional, so "no rating" remains distinct from 0.
RankedSearchResult iTunesSearchService::mapRankedItem(const QJsonObject &object) {
    const StrictObject item(object);
    const auto required = [](auto value, const char *key) {
        if (!value) failDecoding(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        return *value;
    };
    // Lets only http and https through; a relative URL has no scheme and is dropped as well.
    const auto webURL = [](const std::optional<QString> &text) -> std::optional<QUrl> {
        auto url = urlFrom(text);
        if (!url) return std::nullopt;
        const auto scheme = url->scheme().toLower();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
        return url;
    };
    RankedSearchResult result;
    result.trackId = required(item.integer(QStringLiteral("trackId")), "trackId");
    result.name = required(item.string(QStringLiteral("trackName")), "trackName");
    result.sellerName = required(item.string(QStringLiteral("sellerName")), "sellerName");
    const auto large = item.string(QStringLiteral("artworkUrl512"));
    const auto small = item.string(QStringLiteral("artworkUrl100"));
    // The larger artwork is chosen by its presence alone. If it is present but isn't a usable web
    // URL, the result has no icon.
    result.iconURL = webURL(large ? large : small);
    result.appURL = webURL(item.string(QStringLiteral("trackViewUrl")));
    result.averageRating = item.number(QStringLiteral("averageUserRating"));
    result.ratingCount = item.integer(QStringLiteral("userRatingCount"));
    return result;
}

AppDetail iTunesSearchService::mapLookupItem(const QJsonObject &object) {
    const StrictObject item(object);
    AppDetail detail;
    detail.base = mapBase(item, false);
    detail.version = item.string(QStringLiteral("version")).value_or(QStringLiteral("\u2014"));
    detail.releaseNotes = item.string(QStringLiteral("releaseNotes")).value_or(QString());
    // A date that can't be parsed gives nothing, while one that isn't a string fails the whole
    // answer.
    if (const auto text = item.string(QStringLiteral("currentVersionReleaseDate"))) detail.currentVersionReleaseDate = parseInternetDate(*text);
    if (const auto text = item.string(QStringLiteral("releaseDate"))) detail.originalReleaseDate = parseInternetDate(*text);
    detail.contentRating = item.string(QStringLiteral("trackContentRating")).value_or(QStringLiteral("\u2014"));
    // The size is read as a string of digits, so a bare JSON number under this key would fail the
    // answer. An absent key ends up as 0.
    detail.fileSizeBytes = parseFileSize(item.string(QStringLiteral("fileSizeBytes")).value_or(QStringLiteral("0")));
    detail.minimumOSVersion = item.string(QStringLiteral("minimumOsVersion")).value_or(QStringLiteral("\u2014"));
    detail.supportedDevices = item.strings(QStringLiteral("supportedDevices")).value_or(QStringList());
    detail.languages = item.strings(QStringLiteral("languageCodesISO2A")).value_or(QStringList());
    detail.screenshotURLs = urlsFrom(item.strings(QStringLiteral("screenshotUrls")));
    detail.ipadScreenshotURLs = urlsFrom(item.strings(QStringLiteral("ipadScreenshotUrls")));
    detail.artworkURL512 = urlFrom(item.string(QStringLiteral("artworkUrl512")));
    return detail;
}

// The pattern runs first because Qt's ISO parser also accepts looser forms, such as a date without
// a time. The parser then refuses what the pattern can't see, such as month 13. Times are returned
// in UTC: 10:00:00+02:00 becomes 08:00:00.
std::optional<QDateTime> iTunesSearchService::parseInternetDate(const QString &text) {
    // An internet date and time: full date, "T", full time, and "Z" or a ±hh:mm offset; no fraction.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})")));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    const auto date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    return date.toUTC();
}

std::optional<qint64> iTunesSearchService::retryAfterSeconds(const QByteArray &value, const QDateTime &now) {
    return Http::retryAfterSeconds(value, now);
}

// The pattern keeps out surrounding white space, which toLongLong() would accept. Malformed text
// and numbers beyond 64 bits both give 0, so 0 can also mean that the size is unknown.
qint64 iTunesSearchService::parseFileSize(const QString &text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!pattern.match(text).hasMatch()) return 0;
    bool ok = false;
    const auto value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}
