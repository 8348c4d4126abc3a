#include "ui/views/FocusRing.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// How wide the ring is drawn: two of the accent, one of the base colour.
constexpr int ringWidth = 3;
// How far outside a label the ring lies: its width and a pixel of air, so it never touches a letter.
constexpr int labelOutset = ringWidth + 1;

// Whether the window of `widget` is being driven from the keyboard: set by a
// Tab, Backtab or shortcut that moved the focus, cleared by a click that did.
constexpr const char *keyboardProperty = "tolvarenKeyboardFocus";
// Set on a widget that shows the ring however it got the focus.
constexpr const char *alwaysMarkedProperty = "tolvarenFocusAlwaysMarked";

// Whether `widget` is what a scroll area shows its content in: it clips what lies in it as the page scrolls.
bool isViewport(const QWidget *widget) {
    auto *area = qobject_cast<const QAbstractScrollArea *>(widget->parentWidget());
    return area && area->viewport() == widget;
}

// Whether the ring of `widget` lies around it rather than inside its edge: a
// label draws its text up to its edges (a one-line status line has no margin),
// and a ring inside would cross the letters' tops and bottoms.
bool ringsOutside(const QWidget *widget) { return qobject_cast<const QLabel *>(widget) != nullptr; }

// Where the ring of `widget` goes: the widget it is drawn in, the ring's
// rectangle there, and the part of that rectangle to show.
struct Placement {
    QWidget *host = nullptr;
    QRect frame;
    QRect shown;
};

// Inside the widget's edge, over whatever it paints.
Placement inside(QWidget *widget) { return {widget, widget->rect(), widget->rect()}; }

// Where the ring of `widget` lies, in its coordinates.
QRect ringArea(const QWidget *widget) {
    return ringsOutside(widget) ? widget->rect().adjusted(-labelOutset, -labelOutset, labelOutset, labelOutset) : widget->rect();
}

// A few pixels around the widget, in the nearest parent that holds the whole
// ring: it is no part of any layout, so nothing moves as the ring comes and
// goes. A scroll area's viewport (or the window) is as far up as it goes, so
// the ring scrolls and is clipped with the page; a parent on the way that
// cuts off part of the widget cuts the ring an outset past its edge.
Placement outside(QWidget *widget) {
    QRect frame = ringArea(widget);
    QRect shown = frame;
    QWidget *child = widget;
    for (QWidget *parent = widget->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        frame.translate(child->pos());
        shown.translate(child->pos());
        if (parent->rect().contains(frame) || isViewport(parent) || parent->isWindow())
            return {parent, frame, shown & parent->rect()};
        shown &= parent->rect().adjusted(-labelOutset, -labelOutset, labelOutset, labelOutset);
    }
    return inside(widget);
}

bool takesTyping(const QWidget *widget) {
    if (auto *line = qobject_cast<const QLineEdit *>(widget)) return !line->isReadOnly();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(widget)) return !spin->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(widget)) return combo->isEditable();
    if (auto *text = qobject_cast<const QTextEdit *>(widget)) return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) return !plain->isReadOnly();
    return false;
}

// Widgets that never get the ring: windows themselves, menus, and whatever
// lies in a popup (a combo box's list marks its current row).
bool isExempt(const QWidget *widget) {
    if (widget->isWindow() || qobject_cast<const QMenu *>(widget) || qobject_cast<const QMenuBar *>(widget)) return true;
    const QWidget *window = widget->window();
    return window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip;
}

class Ring final : public QWidget {
public:
    explicit Ring(QWidget *host) : QWidget(host) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void lay(const Placement &placement) {
        if (parentWidget() != placement.host) setParent(placement.host);
        m_frame = placement.frame.translated(-placement.shown.topLeft());
        setGeometry(placement.shown);
        update();
        raise();
        show();
    }

protected:
    // Two tones, so the ring reads on any fill: the accent along the edge
    // and a thin line of the base colour inside it (on a button filled with
    // the accent, that inner line is what shows).
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const auto stroke = [&](qreal inset, qreal width, const QColor &colour) {
            const qreal edge = inset + width / 2;
            const QRectF ring = QRectF(m_frame).adjusted(edge, edge, -edge, -edge);
            if (ring.width() <= 0 || ring.height() <= 0) return;
            const qreal radius = std::max<qreal>(0, std::min<qreal>(5 - inset, std::min(ring.width(), ring.height()) / 2));
            painter.setPen(QPen(colour, width));
            painter.drawRoundedRect(ring, radius, radius);
        };
        stroke(0, ringWidth - 1, palette().color(QPalette::Active, QPalette::Highlight));
        stroke(ringWidth - 1, 1, palette().color(QPalette::Active, QPalette::Base));
    }

