#include "connect/ASCService.h"

#include "connect/ASCDates.h"
#include "connect/ASCDecoding.h"
#include "connect/ASCReviewMapping.h"
#include "connect/ES256.h"
#include "connect/KeptAnswers.h"
#include "connect/RateLimitWaits.h"
#include "connect/UnansweredWrite.h"
#include "connect/UnicodeText.h"
#include "platform/Http.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <vector>

#include <qcoro/qcorotimer.h>

Q_LOGGING_CATEGORY(lcConnect, "tolvaren.connect")

namespace {

// A network session that doesn't follow redirects: a 3xx is an answer like
// any other, and the bearer header never travels to an address we didn't
// choose. Silence longer than the idle timeout ends a request; the deadline
// and size limit of each request are applied by Http::send.
class Network final : public QNetworkAccessManager {
public:
    Network() {
        setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        setTransferTimeout(static_cast<int>(std::chrono::milliseconds(ASCService::idleTimeout).count()));
    }
};

QString orDash(const std::optional<QString> &text) { return text.value_or(QStringLiteral("\u2014")); }

// A JSON string literal of text, as UTF-8: quotes, backslashes and control characters escaped.
QByteArray jsonString(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

}

QUrl ASCService::defaultBaseUrl() { return QUrl(QStringLiteral("https://api.appstoreconnect.apple.com")); }

ASCService::ASCService(QUrl baseUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_clock(clock), m_network(std::make_unique<Network>()) {}

namespace {
int keptSessions = 0;
}

int ASCService::sessionsKeptForWrites() { return keptSessions; }

ASCService::~ASCService() {
    if (m_writesOut == 0) return;
    // A write whose answer hasn't come keeps its session until the answer, which settles its record: a
    // screen closed while it was out leaves no write of unknown outcome behind that could have been known.
    // Its reads go now, as they would with the session.
    QNetworkAccessManager *network = m_network.release();
    ++keptSessions;
    QObject::connect(network, &QObject::destroyed, [] { --keptSessions; });
    for (QNetworkReply *reply : network->findChildren<QNetworkReply *>()) {
        if (!Http::isWrite(reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray())) delete reply;
    }
    // Once its last reply is gone (Http::receive deletes each later than its `finished`), the session goes too.
    const auto endWhenIdle = [network = QPointer<QNetworkAccessManager>(network)] {
        if (network && network->findChildren<QNetworkReply *>().isEmpty()) delete network.data();
    };
    for (QNetworkReply *reply : network->findChildren<QNetworkReply *>())
        QObject::connect(reply, &QObject::destroyed, QCoreApplication::instance(),
                         [endWhenIdle] { QMetaObject::invokeMethod(QCoreApplication::instance(), endWhenIdle, Qt::QueuedConnection); });
    QMetaObject::invokeMethod(QCoreApplication::instance(), endWhenIdle, Qt::QueuedConnection);
}

// ---- Token ----------------------------------------------------------------------

ASCToken ASCService::makeJWT(const ASCCredentials &credentials, const Clock &clock) {
    if (!credentials.isComplete()) throw ASCError::missingCredentials();
    const auto key = ES256::SigningKey::cachedFromPEM(credentials.privateKeyPEM.toUtf8());
    if (!key) throw ASCError::invalidKey();

    // Seconds since 1970, cut toward zero.
    const qint64 issuedAt = clock.now().toMSecsSinceEpoch() / 1000;
    // Members sorted by name, written directly: a token is made for every request.
    QByteArray header = R"({"alg":"ES256","kid":)" + jsonString(credentials.keyID) + R"(,"typ":"JWT"})";
    QByteArray claims = R"({"aud":"appstoreconnect-v1","exp":)" + QByteArray::number(issuedAt + tokenLifetime) + R"(,"iat":)" +
                        QByteArray::number(issuedAt) + R"(,"iss":)" + jsonString(credentials.issuerID) + '}';
    QByteArray signingInput = ES256::base64url(header);
    signingInput += '.';
    signingInput += ES256::base64url(claims);
    const QByteArray signature = key->sign(signingInput);
    if (signature.size() != 64) throw ASCError::invalidKey();
    signingInput += '.';
    signingInput += ES256::base64url(signature);
    return ASCToken(QString::fromLatin1(signingInput), credentials.lease, credentials.accountID());
}

// ---- The request pattern ----------------------------------------------------------

QUrl ASCService::endpoint(const QString &encodedPathAndQuery) const { return Http::resolve(m_baseUrl, encodedPathAndQuery); }

QString ASCService::segment(const QString &identifier) {
    if (identifier.isEmpty() || identifier == QStringLiteral(".") || identifier == QStringLiteral("..")) {
        throw ASCError::invalidRequest(QStringLiteral("Couldn't build the App Store Connect request: the identifier \"%1\" can't be part of an address.").arg(identifier));
    }
    return Http::encodePathSegment(identifier);
}

QString ASCService::queryValue(const QString &value) { return Http::encodeQueryValue(value); }

void ASCService::refuseRevokedLease(const Request &request) {
    if (request.token.lease().isRevoked() || request.lease.isRevoked()) throw ASCError::accountReplaced();
}

namespace {
// What a write recorded without a claim is named by: its verb and path.
// A write no screen named: by its verb and path ("POST /v1/appScreenshots").
WriteClaim unnamedClaim(const QString &said) {
    return WriteClaim{said, {}, QStringLiteral("send a change to App Store Connect (") + said + u')', {}};
}

WriteClaim claimOf(const ASCService::Request &request) {
    if (!request.claim.isEmpty()) return request.claim;
    return unnamedClaim(QString::fromLatin1(request.verb) + u' ' + request.url.path());
}
}   // namespace

UnansweredWrite::Answer ASCService::answerWhenGone(const WriteClaim::Steps &steps) {
    using UnansweredWrite::Answer;
    if (steps.status == -2) return Answer::notSent;   // no step that writes went
    if (steps.status <= 0) return Answer::unknown;    // one was out, or got no answer
    const Answer answer = UnansweredWrite::answerOf(steps.status);
    // An earlier step made is no whole made: nothing after it went. What it made may stand on its own, though.
    if (answer == Answer::made) return steps.last ? Answer::made : steps.earlierStepsStand ? Answer::unknown : Answer::notSent;
    return answer;
}

UnansweredWrite::Answer ASCService::answerOfFailure(const ASCError &failure) {
    if (failure.outcomeUnknown()) return UnansweredWrite::Answer::unknown;
    if (failure.kind() == ASCError::Kind::http && !failure.refusedBeforeSending()) return UnansweredWrite::answerOf(failure.status());
    // Nothing went (a wait asked for, no connection, a revoked account) or what went was taken back.
    return UnansweredWrite::Answer::notSent;
}

quint64 ASCService::recordSending(const QString &account, const WriteClaim &claim, const AccountLease &lease) {
    const quint64 ticket = UnansweredWrite::Writes::instance().sending(account, claim, lease);
    ++m_writesOut;
    return ticket;
}

void ASCService::recordEnded(QPointer<ASCService> self, quint64 ticket, UnansweredWrite::Answer answer) {
    if (self) --self->m_writesOut;
    UnansweredWrite::Writes::instance().ended(ticket, answer, !self);
}

namespace {

// Writes that started or ended so far: a read under way while one did may
// show what it replaced, so a later GET of the same address doesn't join it.
quint64 writesMoved = 0;
quint64 joinedReads = 0;

// A GET of App Store Connect's API under way, which later GETs of the same
// address and account join instead of sending their own (sharedRead).
struct SharedRead {
    const void *sender = nullptr;   // the service that sent it (compared only, never used)
    quint64 writesAtStart = 0;
    bool done = false;
    std::optional<Http::Response> response;
    std::exception_ptr failure;
    bool senderGone = false;   // it ended because the service that sent it went: a joiner sends its own
    std::vector<std::function<void()>> waiting;

    void finish() {
        done = true;
        for (const auto &resume : std::exchange(waiting, {})) resume();
    }
};

// The end of a shared read, or of the joiner's own service (its request ends with it, as one of its own
// would), whichever comes first; resumed once, on a later pass of the event loop, as an answer is.
struct SharedReadEnd {
    std::shared_ptr<SharedRead> read;
    QObject *joiner;
    bool await_ready() const noexcept { return read->done; }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto resumed = std::make_shared<bool>(false);
        const auto resumeLater = [waiting, resumed] {
            if (std::exchange(*resumed, true)) return;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        };
        read->waiting.push_back(resumeLater);
        QObject::connect(joiner, &QObject::destroyed, QCoreApplication::instance(), resumeLater);
    }
    void await_resume() const noexcept {}
};

QHash<QByteArray, std::shared_ptr<SharedRead>> &readsUnderWay() {
    static QHash<QByteArray, std::shared_ptr<SharedRead>> reads;
    return reads;
}

// What makes two GETs the same read: the service address, the account and the
// root of its lease (as kept answers are keyed), the address read, what else
// the request says, and the bounds of its answer.
QByteArray sharedReadKey(const QUrl &base, const ASCService::Request &request, const ASCService::Limits &limits) {
    QByteArray key = base.toString().toUtf8() + '\n' + request.token.account().toUtf8() + '\n' +
                     QByteArray::number(quintptr(request.token.lease().root().identity()), 16) + '\n' +
                     request.url.toString(QUrl::FullyEncoded).toUtf8() + '\n' +
                     QByteArray::number(request.maxBytes.value_or(limits.answerBytes)) + (limits.sendOnce ? "\n1" : "\n0");
    for (const auto &[name, value] : request.headers) key += '\n' + name + ':' + value;
    return key;
}

bool sharesRead(const ASCService::Request &request) {
    return request.joinsReads && request.verb == "GET" && !request.token.isEmpty() && !request.body && request.rawBody.isEmpty() &&
           request.url.isValid();
}

}   // namespace

quint64 ASCService::readsJoined() { return joinedReads; }

ASCService::HeldWrite::HeldWrite(ASCService &service, WriteClaim claim, const ASCCredentials &credentials, const QString &firstRequest,
                                 bool earlierStepsStand)
    : m_service(&service), m_step(std::move(claim)) {
    if (m_step.isEmpty()) m_step = unnamedClaim(firstRequest);
    m_ticket = service.recordSending(UnansweredWrite::accountOf(service.m_baseUrl, credentials.accountID()), m_step, credentials.lease);
    m_step.heldByOperation = true;
    m_step.steps = std::make_shared<WriteClaim::Steps>();
    m_step.steps->earlierStepsStand = earlierStepsStand;
}

ASCService::HeldWrite::~HeldWrite() {
    // Left without an end (a coroutine dropped, a failure that is no ASCError): its steps say what became of it.
    if (!m_ended) end(answerWhenGone(*m_step.steps));
}

void ASCService::HeldWrite::end(UnansweredWrite::Answer answer) {
    if (std::exchange(m_ended, true)) return;
    recordEnded(m_service, m_ticket, m_service ? answer : answerWhenGone(*m_step.steps));
}

QCoro::Task<Http::Response> ASCService::send(Request request) {
    if (!sharesRead(request)) {
        // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
        auto sending = sendOwn(std::move(request));
        co_return co_await std::move(sending);
    }
    refuseRevokedLease(request);
    QPointer<ASCService> self(this);
    const QByteArray key = sharedReadKey(m_baseUrl, request, m_limits);
    auto &reads = readsUnderWay();
    // Another screen's read, joined while no write started or ended since it went: its answer is
    // this one's. A service's own read again (a Refresh or Retry over its load) goes out anew.
    while (const std::shared_ptr<SharedRead> underWay = reads.value(key)) {
        if (underWay->writesAtStart != writesMoved || underWay->sender == this) break;
        ++joinedReads;
        SharedReadEnd joined{underWay, this};
        co_await joined;
        if (!self) throw ASCError::cancelled();
        if (!underWay->senderGone) {
            if (underWay->failure) std::rethrow_exception(underWay->failure);
            // A copy: the answer is every joiner's, and what is co_returned may be moved from.
            Http::Response answer = *underWay->response;
            co_return answer;
        }
        // Its sender went with its screen: this service reads it itself (or joins one started since).
        refuseRevokedLease(request);
    }
    const auto read = std::make_shared<SharedRead>();
    read->sender = this;
    read->writesAtStart = writesMoved;
    reads.insert(key, read);
    try {
        auto sending = sendOwn(std::move(request));
        read->response = co_await std::move(sending);
    } catch (const ASCError &error) {
        read->failure = std::current_exception();
        read->senderGone = error.kind() == ASCError::Kind::cancelled;
    } catch (...) {
        read->failure = std::current_exception();
    }
    if (const auto found = reads.constFind(key); found != reads.cend() && *found == read) reads.erase(found);
    read->finish();
    if (read->failure) std::rethrow_exception(read->failure);
    Http::Response answer = *read->response;
    co_return answer;
}

QCoro::Task<Http::Response> ASCService::sendOwn(Request request) {
    if (!request.url.isValid()) throw ASCError::invalidRequest(QStringLiteral("Couldn't build the App Store Connect request."));
    refuseRevokedLease(request);
    QNetworkRequest http = Http::makeRequest(request.url, idleTimeout);
    const Http::Limits limits{request.deadline.value_or(m_limits.deadlineOf(request.verb)), request.maxBytes.value_or(m_limits.answerBytes),
                              m_limits.sendOnce};
    // Requests to hosts other than App Store Connect's API (upload parts, files) carry no token.
    if (!request.token.isEmpty()) http.setRawHeader("Authorization", "Bearer " + request.token.toUtf8());
    for (const auto &[name, value] : request.headers) http.setRawHeader(name, value);
    QByteArray body = request.rawBody;
    if (request.body) {
        http.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        body = QJsonDocument(*request.body).toJson(QJsonDocument::Compact);
    }

    // Nothing of this service is touched once the answer is in: a cancelled
    // request resumes after the service is gone.
    QPointer<ASCService> self(this);
    Request leases;   // what a send again after a wait must still hold
    leases.token = request.token;
    leases.lease = request.lease;
    // A write to App Store Connect's API may have changed what kept answers
    // show: they are forgotten once it went, unless App Store Connect said it
    // refused it (a 4xx; a 429 not waited out is thrown below). A 5xx, a
    // timeout or a dropped connection may come after the change was made.
    const bool writes = Http::isWrite(request.verb) && !request.token.isEmpty();
    // A step of an operation recorded as a whole (HeldWrite) isn't recorded alone.
    const bool recorded = writes && !request.claim.heldByOperation;
    const QUrl base = m_baseUrl;
    const QString app = request.app.isEmpty() ? m_writesApp : request.app;
    // Recorded before it leaves, on disk: a quit, a crash or a closed screen from now on leaves it to be read first.
    const quint64 ticket = recorded ? recordSending(UnansweredWrite::accountOf(base, leases.token.account()), claimOf(request), leases.token.lease()) : 0;
    const auto end = [ticket, &self](UnansweredWrite::Answer answer) {
        if (ticket) recordEnded(self, ticket, answer);
    };
    const std::shared_ptr<WriteClaim::Steps> steps = writes ? request.claim.steps : nullptr;
    // A write (or an operation's first step) whose record couldn't be kept on disk goes only on the user's yes.
    if (const QString account = UnansweredWrite::accountOf(base, leases.token.account());
        (ticket || (steps && steps->status == -2)) && !UnansweredWrite::Writes::instance().saveFailure(account).isEmpty()) {
        if (!co_await UnansweredWrite::mayGoUnrecorded(account)) {
            end(UnansweredWrite::Answer::notSent);
            throw ASCError::invalidRequest(UnansweredWrite::unrecordedNotSentText(UnansweredWrite::Writes::instance().saveFailure(account)));
        }
        if (!self) {
            end(UnansweredWrite::Answer::notSent);
            throw ASCError::cancelled();
        }
    }
    if (steps) steps->status = -1;
    Http::Response response;
    if (writes) ++writesMoved;
    struct WriteEnd {
        bool writes;
        ~WriteEnd() { if (writes) ++writesMoved; }
    } writeEnd{writes};
    try {
        response = co_await sendWithinRateLimit(std::move(http), request.verb, std::move(body), limits, leases);
    } catch (...) {
        // Refused before it went, or answered 429 (applied nothing) and not sent again.
        if (steps) steps->status = 429;   // refused before it went, or 429s to the end: nothing applied
        end(UnansweredWrite::Answer::notSent);
        throw;
    }
    if (steps) steps->status = response.status;
    const bool refused = response.status >= 400 && response.status <= 499;
    if (writes && !refused)
        KeptAnswers::forgetWritten(base, leases.token.account(), leases.token.lease(), app);
    if (!response.answered()) {
        // A write that went out may have been applied: never sent again from here. One whose
        // session went with its service (the app ended) may have gone too.
        const bool mayHaveLeft = response.sent || response.cancelled || response.tooLarge || response.networkError == QNetworkReply::NoError;
        end(mayHaveLeft ? UnansweredWrite::Answer::unknown : UnansweredWrite::Answer::notSent);
        if (response.cancelled || !self) throw ASCError::cancelled();
        // A write whose answer began but can't be read may have been made: its record says it's unknown, and so does the error.
        if (Http::isWrite(request.verb) && (response.tooLarge || response.networkError == QNetworkReply::NoError))
            throw ASCError::unanswered(response.errorString, false);
        if (response.tooLarge) throw ASCError::tooLarge(response.errorString);
        if (response.networkError == QNetworkReply::NoError) throw ASCError::parseFailed();
        if (Http::isWrite(request.verb) && response.sent) throw ASCError::unanswered(response.errorString, response.timedOut);
        if (Http::isWrite(request.verb)) throw ASCError::notSent(response.errorString, response.timedOut);
        throw ASCError::transport(response.errorString, response.timedOut);
    }
    const UnansweredWrite::Answer answer = UnansweredWrite::answerOf(response.status);
    end(answer);

    // The service went while the write was out: its answer settled the record, and its caller touches nothing of it.
    if (!self) throw ASCError::cancelled();
    if (writes && answer == UnansweredWrite::Answer::unknown) throw ASCError::answeredUnknown(response.status, response.body);
    co_return response;
}

std::optional<std::chrono::milliseconds> ASCService::rateLimitDelay(const Http::Response &response, int retry, const QDateTime &now,
                                                                   const Limits &limits) {
    if (retry < 1 || retry > limits.rateLimitRetries) return std::nullopt;
    if (const auto seconds = Http::retryAfterSeconds(response.header("Retry-After"), now)) {
        const auto asked = std::chrono::milliseconds(*seconds * 1000);
        // Sending sooner would only be refused again: past the cap the request ends here.
        if (asked > limits.rateLimitWaitCap) return std::nullopt;
        return asked;
    }
    const auto backoff = std::chrono::duration_cast<std::chrono::milliseconds>(limits.rateLimitBackoff * (qint64(1) << std::min(retry - 1, 20)));
    return std::min(backoff, limits.rateLimitWaitCap);
}

std::optional<QDateTime> ASCService::rateLimitWaitPastCap(const Http::Response &response, const QDateTime &now, const Limits &limits) {
    const auto seconds = Http::retryAfterSeconds(response.header("Retry-After"), now);
    if (!seconds || std::chrono::milliseconds(*seconds * 1000) <= limits.rateLimitWaitCap) return std::nullopt;
    // Up to the next whole minute: the time said ("until 18:04") is when requests go again.
    QDateTime end = now.addSecs(*seconds);
    const qint64 intoMinute = end.toMSecsSinceEpoch() % 60000;
    return intoMinute == 0 ? end : end.addMSecs(60000 - intoMinute);
}

RequestAllowance::WalkTurn ASCService::walkTurn(const ASCCredentials &credentials, int cost, RequestAllowance::Priority priority) const {
    return RequestAllowance::shared().walkTurn(m_baseUrl, credentials.accountID(), credentials.lease, m_clock.now(), cost, priority);
}

QString ASCService::walkPausedText(int read, int total, const QDateTime &from) const {
    return RequestAllowance::pausedText(read, total, from, m_clock.now(), m_clock.timeZone());
}

void ASCService::refuseAskedWait(const Request &leases) const {
    if (leases.token.isEmpty()) return;   // not App Store Connect's API: its limit doesn't apply
    const QDateTime now = m_clock.now();
    if (const auto end = RateLimitWaits::shared().askedWaitEnd(m_baseUrl, leases.token.account(), leases.token.lease(), now))
        throw ASCError::stillWaiting(RateLimitWaits::untilText(*end, now, m_clock.timeZone()));
}

QCoro::Task<Http::Response> ASCService::sendWithinRateLimit(QNetworkRequest http, QByteArray verb, QByteArray body, Http::Limits limits,
                                                             Request leases) {
    QPointer<ASCService> self(this);
    QNetworkAccessManager *network = m_network.get();
    const Limits bounds = m_limits;
    const RateLimitWait wait = m_rateLimitWait;
    const QUrl base = m_baseUrl;
    const Clock &clock = m_clock;
    for (int retry = 1;; ++retry) {
        // The account was asked to wait (by this request's answer or another's): nothing goes before the end.
        refuseAskedWait(leases);
        // Counted against the key's hourly allowance; files outside the API host carry no token and don't count.
        const bool counted = !leases.token.isEmpty();
        const quint64 number =
            counted ? RequestAllowance::shared().noteSent(base, leases.token.account(), leases.token.lease(), clock.now()) : 0;
        Http::Response response = co_await Http::send(*network, http, verb, body, limits);
        if (counted) {
            // The service's clock may have gone with the service while the request ran: the
            // real time then, which only dates the allowance's count of this answer.
            const QDateTime answeredAt = self ? clock.now() : QDateTime::currentDateTimeUtc();
            RequestAllowance::shared().noteAnswer(base, leases.token.account(), leases.token.lease(), number,
                                                  response.answered() ? response.header("X-Rate-Limit") : QByteArray(), answeredAt);
        }
        if (response.status != 429) co_return response;
        // A service destroyed meanwhile is not touched; its request ended with it.
        if (!self) throw ASCError::cancelled();
        const QDateTime now = m_clock.now();
        const auto delay = rateLimitDelay(response, retry, now, bounds);
        if (!delay) {
            const auto end = retry <= bounds.rateLimitRetries ? rateLimitWaitPastCap(response, now, bounds) : std::nullopt;
            if (!end) throw ASCError::answered(429, response.body);
            // Kept for the account, so that no screen sends anything before then.
            if (!leases.token.isEmpty())
                RateLimitWaits::shared().rememberAskedWait(m_baseUrl, leases.token.account(), leases.token.lease(), *end);
            throw ASCError::rateLimited(RateLimitWaits::untilText(*end, now, m_clock.timeZone()));
        }
        qCInfo(lcConnect) << "App Store Connect asked to slow down; sending again in" << delay->count() << "ms";
        {
            // Shown in the main window while it lasts, and ended however the wait ends.
            const RateLimitWaits::Hold shown =
                RateLimitWaits::shared().hold(m_clock.now().addMSecs(delay->count()), {leases.token.lease(), leases.lease});
            if (wait) co_await wait(*delay);
            else co_await QCoro::sleepFor(*delay);
        }
        if (!self) throw ASCError::cancelled();
        // Credentials replaced or removed during the wait: nothing more goes out with them.
        refuseRevokedLease(leases);
        network = m_network.get();
    }
}

QCoro::Task<QByteArray> ASCService::sendChecked(Request request) {
    const Http::Response response = co_await send(std::move(request));
    if (!response.isSuccess()) throw ASCError::answered(response.status, response.body);
    co_return response.body;
}

QCoro::Task<std::optional<QByteArray>> ASCService::sendFound(Request request) {
    const Http::Response response = co_await send(std::move(request));
    if (response.status == 404) co_return std::nullopt;
    if (!response.isSuccess()) throw ASCError::answered(response.status, response.body);
    co_return response.body;
}

QCoro::Task<bool> ASCService::readPages(QUrl first, std::function<ASCToken()> token, PageReader readPage, int maxPages) {
    QSet<QUrl> seen{first};
    QUrl current = first;
    for (int page = 1;; ++page) {
        Request request;
        request.url = current;
        request.token = token();
        const QByteArray body = co_await sendChecked(std::move(request));
        const std::optional<QString> next =
            co_await decodedWith(body, [&readPage](const QByteArray &page) { return readPage(page); });
        if (!next || next->isEmpty()) co_return false;
        // From here on a further page is linked: whatever stops the reading, the list may go on.
        const auto following = nextPage(current, *next);
        if (!following) co_return true;
        if (maxPages > 0 && page >= maxPages) {
            qCWarning(lcConnect) << "A paged list goes on past" << maxPages << "pages; stopping there.";
            co_return true;
        }
        if (seen.contains(*following)) {
            qCWarning(lcConnect) << "A paged list links back to a page it already gave; stopping there.";
            co_return true;
        }
        seen.insert(*following);
        current = *following;
    }
}

std::optional<QUrl> ASCService::nextPage(const QUrl &current, const QString &next) const {
    QUrl url(next, QUrl::StrictMode);
    if (next.isEmpty() || !url.isValid()) return std::nullopt;
    if (url.isRelative()) url = current.resolved(url);
    const auto defaultPort = [](const QUrl &u) { return u.port(u.scheme() == QStringLiteral("https") ? 443 : 80); };
    if (url.scheme() != m_baseUrl.scheme() || url.host().compare(m_baseUrl.host(), Qt::CaseInsensitive) != 0 ||
        defaultPort(url) != defaultPort(m_baseUrl) || !url.userInfo().isEmpty()) {
        qCWarning(lcConnect) << "Not following a next-page link that leaves" << m_baseUrl.host();
        return std::nullopt;
    }
    return url;
}

std::optional<QString> ASCService::createdID(const QByteArray &body) {
    try {
        return ASCEnvelope::Created::Resp::decode(body).id;
    } catch (const ASCError &) {
        qCWarning(lcConnect) << "A create succeeded but its answer carries no identifier.";
        return std::nullopt;
    }
}

QJsonObject ASCService::linkage(const QString &type, const QString &id) {
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("id"), id}};
}

