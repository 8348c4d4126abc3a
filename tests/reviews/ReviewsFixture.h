#pragma once

#include "ConnectTestSupport.h"
#include <QTimeZone>
#include "reviews/ReviewsModel.h"

#include "platform/Clock.h"
#include "support/FixedClock.h"
#include "support/AwaitSync.h"
#include "support/FakeServer.h"
#include "support/ResendAnswers.h"
#include "support/UnansweredWaits.h"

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

// How a line says a write's answer that timed out (UnansweredWrite::noAnswerText).
inline const QString inTime = QStringLiteral("App Store Connect didn't answer in time");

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
    QString responseState = QStringLiteral("PENDING_PUBLISH");
};

inline QByteArray reviewPage(const QList<ReviewSpec> &reviews, const QString &next = {}, std::optional<int> total = std::nullopt) {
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
                                                                   {"state", r.responseState}}}});
        }
        data.append(item);
    }
    QJsonObject root{{"data", data}};
    if (!included.isEmpty()) root.insert(QStringLiteral("included"), included);
    if (!next.isEmpty()) root.insert(QStringLiteral("links"), QJsonObject{{"self", "x"}, {"next", next}});
    if (total) root.insert(QStringLiteral("meta"), QJsonObject{{"paging", QJsonObject{{"total", *total}, {"limit", 200}}}});
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// GET /v1/customerReviews/{id}/response as App Store Connect answers it: the
// review's response, or data null for a review without one.
inline QByteArray responseOf(const ReviewSpec &review) {
    if (review.responseID.isEmpty()) return QByteArrayLiteral(R"({"data":null,"links":{"self":"x"}})");
    const QJsonObject data{{"type", "customerReviewResponses"},
                           {"id", review.responseID},
                           {"attributes", QJsonObject{{"responseBody", review.responseBody},
                                                      {"lastModifiedDate", iso(review.created.addSecs(3600))},
                                                      {"state", review.responseState}}}};
    return QJsonDocument(QJsonObject{{"data", data}, {"links", QJsonObject{{"self", "x"}}}}).toJson(QJsonDocument::Compact);
}

inline QByteArray responsePath(const QString &reviewID) { return "/v1/customerReviews/" + reviewID.toUtf8() + "/response"; }

// `count` reviews, newest first, one every `hoursApart` hours back from now():
// the ratings run 5, 4, 3, 2, 1 over and over, every third is answered.
inline QList<ReviewSpec> generatedReviews(int count, double hoursApart) {
    QList<ReviewSpec> reviews;
    reviews.reserve(count);
    for (int i = 0; i < count; ++i) {
        ReviewSpec review{QStringLiteral("g%1").arg(i, 4, 10, QLatin1Char('0')), 5 - i % 5, QStringLiteral("Review %1").arg(i),
                          QStringLiteral("Body of review %1").arg(i), i % 2 ? QStringLiteral("USA") : QStringLiteral("DEU"),
                          now().addSecs(-qint64(i * hoursApart * 3600))};
        if (i % 3 == 0) review.responseID = QStringLiteral("resp%1").arg(i);
        reviews.append(review);
    }
    return reviews;
}

inline qsizetype fiveStars(const QList<ReviewSpec> &reviews) {
    return std::count_if(reviews.cbegin(), reviews.cend(), [](const ReviewSpec &review) { return review.rating == 5; });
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

// Requests that write (anything but GET).
inline qsizetype writes(const FakeServer &server) {
    const auto requests = server.requests();
    return std::count_if(requests.cbegin(), requests.cend(), [](const FakeServer::Request &request) { return request.method != "GET"; });
}

inline QStringList ids(const QList<CustomerReview> &reviews) {
    QStringList out;
    for (const auto &review : reviews) out.append(review.id);
    return out;
}

// A fake App Store Connect with two apps and a review model that talks to it.
struct Fixture : ::testing::Test {
    // A new fake may get the port of one gone: no list an earlier test read is shown again.
    Fixture() { ReviewsModel::forgetKeptLists(); }
    // One read back after an unanswered write, unless a test asks for more.
    UnansweredWaits waits;
    // The question before a write never confirmed is sent again: answered yes unless a test answers no.
    ResendAnswers resend;
    AscFakeServer asc;
    FixedClock clock{now()};
    ReviewsModel model{ReviewsModel::Options{asc.url(), &clock}};

    void serveApps() {
        asc.on("GET", "/v1/apps", FakeServer::json(appList({{"app1", "Tide Chart"}, {"app2", "Moon Phase"}})));
    }
    // The list, and each review's own response as the list has it.
    void serveReviews(const QByteArray &appID, const QList<ReviewSpec> &reviews) {
        asc.on("GET", "/v1/apps/" + appID + "/customerReviews", FakeServer::json(reviewPage(reviews)));
        serveResponses(reviews);
    }
    void serveResponses(const QList<ReviewSpec> &reviews) {
        for (const auto &review : reviews) asc.on("GET", responsePath(review.id), FakeServer::json(responseOf(review)));
    }
    // The whole list as App Store Connect pages it: 200 to a page (the cursor
    // is where a page starts), links.next while reviews remain and, with
    // `total`, meta.paging.total. Every page waits for `gate` when one is given.
    void servePaged(const QByteArray &appID, QList<ReviewSpec> all, bool total = true, std::shared_ptr<FakeServer::Gate> gate = {}) {
        const QString base = asc.url().toString() + QStringLiteral("/v1/apps/") + QString::fromUtf8(appID) + QStringLiteral("/customerReviews");
        asc.onHandler("GET", "/v1/apps/" + appID + "/customerReviews", [all, total, gate, base](const FakeServer::Request &request) {
            int start = 0;
            for (const auto &pair : request.query.split('&'))
                if (pair.startsWith("cursor=")) start = pair.mid(7).toInt();
            const int end = std::min<int>(start + 200, int(all.size()));
            const QString next = end < all.size() ? base + QStringLiteral("?limit=200&cursor=%1").arg(end) : QString();
            auto response = FakeServer::json(reviewPage(all.mid(start, end - start), next, total ? std::optional<int>(int(all.size())) : std::nullopt));
            response.gate = gate;
            return response;
        });
        serveResponses(all);
    }
    // Four reviews of app1: 5★ answered, 4★, 2★, 1★ answered; newest first.
    QList<ReviewSpec> mixedReviews() const {
        return {{"r5", 5, "Love it", "Great app", "USA", now().addDays(-1), "resp5"},
                {"r4", 4, "", "Good", "DEU", now().addDays(-2)},
                {"r2", 2, "Meh", "Crashes", "FRA", now().addDays(-3)},
                {"r1", 1, "Bad", "Awful", "JPN", now().addDays(-4), "resp1"}};
    }
    // The account the tests' writes are kept under (UnansweredWrite::Writes).
    QString account() const { return UnansweredWrite::accountOf(asc.url(), testCredentials().accountID()); }
    UnansweredWrite::Watch::State watchState(const QString &key) const {
        return UnansweredWrite::Writes::instance().watchOf(account(), key).state;
    }
    void loadMixed() {
        serveApps();
        serveReviews("app1", mixedReviews());
        awaitSync(model.loadApps(testCredentials()));
    }
};

}
