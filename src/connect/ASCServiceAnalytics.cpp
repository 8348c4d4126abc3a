// Analytics report requests, reports, instances and segment files, and the daily conversion funnel.
#include "connect/ASCService.h"

#include "connect/ASCDates.h"
#include "connect/ASCDecoding.h"
#include "connect/ASCMediaEnvelopes.h"
#include "connect/ReportTables.h"
#include "connect/UnicodeText.h"
#include "platform/Http.h"
#include "platform/TextUnits.h"
#include "platform/OffThread.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <limits>

namespace {

using ReportTables::addSaturating;

// A segment file (ReportTables::read) with lookups by column name.
struct CountsTable : ReportTables::Table {
    // The match is exact and case-sensitive, so callers must spell names the way
    // ReportTables::read leaves them in the header. If a name repeats, the first column wins. The
    // -1 that indexOf gives for a missing name becomes an empty optional, so it can't slip through
    // as an index.
    std::optional<qsizetype> column(const QString &name) const {
        const auto at = header.indexOf(name);
        if (at < 0) return std::nullopt;
        return at;
    }
    // Matches part of a cell, unlike column(), because a layout may put the measure's name inside
    // a longer heading: "impressions" is found in "total impressions".
    bool hasColumnContaining(const QString &text) const {
        return std::any_of(header.begin(), header.end(), [&](const QString &cell) { return cell.contains(text); });
    }
};

// CountsTable adds no data of its own, so the braces just fill its base with the parsed table.
CountsTable readTable(const QString &text) { return CountsTable{ReportTables::read(text)}; }

// A count: thousands separators removed, then an optional sign and digits.
std::optional<qint64> readCount(QString cell) {
    // "1,234" reads as 1234. The positions of the commas aren't checked, so "1,2" reads as 12.
    cell.remove(QLatin1Char(','));
    bool ok = false;
    const qint64 value = cell.toLongLong(&ok);
    // toLongLong ignores spaces around a number, so " 12" would pass without the two isSpace
    // tests. An empty cell is turned away before front() and back() are reached, and a number too
    // large for 64 bits fails through `ok`.
    if (!ok || cell.isEmpty() || cell.front().isSpace() || cell.back().isSpace()) return std::nullopt;
    return value;
}

// The "Counts" column of today's layout (one row per event and dimensions).
std::optional<qsizetype> countsColumn(const CountsTable &table) { return table.column(QStringLiteral("counts")); }

// Sums the counts of the rows whose `column` cell, lower-cased, passes `take`.
template <class Take> qint64 sumCounts(const CountsTable &table, qsizetype counts, std::optional<qsizetype> column, Take take) {
    // With the rows ("impression", "1,200") and ("page view", "300") and a `take` that looks for
    // "impression", the total is 1200. A row that can't be used is skipped and doesn't fail the
    // sum.
    qint64 total = 0;
    for (const auto &row : table.rows) {
        // A row may have fewer cells than the header, so each index is checked against the row
        // itself before use.
        if (row.size() <= counts) continue;
        // Without a `column` no row is filtered out and `take` isn't called. The cell is
        // lower-cased here, so `take` must compare with lower-case text.
        if (column && (row.size() <= *column || !take(UnicodeText::lowercased(row[*column])))) continue;
        if (const auto value = readCount(row[counts])) addSaturating(total, *value);
    }
    return total;
}

// The report of the first name in `names` that the list has (letter case aside).
std::optional<ASC::AnalyticsReport> reportNamed(const QList<ASC::AnalyticsReport> &reports, const QStringList &names) {
    // The names form the outer loop, so their order decides, not the order of the reports: a list
    // holding Detailed before Standard still yields Standard when that name comes first.
    for (const auto &name : names) {
        for (const auto &report : reports) {
            if (report.name.compare(name, Qt::CaseInsensitive) == 0) return report;
        }
    }
    return std::nullopt;
}

}

// The order is a preference: reportNamed falls back to the second name only when no report has the
// first.
const QStringList ASCService::engagementReportNames{QStringLiteral("App Store Discovery and Engagement Standard"),
                                                    QStringLiteral("App Store Discovery and Engagement Detailed")};
const QStringList ASCService::downloadsReportNames{QStringLiteral("App Downloads Standard"), QStringLiteral("App Downloads Detailed")};

