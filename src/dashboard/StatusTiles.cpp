#include "dashboard/StatusTiles.h"

#include "dashboard/LiveNotifications.h"
#include "platform/CountText.h"
#include "platform/RelativeDate.h"

#include <QHash>

namespace StatusTiles {

namespace {

// A list that couldn't be read is no quiet account: the tile says so.
Tile failedTile(const char *title, const char *symbol, const char *subtitle, SidebarItem tool) {
    return {QString::fromUtf8(title), QString::fromUtf8(symbol), QStringLiteral("—"), QString::fromUtf8(subtitle), Tint::orange, tool};
}

// Lists not read yet are unknown: the tile waits for them.
Tile loadingTile(const char *title, const char *symbol, SidebarItem tool) {
    return {QString::fromUtf8(title), QString::fromUtf8(symbol), QStringLiteral("—"), QStringLiteral("Loading…"), Tint::blue, tool};
}

Tile submissionsTile(const DashboardModel &model, const QDateTime &now, std::optional<AppsChecked> partly) {
    if (!model.detailsKnown()) return loadingTile("SUBMISSIONS", "checkmark.seal.fill", SidebarItem::submissions);
    if (model.versionsFailed())
        return failedTile("SUBMISSIONS", "checkmark.seal.fill", model.appsError() ? "Couldn't load apps" : "Couldn't load versions",
                          SidebarItem::submissions);
    const int inReview = model.inReviewCount();
    const int waiting = model.waitingForReviewCount();
    const int rejected = model.rejectedCount();
    QString value = QStringLiteral("All clear");
    if (inReview >= 1) value = QStringLiteral("%1 in review").arg(CountText::of(inReview));
    else if (waiting >= 1) value = QStringLiteral("%1 waiting").arg(CountText::of(waiting));
    else if (rejected >= 1) value = QStringLiteral("%1 rejected").arg(CountText::of(rejected));

    // Versions from an earlier read than the latest refresh say when they were read, in place of their age.
    const auto asOf = model.versionsAsOf();
    QString subtitle = asOf ? QStringLiteral("No active versions ") + model.asOfText(*asOf) : QStringLiteral("No active versions");
    if (const auto active = model.activeVersion()) {
        const QString when = asOf                  ? model.asOfText(*asOf)
                             : active->createdDate ? RelativeDate::phrase(*active->createdDate, now)
                                                   : QStringLiteral("—");
        subtitle = QStringLiteral("v%1 · %2 · %3").arg(active->versionString, LiveNotifications::displayState(active->state), when);
    }
    // Rejections colour the tile first, although the value names reviews first.
    Tint tint = rejected >= 1 ? Tint::red : inReview >= 1 ? Tint::blue : waiting >= 1 ? Tint::orange : Tint::green;
    // Nothing found in an earlier read is no all-clear now.
    if (asOf && inReview < 1 && waiting < 1 && rejected < 1) {
        value = QStringLiteral("Not checked");
        tint = Tint::orange;
    }
    // Nothing found is no all-clear while some apps weren't checked.
    if (partly && inReview < 1 && waiting < 1 && rejected < 1) {
        value = partly->pending ? QStringLiteral("Checking…")
                : partly->total ? QStringLiteral("%1 of %2 checked").arg(CountText::of(partly->checked), CountText::of(*partly->total))
                                : QStringLiteral("Not checked");
        tint = partly->pending ? Tint::blue : Tint::orange;
    }
    return {QStringLiteral("SUBMISSIONS"), QStringLiteral("checkmark.seal.fill"), value, subtitle, tint, SidebarItem::submissions};
}

Tile reviewsTile(const DashboardModel &model) {
    if (!model.detailsKnown()) return loadingTile("REVIEWS", "bubble.left.and.bubble.right.fill", SidebarItem::reviews);
    if (model.reviewsFailed())
        return failedTile("REVIEWS", "bubble.left.and.bubble.right.fill", model.appsError() ? "Couldn't load apps" : "Couldn't load reviews",
                          SidebarItem::reviews);
    const auto recent = model.recentReviews();
    const auto unreplied = model.reviewsNeedingReply();
    QString subtitle = recent.isEmpty() ? QStringLiteral("Quiet week")
                                        : QStringLiteral("avg %1★, %2 unreplied")
                                              .arg(CountText::decimal(model.averageRecentRating(), 1), CountText::of(unreplied.size()));
    QString value = QStringLiteral("%1 new").arg(CountText::of(recent.size()));
    if (model.weekCut()) {
        // The week holds more than was read: the figures are the newest reviews', and say so.
        value = QStringLiteral("%1+ new").arg(CountText::of(recent.size()));
        subtitle = QStringLiteral("Newest %1: ").arg(CountText::of(recent.size())) + subtitle;
    }
    const Tint tint = unreplied.isEmpty() ? Tint::green : Tint::blue;
    // Reviews from an earlier read than the latest refresh say when they were read; a week
    // without any then is no quiet week, only none as far as that read went. The words carry
    // the age; the tint stays the one the reviews themselves give.
    if (const auto asOf = model.reviewsAsOf()) {
        const QString when = model.asOfText(*asOf);
        subtitle = recent.isEmpty() ? QStringLiteral("None ") + when : subtitle + QStringLiteral(" · ") + when;
    }
    return {QStringLiteral("REVIEWS"), QStringLiteral("bubble.left.and.bubble.right.fill"), value, subtitle, tint, SidebarItem::reviews};
}

}

KeywordMovement keywordMovement(const QList<SavedKeyword> &keywords, const QList<KeywordRankSnapshot> &snapshots) {
    // The two newest snapshots of each term and storefront; on equal times the
    // one listed first counts as newer.
    struct Newest {
        const KeywordRankSnapshot *first = nullptr;
        const KeywordRankSnapshot *second = nullptr;
    };
    QHash<std::pair<QString, QString>, Newest> newest;
    for (const auto &snapshot : snapshots) {
        Newest &slot = newest[{snapshot.term, snapshot.country}];
        if (!slot.first || snapshot.capturedAt > slot.first->capturedAt) {
            slot.second = slot.first;
            slot.first = &snapshot;
        } else if (!slot.second || snapshot.capturedAt > slot.second->capturedAt) {
            slot.second = &snapshot;
        }
    }
    KeywordMovement movement;
    for (const auto &keyword : keywords) {
        const auto found = newest.constFind({keyword.term, keyword.country});
        if (found == newest.constEnd() || !found->second) continue;
        const int latest = found->first->position;
        const int previous = found->second->position;
        if (latest < 1 || previous < 1) continue;
        if (latest < previous) ++movement.improved;
        else if (previous < latest) ++movement.worsened;
    }
    return movement;
}

QList<Tile> build(const DashboardModel &model, qsizetype keywordCount, KeywordMovement movement, qsizetype competitorCount,
                  qsizetype checkedRecently, const QDateTime &now, std::optional<AppsChecked> partly) {
    const QString keywordValue = movement.improved == 0 && movement.worsened == 0
                                     ? QStringLiteral("Stable")
                                     : QStringLiteral("▲ %1 · ▼ %2").arg(CountText::of(movement.improved), CountText::of(movement.worsened));
    const QString checks =
        checkedRecently == 0 ? QStringLiteral("No recent checks") : QStringLiteral("%1 checked in 7 days").arg(CountText::of(checkedRecently));
    return {
        submissionsTile(model, now, partly),
        reviewsTile(model),
        {QStringLiteral("KEYWORDS"), QStringLiteral("magnifyingglass"), keywordValue, QStringLiteral("%1 tracked").arg(CountText::of(keywordCount)),
         Tint::indigo, SidebarItem::keywordResearch},
        {QStringLiteral("COMPETITORS"), QStringLiteral("antenna.radiowaves.left.and.right"), QStringLiteral("%1 tracked").arg(CountText::of(competitorCount)),
         checks, Tint::purple, SidebarItem::competitorActivity},
    };
}

QList<Tile> build(const DashboardModel &model, const QList<SavedKeyword> &keywords, const QList<KeywordRankSnapshot> &snapshots,
                  const QList<TrackedCompetitor> &competitors, const QDateTime &now, std::optional<AppsChecked> partly) {
    const QDateTime recent = now.addSecs(-recentCheckSeconds);
    const auto checked = std::count_if(competitors.begin(), competitors.end(),
                                       [&](const TrackedCompetitor &c) { return c.lastCheckedAt && *c.lastCheckedAt > recent; });
    return build(model, keywords.size(), keywordMovement(keywords, snapshots), competitors.size(), checked, now, partly);
}

}
