#pragma once

#include "dashboard/DashboardModel.h"
#include "store/KeywordRankSnapshot.h"
#include "store/SavedKeyword.h"
#include "store/TrackedCompetitor.h"
#include "ui/SidebarItem.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The dashboard's four status tiles: submissions, reviews, keywords and competitors.
namespace StatusTiles {

enum class Tint { red, blue, orange, green, indigo, purple };

struct Tile {
    QString title;
    QString symbol;
    QString value;
    QString subtitle;
    Tint tint = Tint::green;
    SidebarItem tool = SidebarItem::home;
};

struct KeywordMovement {
    int improved = 0;
    int worsened = 0;
};

// Per saved keyword, its two newest rank snapshots (same term and storefront,
// any app) compared; unranked positions (0) count as neither. One pass over
// the snapshots, whatever their number.
KeywordMovement keywordMovement(const QList<SavedKeyword> &keywords, const QList<KeywordRankSnapshot> &snapshots);

// Competitors checked within this many seconds count on the competitors tile.
constexpr qint64 recentCheckSeconds = 604'800;

// How many of the account's apps the live version-state check read, while
// not all of them (LiveStatsModel::checks): the submissions tile then says so
// instead of "All clear", which would speak for apps not read.
struct AppsChecked {
    int checked = 0;
    // Of how many; none when the account's list wasn't read or the check didn't run.
    std::optional<int> total;
    // No refresh's checks have ended yet.
    bool pending = false;
};

// The tiles in display order.
QList<Tile> build(const DashboardModel &model, qsizetype keywordCount, KeywordMovement movement, qsizetype competitorCount,
                  qsizetype checkedRecently, const QDateTime &now, std::optional<AppsChecked> partly = std::nullopt);
// The same from the store's records.
QList<Tile> build(const DashboardModel &model, const QList<SavedKeyword> &keywords, const QList<KeywordRankSnapshot> &snapshots,
                  const QList<TrackedCompetitor> &competitors, const QDateTime &now, std::optional<AppsChecked> partly = std::nullopt);

}
