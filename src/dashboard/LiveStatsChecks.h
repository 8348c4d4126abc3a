#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCError.h"
#include "connect/ASCRecords.h"
#include "connect/RequestAllowance.h"
#include "ui/AccountRecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class ASCService;
class Defaults;
class LiveStatsModel;

// The checks of the live statistics beside the sales: new customer reviews
// and version state changes over all apps. What a check tells is per app: an
// app whose reviews (versions) a check of the account has read before tells
// what is new, counted into the live model and returned for announcing, also
// when all the checks before found nothing (an app that had no review yet is
// told of its first; every review its record doesn't hold is new, however
// long ago it was written); an app read for the first time (an app whose
// earlier reads failed or that a pause left, one that newly appeared in the
// account) tells only the reviews made since the account was last read, see
// reviewsListedLate, and records the rest; the account's first check records
// everything.
// The account counts as checked once a check has read its app list and gone
// over every app.
namespace LiveStatsChecks {

struct NewReview {
    QString appName;
    CustomerReview review;
};

struct VersionStateChange {
    QString appName;
    QString versionString;
    QString previousState;
    QString newState;
    bool operator==(const VersionStateChange &) const = default;
};

constexpr int reviewsPerApp = 30;
// How many ids the seen-review record keeps once `appsRead` apps have been
// read: every app's newest reviewsPerApp, and DashboardKeys::seenReviewCap
// more of those that left an app's newest (a review removed brings an older
// one back among them).
qsizetype seenReviewsKept(qsizetype appsRead);
// How long after a review was made App Store Connect may first list it (and
// how far its clock and this machine's may differ), for an app the record
// holds nothing of: a review of it made more than this before the account's
// last read was there to be listed then, and isn't news.
constexpr std::chrono::hours reviewsListedLate{24};
constexpr int versionsPerApp = 5;
// Apps whose reviews (or versions) are asked for at once.
constexpr int appsAtOnce = 4;

// The account as the caller has read it already: its apps (the checks then
// send no app list request of their own; a failed listing counts as no apps)
// and the newest reviews and versions it holds of some of them (the
// dashboard's focus app), which the checks read instead of asking again.
struct Account {
    QList<ASCApp> apps;
    // Whether `apps` is what the account's listing answered. A check of an
    // account whose list wasn't read (a failed listing: a key ID with a typo
    // lists nothing) writes its record back but doesn't count as having run,
    // so the first check that reads the list still only records.
    bool listed = false;
    // Why the listing failed, when it did and the reader knows.
    QString listingError;
    QHash<QString, QList<CustomerReview>> reviews;
    QHash<QString, QList<AppStoreVersionInfo>> versions;
    // Set once readApps walked the apps for a check: the check then asks for
    // nothing and takes what was read (`reviews`, `versions`). Of an app it
    // holds no list of, the walk either failed (`failed`: why), paused before
    // it (`left`), or kept its read of the last hour (neither).
    struct Walked {
        QHash<QString, QString> failed;
        QSet<QString> left;
        std::optional<QDateTime> pausedUntil;
        int leftAtPause = -1;   // requests left in the hour when it paused, as counted
    };
    std::optional<Walked> reviewsWalked;
    std::optional<Walked> versionsWalked;
};

// How a check's walk over the apps ended. Before each app it asks
// ASCService::walkTurn with the check's priority (Home's visit reads for the
// screen in front; the hourly and other checks are a backfill, which stops
// earlier); once the hour's allowance is down to the walk's margin it stops
// before App Store Connect refuses: the apps read count, the others are
// compared at a later check, which reads them first. `pausedUntil`: from when
// the others may be read.
struct Walk {
    bool walked = false;   // the check went over the account's apps (it ran, and the account was still in use)
    int read = 0;          // apps whose list was asked for or held
    int checked = 0;       // of those, the apps whose list is known: held, or read without a failure
    int total = 0;
    std::optional<QDateTime> pausedUntil;
    // Paused: the requests left in the hour then, as counted (RequestAllowance::WalkTurn::left).
    int leftAtPause = -1;
    QSet<QString> checkedApps;   // the ids of the `checked` apps
    // The apps whose request failed, in the account's order, and each one's failure (app id → description).
    QList<ASCApp> failedApps;
    QHash<QString, QString> failureOf;
    // Set by the caller: the check doesn't write what it saw, nor that it ran,
    // but leaves the write in keepSeen, for the caller to make once the news
    // was told (news dropped with its account before then is found again at
    // its next check).
    bool keepsSeenLater = false;
    std::function<bool()> keepSeen;
};

// `account`: see Account; none: the checks list the apps themselves (listAccount).
// `walk`, when given, is set to how the walk over the apps ended; `priority`
// is the walk's (see Walk).
//
// Each account has records of its own (LiveStatsSeen), kept when another
// account is in use: an account's first check only records, and news that
// came while another account was in use is found at its next check.
// Once the lease of `credentials` is revoked (they were replaced or cleared,
// or the refresh that runs the check was dropped) a check sends nothing more,
// writes nothing, counts nothing and returns nothing; a call the service
// cancelled (it went away, or refused the revoked lease) ends the check with
// that error, and so does one that App Store Connect refused for too many
// requests (ASCError::isRateLimited): no further app is asked, no record written
// (once the requests under way have ended, `walk` says what they read and which failed otherwise).
//
// Nothing (no request, record untouched, not counted as having run) while
// review notifications are off.
// The record keeps the newest seenReviewsKept(apps read) ids: the ids the
// apps read last listed are always among them, however many apps.
QCoro::Task<QList<NewReview>> checkNewReviews(LiveStatsModel &model, ASCService &service, ASCCredentials credentials,
                                              Defaults *defaults = nullptr, std::optional<Account> account = std::nullopt,
                                              Walk *walk = nullptr,
                                              RequestAllowance::Priority priority = RequestAllowance::Priority::backfill);
// Nothing while submission notifications are off.
QCoro::Task<QList<VersionStateChange>> checkSubmissionStates(LiveStatsModel &model, ASCService &service, ASCCredentials credentials,
                                                             Defaults *defaults = nullptr,
                                                             std::optional<Account> account = std::nullopt, Walk *walk = nullptr,
                                                             RequestAllowance::Priority priority = RequestAllowance::Priority::backfill);
// The account with its apps as listed now (Account::listed), or with none,
// not listed, when the listing failed (a cancelled one, or one refused for too
// many requests, throws). With `reusing`, a list any screen read in the last
// two minutes serves (ASCService::listAppsReusing).
QCoro::Task<Account> listAccount(ASCService &service, ASCCredentials credentials, bool reusing = false);

// How readApps ended: a refusal for too many requests stopped it (no further
// app was asked), in the version reads or else the review reads.
struct AppsRead {
    std::optional<ASCError> refused;
    bool refusedVersions = false;
};

// Reads, for the checks that are on, each app's lists app by app: an app's
// reviews and versions both, before the next app's (appsAtOnce apps at a
// time), so an hour's allowance that runs short leaves whole apps read, never
// one check's lists of every app and none of the other's. Fills `account`'s
// lists and its Walked records, which the checks then take. Apps never read
// go first, then those read longest ago (`readAt`: when each app was last
// read by every check). When the allowance can't hold the whole walk of the
// screen in front (`priority` foreground: Home's visit), apps read within the
// last `keptSeconds` aren't read again: their read of this hour stands, and
// the walk pauses until the allowance holds them (a refresh then reads them
// anew). Each app asks ASCService::walkTurn with its cost; the walk
// pauses where it says no. Versions read by another screen since the walk
// began serve unasked (ASCService::fetchVersionsReadSince).
QCoro::Task<AppsRead> readApps(ASCService &service, ASCCredentials credentials, Account &account, bool reviews, bool versions,
                               QHash<QString, QDateTime> readAt, qint64 keptSeconds, RequestAllowance::Priority priority);

}
