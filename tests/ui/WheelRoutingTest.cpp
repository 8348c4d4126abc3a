// The wheel on a scrolling page: controls without focus and inner scroll
// areas leave it to the page, real wheel events through the window.
#include "support/Patience.h"
#include "support/Wheel.h"
#include "support/Settle.h"
#include "ui/views/ScreenColumn.h"
#include "ui/views/WheelRouting.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A 420 × 320 screen whose page holds one of each wheel control, then a gap,
// then an inner scroll area of 160 px over 600 px of content, then more page.
struct ScrollPage {
    QWidget screen;
    QScrollArea *page = nullptr;
    QComboBox *combo = nullptr;
    QSpinBox *spin = nullptr;
    QDateEdit *date = nullptr;
    QSlider *slider = nullptr;
    QTabWidget *tabs = nullptr;
    QWidget *gap = nullptr;
    QScrollArea *inner = nullptr;
    QWidget *innerContent = nullptr;

    ScrollPage() {
        WheelRouting::install();
        auto *column = ScreenColumn::make(&screen, 8);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("Productivity"), QStringLiteral("Weather"), QStringLiteral("Games")});
        column->addWidget(combo);
        spin = new QSpinBox;
        spin->setValue(5);
        column->addWidget(spin);
        date = new QDateEdit(QDate(2024, 5, 10));
        column->addWidget(date);
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(50);
        column->addWidget(slider);
        tabs = new QTabWidget;
        tabs->addTab(new QLabel(QStringLiteral("one")), QStringLiteral("One"));
        tabs->addTab(new QLabel(QStringLiteral("two")), QStringLiteral("Two"));
        column->addWidget(tabs);
        gap = new QWidget;
        gap->setFixedHeight(240);
        column->addWidget(gap);
        inner = new QScrollArea;
        inner->setFixedHeight(240);
        innerContent = new QWidget;
        innerContent->setMinimumHeight(700);
        inner->setWidget(innerContent);
        inner->setWidgetResizable(true);
        column->addWidget(inner);
        auto *tail = new QWidget;
        tail->setFixedHeight(900);
        column->addWidget(tail);
        page = qobject_cast<QScrollArea *>(column->parentWidget()->parentWidget()->parentWidget());
        screen.resize(420, 320);
        screen.show();
        settleEvents();
    }
    QScrollBar *pageBar() const { return page->verticalScrollBar(); }
    QScrollBar *innerBar() const { return inner->verticalScrollBar(); }
    // Scrolls the page so `widget`'s top sits `from` pixels below the viewport's top.
    void bringTo(QWidget *widget, int from) {
        pageBar()->setValue(widget->mapTo(page->widget(), QPoint()).y() - from);
    }
    void activate() {
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen, patientMs));
    }
    // Presses Tab until the focus is within `control`, as a user moving through the page does.
    bool tabInto(QWidget *control) {
        for (int presses = 0; presses < 20; ++presses) {
            QWidget *focus = QApplication::focusWidget();
            if (focus && (focus == control || control->isAncestorOf(focus))) return true;
            QTest::keyClick(focus ? focus : &screen, Qt::Key_Tab);
        }
        return false;
    }
    // Clicks the row of the combo box's open popup. The popup takes no release that
    // follows its opening too closely (a press held open): click until it closes.
    bool chooseByMouse(int row) {
        QAbstractItemView *list = combo->view();
        if (!QTest::qWaitFor([&] { return list->isVisible(); }, patientMs)) return false;
        const QRect item = list->visualRect(combo->model()->index(row, 0));
        return QTest::qWaitFor([&] {
            if (list->isVisible()) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
            return !list->isVisible();
        }, patientMs);
    }
};

}

