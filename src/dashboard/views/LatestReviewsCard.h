#pragma once

#include "connect/ASCRecords.h"
#include "ui/views/GlassCard.h"

#include <QDateTime>
#include <functional>

class QVBoxLayout;
class SidebarSelectionStore;

// The focus app's three newest reviews, unanswered ones with a "Reply" chip;
// "All →" and the chips open the Reviews tool.
class LatestReviewsCard final : public GlassCard {
    Q_OBJECT
public:
    LatestReviewsCard(SidebarSelectionStore &selection, std::function<QDateTime()> now, QWidget *parent = nullptr);

    // `failed`: the reviews couldn't be read, which the card says in place of
    // an empty list.
    // loading: the reviews are still being read (the empty card says so, not "no reviews").
    void setReviews(const QList<CustomerReview> &reviews, bool appSelected, bool failed = false, bool loading = false);

    // What the card shows, for tests.
    QString emptyText() const;   // empty while rows show
    QStringList rowIDs() const { return m_rowIDs; }
    int replyChipCount() const { return m_replyChips; }
    int dividerCount() const { return m_dividers; }

private:
    QWidget *row(const CustomerReview &review);

    SidebarSelectionStore &m_selection;
    std::function<QDateTime()> m_now;
    QVBoxLayout *m_body;
    QString m_emptyText;
    QStringList m_rowIDs;
    int m_replyChips = 0;
    int m_dividers = 0;
};
