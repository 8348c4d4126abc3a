/*
 * Finds an app's daily analytics reports through the App Store Connect service and reduces their
 * segment files to per-day funnel figures or per-version crash counts. A read goes from request to
 * report to instances to segments: files are downloaded in the calling coroutine, parsed on a
 * worker thread into a map of their own, and merged back in the coroutine, so the shared totals
 * need no lock. Crash results are also kept in an account archive, so an instance read whole can
 * be taken again without a download. A crash report is first opened from the service or built from
 * the archive, then filled by reading instances, then summed. The row progress callback is
 * process-wide and guarded by a mutex.
 */
#include "analytics/AnalyticsReports.h"

#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "connect/ReportTables.h"
#include "connect/UnicodeText.h"
#include "connect/reports/ReportDecoding.h"
#include "store/AccountArchive.h"
#include "platform/OffThread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <QPointer>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace AnalyticsReports {

// The order is a preference: reportNamed tries the first name against the whole list before the
// second, so Standard wins when both reports exist.
const QStringList engagementReports{QStringLiteral("App Store Discovery and Engagement Standard"),
                                    QStringLiteral("App Store Discovery and Engagement Detailed")};
const QStringList downloadsReports{QStringLiteral("App Downloads Standard"), QStringLiteral("App Downloads Detailed")};
const QStringList crashReports{QStringLiteral("App Crashes")};

namespace {

using ReportDecoding::Cells;
using ReportTables::addSaturating;

using Column = std::optional<qsizetype>;

// Matches the whole name exactly, so `name` must be trimmed and lower case, as readRows makes the
// header. A missing column becomes an empty optional rather than -1, which the row readers pass on
// as it is.
Column column(const QStringList &header, const char *name) {
    const qsizetype at = header.indexOf(QLatin1String(name));
    if (at < 0) return std::nullopt;
    return at;
}

QByteArrayView cellAt(const Cells &cells, Column at) { return ReportDecoding::cellAt(cells, at); }

// The empty test keeps memcmp from being called with the null pointer an empty view may hold.
bool sameBytes(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
// below 0x80.
bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A count: thousands separators dropped, then the whole cell as a sign and digits.
std::optional<qint64> number(const Cells &cells, Column at) {
    // This test has to come first, since the line below dereferences `at` and indexes the row. A
    // missing column or a short row therefore gives no number, which the callers tell apart from
    // zero.
    if (!ReportDecoding::hasCell(cells, at)) return std::nullopt;
    const QByteArrayView cell = cells[*at];
    // Most of the work is spared for a cell without separators, which is read in place. Otherwise
    // "1,234" is copied as "1234" and read as 1234.
    if (!cell.contains(',')) return ReportTables::readInteger(cell);
    QVarLengthArray<char, 64> digits;
    for (const char c : cell) {
        if (c != ',') digits.append(c);
    }
    return ReportTables::readInteger(QByteArrayView(digits.constData(), digits.size()));
}

// Whether the cell, trimmed and lower-cased, is `word` (a lower-case ASCII text).
bool isWord(QByteArrayView cell, QLatin1String word) {
    // ASCII cells are compared in place, without building a QString per row. The sizes are
    // compared first, so a cell that merely begins with the word doesn't match.
    if (isAscii(cell)) {
        const QByteArrayView trimmed = cell.trimmed();
        return trimmed.size() == word.size() && qstrnicmp(trimmed.data(), trimmed.size(), word.data(), word.size()) == 0;
    }
    // Cells with other characters need the Unicode path: QString's trimming also removes spaces
    // such as the no-break space, which byte trimming leaves.
    return UnicodeText::lowercased(QString::fromUtf8(cell).trimmed()) == word;
}

QString trimmedText(QByteArrayView cell) { return QString::fromUtf8(cell).trimmed(); }

// A row's own day, else the instance's day. Rows of a file share a few days,
// so the last date read is kept.
class DayReader {
public:
    // The result can still be invalid, when neither the cell nor the instance has a day; the row
    // readers then drop the row.
    QDate day(const Cells &cells, Column at, const QDate &fallback) {
        const QByteArrayView cell = cellAt(cells, at);
        if (!sameBytes(cell, m_lastText)) {
            // A deep copy, so the comparison for the next row doesn't depend on this row's buffer.
            // An unreadable text is remembered too, with its invalid day, and isn't parsed again
            // while it repeats.
            m_lastText = cell.toByteArray();
            m_lastDay = parse(cell);
        }
        // The fallback is applied here and not stored in m_lastDay, so the remembered value says
        // what the cell itself held.
        return m_lastDay.isValid() ? m_lastDay : fallback;
    }

private:
    static QDate parse(QByteArrayView cell) {
        const QByteArrayView text = cell.trimmed();
        // Reads `count` digits, or gives -1 at the first other character. It checks no bounds: the
        // caller has already made sure of ten characters.
        const auto digits = [&](qsizetype from, qsizetype count) {
            int value = 0;
            for (qsizetype i = from; i < from + count; ++i) {
                if (text[i] < '0' || text[i] > '9') return -1;
                value = value * 10 + (text[i] - '0');
            }
            return value;
        };
        // The usual form is read without building a QString: "2024-03-05" gives 2024, 3 and 5.
        // Digits that name no real day, such as month 13, give an invalid QDate at once, without
        // the slower parse below.
        if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
            const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
            if (year >= 0 && month >= 0 && day >= 0) return QDate(year, month, day);
        }
        return QDate::fromString(QString::fromUtf8(cell).trimmed(), Qt::ISODate);
    }

    QByteArray m_lastText{"\n"};   // matches no cell
    QDate m_lastDay;
};

// Keeps the newest `keep` days: a day dropped here has `keep` newer days
// beside it, so it can't be among the newest of any merge either.
template <class Day> void keepNewest(QMap<QDate, Day> &days, int keep) {
    while (days.size() > keep) days.erase(days.begin());
}

// The entry of a day. Days pile up only in a file that names far more days
// than any report: then the newest are kept.
template <class Day> Day &entryFor(QMap<QDate, Day> &days, const QDate &day, int keep) {
    // Trimming waits until the map is well past the limit, so it doesn't happen for each new day.
    // With keep 30 the threshold is 124: a new day arriving at a map of 125 cuts it to 30 first.
    // The qint64 keeps the doubling from overflowing. A day already present doesn't grow the map,
    // so it causes no trim.
    if (days.size() > qint64(keep) * 2 + 64 && !days.contains(day)) keepNewest(days, keep);
    // The new day may itself be older than those kept; the callers' final keepNewest removes it
    // then. The reference holds until a later call trims the map.
    return days[day];
}

std::mutex progressMutex;
RowProgress rowProgress;   // guarded by progressMutex

// Gives a copy, so the callback runs without the lock held and may itself call setRowProgress
// without a deadlock.
RowProgress currentRowProgress() {
    const std::lock_guard lock(progressMutex);
    return rowProgress;
}

// A segment file's rows as they are read: the first line names the columns
// (trimmed, lower case), each later line is a row. `header` returns false when
// the file has nothing this reader needs; `row` takes each row. Once `stop`
// is set the reading ends with a failure.
template <class Rows> std::optional<QString> readRows(const QByteArray &file, Rows &rows, const StopFlag *stop) {
    bool haveHeader = false;
    Cells cells;
    qint64 rowsRead = 0;
    // Taken once per file: a callback set while a file is being read takes effect from the next
    // file.
    const auto progress = currentRowProgress();
    // The lambda's result tells the line reader whether to go on. Rows give true, while the header
    // line gives whatever `rows.header` decides, so a file without the needed columns ends after
    // its first line and isn't a problem here.
    const auto problem = ReportDecoding::forEachTextLine(file, [&](QByteArrayView line) {
        ReportDecoding::splitCells(line, cells);
        if (haveHeader) {
            rows.row(cells);
            // Reported once per rowProgressStep rows, not for each row. The count excludes the
            // header line.
            if (++rowsRead % rowProgressStep == 0 && progress) progress(rowsRead, false);
            return true;
        }
        haveHeader = true;
        QStringList header;
        header.reserve(cells.size());
        for (const auto cell : cells) header.append(UnicodeText::lowercased(trimmedText(cell)));
        return rows.header(header);
    }, ReportDecoding::inflateLimit, ReportDecoding::maxLineBytes, stop);
    // The closing call comes before the result is looked at, so a listener hears the end of a
    // failed or stopped file too.
    if (progress) progress(rowsRead, true);
    if (!problem) return std::nullopt;
    switch (problem->kind) {
    case ReportDecoding::TextLineError::stopped: return QStringLiteral("The analytics segment's reading was stopped.");
    case ReportDecoding::TextLineError::compression:
        return QStringLiteral("The analytics segment couldn't be decompressed: ") + problem->detail;
    case ReportDecoding::TextLineError::notUtf8: return QStringLiteral("The analytics segment isn't UTF-8 text.");
    case ReportDecoding::TextLineError::lineTooLong:
        return QStringLiteral("The analytics segment has a line longer than %1 MB, which no report has.")
            .arg(ReportDecoding::maxLineBytes / (1024 * 1024));
    }
    return QStringLiteral("The analytics segment couldn't be read.");
}

// Adds the rows of an engagement file to a map of days. It handles two layouts: one with a column
// per measure, and one with an event name and a count on each row. `header` picks the layout and
// must have run before `row`.
class EngagementRows {
public:
    EngagementRows(const QDate &fallback, QMap<QDate, FunnelDay> &days, int keep) : m_fallback(fallback), m_days(days), m_keep(keep) {}

