#include "platform/SafePath.h"
#include "support/Temp.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(SafePath, NamesFromOutsideBecomeOneHarmlessComponent) {
    const struct {
        QString name;
        QString component;
    } cases[] = {
        {"screenshot 1.png", "screenshot 1.png"},
        {"../../etc/passwd", "-..-etc-passwd"},
        {"..", "untitled"},
        {".", "untitled"},
        {"", "untitled"},
        {"   ", "untitled"},
        {".hidden", "hidden"},
        {"a\\b/c", "a-b-c"},
        {QStringLiteral("line\nbreak\u0000nul"), "linebreaknul"},
        {QStringLiteral("gnp.\u202Eexe"), "gnp.exe"},   // no right-to-left override
        {"zh-Hans", "zh-Hans"},
        {QStringLiteral("Fokus \u2014 Zeit 🎯"), QStringLiteral("Fokus \u2014 Zeit 🎯")},
    };
    for (const auto &c : cases) EXPECT_EQ(SafePath::component(c.name), c.component) << c.name.toStdString();
    EXPECT_EQ(SafePath::component(QStringLiteral(".."), QStringLiteral("App")), QStringLiteral("App"));
    EXPECT_EQ(SafePath::component(QStringLiteral("/"), QStringLiteral("../x")), QStringLiteral("-"));

    // Long names fit a file system's 255 bytes and keep their extension.
    const QString cut = SafePath::component(QString(300, QChar(0x00E9)) + QStringLiteral(".mov"));
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(QStringLiteral(".mov")));
}

TEST(SafePath, FoldersAreMadeInsideTheChosenFolderOnly) {
    TempFolder chosen, elsewhere;
    QString error;
    QStringList created;
    const auto made = SafePath::makeFolderInside(chosen.path(), {"App", "en-US", "APP_IPHONE_67"}, &error, &created);
    ASSERT_TRUE(made) << error.toStdString();
    EXPECT_EQ(*made, QDir::cleanPath(chosen.path() + "/App/en-US/APP_IPHONE_67"));
    EXPECT_EQ(created.size(), 3);
    EXPECT_TRUE(SafePath::isInside(chosen.path(), *made));
    EXPECT_TRUE(SafePath::isInside(chosen.path(), *made + "/file.mov"));   // not there yet
    EXPECT_FALSE(SafePath::isInside(chosen.path(), chosen.path()));
    EXPECT_TRUE(SafePath::isInside(chosen.path(), chosen.path(), true));
    EXPECT_FALSE(SafePath::isInside(chosen.path(), chosen.path() + "/../x"));
    EXPECT_FALSE(SafePath::isInside(chosen.path() + "-sibling", chosen.path()));

    // A link that leads out of the folder is outside, and nothing is made through it.
    ASSERT_TRUE(QFile::link(elsewhere.path(), chosen.path("Linked")));
    EXPECT_FALSE(SafePath::isInside(chosen.path(), chosen.path("Linked/file.mov")));
    created.clear();
    EXPECT_FALSE(SafePath::makeFolderInside(chosen.path(), {"Linked", "en-US"}, &error, &created));
    EXPECT_TRUE(error.endsWith("it lies outside the chosen folder")) << error.toStdString();
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // Unsafe parts are refused rather than followed; a file in the way is named.
    EXPECT_FALSE(SafePath::makeFolderInside(chosen.path(), {".."}, &error));
    QFile blocker(chosen.path("Blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(SafePath::makeFolderInside(chosen.path(), {"Blocked", "x"}, &error));
    EXPECT_TRUE(error.contains("a file of that name is in the way")) << error.toStdString();
}

TEST(SafePath, UnusedNamesNeverReplaceAnEntry) {
    TempFolder folder;
    EXPECT_EQ(SafePath::unusedName(folder.path(), "clip.mov"), QStringLiteral("clip.mov"));
    for (const char *name : {"clip.mov", "clip 2.mov", "notes"}) {
        QFile file(folder.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(SafePath::unusedName(folder.path(), "clip.mov"), QStringLiteral("clip 3.mov"));
    EXPECT_EQ(SafePath::unusedName(folder.path(), "notes"), QStringLiteral("notes 2"));
    // A dangling link is an entry too.
    ASSERT_TRUE(QFile::link(folder.path("missing-target"), folder.path("poster.jpg")));
    EXPECT_EQ(SafePath::unusedName(folder.path(), "poster.jpg"), QStringLiteral("poster 2.jpg"));
}

TEST(SafePath, UnusedNamesStayWithinTheLengthOfAFileName) {
    const QString longExtension = QStringLiteral("a.") + QString(253, QLatin1Char('b'));   // 255 bytes
    const QString longStem = QString(251, QLatin1Char('s')) + QStringLiteral(".png");      // 255 bytes
    const QString wide = QString(200, QChar(0x00E9)) + QStringLiteral(".txt");             // 404 bytes
    for (const QString &name : {longExtension, longStem, wide}) {
        TempFolder folder;
        QStringList made;
        for (int i = 0; i < 3; ++i) {
            const QString candidate = SafePath::unusedName(folder.path(), name);
            EXPECT_LE(candidate.toUtf8().size(), 255) << candidate.toStdString();
            EXPECT_FALSE(made.contains(candidate));
            QFile file(folder.path(candidate));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
            made.append(candidate);
        }
        if (name == longStem) {
            EXPECT_EQ(made[1], QString(249, QLatin1Char('s')) + QStringLiteral(" 2.png"));
        }
    }
}