// ---- Apps ----------------------------------------------------------------------------

namespace {

// App lists read through listApps, by base URL, account and lease, with when they were read.
struct KeptAppList {
    QList<ASCApp> apps;
    QElapsedTimer age;
    AccountLease lease;   // kept alive with the list, so its identity names no other lease
};

QHash<QByteArray, KeptAppList> &keptAppLists() {
    static QHash<QByteArray, KeptAppList> lists;
    return lists;
}

// The screens that follow newer reads of an app list (followAppLists).
struct AppListFollower {
    QPointer<QObject> context;
    QUrl base;
    std::function<std::optional<ASCCredentials>()> credentials;
    std::function<void(const QList<ASCApp> &)> follow;
};

std::vector<AppListFollower> &appListFollowers() {
    static std::vector<AppListFollower> followers;
    return followers;
}

// Hands a list just read to every screen showing the account's list, after the read's own caller has it.
void tellAppListFollowers(const QUrl &base, const QByteArray &account, const QList<ASCApp> &apps) {
    auto &followers = appListFollowers();
    std::erase_if(followers, [](const AppListFollower &follower) { return !follower.context; });
    for (const auto &follower : followers) {
        if (follower.base != base) continue;
        QMetaObject::invokeMethod(
            follower.context.data(),
            [context = follower.context, credentials = follower.credentials, follow = follower.follow, base, account, apps] {
                if (!context) return;
                const auto shown = credentials();
                if (shown && !shown->lease.isRevoked() && KeptAnswers::accountKey(base, *shown) == account) follow(apps);
            },
            Qt::QueuedConnection);
    }
}

// The kept lists, less those whose lease is revoked: once the credentials
// are replaced or cleared, no screen is served their list again.
QHash<QByteArray, KeptAppList> &liveAppLists() {
    auto &lists = keptAppLists();
    for (auto it = lists.begin(); it != lists.end();) it = it->lease.isRevoked() ? lists.erase(it) : std::next(it);
    return lists;
}

}

