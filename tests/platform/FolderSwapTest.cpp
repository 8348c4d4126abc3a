// What the swap of a generated folder leaves alone. The kills at each step
// are in tests/site/SiteSwapTest.cpp and tests/studio/IconSetSwapTest.cpp.
#include "platform/FolderSwap.h"
#include "support/Temp.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(FolderSwap, ABuildStillRunningKeepsItsStagingFolderFromAnotherTidy) {
    TempFolder temp;
    const auto target = temp.path(QStringLiteral("out"));
    const FolderSwap::Names names{QStringLiteral("-building-"), QStringLiteral("-old-")};
    FolderSwap::Staging running(target, names);
    ASSERT_TRUE(running.isValid()) << running.error().toStdString();
    EXPECT_TRUE(QFileInfo(running.path()).fileName().startsWith(QStringLiteral(".out-building-")));
    QFile file(running.path() + QStringLiteral("/page.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // A second build into the same place starts meanwhile: it tidies first.
    int asked = 0;
    FolderSwap::tidyLeftovers(target, names, [&](const QString &) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    });
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(QFile::exists(running.path() + QStringLiteral("/page.html")));

    ASSERT_TRUE(running.swapIn()) << running.error().toStdString();
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/page.html")));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("out")});
}
