/*
 * Wraps items into rows by first reducing each layout item to a plain size in itemSize(), then
 * running a static pass over the sizes. heightForWidth() and sizeHint() use sizeThatFits() for the
 * total, and setGeometry() uses placements() for the positions, so a change to the wrapping in one
 * pass has to be made in the other. The layout owns what is in m_items until takeAt() hands it
 * out.
 */
#include "ui/views/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (auto *item = takeAt(0)) delete item;
}

QSizeF FlowLayout::sizeThatFits(std::optional<qreal> width, const QList<QSizeF> &items, qreal spacing) {
    const qreal maxWidth = width.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0, y = 0, rowHeight = 0;
    for (const auto &item : items) {
        // At width 100 and spacing 8, items 40, 40 and 30 wide start at 0, 48 and 96; 96 + 30
        // passes 100, so the third wraps. With heights of 20 the total is 20 + 8 + 20 = 48.
        if (x + item.width() > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        x += item.width() + spacing;
        rowHeight = std::max(rowHeight, item.height());
    }
    return {width ? maxWidth : x, y + rowHeight};
}

QList<QPointF> FlowLayout::placements(const QRectF &bounds, const QList<QSizeF> &items, qreal spacing, Qt::Alignment rows) {
    QList<QPointF> points;
    qsizetype rowStart = 0;
    // Moves the row that ends before item `end` to the right edge.
    const auto alignRow = [&](qsizetype end) {
        // The row is empty when there are no items or the very first is too wide; end - 1 would
        // then index before the list.
        if (!(rows & Qt::AlignRight) || end == rowStart) return;
        // A row ending at 88 within a right edge of 100 moves by 12. The floor of 0 keeps an
        // overlong item at the left edge.
        const qreal shift = std::max<qreal>(0, bounds.right() - (points[end - 1].x() + items[end - 1].width()));
        for (qsizetype i = rowStart; i < end; ++i) points[i].rx() += shift;
    };
    qreal x = bounds.left(), y = bounds.top(), rowHeight = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto &item = items[i];
        if (x + item.width() > bounds.right()) {
            alignRow(i);
            rowStart = i;
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        points.append({x, y});
        x += item.width() + spacing;
        rowHeight = std::max(rowHeight, item.height());
    }
    alignRow(items.size());
    return points;
}

void FlowLayout::setRowAlignment(Qt::Alignment alignment) {
    m_rowAlignment = alignment;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }
// value() gives null past the end, which is how QLayout's callers know to stop.
QLayoutItem *FlowLayout::itemAt(int index) const { return m_items.value(index); }
// The caller owns the returned item and must delete it, as clear() and the destructor do.
QLayoutItem *FlowLayout::takeAt(int index) { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
int FlowLayout::count() const { return static_cast<int>(m_items.size()); }

void FlowLayout::clear() {
    // Widgets go later, so a chip may clear the row it sits in from its own click.
    while (auto *item = takeAt(0)) {
        // Spacers and nested layouts have no widget. Deleting a widget's item leaves the widget
        // itself alive, hence the separate deleteLater().
        if (auto *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }
bool FlowLayout::hasHeightForWidth() const { return true; }

// spacing() can be negative when none is set, which would make neighbours overlap.
qreal FlowLayout::gap() const { return std::max(0, spacing()); }

// An item wider than the row (a chip of a long name) gets the row's width,
// down to its own minimum: it elides rather than widening the page.
QSizeF FlowLayout::itemSize(const QLayoutItem *item, std::optional<qreal> width) {
    QSizeF size(item->sizeHint());
    if (width && size.width() > *width) {
        // With a hint of 300 and room for 200, a minimum of 60 gives 200, while a minimum of 240
        // gives 240 and sticks out.
        size.setWidth(std::max<qreal>(*width, item->minimumSize().width()));
        // A narrowed item may need more lines, so its hinted height no longer holds.
        if (item->hasHeightForWidth()) size.setHeight(item->heightForWidth(int(size.width())));
    }
    return size;
}

QList<QSizeF> FlowLayout::itemSizes(std::optional<qreal> width) const {
    QList<QSizeF> sizes;
    for (auto *item : m_items) {
        // Hidden widgets make their item empty, so they take neither room nor a gap.
        if (!item->isEmpty()) sizes.append(itemSize(item, width));
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const {
    const auto margins = contentsMargins();
    const qreal room = qreal(width - margins.left() - margins.right());
    const auto size = sizeThatFits(room, itemSizes(room), gap());
    return static_cast<int>(std::ceil(size.height())) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
    const auto margins = contentsMargins();
    // With an open width, items 40 and 30 wide at spacing 8 give 40 + 8 + 30 + 8 = 86.
    const auto size = sizeThatFits(std::nullopt, itemSizes(), gap());
    return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))).grownBy(margins);
}

QSize FlowLayout::minimumSize() const {
    // As narrow as the widest item's minimum; the height at a given width comes from heightForWidth.
    QSizeF largest;
    // The smaller of hint and minimum counts, since itemSize() keeps to the hint wherever that
    // fits.
    for (auto *item : m_items)
        if (!item->isEmpty()) largest = largest.expandedTo(QSizeF(std::min(item->sizeHint().width(), item->minimumSize().width()), item->sizeHint().height()));
    return QSize(static_cast<int>(std::ceil(largest.width())), static_cast<int>(std::ceil(largest.height()))).grownBy(contentsMargins());
}

void FlowLayout::setGeometry(const QRect &rect) {
    // The base class stores the rectangle that contentsRect() reads next, so it goes first.
    QLayout::setGeometry(rect);
    const auto area = QRectF(contentsRect());
    // Kept in step with sizes, so that index i means the same item in visible, sizes and points
    // although empty items are skipped.
    QList<QLayoutItem *> visible;
    QList<QSizeF> sizes;
    for (auto *item : m_items) {
        if (item->isEmpty()) continue;
        visible.append(item);
        sizes.append(itemSize(item, area.width()));
    }
    const auto points = placements(area, sizes, gap(), m_rowAlignment);
    for (qsizetype i = 0; i < visible.size(); ++i) visible[i]->setGeometry(QRect(points[i].toPoint(), sizes[i].toSize()));
}
