#pragma once

#include <QObject>

class Defaults;

// The counters of unseen news behind the menu-bar badge: new reviews,
// version state changes and rank changes. Every change of a counter rewrites
// the badge keys UIKeys::menuBarUnreadCount (the sum) and
// UIKeys::menuBarHasUnread (the sum is above 0). One shared instance
// lives for the whole run; the dashboard's live statistics build on it.
class LiveStatsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int rankChangeCount READ rankChangeCount WRITE setRankChangeCount NOTIFY rankChangeCountChanged)
    Q_PROPERTY(int newReviewCount READ newReviewCount WRITE setNewReviewCount NOTIFY newReviewCountChanged)
    Q_PROPERTY(int versionChangeCount READ versionChangeCount WRITE setVersionChangeCount NOTIFY versionChangeCountChanged)
public:
    explicit LiveStatsModel(Defaults *defaults = nullptr, QObject *parent = nullptr);   // nullptr: Defaults::shared()
    static LiveStatsModel &shared();

    int rankChangeCount() const { return m_rankChanges; }
    int newReviewCount() const { return m_newReviews; }
    int versionChangeCount() const { return m_versionChanges; }
    void setRankChangeCount(int count);
    void setNewReviewCount(int count);
    void setVersionChangeCount(int count);
    void addRankChanges(int count) { setRankChangeCount(m_rankChanges + count); }

    // Writes the badge keys from the three counters.
    void syncMenuBarBadge();

Q_SIGNALS:
    void rankChangeCountChanged();
    void newReviewCountChanged();
    void versionChangeCountChanged();

private:
    Defaults &defaults() const;

    Defaults *m_defaults;
    int m_rankChanges = 0;
    int m_newReviews = 0;
    int m_versionChanges = 0;
};
