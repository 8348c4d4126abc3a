#include "ui/LiveStatsModel.h"

#include "platform/Defaults.h"
#include "ui/UIKeys.h"

LiveStatsModel::LiveStatsModel(Defaults *defaults, QObject *parent) : QObject(parent), m_defaults(defaults) {}

LiveStatsModel &LiveStatsModel::shared() {
    static LiveStatsModel instance;
    return instance;
}

Defaults &LiveStatsModel::defaults() const { return m_defaults ? *m_defaults : Defaults::shared(); }

void LiveStatsModel::setRankChangeCount(int count) {
    if (count == m_rankChanges) return;
    m_rankChanges = count;
    syncMenuBarBadge();
    Q_EMIT rankChangeCountChanged();
}

void LiveStatsModel::setNewReviewCount(int count) {
    if (count == m_newReviews) return;
    m_newReviews = count;
    syncMenuBarBadge();
    Q_EMIT newReviewCountChanged();
}

void LiveStatsModel::setVersionChangeCount(int count) {
    if (count == m_versionChanges) return;
    m_versionChanges = count;
    syncMenuBarBadge();
    Q_EMIT versionChangeCountChanged();
}

void LiveStatsModel::syncMenuBarBadge() {
    const int unread = m_newReviews + m_versionChanges + m_rankChanges;
    defaults().setValue(UIKeys::menuBarUnreadCount, unread);
    defaults().setValue(UIKeys::menuBarHasUnread, unread > 0);
}
