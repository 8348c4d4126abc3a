#include "ui/views/OutcomeLine.h"

#include "ui/views/FocusRing.h"
#include "ui/views/ReadingOrder.h"
#include "ui/views/ScreenColumn.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace {

// Whether `widget` holds the focus in a way a user can follow: shown, enabled, in `screen`.
bool holdsFocus(const QWidget *widget, const QWidget *screen) {
    return widget && widget->isVisible() && widget->isEnabled() && (widget == screen || screen->isAncestorOf(widget));
}

// The scrolling page that holds `widget`, if any.
QScrollArea *pageOf(const QWidget *widget) {
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(parent); area && area->widget() && area->widget()->isAncestorOf(widget)) return area;
    return nullptr;
}

// Whether some of `widget` shows where its page is scrolled to (a widget on no page always does).
bool inView(const QWidget *widget) {
    const QScrollArea *page = pageOf(widget);
    if (!page) return true;
    const QRect shown(widget->mapTo(page->viewport(), QPoint(0, 0)), widget->size());
    return page->viewport()->rect().intersects(shown);
}

// A sheet or a question is open over `line`'s window: the page under it stays where the user left it.
bool underSheet(const QWidget *line) {
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *window = line->window();
    return modal && modal != window && modal->parentWidget() && modal->parentWidget()->window() == window;
}

const QString guardName = QStringLiteral("outcomeFocusGuard");
const QString pendingName = QStringLiteral("outcomeFocusPending");

// Sends the focus the program moves out of a screen to its outcome line, until
// the user acts (a key, a mouse button or the wheel anywhere) or the screen
// goes. Before the line has come (a write confirmed in a question runs), the
// screen itself holds that focus: it takes no key, so none moves the user
// elsewhere. Once the user acts, a guard of a line on its way stays only to
// tell its line whether the focus is still held for it.
//
// What the program does to the screen meanwhile doesn't move the user's place:
// a control disabled or hidden with the focus (the line itself, once its
// write is over and it goes) hands it to the line or a control in view, never
// down the chain to the next control a page away (the page would scroll to
// it) or round to the first of the window; and the line stays whole in view
// while the lines above it change.
class FocusGuard final : public QObject {
public:
    // A guard of the line that has come, or (`line` none) of the one on its way.
    FocusGuard(QWidget *line, QWidget *target, QWidget *screen, QWidget *holder = nullptr, QWidget *origin = nullptr)
        : QObject(line ? line : screen), m_line(line ? line : screen), m_target(target ? target : screen), m_screen(screen),
          m_holder(holder), m_origin(origin) {
        setObjectName(line ? guardName : pendingName);
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, &FocusGuard::focusMoved);
    }

    QWidget *screen() const { return m_screen; }
    // Whether the user has done nothing since the write was confirmed.
    bool untouched() const { return !m_userActed; }
    // Whether the focus is where this guard put it, the user having done nothing since.
    bool placedTheFocus() const {
        return !m_userActed && m_placed && m_line && m_line->window()->focusWidget() == m_placed.data();
    }

    // The line of a write the user confirmed has come: the focus goes to it
    // (Tab goes on from there), unless the user has acted since.
    void takeFocus() {
        if (active()) take();
    }

    // The focus that is nowhere in the line's window (or on a control that
    // went from view, or held for the line) goes to the line.
    void takeLostFocus() {
        if (!active()) return;
        QWidget *focus = m_line->window()->focusWidget();
        // Once the line has gone, a control that waits to take back its focus (a Retry that runs again) keeps its claim.
        if (!focus && !m_line->isVisible() && ScreenColumn::focusWaitsIn(m_screen)) return;
        if (!focus || !focus->isVisible() || !focus->isEnabled() || focus == m_holder || (focus == m_screen && objectName() == guardName) ||
            (m_screen->isAncestorOf(focus) && !inView(focus)))
            take();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (isTab(static_cast<QKeyEvent *>(event)) && tabRoundTheScreen()) {
                m_userActed = true;
                deleteLater();
                return true;
            }
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            m_userActed = true;   // what the user's key or click does next is theirs
            if (objectName() != pendingName) {
                deleteLater();
                break;
            }
            qApp->removeEventFilter(this);
            disconnect(qApp, &QApplication::focusChanged, this, &FocusGuard::focusMoved);
            break;
        case QEvent::Hide: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget || !m_line) break;
            if (!widget->isWindow()) {
                partHidden(widget);
                break;
            }
            // The line's window comes back, or a sheet over it closes: it may
            // have lost its focused control meanwhile (Qt would give the focus
            // to the first control of the window, in the sidebar).
            QWidget *window = m_line->window();
            const bool sheetOver = widget->parentWidget() && widget->parentWidget()->window() == window;
            if (widget == window || sheetOver) later([this] {
                    takeLostFocus();
                    if (keepsInView()) ScreenColumn::scrollIntoView(m_line);
                });
            break;
        }
        case QEvent::WindowActivate: {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (!widget || !m_line || widget != m_line->window()) break;
            // Qt tells the window it is active before it gives out the focus: given now, the focus stays.
            takeLostFocus();
            later([this] { takeLostFocus(); });
            break;
        }
        case QEvent::Move:
        case QEvent::Resize:
            // Lines above the line (or the line itself) changed: it is brought back whole into view.
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && keepsInView() && (widget == m_line || widget->isAncestorOf(m_line)))
                keepInView();
            break;
        default: break;
        }
        return false;
    }

