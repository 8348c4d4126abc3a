// Report text into numbers: analytics segments, the funnel, subscription rows.
#include "connect/ASCService.h"

#include "connect/ReportTables.h"
#include "connect/UnicodeText.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace {

using ReportTables::Table;

// The first header cell passing `test`, scanning from the left.
template <class Test> std::optional<qsizetype> firstColumn(const QStringList &header, Test test) {
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (test(header[i])) return i;
    }
    return std::nullopt;
}

// The whole header is searched for `first` before `fallback` is tried, so a better match further
// right beats a weaker one on the left. Matching is case-sensitive: the search texts must have the
// case of the table's header cells.
std::optional<qsizetype> columnContaining(const QStringList &header, const QString &first, const QString &fallback) {
    if (auto column = firstColumn(header, [&](const QString &cell) { return cell.contains(first); })) return column;
    return firstColumn(header, [&](const QString &cell) { return cell.contains(fallback); });
}

// A count cell: thousands separators removed, then an optional sign and ASCII
// digits only. Anything else, or a value beyond 64 bits, is no number.
std::optional<qint64> count(QString cell) {
    // The cell is a copy, so the row keeps its separators. "1,234" is read as 1234.
    cell.remove(QLatin1Char(','));
    return ReportTables::readInteger(cell);
}

// Adds up one column over the rows. A missing column gives 0, and rows too short to reach it or
// cells that are no number are skipped without failing the rest.
qint64 total(const Table &segment, std::optional<qsizetype> column) {
    qint64 sum = 0;
    if (!column) return sum;
    for (const auto &row : segment.rows) {
        if (row.size() <= *column) continue;
        if (const auto value = count(row[*column])) ReportTables::addSaturating(sum, *value);
    }
    return sum;
}

}

std::pair<qint64, qint64> ASCService::parseImpressionsAndPageViews(const QString &text) {
    const Table segment = ReportTables::read(text);
    if (segment.rows.isEmpty()) return {0, 0};
    // The first pass passes over unique counts, so with "unique impressions" left of "impressions"
    // the second column is taken. A unique count is used only when the header has nothing else.
    auto impressions = firstColumn(segment.header, [](const QString &cell) {
        return cell.contains(QStringLiteral("impressions")) && !cell.contains(QStringLiteral("unique"));
    });
    if (!impressions) impressions = firstColumn(segment.header, [](const QString &cell) { return cell.contains(QStringLiteral("impressions")); });
    const auto pageViews = columnContaining(segment.header, QStringLiteral("product page views"), QStringLiteral("page views"));
    return {total(segment, impressions), total(segment, pageViews)};
}

qint64 ASCService::parseDownloads(const QString &text) {
    const Table segment = ReportTables::read(text);
    if (segment.rows.isEmpty()) return 0;
    return total(segment, columnContaining(segment.header, QStringLiteral("download"), QStringLiteral("install")));
}

// `dates` alone decides which points exist and in what order. A date missing from a map counts as
// 0 there, and map entries for dates not listed are left out.
QList<ASCService::AnalyticsFunnelPoint> ASCService::buildFunnelPoints(const QList<QDateTime> &dates,
                                                                     const QMap<QDateTime, qint64> &impressions,
                                                                     const QMap<QDateTime, qint64> &productPageViews,
                                                                     const QMap<QDateTime, qint64> &downloads) {
    QList<AnalyticsFunnelPoint> points;
    points.reserve(dates.size());
    for (const auto &date : dates) {
        points.append(AnalyticsFunnelPoint{date, impressions.value(date, 0), productPageViews.value(date, 0), downloads.value(date, 0)});
    }
    return points;
}

std::optional<int> ASCService::columnIndex(const QString &name, const QStringList &headers) {
    for (qsizetype i = 0; i < headers.size(); ++i) {
        // Compares the whole name, unlike columnContaining, but ignores case. The leftmost of
        // equal names wins.
        if (headers[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    return std::nullopt;
}

// Takes its list by value, so sorting leaves the caller's samples in their order. {3, 1, 2} gives
// 2, {1, 2, 3, 10} gives 2.5, and an empty list gives 0.
double ASCService::median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The number of such periods in a month, by which a per-period amount is multiplied: "7 Days"
// gives 30 / 7, about 4.29, "2 Weeks" about 2.17, and "1 Year" 1 / 12. The pattern isn't anchored,
// so the plural "s" needs no mention in it.
double ASCService::monthlyFactor(const QString &duration) {
    // "7 Days", "2 Weeks", "1 Month", "1 Year": a count (1 when absent) and a unit.
    static const QRegularExpression form(QStringLiteral("(?:([0-9]+)\\s*)?(day|week|month|year)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(duration);
    if (match.hasMatch()) {
        bool ok = true;
        const qint64 count = match.capturedLength(1) > 0 ? match.capturedView(1).toLongLong(&ok) : 1;
        // Zero would divide by zero below, and digits too long for 64 bits clear `ok`. Counts
        // refused here fall through to the warning and the factor 1.
        if (ok && count > 0 && count <= 10'000) {
            const auto unit = match.capturedView(2).toString().toLower();
            const double n = static_cast<double>(count);
            if (unit == QLatin1String("day")) return 30.0 / n;
            if (unit == QLatin1String("week")) return 4.345 / n;
            if (unit == QLatin1String("month")) return 1.0 / n;
            return 1.0 / (12.0 * n);
        }
    }
    // An empty duration also counts as one month, but without a warning.
    if (!duration.isEmpty()) qWarning("A subscription duration of an unknown form counts as one month: %s", qPrintable(duration.left(40)));
    return 1.0;
}

// Rows come out in the map's key order; nothing here sorts them by revenue.
QList<ASCService::SubscriptionRow> ASCService::aggregateSubscriptionRows(const QMap<QString, Agg> &aggregates) {
    QList<SubscriptionRow> rows;
    rows.reserve(aggregates.size());
    for (const auto &agg : aggregates) {
        SubscriptionRow row;
        row.appAppleID = agg.appID;
        row.appName = agg.appName;
        row.subscriptionName = agg.subName;
        row.subscriptionAppleID = agg.subID;
        row.groupID = agg.group;
        row.duration = agg.duration;
        row.activeStandard = agg.activeStd;
        row.activeFreeTrial = agg.activeFree;
        row.activeIntro = agg.activeIntro;
        row.billingRetry = agg.billingRetry;
        row.gracePeriod = agg.grace;
        row.proceedsPerPeriod = median(agg.proceedsSamples);
        const double factor = monthlyFactor(agg.duration);
        // Only standard subscribers count, not trials, introductory offers, billing retry or
        // grace. A median of 6 with 100 active on "1 Year" gives 6 * 100 / 12 = 50.
        row.monthlyRevenue = row.proceedsPerPeriod * static_cast<double>(agg.activeStd) * factor;
        // Each currency uses its own median and subscriber count, so these needn't add up to
        // monthlyRevenue. Samples {5, 5} with 20 active in one currency and {700} with 10 in
        // another give 100 and 7000 for a month, while the joint median 5 times 30 gives 150.
        for (auto it = agg.proceedsByCurrency.constBegin(); it != agg.proceedsByCurrency.constEnd(); ++it) {
            row.monthlyRevenueByCurrency.insert(it.key(), median(it->proceedsSamples) * static_cast<double>(it->activeStandard) * factor);
        }
        rows.append(row);
    }
    return rows;
}
