/*
 * Builds the scrolling column a tool screen sits in, and keeps its page still while controls are
 * hidden or disabled. Both KeepingPlace setters move the focus away before the change and try to
 * give it back after the opposite one. What links the two calls is a dynamic property on the
 * widget itself, which RetryRow also sets through setFocusWaits, so focusWaitingIn finds either
 * kind of wait.
 */
#include "ui/views/ScreenColumn.h"

#include "ui/views/BackgroundGradient.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr char waitingForFocus[] = "tolvarenFocusWaits";

// The nearest scroll area whose content holds the widget; an area that has it outside its content,
// as a corner widget say, is passed over.
QScrollArea *pageOf(QWidget *widget) {
    for (QWidget *parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(parent); area && area->widget() && area->widget()->isAncestorOf(widget))
            return area;
    return nullptr;
}

void showInPage(QWidget *widget) {
    auto *page = pageOf(widget);
    if (!page || !widget->isVisibleTo(page)) return;
    // Positions are read below, so a pending layout has to be applied first.
    if (auto *layout = page->widget()->layout()) layout->activate();
    constexpr int margin = 8;
    const int top = widget->mapTo(page->widget(), QPoint(0, 0)).y() - margin;
    // A widget taller than the page shows from its top (QScrollArea would centre
    // it), unless its top is in the upper half of the page already.
    if (widget->height() + 2 * margin > page->viewport()->height()) {
        // With a viewport 400 high, a widget of 390 counts as taller (390 + 16); scrolled to 100,
        // the page stays put while top lies from 100 to 300.
        auto *bar = page->verticalScrollBar();
        if (top < bar->value() || top > bar->value() + page->viewport()->height() / 2) bar->setValue(top);
        return;
    }
    page->ensureWidgetVisible(widget, 0, margin);
}

}

namespace ScreenColumn {

QVBoxLayout *make(QWidget *screen, int spacing) {
    auto *root = new QVBoxLayout(screen);
    root->setContentsMargins(0, 0, 0, 0);
    auto *backdrop = new BackgroundGradient(screen);
    root->addWidget(backdrop);
    auto *backdropLayout = new QVBoxLayout(backdrop);
    backdropLayout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(backdrop);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    backdropLayout->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(spacing);
    // The content needs its layout before this call, or Qt wouldn't show it; the scroll area owns
    // it from here.
    scroll->setWidget(content);
    return column;
}

void scrollIntoView(QWidget *widget) {
    if (!widget) return;
    showInPage(widget);
    // The widget is the timer's context, so the second pass is dropped if it is destroyed first.
    QTimer::singleShot(0, widget, [widget] { showInPage(widget); });
}

namespace {

bool canTakeFocus(const QWidget *widget) {
    return widget && widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

// Before `widget` is disabled or hidden: the focus it (or a widget inside it)
// holds goes to the heir, or waits on the widget.
void handOnFocus(QWidget *widget, QWidget *heir) {
    // The window's own focus widget, which is remembered even while another window is active.
    QWidget *focus = widget->window()->focusWidget();
    if (!focus || (focus != widget && !widget->isAncestorOf(focus))) return;
    if (canTakeFocus(heir)) {
        heir->setFocus(Qt::OtherFocusReason);
        return;
    }
    focus->clearFocus();
    widget->setProperty(waitingForFocus, true);
}

// The focus that waited on `widget` comes back once it can take it again.
void takeBackFocus(QWidget *widget) {
    if (!widget->property(waitingForFocus).toBool() || !canTakeFocus(widget)) return;
    // The wait ends here even when another control has the focus by now.
    widget->setProperty(waitingForFocus, QVariant());
    if (!widget->window()->focusWidget()) widget->setFocus(Qt::OtherFocusReason);
}

}

void setEnabledKeepingPlace(QWidget *widget, bool enabled, QWidget *heir) {
    if (!enabled) handOnFocus(widget, heir);
    widget->setEnabled(enabled);
    if (enabled) takeBackFocus(widget);
}

// An invalid QVariant removes the property.
void setFocusWaits(QWidget *widget, bool waits) { widget->setProperty(waitingForFocus, waits ? QVariant(true) : QVariant()); }

QWidget *focusWaitingIn(const QWidget *screen) {
    for (QWidget *widget : screen->findChildren<QWidget *>())
        if (widget->property(waitingForFocus).toBool()) return widget;
    return nullptr;
}

bool focusWaitsIn(const QWidget *screen) { return focusWaitingIn(screen) != nullptr; }

void setVisibleKeepingPlace(QWidget *widget, bool visible, QWidget *heir) {
    if (!visible) handOnFocus(widget, heir);
    widget->setVisible(visible);
    if (visible) takeBackFocus(widget);
}

}
