#pragma once

#include "ConnectTestSupport.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "support/ResendAnswers.h"
#include "support/UnansweredWaits.h"
#include "ui/CredentialsStore.h"
#include "events/EventWrites.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }

namespace EventsFixture {

inline FakeServer::Response document(const QJsonObject &object, int status = 200) {
    return FakeServer::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

inline QJsonObject resource(const QString &type, const QString &id, const QJsonObject &attributes) {
    return {{QStringLiteral("type"), type}, {QStringLiteral("id"), id}, {QStringLiteral("attributes"), attributes}};
}

inline FakeServer::Response list(const QString &type, const QList<QPair<QString, QJsonObject>> &items) {
    QJsonArray data;
    for (const auto &[id, attributes] : items) data.append(resource(type, id, attributes));
    return document({{"data", data}});
}

inline FakeServer::Response created(const QString &type, const QString &id) { return document({{"data", resource(type, id, {})}}, 201); }
inline FakeServer::Response noContent() { return FakeServer::text({}, 204, {}); }
inline FakeServer::Response failure(int status, const QByteArray &body = R"({"errors":[{"status":"409","title":"Conflict"}]})") {
    return FakeServer::json(body, status);
}

inline QList<FakeServer::Request> requestsTo(const FakeServer &server, const QByteArray &method, const QByteArray &path) {
    QList<FakeServer::Request> found;
    for (const auto &request : server.requests())
        if (request.method == method && request.path == path) found.append(request);
    return found;
}

inline QJsonObject event(const QString &name, const QString &state, const QString &badge = QStringLiteral("LIVE_EVENT")) {
    return {{"referenceName", name}, {"badge", badge}, {"eventState", state}, {"primaryLocale", "en-US"}, {"priority", "NORMAL"},
            {"purpose", "ATTRACT_NEW_USERS"}, {"purchaseRequirement", "NO_COST_ASSOCIATED"}};
}

// Holds a fake server's answers, once closed, until the test lets them go
// (a slow peer on the test's own schedule).
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    int held = 0;
    // In the server's handler: returns at once while open, else waits.
    void pass() {
        std::unique_lock lock(mutex);
        if (open) return;
        ++held;
        changed.wait(lock, [this] { return open; });
    }
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    int heldCount() {
        std::lock_guard lock(mutex);
        return held;
    }
};

// Deletes an earlier run of the app left unconfirmed: one record of `account` per id, under
// `keyPrefix` + id, named "the delete of <noun> “<name>” <ofApp>" as the screens name them.
// The app then starts again (relaunchWrites): each is remembered.
inline void rememberDeletes(const QString &account, const QString &keyPrefix, const QString &noun, const QString &ofApp,
                            const QList<QPair<QString, QString>> &idsAndNames) {
    auto &writes = UnansweredWrite::Writes::instance();
    for (const auto &[id, name] : idsAndNames) {
        const QString named = noun + QStringLiteral(" \u201c") + name + QStringLiteral("\u201d ") + ofApp;
        writes.unanswered(account, keyPrefix + id, {}, QStringLiteral("delete ") + named,
                          UnansweredWrite::named(QStringLiteral("the delete of ") + named, QStringLiteral("app1")));
    }
    relaunchWrites();
}

// A fake App Store Connect with two apps, complete credentials in a keyring
// service of the test's own, and a fixed clock.
struct Account : ::testing::Test {
    // One read back after an unanswered write, unless a test asks for more.
    UnansweredWaits waits;
    // The question before a write never confirmed is sent again: answered yes unless a test answers no.
    ResendAnswers resend;
    // A fake may get the port of one gone: no write an earlier test left unsettled is read first.
    Account() { EventWrites::forgetUnsettled(); }
    AscFakeServer asc;
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore store{defaults, service};
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 30, 15), QTimeZone::utc())};

    void SetUp() override {
        asc.on("GET", "/v1/apps",
               list(QStringLiteral("apps"), {{"app1", {{"name", "Focus"}, {"bundleId", "com.example.focus"}, {"sku", "F"}, {"primaryLocale", "en-US"}}},
                                             {"app2", {{"name", "Tides"}, {"bundleId", "com.example.tides"}, {"sku", "T"}, {"primaryLocale", "en-US"}}}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        store.setCredentials(testCredentials());
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
    }
};

}
