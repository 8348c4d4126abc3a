#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCRecords.h"
#include "ui/AccountRecord.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ASCService;
class Defaults;
class LiveStatsModel;

// The checks of the live statistics beside the sales: new customer reviews
// and version state changes over all apps. The first check that finds its
// record empty only records what it sees; later checks count what is new
// into the live model and return it for announcing.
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
constexpr int versionsPerApp = 5;

// `apps`: the account's apps when the caller has listed them already (the
// checks then send no app list request of their own); a failed listing
// counts as no apps.
//
// Each record belongs to the account of `credentials` (ui/AccountRecord):
// another account's record counts as empty, so its first check only records.
// Once `stillCurrent` says no (none: always yes) a check writes nothing,
// counts nothing and returns nothing; a call the service cancelled (it went
// away) ends the check with that error.
//
// Nothing (no request, record untouched) while review notifications are off.
// The record keeps the newest seenReviewCap ids; the ids of this check are
// always among them.
QCoro::Task<QList<NewReview>> checkNewReviews(LiveStatsModel &model, ASCService &service, ASCCredentials credentials,
                                              Defaults *defaults = nullptr, std::optional<QList<ASCApp>> apps = std::nullopt,
                                              AccountRecord::StillCurrent stillCurrent = {});
// Nothing while submission notifications are off.
QCoro::Task<QList<VersionStateChange>> checkSubmissionStates(LiveStatsModel &model, ASCService &service, ASCCredentials credentials,
                                                             Defaults *defaults = nullptr,
                                                             std::optional<QList<ASCApp>> apps = std::nullopt,
                                                             AccountRecord::StillCurrent stillCurrent = {});
// The account's apps, or none when the listing failed (a cancelled one throws).
QCoro::Task<QList<ASCApp>> appsOrNone(ASCService &service, ASCCredentials credentials);

}