    bool header(const QStringList &names) {
        m_date = column(names, "date");
        // The older layout names its measures in the header.
        m_impressions = column(names, "impressions");
        m_pageViews = column(names, "product page views");
        m_event = column(names, "event");
        m_pageType = column(names, "page type");
        m_counts = column(names, "counts");
        m_namedMeasures = m_impressions || m_pageViews;
        // One named measure is enough for the older layout. The event layout needs both the event
        // and the count; the page type may be missing.
        return m_namedMeasures || (m_event && m_counts);
    }

    void row(const Cells &cells) {
        if (m_namedMeasures) {
            const QDate day = m_dayReader.day(cells, m_date, m_fallback);
            if (!day.isValid()) return;
            // In this layout the day gets its entry before the measures are read, so a dated row
            // whose cells hold no number still yields a day of zeros.
            FunnelDay &entry = entryFor(m_days, day, m_keep);
            if (const auto value = number(cells, m_impressions)) addSaturating(entry.impressions, *value);
            if (const auto value = number(cells, m_pageViews)) addSaturating(entry.productPageViews, *value);
            return;
        }
        // The cheap rejections come first, and the day's entry is made last, so a row that counts
        // for nothing here doesn't add an empty day to the map.
        const auto value = number(cells, m_counts);
        if (!value) return;
        const QByteArrayView kind = cellAt(cells, m_event);
        const bool impression = isWord(kind, QLatin1String("impression"));
        // A page view counts when its page type is "product page", or when the file has no page
        // type column to tell by. So "Page View", "Product page", "1,200" adds 1200 to
        // productPageViews, while the same event with another page type is dropped.
        const bool productPageView = !impression && isWord(kind, QLatin1String("page view")) &&
                                     (!m_pageType || isWord(cellAt(cells, m_pageType), QLatin1String("product page")));
        if (!impression && !productPageView) return;
        const QDate day = m_dayReader.day(cells, m_date, m_fallback);
        if (!day.isValid()) return;
        FunnelDay &entry = entryFor(m_days, day, m_keep);
        addSaturating(impression ? entry.impressions : entry.productPageViews, *value);
    }

private:
    QDate m_fallback;
    QMap<QDate, FunnelDay> &m_days;
    int m_keep;
    DayReader m_dayReader;
    Column m_date, m_impressions, m_pageViews, m_event, m_pageType, m_counts;
    bool m_namedMeasures = false;
};

// Adds the download counts of a file to the same kind of day map the engagement rows use, touching
// only the `downloads` figure.
class DownloadsRows {
public:
    DownloadsRows(const QDate &fallback, QMap<QDate, FunnelDay> &days, int keep) : m_fallback(fallback), m_days(days), m_keep(keep) {}

