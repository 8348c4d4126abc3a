#pragma once

#include "ads/SearchAdsCredentials.h"
#include "support/FixedClock.h"
#include "ads/SearchAdsError.h"
#include "ads/SearchAdsService.h"
#include "Printers.h"
#include "support/AwaitSync.h"
#include "support/FakeServer.h"
#include "support/TestKeys.h"

#include <gtest/gtest.h>

// A P-256 key made once per test program, and complete credentials using it.
inline const TestKeys::P256 &adsKey() {
    static const TestKeys::P256 key = TestKeys::generateP256();
    return key;
}

inline SearchAdsCredentials adsCredentials() {
    return {QStringLiteral("42"), QStringLiteral("SEARCHADS.c1c1c1c1-0000-4000-8000-000000000001"), QStringLiteral("SEARCHADS.7ea77ea7-0000-4000-8000-000000000001"),
            QStringLiteral("KEY123"), QString::fromLatin1(adsKey().sec1Pem)};
}

// One fake on 127.0.0.1 for both peers: the token service at /auth/oauth2/token
// and the API below /api/v5.
struct FakeSearchAds {
    FakeServer server;

    FakeSearchAds() { answerToken("token-1", 3600); }

    SearchAdsService::Endpoints endpoints() const {
        return {QUrl(server.url().toString() + QStringLiteral("/api/v5")),
                QUrl(server.url().toString() + QStringLiteral("/auth/oauth2/token"))};
    }
    void answerToken(const QByteArray &token, qint64 expiresIn) {
        server.on("POST", "/auth/oauth2/token",
                  FakeServer::json(R"({"access_token":")" + token + R"(","token_type":"Bearer","expires_in":)" + QByteArray::number(expiresIn) + "}"));
    }
    QList<FakeServer::Request> calls(const QByteArray &path) const {
        QList<FakeServer::Request> out;
        for (const auto &request : server.requests()) {
            if (request.path == path) out.append(request);
        }
        return out;
    }
    int tokenExchanges() const { return static_cast<int>(calls("/auth/oauth2/token").size()); }
};

// The SearchAdsError a task threw; fails the test when it threw nothing.
template <typename T>
SearchAdsError adsErrorOf(QCoro::Task<T> &&task) {
    try {
        awaitSync(std::move(task));
    } catch (const SearchAdsError &error) {
        return error;
    }
    ADD_FAILURE() << "expected a SearchAdsError";
    return SearchAdsError::parseFailed({});
}
