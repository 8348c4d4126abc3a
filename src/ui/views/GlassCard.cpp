/*
 * Paints a translucent rounded panel behind whatever the card's layout holds. Each repaint hands
 * the widget's own rectangle, radius and palette to a static painter that keeps no state, so
 * another surface can draw the same panel with its own.
 */
#include "ui/views/GlassCard.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

GlassCard::GlassCard(qreal cornerRadius, QWidget *parent) : QWidget(parent), m_cornerRadius(cornerRadius) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(20, 20, 20, 20);
    setAttribute(Qt::WA_StyledBackground, false);
}

GlassCard::GlassCard(qreal cornerRadius, int spacing, QWidget *parent) : GlassCard(cornerRadius, parent) {
    m_layout->setSpacing(spacing);
}

void GlassCard::paintGlass(QPainter &painter, const QRectF &rect, qreal radius, const QPalette &palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);

    // A window colour under half lightness counts as dark: the fill then lets more through (0.55
    // against 0.72) and the sheen is weaker (22 against 60 of 255).
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    // The window background one step softer, seen through a frosted layer.
    QColor fill = palette.color(QPalette::Base);
    fill.setAlphaF(dark ? 0.55 : 0.72);
    painter.fillPath(path, fill);

    // A faint sheen from the top edge gives the panel its glassy depth.
    QLinearGradient sheen(rect.topLeft(), rect.bottomLeft());
    sheen.setColorAt(0.0, QColor(255, 255, 255, dark ? 22 : 60));
    // Fully transparent from mid-height; the gradient carries this last stop on to the bottom
    // edge.
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    painter.fillPath(path, sheen);
    painter.restore();
}

void GlassCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintGlass(painter, QRectF(rect()), m_cornerRadius, palette());
}
