#pragma once

#include "search/AppResult.h"
#include "platform/UiLocale.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

// The texts of the Competitor Spy's listing detail, computed from the
// looked-up listing alone.
namespace CompetitorSpyTexts {

// "$0.99", "$12.50" (a point, whatever the locale or storefront); "Free" at 0 or below.
QString price(double price);
// "4.7": one decimal, a point whatever the locale.
QString rating(double rating);
// "12K" in English: the locale's short form for thousands and millions.
QString ratingCount(qint64 count, const QLocale &locale = QLocale());
// "45.2 MB": decimal units, as file managers show sizes.
QString fileSize(qint64 bytes, const QLocale &locale = QLocale());
// "3 days ago", "2 wk. ago", "5 hr. ago": a short age; "—" without a date.
QString updated(const std::optional<QDateTime> &date, const QDateTime &now);
// "Dec 14, 2026" in English, "14. Dez. 2026" in German: the locale's order
// with the month abbreviated, no weekday and no time.
QString abbreviatedDate(const QDate &date, const QLocale &locale = UiLocale::dates());
// "4000 chars": user-perceived characters.
QString characterCount(const QString &text);
// The first 20 language codes joined by ", ".
QString languages(const QStringList &codes);
// "3 supported".
QString devices(const QStringList &devices);
// A listing's store page, only when it is an https address.
std::optional<QUrl> storePage(const AppResult &app);
// A long outside text cut for display: its first `limit` user-perceived
// characters followed by "…", the text itself when shorter.
QString shown(const QString &text, int limit = 20000);
// Names on one line (apps, sellers) are cut far earlier.
inline constexpr int nameLimit = 200;

}
