// Daily sales and subscription reports: gzip TSV files from the reports endpoint.
#include "connect/ASCService.h"

#include "connect/ReportTables.h"
#include "connect/UnicodeText.h"
#include "connect/reports/ReportDecoding.h"
#include "platform/Bounded.h"
#include "platform/Http.h"
#include "platform/TextUnits.h"
#include "platform/OffThread.h"

#include <QHash>
#include <QPointer>

#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

using ReportDecoding::Cells;
using ReportDecoding::cellAt;
using ReportDecoding::hasCell;

// Invalid bytes become replacement characters here without an error; parseSubscriptionReport
// therefore has to check the whole report before it reads cells.
QString cellText(QByteArrayView cell) { return QString::fromUtf8(cell); }

// Without time zone data for the named zone, a fixed offset of eight hours behind UTC stands in.
// It knows no daylight saving time, so in summer its days begin an hour late.
QTimeZone losAngeles() {
    const QTimeZone zone(QByteArrayLiteral("America/Los_Angeles"));
    return zone.isValid() ? zone : QTimeZone(-8 * 3600);
}

// Texts App Store Connect answers a report day with when it has no report for it.
const char *const noReportPhrases[] = {"no sales", "no report", "report is not available", "reports are not available",
                                       "not available yet"};

// Report days answered "no report", with the Los Angeles day of the answer, by vendor number.
QHash<QString, QHash<QString, QDate>> &missingReports() {
    // One table for the whole process, shared by all service objects. It is handed out by
    // reference, so callers change it in place, and there is no lock around it.
    static QHash<QString, QHash<QString, QDate>> days;
    return days;
}

}

// Drops remembered "no report" answers, so that fetchReportDay asks the server for those days
// again. An empty number clears the table for every vendor. A number of spaces alone isn't empty:
// it is trimmed and matches only keys that are blank too.
void ASCService::forgetMissingReports(const QString &vendorNumber) {
    auto &days = missingReports();
    if (vendorNumber.isEmpty()) {
        days.clear();
        return;
    }
    // Days are kept under the vendor number as it was sent, spaces and all.
    const QString vendor = vendorNumber.trimmed();
    // The loop header has no increment because erase already returns the following entry; stepping
    // again would skip one or run past the end.
    for (auto it = days.begin(); it != days.end();)
        it = it.key().trimmed() == vendor ? days.erase(it) : std::next(it);
}

// The two limits are declared apart but must stay equal; changing one alone stops the build.
static_assert(ASCService::gunzipLimit == ReportDecoding::inflateLimit);

std::optional<QByteArray> ASCService::gunzip(const QByteArray &bytes, QString *error, qint64 limit) {
    return ReportDecoding::gunzip(bytes, error, limit);
}

// ---- Report days ------------------------------------------------------------------------------

bool ASCService::isNoReportAnswer(int status, const QByteArray &body) {
    // A 404 counts whatever its body says. A 400 can also mean a malformed request, so it counts
    // only when its text holds one of the phrases. The body is lowered before the comparison, so
    // the phrases must be in lower case: "No Sales were found" matches "no sales".
    if (status == 404) return true;
    if (status != 400) return false;
    const QString text = UnicodeText::lowercased(QString::fromUtf8(body));
    return std::any_of(std::begin(noReportPhrases), std::end(noReportPhrases),
                       [&](const char *phrase) { return text.contains(QLatin1String(phrase)); });
}

