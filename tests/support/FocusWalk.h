#pragma once

// Walks the focus chain of a window with Tab as a user does and finds the
// stops whose focus can't be seen.

#include "support/Settle.h"
#include "ui/views/FocusRing.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace FocusWalk {

inline QString focusStopName(const QWidget *widget) {
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
    QString text = widget->accessibleName();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget); button && text.isEmpty()) text = button->text();
    if (!text.isEmpty()) name += QStringLiteral(" \"%1\"").arg(text.left(40).simplified());
    return name;
}

// Whether two renderings of one widget differ where an eye would see it: a
// few pixels that change clearly, not a shade of antialiasing.
inline bool visiblyDiffers(const QImage &one, const QImage &other) {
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

// How `widget` looks where its focus shows: the widget as it draws itself, or
// with what lies round it where its ring lies outside it (a label's).
inline QImage lookOf(QWidget *widget) {
    const QRect area = FocusRing::area(widget);
    if (area == widget->rect()) return widget->grab().toImage();
    QWidget *window = widget->window();
    return window->grab(area.translated(widget->mapTo(window, QPoint(0, 0))) & window->rect()).toImage();
}

// An editable text area takes Tab as a character; the user leaves it with
// Ctrl+Tab, which Qt leaves to the window: here the focus moves on as Tab would.
inline bool keepsTab(const QWidget *widget) {
    if (auto *text = qobject_cast<const QTextEdit *>(widget)) return !text->isReadOnly() && !text->tabChangesFocus();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) return !plain->isReadOnly() && !plain->tabChangesFocus();
    return false;
}

inline void pressTab(QWidget *focused) {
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

// The stops that show no focus, pressing Tab from the widget that has the
// focus round the window's chain until the focus comes back to where it
// started or leaves `window`: each is rendered as it has the focus and again
// once the focus has moved on (lookOf), and the two must differ visibly.
// `home` (the sidebar) is passed through, not judged, so a walk that starts in
// a screen's own search field still reaches the controls before it. `reached`
// gets the name of every stop.
inline QStringList unmarkedStops(QWidget *window, QWidget *home = nullptr, QStringList *reached = nullptr) {
    QStringList unmarked;
    QPointer<QWidget> current;
    QImage focusedLook;
    QSet<QWidget *> seen;
    QWidget *start = QApplication::focusWidget();
    // A walk that starts on a control (a field the screen focused as it
    // showed) judges that control too.
    if (start && start != home && start->window() == window) {
        seen.insert(start);
        if (reached) reached->append(focusStopName(start));
        current = start;
        focusedLook = lookOf(start);
    }
    bool passedHome = false;
    for (int presses = 0; presses < 250; ++presses) {
        QWidget *from = QApplication::focusWidget();
        if (!from) break;
        pressTab(from);
        settleEvents(2);
        QWidget *now = QApplication::focusWidget();
        if (current && current != now && current->isVisible()) {
            if (!visiblyDiffers(focusedLook, lookOf(current))) unmarked.append(focusStopName(current));
        }
        if (!now || now->window() != window) break;
        if (now == home) {
            if (start == home || passedHome) break;
            passedHome = true;
            current = nullptr;
            continue;
        }
        if (now == current) continue;   // a list or table moving between its cells
        if (seen.contains(now)) break;
        seen.insert(now);
        if (reached) reached->append(focusStopName(now));
        current = now;
        focusedLook = lookOf(now);
    }
    return unmarked;
}

// The scroll areas inside `root` that show `widget` in their viewport, outermost first.
inline QList<QAbstractScrollArea *> areasShowing(QWidget *widget, const QWidget *root) {
    QList<QAbstractScrollArea *> areas;
    for (QWidget *child = widget, *parent = widget->parentWidget(); parent && child != root; child = parent, parent = parent->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(parent); area && child == area->viewport()) areas.prepend(area);
    return areas;
}

// Where `widget` lies in what `area` shows (from its content's corner, however
// it is scrolled), or in `root` with no area.
inline QRect placeIn(const QWidget *widget, QAbstractScrollArea *area, QWidget *root) {
    if (!area) return {widget->mapTo(root, QPoint(0, 0)), widget->size()};
    QPoint corner;
    if (auto *scroll = qobject_cast<QScrollArea *>(area); scroll && scroll->widget()) corner = scroll->widget()->pos();
    return {widget->mapTo(area->viewport(), QPoint(0, 0)) - corner, widget->size()};
}

// Whether Tab going from `last` to `now` reads on: `now` lies below `last`, or
// on its line to the right of it (their tops within half the smaller one's
// height), or inside it (a list, then its rows). A scroll area inside `root`
// reads as a block at its place: two stops are compared where the innermost
// area showing both shows them, each by itself or by the area it lies in.
inline bool readsOn(QWidget *last, QWidget *now, QWidget *root) {
    const auto before = areasShowing(last, root), after = areasShowing(now, root);
    qsizetype common = 0;
    while (common < before.size() && common < after.size() && before[common] == after[common]) ++common;
    QAbstractScrollArea *frame = common > 0 ? before[common - 1] : nullptr;
    QWidget *from = common < before.size() ? before[common] : last;
    QWidget *to = common < after.size() ? after[common] : now;
    if (from == to) return true;
    const QRect a = placeIn(from, frame, root), b = placeIn(to, frame, root);
    const int drop = b.top() - a.top();
    const int line = std::min(a.height(), b.height()) / 2;
    return drop > line || (qAbs(drop) <= line && b.left() > a.left());
}

// Where Tab leaves the reading order of `root` (readsOn): from `from`
// (outside it, the sidebar) Tab goes through its controls until the focus
// leaves it or comes back round. Each break is named with both stops.
inline QStringList readingOrderBreaks(QWidget *root, QWidget *from) {
    from->setFocus(Qt::TabFocusReason);
    QStringList breaks;
    QPointer<QWidget> last;
    QSet<QWidget *> seen;
    for (int presses = 0; presses < 400; ++presses) {
        pressTab(QApplication::focusWidget());
        settleEvents(2);
        QWidget *now = QApplication::focusWidget();
        if (!now || !root->isAncestorOf(now)) break;
        if (now == last) continue;   // a list or table moving between its cells
        if (seen.contains(now)) break;
        seen.insert(now);
        if (last && last->isVisible() && !readsOn(last, now, root)) {
            const QPoint a = last->mapTo(root, QPoint(0, 0)), b = now->mapTo(root, QPoint(0, 0));
            breaks.append(QStringLiteral("%1 at %2,%3 after %4 at %5,%6")
                              .arg(focusStopName(now)).arg(b.x()).arg(b.y())
                              .arg(focusStopName(last)).arg(a.x()).arg(a.y()));
        }
        last = now;
    }
    return breaks;
}

// The same over a screen shown as a window of its own: it is made active,
// given the focus as a click would, and walked round once.
inline QStringList unmarkedStopsOfWindow(QWidget *screen, QStringList *reached = nullptr) {
    screen->activateWindow();
    if (!QTest::qWaitForWindowActive(screen, 5000)) return {QStringLiteral("the window never became active")};
    QApplication::setCursorFlashTime(0);   // a caret that blinks would differ between two renderings
    screen->setFocus(Qt::MouseFocusReason);
    return unmarkedStops(screen, screen, reached);
}

}
