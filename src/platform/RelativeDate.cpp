/*
 * Turns the distance between two moments into an English phrase. It picks the largest whole unit
 * that fits, from seconds to years, and wraps it as past or future, or uses a set name when one
 * day, week, month or year has passed or lies ahead.
 */
#include "platform/RelativeDate.h"

namespace RelativeDate {

namespace {

QString plural(qint64 n, const char *unit) {
    return n == 1 ? QStringLiteral("1 %1").arg(QLatin1String(unit)) : QStringLiteral("%1 %2s").arg(n).arg(QLatin1String(unit));
}

}

QString phrase(const QDateTime &date, const QDateTime &now) {
    const qint64 seconds = date.secsTo(now);
    const bool past = seconds >= 0;
    const qint64 s = past ? seconds : -seconds;
    auto words = [past](const QString &amount) { return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount; };
    auto named = [past](qint64 count, const char *last, const char *next) {
        return count == 1 ? QString::fromLatin1(past ? last : next) : QString();
    };
    // An invalid date ends here too, since secsTo gives 0 for it.
    if (s < 1) return QStringLiteral("now");
    if (s < 60) return words(plural(s, "second"));
    if (s < 3600) return words(plural(s / 60, "minute"));
    if (s < 86400) return words(plural(s / 3600, "hour"));
    const qint64 days = s / 86400;
    qint64 count = days;
    const char *unit = "day";
    QString name = named(days, "yesterday", "tomorrow");
    // A month counts as 30 days and a year as 365, remainders dropped: 59 days is "last month",
    // 364 days "12 months ago".
    if (days >= 365) {
        count = days / 365, unit = "year", name = named(count, "last year", "next year");
    } else if (days >= 30) {
        count = days / 30, unit = "month", name = named(count, "last month", "next month");
    } else if (days >= 7) {
        count = days / 7, unit = "week", name = named(count, "last week", "next week");
    }
    return name.isEmpty() ? words(plural(count, unit)) : name;
}

}
