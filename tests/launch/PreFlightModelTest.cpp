// The pre-flight validator over a real store file, real defaults, the real
// keyring and a fake App Store Connect: the check list of an empty and of a
// complete store, how it follows changes, and the connection test.
#include "PreFlightFixture.h"
#include "support/Patience.h"

#include <QSignalSpy>

using namespace PreFlightFixture;

namespace {

using S = CheckSeverity;
using PreFlightModelTest = Store;

}

TEST_F(PreFlightModelTest, AnEmptyStoreWithoutCredentialsIsNotReady) {
    auto model = makeModel();
    const QList<Row> expected{
        {"App Store Connect credentials", "Not configured. Submissions, sales, reviews, and TestFlight need this.", S::warn},
        {"App icon", "No icon projects yet. Drop a 1024\u00D71024 PNG in Icon Lab.", S::fail},
        {"Screenshots", "No screenshot projects with source images yet.", S::fail},
        {"Metadata", "No drafts yet. Create one in Metadata Editor.", S::fail},
        {"Launch checklist", "No items yet.", S::info},
    };
    EXPECT_EQ(rows(model->checks()), expected);
    EXPECT_EQ(model->counts(), (SeverityCounts{0, 1, 3}));

    // Without complete credentials a run sends nothing and still ends with a time.
    awaitSync(model->runPreflight());
    EXPECT_EQ(asc.count(), 0);
    EXPECT_EQ(model->lastRun(), clock.now());
    EXPECT_FALSE(model->ascValid());
}

TEST_F(PreFlightModelTest, ACompleteStoreWithATestedConnectionIsReadyToShip) {
    fillCompleteStore();
    defaults.setValue(UIKeys::outsideStore, true);
    sparkle(QStringLiteral("c2lnbmF0dXJl"));
    saveSparkleKey("-----BEGIN PRIVATE KEY-----");
    signIn();
    asc.on("GET", "/v1/apps", apps({{"app1", "Focus"}}));
    auto model = makeModel();
    EXPECT_EQ(model->checks().first().severity, S::info);   // not tested yet

    awaitSync(model->runPreflight());
    EXPECT_EQ(requestsTo(asc, "GET", "/v1/apps").size(), 1);
    const QList<Row> expected{
        {"App Store Connect connection", "Authenticated successfully.", S::pass},
        {"App icon", "1 project with a 1024 master. Variants + .appiconset ready to export.", S::pass},
        {"Screenshots", "2 screenshot projects covering required device sizes.", S::pass},
        {"Metadata", "1 draft ready. 1 with additional locales.", S::pass},
        {"Launch checklist", "All 3 items done. \U0001F389", S::pass},
        {"Sparkle release", "Key + signature ready. Update appcast.xml then upload to your CDN.", S::pass},
    };
    EXPECT_EQ(rows(model->checks()), expected);
    EXPECT_EQ(PreFlight::verdict(model->counts()), Verdict::ready);
    EXPECT_TRUE(model->lastRun());
}

TEST_F(PreFlightModelTest, ImagesCountOnlyWhenTheyDecodeAndUnknownPresetsReadAsTheLargestPhone) {
    icon(std::nullopt);
    icon(QByteArray("not a picture"));
    screenshot(QStringLiteral("Apple Watch"));   // names no preset: iPhone 6.9"
    screenshot(QStringLiteral("iPad 13\""), QByteArray("\x89PNG truncated"));
    screenshot(QStringLiteral("Mac"), std::nullopt);
    auto model = makeModel();
    auto checks = model->checks();
    EXPECT_EQ(checks[1].detail, QStringLiteral("Icon project exists but no 1024 master loaded yet."));
    EXPECT_EQ(checks[2].detail, QStringLiteral("1 project ready. Missing preset: iPad 13\""));

    // A change elsewhere shows without a run: the iPad project gets a real picture.
    auto pad = store.fetch<ScreenshotProject>()[1];
    pad.screenshotData = png(300, true);
    ASSERT_FALSE(store.save(pad));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->isSettled() && model->checks()[2].severity == S::pass; }, patientMs));
    EXPECT_EQ(model->checks()[2].detail, QStringLiteral("2 screenshot projects covering required device sizes."));

    // The screen made again knows the images it has seen: its first rows are already right.
    PreFlightModel again(store, defaults, credentials, service, asc.url(), clock);
    EXPECT_TRUE(again.isSettled());
    EXPECT_EQ(rows(again.checks()).mid(1, 2), rows(model->checks()).mid(1, 2));
}

