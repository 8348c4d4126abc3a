// The line that tells how a write ended comes into view where the user looks,
// and the focus the write's control lost goes to that line, never to what lies
// beside the screen.
#include "support/Patience.h"
#include "support/Settle.h"
#include "ui/views/FocusRing.h"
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
// Tab goes on from it to the control below. The line shows the focus ring,
// though Send was clicked (a click hides the ring elsewhere). A line taller
// than the page shows from its top.
TEST(OutcomeLine, ComesIntoViewWithTheFocusTheSendingControlLost) {
    FocusRing::install();
    Screen screen;
    ASSERT_TRUE(screen.show());
    screen.sendAndTell(QStringLiteral("Your reply may have been posted: App Store Connect didn't answer."));
    EXPECT_GE(screen.shown().top(), 0);
    EXPECT_LE(screen.shown().bottom(), screen.area->viewport()->height());
    EXPECT_EQ(QApplication::focusWidget(), screen.line);
    EXPECT_TRUE(FocusRing::isMarked(screen.line));
    EXPECT_FALSE(FocusRing::isMarked(screen.send));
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
    screen.line->setText(QStringLiteral("Build v1.2 may have been promoted to 1 group: App Store Connect didn't answer."));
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

// The screen of a confirmed write whose line goes once the write is over
// (it says nothing more) and whose rows are made again with the list read
// back: the focus stays on the page, on a control that shows where the page
// stands, and the page doesn't move; Tab goes on down the page, not to the side.
TEST(OutcomeLine, ALineThatGoesWithItsWriteLeavesTheFocusInViewAndThePageStill) {
    Screen screen;
    ASSERT_TRUE(screen.show());
    screen.area->ensureWidgetVisible(screen.send);
    screen.send->setFocus(Qt::MouseFocusReason);
    OutcomeLine::expect(screen.screen);
    screen.line->setText(QStringLiteral("Deleting the event\u2026"));
    screen.line->show();
    OutcomeLine::reveal(screen.line, screen.line, screen.screen);
    settleEvents();
    EXPECT_EQ(QApplication::focusWidget(), screen.line) << "the confirmed write's line takes the focus";
    const int scrolled = screen.area->verticalScrollBar()->value();

    screen.line->hide();
    settleEvents();
    // The rows are made again from the list read back.
    auto *column = static_cast<QVBoxLayout *>(screen.area->widget()->layout());
    for (auto *row : screen.area->widget()->findChildren<QPushButton *>())
        if (row != screen.send) delete row;
    for (int i = 0; i < 30; ++i) column->insertWidget(1 + i, new QPushButton(QStringLiteral("row %1").arg(i), screen.area->widget()));
    settleEvents();
    EXPECT_EQ(screen.area->verticalScrollBar()->value(), scrolled);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    ASSERT_TRUE(screen.area->widget()->isAncestorOf(focus)) << focus->metaObject()->className();
    const QRect at(focus->mapTo(screen.area->viewport(), QPoint(0, 0)), focus->size());
    EXPECT_TRUE(screen.area->viewport()->rect().intersects(at)) << "the focus is on a control out of view";
    QTest::keyClick(focus, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), screen.side);
    EXPECT_TRUE(screen.screen->isAncestorOf(QApplication::focusWidget()));
}

// A line at the foot of a long page, under the button that sent the write:
// a warning that shows above it once it is in view pushes it down, and the
// page follows so that all of it stays in view; Tab from it goes round to the
// screen's first control. A page under an open sheet stays where it is until
// the sheet closes.
TEST(OutcomeLine, TheLineStaysWholeInViewAsLinesAboveItChangeAndWaitsForASheet) {
    Screen screen;
    auto *page = screen.area->widget();
    auto *warning = new WrappingLabel(QString(), page);
    warning->hide();
    auto *foot = new WrappingLabel(QString(), page);
    foot->hide();
    page->layout()->addWidget(warning);
    page->layout()->addWidget(foot);
    ASSERT_TRUE(screen.show());
    const auto whole = [&](QWidget *line) {
        const QRect at(line->mapTo(screen.area->viewport(), QPoint(0, 0)), line->size());
        return screen.area->viewport()->rect().contains(at);
    };
    screen.area->ensureWidgetVisible(screen.send);
    screen.send->setFocus(Qt::MouseFocusReason);
    OutcomeLine::expect(screen.screen);   // Send confirmed in a question
    foot->setText(QStringLiteral("v1.2 was submitted for review."));
    foot->show();
    OutcomeLine::reveal(foot, foot, screen.screen);
    settleEvents();
    ASSERT_TRUE(whole(foot));
    warning->setText(QStringLiteral("Version state (Waiting For Review) isn't submittable. Pick a draft version.\n\n\n\n\n"));
    warning->show();
    settleEvents();
    EXPECT_TRUE(whole(foot)) << "the line is cut once the warning shows above it";
    // The line, the page's last stop, has the focus: Tab goes round the screen to its first
    // control, not to the side, nor to the page around the line (whose ring would mark it all).
    ASSERT_EQ(QApplication::focusWidget(), foot);
    QTest::keyClick(foot, Qt::Key_Tab);
    auto stops = ReadingOrder::stops(screen.screen);
    stops.removeAll(screen.area);
    ASSERT_FALSE(stops.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), stops.constFirst());
    EXPECT_NE(QApplication::focusWidget(), screen.side);

    // A sheet over the window: the page under it doesn't move for a new line at its top.
    QDialog sheet(&screen.window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, patientMs));
    const int scrolled = screen.area->verticalScrollBar()->value();
    screen.line->setText(QStringLiteral("Adding the tester\u2026"));
    screen.line->show();
    OutcomeLine::reveal(screen.line, screen.line, screen.screen);
    settleEvents();
    EXPECT_EQ(screen.area->verticalScrollBar()->value(), scrolled);
    sheet.close();
    settleEvents();
    EXPECT_TRUE(whole(screen.line)) << "the line isn't brought into view once the sheet closes";
}

// A sheet whose last button sends a write confirmed in a question, and is
// disabled while it runs: Qt would hand the focus round to the sheet's first
// control. It waits instead, goes to the line once it shows, and Tab goes on
// from the line to the buttons below it.
TEST(OutcomeLine, ASheetsFocusGoesOnFromTheLineNotFromItsFirstControl) {
    QWidget window;
    window.resize(480, 360);
    QDialog sheet(&window);
    auto *column = new QVBoxLayout(&sheet);
    auto *picker = new QPushButton(QStringLiteral("App"), &sheet);
    column->addWidget(picker);
    auto *line = new WrappingLabel(QString(), &sheet);
    line->hide();
    column->addWidget(line);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &sheet);
    auto *upload = new QPushButton(QStringLiteral("Upload"), &sheet);
    column->addWidget(cancel);
    column->addWidget(upload);
    window.show();
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, patientMs));
    upload->setFocus(Qt::MouseFocusReason);
    OutcomeLine::expect(&sheet);
    upload->setEnabled(false);
    settleEvents();
    EXPECT_NE(QApplication::focusWidget(), picker) << "the focus went round to the sheet's first control";
    line->setText(QStringLiteral("Uploaded; 2 old screenshots deleted."));
    line->show();
    OutcomeLine::reveal(line, line, &sheet);
    settleEvents();
    upload->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), line);
    QTest::keyClick(line, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), cancel);
}
