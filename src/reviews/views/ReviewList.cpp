/*
 * Sets up a list view whose rows are painted by a delegate and may differ in height; all its work
 * is done in the constructor.
 */
#include "reviews/views/ReviewList.h"

#include "reviews/ReviewListModel.h"
#include "reviews/views/ReviewRowDelegate.h"

ReviewList::ReviewList(ReviewListModel &rows, const ReviewsModel &reviews, std::function<QDateTime()> now, QWidget *parent)
    : QListView(parent) {
    setModel(&rows);
    setItemDelegate(new ReviewRowDelegate(rows, reviews, std::move(now), this));
    setFrameShape(QFrame::NoFrame);
    setSpacing(2);
    setUniformItemSizes(false);
    // Rows are laid out 200 at a time with a return to the event loop in between, so a long list
    // does not hold up the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFixedHeight(height);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setAccessibleName(QStringLiteral("Reviews"));
}
