#pragma once

#include "ConnectTestSupport.h"
#include <QTimeZone>
#include "reviews/ReviewsModel.h"

#include "platform/Clock.h"
#include "support/FixedClock.h"
#include "support/AwaitSync.h"
#include "support/FakeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }

namespace ReviewsTest {

// A fixed "now" for every test: 2025-06-15 12:00 UTC.
inline QDateTime now() { return QDateTime(QDate(2025, 6, 15), QTime(12, 0), QTimeZone::utc()); }

inline QString iso(const QDateTime &date) { return date.toUTC().toString(Qt::ISODate); }

// One review as App Store Connect lists it; `responseID` links an included response.
struct ReviewSpec {
    ReviewSpec(QString id, int rating = 5, QString title = {}, QString body = {}, QString territory = QStringLiteral("USA"),
               QDateTime created = now().addDays(-1), QString responseID = {}, QString responseBody = QStringLiteral("Thanks!"))
        : id(std::move(id)), rating(rating), title(std::move(title)), body(std::move(body)), territory(std::move(territory)),
          created(std::move(created)), responseID(std::move(responseID)), responseBody(std::move(responseBody)) {}
    QString id;
    int rating;
    QString title;
    QString body;
    QString territory;
    QDateTime created;
    QString responseID;     // empty: no response
    QString responseBody;
    QString nickname = QStringLiteral("reader");
};

inline QByteArray reviewPage(const QList<ReviewSpec> &reviews, const QString &next = {}) {
    QJsonArray data, included;
    for (const auto &r : reviews) {
        QJsonObject item{{"type", "customerReviews"},
                         {"id", r.id},
                         {"attributes", QJsonObject{{"rating", r.rating}, {"title", r.title}, {"body", r.body},
                                                    {"reviewerNickname", r.nickname}, {"createdDate", iso(r.created)},
                                                    {"territory", r.territory}}}};
        if (!r.responseID.isEmpty()) {
            item.insert(QStringLiteral("relationships"), QJsonObject{{"response", QJsonObject{{"data", QJsonObject{{"type", "customerReviewResponses"},
                                                                                                 {"id", r.responseID}}}}}});
            included.append(QJsonObject{{"type", "customerReviewResponses"},
                                        {"id", r.responseID},
                                        {"attributes", QJsonObject{{"responseBody", r.responseBody},
                                                                   {"lastModifiedDate", iso(r.created.addSecs(3600))},
                                                                   {"state", "PENDING_PUBLISH"}}}});
        }
        data.append(item);
    }
    QJsonObject root{{"data", data}};
    if (!included.isEmpty()) root.insert(QStringLiteral("included"), included);
    if (!next.isEmpty()) root.insert(QStringLiteral("links"), QJsonObject{{"self", "x"}, {"next", next}});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

inline QByteArray appList(const QList<QPair<QString, QString>> &apps) {
    QJsonArray data;
    for (const auto &[id, name] : apps)
        data.append(QJsonObject{{"type", "apps"}, {"id", id},
                                {"attributes", QJsonObject{{"name", name}, {"bundleId", "com.example." + id}, {"sku", id},
                                                           {"primaryLocale", "en-US"}}}});
    return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

inline QByteArray createdResponse(const QString &id) {
    return QJsonDocument(QJsonObject{{"data", QJsonObject{{"type", "customerReviewResponses"}, {"id", id},
                                                          {"attributes", QJsonObject{{"responseBody", "x"}, {"state", "PENDING_PUBLISH"}}}}}})
        .toJson(QJsonDocument::Compact);
}

inline QList<FakeServer::Request> requestsTo(const FakeServer &server, const QByteArray &method, const QByteArray &path) {
    QList<FakeServer::Request> found;
    for (const auto &request : server.requests())
        if (request.method == method && request.path == path) found.append(request);
    return found;
}

inline QStringList ids(const QList<CustomerReview> &reviews) {
    QStringList out;
    for (const auto &review : reviews) out.append(review.id);
    return out;
}

// A fake App Store Connect with two apps and a review model that talks to it.
struct Fixture : ::testing::Test {
    AscFakeServer asc;
    FixedClock clock{now()};
    ReviewsModel model{ReviewsModel::Options{asc.url(), &clock}};

    void serveApps() {
        asc.on("GET", "/v1/apps", FakeServer::json(appList({{"app1", "Tide Chart"}, {"app2", "Moon Phase"}})));
    }
    void serveReviews(const QByteArray &appID, const QList<ReviewSpec> &reviews) {
        asc.on("GET", "/v1/apps/" + appID + "/customerReviews", FakeServer::json(reviewPage(reviews)));
    }
    // Four reviews of app1: 5★ answered, 4★, 2★, 1★ answered; newest first.
    QList<ReviewSpec> mixedReviews() const {
        return {{"r5", 5, "Love it", "Great app", "USA", now().addDays(-1), "resp5"},
                {"r4", 4, "", "Good", "DEU", now().addDays(-2)},
                {"r2", 2, "Meh", "Crashes", "FRA", now().addDays(-3)},
                {"r1", 1, "Bad", "Awful", "JPN", now().addDays(-4), "resp1"}};
    }
    void loadMixed() {
        serveApps();
        serveReviews("app1", mixedReviews());
        awaitSync(model.loadApps(testCredentials()));
    }
};

}
