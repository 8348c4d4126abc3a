#include "analytics/AnalyticsReports.h"

#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "connect/ReportTables.h"
#include "connect/UnicodeText.h"
#include "connect/reports/ReportDecoding.h"

#include <QPointer>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace AnalyticsReports {

const QStringList engagementReports{QStringLiteral("App Store Discovery and Engagement Standard"),
                                    QStringLiteral("App Store Discovery and Engagement Detailed")};
const QStringList downloadsReports{QStringLiteral("App Downloads Standard"), QStringLiteral("App Downloads Detailed")};
const QStringList crashReports{QStringLiteral("App Crashes")};

namespace {

using ReportDecoding::Cells;
using ReportTables::addSaturating;

using Column = std::optional<qsizetype>;

Column column(const QStringList &header, const char *name) {
    const qsizetype at = header.indexOf(QLatin1String(name));
    if (at < 0) return std::nullopt;
    return at;
}

QByteArrayView cellAt(const Cells &cells, Column at) { return ReportDecoding::cellAt(cells, at); }

bool sameBytes(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0);
}

bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A count: thousands separators dropped, then the whole cell as a sign and digits.
std::optional<qint64> number(const Cells &cells, Column at) {
    if (!ReportDecoding::hasCell(cells, at)) return std::nullopt;
    const QByteArrayView cell = cells[*at];
    if (!cell.contains(',')) return ReportTables::readInteger(cell);
    QVarLengthArray<char, 64> digits;
    for (const char c : cell) {
        if (c != ',') digits.append(c);
    }
    return ReportTables::readInteger(QByteArrayView(digits.constData(), digits.size()));
}

// Whether the cell, trimmed and lower-cased, is `word` (a lower-case ASCII text).
bool isWord(QByteArrayView cell, QLatin1String word) {
    if (isAscii(cell)) {
        const QByteArrayView trimmed = cell.trimmed();
        return trimmed.size() == word.size() && qstrnicmp(trimmed.data(), trimmed.size(), word.data(), word.size()) == 0;
    }
    return UnicodeText::lowercased(QString::fromUtf8(cell).trimmed()) == word;
}

QString trimmedText(QByteArrayView cell) { return QString::fromUtf8(cell).trimmed(); }

// A row's own day, else the instance's day. Rows of a file share a few days,
// so the last date read is kept.
class DayReader {
public:
    QDate day(const Cells &cells, Column at, const QDate &fallback) {
        const QByteArrayView cell = cellAt(cells, at);
        if (!sameBytes(cell, m_lastText)) {
            m_lastText = cell.toByteArray();
            m_lastDay = parse(cell);
        }
        return m_lastDay.isValid() ? m_lastDay : fallback;
    }

private:
    static QDate parse(QByteArrayView cell) {
        const QByteArrayView text = cell.trimmed();
        const auto digits = [&](qsizetype from, qsizetype count) {
            int value = 0;
            for (qsizetype i = from; i < from + count; ++i) {
                if (text[i] < '0' || text[i] > '9') return -1;
                value = value * 10 + (text[i] - '0');
            }
            return value;
        };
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
    if (days.size() > qint64(keep) * 2 + 64 && !days.contains(day)) keepNewest(days, keep);
    return days[day];
}

std::mutex progressMutex;
RowProgress rowProgress;   // guarded by progressMutex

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
    const auto progress = currentRowProgress();
    const auto problem = ReportDecoding::forEachTextLine(file, [&](QByteArrayView line) {
        ReportDecoding::splitCells(line, cells);
        if (haveHeader) {
            rows.row(cells);
            if (++rowsRead % rowProgressStep == 0 && progress) progress(rowsRead, false);
            return true;
        }
        haveHeader = true;
        QStringList header;
        header.reserve(cells.size());
        for (const auto cell : cells) header.append(UnicodeText::lowercased(trimmedText(cell)));
        return rows.header(header);
    }, ReportDecoding::inflateLimit, ReportDecoding::maxLineBytes, stop);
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
        return m_namedMeasures || (m_event && m_counts);
    }

    void row(const Cells &cells) {
        if (m_namedMeasures) {
            const QDate day = m_dayReader.day(cells, m_date, m_fallback);
            if (!day.isValid()) return;
            FunnelDay &entry = entryFor(m_days, day, m_keep);
            if (const auto value = number(cells, m_impressions)) addSaturating(entry.impressions, *value);
            if (const auto value = number(cells, m_pageViews)) addSaturating(entry.productPageViews, *value);
            return;
        }
        const auto value = number(cells, m_counts);
        if (!value) return;
        const QByteArrayView kind = cellAt(cells, m_event);
        const bool impression = isWord(kind, QLatin1String("impression"));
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

class DownloadsRows {
public:
    DownloadsRows(const QDate &fallback, QMap<QDate, FunnelDay> &days, int keep) : m_fallback(fallback), m_days(days), m_keep(keep) {}

    bool header(const QStringList &names) {
        m_date = column(names, "date");
        m_counts = column(names, "counts");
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
    const std::optional<QSet<QString>> &m_versions;
    int m_keep;
    DayReader m_dayReader;
    Column m_date, m_version, m_crashes;
    bool m_missingColumns = true;   // until a header says otherwise: an empty file has neither
    QByteArray m_lastCell{"\n"};
    QString m_lastVersion;
    bool m_wanted = false;
};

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
    try {
        return reader(file, day, *stop);
    } catch (const ASCError &error) {
        return SegmentOutcome{{}, error};
    } catch (const std::exception &error) {
        return SegmentOutcome{{}, ASCError::parseFailed(QString::fromLocal8Bit(error.what()))};
    }
}

}

