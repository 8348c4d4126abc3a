#include "reviews/ReviewListModel.h"

#include "platform/TextUnits.h"

#include <algorithm>

ReviewListModel::ReviewListModel(const ReviewsModel &reviews, QObject *parent) : QAbstractListModel(parent), m_reviews(reviews) {
    connect(&reviews, &ReviewsModel::reviewsChanged, this, &ReviewListModel::rebuild);
    connect(&reviews, &ReviewsModel::filterChanged, this, &ReviewListModel::rebuild);
    connect(&reviews, &ReviewsModel::reviewsAppended, this, &ReviewListModel::append);
    rebuild();
}

int ReviewListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ReviewListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.title.isEmpty() ? row.bodyPreview : row.title;
    case Qt::AccessibleTextRole:
        return QString::number(row.rating) + QStringLiteral(" stars, ") + row.territory + QStringLiteral(": ") +
               (row.title.isEmpty() ? row.bodyPreview : row.title);
    default: return {};
    }
}

QString ReviewListModel::oneLine(const QString &given, int length) {
    const QString text = TextUnits::withoutTerminalEscapes(given);
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), qsizetype(length) + 1));
    bool pendingSpace = false;
    for (qsizetype i = 0; i < text.size() && out.size() < length; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        const bool direction = (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        if (direction) continue;
        if (c.isSpace() || u == '\t') {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (c.category() == QChar::Other_Control) continue;
        if (pendingSpace) {
            out.append(QLatin1Char(' '));
            pendingSpace = false;
        }
        out.append(c);
    }
    // Never end on half of a surrogate pair.
    if (!out.isEmpty() && out.back().isHighSurrogate()) out.chop(1);
    return out;
}

ReviewListModel::Row ReviewListModel::makeRow(const CustomerReview &review) {
    return Row{review.id, review.rating, oneLine(review.territory, territoryLength), review.response.has_value(),
               oneLine(review.title, titleLength), oneLine(review.body, previewLength),
               oneLine(review.reviewerNickname, titleLength), review.createdDate};
}

void ReviewListModel::rebuild() {
    QList<Row> rows;
    const auto filter = m_reviews.filter();
    for (const auto &review : m_reviews.reviews())
        if (ReviewsModel::keeps(filter, review)) rows.append(makeRow(review));
    // The same reviews in the same order (a reply read back, a response changed): the rows
    // change in place, so the list keeps its place and its selection. A reset would lay the
    // list out anew and leave it scrolled away from the selected review.
    const bool sameReviews = !rows.isEmpty() && rows.size() == m_rows.size() &&
                             std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), [](const Row &a, const Row &b) { return a.id == b.id; });
    if (sameReviews) {
        // Each changed row on its own: a change over many rows lays the whole list out anew.
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i] == m_rows[i]) continue;
            m_rows[i] = std::move(rows[i]);
            Q_EMIT dataChanged(index(i), index(i));
        }
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_rowByID.clear();
    for (int i = 0; i < m_rows.size(); ++i) m_rowByID.insert(m_rows[i].id, i);
    endResetModel();
}

void ReviewListModel::append(qsizetype from) {
    const auto &reviews = m_reviews.reviews();
    const auto filter = m_reviews.filter();
    QList<Row> added;
    for (qsizetype i = std::max<qsizetype>(from, 0); i < reviews.size(); ++i)
        if (ReviewsModel::keeps(filter, reviews[i])) added.append(makeRow(reviews[i]));
    if (added.isEmpty()) return;
    // Rows are inserted, not the model reset: the list keeps its place and its selection.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size() - 1));
    for (auto &row : added) {
        m_rowByID.insert(row.id, int(m_rows.size()));
        m_rows.append(std::move(row));
    }
    endInsertRows();
}
