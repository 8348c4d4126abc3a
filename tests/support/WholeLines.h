#pragma once

// Whether a line of text is drawn whole where it stands: its label is as tall
// as its text at the label's width, and no widget round it (a card, the
// page's viewport once scrolled to it) cuts any of it off.

#include "support/Settle.h"

#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>

namespace WholeLines {

// The scroll area whose page holds `widget`, innermost first; nullptr when none.
inline QScrollArea *pageOf(const QWidget *widget) {
    for (QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(parent); area && area->widget() && area->widget()->isAncestorOf(widget)) return area;
    return nullptr;
}

// Scrolls every page round `label` until it shows (its top first), as a user brings it into view.
inline void scrollTo(QLabel *label) {
    for (QScrollArea *page = pageOf(label); page; page = pageOf(page)) page->ensureWidgetVisible(label, 0, 0);
    settleEvents();
}

// What is wrong with how `label` is drawn, or empty when its text shows whole:
// taller than its box, or a part of the box outside a widget that holds it.
inline QString cut(QLabel *label) {
    if (!label->isVisible()) return QStringLiteral("the line is hidden");
    if (label->text().isEmpty()) return QStringLiteral("the line is empty");
    const int needs = label->heightForWidth(label->width());
    if (needs > label->height())
        return QStringLiteral("its text needs %1 px at %2 px wide, its box is %3 px tall").arg(needs).arg(label->width()).arg(label->height());
    QWidget *window = label->window();
    const QRect box(label->mapTo(window, QPoint(0, 0)), label->size());
    for (QWidget *around = label->parentWidget(); around && around != window; around = around->parentWidget()) {
        const QRect shown(around->mapTo(window, QPoint(0, 0)), around->size());
        if (!shown.contains(box))
            return QStringLiteral("%1 shows %2 of its %3 px tall box")
                .arg(QString::fromLatin1(around->metaObject()->className()))
                .arg((shown & box).height())
                .arg(box.height());
    }
    if (!window->rect().contains(box)) return QStringLiteral("the line runs past the window");
    return {};
}

// `cut` once the pages round `label` have been scrolled to it.
inline QString cutWhenShown(QLabel *label) {
    scrollTo(label);
    return cut(label);
}

}
