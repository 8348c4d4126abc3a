/*
 * Lays items out in columns of equal width, row by row from the top left. columnsFor() turns a
 * width into columns, and arrange() walks the items with that result, either to measure
 * (heightForWidth) or to place them (setGeometry), so both come to the same height.
 */
#include "ui/views/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumn, int maximumColumn, int spacing, QWidget *parent)
    : QLayout(parent), m_minimum(minimumColumn), m_maximum(maximumColumn) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

// The layout owns its items; takeAt() gives null once the list is empty, which ends the loop.
AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (auto *item = takeAt(0)) delete item;
}

void AdaptiveGridLayout::addItem(QLayoutItem *item) { m_items.append(item); }
QLayoutItem *AdaptiveGridLayout::itemAt(int index) const { return m_items.value(index); }
QLayoutItem *AdaptiveGridLayout::takeAt(int index) { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
int AdaptiveGridLayout::count() const { return static_cast<int>(m_items.size()); }

// n columns need n - 1 gaps, so one gap is added to the width before dividing. With minimum 200,
// maximum 300 and gap 10, a width of 650 gives 660 / 210 = 3 columns of 210, 400 gives one column
// capped at 300, and 150 gives one of 150. The minimum plus the gap must be above zero.
std::pair<int, int> AdaptiveGridLayout::columnsFor(int width) const {
    const int gap = std::max(0, spacing());
    const int columns = std::max(1, (width + gap) / (m_minimum + gap));
    const int columnWidth = std::clamp((width - gap * (columns - 1)) / columns, std::min(m_minimum, width), m_maximum);
    return {columns, columnWidth};
}

int AdaptiveGridLayout::arrange(const QRect &rect, bool apply) const {
    const auto area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    const auto [columns, columnWidth] = columnsFor(area.width());
    const int used = columns * columnWidth + gap * (columns - 1);
    const int left = area.left() + std::max(0, (area.width() - used) / 2);
    int y = area.top();
    int rowHeight = 0;
    int column = 0;
    for (auto *item : m_items) {
        if (item->isEmpty()) continue;
        const int height = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
        if (apply) item->setGeometry(QRect(left + column * (columnWidth + gap), y, columnWidth, height));
        rowHeight = std::max(rowHeight, height);
        if (++column == columns) {
            column = 0;
            y += rowHeight + gap;
            rowHeight = 0;
        }
    }
    // A full last row has already added the gap below it, which is taken back here; a partly
    // filled one still has to add its height.
    if (column == 0 && y > area.top()) y -= gap;
    else y += rowHeight;
    const auto margins = contentsMargins();
    return y - area.top() + margins.top() + margins.bottom();
}

int AdaptiveGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize AdaptiveGridLayout::sizeHint() const {
    const int width = m_maximum * 2 + spacing();
    return {width, heightForWidth(width)};
}

QSize AdaptiveGridLayout::minimumSize() const { return {m_minimum, 0}; }

void AdaptiveGridLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}
