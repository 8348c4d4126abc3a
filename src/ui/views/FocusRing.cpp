#include "ui/views/FocusRing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// How wide the ring is drawn, inside the widget it marks: two of the accent, one of the base colour.
constexpr int ringWidth = 3;

// Whether the window of `widget` is being driven from the keyboard: set by a
// Tab, Backtab or shortcut that moved the focus, cleared by a click that did.
constexpr const char *keyboardProperty = "tolvarenKeyboardFocus";
// Set on a widget that shows the ring however it got the focus.
constexpr const char *alwaysMarkedProperty = "tolvarenFocusAlwaysMarked";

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
    explicit Ring(QWidget *target) : QWidget(target) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void follow(QWidget *target) {
        if (parentWidget() != target) setParent(target);
        setGeometry(target->rect());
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
            const QRectF ring = QRectF(rect()).adjusted(edge, edge, -edge, -edge);
            if (ring.width() <= 0 || ring.height() <= 0) return;
            const qreal radius = std::max<qreal>(0, std::min<qreal>(5 - inset, std::min(ring.width(), ring.height()) / 2));
            painter.setPen(QPen(colour, width));
            painter.drawRoundedRect(ring, radius, radius);
        };
        stroke(0, ringWidth - 1, palette().color(QPalette::Active, QPalette::Highlight));
        stroke(ringWidth - 1, 1, palette().color(QPalette::Active, QPalette::Base));
    }
};

class RingKeeper final : public QObject {
public:
    explicit RingKeeper(QObject *parent) : QObject(parent) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            if (!now) hide();
        });
    }

    bool isMarked(const QWidget *widget) const {
        return m_ring && m_target == widget && m_ring->parentWidget() == widget && m_ring->isVisible();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched->isWidgetType()) focusIn(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == m_target) hide();
            break;
        case QEvent::Resize:
        case QEvent::Show:
            if (watched == m_target) place();
            break;
        case QEvent::ChildAdded:
            // A child made after the ring would lie over it.
            if (watched == m_target && m_ring && static_cast<QChildEvent *>(event)->child() != m_ring.data())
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
        place();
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
        if (!m_ring) m_ring = new Ring(target);
        m_ring->follow(target);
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

}