QCoro::Task<QList<ASCApp>> ASCService::listApps(ASCCredentials credentials, bool *cut) {
    const ASCToken token = makeJWT(credentials, m_clock);
    QList<ASCApp> apps;
    const bool more = co_await readPages(endpoint(QStringLiteral("/v1/apps?limit=200")), [&token] { return token; },
                                         [&apps](const QByteArray &body) {
        auto page = ASCEnvelope::AppsResponse::decode(body);
        apps.reserve(apps.size() + page.data.size());
        for (const auto &app : page.data) {
            apps.append(ASCApp{app.id, app.attributes.name.value_or(QStringLiteral("Untitled")), orDash(app.attributes.bundleId),
                               orDash(app.attributes.sku), orDash(app.attributes.primaryLocale)});
        }
        return ASCEnvelope::nextLink(page.links);
    }, appPageLimit);
    // Answered after the account went: neither kept nor handed out.
    if (credentials.lease.isRevoked()) throw ASCError::accountReplaced();
    // Every fresh read renews what listAppsReusing hands out for these credentials.
    KeptAppList entry{apps, {}, credentials.lease};
    entry.age.start();
    const QByteArray account = KeptAnswers::accountKey(m_baseUrl, credentials);
    liveAppLists().insert(account, std::move(entry));
    tellAppListFollowers(m_baseUrl, account, apps);
    if (cut) *cut = more;
    co_return apps;
}

