#include "studio/ScreenshotUploadModel.h"

#include "connect/ASCService.h"
#include "listing/SyncTestSupport.h"
#include "store/ScreenshotLocaleEntry.h"
#include "store/ScreenshotProject.h"
#include "studio/views/ScreenshotUploadSheet.h"
#include "ui/views/AppPickerComboBox.h"
#include "support/AppPickerChecks.h"
#include "support/Patience.h"
#include "support/Screenshot.h"
#include "support/UnansweredWaits.h"
#include "UploadSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace SyncTest;
using namespace UploadNames;

namespace {

FakeServer::Response screenshotSets(const QList<QPair<QString, QString>> &sets) {
    QList<QPair<QString, QJsonObject>> items;
    for (const auto &[id, type] : sets) items.append({id, attrs({{QStringLiteral("screenshotDisplayType"), type}})});
    return list(QStringLiteral("appScreenshotSets"), items);
}

FakeServer::Response screenshots(const QStringList &ids) {
    QList<QPair<QString, QJsonObject>> items;
    for (const auto &id : ids) items.append({id, QJsonObject{}});
    return list(QStringLiteral("appScreenshots"), items);
}

// A set's screenshots with their file names and delivery states.
FakeServer::Response screenshotStates(const QList<std::tuple<QString, QString, QString>> &held) {
    QList<QPair<QString, QJsonObject>> items;
    for (const auto &[id, fileName, state] : held)
        items.append({id, attrs({{QStringLiteral("fileName"), fileName},
                                 {QStringLiteral("assetDeliveryState"), QJsonObject{{QStringLiteral("state"), state}}}})});
    return list(QStringLiteral("appScreenshots"), items);
}

struct Upload : Fixture {
    FakeServer uploadHost;
    ScreenshotProject project;
    int partStatus = 200;
    int partCount = 1;   // parts of a reservation, each an equal share of the file
    bool hangUpReservation = false, hangUpParts = false;   // take the request, then close without an answer
    std::shared_ptr<FakeServer::Gate> reservationGate, partGate;   // hold those answers while set

    void SetUp() override {
        Fixture::SetUp();
        project = ScreenshotProject::create(QStringLiteral("Hero"));
        ASSERT_FALSE(store.insert(project));
        serveFocus(asc, {localization(QStringLiteral("loc-en"), QStringLiteral("en-US")), localization(QStringLiteral("loc-ja"), QStringLiteral("ja"))});
        // The reservation's one part covers the whole file it announced.
        asc.onHandler("POST", "/v1/appScreenshots", [this](const FakeServer::Request &request) {
            const auto size = QJsonDocument::fromJson(request.body)["data"]["attributes"]["fileSize"].toInteger();
            QJsonArray parts;
            const qint64 share = size / partCount;
            for (int k = 0; k < partCount; ++k) {
                const qint64 length = k + 1 == partCount ? size - k * share : share;
                parts.append(QJsonObject{{"method", "PUT"}, {"url", uploadHost.url().toString() + QStringLiteral("/part")},
                                         {"length", length}, {"offset", k * share},
                                         {"requestHeaders", QJsonArray{QJsonObject{{"name", "Content-Type"}, {"value", "image/png"}}}}});
            }
            const QJsonObject data{{"type", "appScreenshots"}, {"id", "new1"}, {"attributes", QJsonObject{{"uploadOperations", parts}}}};
            auto reserved = FakeServer::json(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact), 201);
            reserved.gate = reservationGate;
            reserved.hangUp = hangUpReservation;
            return reserved;
        });
        asc.on("PATCH", "/v1/appScreenshots/new1", FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})"));
        for (const char *id : {"/v1/appScreenshots/s1", "/v1/appScreenshots/s2", "/v1/appScreenshots/new1"})
            asc.on("DELETE", id, FakeServer::text("", 204));
        uploadHost.onHandler("PUT", "/part", [this](const FakeServer::Request &) {
            auto part = FakeServer::text("", partStatus);
            part.gate = partGate;
            part.hangUp = hangUpParts;
            return part;
        });
    }

    std::unique_ptr<ScreenshotUploadModel> makeModel() {
        auto *service = new ASCService(asc.url());
        service->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
        auto model = std::make_unique<ScreenshotUploadModel>(store, project.id, credentials, service);
        model->setNumberSource([] { return 4821; });
        return model;
    }

    // Method and path of every request to App Store Connect after the loads.
    QStringList writesAndReads(int from) const {
        QStringList seen;
        const auto all = asc.requests();
        for (int i = from; i < all.size(); ++i) seen << QString::fromLatin1(all[i].method + ' ' + all[i].path);
        return seen;
    }
};

}

TEST_F(Upload, FirstLoadPicksTheFirstOfEachLevelAndCountsTheSet) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets",
           screenshotSets({{"set-ipad", "APP_IPAD_PRO_3GEN_129"}, {"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1", "s2"}));
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    EXPECT_EQ(model->selectedAppID(), QStringLiteral("app1"));
    EXPECT_EQ(model->selectedVersionID(), QStringLiteral("v1"));
    EXPECT_EQ(model->selectedLocale(), QStringLiteral("en-US"));
    EXPECT_EQ(model->existingCount(), 2);
    EXPECT_TRUE(model->canUpload());
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(ScreenshotUploadModel::versionLabel(model->versions().first()), QStringLiteral("v1.1 \u00B7 Prepare For Submission"));
    EXPECT_EQ(ScreenshotUploadModel::localeLabel(QStringLiteral("xx")), QStringLiteral("\U0001F310 xx"));

    // Choosing another locale reloads only the count; a failed count is no count.
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-ja/appScreenshotSets", FakeServer::text("", 500));
    QCoro::waitFor(model->chooseLocale(QStringLiteral("ja")));
    EXPECT_EQ(model->existingCount(), 0);
    EXPECT_FALSE(model->needsConfirmation());
}

TEST_F(Upload, AddsToTheExistingSetWithoutDeleting) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1"}));
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    const int before = asc.count();
    QCoro::waitFor(model->upload());

    // The set is read before the reservation: what it lists then is never taken for the reservation.
    EXPECT_EQ(writesAndReads(before), (QStringList{"GET /v1/appStoreVersionLocalizations/loc-en/appScreenshotSets",
                                                   "GET /v1/appScreenshotSets/set1/appScreenshots",
                                                   "POST /v1/appScreenshots", "PATCH /v1/appScreenshots/new1",
                                                   "GET /v1/appStoreVersionLocalizations/loc-en/appScreenshotSets",
                                                   "GET /v1/appScreenshotSets/set1/appScreenshots"}));
    const auto reserve = requestsTo(asc, "POST", "/v1/appScreenshots").first();
    const QJsonObject attributes = QJsonDocument::fromJson(reserve.body)["data"]["attributes"].toObject();
    EXPECT_EQ(attributes["fileName"].toString(), QStringLiteral("kelvanter-iPhone-6.9-4821.png"));
    // The part carried the whole PNG, and the commit its checksum.
    ASSERT_EQ(uploadHost.count(), 1);
    const QByteArray png = uploadHost.last().body;
    EXPECT_EQ(png.size(), attributes["fileSize"].toInteger());
    EXPECT_EQ(QImage::fromData(png, "PNG").size(), QSize(1290, 2796));
    const auto commit = QJsonDocument::fromJson(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").first().body);
    EXPECT_EQ(commit["data"]["attributes"]["sourceFileChecksum"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(model->statusMessage(),
              QStringLiteral("Uploaded kelvanter-iPhone-6.9-4821.png to en-US. Check App Store Connect \u2192 APP_IPHONE_67."));
    EXPECT_FALSE(model->isUploading());
    EXPECT_FALSE(model->progressText());
}

// A second upload's steps stand alone: the first one's green line goes as it starts.
TEST_F(Upload, ASecondUploadDoesntKeepTheFirstOnesLine) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1"}));
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    QCoro::waitFor(model->upload());
    ASSERT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::success);
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response commit = FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})");
    commit.gate = gate;
    asc.on("PATCH", "/v1/appScreenshots/new1", commit);
    auto second = model->upload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() == 1; }, patientMs));
    EXPECT_EQ(model->progressText(), QStringLiteral("Committing\u2026"));
    EXPECT_EQ(model->statusMessage(), std::nullopt);
    gate->open();
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::success);
}