// Gets one day's report and returns the answer whatever its status, so callers have to look at the
// status themselves. A "no report" answer is remembered for the rest of the Los Angeles day on
// which it was asked for.
QCoro::Task<Http::Response> ASCService::fetchReportDay(QString reportType, QString version, QString day, QString vendorNumber,
                                                       ASCToken token) {
    Request request;
    request.token = std::move(token);
    request.url = endpoint(QStringLiteral("/v1/salesReports?filter[frequency]=DAILY&filter[reportType]=") + queryValue(reportType) +
                           QStringLiteral("&filter[reportSubType]=SUMMARY&filter[vendorNumber]=") + queryValue(vendorNumber) +
                           QStringLiteral("&filter[reportDate]=") + queryValue(day) + QStringLiteral("&filter[version]=") +
                           queryValue(version));
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/a-gzip")));
    request.maxBytes = m_limits.reportBytes;
    // A day that had no report earlier today has none now: answered as then, without asking.
    const QString kept = m_baseUrl.toString() + QLatin1Char('\n') + reportType + QLatin1Char('\n') + version + QLatin1Char('\n') + day;
    // Taken before the request goes out: a question sent at 23:59 and answered at 00:01 is filed
    // under the old day, so the next call asks again.
    const QDate today = m_clock.now().toTimeZone(losAngeles()).date();
    // For an unknown vendor or day, value() yields a null date, which never equals today, so the
    // request is sent. A match is answered with a 404 made here, which isNoReportAnswer accepts
    // like one from the server.
    if (missingReports().value(vendorNumber).value(kept) == today) {
        Http::Response none;
        none.status = 404;
        co_return none;
    }
    Http::Response response = co_await send(std::move(request));
    // Inserting under the same key replaces the date of an older answer, so a day has at most one
    // entry per key.
    if (isNoReportAnswer(response.status, response.body)) missingReports()[vendorNumber].insert(kept, today);
    co_return response;
}

// Returns the body as it arrived, not decompressed. Any status but success throws, and that
// includes a day without a report, which walkReportDays and fetchSalesPoints pass over instead.
QCoro::Task<QByteArray> ASCService::fetchSalesReportDay(QString day, QString vendorNumber, ASCToken token) {
    const Http::Response response = co_await fetchReportDay(QStringLiteral("SALES"), QString::fromLatin1(salesReportVersion), day,
                                                            vendorNumber, token);
    if (!response.isSuccess()) throw ASCError::answered(response.status, response.body);
    co_return response.body;
}

// Keeps the same contract as fetchSalesReportDay: the body comes back undecoded, and a day without
// a report throws.
QCoro::Task<QByteArray> ASCService::fetchSubscriptionReportDay(QString day, QString vendorNumber, ASCToken token) {
    const Http::Response response = co_await fetchReportDay(QStringLiteral("SUBSCRIPTION"), QString::fromLatin1(subscriptionReportVersion),
                                                            day, vendorNumber, token);
    if (!response.isSuccess()) throw ASCError::answered(response.status, response.body);
    co_return response.body;
}

// Asks for one day at a time, newest first, until `read` returns true or the days run out. Days
// without a report are skipped and never reach `read`; any other failure throws and ends the walk.
// With zero or fewer days nothing is asked for, though the vendor number must still be there.
QCoro::Task<> ASCService::walkReportDays(
    ASCCredentials credentials, int days, QString reportType, QString version,
    std::function<bool(const QByteArray &report, const QDateTime &day, const QString &dayText)> read) {
    credentials = credentials.forReports();   // a new vendor number ends the walk
    const QString vendorNumber = credentials.vendorNumber.trimmed();
    if (vendorNumber.isEmpty()) throw ASCError::missingVendorNumber();
    ASCToken token = makeJWT(credentials, m_clock);
    QDateTime signedAt = m_clock.now();

    // Days are Los Angeles calendar dates: yesterday there, then the days before it.
    const QDateTime now = m_clock.now().toTimeZone(losAngeles());
    for (int i = 0; i < days; ++i) {
        // The first day is yesterday in Los Angeles, not in UTC: at 05:00 UTC on 10 January it is
        // still 9 January there, so the walk starts with the 8th. The time of day is carried
        // along, so `read` gets a moment within the day, not its midnight.
        const QDateTime day = now.addDays(-(i + 1));
        const QString dayText = day.date().toString(Qt::ISODate);

        // A long fetch outlives a token's 20 minutes: sign again while there is time to spare.
        if (signedAt.secsTo(m_clock.now()) > reportTokenRefreshAge) {
            token = makeJWT(credentials, m_clock);
            signedAt = m_clock.now();
        }
        const Http::Response response = co_await fetchReportDay(reportType, version, dayText, vendorNumber, token);
        if (!response.isSuccess()) {
            if (isNoReportAnswer(response.status, response.body)) continue;
            throw ASCError::answered(response.status, response.body);
        }
        if (read(response.body, day.toUTC(), dayText)) co_return;
    }
}