QCoro::Task<QList<ASCApp>> ASCService::listAppsReusing(ASCCredentials credentials, bool readAnew) {
    if (readAnew) co_return co_await listApps(std::move(credentials));
    const auto &lists = liveAppLists();
    const auto kept = lists.constFind(KeptAnswers::accountKey(m_baseUrl, credentials));
    if (kept != lists.constEnd() && kept->age.isValid() && kept->age.elapsed() < appListFreshSeconds * 1000) co_return kept->apps;
    co_return co_await listApps(std::move(credentials));
}

void ASCService::followAppLists(QObject *context, std::function<std::optional<ASCCredentials>()> credentials,
                                std::function<void(const QList<ASCApp> &)> follow) const {
    appListFollowers().push_back({context, m_baseUrl, std::move(credentials), std::move(follow)});
}

std::optional<QString> ASCService::stillShown(const QList<ASCApp> &apps, const std::optional<QString> &shown) {
    if (shown && std::any_of(apps.cbegin(), apps.cend(), [&](const ASCApp &app) { return app.id == *shown; })) return shown;
    if (apps.isEmpty()) return std::nullopt;
    return apps.first().id;
}

bool ASCService::sameApps(const QList<ASCApp> &one, const QList<ASCApp> &other) {
    const auto idsOf = [](const QList<ASCApp> &list) {
        QStringList ids;
        for (const auto &app : list) ids.append(app.id);
        ids.sort();
        return ids;
    };
    return idsOf(one) == idsOf(other);
}