TEST_F(Upload, CreatesTheSetWhenNoneMatchesAndDeletesNothing) {
    auto mac = *store.fetch<ScreenshotProject>(project.id);
    mac.setPreset(CanvasPreset::macBook);
    ASSERT_FALSE(store.save(mac));
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("POST", "/v1/appScreenshotSets", created(QStringLiteral("appScreenshotSets"), QStringLiteral("set-mac")));
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    model->setReplaceExisting(true);
    const int before = asc.count();
    QCoro::waitFor(model->upload());
    const QStringList seen = writesAndReads(before);
    EXPECT_EQ(seen.mid(0, 4), (QStringList{"GET /v1/appStoreVersionLocalizations/loc-en/appScreenshotSets",
                                           "POST /v1/appScreenshotSets", "POST /v1/appScreenshots",
                                           "PATCH /v1/appScreenshots/new1"}));
    EXPECT_FALSE(seen.join(u' ').contains(QStringLiteral("DELETE")));
    const auto setBody = QJsonDocument::fromJson(requestsTo(asc, "POST", "/v1/appScreenshotSets").first().body);
    EXPECT_EQ(setBody["data"]["attributes"]["screenshotDisplayType"].toString(), QStringLiteral("APP_DESKTOP"));
    EXPECT_EQ(QImage::fromData(uploadHost.last().body, "PNG").size(), QSize(2880, 1800));
}

// Replacing uploads and commits the new one first, then deletes exactly the
// confirmed screenshots.
TEST_F(Upload, ReplacingDeletesTheConfirmedScreenshotsAfterTheCommit) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1", "s2"}));
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    model->setReplaceExisting(true);
    ASSERT_TRUE(model->needsConfirmation());
    model->confirmDeletes();
    const int before = asc.count();
    QCoro::waitFor(model->upload());
    EXPECT_EQ(writesAndReads(before).mid(0, 6),
              (QStringList{"GET /v1/appStoreVersionLocalizations/loc-en/appScreenshotSets",
                           "GET /v1/appScreenshotSets/set1/appScreenshots", "POST /v1/appScreenshots",
                           "PATCH /v1/appScreenshots/new1", "DELETE /v1/appScreenshots/s1", "DELETE /v1/appScreenshots/s2"}));
    EXPECT_TRUE(model->statusMessage()->startsWith(QStringLiteral("Uploaded ")));
}

// The credentials are cleared or replaced while one request of a replacing
// upload is on its way: the run sends nothing more to the old account (no
// further part, no commit, no deletion of the old screenshots, not even of
// its own reservation) and says what the old account was left with.
TEST_F(Upload, AnUploadStopsBeforeItsNextRequestOnceTheCredentialsChange) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1", "s2"}));
    auto commit = FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})");
    ASCCredentials otherAccount = testCredentials();
    otherAccount.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    otherAccount.keyID = QStringLiteral("7Q2W3E4R5T");
    partCount = 2;
    const QString lead = QStringLiteral("The upload stopped when the App Store Connect credentials changed; nothing more was "
                                        "sent to the previous account. ");
    const QString reserved = lead + QStringLiteral("It keeps an uncommitted reservation of kelvanter-iPhone-6.9-4821.png in "
                                                   "the APP_IPHONE_67 set of en-US; delete it in App Store Connect.");
    const QString committed = lead + QStringLiteral("kelvanter-iPhone-6.9-4821.png was uploaded to en-US there. 2 old "
                                                    "screenshots that were to be replaced are still in the set.");
    enum class Held { reservation, part, commit };
    struct Case {
        const char *name;
        Held held;
        bool replaced;   // by another account's; else cleared
        int parts;       // parts sent
        QString status;
    };
    for (const auto &c : {Case{"reservation, cleared", Held::reservation, false, 0, reserved},
                          Case{"first part, replaced", Held::part, true, 1, reserved},
                          Case{"first part, cleared", Held::part, false, 1, reserved},
                          Case{"commit, cleared", Held::commit, false, 2, committed},
                          Case{"commit, replaced", Held::commit, true, 2, committed}}) {
        SCOPED_TRACE(c.name);
        credentials.setCredentials(testCredentials());
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        const auto gate = std::make_shared<FakeServer::Gate>();
        reservationGate = c.held == Held::reservation ? gate : nullptr;
        partGate = c.held == Held::part ? gate : nullptr;
        commit.gate = c.held == Held::commit ? gate : nullptr;
        asc.on("PATCH", "/v1/appScreenshots/new1", commit);
        auto model = makeModel();
        QCoro::waitFor(model->loadApps());
        model->setReplaceExisting(true);
        model->confirmDeletes();
        const int ascBefore = asc.count();
        const int partsBefore = uploadHost.count();

        auto uploading = model->upload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() > 0; }, patientMs));
        credentials.setCredentials(c.replaced ? otherAccount : ASCCredentials{});
        model->clear();   // as the sheet does
        EXPECT_EQ(model->statusMessage(),
                  QStringLiteral("The App Store Connect credentials changed: the upload stops once the request under way is answered."));
        EXPECT_TRUE(model->isUploading());
        gate->open();
        QCoro::waitFor(std::move(uploading));

        const QStringList sent = writesAndReads(ascBefore);
        const QString heldWrite = c.held == Held::commit ? QStringLiteral("PATCH /v1/appScreenshots/new1") : QStringLiteral("POST /v1/appScreenshots");
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent.last(), heldWrite);   // the request under way was the last one
        EXPECT_EQ(uploadHost.count() - partsBefore, c.parts);
        for (const QString &request : sent) EXPECT_FALSE(request.startsWith(QStringLiteral("DELETE"))) << request.toStdString();
        EXPECT_EQ(model->statusMessage(), c.status);
        EXPECT_FALSE(model->progressText());
        EXPECT_FALSE(model->isUploading());
        EXPECT_FALSE(model->cleanupMessage());
        EXPECT_FALSE(model->replaceExisting());
        // The outcome stays through a further change of account.
        model->clear();
        EXPECT_EQ(model->statusMessage(), c.status);
    }
}

// The sheet open on account A with Replace ticked, uploading while the
// credentials are replaced by B's: the stopped upload's outcome stays in
// view, nothing of B is chosen, Replace is off, and Upload waits for the
// user's pick of B's app.
TEST_F(Upload, TheSheetLeavesTheNewAccountsTargetsToTheUser) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1"}));
    partCount = 2;
    partGate = std::make_shared<FakeServer::Gate>();
    ScreenshotUploadSheet sheet(makeModel().release());
    sheet.show();
    auto &model = sheet.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && model.existingCount() == 1; }, patientMs));
    auto *replace = sheet.findChild<QCheckBox *>();
    ASSERT_TRUE(replace);
    replace->click();
    ASSERT_TRUE(model.replaceExisting());
    model.confirmDeletes();
    QCoro::connect(model.upload(), &sheet, [] {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return partGate->waiting() > 0; }, patientMs));

    ASCCredentials otherAccount = testCredentials();
    otherAccount.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    otherAccount.keyID = QStringLiteral("7Q2W3E4R5T");
    const int appListsBefore = int(requestsTo(asc, "GET", "/v1/apps").size());
    credentials.setCredentials(otherAccount);
    partGate->open();
    // The run has ended and B's apps are listed.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !model.isUploading() && int(requestsTo(asc, "GET", "/v1/apps").size()) > appListsBefore && !model.isLoading();
    }, patientMs));
    EXPECT_EQ(uploadHost.count(), 1);   // the second part never went out
    EXPECT_TRUE(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").isEmpty());
    EXPECT_TRUE(sheet.statusLabel()->isVisible());
    EXPECT_TRUE(sheet.statusLabel()->text().contains(QStringLiteral("keeps an uncommitted reservation")))
        << sheet.statusLabel()->text().toStdString();
    EXPECT_EQ(sheet.appPicker()->count(), 2);   // "Select…" and B's app
    EXPECT_EQ(sheet.appPicker()->currentIndex(), 0);
    EXPECT_FALSE(model.selectedAppID());
    EXPECT_FALSE(replace->isChecked());
    EXPECT_FALSE(model.replaceExisting());
    EXPECT_FALSE(sheet.uploadButton()->isEnabled());
    Screenshot::capture(sheet, QStringLiteral("upload-stopped-by-account-change"));

    // The user picks B's app: its version and locale follow, and Upload may act on them.
    sheet.appPicker()->setCurrentIndex(1);
    Q_EMIT sheet.appPicker()->activated(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.selectedLocale().has_value() && sheet.uploadButton()->isEnabled(); }, patientMs));
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("app1"));
    EXPECT_FALSE(model.replaceExisting());
}

// The replace question is open when the credentials are replaced: it names
// the old account's screenshots, so it closes unanswered and nothing is sent.
TEST_F(Upload, TheReplaceQuestionClosesWhenTheAccountChanges) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1", "s2"}));
    ScreenshotUploadSheet sheet(makeModel().release());
    sheet.show();
    auto &model = sheet.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && model.existingCount() == 2; }, patientMs));
    model.setReplaceExisting(true);
    ASCCredentials otherAccount = testCredentials();
    otherAccount.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    bool asked = false, leftOpen = false;
    QTimer replace;   // replaces the credentials once the question is up
    QObject::connect(&replace, &QTimer::timeout, [&] {
        if (!sheet.question() || !sheet.question()->isVisible()) return;
        if (asked) {   // still up after the change: answer it, so the test ends
            leftOpen = true;
            sheet.question()->reject();
            return;
        }
        asked = true;
        credentials.setCredentials(otherAccount);
    });
    replace.start(20);
    const int before = asc.count();
    QTest::mouseClick(sheet.uploadButton(), Qt::LeftButton);
    replace.stop();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(leftOpen);
    EXPECT_FALSE(sheet.question());
    EXPECT_FALSE(model.isUploading());
    EXPECT_FALSE(model.replaceExisting());
    for (const QString &request : writesAndReads(before))
        EXPECT_FALSE(request.startsWith(QStringLiteral("POST")) || request.startsWith(QStringLiteral("DELETE"))) << request.toStdString();
}

