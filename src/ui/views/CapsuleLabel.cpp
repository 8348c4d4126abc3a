/*
 * Measures and paints one line of text on a rounded fill; the label paints itself through the same
 * static paint() that delegates call, so both look alike.
 */
#include "ui/views/CapsuleLabel.h"

#include <QPainter>
#include <QPainterPath>

CapsuleLabel::CapsuleLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::setColors(const QColor &text, const QColor &fill) {
    m_text = text;
    m_fill = fill;
    update();
}

void CapsuleLabel::setPadding(int horizontal, int vertical) {
    m_horizontal = horizontal;
    m_vertical = vertical;
    // sizeHint() depends on the padding, so the layout has to ask for it again.
    updateGeometry();
}

// This name hides QWidget::width() inside the class. A text 40 pixels wide with a padding of 6
// gives 52.
int CapsuleLabel::width(const QFontMetrics &metrics, const QString &text, int horizontalPadding) {
    return metrics.horizontalAdvance(text) + 2 * horizontalPadding;
}

QSize CapsuleLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {width(metrics, text(), m_horizontal), metrics.height() + 2 * m_vertical};
}

void CapsuleLabel::paint(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, const QColor &textColor,
                         const QColor &fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the smoothed edge inside rect. For a rect 20 high the
    // area is 19 high and the radius 9.5, which makes the ends half circles.
    const QRectF area = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, area.height() / 2, area.height() / 2);
    painter.fillPath(path, fill);
    painter.setPen(textColor);
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void CapsuleLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, rect(), text(), font(), m_text.isValid() ? m_text : palette().color(QPalette::WindowText), m_fill);
}
