// Tab on a followed page goes as the page reads, whatever order its controls
// were made in, and keeps doing so as rows come and go.
#include "support/FocusWalk.h"
#include "support/Patience.h"
#include "support/Settle.h"
#include "ui/views/ReadingOrder.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>

namespace {

// A window with a "side" button left of a scrolling page. The page holds a
// line of a tall search field, a shorter Go button centred beside it and a
// spin box; then two cards side by side, each with a button at its top and
// one at its bottom; then a short list that scrolls by itself (three buttons,
// the last out of its view) with a "beside" button level with its top; then
// Save. Its controls are made bottom first and each
// card's bottom button before its top one, so the order they were made in is
// far from the order they show in.
struct Page {
    QWidget window;
    QPushButton *side = nullptr;
    QWidget *page = nullptr;
    QVBoxLayout *column = nullptr;
    QHBoxLayout *lastLine = nullptr;

    Page() {
        auto *row = new QHBoxLayout(&window);
        side = new QPushButton(QStringLiteral("side"), &window);
        row->addWidget(side);
        auto *area = new QScrollArea(&window);
        area->setWidgetResizable(true);
        area->setFocusPolicy(Qt::NoFocus);
        page = new QWidget;
        column = new QVBoxLayout(page);
        auto *save = button("save");
        auto *cardA = new QFrame(page), *cardB = new QFrame(page);
        auto *a2 = button("a2", cardA), *b2 = button("b2", cardB), *b1 = button("b1", cardB), *a1 = button("a1", cardA);
        auto *count = new QSpinBox(page);
        count->setObjectName(QStringLiteral("count"));
        auto *go = button("go");
        auto *search = new QLineEdit(page);
        search->setObjectName(QStringLiteral("search"));
        search->setMinimumHeight(44);

        auto *first = new QHBoxLayout;
        first->addWidget(search, 1);
        first->addWidget(go);
        first->addWidget(count);
        column->addLayout(first);
        auto *cards = new QHBoxLayout;
        for (auto [card, top, bottom] : {std::tuple{cardA, a1, a2}, std::tuple{cardB, b1, b2}}) {
            auto *inside = new QVBoxLayout(card);
            inside->addWidget(top);
            inside->addSpacing(60);
            inside->addWidget(bottom);
            cards->addWidget(card);
        }
        column->addLayout(cards);
        auto *listLine = new QHBoxLayout;
        auto *list = new QScrollArea(page);
        list->setObjectName(QStringLiteral("list"));
        list->setFixedHeight(70);
        auto *rows = new QWidget;
        auto *rowsColumn = new QVBoxLayout(rows);
        auto *i3 = button("i3", rows), *i1 = button("i1", rows), *i2 = button("i2", rows);
        for (auto *row : {i1, i2, i3}) rowsColumn->addWidget(row);
        list->setWidget(rows);
        listLine->addWidget(list, 1, Qt::AlignTop);
        listLine->addWidget(button("beside"), 0, Qt::AlignTop);
        column->addLayout(listLine);
        lastLine = new QHBoxLayout;
        lastLine->addWidget(save);
        lastLine->addStretch(1);
        column->addLayout(lastLine);
        column->addStretch(1);
        area->setWidget(page);
        row->addWidget(area, 1);
        window.resize(520, 360);
        ReadingOrder::follow(page);
    }

    QPushButton *button(const char *name, QWidget *parent = nullptr) {
        auto *made = new QPushButton(QString::fromLatin1(name), parent ? parent : page);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    }

    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window, patientMs);
    }

    // The named controls that Tab (or Backtab) reaches from the side button until it is back there.
    std::string walk(Qt::Key key = Qt::Key_Tab) {
        side->setFocus(Qt::TabFocusReason);
        QStringList reached;
        for (int presses = 0; presses < 30; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), key);
            settleEvents(2);
            QWidget *now = QApplication::focusWidget();
            if (!now || now == side) break;
            // A spin box's field stands for the spin box.
            if (now->parentWidget() && now->parentWidget()->focusProxy() == now) now = now->parentWidget();
            reached.append(now->objectName());
        }
        return reached.join(QLatin1Char(' ')).toStdString();
    }
};

const std::string readingOrder = "search go count a1 b1 a2 b2 list i1 i2 i3 beside save";

}

TEST(ReadingOrder, TabAndBacktabGoAsThePageReads) {
    Page page;
    ASSERT_TRUE(page.show());
    EXPECT_EQ(page.walk(), readingOrder);
    QStringList backwards = QString::fromStdString(readingOrder).split(QLatin1Char(' '));
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(page.walk(Qt::Key_Backtab), backwards.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(FocusWalk::readingOrderBreaks(page.page, page.side).join(QLatin1Char('\n')).toStdString(), "");
    // The spin box is one stop, as itself.
    QStringList stops;
    for (auto *stop : ReadingOrder::stops(page.page)) stops.append(stop->objectName());
    EXPECT_EQ(stops.join(QLatin1Char(' ')).toStdString(), readingOrder);
}

// A control made later at the top, one shown later beside Save and one that
// hides: Tab goes by the page as it is at the press.
TEST(ReadingOrder, ControlsThatComeLaterTakeTheirPlaces) {
    Page page;
    ASSERT_TRUE(page.show());
    ASSERT_EQ(page.walk(), readingOrder);
    page.column->insertWidget(0, page.button("top"));
    auto *late = page.button("late");
    late->hide();
    page.lastLine->insertWidget(0, late);
    settleEvents();
    late->show();
    page.page->findChild<QWidget *>(QStringLiteral("go"))->hide();
    settleEvents();
    EXPECT_EQ(page.walk(), "top search count a1 b1 a2 b2 list i1 i2 i3 beside late save");
}

// What the page doesn't hold keeps its place: a control of the window made
// after the page still follows the page's last control, even once a row made
// later still leads the page.
TEST(ReadingOrder, ThePageStaysOneRunBetweenItsNeighbours) {
    Page page;
    auto *after = new QPushButton(QStringLiteral("after"), &page.window);
    after->setObjectName(QStringLiteral("after"));
    page.window.layout()->addWidget(after);
    ASSERT_TRUE(page.show());
    page.column->insertWidget(0, page.button("top"));
    settleEvents();
    EXPECT_EQ(page.walk(), "top " + readingOrder + " after");
}
