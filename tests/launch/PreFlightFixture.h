#pragma once

#include "TestFlightFixture.h"

#include "launch/PreFlightModel.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "store/ImageCoding.h"
#include "store/Models.h"
#include "store/ObjectStore.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/ResendAnswers.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"
#include "ui/UIKeys.h"
#include "connect/UnansweredWrite.h"

#include <QRandomGenerator>
#include <QTimeZone>
#include <QUuid>

namespace PreFlightFixture {

using namespace TestFlightFixture;

// PNG bytes of a picture; `noisy` makes one too large to live in its record.
inline QByteArray png(int size = 16, bool noisy = false) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor(40, 120, 200));
    if (noisy) {
        QRandomGenerator random(7);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) image.setPixel(x, y, random.generate());
    }
    return *ImageCoding::encodePng(image);
}

// Records of a release in `store`.
template <class T>
T insert(ObjectStore &store, T object) {
    EXPECT_FALSE(store.insert(object));
    return object;
}
inline IconProject icon(ObjectStore &store, std::optional<QByteArray> master) {
    auto project = IconProject::create(QStringLiteral("Icon"));
    if (master) project.masterImageData = *master;
    return insert(store, project);
}
inline ScreenshotProject screenshot(ObjectStore &store, const QString &presetRaw, std::optional<QByteArray> source = png()) {
    auto project = ScreenshotProject::create(QStringLiteral("Shots"));
    project.presetRaw = presetRaw;
    if (source) project.screenshotData = *source;
    return insert(store, project);
}
inline MetadataDraft draft(ObjectStore &store, const QString &name, const QString &subtitle, const QString &description, int locales = 0) {
    auto draft = MetadataDraft::create(QStringLiteral("Draft"));
    draft.appName = name;
    draft.subtitle = subtitle;
    draft.appDescription = description;
    draft = insert(store, draft);
    for (int i = 0; i < locales; ++i) {
        auto locale = LocaleMetadata::create(QStringLiteral("de-DE"));
        locale.draft = draft.id;
        insert(store, locale);
    }
    return draft;
}
inline void checklist(ObjectStore &store, int total, int done) {
    for (int i = 0; i < total; ++i) {
        auto item = ChecklistItem::create(QStringLiteral("Task %1").arg(i), {}, ChecklistCategory::appStore, i);
        item.isDone = i < done;
        insert(store, item);
    }
}
// Everything a release needs, except the connection test and the Sparkle parts.
inline void fillCompleteStore(ObjectStore &store) {
    icon(store, png(64));
    screenshot(store, QStringLiteral("iPhone 6.9\""), png(200, true));   // kept in a file beside the store
    screenshot(store, QStringLiteral("iPad 13\""));
    draft(store, QStringLiteral("Focus"), QStringLiteral("Deep work timer"), QStringLiteral("Stay on task."), 1);
    checklist(store, 3, 3);
}

// A real store file, defaults, complete credentials in a keyring service of
// the test's own, a fake App Store Connect and a fixed clock.
struct Store : ::testing::Test {
    TempFolder folder;
    ObjectStore store;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore credentials{defaults, service};
    AscFakeServer asc;
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc())};
    // The question before a write never confirmed is sent again: answered yes unless a test answers no.
    ResendAnswers resend;
    // A submission App Store Connect didn't answer is read back once; tests that read again set their own waits.
    UnansweredWrite::Waits waits = UnansweredWrite::waits();

    void SetUp() override {
        // The process's unanswered writes (and their watches) are this test's alone.
        UnansweredWrite::Writes::instance().forgetAll();
        UnansweredWrite::setWaits({1, std::chrono::milliseconds(0)});
        auto error = store.open(folder.path(QStringLiteral("Tolvaren.sqlite")));
        ASSERT_FALSE(error) << error->description().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
    }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
        awaitSync(Keychain::remove(service, QString::fromLatin1(PreFlightModel::sparkleKeyAccount)));
        UnansweredWrite::Writes::instance().forgetAll();
        UnansweredWrite::setWaits(waits);
    }

    void signIn() { credentials.setCredentials(testCredentials()); }
    void saveSparkleKey(const QByteArray &key) { awaitSync(Keychain::save(service, QString::fromLatin1(PreFlightModel::sparkleKeyAccount), key)); }

    template <class T>
    T insert(T object) { return PreFlightFixture::insert(store, std::move(object)); }
    IconProject icon(std::optional<QByteArray> master) { return PreFlightFixture::icon(store, std::move(master)); }
    ScreenshotProject screenshot(const QString &presetRaw, std::optional<QByteArray> source = png()) {
        return PreFlightFixture::screenshot(store, presetRaw, std::move(source));
    }
    MetadataDraft draft(const QString &name, const QString &subtitle, const QString &description, int locales = 0) {
        return PreFlightFixture::draft(store, name, subtitle, description, locales);
    }
    void checklist(int total, int done) { PreFlightFixture::checklist(store, total, done); }
    SparkleConfig sparkle(const QString &signature) {
        SparkleConfig config;
        config.edSignature = signature;
        return insert(config);
    }

    void fillCompleteStore() { PreFlightFixture::fillCompleteStore(store); }

    std::unique_ptr<PreFlightModel> makeModel() {
        auto model = std::make_unique<PreFlightModel>(store, defaults, credentials, service, asc.url(), clock);
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->isSettled(); }, patientMs));
        return model;
    }
};

struct Row {
    QString title, detail;
    CheckSeverity severity;
};

inline QList<Row> rows(const QList<PreFlightCheck> &checks) {
    QList<Row> found;
    for (const auto &check : checks) found.append({check.title, check.detail, check.severity});
    return found;
}

inline bool operator==(const Row &a, const Row &b) { return a.title == b.title && a.detail == b.detail && a.severity == b.severity; }
inline void PrintTo(const Row &row, std::ostream *out) {
    *out << row.title.toStdString() << " | " << row.detail.toStdString() << " | " << int(row.severity);
}

}
