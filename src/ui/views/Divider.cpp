/*
 * Builds a one-pixel QFrame filled with the palette's text colour at 35 % of the given opacity:
 * 0.5 gives alpha 0.175.
 */
#include "ui/views/Divider.h"

#include <QFrame>

namespace Divider {

QFrame *make(qreal opacity, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QColor color = line->palette().color(QPalette::WindowText);
    color.setAlphaF(0.35 * opacity);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}

}
