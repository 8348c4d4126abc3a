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

const QString guardName = QStringLiteral("outcomeFocusGuard");
const QString pendingName = QStringLiteral("outcomeFocusPending");

// Sends the focus the program moves out of a screen to its outcome line, until
// the user acts (a key or a mouse button anywhere) or the line goes. Before
// the line has come (a write confirmed in a question runs), the screen itself
// holds that focus: it takes no key, so none moves the user elsewhere. Once
// the user acts, a guard of a line on its way stays only to tell its line
// whether the focus is still held for it.
class FocusGuard final : public QObject {
public:
    // A guard of the line that has come, or (`line` none) of the one on its way.
    FocusGuard(QWidget *line, QWidget *target, QWidget *screen, QWidget *holder = nullptr)
        : QObject(line ? line : screen), m_line(line ? line : screen), m_target(target ? target : screen), m_screen(screen),
          m_holder(holder) {
        setObjectName(line ? guardName : pendingName);
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &FocusGuard::focusMoved);
    }

    QWidget *screen() const { return m_screen; }

    // The focus that is nowhere in the line's window (or on a control that
    // went from view, or held for the line) goes to the line.
    void takeLostFocus() {
        if (!usable()) return;
        QWidget *focus = m_line->window()->focusWidget();
        if (!focus || !focus->isVisible() || !focus->isEnabled() || focus == m_holder) take();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (objectName() != pendingName) {
                deleteLater();
                break;
            }
            m_userActed = true;
            qApp->removeEventFilter(this);
            disconnect(qApp, &QApplication::focusChanged, this, &FocusGuard::focusMoved);
            break;
        case QEvent::WindowActivate:
        case QEvent::Hide: {
            // The line's window comes back, or a sheet over it closes: it may
            // have lost its focused control meanwhile (Qt would give the focus
            // to the first control of the window, in the sidebar).
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget || !widget->isWindow() || !m_line) break;
            QWidget *window = m_line->window();
            // Qt tells the window it is active before it gives out the focus: given now, the focus stays.
            if (widget == window && event->type() == QEvent::WindowActivate) takeLostFocus();
            const bool sheetOver = event->type() == QEvent::Hide && widget->parentWidget() && widget->parentWidget()->window() == window;
            if (widget == window || sheetOver) later([this] { takeLostFocus(); });
            break;
        }
        default: break;
        }
        return false;
    }

private:
    bool usable() const { return !m_userActed && m_line && m_target && m_screen && m_line->isVisible() && m_target->isVisible(); }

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
    QPointer<QWidget> m_holder;   // held the focus until the line came
    bool m_userActed = false;
};

// The guards of `screen`'s window on their way to a line of `screen` (theirs, or one inside or around it).
QList<FocusGuard *> pendingFor(QWidget *screen) {
    QList<FocusGuard *> found;
    for (auto *guard : screen->window()->findChildren<FocusGuard *>(pendingName)) {
        QWidget *theirs = guard->screen();
        if (theirs && (theirs == screen || screen->isAncestorOf(theirs) || theirs->isAncestorOf(screen))) found.append(guard);
    }
    return found;
}

}

namespace OutcomeLine {

void reveal(QWidget *line, QWidget *focusTarget, QWidget *screen) {
    if (!line || !screen) return;
    if (!focusTarget) focusTarget = line;
    delete line->findChild<FocusGuard *>(guardName, Qt::FindDirectChildrenOnly);
    // The focus a confirmed write held on its screen until now goes to the line.
    QWidget *holder = nullptr;
    for (FocusGuard *pending : pendingFor(screen)) {
        holder = pending->screen();
        delete pending;
    }
    auto *guard = new FocusGuard(line, focusTarget, screen, holder);
    // Once the layouts have placed the line (it may have just been shown).
    QTimer::singleShot(0, guard, [guard, line] {
        ScreenColumn::scrollIntoView(line);
        guard->takeLostFocus();
    });
}

void expect(QWidget *screen) {
    if (!screen) return;
    for (FocusGuard *pending : pendingFor(screen))
        if (pending->screen() == screen) delete pending;
    auto *guard = new FocusGuard(nullptr, nullptr, screen);
    QTimer::singleShot(0, guard, [guard] { guard->takeLostFocus(); });
}

}
