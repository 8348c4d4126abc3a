/*
 * Maps the dashboard's tints and colour names to the colours it paints, and draws the filled
 * button and panel that carry them. Names go through the suggestion table, and what isn't
 * recognised ends in the palette's accent colour; tiles get no palette and end in blue. Both
 * widgets share one radius rule, applied at paint time, so a capsule stays one when its height
 * changes.
 */
#include "dashboard/views/DashboardColors.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "ui/views/TextStyle.h"

#include <QLayout>
#include <QPainter>

namespace DashboardColors {

namespace Tint = AnalyticsWidgets::Tint;

QColor suggestion(const std::optional<SuggestionTint> &tint, const QPalette &palette) {
    if (!tint) return TextStyle::accent(palette);
    switch (*tint) {
    case SuggestionTint::yellow: return Tint::yellow();
    case SuggestionTint::orange: return Tint::orange();
    case SuggestionTint::blue: return Tint::blue();
    case SuggestionTint::purple: return Tint::purple();
    case SuggestionTint::green: return Tint::green();
    case SuggestionTint::indigo: return Tint::indigo();
    case SuggestionTint::red: return Tint::red();
    }
    return TextStyle::accent(palette);
}

QColor tile(StatusTiles::Tint tint) {
    switch (tint) {
    case StatusTiles::Tint::red: return Tint::red();
    case StatusTiles::Tint::blue: return Tint::blue();
    case StatusTiles::Tint::orange: return Tint::orange();
    case StatusTiles::Tint::green: return Tint::green();
    case StatusTiles::Tint::indigo: return Tint::indigo();
    case StatusTiles::Tint::purple: return Tint::purple();
    }
    return Tint::blue();
}

QColor named(const QString &name, const QPalette &palette) {
    // suggestion() has no case for pink, so it is answered before the table lookup.
    if (name == QLatin1String("pink")) return Tint::pink();
    if (const auto tint = CachedSuggestion::tintColor(name)) return suggestion(tint, palette);
    return TextStyle::accent(palette);
}

QColor faded(QColor color, qreal opacity) {
    // Replaces the colour's own alpha rather than multiplying it: 0.7 on a half-transparent colour
    // gives 0.7, not 0.35.
    color.setAlphaF(opacity);
    return color;
}

}

namespace {

// A negative radius becomes half the height, so a shape 30 high gets 15 and fully round ends; zero
// leaves square corners.
qreal radiusFor(qreal radius, const QRectF &rect) { return radius < 0 ? rect.height() / 2 : radius; }

}

FilledButton::FilledButton(const QColor &fill, qreal radius, const QColor &textColor, QWidget *parent)
    : QPushButton(parent), m_fill(fill), m_radius(radius), m_text(textColor) {
    setCursor(Qt::PointingHandCursor);
}

QSize FilledButton::sizeHint() const {
    // A button with a layout is sized by its children. Otherwise the text gets 12 more in width
    // and 4 in height: 50 by 16 asks for 62 by 20.
    if (layout()) return layout()->sizeHint();
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 12, metrics.height() + 4);
}

// With a layout of its own, as narrow as that layout goes (an eliding name in it cuts).
QSize FilledButton::minimumSizeHint() const { return layout() ? layout()->minimumSize() : sizeHint(); }

void FilledButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset leaves room for the focus ring, and applies without focus too, so the
    // shape doesn't change size when focus comes.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = radiusFor(m_radius, area);
    // Without a text colour the ring takes the accent colour, while the text below takes the
    // palette's button text colour.
    painter.setPen(hasFocus() ? QPen(m_text.isValid() ? m_text : TextStyle::accent(palette()), 1.5) : Qt::NoPen);
    painter.setBrush(isDown() ? m_fill.darker(115) : m_fill);
    painter.drawRoundedRect(area, radius, radius);
    // A button whose content is child widgets has no text of its own; the children paint
    // themselves over the fill.
    if (!text().isEmpty()) {
        painter.setPen(m_text.isValid() ? m_text : palette().color(QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

FilledPanel::FilledPanel(const QColor &fill, qreal radius, QWidget *parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}

void FilledPanel::setFill(const QColor &fill) {
    m_fill = fill;
    update();
}

void FilledPanel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    // No outline is drawn here, so the fill takes the whole rectangle without an inset.
    const QRectF area(rect());
    const qreal radius = radiusFor(m_radius, area);
    painter.drawRoundedRect(area, radius, radius);
}
