#pragma once

#include "reviews/ReviewsModel.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>

// The rows of the review list: the reviews the current filter keeps, in
// order, each with its texts prepared once for drawing (a one-line title and
// a body preview of bounded length, control characters gone), so that a long
// list and a huge review cost nothing per paint. Follows the screen model.
class ReviewListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReviewListModel)
public:
    struct Row {
        QString id;
        qint64 rating = 0;
        QString territory;
        bool hasResponse = false;
        QString title;          // one line, empty when the review has none
        QString bodyPreview;    // one paragraph, at most previewLength characters
        QString nickname;
        QDateTime createdDate;
        bool operator==(const Row &) const = default;
    };
    static constexpr int titleLength = 200;
    static constexpr int previewLength = 400;
    static constexpr int territoryLength = 8;

    explicit ReviewListModel(const ReviewsModel &reviews, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const Row &row(int index) const { return m_rows.at(index); }
    // The row of a review, or -1 when the filter hides it.
    int rowOf(const QString &id) const { return m_rowByID.value(id, -1); }

    // Outside text as one line: line breaks and tabs become spaces, other
    // control characters and the explicit direction controls go, runs of
    // white space shrink to one, and it is cut to `length` characters.
    static QString oneLine(const QString &text, int length);

private:
    static Row makeRow(const CustomerReview &review);
    void rebuild();
    void append(qsizetype from);

    const ReviewsModel &m_reviews;
    QList<Row> m_rows;
    QHash<QString, int> m_rowByID;
};
