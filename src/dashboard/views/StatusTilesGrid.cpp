/*
 * Builds four tile buttons once, then only refills and repositions them. setTiles() stores the
 * list, writes each entry into the button at the same index, hides the buttons left over and calls
 * place(). place() also runs on every resize and sets the geometries by hand, since no layout
 * manages the buttons. heightForWidth() shares its column and gap arithmetic, so the height
 * reported to a parent layout matches the rows drawn. A click passes the tile's tool to the
 * SidebarSelectionStore.
 */
#include "dashboard/views/StatusTilesGrid.h"

#include "analytics/views/AnalyticsWidgets.h"
#include "dashboard/views/DashboardColors.h"
#include "ui/views/ElidingLabel.h"
#include "ui/views/PlainLabel.h"
#include "ui/SidebarSelectionStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/GlassCard.h"
#include "ui/views/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace W = AnalyticsWidgets;

namespace {

// A tile: the whole card is the button.
class TileButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The base class's painting is not called, so the focus ring has to be drawn here. It is inset
    // by 1 with radius 15, which keeps it parallel to the card's 16-point corner.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        GlassCard::paintGlass(painter, QRectF(rect()), 16, palette());
        if (hasFocus()) {
            painter.setPen(QPen(TextStyle::accent(palette()), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 15, 15);
        }
    }
};

}

StatusTilesGrid::StatusTilesGrid(SidebarSelectionStore &selection, QWidget *parent) : QWidget(parent), m_selection(selection) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    for (int i = 0; i < 4; ++i) {
        auto *button = new TileButton(this);
        button->setCursor(Qt::PointingHandCursor);
        auto *column = new QVBoxLayout(button);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(6);
        QFont titleFont = TextStyle::caption();
        titleFont.setWeight(QFont::Bold);
        titleFont.setPointSizeF(titleFont.pointSizeF() * 0.9);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(4);
        auto *symbol = new QLabel(button);
        const int size = QFontMetrics(titleFont).height();
        symbol->setFixedSize(size, size);
        auto *title = W::text(QString(), titleFont, button);
        titleRow->addWidget(symbol);
        titleRow->addWidget(title, 1);
        column->addLayout(titleRow);
        QFont valueFont = W::monospaceDigits(TextStyle::title2());
        valueFont.setWeight(QFont::Bold);
        // A figure, or a version string as App Store Connect serves it: cut with "…", whole in the tile's tooltip.
        auto *value = PlainLabel::eliding(QString(), valueFont, button);
        // Two lines at most, the second cut with "…" (a version string may be a long run).
        auto *subtitle = PlainLabel::eliding(QString(), TextStyle::caption(), button);
        TextStyle::makeSecondary(subtitle);
        subtitle->setMaximumLines(2);
        // The labels cover most of the button; letting the mouse through makes a press on them
        // reach it. The symbol and title already sit in titleRow, so only the other two join the
        // column.
        for (QLabel *label : std::initializer_list<QLabel *>{symbol, title, value, subtitle}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            if (label != symbol && label != title) column->addWidget(label);
        }
        column->addStretch(1);
        // The tool is looked up at click time, so a later setTiles() needs no new connection. The
        // bounds check covers a list shorter than the four buttons.
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (i < m_tiles.size()) m_selection.setSelection(m_tiles[i].tool);
        });
        m_widgets.append({button, symbol, title, value, subtitle});
    }
}

void StatusTilesGrid::setTiles(const QList<StatusTiles::Tile> &tiles) {
    m_tiles = tiles;
    for (qsizetype i = 0; i < m_widgets.size(); ++i) {
        const TileWidgets &widgets = m_widgets[i];
        widgets.button->setVisible(i < tiles.size());
        if (i >= tiles.size()) continue;
        const auto &tile = tiles[i];
        const QColor tint = DashboardColors::tile(tile.tint);
        const int size = widgets.symbol->width();
        widgets.symbol->setPixmap(SymbolIcon::icon(tile.symbol, tint).pixmap(size, size));
        widgets.title->setText(tile.title);
        TextStyle::setForeground(widgets.title, tint);
        widgets.value->setFullText(tile.value);
        widgets.subtitle->setFullText(tile.subtitle);
        // The button has no text of its own, so a screen reader gets the title and value from
        // here.
        widgets.button->setAccessibleName(tile.title + QLatin1Char(' ') + tile.value);
    }
    // New texts can change the row height without any resize, so the tiles are laid out again.
    place();
}

// Adding one gap to the width lets each column count as 234. For example, 688 gives 702 / 234 = 3
// columns, while 687 gives 2. Very small widths still give 1.
int StatusTilesGrid::columnsFor(int width) { return std::clamp((width + gap) / (minColumn + gap), 1, 4); }

int StatusTilesGrid::rowHeight() const {
    int height = 0;
    for (const auto &widgets : m_widgets) height = std::max(height, widgets.button->layout()->sizeHint().height());
    return height;
}

int StatusTilesGrid::heightForWidth(int width) const {
    const int columns = columnsFor(width);
    // Rounds up: 4 tiles in 3 columns give (4 + 2) / 3 = 2 rows. An empty list still reserves one
    // row.
    const int rows = int((std::max<qsizetype>(m_tiles.size(), 1) + columns - 1) / columns);
    return rows * rowHeight() + (rows - 1) * gap;
}

QSize StatusTilesGrid::sizeHint() const { return QSize(4 * maxColumn + 3 * gap, heightForWidth(4 * maxColumn + 3 * gap)); }
QSize StatusTilesGrid::minimumSizeHint() const { return QSize(minColumn, heightForWidth(minColumn)); }

void StatusTilesGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void StatusTilesGrid::place() {
    const int columns = columnsFor(width());
    if (columns != m_columns) {
        m_columns = columns;
        updateGeometry();   // the height follows the number of rows
    }
    // The lower bound drops to the widget's own width when that is under 220, so a single column
    // never overflows. At 700 wide, 3 columns get (700 - 28) / 3 = 224 each.
    const int column = std::clamp((width() - (columns - 1) * gap) / columns, std::min(minColumn, width()), maxColumn);
    const int used = columns * column + (columns - 1) * gap;
    const int left = std::max(0, (width() - used) / 2);
    const int height = rowHeight();
    for (qsizetype i = 0; i < m_widgets.size(); ++i) {
        const int row = int(i) / columns;
        const int col = int(i) % columns;
        m_widgets[i].button->setGeometry(left + col * (column + gap), row * (height + gap), column, height);
    }
    if (minimumHeight() != heightForWidth(width())) setMinimumHeight(heightForWidth(width()));
}
