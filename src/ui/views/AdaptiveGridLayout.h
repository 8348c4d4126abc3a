#pragma once

#include <QLayout>
#include <QList>

// A grid of as many columns as fit, each between a minimum and a maximum
// width, with fixed gaps; the grid is centred when its columns reach their
// maximum. Items keep their height for the column width.
class AdaptiveGridLayout : public QLayout {
    Q_OBJECT
public:
    AdaptiveGridLayout(int minimumColumn, int maximumColumn, int spacing, QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    // (columns, column width) for an available width.
    std::pair<int, int> columnsFor(int width) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    int m_minimum;
    int m_maximum;
    QList<QLayoutItem *> m_items;
};
