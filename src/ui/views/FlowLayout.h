#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Lines its items up from left to right at their ideal sizes (their size
// hints) and wraps into further rows when the width runs out, for rows of
// chips. One spacing is both the gap between neighbours and between rows.
// Rows start at the left edge, or end at the right one (setRowAlignment), and
// items in a row are aligned at their tops; nothing is centred or shrunk: an
// item wider than the whole width still starts a new row at the left edge and
// sticks out to the right.
class FlowLayout : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 8);
    ~FlowLayout() override;

    // The two passes on plain sizes; both apply the same wrap test, so the
    // size always matches the placement. `width` none means an open width,
    // where every item stays on one row and the width counts one spacing
    // after each item.
    static QSizeF sizeThatFits(std::optional<qreal> width, const QList<QSizeF> &items, qreal spacing);
    static QList<QPointF> placements(const QRectF &bounds, const QList<QSizeF> &items, qreal spacing,
                                     Qt::Alignment rows = Qt::AlignLeft);

    // Qt::AlignLeft (the default) or Qt::AlignRight.
    void setRowAlignment(Qt::Alignment alignment);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    // Removes every item; their widgets are hidden and deleted later.
    void clear();

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    static QSizeF itemSize(const QLayoutItem *item, std::optional<qreal> width);
    QList<QSizeF> itemSizes(std::optional<qreal> width = std::nullopt) const;
    qreal gap() const;

    QList<QLayoutItem *> m_items;
    Qt::Alignment m_rowAlignment = Qt::AlignLeft;
};
