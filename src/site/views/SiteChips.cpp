/*
 * Paints two kinds of custom button by hand: a wide chip with a check mark or empty circle beside
 * elided text, and a tile with a symbol centred over its name. Both take their colours from the
 * widget's palette at each paint and share one helper for the focus ring. A chip gets its
 * selection in the constructor and has no setter for it, so a changed selection takes a new chip.
 * A tile is changed in place through its mark, which schedules a repaint.
 */
#include "site/views/SiteChips.h"

#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int chipWidth = 240;

void paintFocus(QPainter &painter, const QWidget &widget, const QRectF &rect, qreal radius) {
    if (!widget.hasFocus()) return;
    painter.setPen(QPen(TextStyle::accent(widget.palette()), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}
}

SiteChip::SiteChip(const QString &label, const QString &detail, bool selected, QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_detail(detail), m_selected(selected) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setToolTip(label);
    setFixedSize(sizeHint());
}

// The 16 is the 8 pixel margin above and below that paintEvent cuts off, so the two must change
// together. With line heights of 18 and 14, a chip is 34 high without a detail and 48 with one.
QSize SiteChip::sizeHint() const {
    const int lines = m_detail.isEmpty() ? 1 : 2;
    const int height = 16 + TextStyle::lineHeight(TextStyle::callout()) + (lines == 2 ? TextStyle::lineHeight(TextStyle::caption()) : 0);
    return {chipWidth, qMax(34, height)};
}

void SiteChip::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    QColor fill = m_selected ? TextStyle::accent(palette()) : TextStyle::secondary(palette());
    fill.setAlphaF(m_selected ? 0.12 : 0.08);
    QPainterPath path;
    path.addRoundedRect(frame, 8, 8);
    painter.fillPath(path, fill);
    paintFocus(painter, *this, frame, 8);

    const QRect inner = rect().adjusted(8, 8, -8, -8);
    const QString symbol = m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    const QColor tint = m_selected ? TextStyle::accent(palette()) : TextStyle::secondary(palette());
    SymbolIcon::icon(symbol, tint).paint(&painter, QRect(inner.left(), inner.center().y() - 8, 16, 16));
    // The 16 pixel symbol plus a gap of 8.
    const int x = inner.left() + 24;
    const int width = inner.right() - x;
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(TextStyle::callout());
    const QFontMetrics metrics(painter.font());
    if (m_detail.isEmpty()) {
        painter.drawText(QRect(x, inner.top(), width, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_label, Qt::ElideRight, width));
        return;
    }
    const int labelHeight = TextStyle::lineHeight(painter.font());
    painter.drawText(QRect(x, inner.top(), width, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(m_label, Qt::ElideRight, width));
    painter.setFont(TextStyle::caption());
    painter.setPen(TextStyle::secondary(palette()));
    const QFontMetrics captionMetrics(painter.font());
    painter.drawText(QRect(x, inner.top() + labelHeight, width, TextStyle::lineHeight(painter.font())), Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(m_detail, Qt::ElideRight, width));
}

ThemeTile::ThemeTile(const QString &symbol, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol) {
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(80);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Setting the same mark again costs no repaint, so a refresh may call this for each tile whether
// or not the theme changed.
void ThemeTile::setMarked(bool marked) {
    if (m_marked == marked) return;
    m_marked = marked;
    update();
}

void ThemeTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = TextStyle::accent(palette());
    QColor fill = m_marked ? accent : TextStyle::secondary(palette());
    fill.setAlphaF(m_marked ? 0.18 : 0.08);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(frame, 12, 12);
    painter.fillPath(path, fill);
    // The accent outline of a marked tile is drawn in place of the focus ring, which uses the same
    // colour.
    if (m_marked) {
        painter.setPen(QPen(accent, 2));
        painter.drawPath(path);
    } else {
        paintFocus(painter, *this, frame, 12);
    }
    const int iconSide = 24;
    const QFontMetrics metrics(TextStyle::callout());
    // Symbol, gap and text are centred as one block: in a tile 80 high with a 16 high font, the
    // block is 24 + 6 + 16 = 46 and starts at 17.
    const int total = iconSide + 6 + metrics.height();
    const int top = (height() - total) / 2;
    SymbolIcon::icon(m_symbol, palette().color(QPalette::Text)).paint(&painter, QRect((width() - iconSide) / 2, top, iconSide, iconSide));
    auto font = TextStyle::callout();
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(0, top + iconSide + 6, width(), metrics.height() + 2), Qt::AlignHCenter | Qt::AlignVCenter, text());
}
