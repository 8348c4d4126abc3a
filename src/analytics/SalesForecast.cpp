/*
 * Turns daily sales points into a month-end projection. One pass over the points adds up this
 * month's and last month's units, then the mean of the latest points is carried over the days that
 * have no report yet. make fills the whole record, and the text and percentage methods only read
 * it afterwards. Month limits come from the given zone, while a point's day is taken in Pacific
 * time.
 */
#include "analytics/SalesForecast.h"
#include <QTimeZone>

#include "analytics/AnalyticsModel.h"
#include "connect/ReportTables.h"

#include <algorithm>
#include <cmath>

// addMonths shortens a day the earlier month doesn't have, so the last days of a month don't skip
// one: 31 March 2025 gives 28 February, hence 1 February and, 27 days on, 28 February.
std::pair<QDate, QDate> SalesForecast::previousMonthDays(const QDateTime &now, const QTimeZone &zone) {
    const QDate today = now.toTimeZone(zone).date();
    const QDate previous = today.addMonths(-1);
    const QDate start(previous.year(), previous.month(), 1);
    return {start, start.addDays(previous.daysInMonth() - 1)};
}

std::optional<SalesForecast> SalesForecast::make(const QList<SalesPoint> &points, const QDateTime &now, const QTimeZone &zone,
                                                 const QLocale &locale, const PreviousMonth &previousMonth) {
    if (points.isEmpty() || !now.isValid()) return std::nullopt;
    const QDate today = now.toTimeZone(zone).date();
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate previous = today.addMonths(-1);
    const QDate previousStart(previous.year(), previous.month(), 1);
    if (!monthStart.isValid() || !previousStart.isValid()) return std::nullopt;

    // A point's day is the Pacific calendar day its report names.
    const auto dayOf = [](const SalesPoint &point) { return point.date.toTimeZone(AnalyticsModel::pacificTimeZone()).date(); };

    SalesForecast forecast;
    QList<const SalesPoint *> sorted;
    sorted.reserve(points.size());
    std::optional<QDate> lastReported;
    std::optional<QDate> earliest;   // a day with a report was read, and so were the days after it
    for (const auto &point : points) {
        sorted.append(&point);
        const QDate day = dayOf(point);
        if (!earliest || day < *earliest) earliest = day;
        if (day >= monthStart && day <= today) {
            ReportTables::addSaturating(forecast.mtdUnits, point.units);
            if (!lastReported || day > *lastReported) lastReported = day;
        }
        if (day >= previousStart && day < monthStart) ReportTables::addSaturating(forecast.lastMonthTotal, point.units);
    }

    // The latest points are picked by date, so the input may come in any order. The pointers refer
    // into `points`, which isn't changed here.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SalesPoint *a, const SalesPoint *b) { return a->date < b->date; });
    // Points are counted, not calendar days: a gap between reports isn't averaged in as zero. The
    // divisor is at least 1, since an empty list has already returned.
    const qsizetype recent = std::min<qsizetype>(sorted.size(), 7);
    double sum = 0;
    for (qsizetype i = sorted.size() - recent; i < sorted.size(); ++i) sum += double(sorted[i]->units);
    forecast.avgDaily = sum / double(recent);

    const int daysInMonth = today.daysInMonth() > 0 ? today.daysInMonth() : 30;
    // With the last report on the 10th of a 30-day month, 10 days are elapsed and 20 remain; at
    // 2.5 units a day that projects 50 more. Without a report this month the whole month is
    // projected from older points.
    forecast.daysElapsed = lastReported ? lastReported->day() : 0;
    forecast.daysRemaining = std::max(0, daysInMonth - forecast.daysElapsed);
    const double projected = std::round(forecast.avgDaily * forecast.daysRemaining);
    // Clamped while still a double, because converting a value outside qint64's range is
    // undefined.
    forecast.projectedRemaining = qint64(std::clamp(projected, -9.0e15, 9.0e15));
    forecast.forecastMonth = forecast.mtdUnits;
    ReportTables::addSaturating(forecast.forecastMonth, forecast.projectedRemaining);
    // A total read apart replaces the sum of the points, which may hold only the end of that
    // month.
    if (previousMonth.total) {
        forecast.lastMonthTotal = *previousMonth.total;
    } else if (previousMonth.loadedFrom && *previousMonth.loadedFrom > previousStart && !(earliest && *earliest <= previousStart)) {
        forecast.lastMonthKnown = false;
    }
    forecast.monthName = locale.standaloneMonthName(today.month(), QLocale::LongFormat);
    forecast.prevMonthName = locale.standaloneMonthName(previous.month(), QLocale::LongFormat);
    return forecast;
}

QString SalesForecast::confidenceText() const {
    const int total = daysElapsed + daysRemaining;
    // Truncated, so 5 of 30 days give 16, not 17. The zero check covers a record that was never
    // filled.
    const int percent = total == 0 ? 0 : int(std::trunc(double(daysElapsed) / double(total) * 100.0));
    const char *level = percent < 20 ? "low (" : percent < 50 ? "moderate (" : percent < 80 ? "high (" : "very high (";
    return QLatin1String(level) + QString::number(percent) + QStringLiteral("% of month elapsed)");
}

std::optional<qint64> SalesForecast::percentVsLastMonth() const {
    // A total under 1 would divide by zero or, when negative, turn the sign of the change around.
    if (!lastMonthKnown || lastMonthTotal < 1) return std::nullopt;
    const double change = (double(forecastMonth) - double(lastMonthTotal)) / double(lastMonthTotal) * 100.0;
    return qint64(std::clamp(std::trunc(change), -9.0e15, 9.0e15));
}
