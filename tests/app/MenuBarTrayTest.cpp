/*
 * Drives a tray label through the defaults store it was built on, then compares label images
 * rendered directly from a count and an unread flag.
 */
#include "app/views/MenuBarTray.h"
#include "platform/Defaults.h"
#include "support/Temp.h"

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

namespace {
int redPixels(const QImage &image) {
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Blended edge pixels mostly drop out; white (255, 255, 255) passes the red test but
            // fails on green.
            if (c.alpha() > 200 && c.red() > 200 && c.green() < 90 && c.blue() < 90) ++red;
        }
    }
    return red;
}
}

TEST(MenuBarTray, TheLabelFollowsTodaysCountAndTheUnreadFlag) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    MenuBarTray tray(defaults, {});
    EXPECT_EQ(tray.count(), 0);
    EXPECT_FALSE(tray.hasUnread());
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Tolvaren"));

    // No event loop runs before the checks, so the tray must reflect each write by the time
    // setValue returns.
    defaults.setValue(QStringLiteral("Tolvaren.MenuBar.TodayCount"), 42);
    defaults.setValue(QStringLiteral("Tolvaren.MenuBar.HasUnread"), true);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Tolvaren: 42 downloads today \u00b7 something new"));
    // The flag was true until here, so a kept old value would fail the next check.
    defaults.setValue(QStringLiteral("Tolvaren.MenuBar.HasUnread"), QStringLiteral("yes"));   // not a Bool: off
    EXPECT_FALSE(tray.hasUnread());

    // One palette and size throughout, so images differ only by count or flag.
    const auto palette = QApplication::palette();
    const QImage plain = MenuBarTray::renderLabel(0, false, 32, palette);
    const QImage withDot = MenuBarTray::renderLabel(0, true, 32, palette);
    EXPECT_EQ(redPixels(plain), 0);
    EXPECT_GT(redPixels(withDot), 8);
    EXPECT_NE(MenuBarTray::renderLabel(7, false, 32, palette), plain);   // the count shows
}