TEST_F(PreFlightModelTest, DraftsChecklistAndSettingsChangesShowAtOnce) {
    auto model = makeModel();
    QSignalSpy changes(model.get(), &PreFlightModel::changed);
    draft(QStringLiteral("Focus"), QString(), QStringLiteral("Text"));
    EXPECT_EQ(model->checks()[3].detail, QStringLiteral("1 draft exists but doesn't have name + subtitle + description filled in."));
    draft(QString(31, u'n'), QStringLiteral("Sub"), QStringLiteral("Text"));
    EXPECT_EQ(model->checks()[3].title, QStringLiteral("Metadata length limits"));
    checklist(2, 1);
    EXPECT_EQ(model->checks()[4].detail, QStringLiteral("1/2 items done (50%). Finish remaining items for a clean ship."));
    EXPECT_GE(changes.size(), 3);

    // The Sparkle row appears with the setting and a feed; without a key it warns.
    sparkle(QString());
    sparkle(QStringLiteral("second-is-signed"));
    EXPECT_EQ(model->checks().size(), 5);
    defaults.setValue(UIKeys::outsideStore, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->isSettled(); }, patientMs));
    ASSERT_EQ(model->checks().size(), 6);
    EXPECT_EQ(model->checks()[5].detail, QStringLiteral("Config exists but no key. Generate one in Sparkle view."));

    // The first feed decides, and a key is only read when asked (not per repaint).
    saveSparkleKey("key");
    EXPECT_EQ(model->checks()[5].severity, S::warn);
    model->refreshKeyring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->isSettled() && model->facts().sparkleKeyPresent; }, patientMs));
    EXPECT_EQ(model->checks()[5].detail, QStringLiteral("Key generated, but no release signed yet. Sign your DMG/ZIP in the Sparkle view."));

    // A key that isn't UTF-8 text is no key.
    saveSparkleKey(QByteArray("\xff\xfe\x80", 3));
    model->refreshKeyring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->isSettled() && !model->facts().sparkleKeyPresent; }, patientMs));
    EXPECT_EQ(model->checks()[5].detail, QStringLiteral("Config exists but no key. Generate one in Sparkle view."));
}

TEST_F(PreFlightModelTest, AFailedTestFailsTheConnectionAndNewCredentialsForgetTheOutcome) {
    signIn();
    asc.on("GET", "/v1/apps", failure(401, R"({"errors":[{"status":"401","title":"Unauthorized"}]})"));
    auto model = makeModel();
    awaitSync(model->testASC());
    EXPECT_EQ(model->ascValid(), false);
    EXPECT_EQ(rows({model->checks().first()}).first(),
              (Row{"App Store Connect connection", "Credentials present but auth failed. Re-check Issuer ID / Key ID / .p8.", S::fail}));
    EXPECT_GE(model->counts().failures, 1);

    // Other credentials: the outcome is gone, and a test of the old ones that ends later says nothing.
    asc.on("GET", "/v1/apps", [] {
        auto slow = apps({{"app1", "Focus"}});
        slow.delay = std::chrono::milliseconds(400);
        return slow;
    }());
    auto running = model->testASC();
    EXPECT_TRUE(model->isTesting());
    auto other = testCredentials();
    other.keyID = QStringLiteral("OTHERKEY01");
    credentials.setCredentials(other);
    EXPECT_FALSE(model->ascValid());
    EXPECT_EQ(model->checks().first().severity, S::info);
    awaitSync(std::move(running));
    EXPECT_FALSE(model->isTesting());
    EXPECT_FALSE(model->ascValid());

    awaitSync(model->testASC());
    EXPECT_EQ(model->ascValid(), true);
}
