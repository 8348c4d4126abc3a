#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCError.h"
#include "connect/ASCRecords.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ASCService;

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

// Reads the report of the app's active request named first in `names`:
// every segment of its newest `instances` daily instances, each handed to
// `onSegment` with the instance's processing day. A failed segment is counted
// in `tally`. Listing failures are thrown.
QCoro::Task<Availability> read(ASCService &service, QString appID, ASCCredentials credentials, QStringList names, int instances,
                               SegmentTally &tally, std::function<void(const QString &text, const QDate &instanceDay)> onSegment);

// ---- The conversion funnel -------------------------------------------------------------

struct FunnelDay {
    qint64 impressions = 0;
    qint64 productPageViews = 0;
    qint64 downloads = 0;
};

// Adds one engagement segment: impressions are the Counts of the "Impression"
// rows, product page views those of "Page view" rows whose Page Type is
// "Product page" (letter case aside). A file of the older layout, with named
// "Impressions" and "Product Page Views" columns, is read by those columns.
void addEngagementSegment(const QString &text, const QDate &fallbackDay, QMap<QDate, FunnelDay> &days);
// Adds one downloads segment: the Counts of every row (first-time downloads and redownloads).
void addDownloadsSegment(const QString &text, const QDate &fallbackDay, QMap<QDate, FunnelDay> &days);

struct Funnel {
    QList<ASC::AnalyticsFunnelPoint> points;   // ascending by day, the newest `days` days
    QString status;                            // "noRequest", "noReportsYet", "noInstances", "emptyData", "ok"
    SegmentTally tally;
};

// The funnel of the app's newest `days` days. When every segment failed, the
// first failure is thrown instead of a chart of zeros.
QCoro::Task<Funnel> fetchFunnel(ASCService &service, QString appID, int days, ASCCredentials credentials);

// ---- Crashes -------------------------------------------------------------------------------

// Sums the "Crashes" column per "App Version" of an "App Crashes" segment.
// Throws ASCError::parseFailed when the file lacks either column.
void addCrashSegment(const QString &text, QHash<QString, qint64> &crashesByVersion);

struct CrashTotals {
    Availability availability = Availability::noRequest;
    QHash<QString, qint64> crashesByVersion;   // read only when availability is `read`
};

// The app's crashes per version over the report's newest `days` daily
// instances. A segment that can't be read makes the figures unknown: its
// failure is thrown, like a report without the needed columns.
QCoro::Task<CrashTotals> fetchCrashTotals(ASCService &service, QString appID, int days, ASCCredentials credentials);

}
