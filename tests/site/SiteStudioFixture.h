#pragma once

#include "site/SiteStudioModel.h"
#include "store/ObjectStore.h"
#include "support/FixedClock.h"
#include "support/Temp.h"

#include <QImage>

#include <gtest/gtest.h>

// A real store file in a temporary folder, a fixed clock and a studio model
// whose App Store Connect credentials the test sets.
struct SiteStudioFixture : ::testing::Test {
    TempFolder folder;
    ObjectStore store;
    FixedClock clock{QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc())};
    ASCCredentials credentials;

    void SetUp() override { ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite")))); }

    SiteStudioModel::Options options(QUrl ascBase = {}, QUrl lookupBase = {}) {
        SiteStudioModel::Options result;
        result.ascBase = ascBase;
        result.lookupBase = lookupBase;
        result.temporaryFolder = folder.path();
        result.credentials = [this] { return credentials; };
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