// The count of a set waits on its first answer while the credentials are
// replaced: the set's screenshots are asked for with neither account's.
TEST_F(Upload, ACountUnderWayAsksNothingMoreOnceTheAccountChanges) {
    auto sets = screenshotSets({{"set1", "APP_IPHONE_67"}});
    const auto gate = std::make_shared<FakeServer::Gate>();
    sets.gate = gate;
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", sets);
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1", "s2"}));
    auto model = makeModel();
    auto loading = model->loadApps();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() > 0; }, patientMs));
    ASCCredentials otherAccount = testCredentials();
    otherAccount.issuerID = QStringLiteral("5b1c0d2e-2222-47e3-e053-5b8c7c11a4d2");
    credentials.setCredentials(otherAccount);
    model->clear();   // as the sheet does when its credentials are replaced
    gate->open();
    QCoro::waitFor(std::move(loading));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asc.answering() == 0; }, patientMs));
    for (const auto &request : asc.requests()) EXPECT_NE(request.path.toStdString(), "/v1/appScreenshotSets/set1/appScreenshots");
    EXPECT_EQ(model->existingCount(), 0);
}

// Screenshots the user never saw in the question are not deleted: the run
// stops before writing anything and asks about them.
TEST_F(Upload, UnconfirmedScreenshotsStopTheRunAndAsk) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", QList<FakeServer::Response>{FakeServer::text("", 500), screenshots({"s1"})});
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());   // the count failed: nothing to confirm
    EXPECT_EQ(model->existingCount(), 0);
    model->setReplaceExisting(true);
    QSignalSpy asked(model.get(), &ScreenshotUploadModel::confirmationNeeded);
    QCoro::waitFor(model->upload());
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(model->pendingDeleteCount(), 1);
    EXPECT_TRUE(requestsTo(asc, "POST", "/v1/appScreenshots").isEmpty());
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/appScreenshots/s1").isEmpty());
    EXPECT_FALSE(model->isUploading());

    model->confirmDeletes();
    QCoro::waitFor(model->upload());
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appScreenshots/s1").size(), 1);
}

TEST_F(Upload, RefusedPartStopsBeforeTheCommitAndTakesBackTheReservation) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1"}));
    partStatus = 403;
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    model->setReplaceExisting(true);
    model->confirmDeletes();
    QCoro::waitFor(model->upload());
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Upload failed: App Store Connect answered HTTP 403 (Forbidden).\nUpload chunk failed"));
    EXPECT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::failure);
    EXPECT_TRUE(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").isEmpty());
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appScreenshots/new1").size(), 1);
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/appScreenshots/s1").isEmpty());   // the old gallery stays
    EXPECT_EQ(model->existingCount(), 1);
    EXPECT_FALSE(model->isUploading());
}