// The parameters are taken by value because a coroutine outlives the call that starts it: a
// reference could dangle once the first co_await suspends. The other coroutines of this class do
// the same.
QCoro::Task<QList<ASCService::AnalyticsReportRequest>> ASCService::fetchAnalyticsReportRequests(QString appID,
                                                                                               ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    // Only this one page is read, so at most 200 requests are seen.
    request.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/analyticsReportRequests?limit=200"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchAnalyticsReportRequests::Resp>(co_await sendChecked(std::move(request)));
    QList<AnalyticsReportRequest> requests;
    requests.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        // Missing attributes read as an ongoing request that isn't stopped, so such an entry
        // counts as active for the callers that look for one.
        const auto a = item.attributes.value_or(ASCEnvelope::FetchAnalyticsReportRequests::Attrs{});
        requests.append(AnalyticsReportRequest{item.id, a.accessType.value_or(QStringLiteral("ONGOING")),
                                               a.stoppedDueToInactivity.value_or(false)});
    }
    co_return requests;
}

QCoro::Task<QString> ASCService::createAnalyticsReportRequest(WriteClaim claim, QString appID, ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.verb = "POST";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/analyticsReportRequests"));
    request.app = appID;
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("analyticsReportRequests")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("accessType"), QStringLiteral("ONGOING")}}},
        {QStringLiteral("relationships"), QJsonObject{{QStringLiteral("app"), toOne(QStringLiteral("apps"), appID)}}},
    });
    // The id in the reply is the quick way out. When createdID finds none, the request may still
    // have been created, so the list is searched before giving up.
    if (const auto id = co_await decodedWith(co_await sendChecked(std::move(request)), &ASCService::createdID)) co_return *id;
    for (const auto &existing : co_await fetchAnalyticsReportRequests(appID, credentials)) {
        // The same test picks the active request in fetchConversionFunnel, so the id returned here
        // belongs to a request the funnel would accept too.
        if (existing.accessType == QStringLiteral("ONGOING") && !existing.stoppedDueToInactivity) co_return existing.id;
    }
    throw ASCError::parseFailed(QStringLiteral("The new report request isn't listed."));
}

QCoro::Task<QList<ASCService::AnalyticsReport>> ASCService::fetchAnalyticsReports(QString requestID, ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/analyticsReportRequests/") + segment(requestID) + QStringLiteral("/reports?limit=200"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchAnalyticsReports::Resp>(co_await sendChecked(std::move(request)));
    QList<AnalyticsReport> reports;
    reports.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        const auto a = item.attributes.value_or(ASCEnvelope::FetchAnalyticsReports::Attrs{});
        // A report without a name stays in the list with an empty one, which matches none of the
        // names that reportNamed is given.
        reports.append(AnalyticsReport{item.id, a.name.value_or(QString()), a.category.value_or(QString())});
    }
    co_return reports;
}

QCoro::Task<QList<ASCService::AnalyticsReportInstance>> ASCService::fetchReportInstances(QString reportID, QString granularity,
                                                                                        ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/analyticsReports/") + segment(reportID) + QStringLiteral("/instances?filter[granularity]=") +
                           queryValue(granularity) + QStringLiteral("&limit=200"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchReportInstances::Resp>(co_await sendChecked(std::move(request)));
    QList<AnalyticsReportInstance> instances;
    instances.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        // The date stays empty when the attribute is missing or isn't a readable day. The instance
        // is still listed, and callers must check the date.
        std::optional<QDateTime> date;
        if (item.attributes && item.attributes->processingDate) {
            // Midnight UTC gives equal values for equal days, whatever the local time zone.
            // fetchConversionFunnel relies on this when it uses the dates of two different reports
            // as map keys.
            if (const auto day = ASCDates::parseDay(*item.attributes->processingDate)) date = QDateTime(*day, QTime(0, 0), Qt::UTC);
        }
        instances.append(AnalyticsReportInstance{item.id, date});
    }
    // Newest first, with undated instances treated as the oldest. fetchConversionFunnel takes
    // instances from the front and depends on this order. The stable sort keeps the server's order
    // among equal dates.
    std::stable_sort(instances.begin(), instances.end(), [](const AnalyticsReportInstance &a, const AnalyticsReportInstance &b) {
        return a.processingDate.value_or(ASCDates::distantPast()) > b.processingDate.value_or(ASCDates::distantPast());
    });
    co_return instances;
}

QCoro::Task<QList<ASCService::AnalyticsReportSegment>> ASCService::fetchReportSegments(QString instanceID, ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/analyticsReportInstances/") + segment(instanceID) + QStringLiteral("/segments?limit=200"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchReportSegments::Resp>(co_await sendChecked(std::move(request)));
    QList<AnalyticsReportSegment> segments;
    for (const auto &item : envelope.data) {
        // Entries that offer nothing to download are dropped, so the result can be shorter than
        // the server's list.
        if (!item.attributes || !item.attributes->url) continue;
        // Strict mode rejects a malformed address, where the default mode would try to repair it.
        // A relative one is dropped as well, since it names no host.
        const QUrl url(*item.attributes->url, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative()) continue;
        segments.append(AnalyticsReportSegment{item.attributes->checksum, url});
    }
    co_return segments;
}

