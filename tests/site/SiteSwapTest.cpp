// A build killed (SIGKILL) at each step of putting the site in place: the
// chosen folder holds the earlier site or the new one, and the next build
// clears what the killed one left beside it.
#include "support/SwapChild.h"
#include "support/Temp.h"

#include "site/SiteBuilder.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QString child = QStringLiteral(TOLVAREN_SWAP_CHILD);

SwapChildRun build(const QString &target, const QString &label, const QString &stopAt = {}, bool withoutExchange = false) {
    return runSwapChild(child, QStringLiteral("site"), target, label, stopAt, withoutExchange);
}

QString read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The app name of the complete site in the folder: its marker lists files
// that are all there. Empty when the folder holds no complete site.
QString siteIn(const QString &folder) {
    const auto marker = read(folder + u'/' + SiteBuilder::markerFileName());
    const auto listed = marker.split(u'\n', Qt::SkipEmptyParts).mid(1);
    if (listed.isEmpty()) return {};
    for (const auto &file : listed)
        if (!QFile::exists(folder + u'/' + file)) return {};
    static const QRegularExpression heading(QStringLiteral("<h1>(.*)</h1>"));
    return heading.match(read(folder + QStringLiteral("/index.html"))).captured(1);
}

}

TEST(SiteSwap, AKillAtAnyStepLeavesTheEarlierOrTheNewSite) {
    struct Case {
        const char *step;
        bool withoutExchange;   // as on a filesystem that can't exchange two folders
        const char *before;     // the site in the folder before ("": no folder)
        const char *after;      // right after the kill
    };
    const Case cases[] = {
        {"created", false, "old", "old"},
        {"complete", false, "old", "old"},
        {"exchanged", false, "old", "new"},
        {"complete", false, "", ""},
        {"set-aside", true, "old", ""},   // the one gap of two renames: the next build puts "old" back first
        {"swapped", true, "old", "new"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.withoutExchange ? " (two renames)" : " (exchange)") + " after \"" + c.before + '"');
        TempFolder temp;
        const auto target = temp.path(QStringLiteral("My Site"));
        if (*c.before) {
            ASSERT_EQ(build(target, QString::fromUtf8(c.before)).exitCode, 0);
        }

        const auto killed = build(target, QStringLiteral("new"), QString::fromUtf8(c.step), c.withoutExchange);
        ASSERT_TRUE(killed.killed) << killed.output.toStdString();
        EXPECT_EQ(siteIn(target), QString::fromUtf8(c.after));
        if (*c.before && !*c.after) {
            // The next build, stopped as soon as it has begun, has put the earlier site back.
            ASSERT_TRUE(build(target, QStringLiteral("next"), QStringLiteral("created")).killed);
            EXPECT_EQ(siteIn(target), QString::fromUtf8(c.before));
        }

        // The next build replaces it, clears every leftover and gives the
        // folder the permissions of any new folder (0777 less the umask 027).
        const auto next = build(target, QStringLiteral("final"));
        ASSERT_EQ(next.exitCode, 0) << next.output.toStdString();
        EXPECT_EQ(siteIn(target), QStringLiteral("final"));
        EXPECT_EQ(hiddenEntries(temp.path()), QStringList());
        EXPECT_EQ(permissionsOf(target), 0750u);
        EXPECT_EQ(permissionsOf(target + QStringLiteral("/de-DE")), 0750u);
    }
}

TEST(SiteSwap, OnlyOurOwnLeftoversBesideTheTargetAreCleared) {
    TempFolder temp;
    const auto target = temp.path(QStringLiteral("My Site"));
    // An earlier version set the old site aside inside a "site" folder and was killed before the new one took its place.
    ASSERT_EQ(build(temp.path(QStringLiteral("elsewhere")), QStringLiteral("old")).exitCode, 0);
    ASSERT_TRUE(QDir().mkdir(temp.path(QStringLiteral(".My Site-old-Ab12Cd"))));
    ASSERT_TRUE(QDir().rename(temp.path(QStringLiteral("elsewhere")), temp.path(QStringLiteral(".My Site-old-Ab12Cd/site"))));
    // Its half-written staging folder, and names that only look like ours.
    const QStringList ours{QStringLiteral(".My Site-building-x9Y8z7")};
    const QStringList others{QStringLiteral(".My Site-building-abc"), QStringLiteral(".My Site-building-abcde!"),
                             QStringLiteral(".Other-building-abcdef"), QStringLiteral("My Site-building-abcdef"),
                             QStringLiteral(".My Site-old-abcdef-2"), QStringLiteral(".My Sit-old-abcdef")};
    for (const auto &name : ours + others) ASSERT_TRUE(QDir().mkpath(temp.path(name + QStringLiteral("/inner"))));
    // A link in our name form is none of ours: it stays, and so does what it points to.
    ASSERT_TRUE(QDir().mkpath(temp.path(QStringLiteral("linked/keep"))));
    ASSERT_TRUE(QFile::link(temp.path(QStringLiteral("linked")), temp.path(QStringLiteral(".My Site-old-Link01"))));

    ASSERT_TRUE(build(target, QStringLiteral("next"), QStringLiteral("created")).killed);
    EXPECT_EQ(siteIn(target), QStringLiteral("old"));
    ASSERT_EQ(build(target, QStringLiteral("final")).exitCode, 0);
    EXPECT_EQ(siteIn(target), QStringLiteral("final"));
    for (const auto &name : others) EXPECT_TRUE(QFileInfo::exists(temp.path(name + QStringLiteral("/inner")))) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(temp.path(QStringLiteral("linked/keep"))));
    QStringList left = hiddenEntries(temp.path());
    left.sort();
    QStringList expected = others.filter(QRegularExpression(QStringLiteral("^\\.")));
    expected << QStringLiteral(".My Site-old-Link01");
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST(SiteSwap, AFolderNameOfTheLongestLengthStillHasRoomBesideIt) {
    TempFolder temp;
    const auto target = temp.path(QString(85, QChar(0x6F22)));   // 255 bytes of UTF-8
    ASSERT_EQ(build(target, QStringLiteral("old")).exitCode, 0);
    ASSERT_TRUE(build(target, QStringLiteral("new"), QStringLiteral("exchanged")).killed);
    EXPECT_EQ(siteIn(target), QStringLiteral("new"));
    EXPECT_EQ(hiddenEntries(temp.path()).size(), 1);   // the earlier site, under the staging name
    ASSERT_EQ(build(target, QStringLiteral("final")).exitCode, 0);
    EXPECT_EQ(siteIn(target), QStringLiteral("final"));
    EXPECT_EQ(hiddenEntries(temp.path()), QStringList());
}
