// The main window opens at the size and place the user left it at.
#include "app/WindowFrame.h"
#include "app/views/DetailContainer.h"
#include "app/views/MainWindow.h"
#include "app/views/Sidebar.h"
#include "platform/Defaults.h"
#include "support/InChildProcess.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SidebarVisibilityStore.h"
#include "ui/UIKeys.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

constexpr QSize minimum = MainWindow::minimumWindowSize;
// A wide screen and, to its right, a laptop's (their available areas).
const QRect wide(0, 0, 1920, 1080);
const QRect laptop(1920, 0, 1280, 800);

// A saved frame, the screens of this start, and where the window goes.
struct Placement {
    const char *name;
    QRect saved;
    QList<QRect> screens;
    QRect expected;
};

std::string text(const QRect &rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

}

TEST(WindowFrame, OpensOnAScreenAndNeverBelowTheMinimum) {
    const Placement cases[] = {
        {"as left", QRect(120, 80, 1100, 720), {wide, laptop}, QRect(120, 80, 1100, 720)},
        {"on the second screen", QRect(2000, 40, 1100, 720), {wide, laptop}, QRect(2000, 40, 1100, 720)},
        {"smaller than the minimum", QRect(120, 80, 500, 300), {wide}, QRect(120, 80, 960, 600)},
        {"larger than its screen", QRect(1950, 10, 1800, 1000), {wide, laptop}, QRect(1920, 0, 1280, 800)},
        {"hanging off the bottom right", QRect(1500, 900, 1000, 700), {wide}, QRect(920, 380, 1000, 700)},
        {"mostly on the laptop", QRect(1700, 100, 1100, 600), {wide, laptop}, QRect(1920, 100, 1100, 600)},
        {"on a screen that is gone", QRect(3400, 100, 1100, 720), {wide}, QRect(410, 180, 1100, 720)},
        {"above every screen", QRect(100, -2000, 1100, 720), {laptop, wide}, QRect(2010, 40, 1100, 720)},
        {"a screen smaller than the minimum", QRect(0, 0, 1200, 780), {QRect(0, 0, 800, 600)}, QRect(0, 0, 960, 600)},
        {"no screen known", QRect(50, 60, 700, 700), {}, QRect(50, 60, 960, 700)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text(WindowFrame::placed(c.saved, minimum, c.screens)), text(c.expected)) << c.name;
    }
}

// A window manager's frame (here a 24 px title bar and 2 px borders) around
// the contents: the kept corner is the frame's, the kept size the contents',
// and the whole frame goes on the screen, its title bar and bottom edge too.
TEST(WindowFrame, TheWholeFrameFitsOnTheScreen) {
    const QMargins frame(2, 24, 2, 2);
    const QRect panelled(0, 28, 1920, 1052);   // below a top panel
    const Placement cases[] = {
        {"as left", QRect(120, 80, 1100, 720), {panelled}, QRect(120, 80, 1100, 720)},
        {"its bottom edge below the screen", QRect(100, 400, 1200, 780), {panelled}, QRect(100, 28 + 1052 - 806, 1200, 780)},
        {"its right border off the screen", QRect(900, 100, 1020, 700), {panelled}, QRect(1920 - 1024, 100, 1020, 700)},
        {"as large as the screen's inside", QRect(0, 28, 1920, 1052), {panelled}, QRect(0, 28, 1916, 1026)},
        {"on the laptop, too tall for it", QRect(1950, 0, 1100, 800), {wide, laptop}, QRect(1950, 0, 1100, 774)},
        {"on no screen: centred, frame and all", QRect(5000, 100, 1100, 700), {wide}, QRect(408, 177, 1100, 700)},
        {"a screen only the minimum fills", QRect(0, 0, 1200, 780), {QRect(0, 0, 960, 600)}, QRect(0, 0, 960, 600)},
    };
    for (const auto &c : cases) {
        const QRect placed = WindowFrame::placed(c.saved, minimum, c.screens, frame);
        EXPECT_EQ(text(placed), text(c.expected)) << c.name;
        // The frame the window manager draws around the result.
        const QRect outer(placed.topLeft(), placed.size() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
        if (placed.size() != minimum) {
            const bool inside = std::any_of(c.screens.begin(), c.screens.end(), [&](const QRect &screen) { return screen.contains(outer); });
            EXPECT_TRUE(inside) << c.name << " " << text(outer);
        }
    }

    // The frame is kept with the place, so the next start allows for it before the window shows.
    WindowFrame kept{QRect(100, 400, 1200, 780), false, 260, frame};
    const auto back = WindowFrame::fromJson(kept.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->margins, frame);
    const QRect again = WindowFrame::placed(back->normal, minimum, {panelled}, back->margins);
    EXPECT_EQ(again.top() + frame.top() + again.height() + frame.bottom() - 1, panelled.bottom());   // the frame's bottom edge
    // A record from before frames were kept has none; one with absurd margins is held to a sane frame.
    EXPECT_TRUE(WindowFrame::fromJson(QJsonDocument::fromJson(R"({"x":0,"y":0,"width":1000,"height":700})").object())->margins.isNull());
    const auto absurd = WindowFrame::fromJson(
        QJsonDocument::fromJson(R"({"x":0,"y":0,"width":1000,"height":700,"frameTop":99999,"frameLeft":-5})").object());
    EXPECT_EQ(absurd->margins, QMargins(0, 400, 0, 0));
}

TEST(WindowFrame, ReadsOnlyAWholeRecord) {
    const WindowFrame frame{QRect(-40, 30, 1100, 720), true, 280, {}};
    const auto back = WindowFrame::fromJson(frame.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->normal, frame.normal);
    EXPECT_TRUE(back->maximized);
    EXPECT_EQ(back->sidebarWidth, 280);

    const char *broken[] = {
        R"({})",
        R"({"x":10,"y":10,"width":1100})",
        R"({"x":10,"y":10,"width":"1100","height":720})",
        R"({"x":10,"y":10,"width":1100.5,"height":720})",
        R"({"x":10,"y":10,"width":0,"height":720})",
        R"({"x":10,"y":10,"width":1100,"height":-720})",
        R"({"x":1e12,"y":10,"width":1100,"height":720})",
    };
    for (const char *record : broken) {
        EXPECT_FALSE(WindowFrame::fromJson(QJsonDocument::fromJson(record).object())) << record;
    }
    // A sidebar width that makes no sense is none.
    const auto odd = WindowFrame::fromJson(QJsonDocument::fromJson(R"({"x":0,"y":0,"width":1000,"height":700,"sidebarWidth":-5})").object());
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->sidebarWidth, 0);
    EXPECT_FALSE(odd->maximized);
}

