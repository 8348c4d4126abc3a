#include "direct/SparkleModel.h"

#include "platform/Keychain.h"
#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Temp.h"
#include "support/TestKeys.h"

#include <QFile>
#include <QLocale>
#include <QUuid>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

struct SparkleFixture {
    TempFolder folder;
    ObjectStore store;
    QString service = testKeyringService();
    FixedClock clock{QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7), QTimeZone::utc())};
    QLocale previousLocale;

    SparkleFixture() {
        EXPECT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~SparkleFixture() {
        QLocale::setDefault(previousLocale);
        try {
            awaitSync(Keychain::remove(service, QString::fromLatin1(SparkleService::keychainAccount)));
        } catch (...) {
        }
    }
    SparkleModel::Options options() { return {service, &clock}; }
    QString write(const QString &name, const QByteArray &bytes) {
        QFile file(folder.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    void storeKey(const QString &text) { awaitSync(SparkleService::savePrivateKey(text, service)); }
    QByteArray storedKey() { return awaitSync(SparkleService::readPrivateKey(service)).value_or("<none>"); }
};

}

TEST(SparkleModel, AnEmptyStoreGainsExactlyOneFeedRecordWithItsDefaults) {
    SparkleFixture f;
    SparkleModel first(&f.store, f.options());
    SparkleModel second(&f.store, f.options());
    const auto records = f.store.fetch<SparkleConfig>();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(second.config().id, first.config().id);
    EXPECT_EQ(records[0].feedTitle, QStringLiteral("My App"));
    EXPECT_EQ(records[0].shortVersion, QStringLiteral("1.0"));
    EXPECT_EQ(records[0].version, QStringLiteral("1"));
    EXPECT_TRUE(records[0].feedLink.endsWith(QStringLiteral("/appcast.xml")));
    EXPECT_TRUE(records[0].downloadURL.endsWith(QStringLiteral("/MyApp-1.0.zip")));
}

TEST(SparkleModel, GeneratesAKeyKeepsItInTheKeyringAndShowsItsPublicHalf) {
    SparkleFixture f;
    SparkleModel model(&f.store, f.options());
    awaitSync(model.refreshPublicKey());
    EXPECT_EQ(model.keyState(), SparkleModel::KeyState::none);
    EXPECT_FALSE(model.publicKeyDisplay().has_value());

    awaitSync(model.generateKey());
    ASSERT_TRUE(model.generatedJustNow().has_value());
    const auto pair = *model.generatedJustNow();
    EXPECT_EQ(f.storedKey(), pair.privateKeyBase64.toUtf8());
    EXPECT_EQ(model.keyState(), SparkleModel::KeyState::usable);
    EXPECT_EQ(model.publicKeyDisplay(), pair.publicKeyBase64);
    EXPECT_EQ(f.store.fetch<SparkleConfig>().first().publicKeyHint, pair.publicKeyBase64);
    EXPECT_EQ(model.plistSnippet(), QStringLiteral("<key>SUPublicEDKey</key>\n<string>%1</string>").arg(pair.publicKeyBase64));
    EXPECT_EQ(model.statusMessage(),
              QStringLiteral("Key generated and saved to the system keyring. Make a secure backup of the private key."));
    model.dismissGenerated();
    EXPECT_FALSE(model.generatedJustNow().has_value());

    // Something stored that isn't a key: a stored key, but no public half and no signing.
    f.storeKey(QStringLiteral("not a key"));
    awaitSync(model.refreshPublicKey());
    EXPECT_EQ(model.keyState(), SparkleModel::KeyState::unusable);
    EXPECT_TRUE(model.hasStoredKey());
    EXPECT_FALSE(model.publicKeyDisplay().has_value());
}

TEST(SparkleModel, ImportRefusesWhatIsNoKeyAndAsksBeforeReplacingAStoredOne) {
    SparkleFixture f;
    SparkleModel model(&f.store, f.options());
    const QString original = SparkleService::generateKeyPair().privateKeyBase64;
    f.storeKey(original);
    awaitSync(model.refreshPublicKey());
    int asked = 0;

    for (const QByteArray &content : {QByteArray("hello"), QByteArray(QByteArray(33, 'k').toBase64()),
                                      QByteArray("-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEI\n")}) {
        awaitSync(model.importPrivateKey(f.write(QStringLiteral("bad.txt"), content), [&] { return ++asked, true; }));
        EXPECT_EQ(model.statusMessage()->left(15), QStringLiteral("Import failed: "));
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(f.storedKey(), original.toUtf8());

    const auto imported = SparkleService::generateKeyPair();
    const QString file = f.write(QStringLiteral("key.txt"), "  " + imported.privateKeyBase64.toUtf8() + "\n");
    awaitSync(model.importPrivateKey(file, [&] { return ++asked, false; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.storedKey(), original.toUtf8());

    awaitSync(model.importPrivateKey(file, [&] { return ++asked, true; }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(f.storedKey(), imported.privateKeyBase64.toUtf8());
    EXPECT_EQ(model.publicKeyDisplay(), imported.publicKeyBase64);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Imported and saved private key."));

    // A file that isn't UTF-8 ends the import silently.
    const auto before = model.statusMessage();
    awaitSync(model.importPrivateKey(f.write(QStringLiteral("bin"), "\xff\xfe\x00"), [] { return true; }));
    EXPECT_EQ(model.statusMessage(), before);
}

TEST(SparkleModel, SignsAReleaseMakesTheAppcastAndMarksItStaleAfterSigningAgain) {
    SparkleFixture f;
    const auto key = TestKeys::generateEd25519();
    f.storeKey(QString::fromLatin1(key.privateRaw.toBase64()));
    SparkleModel model(&f.store, f.options());
    awaitSync(model.refreshPublicKey());
    ASSERT_EQ(model.keyState(), SparkleModel::KeyState::usable);

    const QByteArray archive(2'345'678, 'a');
    awaitSync(model.signRelease(f.write(QStringLiteral("MyApp-1.4.zip"), archive)));
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Signed MyApp-1.4.zip (2,345,678 bytes)."));
    const auto signedConfig = f.store.fetch<SparkleConfig>().first();
    EXPECT_EQ(signedConfig.fileLength, 2'345'678);
    EXPECT_TRUE(TestKeys::verifyEd25519(key.publicRaw, archive, QByteArray::fromBase64(signedConfig.edSignature.toLatin1())));
    EXPECT_TRUE(signedConfig.downloadURL.endsWith(QStringLiteral("/MyApp-1.0.zip")));

    model.setField(&SparkleConfig::releaseNotes, QStringLiteral("<p>New ]]> things</p>"));
    f.clock.advance(60);
    model.generateAppcast();
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Appcast.xml generated."));
    const QString xml = model.config().lastAppcastXML;
    EXPECT_TRUE(xml.contains(QStringLiteral("<pubDate>Tue, 03 Feb 2026 09:06:07 +0000</pubDate>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("length=\"2345678\"")));
    EXPECT_FALSE(model.isAppcastStale());
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();

    // The same archive signed again: Ed25519 is deterministic, the appcast still holds.
    awaitSync(model.signRelease(f.write(QStringLiteral("MyApp-1.4.zip"), archive)));
    EXPECT_FALSE(model.isAppcastStale());
    // Another archive: the stored appcast names the old signature and says so.
    awaitSync(model.signRelease(f.write(QStringLiteral("MyApp-1.5.zip"), "other")));
    EXPECT_TRUE(model.isAppcastStale());
    EXPECT_EQ(f.store.fetch<SparkleConfig>().first().lastAppcastXML, xml);

    // A file that can't be read keeps the last signature.
    const QString lastSignature = model.config().edSignature;
    awaitSync(model.signRelease(f.folder.path(QStringLiteral("gone.zip"))));
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Signing failed: Couldn't read the file at that path."));
    EXPECT_EQ(model.config().edSignature, lastSignature);

    const QString target = f.folder.path(QStringLiteral("feed.xml"));
    model.saveAppcast(target);
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Saved feed.xml."));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), xml.toUtf8());
    model.saveAppcast(f.folder.path(QStringLiteral("no/such/dir/appcast.xml")));
    EXPECT_TRUE(model.statusMessage()->startsWith(QStringLiteral("Couldn't save appcast.xml: ")));
}

TEST(SparkleModel, SigningWithAMalformedStoredKeyReportsTheKey) {
    SparkleFixture f;
    f.storeKey(QStringLiteral("bm90IGEga2V5"));
    SparkleModel model(&f.store, f.options());
    awaitSync(model.signRelease(f.write(QStringLiteral("a.zip"), "x")));
    EXPECT_EQ(model.statusMessage(), QStringLiteral("Signing failed: No private key saved. Generate or load one first."));
    EXPECT_TRUE(model.config().edSignature.isEmpty());
}

TEST(SparkleModel, FieldEditsStampUpdatedAtAndLeaveTheAppcastAlone) {
    SparkleFixture f;
    SparkleModel model(&f.store, f.options());
    f.clock.advance(3600);
    model.setField(&SparkleConfig::feedTitle, QStringLiteral("Focus Timer"));
    const auto stored = f.store.fetch<SparkleConfig>().first();
    EXPECT_EQ(stored.feedTitle, QStringLiteral("Focus Timer"));
    EXPECT_EQ(stored.updatedAt, f.clock.now());
    EXPECT_TRUE(stored.lastAppcastXML.isEmpty());
    // Without a signature there is nothing to publish.
    model.generateAppcast();
    EXPECT_TRUE(model.config().lastAppcastXML.isEmpty());
}
