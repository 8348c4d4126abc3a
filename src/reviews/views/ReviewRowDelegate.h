#pragma once

#include <QDateTime>
#include <QStyledItemDelegate>

#include <functional>

class ReviewListModel;
class ReviewsModel;

// Draws one row of the review list from the list model's prepared texts:
// stars, territory capsule and the green reply arrow when answered; the title
// on one line; the body in at most two lines; nickname, "·" and how long ago.
// The row of the selected review is tinted with the accent colour. Every
// piece of outside text is drawn on its own, as plain text, so a direction
// override in one never moves another.
class ReviewRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    ReviewRowDelegate(const ReviewListModel &rows, const ReviewsModel &reviews, std::function<QDateTime()> now,
                      QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int padding = 10;
    static constexpr int lineSpacing = 4;

private:
    const ReviewListModel &m_rows;
    const ReviewsModel &m_reviews;
    std::function<QDateTime()> m_now;
};