QCoro::Task<Availability> read(ASCService &service, QString appID, ASCCredentials credentials, QStringList names, int instances,
                               SegmentTally &tally, SegmentReader reader, InstanceSteps steps) {
    // The service belongs to a screen model that may go while this runs: each
    // step finds it first, and once it is gone the read ends.
    QPointer<ASCService> guard(&service);
    const auto live = [&guard]() -> ASCService & {
        if (!guard) throw ASCError::cancelled();
        return *guard;
    };
    // A segment being read on a worker when the service goes stops where it is.
    const auto stop = std::make_shared<StopFlag>(false);
    struct Watch {
        QMetaObject::Connection connection;
        ~Watch() { QObject::disconnect(connection); }
    } watch{QObject::connect(&live(), &QObject::destroyed, [stop] { stop->store(true); })};

    std::optional<QString> requestID;
    for (const auto &request : co_await live().fetchAnalyticsReportRequests(appID, credentials)) {
        if (request.accessType == QStringLiteral("ONGOING") && !request.stoppedDueToInactivity) {
            requestID = request.id;
            break;
        }
    }
    if (!requestID) co_return Availability::noRequest;

    const auto report = reportNamed(co_await live().fetchAnalyticsReports(*requestID, credentials), names);
    if (!report) co_return Availability::noReport;

    const auto listed = co_await live().fetchReportInstances(report->id, QStringLiteral("DAILY"), credentials);
    if (listed.isEmpty()) co_return Availability::noInstances;

    const auto countFailure = [&tally](const ASCError &error) {
        ++tally.failed;
        if (!tally.firstFailure) tally.firstFailure = error;
    };
    // Newest first; undated instances come last and are read only within the count.
    const auto toRead = listed.mid(0, std::min<qsizetype>(listed.size(), std::max(instances, 0)));
    if (steps.listed) steps.listed(report->id, toRead);
    for (const auto &instance : toRead) {
        if (steps.reuse && steps.reuse(instance)) continue;
        const QDate day = instance.processingDate ? instance.processingDate->date() : QDate();
        const auto segments = co_await live().fetchReportSegments(instance.id, credentials);
        bool whole = true;
        for (const auto &segment : segments) {
            QByteArray file;
            try {
                file = co_await live().fetchSegmentFile(segment.url, credentials.lease);
            } catch (const ASCError &error) {
                if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone: so is the read
                countFailure(error);
                whole = false;
                continue;
            }
            // Inflating and reading a file that holds up to 256 MB of text is never the UI thread's work.
            QFuture<SegmentOutcome> reading = QtConcurrent::run(readOffThread, reader, std::move(file), day, stop);
            SegmentOutcome outcome = co_await reading;
            if (!guard) throw ASCError::cancelled();   // what the worker gave has nowhere to go
            if (outcome.failure) {
                countFailure(*outcome.failure);
                whole = false;
                continue;
            }
            ++tally.read;
            if (outcome.merge) outcome.merge();
        }
        if (steps.finished) steps.finished(instance, whole);
    }
    co_return Availability::read;
}

// ---- The conversion funnel ---------------------------------------------------------------

void setRowProgress(RowProgress progress) {
    const std::lock_guard lock(progressMutex);
    rowProgress = std::move(progress);
}

