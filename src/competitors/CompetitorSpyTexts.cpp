/*
 * Formats single values of a listing as short display strings. The functions keep no changing
 * state between calls: locale and current time come in as arguments, so the same input gives the
 * same text. Absent or out-of-range values, such as a missing date or a negative size, turn into a
 * plain fallback text instead of an error.
 */
#include "competitors/CompetitorSpyTexts.h"

#include "analytics/AnalyticsText.h"
#include "platform/CountText.h"
#include "platform/TextUnits.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace CompetitorSpyTexts {

// Written as a negated comparison so that NaN, which fails every comparison, also reads "Free".
QString price(double price) {
    if (!(price > 0)) return QStringLiteral("Free");
    return QStringLiteral("$") + QString::number(price, 'f', 2);
}

QString rating(double rating) { return QString::number(std::isfinite(rating) ? rating : 0.0, 'f', 1); }

QString ratingCount(qint64 count, const QLocale &locale) { return AnalyticsText::compactCount(count, locale); }

QString fileSize(qint64 bytes, const QLocale &locale) {
    // Three figures at most: "9.5 MB", "103 MB" (a tile has room for a short figure).
    const qint64 size = std::max<qint64>(bytes, 0);
    // Scales the size to its leading figure only to choose the decimals. 9,500,000 gives 9.5 and
    // keeps one; 103,400,000 gives 103.4 and keeps none. The limit is 99.95 because 99.96 would
    // round to "100.0" with one decimal.
    double value = double(size);
    while (value >= 1000) value /= 1000;
    return locale.formattedDataSize(size, value >= 99.95 ? 0 : 1, QLocale::DataSizeSIFormat);
}

QString updated(const std::optional<QDateTime> &date, const QDateTime &now) {
    if (!date || !date->isValid()) return QStringLiteral("\u2014");
    const qint64 seconds = date->secsTo(now);
    const qint64 span = std::abs(seconds);
    if (span < 60) return QStringLiteral("now");
    struct Unit {
        qint64 seconds;
        const char *singular;
        const char *plural;
    };
    // Must stay ordered from largest to smallest, as the first unit that fits wins. Counts are
    // rounded down: 16 days is less than a 30-day month and 2.28 weeks, so it reads "2 wk. ago". A
    // date ahead of now reads "in 2 wk.".
    static const Unit units[] = {{365 * 86'400, "yr.", "yr."}, {30 * 86'400, "mo.", "mo."}, {7 * 86'400, "wk.", "wk."},
                                 {86'400, "day", "days"},      {3600, "hr.", "hr."},        {60, "min.", "min."}};
    for (const auto &unit : units) {
        if (span < unit.seconds) continue;
        const qint64 count = span / unit.seconds;
        const auto amount = QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? unit.singular : unit.plural);
        return seconds >= 0 ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
    }
    return QStringLiteral("now");
}

QString abbreviatedDate(const QDate &date, const QLocale &locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Removes the weekday with the separators after it, up to the next field or quoted text:
    // "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy", then "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[^dMy']*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    format = format.trimmed();
    if (format.isEmpty()) format = QStringLiteral("d MMM yyyy");
    return locale.toString(date, format);
}

QString characterCount(const QString &text) { return CountText::counted(TextUnits::graphemeCount(text), QStringLiteral("char"), QStringLiteral("chars")); }

QString languages(const QStringList &codes) { return codes.mid(0, 20).join(QStringLiteral(", ")); }

QString devices(const QStringList &devices) { return QString::number(devices.size()) + QStringLiteral(" supported"); }

std::optional<QUrl> storePage(const AppResult &app) {
    if (!app.appStoreURL) return std::nullopt;
    const QUrl &url = *app.appStoreURL;
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Walks grapheme boundaries, so a cut never splits a character, and stops at the limit however
// long the text is. With limit 2, "abc" becomes "ab…"; a text whose second character is its last
// comes back whole, without the ellipsis.
QString shown(const QString &text, int limit) {
    if (text.size() <= limit) return text;   // never more characters than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit) {
            const auto end = finder.position();
            return end >= text.size() ? text : text.left(end) + QStringLiteral("\u2026");
        }
    }
    return text;
}

}
