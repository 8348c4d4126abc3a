/*
 * Scripts a fake App Store Connect server and gives each test its own store, keyring service and
 * credentials. The free functions build id and attributes pairs, list() wraps them into a JSON
 * answer, and the fixture registers those answers as GET routes with asc.on. A test picks
 * servePushAccount or servePullAccount, fills the store through addDraft and addLocale, runs the
 * code under test, then checks what reached the server with requestsTo or writes. SetUp and
 * TearDown reset the unanswered writes and their waits, which the whole process shares.
 */
#pragma once

#include "ConnectTestSupport.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "store/LocaleMetadata.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/FakeServer.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/ResendAnswers.h"
#include "support/UnansweredWaits.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"
#include "connect/UnansweredWrite.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it must stay in QString's own namespace,
// the global one. Inside SyncTest it would be missed, and failed comparisons would print strings
// in a generic form.
inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }

namespace SyncTest {

// A JSON:API list answer: {"data":[{"type":type,"id":id,"attributes":{…}}, …]}.
inline FakeServer::Response list(const QString &type, const QList<QPair<QString, QJsonObject>> &items) {
    QJsonArray data;
    // With no items the answer is still well formed: {"data":[]}.
    for (const auto &[id, attributes] : items)
        data.append(QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("id"), id}, {QStringLiteral("attributes"), attributes}});
    return FakeServer::json(QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact));
}

// The 201 answer to a POST. Here data is one object, not an array as in list(), and it carries no
// attributes: {"data":{"id":"x","type":"apps"}} for created("apps", "x").
inline FakeServer::Response created(const QString &type, const QString &id) {
    return FakeServer::json(QJsonDocument(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("type"), type},
                                                                                          {QStringLiteral("id"), id}}}})
                                .toJson(QJsonDocument::Compact),
                            201);
}

inline QJsonObject attrs(std::initializer_list<QPair<QString, QJsonValue>> members) {
    QJsonObject object;
    // insert replaces an existing value, so when a key is given twice the last one wins.
    for (const auto &[key, value] : members) object.insert(key, value);
    return object;
}