    bool header(const QStringList &names) {
        m_date = column(names, "date");
        m_counts = column(names, "counts");
        // The name "total downloads" is tried only when there is no "counts" column, so a file
        // with both is read from "counts".
        if (!m_counts) m_counts = column(names, "total downloads");
        return m_counts.has_value();
    }

    void row(const Cells &cells) {
        const auto value = number(cells, m_counts);
        if (!value) return;
        const QDate day = m_dayReader.day(cells, m_date, m_fallback);
        if (!day.isValid()) return;
        addSaturating(entryFor(m_days, day, m_keep).downloads, *value);
    }

private:
    QDate m_fallback;
    QMap<QDate, FunnelDay> &m_days;
    int m_keep;
    DayReader m_dayReader;
    Column m_date, m_counts;
};

// Gathers crash counts by day and app version, for all versions or for a given set. Unlike the
// funnel readers it remembers whether its columns were missing, so that addCrashSegment can report
// that as a failure.
class CrashRows {
public:
    CrashRows(const QDate &fallback, CrashDays &days, const std::optional<QSet<QString>> &versions, int keep)
        : m_fallback(fallback), m_days(days), m_versions(versions), m_keep(keep) {}

    bool header(const QStringList &names) {
        m_date = column(names, "date");
        m_version = column(names, "app version");
        m_crashes = column(names, "crashes");
        m_missingColumns = !m_version || !m_crashes;
        return !m_missingColumns;
    }

    void row(const Cells &cells) {
        const auto value = number(cells, m_crashes);
        if (!value) return;
        const QDate day = m_dayReader.day(cells, m_date, m_fallback);
        if (!day.isValid()) return;
        // Every counted row's day has an entry, whatever its version.
        auto &entry = entryFor(m_days, day, m_keep);
        // Rows with the same version often follow each other, so the trimmed text and the answer
        // to whether it is wanted are worked out only when the raw cell changes.
        const QByteArrayView cell = cellAt(cells, m_version);
        if (!sameBytes(cell, m_lastCell)) {
            m_lastCell = cell.toByteArray();
            m_lastVersion = trimmedText(cell);
            m_wanted = !m_versions || m_versions->contains(m_lastVersion);
        }
        if (m_wanted) addSaturating(entry[m_lastVersion], *value);
    }

    bool missingColumns() const { return m_missingColumns; }

private:
    QDate m_fallback;
    CrashDays &m_days;
    // An empty optional means all versions; an empty set inside it means none. Held by reference,
    // so the caller's value must outlive this reader.
    const std::optional<QSet<QString>> &m_versions;
    int m_keep;
    DayReader m_dayReader;
    Column m_date, m_version, m_crashes;
    bool m_missingColumns = true;   // until a header says otherwise: an empty file has neither
    // Differs from an empty cell on purpose. Starting out empty, it would match a first row
    // without a version, and that row would be judged by the initial m_wanted instead of by
    // m_versions.
    QByteArray m_lastCell{"\n"};
    QString m_lastVersion;
    bool m_wanted = false;
};

// The outer loop runs over the names, so the order of `names` decides and not the order in which
// the service lists the reports.
std::optional<ASC::AnalyticsReport> reportNamed(const QList<ASC::AnalyticsReport> &reports, const QStringList &names) {
    for (const auto &name : names) {
        for (const auto &report : reports) {
            if (report.name.trimmed().compare(name, Qt::CaseInsensitive) == 0) return report;
        }
    }
    return std::nullopt;
}

// Runs a reader on a worker thread; whatever it throws is a failed segment.
SegmentOutcome readOffThread(const SegmentReader &reader, const QByteArray &file, const QDate &day,
                             const std::shared_ptr<StopFlag> &stop) {
    // The failure travels back as a value in the outcome, so readInstance can count it and go on
    // with the next segment. `stop` is a shared pointer so that the flag lives as long as the
    // worker uses it, even if the coroutine that started it is gone.
    try {
        return reader(file, day, *stop);
    } catch (const ASCError &error) {
        return SegmentOutcome{{}, error};
    } catch (const std::exception &error) {
        return SegmentOutcome{{}, ASCError::parseFailed(QString::fromLocal8Bit(error.what()))};
    }
}

}

namespace {

// The service a read goes through belongs to a screen model that may go
// while the read runs: each step finds it first, and once it is gone the
// read ends (ASCError::cancelled), and a segment being read on a worker
// stops where it is.
class ServiceWatch {
public:
    explicit ServiceWatch(ASCService &service) : m_guard(&service), m_stop(std::make_shared<StopFlag>(false)) {
        // The lambda holds its own share of the flag and not `this`. With no receiver object
        // given, it runs directly in the thread that destroys the service.
        m_connection = QObject::connect(&service, &QObject::destroyed, [stop = m_stop] { stop->store(true); });
    }
    // Without this, a service that outlives many reads would gather one connection for each.
    ~ServiceWatch() { QObject::disconnect(m_connection); }
    // A copy would share the connection, and the first of the two to be destroyed would cut it for
    // the other.
    ServiceWatch(const ServiceWatch &) = delete;
    ServiceWatch &operator=(const ServiceWatch &) = delete;

