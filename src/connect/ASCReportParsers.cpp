// Report text into numbers: analytics segments, the funnel, subscription rows.
#include "connect/ASCService.h"

#include "connect/UnicodeText.h"

#include <algorithm>
#include <limits>

namespace {

// A tab-separated segment: the first non-empty line is the header (lower-cased),
// every later non-empty line a data row. Lines end at LF, a CR before it is
// dropped, and empty cells keep their place so columns stay where the header
// puts them.
struct Segment {
    QStringList header;
    QList<QStringList> rows;
};

Segment splitSegment(const QString &text) {
    Segment segment;
    bool haveHeader = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty()) continue;
        QStringList cells;
        for (const QStringView cell : line.split(u'\t')) cells.append(cell.toString());
        if (!haveHeader) {
            for (auto &cell : cells) cell = UnicodeText::lowercased(cell);
            segment.header = std::move(cells);
            haveHeader = true;
        } else {
            segment.rows.append(std::move(cells));
        }
    }
    return segment;
}

// The first header cell passing `test`, scanning from the left.
template <class Test> std::optional<qsizetype> firstColumn(const QStringList &header, Test test) {
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (test(header[i])) return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> columnContaining(const QStringList &header, const QString &first, const QString &fallback) {
    if (auto column = firstColumn(header, [&](const QString &cell) { return cell.contains(first); })) return column;
    return firstColumn(header, [&](const QString &cell) { return cell.contains(fallback); });
}

// A count cell: thousands separators removed, then an optional sign and ASCII
// digits only. Anything else, or a value beyond 64 bits, is no number.
std::optional<qint64> count(QString cell) {
    cell.remove(QLatin1Char(','));
    if (cell.isEmpty()) return std::nullopt;
    qsizetype at = 0;
    bool negative = false;
    if (cell[0] == u'+' || cell[0] == u'-') {
        negative = cell[0] == u'-';
        at = 1;
    }
    if (at == cell.size()) return std::nullopt;
    // Accumulate negatively so the most negative value fits too.
    qint64 value = 0;
    for (; at < cell.size(); ++at) {
        const char16_t c = cell[at].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, static_cast<qint64>(c - u'0'), &value)) {
            return std::nullopt;
        }
    }
    if (!negative) {
        if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

// Totals saturate instead of wrapping.
void add(qint64 &total, qint64 value) {
    if (__builtin_add_overflow(total, value, &total)) {
        total = value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
}

qint64 total(const Segment &segment, std::optional<qsizetype> column) {
    qint64 sum = 0;
    if (!column) return sum;
    for (const auto &row : segment.rows) {
        if (row.size() <= *column) continue;
        if (const auto value = count(row[*column])) add(sum, *value);
    }
    return sum;
}

}

std::pair<qint64, qint64> ASCService::parseImpressionsAndPageViews(const QString &text) {
    const Segment segment = splitSegment(text);
    if (segment.rows.isEmpty()) return {0, 0};
    auto impressions = firstColumn(segment.header, [](const QString &cell) {
        return cell.contains(QStringLiteral("impressions")) && !cell.contains(QStringLiteral("unique"));
    });
    if (!impressions) impressions = firstColumn(segment.header, [](const QString &cell) { return cell.contains(QStringLiteral("impressions")); });
    const auto pageViews = columnContaining(segment.header, QStringLiteral("product page views"), QStringLiteral("page views"));
    return {total(segment, impressions), total(segment, pageViews)};
}

qint64 ASCService::parseDownloads(const QString &text) {
    const Segment segment = splitSegment(text);
    if (segment.rows.isEmpty()) return 0;
    return total(segment, columnContaining(segment.header, QStringLiteral("download"), QStringLiteral("install")));
}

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
        if (headers[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    return std::nullopt;
}

double ASCService::median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ASCService::monthlyFactor(const QString &duration) {
    const QString text = UnicodeText::lowercased(duration);
    const std::pair<const char16_t *, double> factors[] = {
        {u"year", 1.0 / 12}, {u"6 month", 1.0 / 6}, {u"3 month", 1.0 / 3}, {u"2 month", 0.5},
        {u"month", 1.0},     {u"week", 4.345},     {u"day", 30.0},
    };
    for (const auto &[needle, factor] : factors) {
        if (text.contains(QStringView(needle))) return factor;
    }
    return 1.0;
}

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
        row.monthlyRevenue = row.proceedsPerPeriod * static_cast<double>(agg.activeStd) * monthlyFactor(agg.duration);
        rows.append(row);
    }
    return rows;
}
