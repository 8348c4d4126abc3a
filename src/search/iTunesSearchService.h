#pragma once

#include "search/AppResult.h"
#include "search/CancelToken.h"
#include "search/KeywordInsight.h"

#include "platform/Http.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

// A failure of the store search. The screens turn it into their own sentence;
// `detail()` says what went wrong for a log or a test.
class SearchError : public std::exception {
public:
    enum class Kind {
        BadResponse,   // no URL could be formed, or the status was not 200
        Decoding,      // the body did not decode (the key at fault is in detail())
        Transport,     // no answer: offline, timed out, or aborted through a CancelToken
        RateLimited,   // the store answered 429: slow down (retryAfter() holds its Retry-After, if any)
    };
    // Why a transport failure happened, for the sentence that names it.
    enum class Reason {
        Other,         // cut off mid-answer, aborted, or not a transport failure
        Unreachable,   // the store was never reached: no network, host not found, connection refused
        TimedOut,      // the store was reached but gave no whole answer in time
    };

    SearchError(Kind kind, QString detail = {}, bool cancelled = false, QByteArray retryAfter = {})
        : m_kind(kind), m_detail(std::move(detail)), m_cancelled(cancelled), m_retryAfter(std::move(retryAfter)),
          m_what(m_detail.toUtf8()) {}

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    bool isCancelled() const { return m_cancelled; }
    // The raw Retry-After header of a 429 answer (empty without one).
    QByteArray retryAfter() const { return m_retryAfter; }
    Reason reason() const { return m_reason; }
    SearchError &withReason(Reason reason) {
        m_reason = reason;
        return *this;
    }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_detail;
    bool m_cancelled;
    QByteArray m_retryAfter;
    Reason m_reason = Reason::Other;
    QByteArray m_what;
};

// Whether the system reports the network down for an address, and when that
// may have changed. The system's answer comes from QNetworkInformation (no
// answer without a reachability backend); a loopback address is never down.
class NetworkReachability : public QObject {
    Q_OBJECT
public:
    NetworkReachability();
    static NetworkReachability &system();
    virtual bool isDown(const QUrl &url) const;
    // An answer came while this said the network was down: its word is not
    // waited on again until it changes.
    void doubt() { m_doubted = true; }
    bool isDoubted() const { return m_doubted; }
Q_SIGNALS:
    void changed();

private:
    bool m_doubted = false;
};

// The client of the public store search ("/search", "/lookup") and of the
// store's search-hints service. It needs no account and keeps no state beyond
// its network session: no cache, no retry (apart from the one "MacSoftware"
// attempt of hints), no rate limit. Every screen that searches builds its own.
//
// Requests wait up to 15 s for an answer; hints set 60 s of their own. Each
// exchange also ends at its deadline however steadily bytes trickle in, and an
// answer past its size limit is aborted unread (Limits). When the system
// reports that the network is down, a request waits for it to come back
// (Limits::networkWait, 14 s, at most, and no longer than its caller's
// cancel) instead of failing at once; then it is sent once all the same (the
// system's word may be wrong; a network really down fails at once). Once such
// a request is answered, later ones don't wait until the system's word
// changes (NetworkReachability::doubt). A
// service destroyed while a call runs ends that call with a cancelled
// transport error. Transport failures say why (SearchError::reason()).
class iTunesSearchService : public QObject {
    Q_OBJECT
public:
    static QUrl defaultSearchBase();   // https://itunes.apple.com
    static QUrl defaultHintsBase();    // https://search.itunes.apple.com

    explicit iTunesSearchService(QUrl searchBase = defaultSearchBase(), QUrl hintsBase = defaultHintsBase(),
                                 QObject *parent = nullptr);
    // Whose word on the network a request waits for (none: the system's).
    void setReachability(NetworkReachability *reachability) { m_reachability = reachability; }