    // Call it anew after each co_await rather than holding the reference across one, since the
    // service may be destroyed while the coroutine is suspended.
    ASCService &live() const {
        if (!m_guard) throw ASCError::cancelled();
        return *m_guard;
    }
    const std::shared_ptr<StopFlag> &stop() const { return m_stop; }

private:
    QPointer<ASCService> m_guard;
    std::shared_ptr<StopFlag> m_stop;
    QMetaObject::Connection m_connection;
};

struct FoundReport {
    Availability availability = Availability::noRequest;   // `read` once found
    QString requestID;
    QString reportID;
};

// The report named first in `names` of the app's active ongoing request.
QCoro::Task<FoundReport> findReport(const ServiceWatch &watch, QString appID, ASCCredentials credentials, QStringList names) {
    // `watch` is a reference into the caller's coroutine, so the caller has to keep it alive until
    // this task has finished; both callers here await it at once.
    FoundReport found;
    for (const auto &request : co_await watch.live().fetchAnalyticsReportRequests(appID, credentials)) {
        // Requests that aren't ongoing, or that stopped through inactivity, are passed over. If
        // none is left, the default noRequest is what the caller gets.
        if (request.accessType == QStringLiteral("ONGOING") && !request.stoppedDueToInactivity) {
            found.requestID = request.id;
            break;
        }
    }
    if (found.requestID.isEmpty()) co_return found;
    const auto report = reportNamed(co_await watch.live().fetchAnalyticsReports(found.requestID, credentials), names);
    found.availability = report ? Availability::read : Availability::noReport;
    if (report) found.reportID = report->id;
    co_return found;
}

// Counting and recording happen together, so a tally with `failed` above zero has a firstFailure.
// fetchFunnel relies on this when it throws that value.
void countFailure(SegmentTally &tally, const ASCError &error) {
    ++tally.failed;
    if (!tally.firstFailure) tally.firstFailure = error;
}

// Downloads every segment of `instance` and hands each to `reader` on a
// worker thread, merging what it gave; whether every one was read and merged.
QCoro::Task<bool> readInstance(const ServiceWatch &watch, ASC::AnalyticsReportInstance instance, ASCCredentials credentials,
                               const SegmentReader &reader, SegmentTally &tally) {
    // The fallback for rows without a readable date of their own. It is invalid when the instance
    // has no processing date, and such rows are then dropped.
    const QDate day = instance.processingDate ? instance.processingDate->date() : QDate();
    // Outside the try below: if the segments can't even be listed, the error leaves the whole read
    // and isn't counted in the tally.
    const auto segments = co_await watch.live().fetchReportSegments(instance.id, credentials);
    bool whole = true;
    for (const auto &segment : segments) {
        QByteArray file;
        try {
            file = co_await watch.live().fetchSegmentFile(segment.url, credentials.lease);
        } catch (const ASCError &error) {
            if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone: so is the read
            countFailure(tally, error);
            // One lost segment marks the instance as incomplete, but the others are still read and
            // merged. It is for the caller to decide whether a partial instance is of use.
            whole = false;
            continue;
        }
        // Inflating and reading a file that holds up to 256 MB of text is never the UI thread's work.
        QFuture<SegmentOutcome> reading = QtConcurrent::run(OffThread::pool(), readOffThread, reader, std::move(file), day, watch.stop());
        // The coroutine gives up its thread while the worker parses. One segment is finished
        // before the next is downloaded, so merges don't overlap.
        SegmentOutcome outcome = co_await reading;
        watch.live();   // what the worker gave has nowhere to go once the service is gone
        if (outcome.failure) {
            countFailure(tally, *outcome.failure);
            whole = false;
            continue;
        }
        ++tally.read;
        if (outcome.merge) outcome.merge();
    }
    co_return whole;
}

}

// Walks from the app to its segments and feeds them to `reader`. The result says how far the walk
// got; segment failures go into `tally`, which must stay alive until the task ends. Other errors
// are thrown.
QCoro::Task<Availability> read(ASCService &service, QString appID, ASCCredentials credentials, QStringList names, int instances,
                               SegmentTally &tally, SegmentReader reader) {
    // Made before the first suspension, so that a service destroyed at a later one is noticed.
    const ServiceWatch watch(service);
    const FoundReport found = co_await findReport(watch, appID, credentials, names);
    if (found.availability != Availability::read) co_return found.availability;

    const auto listed = co_await watch.live().fetchReportInstances(found.reportID, QStringLiteral("DAILY"), credentials);
    if (listed.isEmpty()) co_return Availability::noInstances;
    // Newest first; undated instances come last and are read only within the count.
    for (const auto &instance : listed.mid(0, std::min<qsizetype>(listed.size(), std::max(instances, 0))))
        co_await readInstance(watch, instance, credentials, reader, tally);
    // Says that there were instances to read, not that reading them succeeded. With an `instances`
    // of zero or less nothing is downloaded and the result is the same.
    co_return Availability::read;
}

// ---- The conversion funnel ---------------------------------------------------------------

void setRowProgress(RowProgress progress) {
    // An empty function turns progress off. The callback runs on whichever thread reads the file,
    // which is a worker for segments that go through readInstance.
    const std::lock_guard lock(progressMutex);
    rowProgress = std::move(progress);
}

// Adds into `days` as it reads, so after a problem the rows before it are still there. A caller
// that wants all or nothing passes a map of its own and discards it, as funnelReader does.
std::optional<QString> addEngagementSegment(const QByteArray &file, const QDate &fallbackDay, QMap<QDate, FunnelDay> &days,
                                            int keepDays, const StopFlag *stop) {
    EngagementRows rows(fallbackDay, days, keepDays);
    auto problem = readRows(file, rows, stop);
    // Needed even after a clean read, because entryFor lets the map grow to more than twice the
    // limit.
    keepNewest(days, keepDays);
    return problem;
}

// Works like addEngagementSegment, including the rows left in `days` after a problem, but fills in
// downloads.
std::optional<QString> addDownloadsSegment(const QByteArray &file, const QDate &fallbackDay, QMap<QDate, FunnelDay> &days,
                                           int keepDays, const StopFlag *stop) {
    DownloadsRows rows(fallbackDay, days, keepDays);
    auto problem = readRows(file, rows, stop);
    keepNewest(days, keepDays);
    return problem;
}