QCoro::Task<QByteArray> ASCService::fetchSegmentFile(QUrl url, AccountLease lease) {
    // The size limit goes along with the request, and the lease is handed over with it. No JWT is
    // made for this download, unlike the API calls above.
    const Http::Response response = co_await fetchAsset(std::move(url), m_limits.reportBytes, std::move(lease));
    if (!response.isSuccess()) throw ASCError::http(response.status, QString());
    // Segment files are gzip; LZFSE ("bvx…") can't be decoded on this system.
    if (response.body.startsWith("bvx")) {
        // Raised before gunzip sees the bytes, so the message names the format and not just a
        // failed decompression.
        throw ASCError::parseFailed(QStringLiteral("The analytics segment is compressed with LZFSE, which can't be decoded here."));
    }
    co_return response.body;
}

QCoro::Task<QString> ASCService::downloadSegment(QUrl url, AccountLease lease) {
    const QByteArray body = co_await fetchSegmentFile(std::move(url), std::move(lease));
    // A segment inflates to as much as 256 MB: never on the caller's (UI) thread.
    struct Decoded {
        // An empty `problem` means that `text` is valid. The two travel together because the
        // worker hands back a single value.
        QString text;
        QString problem;
    };
    // The copy of `body` shares its bytes and gives the worker its own reference, so the lambda
    // depends on nothing in the coroutine's frame.
    const auto decode = [body] {
        QString problem;
        const auto bytes = gunzip(body, &problem);
        if (!bytes) return Decoded{{}, QStringLiteral("The analytics segment couldn't be decompressed: ") + problem};
        // Strict decoding rejects the whole segment on an invalid byte. Replacement characters
        // could alter a column or event name, and rows would then drop out of the sums unnoticed.
        auto text = TextUnits::decodeUtf8Strict(*bytes);
        if (!text) return Decoded{{}, QStringLiteral("The analytics segment isn't UTF-8 text.")};
        return Decoded{std::move(*text), {}};
    };
    QFuture<Decoded> decoding = QtConcurrent::run(OffThread::pool(), decode);
    Decoded decoded = co_await decoding;
    // The worker reports failure as text, and the ASCError is thrown only here, after the await,
    // where the caller's handler can catch it by type.
    if (!decoded.problem.isEmpty()) throw ASCError::parseFailed(decoded.problem);
    co_return std::move(decoded.text);
}

std::pair<qint64, qint64> ASCService::readEngagementSegment(const QString &segment) {
    const CountsTable table = readTable(segment);
    // The older layout names its measures in the header.
    if (table.hasColumnContaining(QStringLiteral("impressions")) || table.hasColumnContaining(QStringLiteral("page views"))) {
        // The older parser gets the raw text and does its own reading. `table` served only to
        // recognise the layout.
        return parseImpressionsAndPageViews(segment);
    }
    // Today's layout has one row per event with its "Counts".
    const auto counts = countsColumn(table);
    const auto event = table.column(QStringLiteral("event"));
    // A table without both columns counts as zero for both figures and isn't an error.
    if (!counts || !event) return {0, 0};
    // The same rows are walked once for each measure. The search is for part of the cell, so
    // "impression" and "impressions" both count.
    const qint64 impressions = sumCounts(table, *counts, event, [](const QString &e) { return e.contains(QStringLiteral("impression")); });
    const qint64 pageViews = sumCounts(table, *counts, event, [](const QString &e) { return e.contains(QStringLiteral("page view")); });
    return {impressions, pageViews};
}

qint64 ASCService::readDownloadsSegment(const QString &segment) {
    const CountsTable table = readTable(segment);
    const auto counts = countsColumn(table);
    // The absence of a "counts" column is what marks the older layout here, so this test must come
    // before the ones that use *counts.
    if (!counts) return parseDownloads(segment);
    // Today's layout: first-time downloads and redownloads, by "Download Type".
    if (const auto type = table.column(QStringLiteral("download type"))) {
        // "redownload" contains "download", so one test takes both kinds, while a type such as
        // "auto-update" is left out.
        return sumCounts(table, *counts, type, [](const QString &t) { return t.contains(QStringLiteral("download")); });
    }
    // Tables without a download type are filtered by event, where an install counts as well.
    if (const auto event = table.column(QStringLiteral("event"))) {
        return sumCounts(table, *counts, event, [](const QString &e) {
            return e.contains(QStringLiteral("download")) || e.contains(QStringLiteral("install"));
        });
    }
    // With neither column to filter by, every row with a readable count is summed. The lambda only
    // satisfies the template and isn't called.
    return sumCounts(table, *counts, std::nullopt, [](const QString &) { return true; });
}

