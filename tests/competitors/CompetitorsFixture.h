/*
 * Sets up what a competitor test runs against: a store file on disk, ready-made rows and
 * snapshots, and a local server that plays the public lookup. A test usually fills the store
 * through track and snap, tells the fake lookup what to answer for each app id, and then drives a
 * model that was given both. The lookup's handler reads its maps on each request, so an answer
 * changed in the middle of a test applies from the next request on.
 */
#pragma once

#include "ai/FakeModel.h"
#include "store/ObjectStore.h"
#include "store/TrackedCompetitor.h"
#include "support/FakeServer.h"
#include "support/Temp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <QTimeZone>

#include <map>
#include <set>
#include <mutex>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in QString's own
// namespace, the global one.
inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }

namespace CompetitorsTest {

// Fixed to UTC so that results don't depend on the machine's time zone: at(3) is 3 March 2026,
// 12:00 UTC.
inline QDateTime at(int day, int hour = 12) { return QDateTime(QDate(2026, 3, day), QTime(hour, 0), QTimeZone::utc()); }

// A real store file in a temporary folder.
struct StoreFixture : ::testing::Test {
    // Declared before the store, so it is destroyed after it.
    TempFolder folder;
    ObjectStore store;
    // open returns an optional error, so no value means success.
    void SetUp() override { ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))).has_value()); }

    // The bundle id follows from the track id: 42 gives com.example.42. A failed insert is an
    // EXPECT because ASSERT can't be used in a function that returns a value.
    TrackedCompetitor track(qint64 trackID, const QString &name, const QDateTime &addedAt = at(1)) {
        auto competitor = TrackedCompetitor::create(trackID, QStringLiteral("com.example.") + QString::number(trackID), name,
                                                    QStringLiteral("us"), QStringLiteral("Example Ltd"));
        competitor.addedAt = addedAt;
        EXPECT_FALSE(store.insert(competitor).has_value());
        return competitor;
    }
    // Overwrites the snapshot's time and owner, so the result of listing can be passed in as it
    // is.
    CompetitorSnapshot snap(const TrackedCompetitor &competitor, CompetitorSnapshot snapshot, const QDateTime &capturedAt) {
        snapshot.capturedAt = capturedAt;
        snapshot.competitor = competitor.id;
        EXPECT_FALSE(store.insert(snapshot).has_value());
        return snapshot;
    }
};

// The defaults agree with those of lookupItem, so a test can change one argument and get one
// difference between the stored and the fetched listing.
inline CompetitorSnapshot listing(QString version = QStringLiteral("1.0"), double price = 0, qint64 screenshots = 5) {
    CompetitorSnapshot s;
    s.version = std::move(version);
    s.trackName = QStringLiteral("Acme Notes");
    s.price = price;
    s.screenshotCount = screenshots;
    s.appDescription = QStringLiteral("Notes for everyone.");
    s.releaseNotes = QStringLiteral("Bug fixes.");
    return s;
}

// One lookup answer of the public store.
inline QJsonObject lookupItem(qint64 id, const QString &version, double price = 0, int iphoneShots = 5, int ipadShots = 0) {
    QJsonArray iphone, ipad;
    for (int i = 0; i < iphoneShots; ++i) iphone.append(QStringLiteral("https://img.example/%1/p%2.png").arg(id).arg(i));
    for (int i = 0; i < ipadShots; ++i) ipad.append(QStringLiteral("https://img.example/%1/i%2.png").arg(id).arg(i));
    return QJsonObject{{"trackId", id},
                       {"trackName", "Acme Notes"},
                       {"sellerName", "Example Ltd"},
                       {"version", version},
                       {"price", price},
                       {"description", "Notes for everyone."},
                       {"releaseNotes", "Bug fixes."},
                       {"screenshotUrls", iphone},
                       {"ipadScreenshotUrls", ipad}};
}

// A fake store lookup that answers by the "id" query item; ids without an
// answer get an empty result list, and `failing` ids a server error.
struct FakeStore {
    FakeServer server;
    // Guards the maps below, which the handler reads while a test may be changing them; set takes
    // it by itself.
    std::mutex lock;
    std::map<qint64, QJsonObject> apps;
    std::map<qint64, int> delays;   // milliseconds before answering
    std::map<qint64, std::shared_ptr<FakeServer::Gate>> gates;   // answers held until the test opens the gate
    std::set<qint64> failing;

    FakeStore() {
        server.onHandler("GET", "/lookup", [this](const FakeServer::Request &request) {
            // A request without an id, or with one that isn't a number, counts as id 0.
            const qint64 id = QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("id")).toLongLong();
            std::lock_guard guard(lock);
            FakeServer::Response response;
            if (failing.count(id)) response = FakeServer::json("{}", 503);
            else {
                QJsonArray results;
                // Checked with count first, because operator[] would add an empty app for an
                // unknown id.
                if (apps.count(id)) results.append(apps[id]);
                response = FakeServer::json(QJsonDocument(QJsonObject{{"results", results}}).toJson(QJsonDocument::Compact));
            }
            // Delay and gate are applied last, so they hold back a 503 as well as a normal answer.
            if (delays.count(id)) response.delay = std::chrono::milliseconds(delays[id]);
            if (gates.count(id)) response.gate = gates[id];
            return response;
        });
    }
    void set(qint64 id, QJsonObject item) {
        std::lock_guard guard(lock);
        apps[id] = std::move(item);
    }
    // Keeps repeated ids, so a test can also see how often an app was asked for.
    QList<qint64> lookedUp() const {
        QList<qint64> ids;
        for (const auto &r : server.requests())
            ids.append(QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("id")).toLongLong());
        return ids;
    }
};

// A screen model over the store, the fake store lookup and the fake model server.
template <class Model>
struct ModelFixture : StoreFixture {
    FakeStore appStore;
    FakeModel fakeModel;
    // Declared last, so it is destroyed before the servers and the store it was built with.
    std::unique_ptr<Model> model;

    void SetUp() override {
        // The store has to be open before the model is built on it.
        StoreFixture::SetUp();
        model = std::make_unique<Model>(store, appStore.server.url(), fakeModel.endpoint());
    }
};

}
