#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

// Turns the mouse wheel over a widget the way the window system does: the
// event reaches the widget's window as a spontaneous event, and Qt finds the
// widget under the pointer, gives wheel focus and passes the turn on to
// parents that want it. `notches` is in wheel steps (positive: away from the
// user, scrolling up); `timestamp` in milliseconds (0: none).
namespace Wheel {

inline bool turnAt(QWidget *window, QPoint windowPosition, int notches, ulong timestamp = 0,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(QPointF(windowPosition), QPointF(window->mapToGlobal(windowPosition)), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    event.setTimestamp(timestamp);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify() keeps the event spontaneous (sendEvent would not).
    QCoreApplication::instance()->notify(window->windowHandle(), &event);
    return event.isAccepted();
}

// Over the middle of `widget` (which must be shown, in view and not covered).
inline bool turnOver(QWidget *widget, int notches, ulong timestamp = 0) {
    QWidget *window = widget->window();
    return turnAt(window, widget->mapTo(window, widget->rect().center()), notches, timestamp);
}

}
