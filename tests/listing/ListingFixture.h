#pragma once

#include "store/LocaleMetadata.h"
#include <QTimeZone>
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/FixedClock.h"
#include "support/SecondConnection.h"
#include "support/Temp.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

inline std::ostream &operator<<(std::ostream &out, const QString &text) { return out << text.toStdString(); }

// A real store in a temporary folder and a clock the test moves.
struct ListingFixture : ::testing::Test {
    TempFolder folder;
    QString path = folder.path(QStringLiteral("Tolvaren.sqlite"));
    ObjectStore store;
    FixedClock clock{QDateTime(QDate(2025, 3, 1), QTime(9, 0), QTimeZone::utc())};

    void SetUp() override {
        auto error = store.open(path);
        ASSERT_FALSE(error) << error->description().toStdString();
    }

    // A stored draft, last edited `minutesAgo` before the clock's now.
    MetadataDraft addDraft(const QString &name, int minutesAgo = 0, const QString &locale = QStringLiteral("en-US")) {
        auto draft = MetadataDraft::create(name);
        draft.locale = locale;
        draft.createdAt = clock.now().addSecs(-60 * minutesAgo);
        draft.updatedAt = draft.createdAt;
        EXPECT_FALSE(store.insert(draft));
        return draft;
    }

    LocaleMetadata addLocale(const MetadataDraft &draft, const QString &code, const QString &appName = {}) {
        auto locale = LocaleMetadata::create(code);
        locale.appName = appName;
        locale.updatedAt = draft.updatedAt;
        locale.draft = draft.id;
        EXPECT_FALSE(store.insert(locale));
        return locale;
    }

    MetadataDraft stored(const MetadataDraft &draft) const { return *store.fetch<MetadataDraft>(draft.id); }

    // Makes every later write of a table fail inside SQLite, through a second connection to the file.
    void failWritesOf(const QString &table, bool fail) {
        const QString sql = fail ? QStringLiteral("CREATE TRIGGER sabotage_%1 BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                                 : QStringLiteral("DROP TRIGGER sabotage_%1");
        execOnSecondConnection(path, sql.arg(table));
    }
};