namespace {

// A funnel reader: each file's days read apart on the worker, then added to `byDay`.
SegmentReader funnelReader(QMap<QDate, FunnelDay> &byDay, int keep,
                           std::optional<QString> (*add)(const QByteArray &, const QDate &, QMap<QDate, FunnelDay> &, int,
                                                         const StopFlag *)) {
    // A plain pointer: the map must outlive the reader and the read it is given to.
    QMap<QDate, FunnelDay> *target = &byDay;   // touched only by `merge`, on the caller's thread
    return [target, keep, add](const QByteArray &file, const QDate &day, const StopFlag &stop) {
        // A map per file, so a file that fails halfway adds nothing to the totals, and the worker
        // doesn't touch what the caller's thread uses.
        QMap<QDate, FunnelDay> read;
        if (const auto problem = add(file, day, read, keep, &stop)) return SegmentOutcome{{}, ASCError::parseFailed(*problem)};
        return SegmentOutcome{[target, keep, read = std::move(read)] {
                                  for (auto it = read.begin(); it != read.end(); ++it) {
                                      // Adds to what earlier files gave for that day. If one
                                      // segment has 120 impressions and another 30 for the same
                                      // day, the entry ends at 150. The engagement and the
                                      // downloads files meet in this entry as well.
                                      FunnelDay &entry = (*target)[it.key()];
                                      addSaturating(entry.impressions, it->impressions);
                                      addSaturating(entry.productPageViews, it->productPageViews);
                                      addSaturating(entry.downloads, it->downloads);
                                  }
                                  keepNewest(*target, keep);
                              },
                              std::nullopt};
    };
}

}

// Reads engagement first and downloads second into one map of days. Engagement alone decides
// whether there is a funnel. If segments failed and none at all was read, the first failure is
// thrown; if some were read, the partial figures are returned with the tally.
QCoro::Task<Funnel> fetchFunnel(ASCService &service, QString appID, int days, ASCCredentials credentials) {
    Funnel funnel;
    QMap<QDate, FunnelDay> byDay;
    // keepNewest needs a limit that isn't negative: even an empty map has more than -1 entries,
    // and there would be nothing to erase. With 0, no instance is read and the status ends as
    // "emptyData".
    days = std::max(days, 0);

    auto engagementRead = read(service, appID, credentials, engagementReports, days, funnel.tally,
                               funnelReader(byDay, days, &addEngagementSegment));
    const Availability availability = co_await std::move(engagementRead);
    switch (availability) {
    case Availability::noRequest: funnel.status = QStringLiteral("noRequest"); co_return funnel;
    case Availability::noReport: funnel.status = QStringLiteral("noReportsYet"); co_return funnel;
    case Availability::noInstances: funnel.status = QStringLiteral("noInstances"); co_return funnel;
    case Availability::read: break;
    }

    auto downloadsRead = read(service, appID, credentials, downloadsReports, days, funnel.tally,
                              funnelReader(byDay, days, &addDownloadsSegment));
    // The availability is not looked at: an app without a downloads report still gets its
    // engagement figures, with downloads at zero.
    co_await std::move(downloadsRead);

    // Zeros from files that couldn't be read aren't figures: when none could, say why.
    if (funnel.tally.failed > 0 && funnel.tally.read == 0) throw *funnel.tally.firstFailure;

    // The newest `days` days, oldest first.
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        // Points stand at midnight UTC, so a report day doesn't shift with the user's time zone.
        // QMap iterates in key order, which gives oldest first.
        funnel.points.append(ASC::AnalyticsFunnelPoint{QDateTime(it.key(), QTime(0, 0), Qt::UTC), it->impressions,
                                                       it->productPageViews, it->downloads});
    }
    funnel.status = funnel.points.isEmpty() ? QStringLiteral("emptyData") : QStringLiteral("ok");
    co_return funnel;
}

// ---- Crashes --------------------------------------------------------------------------------

std::optional<QString> addCrashSegment(const QByteArray &file, const QDate &fallbackDay, CrashDays &days,
                                       const std::optional<QSet<QString>> &versions, int keepDays, const StopFlag *stop) {
    CrashRows rows(fallbackDay, days, versions, keepDays);
    auto problem = readRows(file, rows, stop);
    keepNewest(days, keepDays);
    // Must come before the column check: a file that failed before its header was read has
    // missingColumns() true as well, and would be reported with the wrong reason.
    if (problem) return problem;
    if (rows.missingColumns()) return QStringLiteral("The App Crashes report has no \"App Version\" and \"Crashes\" columns.");
    return std::nullopt;
}

