#include "ui/views/OutcomeLine.h"

#include "ui/views/ScreenColumn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// Whether `widget` holds the focus in a way a user can follow: shown, enabled, in `screen`.
bool holdsFocus(const QWidget *widget, const QWidget *screen) {
    return widget && widget->isVisible() && widget->isEnabled() && (widget == screen || screen->isAncestorOf(widget));
}

// Sends the focus the program moves out of a screen to its outcome line, until
// the user acts (a key or a mouse button anywhere) or the line goes.
class FocusGuard final : public QObject {
public:
    FocusGuard(QWidget *line, QWidget *target, QWidget *screen) : QObject(line), m_line(line), m_target(target), m_screen(screen) {
        setObjectName(QStringLiteral("outcomeFocusGuard"));
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &FocusGuard::focusMoved);
    }

    // The focus that is nowhere (or on a control that went from view) goes to the line.
    void takeLostFocus() {
        if (!usable()) return;
        QWidget *focus = m_line->window()->focusWidget();
        if (!focus || !focus->isVisible() || !focus->isEnabled()) take();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: deleteLater(); break;
        default: break;
        }
        return false;
    }

private:
    bool usable() const { return m_line && m_target && m_screen && m_line->isVisible() && m_target->isVisible(); }

    void focusMoved(QWidget *old, QWidget *now) {
        if (!usable()) return;
        QWidget *window = m_line->window();
        if (QApplication::activeWindow() != window || (now && now->window() != window) || holdsFocus(now, m_screen)) return;
        // Moving about outside the screen (the sidebar's own rows) is none of the screen's business.
        if (old && old->window() == window && !m_screen->isAncestorOf(old)) return;
        // Set once Qt has finished moving it.
        QTimer::singleShot(0, this, [this, now = QPointer(now)] {
            if (usable() && QApplication::focusWidget() == now.data()) take();
        });
    }

    void take() { m_target->setFocus(Qt::OtherFocusReason); }

    QPointer<QWidget> m_line;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_screen;
};

}

namespace OutcomeLine {

void reveal(QWidget *line, QWidget *focusTarget, QWidget *screen) {
    if (!line || !screen) return;
    if (!focusTarget) focusTarget = line;
    delete line->findChild<FocusGuard *>(QStringLiteral("outcomeFocusGuard"), Qt::FindDirectChildrenOnly);
    auto *guard = new FocusGuard(line, focusTarget, screen);
    // Once the layouts have placed the line (it may have just been shown).
    QTimer::singleShot(0, guard, [guard, line] {
        ScreenColumn::scrollIntoView(line);
        guard->takeLostFocus();
    });
}

}