private:
    QRect m_frame;   // the whole ring, in this widget's coordinates (it may show only part of it)
};

class RingKeeper final : public QObject {
public:
    explicit RingKeeper(QObject *parent) : QObject(parent) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (!now) hide();
        });
    }

    bool isMarked(const QWidget *widget) const { return m_ring && m_target == widget && m_ring->isVisible(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched->isWidgetType()) focusIn(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == m_target) hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
            // The widget, or a parent between it and the ring's host, moved: the ring goes with it.
            if (watched == m_target || (m_ring && m_ring->isVisible() && watched != m_ring && watched->isWidgetType() &&
                                        static_cast<QWidget *>(watched)->isAncestorOf(m_target)))
                place();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (watched == m_target) place();
            break;
        case QEvent::ChildAdded:
            // A child made after the ring would lie over it.
            if (m_ring && watched == m_ring->parentWidget() && static_cast<QChildEvent *>(event)->child() != m_ring.data())
                QMetaObject::invokeMethod(this, [this] { if (m_ring && m_ring->isVisible()) m_ring->raise(); }, Qt::QueuedConnection);
            break;
        case QEvent::ReadOnlyChange:
        case QEvent::EnabledChange:
            if (watched == m_target) place();
            break;
        default: break;
        }
        return false;
    }

private:
    void focusIn(QWidget *widget, Qt::FocusReason reason) {
        if (widget != QApplication::focusWidget() || widget == m_ring.data()) return;
        QWidget *window = widget->window();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            window->setProperty(keyboardProperty, true);
        else if (reason == Qt::MouseFocusReason)
            window->setProperty(keyboardProperty, false);
        else if (!window->property(keyboardProperty).isValid() && window->parentWidget())
            // A sheet or window opened from another goes on as the user went there.
            window->setProperty(keyboardProperty, window->parentWidget()->window()->property(keyboardProperty));
        m_target = widget;
        // A ring outside the widget outlives it: it goes as the widget does.
        connect(widget, &QObject::destroyed, this, &RingKeeper::targetGone, Qt::UniqueConnection);
        place();
    }

    // A widget says it goes before pointers to it are cleared: it is compared, not tested for null.
    void targetGone(QObject *gone) {
        if (m_target && static_cast<QObject *>(m_target.data()) != gone) return;
        m_target = nullptr;
        hide();
    }

    void place() {
        QWidget *target = m_target;
        const bool shown = target && target == QApplication::focusWidget() && target->isVisible() && !isExempt(target) &&
                           (takesTyping(target) || target->property(alwaysMarkedProperty).toBool() ||
                            target->window()->property(keyboardProperty).toBool());
        if (!shown) {
            hide();
            return;
        }
        const Placement placement = ringsOutside(target) ? outside(target) : inside(target);
        if (!m_ring) m_ring = new Ring(placement.host);
        m_ring->lay(placement);
    }

    void hide() {
        if (m_ring) m_ring->hide();
    }

    QPointer<QWidget> m_target;
    QPointer<Ring> m_ring;
};

QPointer<RingKeeper> &keeper() {
    static QPointer<RingKeeper> instance;
    return instance;
}

}

namespace FocusRing {

void install() {
    if (keeper() || !qApp) return;
    keeper() = new RingKeeper(qApp);
    qApp->installEventFilter(keeper());
}

bool isInstalled() { return !keeper().isNull(); }

void markWhenFocused(QWidget *widget) {
    if (!widget) return;
    widget->setProperty(alwaysMarkedProperty, true);
}

bool marksWhenFocused(const QWidget *widget) { return widget && widget->property(alwaysMarkedProperty).toBool(); }

bool isMarked(const QWidget *widget) { return keeper() && widget && keeper()->isMarked(widget); }

QRect area(const QWidget *widget) { return widget ? ringArea(widget) : QRect(); }

}
