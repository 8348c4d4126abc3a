/*
 * Draws a rating as five stars, filled up to the rating and outlined beyond it. The paint event
 * centres the row in the widget and passes on to paint(), which works from its arguments alone and
 * so can draw on another painter too. naturalSize() uses the same star size, spacing and scale, so
 * the room asked for matches what is drawn.
 */
#include "reviews/views/StarRow.h"

#include "ui/TextStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Ten points, 36 degrees apart from the top, alternate between the outer radius and 0.45 of it.
// The lowest tips reach only about 0.81 of the radius below the centre, hence the small shift
// down.
QPainterPath starPath(const QRectF &box) {
    QPainterPath path;
    const QPointF centre = box.center();
    const qreal outer = box.width() / 2.0, inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = qDegreesToRadians(-90.0 + i * 36.0);
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle) + outer * 0.06);
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

}

StarRow::StarRow(qint64 rating, qreal scale, QWidget *parent) : QWidget(parent), m_rating(rating), m_scale(scale) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString::number(rating) + QStringLiteral(" stars"));
}

void StarRow::setRating(qint64 rating) {
    if (rating == m_rating) return;
    m_rating = rating;
    setAccessibleName(QString::number(rating) + QStringLiteral(" stars"));
    // The size doesn't depend on the rating, so a repaint is enough.
    update();
}

QSize StarRow::naturalSize(qreal scale) {
    return QSizeF((5 * starSize + 4 * spacing) * scale, starSize * scale).toSize();
}

QSize StarRow::sizeHint() const { return naturalSize(m_scale); }

QColor StarRow::filledColor() { return QColor(0xF5, 0xB7, 0x00); }

void StarRow::paint(QPainter &painter, QPointF origin, qint64 rating, qreal scale, const QPalette &palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor empty = TextStyle::secondary(palette);
    empty.setAlphaF(0.4);
    const qreal size = starSize * scale;
    // A rating of 3 fills stars 1 to 3 and outlines 4 and 5. Zero or less fills none, and anything
    // above 5 fills all five.
    for (int i = 1; i <= 5; ++i) {
        const QRectF box(origin.x() + (i - 1) * (starSize + spacing) * scale, origin.y(), size, size);
        const QPainterPath path = starPath(box.adjusted(0.5, 0.5, -0.5, -0.5));
        if (i <= rating) {
            painter.fillPath(path, filledColor());
        } else {
            painter.setPen(QPen(empty, std::max(1.0, scale)));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    }
    painter.restore();
}

void StarRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QSize natural = naturalSize(m_scale);
    paint(painter, QPointF((width() - natural.width()) / 2.0, (height() - natural.height()) / 2.0), m_rating, m_scale, palette());
}