// Turns a missing result of gunzip into an exception that names the day, so callers needn't check
// for one.
QByteArray ASCService::decompressReport(const QByteArray &body, const QString &dayText) {
    QString problem;
    auto report = gunzip(body, &problem);
    if (!report) throw ASCError::parseFailed(QStringLiteral("The report for %1 couldn't be decompressed: %2").arg(dayText, problem));
    return std::move(*report);
}

// ---- Sales -------------------------------------------------------------------------------------

QCoro::Task<QList<SalesPoint>> ASCService::fetchSalesPoints(ASCCredentials credentials, int days, int skipDays) {
    credentials = credentials.forReports();   // a new vendor number ends the walk
    const QString vendorNumber = credentials.vendorNumber.trimmed();
    if (vendorNumber.isEmpty()) throw ASCError::missingVendorNumber();
    ASCToken token = makeJWT(credentials, m_clock);
    QDateTime signedAt = m_clock.now();
    // Becomes null when the service is destroyed, so a day that starts later can notice it before
    // touching a member.
    QPointer<ASCService> self(this);

    // Each day's answer goes to its own slot, so the days keep their order whichever answer comes first.
    struct Slot {
        QDateTime day;
        QString dayText;
        std::optional<QByteArray> body;   // none: no report that day, or not asked
        // A failure is stored instead of thrown at once, since which one is reported depends on
        // the order of the days, not on which came first.
        std::exception_ptr refusal;
    };
    const QDateTime now = m_clock.now().toTimeZone(losAngeles());
    // A negative count is raised to 0 first; converted to size_t directly it would become a huge
    // size.
    std::vector<Slot> daySlots(size_t(std::max(0, days)));
    for (size_t i = 0; i < daySlots.size(); ++i) {
        daySlots[i].day = now.addDays(-(qint64(i) + 1 + std::max(0, skipDays)));
        daySlots[i].dayText = daySlots[i].day.date().toString(Qt::ISODate);
    }
    // The function captures this frame's locals by reference, so the frame must stay until all
    // days have ended, which the co_await below sees to.
    auto fetchingDays = Bounded::forEach(qsizetype(daySlots.size()), reportDaysAtOnce, [&](qsizetype index) -> QCoro::Task<bool> {
        Slot &slot = daySlots[size_t(index)];
        try {
            if (!self) throw ASCError::cancelled();
            // A long fetch outlives a token's 20 minutes: sign again while there is time to spare.
            if (signedAt.secsTo(m_clock.now()) > reportTokenRefreshAge) {
                // The token is shared by all days, but fetchReportDay takes its own copy, so a new
                // one doesn't disturb requests under way.
                token = makeJWT(credentials, m_clock);
                signedAt = m_clock.now();
            }
            auto fetching = fetchReportDay(QStringLiteral("SALES"), QString::fromLatin1(salesReportVersion), slot.dayText, vendorNumber, token);
            const Http::Response response = co_await std::move(fetching);
            // A "no report" answer sets neither body nor refusal: the slot stays empty and the
            // next days go on.
            if (response.isSuccess()) slot.body = response.body;
            else if (!isNoReportAnswer(response.status, response.body)) throw ASCError::answered(response.status, response.body);
        } catch (...) {
            // No older day is asked for; those under way still end.
            slot.refusal = std::current_exception();
            co_return false;
        }
        co_return true;
    });
    co_await std::move(fetchingDays);

    // The days newer than the first refusal are decoded side by side; a day
    // that doesn't decode fails the fetch before the refusal of an older day.
    QList<ReportDecoding::SalesDay> bodies;
    std::exception_ptr walkFailure;
    // Slots run from newest to oldest. If slots 0 and 1 have bodies, 2 was refused and 3 has a
    // body, only 0 and 1 are decoded, and the refusal of 2 is kept for later.
    for (const auto &slot : daySlots) {
        if (slot.refusal) {
            walkFailure = slot.refusal;
            break;
        }
        if (slot.body) bodies.append({*slot.body, slot.day.toUTC(), slot.dayText});
    }
    // The bodies are moved into the function, so the worker owns what it reads and needs nothing
    // of the service or this frame.
    const auto decode = [bodies = std::move(bodies)] { return ReportDecoding::decodeSalesDays(bodies, 0, OffThread::pool()); };
    const QList<ReportDecoding::DecodedSalesDay> decoded = co_await QtConcurrent::run(OffThread::pool(), decode);
    QList<SalesPoint> points;
    // A day may decode to neither error nor point; it then adds nothing to the list.
    for (const auto &day : decoded) {
        if (day.error) throw ASCError::parseFailed(*day.error);
        if (day.point) points.append(*day.point);
    }
    // Has to come after the loop above, or a refusal would hide the decoding error of a newer day.
    if (walkFailure) std::rethrow_exception(walkFailure);
    std::stable_sort(points.begin(), points.end(), [](const SalesPoint &a, const SalesPoint &b) { return a.date < b.date; });
    co_return points;
}