// A real main window, on the two screens above (the offscreen platform's own
// screens, set in a child process of this test).
TEST(MainWindowFrame, OpensAtTheSizeAndPlaceTheUserLeftIt) {
    TempFolder config;
    const QString screens = config.path(QStringLiteral("screens.json"));
    {
        QFile file(screens);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"screens":[
            {"name":"wide","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
            {"name":"laptop","x":1920,"y":0,"width":1280,"height":800,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    }
    if (!runInChildProcess(QStringLiteral("TOLVAREN_TEST_TWO_SCREENS"),
                           {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens}}))
        return;
    ASSERT_EQ(QGuiApplication::screens().size(), 2);

    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("defaults.json")));
    SidebarSelectionStore selection;
    SidebarVisibilityStore visibility(defaults);
    ShellRegistry registry;
    auto open = [&] {
        auto window = std::make_unique<MainWindow>(selection, visibility, defaults, registry, ScreenEnvironment{});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), patientMs));
        return window;
    };
    auto sidebarWidth = [](MainWindow &window) { return window.findChild<QSplitter *>()->sizes().first(); };

    // The first run: the default size. The user makes it smaller, moves it to the laptop and widens the sidebar.
    auto window = open();
    EXPECT_EQ(window->size(), QSize(1200, 780));
    window->resize(1100, 720);
    window->move(2000, 60);
    window->findChild<QSplitter *>()->setSizes({300, 800});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pos() == QPoint(2000, 60) && window->size() == QSize(1100, 720); }, patientMs));
    window->close();
    window.reset();

    // The next run opens it as it was left.
    window = open();
    EXPECT_EQ(window->size(), QSize(1100, 720));
    EXPECT_EQ(window->pos(), QPoint(2000, 60));
    EXPECT_EQ(window->screen()->name(), QStringLiteral("laptop"));
    EXPECT_EQ(sidebarWidth(*window), 300);

    // Resized and left alone: kept a moment later, without closing.
    window->resize(1150, 700);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto kept = WindowFrame::fromJson(defaults.objectValue(UIKeys::mainWindowFrame));
            return kept && kept->normal.size() == QSize(1150, 700);
        },
        patientMs));
    window.reset();

    // Records the window can't open at as they stand. A window on no screen goes to the middle of the primary one.
    QRect centred(QPoint(), QSize(1100, 720));
    centred.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    const struct {
        const char *name;
        QRect saved;
        QRect expected;
    } cases[] = {
        {"below the minimum size", QRect(100, 100, 500, 300), QRect(100, 100, 960, 600)},
        {"on a screen that is gone", QRect(5000, 100, 1100, 720), centred},
        {"larger than the laptop it is on", QRect(1950, 10, 1800, 1000), QRect(1920, 0, 1280, 800)},
    };
    for (const auto &c : cases) {
        defaults.setValue(UIKeys::mainWindowFrame, WindowFrame{c.saved, false, 0, {}}.toJson());
        window = open();
        EXPECT_EQ(text(QRect(window->pos(), window->size())), text(c.expected)) << c.name;
        window.reset();
    }

    // A kept sidebar width beyond what the sidebar may have (an edited or older record): the
    // sidebar opens at its widest, and the detail column starts right beside it.
    for (const int kept : {100, 2000, 999999}) {
        defaults.setValue(UIKeys::mainWindowFrame, WindowFrame{QRect(100, 100, 1100, 720), false, kept, {}}.toJson());
        window = open();
        auto *sidebar = window->sidebar();
        EXPECT_EQ(sidebarWidth(*window), std::clamp(kept, sidebar->minimumWidth(), sidebar->maximumWidth())) << kept;
        EXPECT_EQ(sidebarWidth(*window), sidebar->width()) << kept;
        EXPECT_LE(window->detail()->x() - sidebar->geometry().right(), window->findChild<QSplitter *>()->handleWidth() + 1) << kept;
        window.reset();
    }

    // Left maximized: opens maximized, and goes back to the size it had before.
    defaults.setValue(UIKeys::mainWindowFrame, WindowFrame{QRect(100, 100, 1100, 720), true, 260, {}}.toJson());
    window = open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMaximized(); }, patientMs));
    EXPECT_EQ(sidebarWidth(*window), 260);
    window->close();
    const auto kept = WindowFrame::fromJson(defaults.objectValue(UIKeys::mainWindowFrame));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->maximized);
    EXPECT_EQ(kept->normal, QRect(100, 100, 1100, 720));
}