// A write App Store Connect takes but never answers may have been made: the
// run sends nothing more (no second write of any kind: no second set, no
// further delete, no second reservation, no part or commit after an
// unanswered reservation, neither its own reservation nor the old
// screenshots deleted after an unanswered commit), the sheet says what may
// have happened, and the set is read back: the count and the status (or, for
// the clean-up after the commit, the line of old screenshots left) then show
// what App Store Connect holds.
TEST_F(Upload, AnUnansweredWriteIsReadBackNotSentAgain) {
    const QString file = QStringLiteral("kelvanter-iPhone-6.9-4821.png");
    const QString reservedLead = file + QStringLiteral(" may have been reserved in the APP_IPHONE_67 set of en-US: App Store "
                                                       "Connect didn't answer. Nothing more was sent. ");
    const QString commitLead = file + QStringLiteral(" may have been uploaded to en-US: App Store Connect didn't answer its "
                                                     "commit. Nothing more was sent. ");
    const QString commitFound = file + QStringLiteral(" was uploaded to en-US: App Store Connect didn't answer its commit, but shows it "
                                                      "as uploaded now. Nothing more was sent.");
    const QString createdLead = QStringLiteral("The APP_IPHONE_67 set of en-US may have been created: App Store Connect didn't "
                                               "answer. Nothing more was sent. ");
    const QString deletedLead = QStringLiteral("The old screenshots may have been deleted: App Store Connect didn't answer. "
                                               "Nothing more was sent. ");
    const QString uploaded = QStringLiteral("Uploaded ") + file + QStringLiteral(" to en-US. Check App Store Connect \u2192 APP_IPHONE_67.");
    const QString cleanupUnanswered = QStringLiteral("still in the set: App Store Connect didn't answer a delete, so the clean-up "
                                                     "sent nothing more.");
    QStringList full;   // a set with no room left: emptied before the upload
    for (int i = 1; i <= ScreenshotUploadModel::setCapacity; ++i) full << QStringLiteral("s%1").arg(i);
    using Held = QList<std::tuple<QString, QString, QString>>;
    const auto olds = [](const QStringList &ids, int from) {
        Held held;
        for (const QString &id : ids.mid(from)) held.append({id, id + QStringLiteral(".png"), QStringLiteral("COMPLETE")});
        return held;
    };
    enum class Write { createSet, emptySet, reservation, commit, cleanUp };
    using Kind = ScreenshotUploadModel::StatusKind;
    const QStringList sets{"GET /v1/appStoreVersionLocalizations/loc-en/appScreenshotSets"};
    const QStringList readOld = sets + QStringList{"GET /v1/appScreenshotSets/set1/appScreenshots"};
    const QString readSet = QStringLiteral("GET /v1/appScreenshotSets/set1/appScreenshots");
    const QStringList reserveAndCommit{"POST /v1/appScreenshots", "PATCH /v1/appScreenshots/new1"};
    struct Case {
        const char *name;
        Write hungUp;       // the write taken but never answered
        QStringList old;    // the set's screenshots when the run starts; no set at all when empty
        Held held;          // the set as read back (and its screenshots)
        bool setReadBack;   // the set exists when read back
        QStringList sent;   // every request of the run to App Store Connect, in order
        QString status;
        Kind kind;
        QString cleanup;    // the line of old screenshots offered for deletion
        int count = -1;     // the count shown after, when not all that was read back
    };
    const Case cases[] = {
        {"set creation, made", Write::createSet, {}, {}, true,
         sets + QStringList{"POST /v1/appScreenshotSets"} + sets + QStringList{readSet},
         createdLead + QStringLiteral("Read back, the set is there: upload again to add the screenshot to it."), Kind::failure, {}},
        {"set creation, not made", Write::createSet, {}, {}, false, sets + QStringList{"POST /v1/appScreenshotSets"} + sets,
         createdLead + QStringLiteral("App Store Connect doesn't show ") + theSet +
             QStringLiteral(" yet; it may still appear. Tolvaren keeps looking until "),
         Kind::neutral, {}},
        // The third delete goes unanswered; the first two were answered.
        {"emptying a full set, made", Write::emptySet, full, olds(full, 3), true,
         readOld + QStringList{"DELETE /v1/appScreenshots/s1", "DELETE /v1/appScreenshots/s2", "DELETE /v1/appScreenshots/s3", readSet},
         deletedLead + QStringLiteral("Read back, the set still holds 7 of the 10 old screenshots."), Kind::failure, {}},
        {"emptying a full set, not made", Write::emptySet, full, olds(full, 2), true,
         readOld + QStringList{"DELETE /v1/appScreenshots/s1", "DELETE /v1/appScreenshots/s2", "DELETE /v1/appScreenshots/s3", readSet},
         deletedLead + QStringLiteral("Read back, the set still holds 8 of the 10 old screenshots."), Kind::failure, {}},
        // The run's own reservation, made with no upload, is taken back.
        {"reservation, made", Write::reservation, {"s1"}, {{"s1", "old.png", "COMPLETE"}, {"r9", file, "AWAITING_UPLOAD"}}, true,
         readOld + QStringList{"POST /v1/appScreenshots", readSet, "DELETE /v1/appScreenshots/r9"},
         reservedLead + QStringLiteral("Read back, the set held it reserved with no upload: the reservation was taken back, so "
                                       "nothing was uploaded. Upload sends the screenshot anew."),
         Kind::failure, {}, 1},
        {"reservation, not made", Write::reservation, {"s1"}, {{"s1", "old.png", "COMPLETE"}}, true,
         readOld + QStringList{"POST /v1/appScreenshots", readSet},
         reservedLead + QStringLiteral("App Store Connect doesn't show the reservation of ") + file + QStringLiteral(" in ") + theSet +
             QStringLiteral(" yet; it may still appear. Tolvaren keeps looking until "),
         Kind::neutral, {}},
        {"commit, made", Write::commit, {"s1"}, {{"s1", "old.png", "COMPLETE"}, {"new1", file, "UPLOAD_COMPLETE"}}, true,
         readOld + reserveAndCommit + QStringList{readSet}, commitFound,
         Kind::success,
         QStringLiteral("1 old screenshot couldn't be deleted and is still in the set: App Store Connect didn't confirm the commit, so "
                        "the upload sent nothing more.")},
        {"commit, not made", Write::commit, {"s1"}, {{"s1", "old.png", "COMPLETE"}, {"new1", file, "AWAITING_UPLOAD"}}, true,
         readOld + reserveAndCommit + QStringList{readSet},
         commitLead + QStringLiteral("App Store Connect doesn't show ") + uploadedTo(file) +
             QStringLiteral(" yet; it may still appear. Tolvaren keeps looking until "),
         Kind::neutral, {}, 1},   // the reservation without its file is no screenshot of the count
        // After the commit the old ones are deleted; the first delete goes unanswered.
        {"clean-up delete, made", Write::cleanUp, {"s1", "s2"}, {{"new1", file, "COMPLETE"}, {"s2", "old.png", "COMPLETE"}}, true,
         readOld + reserveAndCommit + QStringList{"DELETE /v1/appScreenshots/s1", readSet} + readOld, uploaded, Kind::success,
         QStringLiteral("Read back, 1 old screenshot is ") + cleanupUnanswered},
        {"clean-up delete, not made", Write::cleanUp, {"s1", "s2"},
         {{"s1", "old.png", "COMPLETE"}, {"new1", file, "COMPLETE"}, {"s2", "old.png", "COMPLETE"}}, true,
         readOld + reserveAndCommit + QStringList{"DELETE /v1/appScreenshots/s1", readSet} + readOld, uploaded, Kind::success,
         QStringLiteral("Read back, 2 old screenshots are ") + cleanupUnanswered},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UnansweredWrite::Writes::instance().forgetAll();   // no case reads first for an earlier one
        const bool hasSet = !c.old.isEmpty();
        const auto setsNow = [](bool exists) {
            return exists ? screenshotSets({{"set1", "APP_IPHONE_67"}}) : screenshotSets({});
        };
        asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", setsNow(hasSet));
        asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots(c.old));
        asc.on("POST", "/v1/appScreenshotSets",
               c.hungUp == Write::createSet ? FakeServer::hungUp() : created(QStringLiteral("appScreenshotSets"), QStringLiteral("set1")));
        hangUpReservation = c.hungUp == Write::reservation;
        asc.on("PATCH", "/v1/appScreenshots/new1",
               c.hungUp == Write::commit ? FakeServer::hungUp() : FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})"));
        for (const QString &id : full)
            asc.on("DELETE", "/v1/appScreenshots/" + id.toLatin1(), FakeServer::text("", 204));
        if (c.hungUp == Write::emptySet) asc.on("DELETE", "/v1/appScreenshots/s3", FakeServer::hungUp());
        if (c.hungUp == Write::cleanUp) asc.on("DELETE", "/v1/appScreenshots/s1", FakeServer::hungUp());
        asc.on("DELETE", "/v1/appScreenshots/r9", FakeServer::text("", 204));
        ScreenshotUploadSheet sheet(makeModel().release());
        sheet.show();
        auto &model = sheet.model();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return !model.isLoading() && model.selectedLocale() && model.existingCount() == c.old.size();
        }, patientMs));
        model.setReplaceExisting(true);
        model.confirmDeletes();
        // The run finds the set (and reads its old screenshots), then, after the
        // unanswered write, reads back the set as it is now.
        asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets",
               QList<FakeServer::Response>{setsNow(hasSet), setsNow(c.setReadBack)});
        asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots",
               hasSet ? QList<FakeServer::Response>{screenshots(c.old), screenshotStates(c.held)}
                      : QList<FakeServer::Response>{screenshotStates(c.held)});
        asc.clear();
        uploadHost.clear();
        QCoro::waitFor(model.upload());

        EXPECT_EQ(writesAndReads(0), c.sent);
        EXPECT_EQ(uploadHost.count(), c.hungUp == Write::commit || c.hungUp == Write::cleanUp ? 1 : 0);
        // A write not shown yet is watched until a time of day: the line ends with it.
        const bool watched = c.status.endsWith(QStringLiteral("until "));
        ASSERT_TRUE(model.statusMessage());
        if (watched) EXPECT_TRUE(model.statusMessage()->startsWith(c.status)) << model.statusMessage()->toStdString();
        else EXPECT_EQ(model.statusMessage(), c.status);
        EXPECT_EQ(model.statusKind(), c.kind);
        EXPECT_EQ(model.existingCount(), c.count >= 0 ? c.count : c.held.size());
        EXPECT_EQ(model.cleanupMessage().value_or(QString()), c.cleanup);
        EXPECT_EQ(model.hasLeftOvers(), !c.cleanup.isEmpty());
        EXPECT_FALSE(model.isUploading());
        EXPECT_FALSE(model.progressText());
        // The sheet shows the same, with the count of what the set holds now.
        EXPECT_EQ(sheet.statusLabel()->text(), model.statusMessage());
        EXPECT_TRUE(sheet.statusLabel()->isVisible());
        EXPECT_EQ(sheet.retryCleanupButton()->isVisible(), !c.cleanup.isEmpty());
        if (!c.cleanup.isEmpty()) EXPECT_EQ(sheet.cleanupLabel()->text(), c.cleanup);
        EXPECT_TRUE(sheet.uploadButton()->isEnabled());
        if (c.hungUp == Write::commit && !c.cleanup.isEmpty()) {
            Screenshot::capture(sheet, QStringLiteral("upload-commit-unanswered"));
            // Deleting the old one is the user's to ask for; it sends nothing else.
            asc.clear();
            asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshotStates({{"new1", file, "COMPLETE"}}));
            sheet.retryCleanupButton()->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isUploading(); }, patientMs));
            EXPECT_EQ(writesAndReads(0), (QStringList{"DELETE /v1/appScreenshots/s1",
                                                      "GET /v1/appStoreVersionLocalizations/loc-en/appScreenshotSets",
                                                      "GET /v1/appScreenshotSets/set1/appScreenshots"}));
            EXPECT_FALSE(model.hasLeftOvers());
        }
    }
}

// A commit App Store Connect took without answering that shows only at a
// later read is taken up, with one commit sent: at a quick read, or, after
// them, by the watch. An Upload pressed while it is watched reads the set
// first and, still not shown, asks: "No" sends nothing; "Yes" commits the same
// reservation again, never a second one made.
TEST_F(Upload, ACommitMadeAfterItsDeadlineIsTakenUpAndNeverMadeTwice) {
    const UnansweredWaits waits(3, std::chrono::milliseconds(10), std::chrono::minutes(10), std::chrono::milliseconds(20));
    const QString file = QStringLiteral("kelvanter-iPhone-6.9-4821.png");
    const QString commitLead = file + QStringLiteral(" may have been uploaded to en-US: App Store Connect didn't answer its "
                                                     "commit. Nothing more was sent. ");
    const QString commitFound = file + QStringLiteral(" was uploaded to en-US: App Store Connect didn't answer its commit, but shows it "
                                                      "as uploaded now. Nothing more was sent.");
    enum class Press { none, no, yes };   // an Upload while it is watched, and the answer to the question
    const struct {
        const char *name;
        int landsAt;   // the read back from which the set shows it uploaded; 0: once the test says so
        Press press;
        QString status;
        int commits;
    } cases[] = {
        {"shown at the second quick read", 2, Press::none, commitFound, 1},
        {"shown while it is watched", 0, Press::none, QStringLiteral("App Store Connect shows ") + uploadedTo(file) + QStringLiteral(" now."), 1},
        {"pressed while watched, answered no", 0, Press::no, QStringLiteral("App Store Connect shows ") + uploadedTo(file) + QStringLiteral(" now."), 1},
        {"pressed while watched, answered yes", 0, Press::yes,
         QStringLiteral("Uploaded ") + file + QStringLiteral(" to en-US. Check App Store Connect \u2192 APP_IPHONE_67."), 2},
    };
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    // The set before the run holds the old one only; read back, the run's file too.
    const auto reads = std::make_shared<std::atomic_int>(0);
    const auto landsAt = std::make_shared<std::atomic_int>(-1);   // -1: before the run
    const auto applied = std::make_shared<std::atomic_bool>(false);
    asc.onHandler("GET", "/v1/appScreenshotSets/set1/appScreenshots", [reads, landsAt, applied, file](const FakeServer::Request &) {
        if (*landsAt < 0) return screenshots({"s1"});
        const int read = ++*reads;
        const bool uploaded = *applied || (*landsAt > 0 && read >= *landsAt);
        return screenshotStates({{"s1", "old.png", "COMPLETE"}, {"new1", file, uploaded ? "UPLOAD_COMPLETE" : "AWAITING_UPLOAD"}});
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UnansweredWrite::Writes::instance().forgetAll();
        resend.asked.clear();
        resend.yes = c.press == Press::yes;
        *landsAt = -1;
        *applied = false;
        auto model = makeModel();
        QCoro::waitFor(model->loadApps());
        ASSERT_EQ(model->existingCount(), 1);
        *reads = 0;
        *landsAt = c.landsAt;
        asc.on("PATCH", "/v1/appScreenshots/new1",
               QList<FakeServer::Response>{FakeServer::hungUp(), FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})")});
        asc.clear();
        uploadHost.clear();
        QCoro::waitFor(model->upload());
        if (c.landsAt == 0) {
            ASSERT_TRUE(model->statusMessage());
            EXPECT_TRUE(model->statusMessage()->startsWith(commitLead + QStringLiteral("App Store Connect doesn't show ") + uploadedTo(file) +
                                                           QStringLiteral(" yet; it may still appear. Tolvaren keeps looking until ")))
                << model->statusMessage()->toStdString();
            EXPECT_TRUE(model->canUpload());
        }
        if (c.press != Press::none) {
            QCoro::waitFor(model->upload());
            ASSERT_EQ(resend.asked.size(), 1);
            EXPECT_EQ(resend.asked.first().text, QStringLiteral("App Store Connect never confirmed your first attempt to ") + commitOf(file) +
                                                     QStringLiteral(". If it arrived, sending it again asks for the same change once more, "
                                                                    "and App Store Connect may refuse it. Send it again?"));
            if (c.press == Press::no)
                EXPECT_EQ(model->statusMessage(), QStringLiteral("Nothing was sent: your first attempt to ") + commitOf(file) +
                                                      QStringLiteral(" may still arrive."));
        }
        if (c.landsAt == 0 && c.press != Press::yes) {
            // App Store Connect makes it now: the watch finds it and the sheet takes it up.
            *applied = true;
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->statusKind() == ScreenshotUploadModel::StatusKind::success; }, patientMs));
        }

        EXPECT_EQ(model->statusMessage(), c.status);
        EXPECT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::success);
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), 1);   // one reservation, whatever the presses
        EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size(), c.commits);
        EXPECT_EQ(uploadHost.count(), 1);
        for (const auto &request : asc.requests()) EXPECT_NE(request.method, QByteArray("DELETE")) << request.path.toStdString();
        EXPECT_FALSE(model->isUploading());
    }
}