    static constexpr std::chrono::milliseconds kRequestTimeout{15'000};
    static constexpr std::chrono::milliseconds kHintsTimeout{60'000};
    // A whole exchange, however steadily a peer trickles bytes, and the
    // largest answer read (a search of 50 results is well under 1 MB).
    static constexpr std::chrono::milliseconds kRequestDeadline{30'000};
    static constexpr std::chrono::milliseconds kHintsDeadline{60'000};
    static constexpr qint64 kAnswerLimit = 8ll << 20;
    static constexpr qint64 kHintsLimit = 1ll << 20;

    struct Limits {
        std::chrono::milliseconds requestDeadline = kRequestDeadline;
        std::chrono::milliseconds hintsDeadline = kHintsDeadline;
        qint64 answerBytes = kAnswerLimit;
        qint64 hintsBytes = kHintsLimit;
        // The longest a request waits for a network the system reports down:
        // a second under the 15 s a caller waits, so the attempt after it
        // (which fails at once on a network really down) ends within them.
        std::chrono::milliseconds networkWait = kRequestTimeout - std::chrono::seconds(1);
    };
    void setLimits(const Limits &limits) { m_limits = limits; }
    static constexpr auto kHintsPath = "/WebObjects/MZSearchHints.woa/wa/hints";

    // The apps the store lists for a term, in its order; a blank term gives an
    // empty list without a request. Throws SearchError.
    QCoro::Task<QList<AppResult>> search(QString term, QString country, int limit, CancelToken cancel = {});
    // The items of one search answer, undecoded, for the term exactly as given
    // (fully percent-encoded). Throws SearchError.
    QCoro::Task<QList<QJsonObject>> searchItems(QString term, QString country, int limit, CancelToken cancel = {});
    // The listing of one app by its store identifier; none when the store has no result.
    QCoro::Task<std::optional<AppDetail>> lookup(qint64 id, QString country, CancelToken cancel = {});
    // The listing of one app by its bundle identifier; the country is sent only when given.
    QCoro::Task<std::optional<AppDetail>> lookupBundleId(QString bundleId, QString country = {}, CancelToken cancel = {});
    // Autocomplete terms; never fails (an empty list for every failure). The
    // "MacSoftware" attempt follows only an empty or unreadable answer, never
    // a network failure.
    QCoro::Task<QStringList> hints(QString term, QString country, CancelToken cancel = {});
    // The same, and whether the hints service answered at all (false: no
    // answer reached this side, so the terms are empty for that reason).
    struct HintsAnswer {
        QStringList terms;
        bool reached = true;
        SearchError::Reason failure = SearchError::Reason::Other;   // why not, when not reached
    };
    QCoro::Task<HintsAnswer> hintsAnswer(QString term, QString country, CancelToken cancel = {});
    // One hints request; fails only with a transport error. The answer is
    // JSON or an XML property list with the same members.
    QCoro::Task<QStringList> fetchHints(QString endpoint, QString term, QString country, QString clientApplication,
                                        CancelToken cancel = {});
    // (1-based position of the app among 50 results or 0, number of results).
    QCoro::Task<std::pair<int, int>> rank(QString bundleId, QString term, QString country, CancelToken cancel = {});
    // The metrics of one search of 50 results.
    QCoro::Task<KeywordInsight> insight(QString term, QString country, CancelToken cancel = {});

    QUrl hintsEndpoint() const;

    // How many requests wait now for the network the system reports down
    // (networkWaitChanged() when that changes).
    int waitingForNetwork() const { return m_waitingForNetwork; }
    // The detail of the failure of a request that waited for the network in
    // vain and was not answered either.
    static inline const QString kNoNetwork = QStringLiteral("No network connection");

Q_SIGNALS:
    void networkWaitChanged();

public:

    // Mapping of one decoded item; exposed for the lookup users and tests.
    // Throws SearchError(Decoding) when a present key has the wrong JSON type.
    static AppResult mapSearchItem(const QJsonObject &item);
    // Throws SearchError(Decoding) when trackId, trackName or sellerName is
    // missing, or a key has the wrong JSON type. Only http(s) addresses count.
    static RankedSearchResult mapRankedItem(const QJsonObject &item);
    static AppDetail mapLookupItem(const QJsonObject &item);
    static std::optional<QDateTime> parseInternetDate(const QString &text);
    static qint64 parseFileSize(const QString &text);
    // Seconds to wait by a Retry-After value: a number of seconds or an HTTP
    // date (counted from `now`; a date already past is 0). None when absent or unreadable.
    static std::optional<qint64> retryAfterSeconds(const QByteArray &value, const QDateTime &now);

private:
    QCoro::Task<Http::Response> get(QNetworkRequest request, Http::Limits limits, CancelToken cancel);
    QCoro::Task<std::optional<AppDetail>> lookupAt(QUrl url, CancelToken cancel);

    QNetworkAccessManager m_network;
    QUrl m_searchBase;
    QUrl m_hintsBase;
    Limits m_limits;
    QPointer<NetworkReachability> m_reachability;
    int m_waitingForNetwork = 0;
};