std::optional<QString> addEngagementSegment(const QByteArray &file, const QDate &fallbackDay, QMap<QDate, FunnelDay> &days,
                                            int keepDays, const StopFlag *stop) {
    EngagementRows rows(fallbackDay, days, keepDays);
    auto problem = readRows(file, rows, stop);
    keepNewest(days, keepDays);
    return problem;
}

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
    QMap<QDate, FunnelDay> *target = &byDay;   // touched only by `merge`, on the caller's thread
    return [target, keep, add](const QByteArray &file, const QDate &day, const StopFlag &stop) {
        QMap<QDate, FunnelDay> read;
        if (const auto problem = add(file, day, read, keep, &stop)) return SegmentOutcome{{}, ASCError::parseFailed(*problem)};
        return SegmentOutcome{[target, keep, read = std::move(read)] {
                                  for (auto it = read.begin(); it != read.end(); ++it) {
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

QCoro::Task<Funnel> fetchFunnel(ASCService &service, QString appID, int days, ASCCredentials credentials) {
    Funnel funnel;
    QMap<QDate, FunnelDay> byDay;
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
    co_await std::move(downloadsRead);

    // Zeros from files that couldn't be read aren't figures: when none could, say why.
    if (funnel.tally.failed > 0 && funnel.tally.read == 0) throw *funnel.tally.firstFailure;

    // The newest `days` days, oldest first.
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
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
    if (problem) return problem;
    if (rows.missingColumns()) return QStringLiteral("The App Crashes report has no \"App Version\" and \"Crashes\" columns.");
    return std::nullopt;
}

namespace {

// What one instance's segments added up to: its newest `keptDays` days, with
// the totals of `versions`.
struct InstanceCrashes {
    CrashDays days;
    QSet<QString> versions;
    int keptDays = 0;
};
// One report's instances read whole, by instance id.
using KeptInstances = QHash<QString, InstanceCrashes>;

QString keptInstancesKey(const QString &reportID) { return QStringLiteral("crash report instances\n") + reportID; }

void addDays(CrashDays &into, const CrashDays &from) {
    for (auto day = from.begin(); day != from.end(); ++day) {
        auto &entry = into[day.key()];
        for (auto version = day->begin(); version != day->end(); ++version) addSaturating(entry[version.key()], version.value());
    }
}

}

QCoro::Task<CrashTotals> fetchCrashTotals(ASCService &service, QString appID, int days, ASCCredentials credentials,
                                          QSet<QString> versions) {
    days = std::max(days, 0);
    CrashTotals totals;
    SegmentTally tally;
    const QUrl base = service.baseUrl();
    // Touched only by `merge` and the steps, on this thread.
    struct Reading {
        QString keptKey;
        KeptInstances kept;   // this report's instances read before
        CrashDays instance;   // the instance being read
        CrashDays window;     // every instance's days so far
    };
    auto reading = std::make_shared<Reading>();
    SegmentReader reader = [reading, versions, days](const QByteArray &file, const QDate &instanceDay, const StopFlag &stop) {
        CrashDays read;
        if (const auto problem = addCrashSegment(file, instanceDay, read, versions, days, &stop))
            return SegmentOutcome{{}, ASCError::parseFailed(*problem)};
        return SegmentOutcome{[reading, days, read = std::move(read)] {
                                  addDays(reading->instance, read);
                                  keepNewest(reading->instance, days);
                              },
                              std::nullopt};
    };
    // A report instance never changes once made, so what was read of one
    // serves every later call, a Refresh's too.
    InstanceSteps steps;
    steps.listed = [&](const QString &reportID, const QList<ASC::AnalyticsReportInstance> &instances) {
        reading->keptKey = keptInstancesKey(reportID);
        reading->kept = KeptAnswers::findLasting<KeptInstances>(base, credentials, reading->keptKey).value_or(KeptInstances{});
        // Instances that left the newest are never asked for again.
        QSet<QString> listed;
        for (const auto &instance : instances) listed.insert(instance.id);
        if (reading->kept.removeIf([&](const auto &entry) { return !listed.contains(entry.key()); }) > 0)
            KeptAnswers::keepLasting(base, credentials, reading->keptKey, reading->kept);
    };
    steps.reuse = [&](const ASC::AnalyticsReportInstance &instance) {
        const auto found = reading->kept.constFind(instance.id);
        if (found == reading->kept.constEnd() || found->keptDays < days || !found->versions.contains(versions)) return false;
        addDays(reading->window, found->days);
        return true;
    };
    steps.finished = [&](const ASC::AnalyticsReportInstance &instance, bool whole) {
        CrashDays read = std::exchange(reading->instance, {});
        if (!whole) return;   // read again next time
        addDays(reading->window, read);
        // Kept into what is kept now: another screen's call may have added to it meanwhile.
        auto kept = KeptAnswers::findLasting<KeptInstances>(base, credentials, reading->keptKey).value_or(KeptInstances{});
        kept.insert(instance.id, InstanceCrashes{std::move(read), versions, days});
        KeptAnswers::keepLasting(base, credentials, reading->keptKey, std::move(kept));
    };
    auto read = AnalyticsReports::read(service, appID, credentials, crashReports, days, tally, std::move(reader), std::move(steps));
    totals.availability = co_await std::move(read);
    // A total over files that couldn't all be read would be too low: no figure is better.
    if (tally.firstFailure) throw *tally.firstFailure;

    // The newest `days` days the rows name, each row by its own day.
    keepNewest(reading->window, days);
    for (const auto &day : std::as_const(reading->window)) {
        for (auto version = day.begin(); version != day.end(); ++version)
            if (versions.contains(version.key())) addSaturating(totals.crashesByVersion[version.key()], version.value());
    }
    co_return totals;
}

}
