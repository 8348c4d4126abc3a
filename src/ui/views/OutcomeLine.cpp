#include "ui/views/OutcomeLine.h"

#include "ui/views/ScreenColumn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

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

    // The focus that is nowhere in the line's window (or on a control that
    // went from view) goes to the line.
    void takeLostFocus() {
        if (!usable()) return;
        QWidget *focus = m_line->window()->focusWidget();
        if (!focus || !focus->isVisible() || !focus->isEnabled()) take();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: deleteLater(); break;
        case QEvent::WindowActivate:
        case QEvent::Hide: {
            // The line's window comes back, or a sheet over it closes: it may
            // have lost its focused control meanwhile (Qt would give the focus
            // to the first control of the window, in the sidebar).
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget || !widget->isWindow() || !m_line) break;
            QWidget *window = m_line->window();
            const bool sheetOver = event->type() == QEvent::Hide && widget->parentWidget() && widget->parentWidget()->window() == window;
            if (widget == window || sheetOver) later([this] { takeLostFocus(); });
            break;
        }
        default: break;
        }
        return false;
    }

private:
    bool usable() const { return m_line && m_target && m_screen && m_line->isVisible() && m_target->isVisible(); }

    void focusMoved(QWidget *old, QWidget *now) {
        if (!usable()) return;
        if (!now) {
            // Gone from a control that went, or from the application: the line's window says which.
            later([this] { takeLostFocus(); });
            return;
        }
        QWidget *window = m_line->window();
        if (now->window() != window || holdsFocus(now, m_screen)) return;
        // Moving about outside the screen (the sidebar's own rows) is none of the screen's business.
        if (old && old->window() == window && !m_screen->isAncestorOf(old)) return;
        later([this, now = QPointer(now)] {
            if (usable() && now && m_line->window()->focusWidget() == now.data()) take();
        });
    }

    // Once Qt has finished moving the focus.
    void later(std::function<void()> step) { QTimer::singleShot(0, this, std::move(step)); }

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
