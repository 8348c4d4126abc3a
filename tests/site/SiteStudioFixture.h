#pragma once

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "site/SiteStudioModel.h"
#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/KeyringService.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/CredentialsStore.h"

#include <QImage>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

// A real store file in a temporary folder, a fixed clock and a studio model
// whose App Store Connect credentials the test sets (kept in a keyring
// service of the test's own).
struct SiteStudioFixture : ::testing::Test {
    TempFolder folder;
    ObjectStore store;
    FixedClock clock{QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc())};
    Defaults defaults{folder.path(QStringLiteral("defaults.json"))};
    QString service = testKeyringService();
    CredentialsStore credentials{defaults, service};

    void SetUp() override { ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite")))); }
    void TearDown() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return credentials.isIdle(); }, patientMs));
        awaitSync(Keychain::remove(service, QString::fromLatin1(CredentialsStore::keychainAccount)));
    }

    SiteStudioModel::Options options(QUrl ascBase = {}, QUrl lookupBase = {}) {
        SiteStudioModel::Options result;
        result.ascBase = ascBase;
        result.lookupBase = lookupBase;
        result.temporaryFolder = folder.path();
        result.credentials = &credentials;
        result.clock = &clock;
        return result;
    }

    // Records stamped a minute apart, the later one newer.
    template <class T>
    T insert(T record, int minute) {
        record.updatedAt = clock.now().addSecs(60 * minute);
        EXPECT_FALSE(store.insert(record));
        return record;
    }

    static QImage smallImage() {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    }
};
