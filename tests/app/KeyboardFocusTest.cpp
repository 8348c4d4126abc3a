// Tab through every screen of the real main window at its smallest size,
// starting from a click in the sidebar as a user would: each control that
// takes the focus must look different focused than it does once the focus
// has moved on (both drawn by the widget itself, its children included).
#include "EveryToolApp.h"

#include "app/views/Sidebar.h"
#include "support/Settle.h"
#include "ui/views/FocusRing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

QString focusStopName(const QWidget *widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
    QString text = widget->accessibleName();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget); button && text.isEmpty()) text = button->text();
    if (!text.isEmpty()) name += QStringLiteral(" \"%1\"").arg(text.left(40).simplified());
    return name;
}

// Whether two renderings of one widget differ where an eye would see it: a
// few pixels that change clearly, not a shade of antialiasing.
bool visiblyDiffers(const QImage &one, const QImage &other) {
    if (one.size() != other.size()) return true;
    const QImage a = one.convertToFormat(QImage::Format_ARGB32), b = other.convertToFormat(QImage::Format_ARGB32);
    int changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int delta = std::max({qAbs(qRed(lineA[x]) - qRed(lineB[x])), qAbs(qGreen(lineA[x]) - qGreen(lineB[x])),
                                        qAbs(qBlue(lineA[x]) - qBlue(lineB[x]))});
            if (delta > 48 && ++changed >= 12) return true;
        }
    }
    return false;
}

// An editable text area takes Tab as a character; the user leaves it with
// Ctrl+Tab, which Qt leaves to the window: here the focus moves on as Tab would.
bool keepsTab(const QWidget *widget) {
    if (auto *text = qobject_cast<const QTextEdit *>(widget)) return !text->isReadOnly() && !text->tabChangesFocus();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) return !plain->isReadOnly() && !plain->tabChangesFocus();
    return false;
}

void pressTab(QWidget *focused) {
    if (!keepsTab(focused)) {
        QTest::keyClick(focused, Qt::Key_Tab);
        return;
    }
    for (QWidget *next = focused->nextInFocusChain(); next && next != focused; next = next->nextInFocusChain()) {
        if (next->window() == focused->window() && next->isVisible() && next->isEnabled() && !next->focusProxy() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// The stops of one screen that show no focus, walking the focus chain from
// the sidebar until it comes back there (or leaves the window).
QStringList unmarkedStops(MainWindow &window) {
    QStringList unmarked;
    QPointer<QWidget> current;
    QImage focusedLook;
    QSet<QWidget *> seen;
    for (int presses = 0; presses < 250; ++presses) {
        QWidget *from = QApplication::focusWidget();
        if (!from) break;
        pressTab(from);
        settleEvents(2);
        QWidget *now = QApplication::focusWidget();
        if (current && current != now && current->isVisible()) {
            if (!visiblyDiffers(focusedLook, current->grab().toImage())) unmarked.append(focusStopName(current));
        }
        if (!now || now == window.sidebar() || now->window() != &window) break;
        if (now == current) continue;   // a list or table moving between its cells
        if (seen.contains(now)) break;
        seen.insert(now);
        current = now;
        focusedLook = now->grab().toImage();
    }
    return unmarked;
}

}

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
        for (const auto &stop : unmarkedStops(*window)) problems.append(tool.title() + QStringLiteral(": ") + stop);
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
