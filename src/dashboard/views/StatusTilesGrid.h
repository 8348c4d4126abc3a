#pragma once

#include "dashboard/StatusTiles.h"

#include <QWidget>

class ElidingLabel;
class QLabel;
class QPushButton;
class SidebarSelectionStore;

// The four status tiles in columns that adapt to the width: as many as fit at
// 220 to 320 points each, 14 apart, the row centred; a narrow window wraps
// them onto more rows.
class StatusTilesGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr int minColumn = 220;
    static constexpr int maxColumn = 320;
    static constexpr int gap = 14;

    explicit StatusTilesGrid(SidebarSelectionStore &selection, QWidget *parent = nullptr);

    void setTiles(const QList<StatusTiles::Tile> &tiles);
    const QList<StatusTiles::Tile> &tiles() const { return m_tiles; }
    int columnCount() const { return m_columns; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct TileWidgets {
        QPushButton *button;
        QLabel *symbol;
        QLabel *title;
        ElidingLabel *value;
        ElidingLabel *subtitle;
    };
    static int columnsFor(int width);
    int rowHeight() const;
    void place();

    SidebarSelectionStore &m_selection;
    QList<StatusTiles::Tile> m_tiles;
    QList<TileWidgets> m_widgets;
    int m_columns = 1;
};
