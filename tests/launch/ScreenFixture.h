#pragma once

#include "TestFlightFixture.h"
#include <QTimeZone>

#include "launch/views/TestFlightView.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"
#include "ui/KeyringSecret.h"

#include <QUuid>

#include <memory>

namespace TestFlightFixture {

// The account of Account behind a real TestFlight screen, with complete
// credentials in a keyring service of the test's own and a fixed clock.
struct ScreenFixture : Account {
    TempFolder folder;
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore store{defaults, service};
    FixedClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0), QTimeZone::utc())};
    int settingsOpened = 0;
    std::unique_ptr<TestFlightView> view;

    void SetUp() override {
        Account::SetUp();
        ASSERT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        store.setCredentials(credentials);
    }
    void TearDown() override {
        view.reset();
        KeyringSecret::releaseReads();   // a failed check must not leave reads held
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QStringLiteral("ASCPrivateKey")));
    }

    // The next run's store of the key saved above, made while the keyring hasn't
    // answered yet (before the first paint, or its unlock prompt still open):
    // its read waits for KeyringSecret::releaseReads().
    std::unique_ptr<CredentialsStore> storeBeforeTheKeyringAnswers() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.isIdle(); }, patientMs));
        KeyringSecret::holdReads();
        return std::make_unique<CredentialsStore>(defaults, service);
    }

    // A new screen, shown at 1000 × height.
    TestFlightView &build(int height = 1400) {
        view = std::make_unique<TestFlightView>(store, [this] { ++settingsOpened; }, asc.url(), clock);
        view->resize(1000, height);
        view->show();
        return *view;
    }
    // A new screen once its first load (apps, details, testers) has ended.
    TestFlightView &open(int height = 1400, qsizetype testers = 2) {
        auto &screen = build(height);
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.model().testers().size() == testers && !screen.model().isLoading(); }, patientMs));
        return screen;
    }
};

}