TEST(WheelRouting, ControlsWithoutFocusLeaveTheWheelToThePage) {
    ScrollPage page;
    ASSERT_NE(page.page, nullptr);
    struct Case {
        const char *name;
        QWidget *control;
        std::function<QString()> value;
    };
    const QList<Case> cases{
        {"combo box", page.combo, [&] { return page.combo->currentText(); }},
        {"spin box", page.spin, [&] { return QString::number(page.spin->value()); }},
        {"date edit", page.date, [&] { return page.date->date().toString(Qt::ISODate); }},
        {"slider", page.slider, [&] { return QString::number(page.slider->value()); }},
        {"tab bar", page.tabs->tabBar(), [&] { return QString::number(page.tabs->currentIndex()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.control->focusPolicy(), c.control == page.tabs->tabBar() ? Qt::TabFocus : Qt::StrongFocus);
        page.pageBar()->setValue(0);
        const QString before = c.value();
        Wheel::turnOver(c.control, -1);
        EXPECT_EQ(c.value(), before);
        EXPECT_FALSE(c.control->hasFocus());
        EXPECT_GT(page.pageBar()->value(), 0);
        // Turning back up past the top: still nothing changes.
        page.pageBar()->setValue(0);
        Wheel::turnOver(c.control, 1);
        EXPECT_EQ(c.value(), before);
    }
}

TEST(WheelRouting, AControlTheKeyboardMovedIntoTakesTheWheel) {
    ScrollPage page;
    page.activate();
    ASSERT_TRUE(page.tabInto(page.combo));
    Wheel::turnOver(page.combo, -1);
    EXPECT_EQ(page.combo->currentIndex(), 1);
    EXPECT_EQ(page.pageBar()->value(), 0);

    // A choice from its popup by keyboard keeps the wheel with it.
    QAbstractItemView *list = page.combo->view();
    QTest::keyClick(page.combo, Qt::Key_F4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, patientMs));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isVisible() && page.combo->hasFocus(); }, patientMs));
    ASSERT_EQ(page.combo->currentIndex(), 2);
    Wheel::turnOver(page.combo, 1);
    EXPECT_EQ(page.combo->currentIndex(), 1);
    EXPECT_EQ(page.pageBar()->value(), 0);

    ASSERT_TRUE(page.tabInto(page.spin));
    Wheel::turnOver(page.spin, -1);
    EXPECT_EQ(page.spin->value(), 4);
    EXPECT_EQ(page.pageBar()->value(), 0);

    // Focus given by code is not the user moving in.
    page.combo->setFocus();
    ASSERT_TRUE(page.combo->hasFocus());
    Wheel::turnOver(page.combo, -1);
    EXPECT_EQ(page.combo->currentIndex(), 1);
    EXPECT_GT(page.pageBar()->value(), 0);
}

// A value chosen by mouse keeps the control focused, yet the wheel over it
// scrolls the page; even one the keyboard moved into first, or whose popup
// the keyboard opened.
TEST(WheelRouting, AControlChosenByMouseLeavesTheWheelToThePage) {
    ScrollPage page;
    page.activate();

    // A choice from the combo box's popup.
    QTest::mouseClick(page.combo, Qt::LeftButton);
    ASSERT_TRUE(page.chooseByMouse(2));
    ASSERT_EQ(page.combo->currentIndex(), 2);
    ASSERT_TRUE(page.combo->hasFocus());
    Wheel::turnOver(page.combo, 1);   // up past the top: the page can't move, the value stays
    Wheel::turnOver(page.combo, -1);
    EXPECT_EQ(page.combo->currentIndex(), 2);
    EXPECT_GT(page.pageBar()->value(), 0);

    // A popup the keyboard opened, chosen from by mouse.
    page.pageBar()->setValue(0);
    page.spin->setFocus();
    QTest::keyClick(page.spin, Qt::Key_Backtab);
    ASSERT_TRUE(page.combo->hasFocus());
    QTest::keyClick(page.combo, Qt::Key_F4);
    ASSERT_TRUE(page.chooseByMouse(1));
    ASSERT_EQ(page.combo->currentIndex(), 1);
    ASSERT_TRUE(page.combo->hasFocus());
    Wheel::turnOver(page.combo, -1);
    EXPECT_EQ(page.combo->currentIndex(), 1);
    EXPECT_GT(page.pageBar()->value(), 0);

    // A click into a spin box the keyboard had moved into.
    page.pageBar()->setValue(0);
    ASSERT_TRUE(page.tabInto(page.spin));
    QTest::mouseClick(page.spin, Qt::LeftButton, {}, QPoint(8, page.spin->height() / 2));
    ASSERT_TRUE(page.spin->hasFocus());
    Wheel::turnOver(page.spin, -1);
    EXPECT_EQ(page.spin->value(), 5);
    EXPECT_GT(page.pageBar()->value(), 0);
}