// An app of the developer, as GET /v1/apps lists it.
inline QPair<QString, QJsonObject> app(const QString &id, const QString &name, const QString &bundleId) {
    // The sku simply repeats the id, and the primary locale is en-US for every app built here.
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

// Fills two state attributes from one argument. PREPARE_FOR_SUBMISSION goes into both; any other
// state is kept in appStoreState but becomes READY_FOR_DISTRIBUTION in appVersionState, as with
// READY_FOR_SALE. The creation date is the same for every version, so it can't be used to order
// them.
inline QPair<QString, QJsonObject> version(const QString &id, const QString &versionString, const QString &state,
                                    const QString &platform = QStringLiteral("IOS")) {
    return {id, attrs({{QStringLiteral("versionString"), versionString},
                       {QStringLiteral("appStoreState"), state},
                       {QStringLiteral("appVersionState"), state == QStringLiteral("PREPARE_FOR_SUBMISSION")
                                                               ? QStringLiteral("PREPARE_FOR_SUBMISSION")
                                                               : QStringLiteral("READY_FOR_DISTRIBUTION")},
                       {QStringLiteral("platform"), platform},
                       {QStringLiteral("createdDate"), QStringLiteral("2025-02-01T10:00:00Z")}})};
}

inline QPair<QString, QJsonObject> appInfo(const QString &id, const QString &state) {
    return {id, attrs({{QStringLiteral("state"), state}})};
}

// Only the locale is present; the text attributes are absent, not empty. serveListing builds
// localizations that hold texts.
inline QPair<QString, QJsonObject> localization(const QString &id, const QString &locale) {
    return {id, attrs({{QStringLiteral("locale"), locale}})};
}

// Whatever isn't a GET counts as a write. Entries read like "PATCH /v1/apps/app1" and keep the
// order of server.requests(), so a test can compare a whole sequence, or expect an empty list to
// show that nothing was changed remotely.
inline QList<QByteArray> writes(const FakeServer &server) {
    QList<QByteArray> found;
    for (const auto &request : server.requests())
        if (request.method != "GET") found.append(request.method + ' ' + request.path);
    return found;
}

// A real store in a temporary folder and complete credentials in a keyring
// service of the test's own.
struct Fixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse, so the order matters: path and
    // defaults need the folder, credentials needs defaults and service, and the store goes away
    // before the folder that holds its file.
    TempFolder folder;
    QString path = folder.path(QStringLiteral("Tolvaren.sqlite"));
    ObjectStore store;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore credentials{defaults, service};
    AscFakeServer asc;
    // The question before a write never confirmed is sent again: answered yes unless a test answers no.
    ResendAnswers resend;
    // A write App Store Connect didn't answer is read back once; tests that read again set their own waits.
    UnansweredWrite::Waits waits = UnansweredWrite::waits();

    void SetUp() override {
        // The process's unanswered writes (and their watches) are this test's alone.
        UnansweredWrite::Writes::instance().forgetAll();
        // One read with no delay keeps tests fast. The previous setting was already copied into
        // waits when the fixture was constructed, so TearDown can put it back.
        UnansweredWrite::setWaits({1, std::chrono::milliseconds(0)});
        auto error = store.open(path);
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_FALSE(error) << error->description().toStdString();
        // qWaitFor keeps the event loop running while it polls, so pending credential work can
        // finish before the test credentials are set. Nothing waits after setCredentials; a test
        // that needs them settled has to wait itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        credentials.setCredentials(testCredentials());
    }
    void TearDown() override {
        // Waiting comes first, so that a credentials change still under way can't write the key
        // again after it has been removed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
        UnansweredWrite::Writes::instance().forgetAll();
        UnansweredWrite::setWaits(waits);
    }

    void clearCredentials() { credentials.setCredentials(ASCCredentials{}); }

    // Two apps; the first has a live and a pending version and a live app
    // info, and no localizations yet.
    void servePushAccount() {
        asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), {app(QStringLiteral("app1"), QStringLiteral("Focus"), QStringLiteral("com.example.focus")),
                                                                 app(QStringLiteral("app2"), QStringLiteral("Tides"), QStringLiteral("com.example.tides"))}));
        asc.on("GET", "/v1/apps/app1/appStoreVersions",
               list(QStringLiteral("appStoreVersions"), {version(QStringLiteral("v-live"), QStringLiteral("1.0"), QStringLiteral("READY_FOR_SALE")),
                                                         version(QStringLiteral("v-next"), QStringLiteral("1.1"), QStringLiteral("PREPARE_FOR_SUBMISSION"))}));
        asc.on("GET", "/v1/apps/app1/appInfos", list(QStringLiteral("appInfos"), {appInfo(QStringLiteral("info1"), QStringLiteral("READY_FOR_DISTRIBUTION"))}));
        // The second app mirrors the first: its version is live while its app info is the one
        // being prepared. No localization routes are registered for it here.
        asc.on("GET", "/v1/apps/app2/appStoreVersions",
               list(QStringLiteral("appStoreVersions"), {version(QStringLiteral("t-live"), QStringLiteral("3.0"), QStringLiteral("READY_FOR_SALE"))}));
        asc.on("GET", "/v1/apps/app2/appInfos", list(QStringLiteral("appInfos"), {appInfo(QStringLiteral("tinfo"), QStringLiteral("PREPARE_FOR_SUBMISSION"))}));
        // Empty remote lists unless a test says otherwise.
        asc.on("GET", "/v1/appInfos/info1/appInfoLocalizations", list(QStringLiteral("appInfoLocalizations"), {}));
        asc.on("GET", "/v1/appStoreVersions/v-next/appStoreVersionLocalizations", list(QStringLiteral("appStoreVersionLocalizations"), {}));
    }

    // Two apps with a listing each: the first in three locales, the third without texts.
    void servePullAccount() {
        asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), {app(QStringLiteral("app1"), QStringLiteral("Focus"), QStringLiteral("com.example.focus")),
                                                                 app(QStringLiteral("app2"), QStringLiteral("Tides"), QStringLiteral("com.example.tides"))}));
        // The locales differ on purpose: en-US has both texts, de-DE a name with an empty
        // description, and fr-FR is listed on both sides with two empty strings.
        serveListing("app1", {{"en-US", "Focus", "Deep work."}, {"de-DE", "Fokus", ""}, {"fr-FR", "", ""}});
        serveListing("app2", {{"en-US", "Tides", "Sea."}});
    }

    // An app with one app info and one version whose localizations hold the given texts.
    void serveListing(const QByteArray &appID, QList<std::tuple<QString, QString, QString>> locales) {
        // The other ids derive from this one: app1 gives the app info app1-info, the version
        // app1-v and localizations such as app1en-US. The paths below are put together from the
        // same parts and must change along with them.
        const QString id = QString::fromLatin1(appID);
        asc.on("GET", "/v1/apps/" + appID + "/appInfos", list(QStringLiteral("appInfos"), {{id + QStringLiteral("-info"), attrs({{"state", "READY_FOR_DISTRIBUTION"}})}}));
        asc.on("GET", "/v1/apps/" + appID + "/appStoreVersions",
               list(QStringLiteral("appStoreVersions"), {{id + QStringLiteral("-v"), attrs({{"versionString", "2.0"}, {"appStoreState", "READY_FOR_SALE"},
                                                                                           {"platform", "IOS"}, {"createdDate", "2025-01-01T00:00:00Z"}})}}));
        // The name belongs to the app info and the description to the version, so each locale
        // yields one entry in both lists. The two share an id and differ only in resource type.
        QList<QPair<QString, QJsonObject>> names, texts;
        for (const auto &[code, name, description] : locales) {
            names.append({id + code, attrs({{"locale", code}, {"name", name}})});
            texts.append({id + code, attrs({{"locale", code}, {"description", description}})});
        }
        asc.on("GET", "/v1/appInfos/" + appID + "-info/appInfoLocalizations", list(QStringLiteral("appInfoLocalizations"), names));
        asc.on("GET", "/v1/appStoreVersions/" + appID + "-v/appStoreVersionLocalizations", list(QStringLiteral("appStoreVersionLocalizations"), texts));
    }

    // Returns the draft as it was inserted, so its id can be passed to addLocale. The insert is
    // checked with EXPECT because ASSERT can't be used in a function that returns a value.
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
        // This id is what ties the locale to its draft.
        locale.draft = draft.id;
        EXPECT_FALSE(store.insert(locale));
        return locale;
    }

    // Makes every later insert into a table fail inside SQLite, through a second connection to the file.
    void failInsertsInto(const QString &table) {
        // Qt keeps connection names for the whole process, so a fresh UUID prevents a clash with
        // the store's connection or an earlier call.
        const QString name = QStringLiteral("sabotage-") + QUuid::createUuid().toString();
        {
            // The inner block ends the lives of db and query before removeDatabase runs; Qt
            // requires that no object still uses a connection being removed.
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            // A trigger is part of the database file's schema, so it also acts on the store's own
            // connection and outlasts this one. ABORT undoes the insert and reports the given
            // message as the error; updates and deletes still work.
            ASSERT_TRUE(query.exec(QStringLiteral("CREATE TRIGGER sabotage_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                                       .arg(table)))
                << query.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

}
