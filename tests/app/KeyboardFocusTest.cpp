// Tab through every screen of the real main window at its smallest size,
// starting from a click in the sidebar as a user would: each control that
// takes the focus must look different focused than it does once the focus
// has moved on (both drawn by the widget itself, its children included, and a
// label with what lies round it, where its ring is).
#include "EveryToolApp.h"

#include "app/views/Sidebar.h"
#include "support/FocusWalk.h"
#include "support/Settle.h"
#include "ui/views/FocusRing.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(KeyboardFocus, EveryControlThatTakesTheFocusShowsIt) {
    EveryToolApp every;
    auto app = every.launch(every.modules);
    ASSERT_TRUE(app);
    EXPECT_TRUE(FocusRing::isInstalled());
    MainWindow *window = app->mainWindow();
    window->resize(MainWindow::minimumWindowSize);
    auto &selection = SidebarSelectionStore::shared();
    QApplication::setCursorFlashTime(0);   // a caret that blinks would differ between two renderings
    auto *sidebar = window->sidebar();

    QStringList problems;
    int screens = 0;
    for (const auto tool : SidebarItem::allCases()) {
        auto *row = sidebar->rowFor(tool);
        if (!row) continue;
        sidebar->scrollToItem(row);
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(row).center());
        settleEvents();
        ASSERT_EQ(selection.selection(), tool);
        // The screen may have put the focus in its search field as it showed; Tab goes on from there.
        QStringList reached;
        for (const auto &stop : FocusWalk::unmarkedStops(window, window->sidebar(), &reached))
            problems.append(tool.title() + QStringLiteral(": ") + stop);
        // A walk that never left the sidebar would have shown nothing.
        if (reached.isEmpty()) problems.append(tool.title() + QStringLiteral(": Tab reached no control of the screen"));
        ++screens;
    }
    EXPECT_GT(screens, 30);
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " focus stops show no focus:\n"
                                    << problems.join(QLatin1Char('\n')).toStdString();
}

// A click that gives a button the focus shows no ring (the pointer is where
// the user looks); the next Tab does. A text field shows it however it got the focus.
TEST(KeyboardFocus, TheRingFollowsTheKeyboard) {
    FocusRing::install();
    QWidget window;
    auto *first = new QPushButton(QStringLiteral("First"), &window);
    auto *second = new QPushButton(QStringLiteral("Second"), &window);
    auto *field = new QLineEdit(&window);
    second->move(0, 40);
    field->move(0, 80);
    window.resize(200, 140);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, patientMs));

    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(FocusRing::isMarked(first));
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(FocusRing::isMarked(second));
    EXPECT_FALSE(FocusRing::isMarked(first));
    // Code moving the focus on after a Tab keeps the ring.
    first->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(FocusRing::isMarked(first));
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(FocusRing::isMarked(second));
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(FocusRing::isMarked(field));
    // The ring goes with the window's focus.
    field->clearFocus();
    EXPECT_FALSE(FocusRing::isMarked(field));
}
