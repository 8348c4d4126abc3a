// A sheet fits inside its window with the frame a window manager draws around
// it, told late as window managers tell it.
#include "support/Patience.h"
#include "support/Settle.h"
#include "ui/views/SheetFit.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A sheet of a fixed 600 × 560 whose page scrolls above its footer button.
struct Sheet {
    QDialog *dialog;
    QPushButton *footer;

    explicit Sheet(QWidget *over) : dialog(new QDialog(over)) {
        auto *column = new QVBoxLayout(dialog);
        auto *page = new QScrollArea(dialog);
        page->setWidgetResizable(true);
        auto *text = new QLabel(QStringLiteral("A line\n").repeated(40), page);
        page->setWidget(text);
        column->addWidget(page, 1);
        footer = new QPushButton(QStringLiteral("Close"), dialog);
        column->addWidget(footer);
        dialog->setFixedSize(600, 560);
    }

    // The sheet and its frame lie inside `window`'s inside, the footer inside the sheet.
    bool fits(const QWidget &window, const QMargins &frame) const {
        const QRect footerRect(footer->mapTo(dialog, QPoint(0, 0)), footer->size());
        return window.geometry().contains(dialog->geometry().marginsAdded(frame)) && dialog->rect().contains(footerRect) &&
               dialog->layout()->minimumSize().height() <= dialog->height();
    }
};

}

// The window's title bar is known, the sheet's isn't as it shows: it counts
// the window's. Once the window manager tells a taller frame of its own, it
// fits again. Dragged by the user, it stays where it was put; its window made
// smaller, it fits again. A dialog of its own (no window under it) keeps its size.
TEST(SheetFit, ASheetFitsItsWindowWithItsTitleBar) {
    SheetFit::install();
    const QMargins windowFrame(1, 30, 1, 1), sheetFrame(2, 38, 2, 2);
    bool sheetFramed = false;
    QWidget window;
    Sheet sheet(&window);
    SheetFit::setFrameSource([&](const QWidget *shown) {
        if (shown == &window) return windowFrame;
        return shown == sheet.dialog && sheetFramed ? sheetFrame : QMargins();
    });
    const auto restore = qScopeGuard([] { SheetFit::setFrameSource({}); });
    window.setGeometry(40, 60, 700, 520);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, patientMs));

    sheet.dialog->show();
    settleEvents();
    EXPECT_EQ(SheetFit::frameOf(sheet.dialog), windowFrame);
    EXPECT_TRUE(sheet.fits(window, windowFrame)) << sheet.dialog->height();
    EXPECT_EQ(sheet.dialog->height(), 520 - 31);
    EXPECT_EQ(sheet.dialog->width(), 600);   // as wide as it was: there is room
    EXPECT_LE(std::abs(sheet.dialog->geometry().center().x() - window.geometry().center().x()), 1);   // centred over the window

    sheetFramed = true;
    QMoveEvent framed(sheet.dialog->pos(), sheet.dialog->pos());
    QApplication::sendEvent(sheet.dialog, &framed);
    EXPECT_TRUE(sheet.fits(window, sheetFrame)) << sheet.dialog->height();
    EXPECT_EQ(sheet.dialog->height(), 520 - 40);

    const QPoint dragged = window.geometry().bottomLeft() - QPoint(0, 100);
    sheet.dialog->move(dragged);
    settleEvents();
    EXPECT_EQ(sheet.dialog->pos(), dragged);

    window.resize(700, 420);
    settleEvents();
    EXPECT_TRUE(sheet.fits(window, sheetFrame)) << sheet.dialog->height();
    sheet.dialog->hide();

    // A question that sizes itself as it shows is centred over the window as Qt centres it.
    QMessageBox question(QMessageBox::Question, QStringLiteral("Submit"), QStringLiteral("Submit this version for App Store review?"),
                         QMessageBox::Yes | QMessageBox::Cancel, &window);
    question.open();
    settleEvents();
    EXPECT_LE(std::abs(question.geometry().center().x() - window.geometry().center().x()), 4);
    EXPECT_TRUE(window.geometry().contains(question.geometry().marginsAdded(windowFrame)));
    question.hide();

    QDialog alone;
    alone.setFixedSize(600, 900);
    alone.show();
    settleEvents();
    EXPECT_EQ(alone.size(), QSize(600, 900));
    EXPECT_EQ(SheetFit::room(&alone), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// A small sheet (a wrapping line, a picker, its buttons) held to its content is
// as tall as its rows at its width, no taller and not to be made taller, so no
// room and no window manager's resize handle lie under its buttons; a row
// shown later, held again, makes it taller by that row.
TEST(SheetFit, ASheetHeldToItsContentEndsUnderItsButtons) {
    QDialog sheet;
    sheet.setFixedWidth(380);
    auto *column = new QVBoxLayout(&sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *intro = new QLabel(QStringLiteral("Pick a locale to add. You can translate from the primary locale after. ").repeated(3), &sheet);
    intro->setWordWrap(true);
    column->addWidget(intro);
    auto *failure = new QLabel(QStringLiteral("Couldn't save the locale."), &sheet);
    failure->hide();
    column->addWidget(failure);
    auto *add = new QPushButton(QStringLiteral("Add"), &sheet);
    column->addWidget(add, 0, Qt::AlignRight);
    const auto endsUnderButtons = [&] {
        EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());
        EXPECT_EQ(sheet.width(), 380);
        EXPECT_EQ(add->geometry().bottom() + 1 + 20, sheet.height());
    };

    SheetFit::holdToContent(&sheet);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    settleEvents();
    endsUnderButtons();
    EXPECT_GT(intro->height(), intro->fontMetrics().height() * 2);   // wrapped at the sheet's width, every line of it shown

    const int before = sheet.height();
    failure->show();
    SheetFit::holdToContent(&sheet);
    settleEvents();
    endsUnderButtons();
    EXPECT_EQ(sheet.height(), before + failure->height() + 14);
}
