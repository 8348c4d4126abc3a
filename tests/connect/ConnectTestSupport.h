#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCError.h"
#include "support/FakeServer.h"
#include "support/TestKeys.h"
#include "support/AwaitSync.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <utility>

class ASCService;
class Clock;

// A fake App Store Connect. Besides answering like any FakeServer, it adds
// every request, the moment it arrives, as one JSON line {"method","url","body"}
// to the running test's own log (asc-requests/<Suite.Name>.jsonl beside the
// program, started empty as each test starts), or to the file named by
// TOLVAREN_ASC_REQUEST_LOG when that is set, so clear() between cases drops
// nothing from the log: the OpenAPI conformance tests check these logs.
// Requests for later pages (a "cursor" in the query, as App Store Connect's
// own links.next addresses have) are left out: the server chose them. Use
// it for every fake that stands in for App Store Connect itself, and a plain
// FakeServer for anything else (upload hosts, foreign links, deliberately
// malformed addresses).
class AscFakeServer : public FakeServer {
public:
    AscFakeServer();
    // Held by a pointer to this type while a derived fake is what it points at.
    virtual ~AscFakeServer() = default;
};

// A fake App Store Connect that counts each API key's requests over a
// rolling hour by `clock`, as the real one does: past `limit` requests in the
// hour (setLimit: another for one key) it answers 429 with Retry-After set to
// when the oldest leaves the hour; else `answer` answers. Each answer says
// where the key stands in an X-Rate-Limit header (`told`), says nothing
// (`silent`), or says it in a form that doesn't read (`malformed`). A key is
// "issuer/key ID" of the bearer token (ASCCredentials::accountID).
class HourlyLimitedAsc : public AscFakeServer {
public:
    enum class Telling { told, silent, malformed };
    HourlyLimitedAsc(const Clock &clock, int limit, Handler answer, Telling telling = Telling::told);
    // Requests answered 429.
    int refused() const;
    // The key's requests in the hour up to the clock's now, other tools' too.
    int sentInHour(const QString &account) const;
    // Another tool using the same key sent `count` requests now.
    void spendElsewhere(const QString &account, int count);
    void setLimit(const QString &account, int limit);

private:
    struct State;
    std::shared_ptr<State> m_state;
    const Clock &m_clock;
};

// App Store Connect's "too many requests" answer (HTTP 429), with this
// Retry-After header (none when empty).
FakeServer::Response tooManyRequests(QByteArray retryAfter = {});
// What the client says when App Store Connect asked for a wait past its cap,
// and while it lasts: `until` the time it ends ("16:30").
QString rateLimitedText(const char *until);
// Whether `text` is `prefix` and that sentence for some time of day (for
// tests on the system clock, whose hour the test can't know).
bool isRateLimitedText(const QString &text, const QString &prefix = {});

// A P-256 key made once per test program, and complete credentials using it.
const TestKeys::P256 &testKey();
ASCCredentials testCredentials();

// Runs the task to its end and returns the ASCError it threw; fails the test
// when it threw nothing.
template <class Task> ASCError expectASCError(Task &&task) {
    try {
        awaitSync(std::forward<Task>(task));
    } catch (const ASCError &error) {
        return error;
    }
    ADD_FAILURE() << "expected an ASCError";
    return ASCError::parseFailed(QStringLiteral("(no error thrown)"));
}

// The JSON body of a request, for comparing with an expected document.
QJsonObject jsonBody(const FakeServer::Request &request);
QJsonObject json(const char *text);

// The claims of a bearer token (its middle part).
QJsonObject tokenClaims(const QByteArray &token);

// One request a call is expected to send: method, target (path and query) and
// the JSON document of its body, or none.
struct ExpectedRequest {
    QByteArray method;
    QByteArray target;
    const char *body = nullptr;
};

// A named call on the client and the requests it must send, in order.
struct EndpointCase {
    const char *name;
    std::function<void(ASCService &, const ASCCredentials &)> run;
    QList<ExpectedRequest> sent;
};

// Runs each case with `service` (which talks to `server`) and checks that it
// sent exactly its requests, each signed with testKey(), with the expected
// JSON body and a JSON Content-Type, or with no body and no Content-Type.
void expectEndpointRequests(AscFakeServer &server, ASCService &service, std::span<const EndpointCase> cases);

// Runs this test program once more with only the tests `filter` selects, its
// App Store Connect fakes recording every request into the file `log`.
// False when that run didn't finish.
bool recordRequests(const QString &log, const QString &filter);

// Runs the OpenAPI checker over a file of recorded requests: its exit code
// (0 when App Store Connect accepts them all) and what it printed.
std::pair<int, QString> checkRecordedRequests(const QString &requests);

// Takes what the tests `filter` selects sent, from their own logs (a test without
// a log written by this build of the program runs once more, recording), and
// checks that they sent at least `minimumRequests` requests, among them every
// text of `expected` and no text of `absent`, and that App Store Connect's OpenAPI
// document accepts them all.
void expectRecordedRequestsConform(const QString &filter, const QList<QByteArray> &expected = {}, qsizetype minimumRequests = 1,
                                   const QList<QByteArray> &absent = {});