TEST(WheelRouting, AnInnerAreaScrollsOnlyWhileItCan) {
    ScrollPage page;
    page.bringTo(page.inner, 40);
    const int pageAt = page.pageBar()->value();

    Wheel::turnOver(page.inner, -1);   // down: the inner area can move
    EXPECT_GT(page.innerBar()->value(), 0);
    EXPECT_EQ(page.pageBar()->value(), pageAt);

    Wheel::turnOver(page.inner, 1);   // back up to its top, then the page takes the next turn up
    EXPECT_EQ(page.innerBar()->value(), 0);
    Wheel::turnOver(page.inner, 1);
    EXPECT_LT(page.pageBar()->value(), pageAt);

    page.bringTo(page.inner, 40);
    page.innerBar()->setValue(page.innerBar()->maximum());   // at its end the page scrolls on down
    Wheel::turnOver(page.inner, -1);
    EXPECT_EQ(page.innerBar()->value(), page.innerBar()->maximum());
    EXPECT_GT(page.pageBar()->value(), pageAt);

    page.innerContent->setMinimumHeight(0);   // an area with nothing to scroll
    settleEvents();
    ASSERT_EQ(page.innerBar()->maximum(), 0);
    page.bringTo(page.inner, 40);
    Wheel::turnOver(page.inner, -1);
    EXPECT_GT(page.pageBar()->value(), pageAt);
}

TEST(WheelRouting, AGestureOnThePageKeepsTheWheelWhenAnAreaSlidesUnderThePointer) {
    ScrollPage page;
    // The pointer stays 100 px into the viewport, over the gap; each turn moves the page up.
    const QPoint pointer = page.page->viewport()->mapTo(&page.screen, QPoint(100, 100));
    page.bringTo(page.gap, 0);
    ulong time = 1000;
    int turns = 0;
    while (page.screen.childAt(pointer) != page.innerContent && turns < 40) {
        Wheel::turnAt(&page.screen, pointer, -1, time += 40);
        ++turns;
    }
    ASSERT_EQ(page.screen.childAt(pointer), page.innerContent) << "the inner area never came under the pointer";
    for (int i = 0; i < 2; ++i) {
        const int before = page.pageBar()->value();
        Wheel::turnAt(&page.screen, pointer, -1, time += 40);
        EXPECT_GT(page.pageBar()->value(), before);
        EXPECT_EQ(page.innerBar()->value(), 0);
    }

    // A pause: the pointer rests on the inner area, which takes the wheel.
    ASSERT_EQ(page.screen.childAt(pointer), page.innerContent);
    const int pageAt = page.pageBar()->value();
    Wheel::turnAt(&page.screen, pointer, -1, time += WheelRouting::gestureGapMs + 200);
    EXPECT_GT(page.innerBar()->value(), 0);
    EXPECT_EQ(page.pageBar()->value(), pageAt);

    // A gesture of the inner area itself goes on to the page at the inner area's end.
    page.innerBar()->setValue(page.innerBar()->maximum() - 1);
    Wheel::turnAt(&page.screen, pointer, -1, time += 40);
    Wheel::turnAt(&page.screen, pointer, -1, time += 40);
    EXPECT_GT(page.pageBar()->value(), pageAt);
}

TEST(WheelRouting, AGestureOnThePageDoesNotPickAFocusedControl) {
    ScrollPage page;
    page.activate();
    ASSERT_TRUE(page.tabInto(page.combo));
    // Scrolling up from below: the focused combo box arrives under a still pointer.
    const QPoint pointer = page.page->viewport()->mapTo(&page.screen, QPoint(100, 40));
    page.bringTo(page.gap, 40);
    ulong time = 5000;
    for (int i = 0; i < 12; ++i) Wheel::turnAt(&page.screen, pointer, 1, time += 40);
    EXPECT_EQ(page.pageBar()->value(), 0);
    QWidget *under = page.screen.childAt(pointer);
    ASSERT_TRUE(under == page.combo || page.combo->isAncestorOf(under));
    EXPECT_EQ(page.combo->currentIndex(), 0);
    // Moving the pointer onto it starts a gesture of its own: the focused box takes it.
    Wheel::turnOver(page.combo, -1, time += 40);
    EXPECT_EQ(page.combo->currentIndex(), 1);
}
