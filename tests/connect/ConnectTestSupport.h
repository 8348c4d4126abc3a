#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCError.h"
#include "support/FakeServer.h"
#include "support/TestKeys.h"
#include "support/AwaitSync.h"

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>

// A fake App Store Connect. Besides answering like any FakeServer, it adds
// every request it saw to the file named by TOLVAREN_ASC_REQUEST_LOG (when
// set) as one JSON line {"method","url","body"}: the OpenAPI conformance test
// runs all tests of this program with that variable and checks the file.
// Requests for later pages (a "cursor" in the query, as App Store Connect's
// own links.next addresses have) are left out: the server chose them. Use
// it for every fake that stands in for App Store Connect itself, and a plain
// FakeServer for anything else (upload hosts, foreign links, deliberately
// malformed addresses).
class AscFakeServer : public FakeServer {
public:
    ~AscFakeServer();
};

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