// The sheet is closed while the commit still waits for its answer, which
// never comes in time: the commit is kept all the same. The next Upload to
// the set reads it first and, the set not showing it uploaded, asks; No sends
// nothing: never a second reservation or commit unasked.
TEST_F(Upload, ACommitWhoseSheetClosedDuringTheWaitIsReadFirstByTheNextUpload) {
    const UnansweredWaits waits(2, std::chrono::milliseconds(5), std::chrono::minutes(10), std::chrono::milliseconds(20));
    resend.yes = false;
    const QString file = QStringLiteral("kelvanter-iPhone-6.9-4821.png");
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshotStates({{"new1", file, "AWAITING_UPLOAD"}}));
    auto gate = std::make_shared<FakeServer::Gate>();
    FakeServer::Response commit = FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})");
    commit.gate = gate;
    asc.on("PATCH", "/v1/appScreenshots/new1", commit);
    auto *service = new ASCService(asc.url());
    service->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    ASCService::Limits limits;
    limits.writeDeadline = heldWriteDeadline;
    service->setLimits(limits);
    auto model = std::make_unique<ScreenshotUploadModel>(store, project.id, credentials, service);
    model->setNumberSource([] { return 4821; });
    QCoro::waitFor(model->loadApps());
    auto running = model->upload();   // ends once the commit's deadline passed, the sheet gone by then
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size() == 1; }, patientMs));
    model.reset();   // the sheet closed
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return UnansweredWrite::Writes::instance().watchOf(account, "commit:new1").state == UnansweredWrite::Watch::State::watching; },
        patientMs));

    model = makeModel();
    QCoro::waitFor(model->loadApps());
    EXPECT_TRUE(model->canUpload());
    QCoro::waitFor(model->upload());
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, commitQuestion(file).text);
    EXPECT_EQ(model->statusMessage(), UnansweredWrite::notSentAgainText(commitOf(file)));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), 1);
    EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size(), 1);
    EXPECT_FALSE(model->isUploading());
    gate->open();
}

// A set creation, reservation or commit left unconfirmed lands while the
// question before sending it again stands: the yes reads the set once more
// and takes up what landed; nothing is made twice and no empty reservation
// is left. (A reservation found is taken back before the new one: its parts'
// addresses came only with the answer that never came.)
TEST_F(Upload, AYesAfterTheFirstAttemptLandedSendsItNotAgain) {
    const UnansweredWaits waits(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::minutes(5));
    const QString file = QStringLiteral("kelvanter-iPhone-6.9-4821.png");
    const QString uploaded = QStringLiteral("Uploaded ") + file + QStringLiteral(" to en-US. Check App Store Connect \u2192 APP_IPHONE_67.");
    enum class Write { createSet, reservation, commit };
    const struct {
        const char *name;
        Write hungUp;
        UnansweredWrite::Question question;
        QString status;
        int setCreations, reservations, commits, takenBack;
    } cases[] = {
        {"set creation", Write::createSet, UnansweredWrite::resendQuestion(QStringLiteral("create ") + theSet, UnansweredWrite::Repeat::changesNothing), uploaded, 1, 1, 1, 0},
        {"reservation", Write::reservation, UnansweredWrite::resendQuestion(reserveOf(file)),
         uploaded + QStringLiteral("\nAn empty reservation from the earlier attempt was taken back."), 0, 2, 1, 1},
        {"commit", Write::commit, commitQuestion(file),
         file + QStringLiteral(" is uploaded to en-US: App Store Connect now shows it. Nothing was sent again."), 0, 1, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UnansweredWrite::Writes::instance().forgetAll();
        const auto landed = std::make_shared<std::atomic_bool>(false);
        const Write hungUp = c.hungUp;
        asc.onHandler("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", [landed, hungUp](const FakeServer::Request &) {
            return hungUp != Write::createSet || *landed ? screenshotSets({{"set1", "APP_IPHONE_67"}}) : screenshotSets({});
        });
        asc.onHandler("GET", "/v1/appScreenshotSets/set1/appScreenshots", [landed, hungUp, file](const FakeServer::Request &) {
            if (hungUp == Write::commit)
                return screenshotStates({{"new1", file, *landed ? "UPLOAD_COMPLETE" : "AWAITING_UPLOAD"}});
            if (hungUp == Write::reservation && *landed) return screenshotStates({{"r9", file, "AWAITING_UPLOAD"}});
            return screenshotStates({});
        });
        asc.on("POST", "/v1/appScreenshotSets",
               QList<FakeServer::Response>{c.hungUp == Write::createSet ? FakeServer::hungUp() : created(QStringLiteral("appScreenshotSets"), QStringLiteral("set1")),
                                           created(QStringLiteral("appScreenshotSets"), QStringLiteral("set2"))});
        asc.on("PATCH", "/v1/appScreenshots/new1",
               QList<FakeServer::Response>{c.hungUp == Write::commit ? FakeServer::hungUp() : FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})"),
                                           FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})")});
        asc.on("DELETE", "/v1/appScreenshots/r9", FakeServer::text("", 204));
        hangUpReservation = c.hungUp == Write::reservation;
        auto model = makeModel();
        QCoro::waitFor(model->loadApps());
        ASSERT_TRUE(model->selectedLocale());
        asc.clear();
        QCoro::waitFor(model->upload());
        ASSERT_TRUE(model->statusMessage());
        ASSERT_TRUE(model->statusMessage()->contains(QStringLiteral("it may still appear"))) << model->statusMessage()->toStdString();

        // Pressed again: the set doesn't show it, and it lands while the question stands.
        hangUpReservation = false;
        resend.asked.clear();
        resend.yes = true;
        resend.whileAsked = [landed] { *landed = true; };
        QCoro::waitFor(model->upload());
        resend.whileAsked = {};
        ASSERT_EQ(resend.asked.size(), 1);
        EXPECT_EQ(resend.asked.first().text, c.question.text);
        EXPECT_EQ(model->statusMessage(), c.status);
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshotSets").size(), c.setCreations);
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), c.reservations);
        EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size(), c.commits);
        EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appScreenshots/r9").size(), c.takenBack);
        EXPECT_FALSE(model->isUploading());
    }
}

