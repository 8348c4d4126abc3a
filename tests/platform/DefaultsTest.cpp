#include "platform/Defaults.h"
#include "support/Temp.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(Defaults, KeepsEachValueItsOwnTypeAcrossReopen) {
    TempFolder folder;
    const auto path = folder.path(QStringLiteral("defaults.json"));
    {
        Defaults defaults(path);
        defaults.setValue(QStringLiteral("Tolvaren.Rank.AutoRefresh"), false);
        defaults.setValue(QStringLiteral("Tolvaren.Text"), QStringLiteral("false"));
        defaults.setValue(QStringLiteral("Tolvaren.MenuBar.TodayCount"), 42);
        defaults.setDate(QStringLiteral("Tolvaren.Rank.LastRunAt"),
                         QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00.123Z"), Qt::ISODateWithMs));
    }
    Defaults reopened(path);
    EXPECT_TRUE(reopened.value(QStringLiteral("Tolvaren.Rank.AutoRefresh")).isBool());
    EXPECT_FALSE(reopened.boolValue(QStringLiteral("Tolvaren.Rank.AutoRefresh"), true));
    // A string "false" is not a bool: the typed read falls back.
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("Tolvaren.Text"), true));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("Tolvaren.Text")), QStringLiteral("false"));
    EXPECT_EQ(reopened.intValue(QStringLiteral("Tolvaren.MenuBar.TodayCount")), 42);
    ASSERT_TRUE(reopened.dateValue(QStringLiteral("Tolvaren.Rank.LastRunAt")).has_value());
    EXPECT_EQ(reopened.dateValue(QStringLiteral("Tolvaren.Rank.LastRunAt"))->toMSecsSinceEpoch() % 1000, 123);
    EXPECT_FALSE(reopened.contains(QStringLiteral("Tolvaren.Absent")));
}

TEST(Defaults, SignalsOncePerChangedKeyOnly) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("d.json")));
    QSignalSpy spy(&defaults, &Defaults::changed);
    defaults.setValue(QStringLiteral("a"), 1);
    defaults.setValue(QStringLiteral("a"), 1);   // unchanged: no signal
    defaults.remove(QStringLiteral("a"));
    defaults.remove(QStringLiteral("a"));        // already gone: no signal
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("a"));
}

TEST(Defaults, AnInterruptedWriteLeavesThePreviousFile) {
    TempFolder folder;
    const auto path = folder.path(QStringLiteral("d.json"));
    {
        Defaults defaults(path);
        defaults.setValue(QStringLiteral("kept"), true);
    }
    // A crash mid-write leaves at most a stray temporary file beside the real one.
    QFile stray(path + QStringLiteral(".XXXXXX"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("{\"kept\": fal");
    stray.close();
    Defaults reopened(path);
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("kept")));
}

TEST(Defaults, AGarbageFileStartsEmptyAndIsReplacedOnTheNextWrite) {
    TempFolder folder;
    const auto path = folder.path(QStringLiteral("d.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not json");
    file.close();
    Defaults defaults(path);
    EXPECT_FALSE(defaults.contains(QStringLiteral("x")));
    EXPECT_TRUE(defaults.setValue(QStringLiteral("x"), QStringLiteral("y")));
    EXPECT_EQ(Defaults(path).stringValue(QStringLiteral("x")), QStringLiteral("y"));
}
