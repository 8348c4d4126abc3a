#pragma once

#include <QDateTime>
#include <QListView>

#include <functional>

class ReviewListModel;
class ReviewsModel;

// The list of the Reviews tool: a list view over ReviewListModel whose rows
// ReviewRowDelegate paints (no widget per row), `height` high, scrolling by
// pixel, without a selection of its own (the screen model's selected review
// is the tinted row). The screen and the scrolling benchmark build it alike.
class ReviewList final : public QListView {
    Q_OBJECT
public:
    static constexpr int height = 580;

    ReviewList(ReviewListModel &rows, const ReviewsModel &reviews, std::function<QDateTime()> now, QWidget *parent = nullptr);
};
