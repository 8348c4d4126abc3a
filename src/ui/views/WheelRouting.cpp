#include "ui/views/WheelRouting.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

namespace {

// How far the pointer may drift between two turns of one gesture (in pixels).
constexpr qreal gestureDrift = 4;

Qt::Orientation orientationOf(const QWheelEvent *event) {
    const QPoint delta = event->angleDelta();
    return qAbs(delta.x()) > qAbs(delta.y()) ? Qt::Horizontal : Qt::Vertical;
}

QScrollBar *barFor(QAbstractScrollArea *area, Qt::Orientation orientation) {
    return orientation == Qt::Vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
}

// Whether the turn would move `area`: a scroll area hands a turn to the bar of
// the stronger direction, and a positive turn moves a bar towards its minimum.
bool canScroll(QAbstractScrollArea *area, const QWheelEvent *event) {
    const auto orientation = orientationOf(event);
    const QScrollBar *bar = barFor(area, orientation);
    if (!bar || !bar->isEnabled() || bar->minimum() >= bar->maximum()) return false;
    const int delta = orientation == Qt::Vertical ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0) return false;
    return delta > 0 ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
}

// The scroll area whose viewport `widget` is.
QAbstractScrollArea *areaOfViewport(QWidget *widget) {
    auto *area = qobject_cast<QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget ? area : nullptr;
}

// The scroll areas whose viewports hold `widget`, innermost first.
QList<QAbstractScrollArea *> enclosingAreas(QWidget *widget) {
    QList<QAbstractScrollArea *> areas;
    for (QWidget *current = widget; current; current = current->isWindow() ? nullptr : current->parentWidget())
        if (auto *area = areaOfViewport(current)) areas.append(area);
    return areas;
}

bool hasFocusWithin(const QWidget *widget) {
    if (widget->hasFocus()) return true;
    const QWidget *focus = QApplication::focusWidget();
    return focus && widget->isAncestorOf(focus);
}

// The wheel control that `widget` is or lies in (a spin box's line edit), within its
// window; a popup the control opened (a combo box's list, a date edit's calendar) is part of it.
QWidget *controlOf(QWidget *widget) {
    for (QWidget *current = widget; current; current = current->parentWidget()) {
        if (WheelRouting::isWheelControl(current)) return current;
        if (current->isWindow() && current->windowType() != Qt::Popup) return nullptr;
    }
    return nullptr;
}

// Wheel focus would let the turn that is meant for the page pick the control.
void calm(QWidget *widget) {
    if (WheelRouting::isWheelControl(widget) && widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

class WheelRouter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!watched->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Polish: calm(widget); return false;
        case QEvent::FocusIn: noteFocus(widget, static_cast<QFocusEvent *>(event)->reason()); return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (m_keyboardControl && controlOf(widget) == m_keyboardControl) m_keyboardControl = nullptr;
            return false;
        case QEvent::Wheel: break;
        default: return false;
        }
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (WheelRouting::isWheelControl(widget)) return passOver(widget, wheel);
        if (wheel->modifiers() & Qt::ControlModifier) return false;
        if (auto *area = areaOfViewport(widget)) return route(area, wheel);
        return false;
    }

private:
    // The area that took the last turn, and when and where that turn was.
    struct Gesture {
        QPointer<QAbstractScrollArea> area;
        ulong timestamp = 0;
        QPointF globalPosition;
        Qt::Orientation orientation = Qt::Vertical;
    };

    // Whether `event` goes on with the last turn's gesture. Events without a
    // time (made up by code) always start a gesture of their own.
    bool continues(const QWheelEvent *event) const {
        if (!m_gesture.area || event->timestamp() == 0 || m_gesture.timestamp == 0) return false;
        if (event->timestamp() < m_gesture.timestamp || event->timestamp() - m_gesture.timestamp > ulong(WheelRouting::gestureGapMs))
            return false;
        if ((event->globalPosition() - m_gesture.globalPosition).manhattanLength() > gestureDrift) return false;
        return orientationOf(event) == m_gesture.orientation;
    }

    // The control the keyboard moved into: Tab, Backtab or a shortcut. A
    // click (in its popup too), or focus given by code elsewhere, takes the
    // wheel from it; focus going into its own popup, or coming back from a
    // popup or from another window, leaves things as they were.
    void noteFocus(QWidget *widget, Qt::FocusReason reason) {
        switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason: m_keyboardControl = controlOf(widget); break;
        case Qt::PopupFocusReason:
        case Qt::ActiveWindowFocusReason:
        case Qt::MenuBarFocusReason: break;
        default:
            if (controlOf(widget) != m_keyboardControl) m_keyboardControl = nullptr;
            break;
        }
    }

    void remember(QAbstractScrollArea *area, const QWheelEvent *event) {
        m_gesture = {area, event->timestamp(), event->globalPosition(), orientationOf(event)};
    }

    // A control takes the turn only while it has the focus, the keyboard moved
    // it there, and no gesture of a page around it is going on; otherwise the
    // turn goes on to its parent.
    bool passOver(QWidget *control, QWheelEvent *event) {
        const bool pageGesture = continues(event) && m_gesture.area->isAncestorOf(control);
        if (control == m_keyboardControl && hasFocusWithin(control) && !pageGesture) return false;
        event->ignore();
        return true;
    }

    // A turn that reached the viewport of `area` (nothing inside took it).
    bool route(QAbstractScrollArea *area, QWheelEvent *event) {
        const auto areas = enclosingAreas(area->viewport());
        qsizetype first = 0;
        if (continues(event)) first = std::max<qsizetype>(0, areas.indexOf(m_gesture.area.data()));
        for (qsizetype i = first; i < areas.size(); ++i) {
            if (!canScroll(areas[i], event)) continue;
            remember(areas[i], event);
            if (i == 0) return false;   // the area under the pointer scrolls as it always does
            QWheelEvent turn(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                             event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source(),
                             event->pointingDevice());
            turn.setTimestamp(event->timestamp());
            QCoreApplication::sendEvent(barFor(areas[i], orientationOf(event)), &turn);
            event->accept();
            return true;
        }
        // Nothing moves that way. A gesture keeps the wheel from the areas inside its own.
        if (first < areas.size()) remember(areas[first], event);
        if (first == 0) return false;
        event->accept();
        return true;
    }

    Gesture m_gesture;
    QPointer<QWidget> m_keyboardControl;
};

QPointer<WheelRouter> router;

}

namespace WheelRouting {

void install() {
    if (router || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    router = new WheelRouter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(router);
    const auto widgets = QApplication::allWidgets();
    for (auto *widget : widgets) calm(widget);
}

bool isInstalled() { return !router.isNull(); }

bool isWheelControl(const QWidget *widget) {
    if (!widget) return false;
    if (qobject_cast<const QComboBox *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
        qobject_cast<const QTabBar *>(widget))
        return true;
    return qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget);
}

}
