// An icon-set export killed (SIGKILL) at each step of putting the set in
// place: the chosen folder holds the earlier set or the new one, and the next
// export clears what the killed one left beside it.
#include "support/SwapChild.h"
#include "support/Temp.h"

#include "platform/GeneratedFolder.h"
#include "studio/IconLabModel.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

const QString child = QStringLiteral(TOLVAREN_SWAP_CHILD);

SwapChildRun exportSet(const QString &target, const QString &colour, const QString &stopAt = {}, bool withoutExchange = false) {
    return runSwapChild(child, QStringLiteral("iconset"), target, colour, stopAt, withoutExchange);
}

// The colour of the complete icon set in the folder (its marker, its
// Contents.json and 18 images), or an empty text.
QString setIn(const QString &folder) {
    if (GeneratedFolder::inspect(folder, QLatin1String(IconLabModel::iconSetKind)) != GeneratedFolder::Target::ours) return {};
    const auto images = QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    if (images.size() != 18 || !QFile::exists(folder + QStringLiteral("/Contents.json"))) return {};
    const QColor colour = QImage(folder + u'/' + images.first()).pixelColor(0, 0);
    return colour == Qt::red ? QStringLiteral("red") : colour == Qt::blue ? QStringLiteral("blue") : colour.name();
}

}

TEST(IconSetSwap, AKillAtAnyStepLeavesTheEarlierOrTheNewSet) {
    struct Case {
        const char *step;
        bool withoutExchange;   // as on a filesystem that can't exchange two folders
        const char *before;     // the set in the folder before ("": no folder)
        const char *after;      // right after the kill
    };
    const Case cases[] = {
        {"created", false, "red", "red"},
        {"complete", false, "red", "red"},
        {"exchanged", false, "red", "blue"},
        {"complete", false, "", ""},
        {"set-aside", true, "red", ""},   // the next export puts "red" back first
        {"swapped", true, "red", "blue"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.withoutExchange ? " (two renames)" : " (exchange)") + " after \"" + c.before + '"');
        TempFolder temp;
        const auto target = temp.path(QStringLiteral("MyApp.appiconset"));
        if (*c.before) {
            ASSERT_EQ(exportSet(target, QString::fromUtf8(c.before)).exitCode, 0);
        }

        const auto killed = exportSet(target, QStringLiteral("blue"), QString::fromUtf8(c.step), c.withoutExchange);
        ASSERT_TRUE(killed.killed) << killed.output.toStdString();
        EXPECT_EQ(setIn(target), QString::fromUtf8(c.after));
        if (*c.before && !*c.after) {
            ASSERT_TRUE(exportSet(target, QStringLiteral("green"), QStringLiteral("created")).killed);
            EXPECT_EQ(setIn(target), QString::fromUtf8(c.before));
        }

        // The next export replaces it, clears every leftover and gives the
        // folder the permissions of any new folder (0777 less the umask 027).
        const auto next = exportSet(target, QStringLiteral("blue"));
        ASSERT_EQ(next.exitCode, 0) << next.output.toStdString();
        EXPECT_EQ(setIn(target), QStringLiteral("blue"));
        EXPECT_EQ(hiddenEntries(temp.path()), QStringList());
        EXPECT_EQ(permissionsOf(target), 0750u);
    }
}