// A reservation left unconfirmed and never made, sent again on a yes: once
// the new reservation is answered, the next Upload to the set asks nothing
// more; a yes after which nothing went (the sets couldn't be read) leaves the
// question for the next Upload.
TEST_F(Upload, AReservationSentAgainOnAYesIsNotAskedAboutAgain) {
    const UnansweredWaits waits(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::minutes(5));
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshotStates({}));
    auto model = makeModel();
    int number = 4821;   // each upload's file a name of its own, as the app's are
    model->setNumberSource([&number] { return number++; });
    QCoro::waitFor(model->loadApps());
    hangUpReservation = true;
    QCoro::waitFor(model->upload());
    ASSERT_TRUE(model->statusMessage() && model->statusMessage()->contains(QStringLiteral("it may still appear")));
    hangUpReservation = false;
    resend.yes = true;
    const QString question = UnansweredWrite::resendQuestion(reserveOf(QStringLiteral("kelvanter-iPhone-6.9-4821.png"))).text;

    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", FakeServer::json("{}", 503));
    QCoro::waitFor(model->upload());
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::failure);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), 1);

    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    for (const int uploads : {2, 3}) {
        SCOPED_TRACE(uploads);
        resend.asked.clear();
        QCoro::waitFor(model->upload());
        ASSERT_EQ(resend.asked.size(), uploads == 2 ? 1 : 0);
        if (uploads == 2) {
            EXPECT_EQ(resend.asked.first().text, question);
        }
        EXPECT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::success) << model->statusMessage().value_or(QString()).toStdString();
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), uploads);
    }
}

// A commit sent again on a yes that doesn't go out (the account changed while
// the question stood): the first commit stays unconfirmed, so the next Upload
// to the set reads it first.
TEST_F(Upload, ACommitResendThatWasNotSentKeepsTheFirstUnconfirmed) {
    const UnansweredWaits waits(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::minutes(5));
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots",
           screenshotStates({{"new1", QStringLiteral("kelvanter-iPhone-6.9-4821.png"), "AWAITING_UPLOAD"}}));
    asc.on("PATCH", "/v1/appScreenshots/new1", FakeServer::hungUp());
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    const QString account = UnansweredWrite::accountOf(asc.url(), credentials.credentials().accountID());
    QCoro::waitFor(model->upload());
    ASSERT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(account, QStringLiteral("commit:new1")));

    resend.asked.clear();
    resend.yes = true;
    resend.whileAsked = [&] { clearCredentials(); };
    QCoro::waitFor(model->upload());
    resend.whileAsked = {};
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size(), 1);
    EXPECT_TRUE(UnansweredWrite::Writes::instance().unconfirmed(account, QStringLiteral("commit:new1")));
    EXPECT_FALSE(model->isUploading());
}

// The set can't be read when Upload is pressed after a commit left
// unconfirmed: the question says so and what to check; No sends nothing, Yes
// reads once more and commits the same reservation again.
TEST_F(Upload, AnUnreadableSetAsksBeforeTheCommitIsSentAgain) {
    const UnansweredWaits waits(1, std::chrono::milliseconds(0), std::chrono::minutes(10), std::chrono::minutes(5));
    const QString file = QStringLiteral("kelvanter-iPhone-6.9-4821.png");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        UnansweredWrite::Writes::instance().forgetAll();
        const auto readable = std::make_shared<std::atomic_bool>(true);
        asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
        asc.onHandler("GET", "/v1/appScreenshotSets/set1/appScreenshots", [readable, file](const FakeServer::Request &) {
            return *readable ? screenshotStates({{"new1", file, "AWAITING_UPLOAD"}}) : FakeServer::json("{}", 503);
        });
        asc.on("PATCH", "/v1/appScreenshots/new1",
               QList<FakeServer::Response>{FakeServer::hungUp(), FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})")});
        auto model = makeModel();
        QCoro::waitFor(model->loadApps());
        asc.clear();
        QCoro::waitFor(model->upload());
        ASSERT_EQ(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size(), 1);

        *readable = false;
        resend.asked.clear();
        resend.yes = yes;
        QCoro::waitFor(model->upload());
        ASSERT_EQ(resend.asked.size(), 1);
        EXPECT_EQ(resend.asked.first().text,
                  QStringLiteral("App Store Connect couldn't be read, so it isn't known whether your first attempt to ") + commitOf(file) +
                      QStringLiteral(" arrived. Check it in App Store Connect: if it did, sending again asks for the same change once "
                                     "more. Send it again?"));
        EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size(), yes ? 2 : 1);
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), 1);
        if (!yes)
            EXPECT_TRUE(model->statusMessage()->startsWith(QStringLiteral("Nothing was sent: your first attempt to ") + commitOf(file) +
                                                           QStringLiteral(" may still arrive. The set couldn't be read: ")))
                << model->statusMessage()->toStdString();
        EXPECT_FALSE(model->isUploading());
    }
}

// A part the upload host took without answering is sent once: the screenshot
// is never committed, the run takes back its reservation, and says so.
TEST_F(Upload, AnUnansweredPartIsSentOnceAndNothingIsCommitted) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({"s1"}));
    partCount = 2;
    hangUpParts = true;
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    QCoro::waitFor(model->upload());
    EXPECT_EQ(uploadHost.count(), 1);   // the first part once, the second never
    EXPECT_TRUE(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").isEmpty());
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appScreenshots/new1").size(), 1);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), 1);
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Upload failed: the upload server didn't answer while it took a part of "
                                                     "the file, so the screenshot wasn't committed."));
    EXPECT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::failure);
    EXPECT_FALSE(model->isUploading());
}

// The credentials change while the set is read back after an unanswered
// reservation or commit: the run ends as stopped, saying what the old account
// may hold, and the count it read publishes nothing.
TEST_F(Upload, AnAccountChangeDuringTheReadBackEndsTheRunAsStopped) {
    const QString lead = QStringLiteral("The upload stopped when the App Store Connect credentials changed; nothing more was "
                                        "sent to the previous account. ");
    const struct {
        const char *name;
        bool commit;
        QString status;
    } cases[] = {
        {"reservation", false,
         lead + QStringLiteral("It may keep an uncommitted reservation of kelvanter-iPhone-6.9-4821.png in the APP_IPHONE_67 "
                               "set of en-US: App Store Connect didn't answer it. Look for it in App Store Connect and delete it "
                               "there.")},
        {"commit", true,
         lead + QStringLiteral("kelvanter-iPhone-6.9-4821.png may have been uploaded to en-US there: App Store Connect didn't "
                               "answer its commit.")},
    };
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        credentials.setCredentials(testCredentials());
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots({}));
        hangUpReservation = !c.commit;
        asc.on("PATCH", "/v1/appScreenshots/new1",
               c.commit ? FakeServer::hungUp() : FakeServer::json(R"({"data":{"type":"appScreenshots","id":"new1"}})"));
        auto model = makeModel();
        QCoro::waitFor(model->loadApps());
        auto readBack = screenshotStates({{"new1", QStringLiteral("kelvanter-iPhone-6.9-4821.png"), "UPLOAD_COMPLETE"}});
        const auto gate = std::make_shared<FakeServer::Gate>();
        readBack.gate = gate;
        // The run reads the set before it reserves; the read back after the unanswered write waits at the gate.
        asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", QList<FakeServer::Response>{screenshots({}), readBack});
        asc.clear();
        auto uploading = model->upload();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->waiting() > 0; }, patientMs));
        EXPECT_TRUE(model->statusMessage()->contains(QStringLiteral("App Store Connect didn't answer")));
        clearCredentials();
        model->clear();   // as the sheet does
        gate->open();
        QCoro::waitFor(std::move(uploading));

        EXPECT_EQ(model->statusMessage(), c.status);
        EXPECT_EQ(model->statusKind(), ScreenshotUploadModel::StatusKind::failure);
        EXPECT_EQ(model->existingCount(), 0);
        EXPECT_FALSE(model->isUploading());
        EXPECT_FALSE(model->hasLeftOvers());
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), 1);
        for (const auto &request : asc.requests()) EXPECT_NE(request.method, QByteArray("DELETE")) << request.path.toStdString();
    }
}

TEST_F(Upload, NoLocaleNoRequestAndLocaleTextsAreRendered) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({}));
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    QCoro::waitFor(model->chooseLocale(QString()));   // "Select…"
    const int before = asc.count();
    QCoro::waitFor(model->upload());
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Pick a locale first."));
    EXPECT_EQ(asc.count(), before);
    EXPECT_FALSE(model->isUploading());
    EXPECT_FALSE(model->canUpload());

    // A locale's entry gives its own texts (an empty headline stays empty).
    auto entry = ScreenshotLocaleEntry::create(QStringLiteral("ja"));
    entry.project = project.id;
    ASSERT_FALSE(store.insert(entry));
    const auto own = QImage::fromData(*model->renderPNG(QStringLiteral("en-US")), "PNG");
    const auto japanese = QImage::fromData(*model->renderPNG(QStringLiteral("ja")), "PNG");
    EXPECT_EQ(own.size(), japanese.size());
    EXPECT_NE(own, japanese);

    // A locale whose headline is too long for the canvas is rendered cut.
    EXPECT_FALSE(model->cutsText(QStringLiteral("ja")));
    entry.headline = QString(400, QChar(0x3042));
    ASSERT_FALSE(store.save(entry));
    EXPECT_TRUE(model->cutsText(QStringLiteral("ja")));
    EXPECT_FALSE(model->cutsText(QStringLiteral("en-US")));
}

