/*
 * Draws a turning arc over a faint ring. The timer advances the angle and asks for a repaint; it
 * runs only between show and hide, so a hidden indicator causes no wakeups.
 */
#include "search/views/BusyIndicator.h"

#include <QPainter>
#include <QPainterPath>

BusyIndicator::BusyIndicator(int diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
    m_timer.setInterval(40);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 40 ms makes a full turn in 12 ticks, about half a second.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

void BusyIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A diameter of 14 gives a pen of 1.75; below 12 the minimum of 1.5 applies.
    const qreal pen = std::max(1.5, m_diameter / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(palette().color(QPalette::Highlight), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the negated angle turns
    // clockwise.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}
