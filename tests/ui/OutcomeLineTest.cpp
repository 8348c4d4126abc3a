// The line that tells how a write ended comes into view where the user looks,
// and the focus the write's control lost goes to that line, never to what lies
// beside the screen.
#include "support/Patience.h"
#include "support/Settle.h"
#include "ui/views/OutcomeLine.h"
#include "ui/views/ReadingOrder.h"
#include "ui/views/ScreenColumn.h"
#include "ui/views/WrappingLabel.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with a "side" button (a sidebar) left of a screen whose scrolling
// page holds a status line at its top, many rows, and a Send button at its foot.
struct Screen {
    QWidget window;
    QPushButton *side = nullptr;
    QWidget *screen = nullptr;
    QScrollArea *area = nullptr;
    WrappingLabel *line = nullptr;
    QPushButton *below = nullptr;   // the first control under the line
    QPushButton *send = nullptr;

    Screen() {
        auto *row = new QHBoxLayout(&window);
        side = new QPushButton(QStringLiteral("side"), &window);
        row->addWidget(side);
        screen = new QWidget(&window);
        auto *screenLayout = new QVBoxLayout(screen);
        area = new QScrollArea(screen);
        area->setWidgetResizable(true);
        screenLayout->addWidget(area);
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        line = new WrappingLabel(QString(), page);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->hide();
        column->addWidget(line);
        for (int i = 0; i < 30; ++i) {
            auto *button = new QPushButton(QStringLiteral("row %1").arg(i), page);
            if (!below) below = button;
            column->addWidget(button);
        }
        send = new QPushButton(QStringLiteral("Send"), page);
        column->addWidget(send);
        area->setWidget(page);
        row->addWidget(screen, 1);
        window.resize(480, 360);
        ReadingOrder::follow(page);
    }

    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window, patientMs);
    }

    // Where the line lies on the page's viewport.
    QRect shown() const { return {line->mapTo(area->viewport(), QPoint(0, 0)), line->size()}; }

    // Send pressed at the foot of the page: disabled while it runs, then the line says how it ended.
    void sendAndTell(const QString &outcome) {
        area->ensureWidgetVisible(send);
        send->setFocus(Qt::MouseFocusReason);
        ScreenColumn::setEnabledKeepingPlace(send, false);
        line->setText(outcome);
        line->show();
        OutcomeLine::reveal(line, line, screen);
        settleEvents();
    }
};

}

// Sent from the foot of the page, the outcome shows at its top: the page
// scrolls to it, the focus that waited on the disabled Send goes to it, and
// Tab goes on from it to the control below. A line taller than the page shows
// from its top.
TEST(OutcomeLine, ComesIntoViewWithTheFocusTheSendingControlLost) {
    Screen screen;
    ASSERT_TRUE(screen.show());
    screen.sendAndTell(QStringLiteral("Your reply may have been posted: App Store Connect didn't answer."));
    EXPECT_GE(screen.shown().top(), 0);
    EXPECT_LE(screen.shown().bottom(), screen.area->viewport()->height());
    EXPECT_EQ(QApplication::focusWidget(), screen.line);
    ScreenColumn::setEnabledKeepingPlace(screen.send, true);   // the write is over: the line keeps the focus
    EXPECT_EQ(QApplication::focusWidget(), screen.line);
    QTest::keyClick(screen.line, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen.below);

    screen.area->verticalScrollBar()->setValue(screen.area->verticalScrollBar()->maximum());
    screen.sendAndTell(QStringLiteral("Try again later. ") + QString(3000, QLatin1Char('x')));
    ASSERT_GT(screen.line->height(), screen.area->viewport()->height());
    EXPECT_GE(screen.shown().top(), 0);
    EXPECT_LT(screen.shown().top(), screen.area->viewport()->height() / 2);
}

// A sheet sent the write; the control that opened it went while it was open
// (its row was made again). As the sheet closes, the window's focus goes to
// the line, not to the first control of the window; once the user acts, the
// line no longer pulls the focus.
TEST(OutcomeLine, ASheetClosingOverAControlThatWentLeavesTheFocusOnTheLine) {
    Screen screen;
    ASSERT_TRUE(screen.show());
    auto *opener = new QPushButton(QStringLiteral("Promote"), screen.area->widget());
    screen.area->widget()->layout()->addWidget(opener);
    settleEvents();
    opener->setFocus(Qt::MouseFocusReason);
    QDialog sheet(&screen.window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, patientMs));
    screen.line->setText(QStringLiteral("Build v1.2 may have been promoted to 1 group(s): App Store Connect didn't answer."));
    screen.line->show();
    OutcomeLine::reveal(screen.line, screen.line, screen.screen);
    settleEvents();
    delete opener;
    sheet.close();
    settleEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.window.focusWidget() != nullptr; }, patientMs));
    EXPECT_EQ(screen.window.focusWidget(), screen.line);

    // The user clicks beside the screen: from then on the line leaves the focus where it is put.
    screen.window.activateWindow();
    QTest::mouseClick(screen.side, Qt::LeftButton);
    screen.below->setFocus(Qt::OtherFocusReason);
    screen.side->setFocus(Qt::OtherFocusReason);
    settleEvents();
    EXPECT_EQ(screen.window.focusWidget(), screen.side);
}

// A write confirmed in a question over the screen: the control that asked is
// disabled (or its row made again) as the write starts, and the window gets
// its activation back from the window manager only after that, before the
// line has come. The focus waits on the screen, never on the side (where Down
// would move the user elsewhere), then goes to the line once it shows; keys
// pressed meanwhile go nowhere but the screen.
TEST(OutcomeLine, AWriteConfirmedInAQuestionKeepsTheFocusOffTheSideUntilItsLineComes) {
    for (const bool rowGoes : {false, true}) {
        SCOPED_TRACE(rowGoes ? "the control that asked goes" : "the control that asked is disabled");
        Screen screen;
        ASSERT_TRUE(screen.show());
        screen.area->ensureWidgetVisible(screen.send);
        screen.send->setFocus(Qt::MouseFocusReason);
        auto *question = new QMessageBox(QMessageBox::Question, QStringLiteral("Submit"), QStringLiteral("Submit for review?"),
                                         QMessageBox::NoButton, &screen.window);
        question->setAttribute(Qt::WA_DeleteOnClose);
        auto *yes = question->addButton(QStringLiteral("Submit for review"), QMessageBox::DestructiveRole);
        QObject::connect(question, &QMessageBox::buttonClicked, &screen.window, [&, yes](QAbstractButton *button) {
            if (button != yes) return;
            OutcomeLine::expect(screen.screen);
            if (rowGoes) delete screen.send;
            else ScreenColumn::setEnabledKeepingPlace(screen.send, false);
        });
        question->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(question, patientMs));
        yes->click();
        screen.window.activateWindow();   // the window manager, once the question has gone
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen.window, patientMs));
        settleEvents();
        EXPECT_EQ(screen.window.focusWidget(), screen.screen);
        QTest::keyClick(&screen.window, Qt::Key_Down);
        EXPECT_NE(QApplication::focusWidget(), screen.side);

        screen.line->setText(QStringLiteral("v1.1 was submitted for review."));
        screen.line->show();
        OutcomeLine::reveal(screen.line, screen.line, screen.screen);
        settleEvents();
        EXPECT_EQ(QApplication::focusWidget(), screen.line);
    }
}