std::optional<SalesPoint> ASCService::parseSalesReport(const QByteArray &report, const QDateTime &day) {
    return ReportDecoding::parseSalesReport(report, day);
}

// Decodes one day on the calling thread. A result with neither error nor point is returned as no
// point and doesn't throw.
std::optional<SalesPoint> ASCService::decodeSalesReport(const QByteArray &body, const QDateTime &day, const QString &dayText) {
    auto decoded = ReportDecoding::decodeSalesDay(body, day, dayText);
    if (decoded.error) throw ASCError::parseFailed(*decoded.error);
    return std::move(decoded.point);
}

// ---- Subscriptions --------------------------------------------------------------------------------

QCoro::Task<std::optional<ASCService::SubscriptionSnapshot>> ASCService::fetchSubscriptionSnapshot(ASCCredentials credentials, int days) {
    std::optional<SubscriptionSnapshot> snapshot;
    co_await walkReportDays(credentials, days, QStringLiteral("SUBSCRIPTION"), QString::fromLatin1(subscriptionReportVersion),
                            [&snapshot](const QByteArray &body, const QDateTime &day, const QString &dayText) {
                                const QByteArray report = decompressReport(body, dayText);
                                // An empty file says nothing about the day: it has no report, and an older day may.
                                if (report.isEmpty()) return false;
                                // A report that lacks a required column still gives a snapshot,
                                // only without rows, and so it ends the walk as well.
                                snapshot = parseSubscriptionReport(report, day);
                                if (!snapshot) {
                                    throw ASCError::parseFailed(QStringLiteral("The subscription report for %1 isn't UTF-8 text.").arg(dayText));
                                }
                                return true;
                            });
    co_return snapshot;
}

