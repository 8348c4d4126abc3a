#include "ui/views/SheetFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

SheetFit::FrameSource &frameSource() {
    static SheetFit::FrameSource source;
    return source;
}

QMargins told(const QWidget *window) {
    if (frameSource()) return frameSource()(window);
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

bool isSheet(const QWidget *widget) {
    if (!widget || !widget->isWindow() || !qobject_cast<const QDialog *>(widget)) return false;
    const QWidget *parent = widget->parentWidget();
    return parent && parent->window() != widget;
}

// The shown window a sheet sits over, if any.
QWidget *windowUnder(const QWidget *sheet) {
    if (!isSheet(sheet)) return nullptr;
    QWidget *window = sheet->parentWidget()->window();
    return window->isVisible() ? window : nullptr;
}

// Where the sheet's own inside may lie: its window's inside, less the sheet's frame.
QRect inside(const QWidget *sheet, const QWidget *window) { return window->geometry().marginsRemoved(SheetFit::frameOf(sheet)); }

class Fitter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move: break;
        case QEvent::Hide:
            m_showing.remove(watched);
            if (m_fitted.remove(watched)) m_open.removeAll(qobject_cast<QWidget *>(watched));
            return false;
        default: return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isWindow() || m_fitting) return false;
        if (isSheet(widget)) {
            switch (event->type()) {
            case QEvent::Show:
                if (!m_open.contains(widget)) m_open.append(widget);
                // QDialog centres a sheet that code hasn't placed as it shows,
                // after this (a message box sizes itself first): the sheet is
                // placed when QDialog has moved it, or once it shows.
                m_showing.insert(widget);
                fit(widget, widget->testAttribute(Qt::WA_Moved));
                QTimer::singleShot(0, widget, [this, sheet = QPointer(widget)] {
                    if (!sheet) return;
                    m_showing.remove(sheet.data());
                    fit(sheet);
                });
                break;
            case QEvent::Resize: fit(widget, !m_showing.contains(widget)); break;
            default:
                // A sheet moved keeps its place (the user may drag it), unless
                // it is being shown or the window manager has just told a frame
                // that it wasn't fitted with.
                if (m_showing.contains(widget) || m_fitted.value(widget) != SheetFit::frameOf(widget)) fit(widget);
                break;
            }
        }
        // Its window made smaller: each sheet over it fits again.
        if (event->type() == QEvent::Resize) {
            m_open.removeAll(nullptr);
            for (const auto &sheet : std::as_const(m_open))
                if (sheet && sheet->isVisible() && windowUnder(sheet) == widget) fit(sheet);
        }
        return false;
    }

private:
    // No larger than the room, and (`place`) within it.
    void fit(QWidget *sheet, bool place = true) {
        QWidget *window = windowUnder(sheet);
        if (!window || !sheet->isVisible()) return;
        m_fitting = true;
        m_fitted.insert(sheet, SheetFit::frameOf(sheet));
        const QRect room = inside(sheet, window);
        if (room.width() > 0 && room.height() > 0) {
            const QSize size = sheet->size().boundedTo(room.size());
            if (size != sheet->size()) {
                sheet->setMinimumSize(sheet->minimumSize().boundedTo(size));
                sheet->resize(size);
            }
            if (place) {
                QRect placed(sheet->geometry().topLeft(), sheet->size());
                placed.moveLeft(std::clamp(placed.left(), room.left(), room.right() + 1 - placed.width()));
                placed.moveTop(std::clamp(placed.top(), room.top(), room.bottom() + 1 - placed.height()));
                if (placed != sheet->geometry()) sheet->setGeometry(placed);
            }
        }
        m_fitting = false;
    }

    QList<QPointer<QWidget>> m_open;            // the sheets shown, to fit again when their window shrinks
    QHash<const QObject *, QMargins> m_fitted;   // the frame each shown sheet was last fitted with
    QSet<const QObject *> m_showing;             // shown in this turn of the event loop: QDialog places it yet
    bool m_fitting = false;
};

QPointer<Fitter> fitter;

}

namespace SheetFit {

void install() {
    if (fitter || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    fitter = new Fitter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(fitter);
}

QMargins frameOf(const QWidget *sheet) {
    const QMargins own = told(sheet);
    const QWidget *window = isSheet(sheet) ? sheet->parentWidget()->window() : nullptr;
    if (!window) return own;
    const QMargins theirs = told(window);
    return {std::max(own.left(), theirs.left()), std::max(own.top(), theirs.top()), std::max(own.right(), theirs.right()),
            std::max(own.bottom(), theirs.bottom())};
}

QSize room(const QWidget *sheet) {
    const QWidget *window = windowUnder(sheet);
    if (!window) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return inside(sheet, window).size().expandedTo(QSize(1, 1));
}

void holdToContent(QWidget *sheet) {
    if (QLayout *layout = sheet->layout()) layout->activate();
    const int width = sheet->maximumWidth() < QWIDGETSIZE_MAX ? sheet->maximumWidth() : sheet->sizeHint().width();
    const int height = sheet->hasHeightForWidth() ? sheet->heightForWidth(width) : sheet->sizeHint().height();
    sheet->setFixedSize(width, std::max(height, sheet->minimumSizeHint().height()));
}

void setFrameSource(FrameSource source) { frameSource() = std::move(source); }

}
