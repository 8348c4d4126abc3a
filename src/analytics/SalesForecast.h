#pragma once

#include "connect/ASCRecords.h"
#include "platform/UiLocale.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The current month's downloads so far and a projection of the rest of the
// month at the average of the most recent reported days. Sales days are the
// Pacific calendar days the reports name; the month is the device's.
struct SalesForecast {
    qint64 mtdUnits = 0;            // units of this month's reported days up to now
    double avgDaily = 0;            // mean units of the latest (up to 7) reported days
    int daysElapsed = 0;            // days of this month the reports cover (the last reported day's day of the month)
    int daysRemaining = 0;          // days of this month after the last reported day
    qint64 projectedRemaining = 0;  // avgDaily × daysRemaining, rounded half away from zero
    qint64 forecastMonth = 0;       // mtdUnits + projectedRemaining
    qint64 lastMonthTotal = 0;      // units of the previous calendar month's days
    bool lastMonthKnown = true;     // whether lastMonthTotal covers the whole previous month
    QString monthName;              // stand-alone month names in the user's language
    QString prevMonthName;

    // What is known of the previous month besides the points: the first
    // (Pacific) day the points were read from, when they don't stand for every
    // day before them (a point of an earlier day moves it back), and the
    // month's whole total where it was read apart.
    // A month the points cover only in part, without such a total, isn't
    // compared with: a part of a month is not the month.
    struct PreviousMonth {
        std::optional<QDate> loadedFrom;
        std::optional<qint64> total;
    };

    // Nothing without points. The projection starts the day after the last
    // reported day: days not yet reported count as remaining.
    static std::optional<SalesForecast> make(const QList<SalesPoint> &points, const QDateTime &now,
                                             const QTimeZone &zone = QTimeZone::systemTimeZone(),
                                             const QLocale &locale = UiLocale::dates(), const PreviousMonth &previousMonth = {});
    // The first and last day of the month before the one `now` falls in (in `zone`).
    static std::pair<QDate, QDate> previousMonthDays(const QDateTime &now, const QTimeZone &zone);

    // "low (16% of month elapsed)", "moderate (…", "high (…", "very high (…".
    QString confidenceText() const;
    // The forecast against last month in percent, truncated; nothing when last
    // month had under one download or isn't known whole.
    std::optional<qint64> percentVsLastMonth() const;
};
