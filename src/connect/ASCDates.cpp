/*
 * Parses dates and date-times of one strict, fixed-position form and gives date-times in UTC;
 * whatever doesn't fit yields nullopt. The fields up to the seconds are read at known positions
 * through digits() and day(). From there an index walks over the optional fraction and the zone,
 * and must land exactly on the end of the text.
 */
#include "connect/ASCDates.h"

#include <QTimeZone>

namespace ASCDates {

namespace {

// Reads `count` ASCII digits at text[at]; -1 when any is not a digit.
int digits(QStringView text, qsizetype at, int count) {
    // Lets callers ask for positions beyond the end and get -1 instead of an invalid read.
    if (at + count > text.size()) return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Looks at the first ten characters only and ignores the rest; parseDay checks the length itself.
std::optional<QDate> day(QStringView text) {
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), dayOfMonth = digits(text, 8, 2);
    // The digit tests come first: a day that was read proves there are ten characters, so text[4]
    // and text[7] exist.
    if (year < 0 || month < 0 || dayOfMonth < 0 || text[4] != u'-' || text[7] != u'-') return std::nullopt;
    const QDate date(year, month, dayOfMonth);
    if (!date.isValid()) return std::nullopt;
    return date;
}

}

std::optional<QDateTime> parseInternetDateTime(QStringView text, Fraction fraction) {
    // yyyy-MM-ddTHH:mm:ss[.f…](Z|±HH:mm)
    if (text.size() < 20) return std::nullopt;
    const auto date = day(text);
    if (!date || text[10] != u'T') return std::nullopt;
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (hour < 0 || minute < 0 || second < 0 || text[13] != u':' || text[16] != u':') return std::nullopt;

    // The 20-character minimum guarantees that this index, just past the seconds, exists.
    qsizetype at = 19;
    int milliseconds = 0;
    if (text[at] == u'.') {
        if (fraction == Fraction::Forbidden) return std::nullopt;
        ++at;
        const qsizetype start = at;
        // Keeps milliseconds and cuts off the rest: ".1234" adds 100 + 20 + 3, then 4 × 0, as the
        // scale has reached zero.
        int scale = 100;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            milliseconds += (text[at].unicode() - u'0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    } else if (fraction == Fraction::Required) {
        return std::nullopt;
    }

    int offsetSeconds = 0;
    if (at >= text.size()) return std::nullopt;
    if (text[at] == u'Z') {
        ++at;
    } else if (text[at] == u'+' || text[at] == u'-') {
        const int offsetHours = digits(text, at + 1, 2), offsetMinutes = digits(text, at + 4, 2);
        // text[at + 3] is read only once the minutes after it were found, so it lies within the
        // text.
        if (offsetHours < 0 || offsetMinutes < 0 || text[at + 3] != u':' || offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (text[at] == u'-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;

    const QTime time(hour, minute, second, milliseconds);
    // Refuses hour 24 and second 60, which pass the digit tests.
    if (!time.isValid()) return std::nullopt;
    // Local time minus offset gives UTC: 10:00+02:00 has an offset of 7200 seconds and becomes
    // 08:00.
    return QDateTime(*date, time, Qt::UTC).addSecs(-offsetSeconds);
}

// Each mode refuses what the other takes, so at most one of the two tries succeeds.
std::optional<QDateTime> parseISO8601(QStringView text) {
    if (auto withFraction = parseInternetDateTime(text, Fraction::Required)) return withFraction;
    return parseInternetDateTime(text, Fraction::Forbidden);
}

std::optional<QDate> parseDay(QStringView text) {
    if (text.size() != 10) return std::nullopt;
    return day(text);
}

// A valid date-time rather than a null one, so it can be compared with parsed values.
QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }

}