QCoro::Task<ASCService::ConversionFunnel> ASCService::fetchConversionFunnel(QString appID, int days, ASCCredentials credentials) {
    ConversionFunnel funnel;
    // A negative value becomes 0, so readInstances reads nothing.
    days = std::max(days, 0);

    // The first ongoing request that hasn't stopped is used. Later ones are ignored.
    std::optional<AnalyticsReportRequest> active;
    for (const auto &request : co_await fetchAnalyticsReportRequests(appID, credentials)) {
        if (request.accessType == QStringLiteral("ONGOING") && !request.stoppedDueToInactivity) {
            active = request;
            break;
        }
    }
    if (!active) {
        funnel.status = FunnelStatus::noRequest;
        co_return funnel;
    }

    const auto reports = co_await fetchAnalyticsReports(active->id, credentials);
    const auto engagement = reportNamed(reports, engagementReportNames);
    const auto downloads = reportNamed(reports, downloadsReportNames);
    // Only the engagement report is required. Without a downloads report the funnel goes on, and
    // downloadCounts stays empty.
    if (!engagement) {
        funnel.status = FunnelStatus::noReportsYet;
        co_return funnel;
    }

    // The maps are filled independently, so a date may be present in one and absent from another.
    QMap<QDateTime, qint64> impressions, pageViews, downloadCounts;
    std::optional<ASCError> firstFailure;
    // Reads the first three segments of each of the newest `days` dated instances.
    const auto readInstances = [&](const QList<AnalyticsReportInstance> &instances,
                                   std::function<void(const QDateTime &, const QString &)> add) -> QCoro::Task<> {
        // This lambda is a coroutine that captures by reference. That holds because it is a named
        // local and each call is awaited at once, which keeps the lambda, the lists and the
        // counters alive while it is suspended.
        for (qsizetype i = 0; i < std::min<qsizetype>(instances.size(), days); ++i) {
            const auto &instance = instances[i];
            // Undated instances sort to the end, so they take up places within `days` only after
            // the dated ones run out.
            if (!instance.processingDate) continue;
            // This call is outside the try block: failing to list the segments ends the whole
            // funnel, while failing to download one is only counted.
            const auto segments = co_await fetchReportSegments(instance.id, credentials);
            for (qsizetype s = 0; s < std::min<qsizetype>(segments.size(), 3); ++s) {
                QString text;
                try {
                    text = co_await downloadSegment(segments[s].url, credentials.lease);
                    ++funnel.segmentsRead;
                } catch (const ASCError &error) {
                    if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone
                    ++funnel.segmentsFailed;
                    // Set with the first failed segment, so it holds a value whenever
                    // segmentsFailed is above zero. The throw after the reading depends on that.
                    if (!firstFailure) firstFailure = error;
                }
                // Runs after a failed download too, with empty text, so the day still gets its
                // entry in the maps.
                add(*instance.processingDate, text);
            }
        }
    };

    const auto engagementInstances = co_await fetchReportInstances(engagement->id, QStringLiteral("DAILY"), credentials);
    if (engagementInstances.isEmpty()) {
        funnel.status = FunnelStatus::noInstances;
        co_return funnel;
    }
    co_await readInstances(engagementInstances, [&](const QDateTime &date, const QString &text) {
        const auto [seen, viewed] = readEngagementSegment(text);
        // operator[] creates a missing date with 0, so several segments of one day add up under
        // one key.
        addSaturating(impressions[date], seen);
        addSaturating(pageViews[date], viewed);
    });
    if (downloads) {
        const auto downloadInstances = co_await fetchReportInstances(downloads->id, QStringLiteral("DAILY"), credentials);
        co_await readInstances(downloadInstances, [&](const QDateTime &date, const QString &text) {
            addSaturating(downloadCounts[date], readDownloadsSegment(text));
        });
    }

    // Zeros from files that couldn't be read aren't figures: when none could, say why.
    if (funnel.segmentsFailed > 0 && funnel.segmentsRead == 0) throw *firstFailure;

    // The union of all dates: impressions for days 1 and 2 with downloads for days 2 and 3 give
    // three dates. QSet has no order, so the list must be sorted before the points are built.
    QSet<QDateTime> dateSet;
    for (const auto *map : {&impressions, &pageViews, &downloadCounts}) {
        for (auto it = map->keyBegin(); it != map->keyEnd(); ++it) dateSet.insert(*it);
    }
    QList<QDateTime> dates(dateSet.begin(), dateSet.end());
    std::sort(dates.begin(), dates.end());
    funnel.points = buildFunnelPoints(dates, impressions, pageViews, downloadCounts);
    // `ok` doesn't mean that every file was read. segmentsFailed can be above zero as long as at
    // least one segment succeeded.
    funnel.status = funnel.points.isEmpty() ? FunnelStatus::emptyData : FunnelStatus::ok;
    co_return funnel;
}
