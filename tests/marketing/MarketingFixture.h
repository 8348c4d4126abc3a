/*
 * Gives each marketing test its own store file and a fake model server, so nothing is shared
 * between tests. SetUp opens the store first; a test then adds drafts, gets a service bound to the
 * fake's endpoint, queues an answer and runs the code it checks. What the code sent can afterwards
 * be read back from the chats the fake recorded. The free functions build the replies: reportJson
 * makes the text of an audit report, and completion wraps any text as a chat response.
 */
#pragma once

#include "FakeModel.h"

#include "ai/AIService.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "support/Patience.h"
#include "support/Temp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

// A real store file in a temporary folder and a fake on-device model.
struct MarketingFixture : ::testing::Test {
    TempFolder folder;
    ObjectStore store;
    FakeModel model;

    // The store returns an error or nothing, so an empty optional means success. A fatal failure
    // in SetUp keeps the test body from running on a closed store.
    void SetUp() override { ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))).has_value()); }

    // A service of the fake model whose availability check has ended.
    std::unique_ptr<AIService> readyService() {
        auto service = std::make_unique<AIService>(model.endpoint());
        // The check is answered through the event loop, which qWaitFor keeps running; a plain
        // sleep would never see it end.
        EXPECT_TRUE(QTest::qWaitFor([&] { return service->isAvailabilityChecked(); }, patientMs));
        EXPECT_TRUE(service->availability().isAvailable());
        return service;
    }

    MetadataDraft addDraft(const QString &name, const QString &appName, int minutesAgo = 0) {
        auto draft = MetadataDraft::create(name);
        draft.appName = appName;
        draft.subtitle = QStringLiteral("Plan your day");
        // Backdates the draft so that tests can fix which one is newer: 20 gives a time 1200
        // seconds ago.
        draft.updatedAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
        EXPECT_FALSE(store.insert(draft).has_value());
        return draft;
    }

    // The messages of the index-th chat the fake model got.
    QJsonArray messages(int index) const {
        const auto chats = model.chats();
        // Fewer chats than expected give an empty array, so the caller's check fails instead of
        // reading past the end.
        if (index >= chats.size()) return {};
        return QJsonDocument::fromJson(chats[index].body).object().value(QStringLiteral("messages")).toArray();
    }
};

inline FakeServer::Response completion(const QString &content) { return FakeServer::json(FakeModel::completion(content)); }

// The score goes in unchecked, so a test can also send one outside the usual range. The keyword
// gaps are empty on purpose: a report may have a section without entries.
inline QString reportJson(qint64 score) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("score"), score},
                                                      {QStringLiteral("verdict"), QStringLiteral("Solid basics, weak keywords.")},
                                                      {QStringLiteral("quickWins"), QJsonArray{QStringLiteral("Add budget to the subtitle.")}},
                                                      {QStringLiteral("keywordGaps"), QJsonArray{}},
                                                      {QStringLiteral("differentiators"), QJsonArray{QStringLiteral("Clear screenshots.")}},
                                                      {QStringLiteral("risks"), QJsonArray{QStringLiteral("Crowded category.")}},
                                                      {QStringLiteral("strategy"), QStringLiteral("Ship the subtitle change.")}})
                                 .toJson(QJsonDocument::Compact));
}
