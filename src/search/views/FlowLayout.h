#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Lines its items up from left to right at their ideal sizes (their size
// hints) and wraps into further rows when the width runs out. One spacing
// serves as the gap between neighbours and between rows. Rows start at the
// left edge, items in a row are aligned at their tops, nothing is centred or
// shrunk: an item wider than the whole width moves to a row of its own and
// sticks out to the right.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    // The two passes on plain sizes. `width` none means an open width.
    static QSizeF sizeThatFits(std::optional<qreal> width, const QList<QSizeF> &items, qreal spacing);
    static QList<QPointF> placements(const QRectF &bounds, const QList<QSizeF> &items, qreal spacing);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    // Removes and deletes every item and its widget.
    void clear();

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> itemSizes() const;
    qreal gap() const;

    QList<QLayoutItem *> m_items;
};
