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

    // What the card says in place of rows that aren't there.
    struct Absence {
        bool failed = false;   // the reviews couldn't be read: `reason` says why, with Retry
        QString reason;
        bool loading = false;  // still being read: `reason` says what it waits for ("Loading…" when empty)
        bool waits = false;    // failed for a wait App Store Connect asked for that isn't over: no Retry until it ends
        bool appsFailed = false;   // failed because the app list did: the headline names the apps, as the tiles do
        // The reviews given come from an earlier read than the latest refresh, which couldn't read them:
        // when they were read and why the latest read failed ("As of 18:05. Couldn't load apps: …"),
        // said above them (or in place of "No reviews" when there are none).
        QString kept;
    };
    void setReviews(const QList<CustomerReview> &reviews, bool appSelected, const Absence &absence);
    void setReviews(const QList<CustomerReview> &reviews, bool appSelected) { setReviews(reviews, appSelected, Absence()); }

    // What the card shows, for tests.
    QString emptyText() const;   // empty while rows show
    QString reasonText() const;  // the failure's reason (or what rows of an earlier read say), empty without one
    bool showsRetry() const;
    void pressRetry();
    QStringList rowIDs() const { return m_rowIDs; }
    int replyChipCount() const { return m_replyChips; }
    int dividerCount() const { return m_dividers; }

Q_SIGNALS:
    // Retry on the card that couldn't read the reviews.
    void retryRequested();

private:
    QWidget *row(const CustomerReview &review);

    SidebarSelectionStore &m_selection;
    std::function<QDateTime()> m_now;
    QVBoxLayout *m_body;
    QString m_emptyText;
    QString m_reasonText;
    bool m_showsRetry = false;
    QStringList m_rowIDs;
    int m_replyChips = 0;
    int m_dividers = 0;
};
