#include "platform/Defaults.h"
#include "support/Temp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/file.h>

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

// Temporary copies that writes cut short (the app killed mid-save) left beside
// the settings file go at the next start. Only copies of this very file go,
// under QSaveFile's name for them, that no writer holds and that haven't
// changed for a minute: another writer's copy may be being written right now.
TEST(Defaults, StaleCopiesOfInterruptedWritesGoAtTheNextStart) {
    TempFolder folder;
    const QString path = folder.path(QStringLiteral("defaults.json"));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    ASSERT_TRUE(QDir().mkpath(folder.path(QStringLiteral("elsewhere"))));
    std::vector<std::unique_ptr<QFile>> held;
    const auto leave = [&](const QString &name, const QDateTime &modified, bool hold = false) {
        auto file = std::make_unique<QFile>(folder.path(name));
        EXPECT_TRUE(file->open(QIODevice::WriteOnly)) << name.toStdString();
        file->write("{\"cached\": [");
        file->flush();
        EXPECT_TRUE(file->setFileTime(modified, QFileDevice::FileModificationTime));
        if (hold) {
            EXPECT_EQ(::flock(int(file->handle()), LOCK_EX | LOCK_NB), 0);
            held.push_back(std::move(file));
        }
    };
    struct Case {
        QString name;
        QDateTime modified;
        bool hold;
        bool goes;
    };
    const QList<Case> cases{
        {QStringLiteral("defaults.json.a1B2c3"), old, false, true},
        {QStringLiteral("defaults.json.ZZ9yy8"), old, false, true},
        {QStringLiteral("defaults.json.q7W8e9"), QDateTime::currentDateTime(), false, false},   // a write under way
        {QStringLiteral("defaults.json.H0ld3r"), old, true, false},                             // a writer holds it
        {QStringLiteral("defaults.json.abcdefg"), old, false, false},
        {QStringLiteral("defaults.json.ab-def"), old, false, false},
        {QStringLiteral("defaults.json.bak"), old, false, false},
        {QStringLiteral("other.json.a1B2c3"), old, false, false},
        {QStringLiteral("elsewhere/defaults.json.a1B2c3"), old, false, false},
    };
    for (const auto &c : cases) leave(c.name, c.modified, c.hold);
    // A link of our name to a file of someone else's stays, and so does its target.
    ASSERT_TRUE(QFile::link(folder.path(QStringLiteral("other.json.a1B2c3")), folder.path(QStringLiteral("defaults.json.L1nk00"))));
    {
        Defaults defaults(path);
        defaults.setValue(QStringLiteral("kept"), true);
    }
    for (const auto &c : cases) EXPECT_EQ(QFile::exists(folder.path(c.name)), !c.goes) << c.name.toStdString();
    EXPECT_TRUE(QFileInfo(folder.path(QStringLiteral("defaults.json.L1nk00"))).isSymLink());
    EXPECT_TRUE(Defaults(path).boolValue(QStringLiteral("kept")));

    // The writer let go long ago: its copy goes at the next start.
    held.clear();
    Defaults again(path);
    EXPECT_FALSE(QFile::exists(folder.path(QStringLiteral("defaults.json.H0ld3r"))));
}
