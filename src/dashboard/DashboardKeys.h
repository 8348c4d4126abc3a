#pragma once

#include "platform/SettingKey.h"

#include <QString>

// The settings and small records of the home dashboard, each with its default.
namespace DashboardKeys {

// The highest single-day download count seen so far by each account: an
// object of ASCCredentials::accountID → count (an account absent: 0).
inline const QString personalBestDownloadsByAccount = QStringLiteral("Tolvaren.PersonalBestDownloads.ByAccount");
// The one count kept before bests were per account (absent: 0): the first
// account whose best is checked takes it over, and it is removed.
inline const QString personalBestDownloads = QStringLiteral("Tolvaren.PersonalBestDownloads");
constexpr qint64 personalBestDownloadsDefault = 0;

// When the dashboard was last visited (absent before the first visit).
inline const QString lastSeenAt = QStringLiteral("Tolvaren.LastSeenAt");

// The suggestion pinned for one local day: an object of five strings
// {"dayKey","icon","tint","title","action"} (absent until one is chosen).
inline const QString todaySuggestion = QStringLiteral("Tolvaren.TodaySuggestion");

// Whether the welcome card's pre-flight step was started (absent: false).
inline const QString hasRunPreflight = QStringLiteral("Tolvaren.HasRunPreflight");
constexpr bool hasRunPreflightDefault = false;

// Every customer review the live checks have recorded for each account: an
// object of ASCCredentials::accountID → array of ids, oldest first, at most
// seenReviewCap long (LiveStatsSeen).
inline const QString seenReviewIDsByAccount = QStringLiteral("Tolvaren.SeenReviewIDs.ByAccount");
constexpr qsizetype seenReviewCap = 10'000;
// The one record kept before they were per account, owned by one account
// (ui/AccountRecord): that account takes it over at the next write, and it is removed.
inline const QString seenReviewIDs = QStringLiteral("Tolvaren.SeenReviewIDs");
// The accounts whose review check has run (an array of
// ASCCredentials::accountID): apart from the ids, since an account whose apps
// have no review yet has checked all the same. Marked only by a check that
// read the account's app list and went over every app. Until the key is
// there, an account with ids recorded counts as checked (records written
// before the marks were kept); the first write then marks every such account.
inline const QString reviewsCheckedAccounts = QStringLiteral("Tolvaren.SeenReviewIDs.Checked");
// The apps whose reviews a check has read, for each account: an object of
// ASCCredentials::accountID → array of app ids. Only these apps' new reviews
// are told; an app read for the first time (its first read failed, a pause
// left it, or it newly appeared in the account) is recorded without telling.
// An account without an entry (records kept before this list) counts, when
// it is marked checked, the apps whose listed reviews the record holds.
inline const QString reviewsReadApps = QStringLiteral("Tolvaren.SeenReviewIDs.ReadApps");
// When each of those apps' reviews were last read, for each account: an object
// of ASCCredentials::accountID → object of app id → time (ISO 8601, UTC). A
// review the record doesn't hold is told only when it was made after its
// app's last read (less LiveStatsChecks::reviewsListedLate): the ids alone
// can't tell an app that had no review from a record that lost its ids.
inline const QString reviewsReadAt = QStringLiteral("Tolvaren.SeenReviewIDs.ReadAt");

// The local day ("yyyy-MM-dd") of each account's last download-spike
// notification: an object of ASCCredentials::accountID → day.
inline const QString lastSpikeNotificationByAccount = QStringLiteral("Tolvaren.LastSpikeNotification.ByAccount");
// The one day kept before the days were per account: it counts for every
// account until one marks a day of its own, and is then removed.
inline const QString lastSpikeNotification = QStringLiteral("Tolvaren.LastSpikeNotification");

// The last recorded state of each version of each account: an object of
// ASCCredentials::accountID → object of "<app id>:<version id>" → state.
inline const QString lastVersionStatesByAccount = QStringLiteral("Tolvaren.LastVersionStates.ByAccount");
// The one record kept before they were per account, taken over like seenReviewIDs.
inline const QString lastVersionStates = QStringLiteral("Tolvaren.LastVersionStates");
// The accounts whose version-state check has run, kept like reviewsCheckedAccounts.
inline const QString versionStatesCheckedAccounts = QStringLiteral("Tolvaren.LastVersionStates.Checked");
// The apps whose versions a check has read, kept like reviewsReadApps.
inline const QString versionStatesReadApps = QStringLiteral("Tolvaren.LastVersionStates.ReadApps");

// When the live checks last read each app, for each account: an object of
// ASCCredentials::accountID → object of app id → date. Only reads of the last
// hour count after a restart (LiveStatsRefresher::keptReadSeconds), so a
// refresh that reads less then doesn't make the count of apps checked fall.
inline const QString checkedAppsByAccount = QStringLiteral("Tolvaren.LiveChecks.ReadApps.ByAccount");

// The next-steps card: folded to its header, the explainer shown, and the
// listed steps ("top": the top picks, "all": every step; any other text lists
// like "top").
inline const SettingKey<bool> nextStepsCollapsed{QStringLiteral("home.nextSteps.collapsed"), false};
inline const SettingKey<bool> nextStepsShowExplainer{QStringLiteral("home.nextSteps.showExplainer"), true};
inline const SettingKey<QString> nextStepsScope{QStringLiteral("home.nextSteps.scope"), QStringLiteral("top")};

// The apps grid: folded to its header.
inline const SettingKey<bool> yourAppsCollapsed{QStringLiteral("home.yourApps.collapsed"), false};

}
