/*
 * Gives each dashboard test a store and a defaults file in its own temporary folder, and builds
 * the JSON that a fake App Store Connect serves. The item builders each make one resource object,
 * and dataList wraps such objects into the response body a test registers for a path.
 */
#pragma once

#include "ConnectTestSupport.h"

#include "platform/Defaults.h"
#include "store/Models.h"
#include "store/ObjectStore.h"
#include "support/FixedClock.h"
#include "support/Temp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

// A real store file and a defaults file of the test's own.
struct DashboardFixture : ::testing::Test {
    // Declared first because defaults takes its path from it; members are destroyed in reverse, so
    // the folder outlives both users of its files.
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    ObjectStore store;

    void SetUp() override {
        auto error = store.open(folder.path(QStringLiteral("Tolvaren.sqlite")));
        ASSERT_FALSE(error) << error->description().toStdString();
    }

    template <class T>
    T insert(T object) {
        auto error = store.insert(object);
        // An ASSERT can't be used here, since it needs a function returning void; after a failure
        // the object is still returned.
        EXPECT_FALSE(error);
        return object;
    }
};

// A zone with daylight saving, so calendar arithmetic is put to the test.
inline QTimeZone berlin() { return QTimeZone(QByteArrayLiteral("Europe/Berlin")); }

// Whole seconds in UTC: 10:00 in Berlin on 30 March 2026 gives 2026-03-30T08:00:00Z.
inline QString iso(const QDateTime &date) { return date.toUTC().toString(Qt::ISODate); }

inline QJsonObject appItem(const QString &id, const QString &name) {
    return QJsonObject{{"type", "apps"}, {"id", id},
                       {"attributes", QJsonObject{{"name", name}, {"bundleId", "com.example." + id}, {"sku", "SKU" + id}, {"primaryLocale", "en-US"}}}};
}

inline QJsonObject versionItem(const QString &id, const QString &version, const QString &state, const QDateTime &created = {}) {
    QJsonObject attributes{{"versionString", version}, {"appStoreState", state}, {"platform", "IOS"}};
    // Without a date the attribute is left out, not sent empty.
    if (created.isValid()) attributes.insert(QStringLiteral("createdDate"), iso(created));
    return QJsonObject{{"type", "appStoreVersions"}, {"id", id}, {"attributes", attributes}};
}

inline QJsonObject reviewItem(const QString &id, int rating, const QDateTime &created) {
    return QJsonObject{{"type", "customerReviews"}, {"id", id},
                       {"attributes", QJsonObject{{"rating", rating}, {"title", "t"}, {"body", "b"}, {"reviewerNickname", "n"},
                                                  {"createdDate", iso(created)}, {"territory", "USA"}}}};
}

// An empty list gives {"data":[]}, a valid answer with no items.
inline QByteArray dataList(const QList<QJsonObject> &items) {
    QJsonArray data;
    for (const auto &item : items) data.append(item);
    return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}