private:
    bool active() const { return !m_userActed && m_line && m_target && m_screen && m_screen->isVisible(); }
    bool keepsInView() const { return objectName() == guardName && active() && m_line->isVisible(); }

    static bool isTab(const QKeyEvent *key) {
        return key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    }

    // Tab from the line the focus was given to, the last stop of its screen
    // (a line at the foot of the page, under the button that sent the write):
    // the focus goes round to the screen's first control, not out of the
    // screen to the window's first (the sidebar, where Down switches screens).
    bool tabRoundTheScreen() {
        if (objectName() != guardName || !active() || !m_line->isVisible()) return false;
        QWidget *focus = m_line->window()->focusWidget();
        if (!focus || (focus != m_line && !m_line->isAncestorOf(focus))) return false;
        const auto stops = ReadingOrder::stops(m_screen);
        if (stops.isEmpty() || stops.constLast() != focus) return false;
        for (QWidget *stop : stops)
            // The page around the line is no control: its ring would mark the whole page.
            if (stop != focus && (stop->focusPolicy() & Qt::TabFocus) && !(qobject_cast<QAbstractScrollArea *>(stop) && stop->isAncestorOf(m_line))) {
                stop->setFocus(Qt::TabFocusReason);
                return true;
            }
        return false;
    }

    void keepInView() {
        if (m_keeping) return;
        m_keeping = true;
        later([this] {
            m_keeping = false;
            if (keepsInView() && !underSheet(m_line)) ScreenColumn::scrollIntoView(m_line);
        });
    }

    void focusMoved(QWidget *old, QWidget *now) {
        if (!active()) return;
        if (!now) {
            // Gone from a control that went, or from the application: the line's window says which.
            later([this] { takeLostFocus(); });
            return;
        }
        QWidget *window = m_line->window();
        if (now->window() != window) return;
        const bool inScreen = old && (old == m_screen || m_screen->isAncestorOf(old));
        // Handed on by Qt from a control of the screen that was disabled: down the chain, or round to the window's first control.
        const bool handedOn = inScreen && old->window() == window && !old->isEnabled();
        if (holdsFocus(now, m_screen) && !handedOn) return;
        // Moving about outside the screen (the sidebar's own rows) is none of the screen's business.
        if (old && old->window() == window && !inScreen) return;
        later([this, now = QPointer(now)] {
            if (active() && now && m_line->window()->focusWidget() == now.data()) take();
        });
    }

    // A part of the screen hides while it holds the focus (the line once its
    // write is over and it says nothing, a row made again): before Qt hands
    // the focus down the chain, scrolling the page to where it lands, it goes
    // where the user's place is.
    void partHidden(QWidget *part) {
        if (!active() || part->window() != m_line->window() || !m_screen->isAncestorOf(part)) return;
        QWidget *focus = part->window()->focusWidget();
        if (focus && (focus == part || part->isAncestorOf(focus))) {
            m_placed = place(part);
            m_placed->setFocus(Qt::OtherFocusReason);
        }
    }

    // Once Qt has finished moving the focus.
    void later(std::function<void()> step) { QTimer::singleShot(0, this, std::move(step)); }

    void take() {
        QWidget *to = place(nullptr);
        m_placed = to;
        to->setFocus(Qt::OtherFocusReason);
        // Rows made again show on the next turn: the focus waiting on the screen goes to them then.
        if (to == m_screen && objectName() == guardName && !std::exchange(m_retried, true)) later([this] { takeLostFocus(); });
    }

    // Where the focus goes: the line, or once the line has gone (or is going
    // with `going`), the control that had the focus as the line came if it
    // shows on the page as it is scrolled, else the first control below the
    // line in reading order that shows, else the screen itself.
    QWidget *place(QWidget *going) const {
        const auto outside = [going](const QWidget *widget) { return !going || (widget != going && !going->isAncestorOf(widget)); };
        if (holdsFocus(m_target, m_screen) && outside(m_target)) return m_target;
        // Back where the user was (the row a removal was asked from), while it is there to see.
        if (m_origin && m_origin != m_screen && outside(m_origin) && holdsFocus(m_origin, m_screen) && (m_origin->focusPolicy() & Qt::TabFocus) &&
            inView(m_origin))
            return m_origin;
        const int lineTop = m_line == m_screen ? 0 : m_line->mapTo(m_screen, QPoint(0, 0)).y();
        for (QWidget *stop : ReadingOrder::stops(m_screen)) {
            const bool ofLine = stop == m_line || m_line->isAncestorOf(stop);
            if (stop != m_screen && !ofLine && outside(stop) && (stop->focusPolicy() & Qt::TabFocus) && holdsFocus(stop, m_screen) &&
                stop->mapTo(m_screen, QPoint(0, 0)).y() >= lineTop && inView(stop))
                return stop;
        }
        return m_screen;
    }

    QPointer<QWidget> m_line;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_holder;   // held the focus until the line came
    QPointer<QWidget> m_origin;   // had the focus as the line came
    QPointer<QWidget> m_placed;   // where this guard last put the focus
    bool m_userActed = false;
    bool m_keeping = false;       // a return into view is on its way
    bool m_retried = false;       // the focus left waiting on the screen was placed once more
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
    // The user didn't move there: the ring shows where the focus went, however it got there.
    FocusRing::markWhenFocused(focusTarget);
    // The screen's earlier lines are over: this one is kept in view and holds the focus.
    // Where an earlier one left the focus (on itself, or where it went as that line hid
    // before this one came) with the user doing nothing since, the program placed it for
    // the write: the new line takes it as the earlier one did.
    bool placed = false;
    for (auto *earlier : screen->window()->findChildren<FocusGuard *>(guardName))
        if (earlier->screen() == screen || earlier->parent() == line) {
            placed = placed || earlier->placedTheFocus();
            delete earlier;
        }
    // The focus a confirmed write held on its screen until now goes to the line.
    QWidget *origin = screen->window()->focusWidget();
    if (origin && (!screen->isAncestorOf(origin) || origin == line || line->isAncestorOf(origin))) origin = nullptr;
    QWidget *holder = nullptr;
    bool confirmed = placed;
    for (FocusGuard *pending : pendingFor(screen)) {
        holder = pending->screen();
        confirmed = confirmed || pending->untouched();
        delete pending;
    }
    auto *guard = new FocusGuard(line, focusTarget, screen, holder, origin);
    // Once the layouts have placed the line (it may have just been shown);
    // a page under a sheet stays where it is until the sheet closes.
    QTimer::singleShot(0, guard, [guard, line, confirmed] {
        if (!underSheet(line)) ScreenColumn::scrollIntoView(line);
        if (confirmed) guard->takeFocus();
        else guard->takeLostFocus();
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
