/*
 * Gives a test an open store at its own temporary path, a way to open the same data again, and
 * checks that print the store's error text.
 */
#pragma once

#include "store/Models.h"
#include "store/ObjectStore.h"
#include "support/Temp.h"

#include <gtest/gtest.h>

// A store in a temporary folder, open for the test.
struct StoreFixture : ::testing::Test {
    // The order matters: path is built from folder, and store is destroyed before the folder it
    // lies in.
    TempFolder folder;
    QString path = folder.path(QStringLiteral("Tolvaren.sqlite"));
    ObjectStore store;

    void SetUp() override {
        auto error = store.open(path);
        ASSERT_FALSE(error) << error->description().toStdString();
    }

    // Data read after this comes from the file, which shows what was really saved.
    void reopen() {
        store.close();
        auto error = store.open(path);
        ASSERT_FALSE(error) << error->description().toStdString();
    }

    // Every file the store keeps beside the database.
    QStringList externalFiles() const;
};

#define EXPECT_STORED(expression)                                                             \
    do {                                                                                      \
        auto storeError_ = (expression);                                                      \
        EXPECT_FALSE(storeError_) << #expression << ": " << storeError_->description().toStdString(); \
    } while (false)

// A failure returns from the enclosing function, so this fits in void functions; in a helper it
// ends the helper, not the test.
#define ASSERT_STORED(expression)                                                             \
    do {                                                                                      \
        auto storeError_ = (expression);                                                      \
        ASSERT_FALSE(storeError_) << #expression << ": " << storeError_->description().toStdString(); \
    } while (false)

inline std::ostream &operator<<(std::ostream &out, const QString &text) { return out << text.toStdString(); }