namespace {

// The archive keys: identifiers and listing go by app, instance results by report. The texts are
// part of the stored format, so after changing one the existing records are no longer found.
QString reportIdsKey(const QString &appID) { return QStringLiteral("crash report\n") + appID; }
QString keptInstancesKey(const QString &reportID) { return QStringLiteral("crash report instances\n") + reportID; }

void addDays(CrashDays &into, const CrashDays &from) {
    for (auto day = from.begin(); day != from.end(); ++day) {
        // Makes the day's entry even when it holds no versions. Such days must stay, as they take
        // a place among the newest days.
        auto &entry = into[day.key()];
        for (auto version = day->begin(); version != day->end(); ++version) addSaturating(entry[version.key()], version.value());
    }
}

// The archive's record of a report's instances read whole, by instance id:
// {"<id>": {"kept": <days kept>, "every": <bool>, "versions": [...], "days": {"yyyy-MM-dd": {"<version>": <crashes>}}}}.
// A record that isn't of this form counts as none; an entry that isn't, as not read.
QByteArray instancesRecord(const KeptInstances &kept) {
    QJsonObject record;
    for (auto instance = kept.begin(); instance != kept.end(); ++instance) {
        QJsonObject days;
        for (auto day = instance->days.begin(); day != instance->days.end(); ++day) {
            QJsonObject versions;
            // JSON numbers are read back as doubles, which hold whole numbers exactly up to 2^53.
            // instancesFrom refuses counts above 9e15, a little below that.
            for (auto version = day->begin(); version != day->end(); ++version) versions.insert(version.key(), double(version.value()));
            days.insert(day.key().toString(Qt::ISODate), versions);
        }
        QJsonArray versions;
        for (const auto &version : instance->versions) versions.append(version);
        record.insert(instance.key(), QJsonObject{{QStringLiteral("kept"), instance->keptDays}, {QStringLiteral("every"), instance->everyVersion},
                                                  {QStringLiteral("versions"), versions}, {QStringLiteral("days"), days}});
    }
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

KeptInstances instancesFrom(const QByteArray &bytes) {
    KeptInstances kept;
    // Bytes that aren't JSON give a null document, whose object is empty, so the result is an
    // empty map and no error.
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    for (auto entry = record.begin(); entry != record.end(); ++entry) {
        const QJsonObject object = entry.value().toObject();
        InstanceCrashes instance;
        instance.keptDays = object.value(QStringLiteral("kept")).toInt(0);
        instance.everyVersion = object.value(QStringLiteral("every")).toBool(false);
        for (const auto &version : object.value(QStringLiteral("versions")).toArray()) instance.versions.insert(version.toString());
        const QJsonObject days = object.value(QStringLiteral("days")).toObject();
        // The day limit must be known, since takeKept compares it with the days asked for. A
        // missing or zero "kept" makes the entry count as not read.
        bool readable = instance.keptDays > 0;
        for (auto day = days.begin(); day != days.end() && readable; ++day) {
            const QDate date = QDate::fromString(day.key(), Qt::ISODate);
            readable = date.isValid() && day.value().isObject();
            auto &entryOfDay = instance.days[date];
            const QJsonObject versions = day.value().toObject();
            for (auto version = versions.begin(); version != versions.end() && readable; ++version) {
                // A value that isn't a number becomes -1 and so fails the range test on the next
                // line.
                const double count = version.value().toDouble(-1);
                readable = count >= 0 && count <= 9e15;
                entryOfDay.insert(version.key(), qint64(count));
            }
        }
        // All or nothing per instance: one bad day or count drops the whole entry, which is then
        // downloaded again, while the other instances are still used.
        if (readable) kept.insert(entry.key(), std::move(instance));
    }
    return kept;
}

// What is kept of an instance read whole: every version its rows name, or,
// past keptVersionsAtMost of them, the asked ones.
InstanceCrashes keptOf(CrashDays read, const QSet<QString> &asked, int days) {
    QSet<QString> named;
    for (const auto &day : std::as_const(read))
        for (auto version = day.begin(); version != day.end(); ++version) named.insert(version.key());
    // Exactly keptVersionsAtMost versions are still kept in full; one more switches to the asked
    // ones. The `versions` set stays empty here because everyVersion already answers for any of
    // them.
    if (named.size() <= keptVersionsAtMost) return InstanceCrashes{std::move(read), {}, true, days};
    // Removes versions but leaves the days, even those left empty. Without them an older day would
    // move into the newest `days` when the totals are made.
    for (auto &day : read) day.removeIf([&](const auto &entry) { return !asked.contains(entry.key()); });
    return InstanceCrashes{std::move(read), asked, false, days};
}

QString listingKey(const QString &appID) { return QStringLiteral("crash report listing\n") + appID; }

// The archive's record of a report's last listing:
// {"availability": <n>, "report": "<id>", "at": <ms since the epoch>, "instances": [["<id>", "<processing date>"], ...]}.
QByteArray listingRecord(const CrashReport &report) {
    QJsonArray instances;
    for (const auto &instance : report.instances)
        instances.append(QJsonArray{instance.id, instance.processingDate ? instance.processingDate->toString(Qt::ISODate) : QString()});
    // The availability is stored as its number, so the order of the enumerators is part of the
    // record's format: reordering them would give old records another meaning.
    return QJsonDocument(QJsonObject{{QStringLiteral("availability"), int(report.availability)},
                                     {QStringLiteral("report"), report.reportID},
                                     {QStringLiteral("at"), double(report.listedAt.toMSecsSinceEpoch())},
                                     {QStringLiteral("instances"), instances}})
        .toJson(QJsonDocument::Compact);
}

// A listing record read back into `report`; false when it isn't one.
bool readListing(const QByteArray &bytes, CrashReport &report) {
    // Fills `report` as it goes, so after false it may be partly set and should be thrown away, as
    // heldCrashReport does.
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    const int availability = record.value(QStringLiteral("availability")).toInt(-1);
    const double at = record.value(QStringLiteral("at")).toDouble(-1);
    if (availability < int(Availability::noRequest) || availability > int(Availability::read) || at < 0) return false;
    report.availability = Availability(availability);
    report.reportID = record.value(QStringLiteral("report")).toString();
    report.listedAt = QDateTime::fromMSecsSinceEpoch(qint64(at), QTimeZone::utc());
    for (const auto &entry : record.value(QStringLiteral("instances")).toArray()) {
        const QJsonArray pair = entry.toArray();
        const QString id = pair.at(0).toString();
        if (id.isEmpty()) return false;
        ASC::AnalyticsReportInstance instance{id, std::nullopt};
        // An undated instance was written with an empty string, which doesn't parse, so it comes
        // back without a date.
        const QDateTime day = QDateTime::fromString(pair.at(1).toString(), Qt::ISODate);
        if (day.isValid()) instance.processingDate = day;
        report.instances.append(instance);
    }
    // A listing marked as read needs a report and at least one instance to be of use. One that was
    // recorded with a limit of 0 days has no instances and is turned down here.
    return report.availability != Availability::read || (!report.reportID.isEmpty() && !report.instances.isEmpty());
}

}

QString archiveAddress(const QUrl &base) {
    // Leaves scheme, host and port. Bases that differ only in path, query or user part share their
    // records.
    return base.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// What the archive holds of one app's report for the account of the read.
struct CrashReport::Archived {
    // May be null: reads then find nothing and writes and removals do nothing, so the callers need
    // no test of their own.
    AccountArchive *archive = nullptr;
    QString address;
    QString account;
    AccountLease lease;

    // The records of the account of `credentials` at the service at `base`.
    static std::shared_ptr<const Archived> of(AccountArchive *archive, const QUrl &base, const ASCCredentials &credentials) {
        return std::make_shared<const Archived>(Archived{archive, archiveAddress(base), credentials.accountID(), credentials.lease});
    }

    std::optional<QByteArray> read(const QString &key) const {
        return archive ? archive->read(address, account, key) : std::nullopt;
    }
    void write(const QString &key, const QByteArray &value) const {
        if (archive) archive->write(address, account, key, value, lease);
    }
    void remove(const QString &key) const {
        if (archive) archive->remove(address, account, key);
    }
};

CrashReport::CrashReport() = default;
CrashReport::~CrashReport() = default;
CrashReport::CrashReport(const CrashReport &) = default;
CrashReport &CrashReport::operator=(const CrashReport &) = default;

// A report that isn't available has nothing left to read, so it counts as whole. `taken` also
// moves past instances that failed, so a whole report can still carry a `failure`.
bool CrashReport::isWhole() const { return availability != Availability::read || taken >= instances.size(); }

CrashTotals CrashReport::totals() const { return totals(versions); }

// Starts the sum over for another set of versions, using what is kept before anything is
// downloaded. `window` must be cleared together with `taken`, or the instances would be added a
// second time. Instances that failed earlier come up for reading again.
void CrashReport::retake(QSet<QString> asked) {
    versions = std::move(asked);
    taken = 0;
    window.clear();
    failure.reset();
    takeKept();
}

// `versions` here hides the member of that name. Passing versions outside the report's own can
// give too little, as an instance with very many versions keeps only those asked for when it was
// read.
CrashTotals CrashReport::totals(const QSet<QString> &versions) const {
    CrashTotals totals;
    totals.availability = availability;
    if (availability != Availability::read) return totals;
    // The newest `days` days the rows name, each row by its own day.
    CrashDays newest = window;
    keepNewest(newest, days);
    // The days are cut before the versions are filtered, so a day with crashes only in other
    // versions still uses up one of the `days`. A version without crashes in that span has no
    // entry in the totals.
    for (const auto &day : std::as_const(newest)) {
        for (auto version = day.begin(); version != day.end(); ++version)
            if (versions.contains(version.key())) addSaturating(totals.crashesByVersion[version.key()], version.value());
    }
    return totals;
}

void CrashReport::takeKept() {
    while (taken < instances.size()) {
        const auto found = kept.constFind(instances[taken].id);
        // Stops at the first instance it can't use, since `taken` is a position and can't express
        // a gap. An instance kept for 30 days serves a report of 7, but one trimmed to 7 lacks
        // days that a report of 30 needs. The kept versions must also cover those asked for.
        if (found == kept.constEnd() || found->keptDays < days || !(found->everyVersion || found->versions.contains(versions))) return;
        addDays(window, found->days);
        keepNewest(window, days);
        ++taken;
    }
}

// Picks up what other reads have stored since this report was made. A record found replaces `kept`
// as a whole; without one, what is in memory stays.
void CrashReport::takeArchived() {
    if (availability == Availability::read && archived && archived->archive) {
        const auto bytes = archived->read(keptInstancesKey(reportID));
        if (bytes) kept = instancesFrom(*bytes);
    }
    takeKept();
}

// Needs `archived`, which openCrashReport and heldCrashReport both set. Reading, adding and
// writing happen without a suspension in between, so another coroutine on this thread can't slip
// in and have its addition lost.
void CrashReport::keep(const QString &instanceID, InstanceCrashes read) {
    // Kept into what the archive holds now: another screen's read may have added to it meanwhile.
    const QString key = keptInstancesKey(reportID);
    KeptInstances current = instancesFrom(archived->read(key).value_or(QByteArray()));
    current.insert(instanceID, read);
    archived->write(key, instancesRecord(current));
    // The move comes last, because `read` is still copied into `current` above. The copy in memory
    // is what takeKept uses, also when there is no archive.
    kept.insert(instanceID, std::move(read));
}

// Finds the report and its instances and takes over what the archive already holds, but downloads
// no segments: readCrashInstances does that afterwards. The report comes back even when there is
// nothing to read, with `availability` saying why.
QCoro::Task<std::shared_ptr<CrashReport>> openCrashReport(ASCService &service, QString appID, int days, ASCCredentials credentials,
                                                          QSet<QString> versions, AccountArchive *archive, QDateTime now) {
    auto report = std::make_shared<CrashReport>();
    report->appID = appID;
    report->listedAt = now;
    report->days = std::max(days, 0);
    report->versions = std::move(versions);
    report->archived = CrashReport::Archived::of(archive, service.baseUrl(), credentials);
    const auto &archived = *report->archived;
    const ServiceWatch watch(service);
    const QString idsKey = reportIdsKey(appID);

    // The report's identifiers, once found, are kept: its instances are then the only list asked for.
    QList<ASC::AnalyticsReportInstance> listed;
    // No record, or one that can't be read, leaves the identifier empty and leads to the full
    // search below.
    const QJsonObject ids = QJsonDocument::fromJson(archived.read(idsKey).value_or(QByteArray())).object();
    report->reportID = ids.value(QStringLiteral("report")).toString();
    if (!report->reportID.isEmpty()) {
        try {
            listed = co_await watch.live().fetchReportInstances(report->reportID, QStringLiteral("DAILY"), credentials);
        } catch (const ASCError &error) {
            // These two errors don't mean that the report is gone. Searching again would only send
            // more requests to a service that is going away or has asked for fewer.
            if (error.kind() == ASCError::Kind::cancelled || error.isRateLimited()) throw;
            listed.clear();   // a report that went (its request stopped): found again below
        }
        // A kept report that lists nothing may belong to a request that stopped: found again below.
        if (listed.isEmpty()) {
            // The stored identifier is dropped before the search, so if the search fails, the next
            // opening doesn't try it again.
            archived.remove(idsKey);
            report->reportID.clear();
        }
    }
    if (report->reportID.isEmpty()) {
        const FoundReport found = co_await findReport(watch, appID, credentials, crashReports);
        report->availability = found.availability;
        if (found.availability != Availability::read) {
            // The lack of a request or report is recorded as well, so heldCrashReport can show
            // that state. With an invalid `now` the last listing stays as it was.
            if (now.isValid()) archived.write(listingKey(appID), listingRecord(*report));
            co_return report;
        }
        report->reportID = found.reportID;
        // Stored before the instances are listed: if that call throws, the next opening can still
        // skip the search.
        archived.write(idsKey, QJsonDocument(QJsonObject{{QStringLiteral("request"), found.requestID},
                                                         {QStringLiteral("report"), found.reportID}})
                                   .toJson(QJsonDocument::Compact));
        listed = co_await watch.live().fetchReportInstances(report->reportID, QStringLiteral("DAILY"), credentials);
    }
    // Judged by the full list, before it is cut to `days` instances, so a limit of 0 gives
    // Availability::read with nothing to read.
    report->availability = listed.isEmpty() ? Availability::noInstances : Availability::read;
    // Newest first; undated instances come last and are read only within the count.
    report->instances = listed.mid(0, std::min<qsizetype>(listed.size(), report->days));
    if (now.isValid()) archived.write(listingKey(appID), listingRecord(*report));

    report->kept = instancesFrom(archived.read(keptInstancesKey(report->reportID)).value_or(QByteArray()));
    // Instances that left the newest are never asked for again.
    QSet<QString> newest;
    for (const auto &instance : std::as_const(report->instances)) newest.insert(instance.id);
    // The record is rewritten only when something was removed, which spares a write on an opening
    // where the instances haven't changed.
    if (report->kept.removeIf([&](const auto &entry) { return !newest.contains(entry.key()); }) > 0)
        archived.write(keptInstancesKey(report->reportID), instancesRecord(report->kept));
    // Has to come after `instances`, `kept`, `days` and `versions` are all set, as it goes by all
    // of them.
    report->takeKept();
    co_return report;
}

// Builds the report from the archive alone, without a request to the service, as it stood at
// `listedAt`. Null means there is no usable listing; a listing that says there is no report still
// gives one.
std::shared_ptr<CrashReport> heldCrashReport(AccountArchive *archive, const QUrl &base, const ASCCredentials &credentials,
                                             const QString &appID, int days, QSet<QString> versions) {
    if (!archive) return nullptr;
    auto report = std::make_shared<CrashReport>();
    report->archived = CrashReport::Archived::of(archive, base, credentials);
    const auto bytes = report->archived->read(listingKey(appID));
    if (!bytes || !readListing(*bytes, *report)) return nullptr;
    report->appID = appID;
    report->days = std::max(days, 0);
    report->versions = std::move(versions);
    // The limit can only shorten the stored listing: asking for more days than it was recorded
    // with gives no more instances than it has.
    report->instances = report->instances.mid(0, std::min<qsizetype>(report->instances.size(), report->days));
    if (report->availability == Availability::read)
        report->kept = instancesFrom(report->archived->read(keptInstancesKey(report->reportID)).value_or(QByteArray()));
    report->takeKept();
    return report;
}

// Downloads instances until `taken` reaches `upTo`, which is a position from the start and not a
// number of further ones: with 2 taken, an `upTo` of 5 reads at most 3. The report is held by
// shared pointer, so it survives the suspensions.
QCoro::Task<> readCrashInstances(ASCService &service, std::shared_ptr<CrashReport> report, int upTo, ASCCredentials credentials) {
    if (report->availability != Availability::read) co_return;
    const ServiceWatch watch(service);
    SegmentTally tally;
    const int days = report->days;
    // Copied before the first suspension, so what is kept is labelled with the versions this read
    // began with.
    const auto versions = report->versions;
    const qsizetype end = std::min<qsizetype>(std::max(upTo, 0), report->instances.size());
    while (report->taken < end) {
        // A copy, since a reference into the report's list shouldn't be held across the co_await
        // below.
        const auto instance = report->instances[report->taken];
        auto read = std::make_shared<CrashDays>();   // touched only by `merge`, on this thread
        // Every version is read from a file: the instance then serves later
        // builds' versions too, without being read again.
        SegmentReader reader = [read, days](const QByteArray &file, const QDate &instanceDay, const StopFlag &stop) {
            CrashDays segment;
            if (const auto problem = addCrashSegment(file, instanceDay, segment, std::nullopt, days, &stop))
                return SegmentOutcome{{}, ASCError::parseFailed(*problem)};
            // The closure owns the segment and shares `read`, so the worker fills the one and
            // leaves the other to the merge.
            return SegmentOutcome{[read, days, segment = std::move(segment)] {
                                      addDays(*read, segment);
                                      keepNewest(*read, days);
                                  },
                                  std::nullopt};
        };
        const bool whole = co_await readInstance(watch, instance, credentials, reader, tally);
        // Moves on before success is known. Otherwise an instance that keeps failing would be
        // tried again in this loop without end.
        ++report->taken;
        if (!whole) continue;   // read again next time
        // Reached only when all segments were read, so a partial instance gets neither into the
        // window nor into the archive.
        addDays(report->window, *read);
        keepNewest(report->window, days);
        // After the window has been updated, because the move empties `read`.
        report->keep(instance.id, keptOf(std::move(*read), versions, days));
        // Following instances that are already kept are taken without a download. This can carry
        // `taken` past `end`, and the loop then stops.
        report->takeKept();
    }
    // Covers the case where the last instance read had failed and kept ones follow it, or where
    // the loop didn't run at all.
    report->takeKept();
    // The earliest failure stays over several calls, until retake clears it.
    if (tally.firstFailure && !report->failure) report->failure = tally.firstFailure;
}

}
