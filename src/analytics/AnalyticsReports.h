#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCError.h"
#include "connect/ASCMediaRecords.h"
#include "connect/ASCRecords.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class ASCService;
class AccountArchive;

// Reading an app's App Store Connect analytics reports: the app's ongoing
// report request, a report by name, the newest daily instances and every
// segment file of each. Rows are keyed by their own "Date" column (an
// instance can hold several days).
namespace AnalyticsReports {

// How far the report flow got.
enum class Availability { noRequest, noReport, noInstances, read };

struct SegmentTally {
    int read = 0;      // segment files downloaded and decoded
    int failed = 0;    // segment files that couldn't be
    std::optional<ASCError> firstFailure;
};

// The names of the reports read, in order of preference (letter case aside).
extern const QStringList engagementReports;
extern const QStringList downloadsReports;
extern const QStringList crashReports;

// What one segment file gave: `merge` adds its figures where the caller keeps
// them (it runs on the caller's thread), or `failure` says why the file
// couldn't be read.
struct SegmentOutcome {
    std::function<void()> merge;
    std::optional<ASCError> failure;
};
// Set once the read's service has gone (its screen was left): a segment
// reader checks it as it inflates and at every line, and ends early.
using StopFlag = std::atomic<bool>;
// Reads one segment file as served (gzip or text). It runs on a worker
// thread: it reads only its arguments and what it captured by value, and
// leaves everything else to the outcome's `merge`. Once `stop` is set its
// outcome is dropped, so it may end with any failure.
using SegmentReader = std::function<SegmentOutcome(const QByteArray &file, const QDate &instanceDay, const StopFlag &stop)>;

// Called on the reading thread as rows of a segment file are read: every
// rowProgressStep rows with the count so far (`ended` false), and once when
// the file's reading ends, however it ends, with the rows read in all
// (`ended` true). Tests see with it where a reading stopped. Set it before a
// read and clear it (an empty function) once the reading is over.
using RowProgress = std::function<void(qint64 rows, bool ended)>;
void setRowProgress(RowProgress progress);
constexpr qint64 rowProgressStep = 4096;

// Reads the report of the app's active request named first in `names`:
// every segment of its newest `instances` daily instances, each downloaded,
// then handed to `reader` on a worker thread with the instance's processing
// day, one after another. A segment that can't be downloaded or read is
// counted in `tally`. Listing failures are thrown, and so is a cancelled call:
// once the service is gone (its owner left) the read ends with
// ASCError::cancelled and touches nothing more, and a segment being read on
// the worker stops where it is.
QCoro::Task<Availability> read(ASCService &service, QString appID, ASCCredentials credentials, QStringList names, int instances,
                               SegmentTally &tally, SegmentReader reader);

// ---- The conversion funnel -------------------------------------------------------------

struct FunnelDay {
    qint64 impressions = 0;
    qint64 productPageViews = 0;
    qint64 downloads = 0;
};

// Adds one engagement segment file (gzip or text), read line by line:
// impressions are the Counts of the "Impression" rows, product page views
// those of "Page view" rows whose Page Type is "Product page" (letter case
// aside). A file of the older layout, with named "Impressions" and "Product
// Page Views" columns, is read by those columns. Only the newest `keepDays`
// days are kept. Returns why the file couldn't be read, or nothing; once
// `stop` is set the reading ends with a failure.
std::optional<QString> addEngagementSegment(const QByteArray &file, const QDate &fallbackDay, QMap<QDate, FunnelDay> &days,
                                            int keepDays = std::numeric_limits<int>::max(), const StopFlag *stop = nullptr);
// Adds one downloads segment: the Counts of every row (first-time downloads and redownloads).
std::optional<QString> addDownloadsSegment(const QByteArray &file, const QDate &fallbackDay, QMap<QDate, FunnelDay> &days,
                                           int keepDays = std::numeric_limits<int>::max(), const StopFlag *stop = nullptr);

struct Funnel {
    QList<ASC::AnalyticsFunnelPoint> points;   // ascending by day, the newest `days` days
    QString status;                            // "noRequest", "noReportsYet", "noInstances", "emptyData", "ok"
    SegmentTally tally;
};

// The funnel of the app's newest `days` days. When every segment failed, the
// first failure is thrown instead of a chart of zeros.
QCoro::Task<Funnel> fetchFunnel(ASCService &service, QString appID, int days, ASCCredentials credentials);

// ---- Crashes -------------------------------------------------------------------------------

// Crashes by day, then by app version.
using CrashDays = QMap<QDate, QHash<QString, qint64>>;

// Adds the "Crashes" column of an "App Crashes" segment file per row day
// ("Date", else `fallbackDay`) and "App Version" (trimmed), for the versions
// in `versions` only (every version when it is nothing). Every day a counted
// row names gets an entry, an empty one when none of its rows is of those
// versions, so the days are the same whatever versions are asked for; rows of
// no day are left out. Only the newest `keepDays` days are kept. Returns an
// error when the file lacks either column or can't be read, or once `stop` is set.
std::optional<QString> addCrashSegment(const QByteArray &file, const QDate &fallbackDay, CrashDays &days,
                                       const std::optional<QSet<QString>> &versions = std::nullopt,
                                       int keepDays = std::numeric_limits<int>::max(), const StopFlag *stop = nullptr);

struct CrashTotals {
    Availability availability = Availability::noRequest;
    QHash<QString, qint64> crashesByVersion;   // read only when availability is `read`
};

// What one instance's segments added up to: its newest `keptDays` days, with
// the totals of every version its rows name (`everyVersion`), or, of a file
// naming more than keptVersionsAtMost versions, of `versions` only.
struct InstanceCrashes {
    CrashDays days;
    QSet<QString> versions;
    bool everyVersion = false;
    int keptDays = 0;
};
inline constexpr int keptVersionsAtMost = 64;
// A report's instances read whole, by instance id.
using KeptInstances = QHash<QString, InstanceCrashes>;

// One app's "App Crashes" report as a walk over the apps reads it, a few of
// its newest daily instances at a time (readCrashInstances), newest first, so
// the figures of the newest days come first and the window fills backward.
//
// A report instance never changes once made: what each one read whole added
// up to is kept in the account's archive (AccountArchive, per address and
// account, forgotten with the account), and so are the report request's and
// the report's identifiers, so a later read, in this run or the next, lists
// the instances (one request) and reads the segments only of those it has
// never read whole. An instance with a file that couldn't be read is not kept.
struct CrashReport {
    CrashReport();
    ~CrashReport();
    // A copy goes on reading apart from the original (another visit's walk).
    CrashReport(const CrashReport &);
    CrashReport &operator=(const CrashReport &);

