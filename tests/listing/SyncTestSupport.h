#pragma once

#include "ConnectTestSupport.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/FakeServer.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }

namespace SyncTest {

// A JSON:API list answer: {"data":[{"type":type,"id":id,"attributes":{…}}, …]}.
inline FakeServer::Response list(const QString &type, const QList<QPair<QString, QJsonObject>> &items) {
    QJsonArray data;
    for (const auto &[id, attributes] : items)
        data.append(QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("id"), id}, {QStringLiteral("attributes"), attributes}});
    return FakeServer::json(QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact));
}

inline FakeServer::Response created(const QString &type, const QString &id) {
    return FakeServer::json(QJsonDocument(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("type"), type},
                                                                                          {QStringLiteral("id"), id}}}})
                                .toJson(QJsonDocument::Compact),
                            201);
}

inline QJsonObject attrs(std::initializer_list<QPair<QString, QJsonValue>> members) {
    QJsonObject object;
    for (const auto &[key, value] : members) object.insert(key, value);
    return object;
}

// An app of the developer, as GET /v1/apps lists it.
inline QPair<QString, QJsonObject> app(const QString &id, const QString &name, const QString &bundleId) {
    return {id, attrs({{QStringLiteral("name"), name}, {QStringLiteral("bundleId"), bundleId}, {QStringLiteral("sku"), id},
                       {QStringLiteral("primaryLocale"), QStringLiteral("en-US")}})};
}

// Requests of the fake with this method and path, in the order they came.
inline QList<FakeServer::Request> requestsTo(const FakeServer &server, const QByteArray &method, const QByteArray &path) {
    QList<FakeServer::Request> found;
    for (const auto &request : server.requests())
        if (request.method == method && request.path == path) found.append(request);
    return found;
}

inline QList<QByteArray> writes(const FakeServer &server) {
    QList<QByteArray> found;
    for (const auto &request : server.requests())
        if (request.method != "GET") found.append(request.method + ' ' + request.path);
    return found;
}

// A real store in a temporary folder and complete credentials in a keyring
// service of the test's own.
struct Fixture : ::testing::Test {
    TempFolder folder;
    QString path = folder.path(QStringLiteral("Tolvaren.sqlite"));
    ObjectStore store;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = QStringLiteral("com.ulmora.Tolvaren.Tests.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    CredentialsStore credentials{defaults, service};
    AscFakeServer asc;

    void SetUp() override {
        auto error = store.open(path);
        ASSERT_FALSE(error) << error->description().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, 15000));
        credentials.setCredentials(testCredentials());
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, 15000));
        awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
    }

    void clearCredentials() { credentials.setCredentials(ASCCredentials{}); }

    MetadataDraft addDraft(const QString &locale, const QString &appName, const QString &subtitle = {},
                           const QString &description = {}) {
        auto draft = MetadataDraft::create(QStringLiteral("Draft"));
        draft.locale = locale;
        draft.appName = appName;
        draft.subtitle = subtitle;
        draft.appDescription = description;
        EXPECT_FALSE(store.insert(draft));
        return draft;
    }

    LocaleMetadata addLocale(const MetadataDraft &draft, const QString &code, const QString &appName = {},
                             const QString &subtitle = {}, const QString &description = {}) {
        auto locale = LocaleMetadata::create(code);
        locale.appName = appName;
        locale.subtitle = subtitle;
        locale.appDescription = description;
        locale.draft = draft.id;
        EXPECT_FALSE(store.insert(locale));
        return locale;
    }

    // Makes every later insert into a table fail inside SQLite, through a second connection to the file.
    void failInsertsInto(const QString &table) {
        const QString name = QStringLiteral("sabotage-") + QUuid::createUuid().toString();
        {
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QStringLiteral("CREATE TRIGGER sabotage_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                                       .arg(table)))
                << query.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

}
