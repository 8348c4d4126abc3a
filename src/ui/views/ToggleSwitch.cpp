/*
 * Paints a checkable button as a rounded track with a round knob, reading the checked, enabled and
 * focus state afresh at each paint.
 */
#include "ui/views/ToggleSwitch.h"

#include "ui/views/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the focus outline, which straddles the track's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor trackColour = isChecked() ? TextStyle::accent(palette()) : palette().color(QPalette::Mid);
    if (!isEnabled()) trackColour.setAlphaF(0.4);
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    painter.fillPath(path, trackColour);
    if (hasFocus()) {
        QPen pen(TextStyle::accent(palette()), 1.5);
        painter.setPen(pen);
        painter.drawPath(path);
    }
    // At 38 by 22 the track is 36 by 20 and the knob 16, its left edge at 3 when off and 19 when
    // on.
    const qreal knob = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}
