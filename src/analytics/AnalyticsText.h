#pragma once

#include "connect/ASCCredentials.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

// The wording and number formats the analytics screens share.
namespace AnalyticsText {

// "▲ 12%" for a change of 0 or more, "▼ 12%" with the magnitude below 0.
QString changeArrow(qint64 percent);
bool isRise(qint64 percent);
// The "Last 7d" tile's caption: "▲ 66% vs prior 7".
QString weekChangeCaption(qint64 percent);
// The caption under the proceeds amount.
QString proceedsCaption(const QString &selectedCurrency, qsizetype rankedCount);
// "1 day", "30 days".
QString days(qint64 count);
// "Last 30 days", "Last 1 day": the days a figure covers.
QString lastDaysCaption(qsizetype count);
// "Issuer 69a6de70… · Key 2X9R4HXF34" (an issuer id under 8 characters whole).
QString issuerCaption(const ASCCredentials &credentials);

// A count with the locale's digit grouping.
QString count(qint64 value, const QLocale &locale = QLocale());
// A count abbreviated the locale's way for thousands and millions ("12K").
QString compactCount(qint64 value, const QLocale &locale = QLocale());
// Money with its ISO code, in the user's locale: "$1,234.50" for the locale's own currency, else "EUR 1,234.50".
QString money(double amount, const QString &currencyCode, const QLocale &locale = QLocale());

}