    Availability availability = Availability::noRequest;
    QString appID;
    QString reportID;
    QList<ASC::AnalyticsReportInstance> instances;   // the newest `days`, newest first
    QDateTime listedAt;                              // when App Store Connect listed `instances` (or said there is no report)
    qsizetype taken = 0;                             // the newest instances in `window` (kept or read), failed ones too
    CrashDays window;                                // the days of those instances
    QSet<QString> versions;                          // the versions whose totals are asked
    int days = 0;
    KeptInstances kept;
    // The first segment that couldn't be read: the figures are unknown (a
    // total without it would be too low), and that instance is read again
    // by the next load.
    std::optional<ASCError> failure;

    // Every listed instance is in the figures (or there is nothing to read).
    bool isWhole() const;
    // The crashes per asked version of the rows of the instances taken, each
    // row by its own day, among the newest `days` days they name.
    CrashTotals totals() const;
    // The same for other versions than those asked for (every version kept serves).
    CrashTotals totals(const QSet<QString> &asked) const;
    // The versions asked for changed: the figures are taken anew from the kept
    // instances, and an instance that failed is read again.
    void retake(QSet<QString> asked);

    struct Archived;
    std::shared_ptr<const Archived> archived;
    // Adds the kept instances that follow those taken, while there are.
    void takeKept();
    // Takes what the archive holds now (another read, one left mid-way too,
    // may have kept instances since this report was opened), then takeKept.
    void takeArchived();
    void keep(const QString &instanceID, InstanceCrashes read);
};

// Finds the app's "App Crashes" report (by its kept identifiers, else through
// its request) and lists its newest `days` daily instances, with those read
// whole before already added. Listing failures are thrown. What the listing
// said (the instances, or that there is no report) is kept in the archive
// with `now` as its listedAt, for heldCrashReport.
QCoro::Task<std::shared_ptr<CrashReport>> openCrashReport(ASCService &service, QString appID, int days, ASCCredentials credentials,
                                                          QSet<QString> versions, AccountArchive *archive, QDateTime now = {});
// The app's report as its last listing left it, with the instances read whole
// since taken from the archive: no request. None when no listing is kept.
std::shared_ptr<CrashReport> heldCrashReport(AccountArchive *archive, const QUrl &base, const ASCCredentials &credentials,
                                             const QString &appID, int days, QSet<QString> versions);
// The archive's address of a service's base URL (scheme, host and port).
QString archiveAddress(const QUrl &base);
// Reads the instances after those taken until `upTo` of the newest are taken,
// each kept as it is read whole, and the kept ones that follow. A segment that
// can't be read is noted in `failure` and the others are read on; a listing
// failure is thrown, as is a cancelled call (the service gone).
QCoro::Task<> readCrashInstances(ASCService &service, std::shared_ptr<CrashReport> report, int upTo, ASCCredentials credentials);

}
