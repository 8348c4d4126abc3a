#include "ui/views/RetryRow.h"

#include "ui/views/ScreenColumn.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

// Keeps a Retry's focus from throwing the page. A try usually hides the
// failure it answers, Retry with it, while it runs; Qt would hand the focus
// on to the next control in the chain (one that a Space would then press
// unseen), and the page would scroll to that one, a screen away. Here the
// focus waits instead, and comes back when Retry shows again (a try that
// failed again) unless another control took it meanwhile.
class FocusWait final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *button = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Hide && QApplication::focusWidget() == button) {
            // Qt moves the focus after the hide events of the widget and its children.
            button->clearFocus();
            m_waiting = true;
            ScreenColumn::setFocusWaits(button, true);
        } else if (event->type() == QEvent::Show && m_waiting) {
            m_waiting = false;
            ScreenColumn::setFocusWaits(button, false);
            if (button->isEnabled() && button->window()->isActiveWindow() && !QApplication::focusWidget())
                button->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }

private:
    bool m_waiting = false;
};

}

namespace RetryRow {

QHBoxLayout *make(QWidget *reason, QWidget *parent, QPushButton **retry) {
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(reason, 1);
    *retry = button(parent);
    row->addWidget(*retry, 0, Qt::AlignTop);
    return row;
}

QPushButton *button(QWidget *parent) {
    auto *retry = new QPushButton(QStringLiteral("Retry"), parent);
    retry->setFlat(true);
    retry->setAutoDefault(false);
    retry->installEventFilter(new FocusWait(retry));
    return retry;
}

}