// The sheet says when the chosen locale's texts are too long for the canvas.
TEST_F(Upload, TheSheetSaysWhenTheChosenLocalesTextIsCut) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({}));
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-ja/appScreenshotSets", screenshotSets({}));
    auto entry = ScreenshotLocaleEntry::create(QStringLiteral("ja"));
    entry.project = project.id;
    entry.headline = QString(400, QChar(0x3042));
    ASSERT_FALSE(store.insert(entry));
    ScreenshotUploadSheet sheet(makeModel().release());
    sheet.show();   // the sheet loads once it shows
    auto &model = sheet.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && model.selectedLocale(); }, patientMs));
    ASSERT_EQ(model.selectedLocale(), QStringLiteral("en-US"));
    EXPECT_TRUE(sheet.textCutLabel()->isHidden());
    QCoro::waitFor(model.chooseLocale(QStringLiteral("ja")));
    EXPECT_FALSE(sheet.textCutLabel()->isHidden());
    EXPECT_EQ(sheet.textCutLabel()->text(), ScreenshotCanvas::cutTextWarning());
}

// Over a window of the smallest size (960x600) the sheet keeps within it, as
// within a screen lower than itself: its lines scroll, Cancel and Upload stay in view.
TEST_F(Upload, TheSheetFitsTheSmallestWindowWithItsButtonsInView) {
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({}));
    QWidget window;
    window.resize(960, 600);
    window.show();
    ScreenshotUploadSheet sheet(makeModel().release(), &window);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isLoading() && sheet.model().selectedLocale(); }, patientMs));
    QApplication::processEvents();
    EXPECT_LE(sheet.height(), 600);
    EXPECT_LE(sheet.height(), sheet.screen()->availableGeometry().height());
    for (QPushButton *button : {sheet.cancelButton(), sheet.uploadButton()}) {
        ASSERT_TRUE(button->isVisible());
        const QRect at(button->mapTo(&sheet, QPoint(0, 0)), button->size());
        EXPECT_TRUE(sheet.rect().contains(at)) << button->text().toStdString();
    }
    // What doesn't fit is reached by scrolling, not cut off.
    auto *scroll = sheet.findChild<QScrollArea *>(QStringLiteral("uploadSheetScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_GE(scroll->viewport()->height() + scroll->verticalScrollBar()->maximum(), scroll->widget()->minimumSizeHint().height());
}

// The question's destructive button shows its "&" as written, not as a mnemonic.
TEST_F(Upload, TheReplaceQuestionNamesItsActionAsWritten) {
    const struct {
        int existing;
        const char *action;
    } cases[] = {{2, "Upload & delete"}, {ScreenshotUploadModel::setCapacity, "Delete & upload"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.existing);
        QStringList ids;
        for (int i = 1; i <= c.existing; ++i) ids << QStringLiteral("s%1").arg(i);
        asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
        asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots(ids));
        ScreenshotUploadSheet sheet(makeModel().release());
        sheet.show();   // the sheet loads once it shows
        auto &model = sheet.model();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && model.existingCount() == c.existing; }, patientMs));
        model.setReplaceExisting(true);
        ASSERT_TRUE(sheet.uploadButton()->isEnabled());

        QString shown;
        bool mnemonic = true;
        QTimer answer;   // answers the modal question once it is up
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box) return;
            for (auto *button : box->buttons()) {
                if (box->buttonRole(button) != QMessageBox::DestructiveRole) continue;
                shown = QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
                mnemonic = !QKeySequence::mnemonic(button->text()).isEmpty();
            }
            box->reject();
        });
        answer.start(20);
        QTest::mouseClick(sheet.uploadButton(), Qt::LeftButton);
        answer.stop();
        EXPECT_EQ(shown, QString::fromUtf8(c.action));
        EXPECT_FALSE(mnemonic);
        EXPECT_TRUE(requestsTo(asc, "POST", "/v1/appScreenshots").isEmpty());   // declined: nothing uploaded
    }
}

TEST_F(Upload, ChangingTheAppClearsTheLevelsBelow) {
    asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), {app(QStringLiteral("app1"), QStringLiteral("Focus"), QStringLiteral("f")),
                                                             app(QStringLiteral("app2"), QStringLiteral("Tides"), QStringLiteral("t"))}));
    asc.on("GET", "/v1/apps/app2/appStoreVersions", list(QStringLiteral("appStoreVersions"), {}));
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({}));
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    QCoro::waitFor(model->chooseApp(QStringLiteral("app2")));
    EXPECT_TRUE(model->versions().isEmpty());
    EXPECT_FALSE(model->selectedVersionID());
    EXPECT_TRUE(model->localizations().isEmpty());
    EXPECT_FALSE(model->selectedLocale());
    EXPECT_FALSE(model->canUpload());
}

// Nine old screenshots (the most a set holds while there is room for the new
// one) are deleted after the commit; when a delete fails, the upload still
// reports its success, the old ones left are named apart, and the retry
// deletes only those: no second reservation, no duplicate.
TEST_F(Upload, CleanupThatFailsAfterTheCommitIsReportedApartAndRetriedAlone) {
    QStringList old;
    for (int i = 1; i <= 9; ++i) old << QStringLiteral("s%1").arg(i);
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshots(old));
    for (const auto &id : old)
        if (id != QStringLiteral("s4")) asc.on("DELETE", "/v1/appScreenshots/" + id.toLatin1(), FakeServer::text("", 204));
    // Refused on arrival (a 5xx would leave it unconfirmed: AnUnansweredWriteIsReadBackNotSentAgain).
    asc.on("DELETE", "/v1/appScreenshots/s4",
           QList<FakeServer::Response>{FakeServer::text("", 409), FakeServer::text("", 409), FakeServer::text("", 204)});

    auto *sheet = new ScreenshotUploadSheet(makeModel().release());
    std::unique_ptr<ScreenshotUploadSheet> owner(sheet);
    sheet->show();   // the sheet loads once it shows
    auto &model = sheet->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && model.existingCount() == 9; }, patientMs));
    EXPECT_EQ(ScreenshotUploadSheet::confirmationTitle(9), QStringLiteral("Delete 9 existing screenshots after uploading?"));
    EXPECT_EQ(ScreenshotUploadSheet::confirmationTitle(10), QStringLiteral("Delete 10 existing screenshots first?"));
    model.setReplaceExisting(true);
    model.confirmDeletes();
    const int before = asc.count();
    QCoro::waitFor(model.upload());

    const QStringList seen = writesAndReads(before);
    EXPECT_EQ(seen.mid(2, 6), (QStringList{"POST /v1/appScreenshots", "PATCH /v1/appScreenshots/new1", "DELETE /v1/appScreenshots/s1",
                                           "DELETE /v1/appScreenshots/s2", "DELETE /v1/appScreenshots/s3",
                                           "DELETE /v1/appScreenshots/s4"}));
    EXPECT_EQ(model.statusKind(), ScreenshotUploadModel::StatusKind::success);
    EXPECT_EQ(model.statusMessage(),
              QStringLiteral("Uploaded kelvanter-iPhone-6.9-4821.png to en-US. Check App Store Connect \u2192 APP_IPHONE_67."));
    ASSERT_TRUE(model.cleanupMessage());
    EXPECT_TRUE(model.cleanupMessage()->startsWith(
        QStringLiteral("6 old screenshots couldn't be deleted and are still in the set: App Store Connect answered HTTP 409 (Conflict)")))
        << model.cleanupMessage()->toStdString();
    EXPECT_FALSE(model.isUploading());
    EXPECT_FALSE(model.progressText());

    Screenshot::capture(*sheet, QStringLiteral("upload-cleanup-failed"));
    EXPECT_FALSE(sheet->statusLabel()->text().startsWith(QStringLiteral("Upload failed")));
    EXPECT_TRUE(sheet->cleanupLabel()->isVisible());
    EXPECT_EQ(sheet->cleanupLabel()->text(), *model.cleanupMessage());
    ASSERT_TRUE(sheet->retryCleanupButton()->isVisible());

    // The first retry fails on the same one again; the second clears the rest.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        sheet->retryCleanupButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isUploading(); }, patientMs));
    }
    EXPECT_FALSE(model.cleanupMessage());
    EXPECT_FALSE(model.hasLeftOvers());
    EXPECT_TRUE(sheet->cleanupLabel()->isHidden());
    EXPECT_TRUE(sheet->retryCleanupButton()->isHidden());
    EXPECT_EQ(model.statusKind(), ScreenshotUploadModel::StatusKind::success);
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), 1);
    EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size(), 1);
    EXPECT_EQ(uploadHost.count(), 1);
    EXPECT_EQ(requestsTo(asc, "DELETE", "/v1/appScreenshots/s4").size(), 3);
    for (const char *once : {"/v1/appScreenshots/s1", "/v1/appScreenshots/s3", "/v1/appScreenshots/s5", "/v1/appScreenshots/s9"})
        EXPECT_EQ(requestsTo(asc, "DELETE", once).size(), 1) << once;
    EXPECT_TRUE(requestsTo(asc, "DELETE", "/v1/appScreenshots/new1").isEmpty());
    Screenshot::capture(*sheet, QStringLiteral("upload-cleanup-done"));
}

