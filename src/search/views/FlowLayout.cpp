/*
 * Computes a wrapping row layout in two passes that share one rule for when a row ends.
 * sizeThatFits measures how much room the items take, which answers heightForWidth and sizeHint;
 * placements yields the top left point of each item, which setGeometry applies. The two must wrap
 * alike, or the items would not fit the height that was asked for.
 */
#include "search/views/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <limits>

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// Deletes the layout items but not their widgets, which belong to their parent widget. clear is
// the one that removes both.
FlowLayout::~FlowLayout() {
    while (auto *item = takeAt(0)) delete item;
}

QSizeF FlowLayout::sizeThatFits(std::optional<qreal> width, const QList<QSizeF> &items, qreal spacing) {
    const qreal maxWidth = width ? *width : std::numeric_limits<qreal>::infinity();
    qreal x = 0, y = 0, rowHeight = 0;
    for (const auto &item : items) {
        // With a width of 100, a spacing of 8 and three items of 40 by 20, the second ends at 88
        // and fits; the third would end at 136, so it opens a row at y 28 and the total height is
        // 48.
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

QList<QPointF> FlowLayout::placements(const QRectF &bounds, const QList<QSizeF> &items, qreal spacing) {
    QList<QPointF> points;
    points.reserve(items.size());
    qreal x = bounds.left(), y = bounds.top(), rowHeight = 0;
    const qreal right = bounds.left() + bounds.width();
    for (const auto &item : items) {
        if (x + item.width() > right) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        points.append({x, y});
        x += item.width() + spacing;
        rowHeight = std::max(rowHeight, item.height());
    }
    return points;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }
QLayoutItem *FlowLayout::itemAt(int index) const { return index >= 0 && index < m_items.size() ? m_items[index] : nullptr; }
// Returning null past the end is what stops the loops in the destructor and in clear.
QLayoutItem *FlowLayout::takeAt(int index) { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
int FlowLayout::count() const { return static_cast<int>(m_items.size()); }

void FlowLayout::clear() {
    while (auto *item = takeAt(0)) {
        // deleteLater keeps a widget alive until control is back in the event loop, in case one of
        // its own signals led here.
        if (auto *widget = item->widget()) widget->deleteLater();
        delete item;
    }
    invalidate();
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }
bool FlowLayout::hasHeightForWidth() const { return true; }

// A negative spacing would make neighbours overlap, so it counts as 0.
qreal FlowLayout::gap() const { return std::max(0, spacing()); }

QList<QSizeF> FlowLayout::itemSizes() const {
    QList<QSizeF> sizes;
    for (auto *item : m_items) {
        // Items of hidden widgets are empty and take neither room nor a gap. setGeometry skips the
        // same ones; the two tests have to stay alike.
        if (item->isEmpty()) continue;
        sizes.append(QSizeF(item->sizeHint()));
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const {
    const auto margins = contentsMargins();
    const qreal inner = width - margins.left() - margins.right();
    return qCeil(sizeThatFits(inner, itemSizes(), gap()).height()) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
    const auto margins = contentsMargins();
    const auto open = sizeThatFits(std::nullopt, itemSizes(), gap());
    return QSize(qCeil(open.width()), qCeil(open.height())) + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const {
    // Never narrower than the widest item, so a chip is not cut off by its container.
    QSize size(0, 0);
    for (const auto &item : itemSizes()) size = size.expandedTo(item.toSize());
    const auto margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    const QRectF bounds = rect.marginsRemoved(contentsMargins());
    QList<QLayoutItem *> visible;
    QList<QSizeF> sizes;
    for (auto *item : m_items) {
        if (item->isEmpty()) continue;
        visible.append(item);
        sizes.append(QSizeF(item->sizeHint()));
    }
    const auto points = placements(bounds, sizes, gap());
    // Points, sizes and visible items share one index, because all three leave out the same items.
    for (qsizetype i = 0; i < visible.size(); ++i) {
        visible[i]->setGeometry(QRect(points[i].toPoint(), sizes[i].toSize()));
    }
}