// The first line fixes the column positions; each later line is added to the aggregate of its
// subscription, and the aggregates become rows at the end. Only text that isn't UTF-8 gives no
// snapshot.
std::optional<ASCService::SubscriptionSnapshot> ASCService::parseSubscriptionReport(const QByteArray &report, const QDateTime &day) {
    if (!TextUnits::isValidUtf8(report)) return std::nullopt;
    SubscriptionSnapshot snapshot{day, {}};

    QStringList header;
    // These five columns are required. Those declared next may be missing: their counts are then 0
    // and their texts are left unset.
    std::optional<int> appName, appID, subName, subID, activeStandard;
    std::optional<int> group, duration, proceeds, freeTrial, payUpFront, payAsYouGo, billingRetry, grace, proceedsCurrency;
    qsizetype needed = 0;
    QMap<QString, Agg> aggregates;
    // One buffer serves every line, so whatever must outlast a line is copied out with cellText.
    Cells cells;
    ReportDecoding::forEachLine(report, [&](QByteArrayView line) {
        ReportDecoding::splitCells(line, cells);
        if (header.isEmpty()) {
            for (const auto cell : cells) header.append(cellText(cell));
            appName = columnIndex(QStringLiteral("App Name"), header);
            appID = columnIndex(QStringLiteral("App Apple ID"), header);
            subName = columnIndex(QStringLiteral("Subscription Name"), header);
            subID = columnIndex(QStringLiteral("Subscription Apple ID"), header);
            activeStandard = columnIndex(QStringLiteral("Active Standard Price Subscriptions"), header);
            group = columnIndex(QStringLiteral("Subscription Group ID"), header);
            duration = columnIndex(QStringLiteral("Standard Subscription Duration"), header);
            proceeds = columnIndex(QStringLiteral("Developer Proceeds"), header);
            freeTrial = columnIndex(QStringLiteral("Active Free Trial Introductory Offer Subscriptions"), header);
            payUpFront = columnIndex(QStringLiteral("Active Pay Up Front Introductory Offer Subscriptions"), header);
            payAsYouGo = columnIndex(QStringLiteral("Active Pay As You Go Introductory Offer Subscriptions"), header);
            billingRetry = columnIndex(QStringLiteral("Billing Retry"), header);
            grace = columnIndex(QStringLiteral("Grace Period"), header);
            proceedsCurrency = columnIndex(QStringLiteral("Proceeds Currency"), header);
            if (!appName || !appID || !subName || !subID || !activeStandard) return false;   // the empty snapshot
            // The highest required position decides how long a line must be: if it is 12, a line
            // needs at least 13 cells, and shorter ones are skipped below. Optional columns aren't
            // part of it, so they are checked one by one.
            needed = std::max({*appName, *appID, *subName, *subID, *activeStandard});
            return true;
        }
        if (cells.size() <= needed) return true;
        const QByteArrayView id = cells[*subID];
        if (id.isEmpty()) return true;

        // The first line of a subscription creates its entry; later lines with the same id replace
        // the names but add to the counts.
        Agg &agg = aggregates[cellText(id)];
        agg.appName = cellText(cells[*appName]);
        agg.appID = cellText(cells[*appID]);
        agg.subName = cellText(cells[*subName]);
        agg.subID = cellText(id);
        const auto column = [](std::optional<int> index) { return index ? std::optional<qsizetype>(*index) : std::nullopt; };
        // Replaced only when the line has the cell, so a short line doesn't wipe out what an
        // earlier one gave.
        if (hasCell(cells, column(group))) agg.group = cellText(cells[*group]);
        if (hasCell(cells, column(duration))) agg.duration = cellText(cells[*duration]);
        // A number that can't be read counts as 0, so it doesn't cost the line its other counts.
        const auto count = [&](std::optional<int> index) { return ReportTables::readInteger(cellAt(cells, column(index))).value_or(0); };
        ReportTables::addSaturating(agg.activeStd, count(activeStandard));
        ReportTables::addSaturating(agg.activeFree, count(freeTrial));
        // Two columns feed the one figure: 4 pay up front and 3 pay as you go add 7.
        ReportTables::addSaturating(agg.activeIntro, count(payUpFront));
        ReportTables::addSaturating(agg.activeIntro, count(payAsYouGo));
        ReportTables::addSaturating(agg.billingRetry, count(billingRetry));
        ReportTables::addSaturating(agg.grace, count(grace));
        const auto sample = ReportDecoding::readDecimal(cellAt(cells, column(proceeds)));
        // Only amounts above zero become samples. A line with 10 active subscriptions and proceeds
        // of 0 still adds its 10 to the count.
        if (sample && *sample > 0) agg.proceedsSamples.append(*sample);
        // Proceeds of different currencies are kept apart; a report without
        // the column states its amounts in US dollars.
        const QString currency = proceedsCurrency ? cellText(cellAt(cells, column(proceedsCurrency))).trimmed().toUpper() : QStringLiteral("USD");
        ASC::ProceedsShare &share = agg.proceedsByCurrency[currency];
        ReportTables::addSaturating(share.activeStandard, count(activeStandard));
        if (sample && *sample > 0) share.proceedsSamples.append(*sample);
        return true;
    });

    snapshot.rows = aggregateSubscriptionRows(aggregates);
    std::stable_sort(snapshot.rows.begin(), snapshot.rows.end(),
                     [](const SubscriptionRow &a, const SubscriptionRow &b) { return a.monthlyRevenue > b.monthlyRevenue; });
    return snapshot;
}