// At 230 apps the App field opens the filterable list every app picker opens,
// inside the sheet, and the row chosen from it is the app the upload goes to.
TEST_F(Upload, TheAppFieldOfALargeAccountIsAFilterableList) {
    asc.on("GET", "/v1/apps", FakeServer::json(AppPickerChecks::appsBody()));
    ScreenshotUploadSheet sheet(makeModel().release());
    sheet.show();
    auto &model = sheet.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading() && model.apps().size() == AppPickerChecks::largeAccount; }, patientMs));
    auto *picker = qobject_cast<AppPickerComboBox *>(sheet.appPicker());
    ASSERT_TRUE(picker);
    AppPickerChecks::expectLargeListTakesTypingAndEnter(
        sheet, *picker, [&] { return picker->popup(); },
        {AppPickerChecks::largeAccount, QStringLiteral("\u2713 App 001"), QStringLiteral("app 21"), 10, QStringLiteral("App 210"),
         QStringLiteral("upload-app-list")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.selectedAppID() == QStringLiteral("a211"); }, patientMs));
    EXPECT_EQ(picker->currentText(), QStringLiteral("App 211"));
}

// A commit App Store Connect never answered, and the app quit while it was
// watched: after the start, a new sheet's Upload to that set reads the set
// first (by the record kept on disk alone) and asks, its button saying
// "Reading…" meanwhile; No sends nothing. One reservation and one commit in all.
TEST_F(Upload, ACommitLeftUnansweredBeforeAQuitIsReadFirstAndAskedAboutAfterTheStart) {
    const UnansweredWaits waits;
    const QString file = QStringLiteral("kelvanter-iPhone-6.9-4821.png");
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    asc.on("GET", "/v1/appScreenshotSets/set1/appScreenshots", screenshotStates({{"new1", file, "AWAITING_UPLOAD"}}));
    asc.on("PATCH", "/v1/appScreenshots/new1", FakeServer::hungUp());
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    QCoro::waitFor(model->upload());
    ASSERT_TRUE(model->statusMessage().value_or(QString()).contains(notShownYet(uploadedTo(file))))
        << model->statusMessage().value_or(QString()).toStdString();
    model.reset();
    EXPECT_TRUE(relaunchWrites().isEmpty());

    ScreenshotUploadSheet sheet(makeModel().release());
    sheet.show();
    auto &later = sheet.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !later.isLoading() && later.canUpload(); }, patientMs));
    resend.yes = false;
    // While the press only reads and asks, its button says so.
    QString labelWhileAsked;
    resend.whileAsked = [&] { labelWhileAsked = sheet.uploadButton()->text(); };
    const int readsBefore = requestsTo(asc, "GET", "/v1/appScreenshotSets/set1/appScreenshots").size();
    sheet.uploadButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !later.isUploading(); }, patientMs));
    resend.whileAsked = {};
    EXPECT_EQ(labelWhileAsked, UnansweredWrite::readingLabel());
    EXPECT_EQ(sheet.uploadButton()->text(), QStringLiteral("Upload screenshot"));
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/appScreenshotSets/set1/appScreenshots").size(), readsBefore + 1);
    ASSERT_EQ(resend.asked.size(), 1);
    EXPECT_EQ(resend.asked.first().text, commitQuestion(file).text);
    EXPECT_EQ(later.statusMessage(), UnansweredWrite::notSentAgainText(commitOf(file)));
    EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), 1);
    EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size(), 1);
}

// A commit left unanswered: the sheet opened later says it while it is
// watched and follows the watch's find, and once the app leaves the sheet's
// choice the line goes; a record kept over a quit is said by the sheet opened
// after the start.
TEST_F(Upload, ASheetOpenedLaterSaysTheHeldWritesToItsSets) {
    const QString file = QStringLiteral("kelvanter-iPhone-6.9-4821.png");
    const QString what = uploadedTo(file);
    asc.on("GET", "/v1/appStoreVersionLocalizations/loc-en/appScreenshotSets", screenshotSets({{"set1", "APP_IPHONE_67"}}));
    const auto applied = std::make_shared<std::atomic_bool>(false);
    asc.onHandler("GET", "/v1/appScreenshotSets/set1/appScreenshots", [applied, file](const FakeServer::Request &) {
        return screenshotStates({{"new1", file, *applied ? "UPLOAD_COMPLETE" : "AWAITING_UPLOAD"}});
    });
    for (const bool relaunched : {false, true}) {
        SCOPED_TRACE(relaunched ? "kept over a quit" : "lands late");
        const UnansweredWaits waits(1, std::chrono::milliseconds(0), std::chrono::minutes(10),
                                    relaunched ? std::chrono::milliseconds(std::chrono::minutes(5)) : std::chrono::milliseconds(20));
        *applied = false;
        asc.on("PATCH", "/v1/appScreenshots/new1", FakeServer::hungUp());
        asc.clear();
        auto model = makeModel();
        QCoro::waitFor(model->loadApps());
        QCoro::waitFor(model->upload());
        ASSERT_TRUE(model->statusMessage().value_or(QString()).contains(notShownYet(what)))
            << model->statusMessage().value_or(QString()).toStdString();
        model.reset();
        if (relaunched) {
            EXPECT_TRUE(relaunchWrites().isEmpty());
        }

        model = makeModel();
        QCoro::waitFor(model->loadApps());
        if (relaunched) {
            EXPECT_EQ(model->statusMessage(), QStringLiteral("App Store Connect didn't show ") + what +
                                                  QStringLiteral(" before Tolvaren last closed; the next press reads first and asks before sending it again."));
        } else {
            EXPECT_TRUE(says(model->statusMessage(), notShownYet(what))) << model->statusMessage().value_or(QString()).toStdString();
            *applied = true;
            const QString found = QStringLiteral("App Store Connect shows ") + what + QStringLiteral(" now.");
            ASSERT_TRUE(QTest::qWaitFor([&] { return model->statusMessage() == found; }, patientMs))
                << model->statusMessage().value_or(QString()).toStdString();
            // The count the sheet shows holds it now ("This locale already has 1 screenshot …").
            EXPECT_TRUE(QTest::qWaitFor([&] { return model->existingCount() == 1; }, patientMs)) << model->existingCount();
        }
        QCoro::waitFor(model->chooseApp(QString()));
        EXPECT_EQ(model->statusMessage(), std::nullopt);
        // A sheet opened later only says it: one reservation and one commit in all.
        EXPECT_EQ(requestsTo(asc, "POST", "/v1/appScreenshots").size(), 1);
        EXPECT_EQ(requestsTo(asc, "PATCH", "/v1/appScreenshots/new1").size(), 1);
    }
}

// Another screen reads the account's app list anew while the sheet is open: the picker follows each
// newer read at once and sends no list of its own; the chosen app renamed keeps its targets, and once
// it is gone nothing is chosen in its place (the upload writes to the app chosen): the user picks one.
TEST_F(Upload, ThePickerFollowsANewerReadOfTheAppList) {
    using namespace SyncTest;
    auto model = makeModel();
    QCoro::waitFor(model->loadApps());
    ASSERT_TRUE(model->canUpload());
    const auto names = [&] { return AppPickerChecks::appNames(model->apps()); };
    const auto focus = app(QStringLiteral("app1"), QStringLiteral("Focus Pro"), QStringLiteral("com.example.focus"));
    const auto tides = app(QStringLiteral("app2"), QStringLiteral("Tides"), QStringLiteral("com.example.tides"));
    struct Case {
        const char *what;
        QList<QPair<QString, QJsonObject>> apps;
        QStringList listed;
        std::optional<QString> chosen, version;
    };
    const QList<Case> cases{
        {"renamed", {focus}, {"Focus Pro"}, QStringLiteral("app1"), QStringLiteral("v1")},
        {"added", {focus, tides}, {"Focus Pro", "Tides"}, QStringLiteral("app1"), QStringLiteral("v1")},
        {"the chosen app removed", {tides}, {"Tides"}, std::nullopt, std::nullopt},
    };
    ASCService elsewhere(asc.url());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        asc.on("GET", "/v1/apps", list(QStringLiteral("apps"), c.apps));
        QCoro::waitFor(elsewhere.listApps(credentials.credentials()));
        const auto requestsBefore = asc.requests().size();
        EXPECT_TRUE(QTest::qWaitFor([&] { return names() == c.listed; }, patientMs)) << names().join(u',').toStdString();
        EXPECT_FALSE(model->isLoading());
        EXPECT_EQ(model->selectedAppID(), c.chosen);
        EXPECT_EQ(model->selectedVersionID(), c.version);
        EXPECT_EQ(model->canUpload(), c.chosen.has_value());
        EXPECT_EQ(asc.requests().size(), requestsBefore);
    }
}
