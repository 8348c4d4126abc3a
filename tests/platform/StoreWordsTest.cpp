/*
 * Checks that store codes turn into readable words, whatever their case, and that a dash or an
 * empty state passes through unchanged.
 */
#include "platform/StoreWords.h"

#include <gtest/gtest.h>

TEST(StoreWords, StatesAndPlatformsReadOneWayEverywhere) {
    const QList<std::pair<QString, QString>> states{
        {"READY_FOR_SALE", "Ready For Sale"}, {"in_review", "In Review"}, {"REJECTED", "Rejected"}, {"\u2014", "\u2014"}, {"", ""},
    };
    for (const auto &[code, words] : states) EXPECT_EQ(StoreWords::state(code), words) << code.toStdString();
    // Spellings with and without the underscore give one name; CAR_OS has no special name and
    // falls back to capitalised words.
    const QList<std::pair<QString, QString>> platforms{
        {"IOS", "iOS"},       {"ios", "iOS"},           {"MAC_OS", "macOS"},     {"MACOS", "macOS"},
        {"TV_OS", "tvOS"},    {"VISION_OS", "visionOS"}, {"WATCH_OS", "watchOS"}, {"watchos", "watchOS"},
        {"CAR_OS", "Car Os"}, {"\u2014", "\u2014"},
    };
    for (const auto &[code, name] : platforms) EXPECT_EQ(StoreWords::platform(code), name) << code.toStdString();
}
