#pragma once

#include "connect/ASCRecords.h"
#include "dashboard/DashboardModel.h"
#include "ui/SidebarItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

// The suggestion of the day: the first of a fixed list of rules that fires,
// pinned in the defaults until the local day ends.
namespace DailySuggestion {

// Competitors checked within this many seconds count as recently updated.
constexpr qint64 recentCheckSeconds = 172'800;

struct Suggestion {
    QString icon;
    std::optional<SuggestionTint> tint;   // none: the accent colour
    QString title;
    SidebarItem tool = SidebarItem::home;
    bool operator==(const Suggestion &) const = default;
};

// A tracked competitor as the rules see it.
struct Competitor {
    QString name;
    std::optional<QDateTime> lastCheckedAt;
    std::function<bool()> hasPreviousSnapshot;   // asked only of the competitor rule 4 looks at
};

// What the rules read. The store-backed inputs (DashboardStoreFacts::fill
// answers them) are asked for only when the rules before them stayed silent;
// an input left empty keeps its rule silent.
struct Inputs {
    QString account;   // whose Home it is (ASCCredentials::accountID): the day's pin is that account's
    AccountLease lease;   // of the credentials the inputs were read with: the pin is written only while it holds
    // Whether the account's lists were read (DashboardModel::detailsRead()).
    // Until they are, rules 2 and 3 can't see what they look at: nothing new
    // is suggested or pinned, and only a pin from an earlier load shows.
    bool accountRead = true;
    qint64 todaysDownloads = 0;
    qint64 storedBest = 0;
    QList<AppStoreVersionInfo> versions;          // the focus app's, in App Store Connect's order
    QList<CustomerReview> reviewsNeedingReply;    // newest first
    std::function<QList<Competitor>()> competitors;   // newest added first
    std::function<bool()> anyIconImage;
    std::function<bool()> anyScreenshotImage;
    std::function<bool()> anySavedKeyword;
};

// "yyyy-MM-dd" of the moment in the given zone: a day runs from local
// midnight to local midnight.
QString dayKey(const QDateTime &moment, const QTimeZone &zone);
// Complete days elapsed from `from` to `to` in the zone's calendar (30 hours
// are 1 day, 23 hours 0); 0 when `to` isn't later.
qint64 wholeDays(const QDateTime &from, const QDateTime &to, const QTimeZone &zone);

// The first rule that fires, or none.
std::optional<Suggestion> evaluate(const Inputs &inputs, const QDateTime &now, const QTimeZone &zone);

// Today's pinned suggestion when one is stored for today and names a known
// tool (one of the account's lists, Reviews or Submissions, only while the
// account is read); otherwise the rules, whose answer (if any) is pinned at
// once; none while the account isn't read (Inputs::accountRead).
std::optional<Suggestion> resolve(DashboardModel &model, const Inputs &inputs);

}
