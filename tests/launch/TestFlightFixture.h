/*
 * Builds the JSON answers of a fake App Store Connect and wires them into a GoogleTest fixture
 * that the model and screen tests share. Tests describe data as small aggregates with designated
 * initializers; the builder functions turn these into JSON:API documents, leaving optional empty
 * strings out so that the client meets a missing attribute. The fixture's setup registers those
 * answers as routes, a test then overrides single routes for its own case, and the request helpers
 * read back what the client sent. Route handlers run per request, so an answer can depend on the
 * query or on fixture data changed since setup.
 */
#pragma once

#include "ConnectTestSupport.h"
#include "launch/TestFlightModel.h"
#include "support/AwaitSync.h"
#include "support/ResendAnswers.h"
#include "support/UnansweredWaits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace,
// where QString lives. Inside TestFlightFixture it would not be found, and a failed comparison
// would no longer print the text plainly.
inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }

namespace TestFlightFixture {

inline FakeServer::Response document(const QJsonObject &object, int status = 200) {
    return FakeServer::json(QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

// The type, id and attributes shape that every builder below starts from; relationships are
// inserted afterwards by the builders that need them.
inline QJsonObject resource(const QString &type, const QString &id, const QJsonObject &attributes) {
    return {{QStringLiteral("type"), type}, {QStringLiteral("id"), id}, {QStringLiteral("attributes"), attributes}};
}

// The bundle identifier and SKU are derived from the id: "app1" gives com.example.app1 and SKU
// app1, so distinct ids keep both distinct.
inline FakeServer::Response apps(const QList<QPair<QString, QString>> &idsAndNames) {
    QJsonArray data;
    for (const auto &[id, name] : idsAndNames)
        data.append(resource(QStringLiteral("apps"), id,
                             {{"name", name}, {"bundleId", QStringLiteral("com.example.") + id}, {"sku", id}, {"primaryLocale", "en-US"}}));
    return document({{"data", data}});
}

// One build as App Store Connect lists it; version and review state come from included resources.
struct Build {
    QString id{};
    QString number{};
    QString version{};            // empty: no pre-release version
    QString processing = QStringLiteral("VALID");
    bool expired = false;
    QString review{};             // empty: no beta review submission
    QString uploaded = QStringLiteral("2026-12-10T09:00:00.000Z");
    QString expires = QStringLiteral("2027-03-10T09:00:00.000Z");
};

// Version and review state are not attributes of a build: each is a separate resource in
// `included`, joined by type and id. The id in the relationship and the one in the included
// resource must stay equal, or the client cannot match them.
inline FakeServer::Response builds(const QList<Build> &list) {
    QJsonArray data, included;
    for (const auto &b : list) {
        QJsonObject relationships;
        if (!b.version.isEmpty()) {
            // The id comes from the build, not the version, so two builds of 1.2 (b3 and b2) link
            // to pre-b3 and pre-b2, two resources with the same version text.
            relationships.insert("preReleaseVersion", QJsonObject{{"data", QJsonObject{{"type", "preReleaseVersions"}, {"id", "pre-" + b.id}}}});
            included.append(resource(QStringLiteral("preReleaseVersions"), "pre-" + b.id, {{"version", b.version}, {"platform", "IOS"}}));
        }
        if (!b.review.isEmpty()) {
            relationships.insert("betaAppReviewSubmission",
                                 QJsonObject{{"data", QJsonObject{{"type", "betaAppReviewSubmissions"}, {"id", "rev-" + b.id}}}});
            included.append(resource(QStringLiteral("betaAppReviewSubmissions"), "rev-" + b.id, {{"betaReviewState", b.review}}));
        }
        // In App Store Connect's builds resource, "version" is the build number ("45"); the
        // marketing version ("1.2") travels in the linked pre-release version.
        QJsonObject attributes{{"version", b.number}, {"processingState", b.processing}, {"expired", b.expired}};
        if (!b.uploaded.isEmpty()) attributes.insert("uploadedDate", b.uploaded);
        if (!b.expires.isEmpty()) attributes.insert("expirationDate", b.expires);
        auto item = resource(QStringLiteral("builds"), b.id, attributes);
        item.insert("relationships", relationships);
        data.append(item);
    }
    return document({{"data", data}, {"included", included}});
}

// An app's App Store versions: one, 1.0 for iOS, in `state`.
inline FakeServer::Response oneVersion(const QString &state = QStringLiteral("READY_FOR_SALE")) {
    return document({{"data", QJsonArray{resource(QStringLiteral("appStoreVersions"), QStringLiteral("v1"),
                                                  {{"versionString", "1.0"}, {"platform", "IOS"}, {"appStoreState", state}})}}});
}

struct Group {
    QString id{};
    QString name{};
    bool internal = false;
    bool publicLinkEnabled = false;
    QString publicLink{};
};

// A non-empty `next` is the full address of the following page. Without it the `links` object is
// left out entirely, which ends the client's paging.
inline FakeServer::Response groups(const QList<Group> &list, const QString &next = {}) {
    QJsonArray data;
    for (const auto &g : list) {
        QJsonObject attributes{{"name", g.name}, {"isInternalGroup", g.internal}, {"publicLinkEnabled", g.publicLinkEnabled}};
        if (!g.publicLink.isEmpty()) attributes.insert("publicLink", g.publicLink);
        data.append(resource(QStringLiteral("betaGroups"), g.id, attributes));
    }
    QJsonObject body{{"data", data}};
    if (!next.isEmpty()) body.insert("links", QJsonObject{{"self", "x"}, {"next", next}});
    return document(body);
}

struct Tester {
    QString id{};
    QString email{};
    QString firstName{};
    QString lastName{};
    QString state{};
};

inline FakeServer::Response testers(const QList<Tester> &list, const QString &next = {}) {
    QJsonArray data;
    for (const auto &t : list) {
        QJsonObject attributes;
        if (!t.email.isEmpty()) attributes.insert("email", t.email);
        // Name and state are often left empty in tests, as for u2, and are then absent from the
        // answer instead of being sent as "".
        if (!t.firstName.isEmpty()) attributes.insert("firstName", t.firstName);
        if (!t.lastName.isEmpty()) attributes.insert("lastName", t.lastName);
        if (!t.state.isEmpty()) attributes.insert("state", t.state);
        data.append(resource(QStringLiteral("betaTesters"), t.id, attributes));
    }
    QJsonObject body{{"data", data}};
    if (!next.isEmpty()) body.insert("links", QJsonObject{{"self", "x"}, {"next", next}});
    return document(body);
}

// Who is in which of the app's groups, for the app's testers looked up by address.
using Memberships = QList<QPair<Tester, QStringList>>;

// GET /v1/betaTesters?filter[apps]=…&filter[email]=…&include=betaGroups: the
// testers whose address is one the filter names (compared exactly, as a
// server may), each with its groups.
inline FakeServer::Response testersByEmail(const Memberships &memberships, const FakeServer::Request &request) {
    // Stays empty when the request has no email filter, so such a request gets an empty list and
    // not every tester.
    QStringList emails;
    for (const auto &[key, value] : QUrlQuery(QString::fromUtf8(request.query)).queryItems(QUrl::FullyDecoded))
        if (key == QStringLiteral("filter[email]")) emails = value.split(u',');
    QJsonArray data;
    for (const auto &[tester, groupIDs] : memberships) {
        if (!emails.contains(tester.email)) continue;
        QJsonArray linked;
        for (const auto &id : groupIDs) linked.append(QJsonObject{{"type", "betaGroups"}, {"id", id}});
        auto item = resource(QStringLiteral("betaTesters"), tester.id, {{"email", tester.email}});
        item.insert("relationships", QJsonObject{{"betaGroups", QJsonObject{{"data", linked}}}});
        data.append(item);
    }
    return document({{"data", data}});
}

// Only `status` sets the HTTP status; the default body is the same for failure(503) as for
// failure(500). Pass a body when a test depends on its text.
inline FakeServer::Response failure(int status, const QByteArray &body = R"({"errors":[{"status":"500","title":"Boom"}]})") {
    return FakeServer::json(body, status);
}

inline FakeServer::Response noContent() { return FakeServer::text({}, 204, {}); }

// Requests of the fake with this method and path, in the order they came.
inline QList<FakeServer::Request> requestsTo(const FakeServer &server, const QByteArray &method, const QByteArray &path) {
    // Compares the path without its query and as a whole: "/v1/apps" matches a request for
    // /v1/apps?limit=200 but not one for /v1/apps/app1/appStoreVersions.
    QList<FakeServer::Request> found;
    for (const auto &request : server.requests())
        if (request.method == method && request.path == path) found.append(request);
    return found;
}

// An account of two apps: Focus (three builds, two groups, testers in the
// first) and Tides (one build, no groups).
struct Account : ::testing::Test {
    // One read back after an unanswered write, unless a test asks for more.
    UnansweredWaits waits;
    // The question before a write never confirmed is sent again: answered yes unless a test answers no.
    ResendAnswers resend;
    // As a base class member it exists before the members of derived fixtures, which lets them
    // initialize a model with asc.url(), and it is destroyed after them.
    AscFakeServer asc;
    ASCCredentials credentials = testCredentials();
    // The testers of the app by group, as the app's testers are looked up by address.
    Memberships memberships{{{.id = "u1", .email = "ana@example.com"}, {"g1"}},
                            {{.id = "u2", .email = "bo@example.com"}, {"g1"}},
                            {{.id = "u3", .email = "cy@example.com"}, {"g2", "other-app-group"}}};

    // Can run more than once in a test: derived fixtures call it again to put the default routes
    // back between cases. It restores routes only, so changes to `memberships` or `credentials`
    // survive it.
    void SetUp() override {
        asc.on("GET", "/v1/apps", apps({{"app1", "Focus"}, {"app2", "Tides"}}));
        // One path serves both apps, so the query decides. Anything not naming app2, in encoded or
        // plain brackets, gets the first app's builds.
        asc.onHandler("GET", "/v1/builds", [](const FakeServer::Request &request) {
            if (request.query.contains("filter%5Bapp%5D=app2") || request.query.contains("filter[app]=app2"))
                return builds({{.id = "t1", .number = "7", .version = "3.0"}});
            // Newest first, as the model asks for them. Tests rely on b3 being first, and on the
            // three differing: in review, still processing, and expired.
            return builds({{.id = "b3", .number = "45", .version = "1.2", .review = "IN_REVIEW"},
                           {.id = "b2", .number = "44", .version = "1.2", .processing = "PROCESSING"},
                           {.id = "b1", .number = "40", .version = "1.1", .expired = true}});
        });
        asc.onHandler("GET", "/v1/betaGroups", [](const FakeServer::Request &request) {
            if (request.query.contains("app2")) return groups({});
            // "Friends" comes before "Team" by name, so a load with no earlier choice selects g1
            // and then asks for its testers.
            return groups({{.id = "g1", .name = "Friends", .publicLinkEnabled = true, .publicLink = "https://testflight.example/join/abc"},
                           {.id = "g2", .name = "Team", .internal = true}});
        });
        asc.on("GET", "/v1/betaGroups/g1/betaTesters",
               testers({{.id = "u1", .email = "ana@example.com", .firstName = "Ana", .lastName = "Lee", .state = "ACCEPTED"},
                        {.id = "u2", .email = "bo@example.com"}}));
        asc.on("GET", "/v1/betaGroups/g2/betaTesters", testers({{.id = "u3", .email = "cy@example.com", .state = "INVITED"}}));
        // Reads `memberships` at each request, so a tester appended in the middle of a test
        // appears in the next lookup. The per-group tester routes above are fixed answers and do
        // not follow it.
        asc.onHandler("GET", "/v1/betaTesters", [this](const FakeServer::Request &request) { return testersByEmail(memberships, request); });
    }

    // Full targets, query included, in order of arrival. Requests sent concurrently, such as
    // builds and groups, may swap places, so sort those before comparing.
    QStringList gets() const {
        QStringList found;
        for (const auto &request : asc.requests())
            if (request.method == "GET") found.append(QString::fromUtf8(request.target));
        return found;
    }
};

// Works for any range whose items have an `id` convertible to QString, and keeps the order, so a
// comparison checks the sequence as well as the contents.
inline QStringList ids(const auto &list) {
    QStringList found;
    for (const auto &item : list) found.append(item.id);
    return found;
}

}