namespace {
quint64 forgottenAppLists = 0;
}

void ASCService::forgetAppLists() {
    keptAppLists().clear();
    KeptAnswers::forgetAll();   // what screens read beside the lists is as out of date
    ++forgottenAppLists;
}

quint64 ASCService::appListsForgotten() { return forgottenAppLists; }

// ---- Shared record helpers --------------------------------------------------------------

QHash<QString, CustomerReviewResponse> ASCReviewMapping::mapReviewResponses(
    const std::optional<QList<ASCEnvelope::ReviewsResponse::Included>> &included) {
    QHash<QString, CustomerReviewResponse> responses;
    if (!included) return responses;
    for (const auto &entry : *included) {
        if (entry.type != QStringLiteral("customerReviewResponses")) continue;
        responses.insert(entry.id, mapReviewResponse(entry));
    }
    return responses;
}

CustomerReviewResponse ASCReviewMapping::mapReviewResponse(const ASCEnvelope::ReviewsResponse::Included &entry) {
    const auto &a = entry.attributes;
    return CustomerReviewResponse{entry.id, a.responseBody.value_or(QString()),
                                  a.lastModifiedDate ? ASCDates::parseISO8601(*a.lastModifiedDate) : std::nullopt, orDash(a.state)};
}

QList<CustomerReview> ASCReviewMapping::mapReviews(const QList<ASCEnvelope::ReviewsResponse::Review> &reviews,
                                                   const QHash<QString, CustomerReviewResponse> &responses) {
    QList<CustomerReview> out;
    out.reserve(reviews.size());
    for (const auto &review : reviews) {
        const auto &a = review.attributes;
        CustomerReview record;
        record.id = review.id;
        record.rating = a.rating.value_or(0);
        record.title = a.title.value_or(QString());
        record.body = a.body.value_or(QString());
        record.reviewerNickname = orDash(a.reviewerNickname);
        record.territory = orDash(a.territory);
        const auto created = a.createdDate ? ASCDates::parseISO8601(*a.createdDate) : std::nullopt;
        record.createdDate = created.value_or(ASCDates::distantPast());
        if (review.relationships) {
            if (const auto responseID = ASCEnvelope::linkedID(review.relationships->response)) {
                const auto it = responses.constFind(*responseID);
                if (it != responses.constEnd()) record.response = *it;
            }
        }
        out.append(record);
    }
    return out;
}

void ASCService::sortLocalesPrimaryFirst(QList<PulledLocale> &locales, const QString &primary) {
    std::sort(locales.begin(), locales.end(), [&primary](const PulledLocale &a, const PulledLocale &b) {
        const bool aPrimary = a.locale == primary, bPrimary = b.locale == primary;
        if (aPrimary != bPrimary) return aPrimary;
        if (aPrimary) return false;
        return UnicodeText::codePointLess(a.locale, b.locale);
    });
}

QCoro::Task<> ASCService::updateResource(WriteClaim claim, QString type, QString id, QJsonObject attributes, ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.verb = "PATCH";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/") + type + QLatin1Char('/') + segment(id));
    request.body = document(QJsonObject{
        {QStringLiteral("type"), type},
        {QStringLiteral("id"), id},
        {QStringLiteral("attributes"), attributes},
    });
    co_await sendChecked(std::move(request));
}

QCoro::Task<> ASCService::deleteResource(WriteClaim claim, QString type, QString id, ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.verb = "DELETE";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/") + type + QLatin1Char('/') + segment(id));
    co_await sendChecked(std::move(request));
}
