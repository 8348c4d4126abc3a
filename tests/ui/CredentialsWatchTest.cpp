#include "support/KeyringStoreTest.h"
#include "support/Settle.h"
#include "ui/CredentialsStore.h"
#include "ui/CredentialsWatch.h"
#include "ui/KeyringSecret.h"

#include <QJsonObject>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QString watchPem = QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIGTAgEA\n-----END PRIVATE KEY-----\n");
// Identifiers as the settings form takes them: those are read back as saved.
const ASCCredentials savedRecord{QStringLiteral("69a6de7e-1111-47e3-e053-5b8c7c11a4d1"), QStringLiteral("2X9R4HXF34"), watchPem,
                                 QStringLiteral("89000001")};

// A screen as the watch sees it: a widget that counts its loads and drops.
struct WatchedScreen {
    QWidget widget;
    CredentialsWatch *watch;
    int loads = 0;
    int drops = 0;
    QList<CredentialsWatch::State> states;

    WatchedScreen(CredentialsStore &store, CredentialsWatch::Loads mode = CredentialsWatch::Loads::oncePerAccount)
        : watch(new CredentialsWatch(store, &widget, mode)) {
        QObject::connect(watch, &CredentialsWatch::loadDue, &widget, [this] { ++loads; });
        QObject::connect(watch, &CredentialsWatch::dropDue, &widget, [this] { ++drops; });
        QObject::connect(watch, &CredentialsWatch::changed, &widget, [this] {
            if (states.isEmpty() || states.last() != watch->state()) states.append(watch->state());
        });
    }
};

// Against the real keyring, the key savedRecord by an earlier run under a service of the test's own.
class Watch : public KeyringStoreTest<CredentialsStore> {
protected:
    Watch() : KeyringStoreTest(QStringLiteral("ASCPrivateKey")) {}

    void saveEarlierRun() {
        auto earlier = start();
        earlier->setCredentials(savedRecord);
        waitIdle(*earlier);
    }
    // Settles the screen's watch: the edits' wait is over and what it queued ran.
    static void settle(const WatchedScreen &screen) {
        const auto *edits = screen.watch->findChild<QTimer *>();
        ASSERT_TRUE(edits);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !edits->isActive(); }, patientMs));
        settleEvents();
    }

    void TearDown() override {
        KeyringSecret::releaseReads();
        KeyringStoreTest::TearDown();
    }
};

}

TEST_F(Watch, ASavedKeyReadsAsLoadingThenLoadsOnceWhenTheKeyringAnswers) {
    saveEarlierRun();
    KeyringSecret::holdReads();   // as at start-up, until the first paint
    CredentialsStore store(defaults, service);
    WatchedScreen screen(store);
    screen.widget.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.watch->state(), CredentialsWatch::State::reading);   // never "missing"
    EXPECT_TRUE(screen.watch->isReading());
    EXPECT_EQ(screen.loads, 0);

    KeyringSecret::releaseReads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.loads > 0; }, patientMs));
    EXPECT_TRUE(screen.watch->isReady());
    EXPECT_EQ(store.credentials(), savedRecord);
    settle(screen);
    EXPECT_EQ(screen.loads, 1);
    EXPECT_EQ(screen.drops, 0);
    EXPECT_EQ(screen.states, (QList<CredentialsWatch::State>{CredentialsWatch::State::ready}));
}

TEST_F(Watch, NothingSavedIsMissingAtOnceAndAKeyWithoutIdentifiersToo) {
    KeyringSecret::holdReads();
    CredentialsStore store(defaults, service);
    WatchedScreen screen(store);
    screen.widget.show();
    EXPECT_EQ(screen.watch->state(), CredentialsWatch::State::missing);   // a new user waits for nothing
    KeyringSecret::releaseReads();
    waitIdle(store);
    settle(screen);
    EXPECT_EQ(screen.watch->state(), CredentialsWatch::State::missing);
    EXPECT_EQ(screen.loads, 0);

    // Identifiers savedRecord, but the keyring holds no key: missing once it has answered.
    defaults.setValue(QStringLiteral("Tolvaren.ASCCredentials.Public"),
                      QJsonObject{{"issuerID", "69a6de7e-1111-47e3-e053-5b8c7c11a4d1"}, {"keyID", "2X9R4HXF34"}, {"vendorNumber", ""}});
    KeyringSecret::holdReads();
    CredentialsStore keyless(defaults, service);
    WatchedScreen other(keyless);
    EXPECT_EQ(other.watch->state(), CredentialsWatch::State::reading);
    KeyringSecret::releaseReads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyless.isLoaded(); }, patientMs));
    EXPECT_EQ(other.watch->state(), CredentialsWatch::State::missing);
    EXPECT_EQ(other.states, (QList<CredentialsWatch::State>{CredentialsWatch::State::missing}));
}

TEST_F(Watch, AHiddenScreenLoadsWhenItIsShown) {
    saveEarlierRun();
    auto store = start();
    WatchedScreen screen(*store);   // built, not shown
    settle(screen);
    EXPECT_TRUE(screen.watch->isReady());
    EXPECT_EQ(screen.loads, 0);
    screen.widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.loads == 1; }, patientMs));

    // Hidden and shown again: once per account, unless the screen asks for every showing.
    screen.widget.hide();
    screen.widget.show();
    settle(screen);
    EXPECT_EQ(screen.loads, 1);
    WatchedScreen everyShow(*store, CredentialsWatch::Loads::everyShow);
    everyShow.widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return everyShow.loads == 1; }, patientMs));
    everyShow.widget.hide();
    everyShow.widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return everyShow.loads == 2; }, patientMs));

    // A model (no widget) counts as always shown.
    QObject model;
    int modelLoads = 0;
    QObject::connect(new CredentialsWatch(*store, &model), &CredentialsWatch::loadDue, &model, [&] { ++modelLoads; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return modelLoads == 1; }, patientMs));
}

TEST_F(Watch, ClearedDropsAtOnceAndAnotherAccountReloadsOnceItsEditsSettle) {
    saveEarlierRun();
    auto store = start();
    WatchedScreen screen(*store);
    screen.widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.loads == 1; }, patientMs));

    // Settings → Clear: the old account's data goes at once, and nothing loads.
    auto cleared = savedRecord;
    cleared.privateKeyPEM.clear();
    store->setCredentials(cleared);
    EXPECT_EQ(screen.drops, 1);
    EXPECT_EQ(screen.watch->state(), CredentialsWatch::State::missing);
    settle(screen);
    EXPECT_EQ(screen.loads, 1);

    // Another account's key: loads for it.
    auto other = savedRecord;
    other.privateKeyPEM = watchPem + QStringLiteral(" ");
    store->setCredentials(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.loads == 2; }, patientMs));
    EXPECT_EQ(screen.drops, 1);   // nothing was loaded for the cleared credentials

    // An identifier typed key by key: dropped at the first key, loaded once when the typing stops.
    // No event loop runs between the keys and the counts, so the edits' wait can't have ended.
    for (const QString &issuer : {QStringLiteral("i"), QStringLiteral("is"), QStringLiteral("iss")}) {
        other.issuerID = issuer;
        store->setCredentials(other);
    }
    EXPECT_EQ(screen.drops, 2);
    EXPECT_EQ(screen.loads, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.loads == 3; }, patientMs));
    settle(screen);
    EXPECT_EQ(screen.loads, 3);
    waitIdle(*store);
}
