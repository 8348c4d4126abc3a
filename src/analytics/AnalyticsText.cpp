/*
 * Turns analytics figures into display text, with no state kept between calls. The captions build
 * on one another: the weekly one wraps changeArrow, which takes its direction from isRise, and
 * lastDaysCaption wraps days. Counts and money follow the locale passed in, while the captions'
 * percentages are plain ungrouped digits.
 */
#include "analytics/AnalyticsText.h"

#include "platform/CountText.h"

#include <cmath>
#include <cstdlib>

namespace AnalyticsText {

bool isRise(qint64 percent) { return percent >= 0; }

QString changeArrow(qint64 percent) {
    if (isRise(percent)) return QStringLiteral("▲ %1%").arg(percent);
    // The magnitude of the lowest value doesn't fit its own type.
    const quint64 magnitude = quint64(-(percent + 1)) + 1;
    return QStringLiteral("▼ %1%").arg(magnitude);
}

QString weekChangeCaption(qint64 percent) { return changeArrow(percent) + QStringLiteral(" vs prior 7"); }

QString proceedsCaption(const QString &selectedCurrency, qsizetype rankedCount) {
    // Tested first, so the converted total gets this caption however many currencies are ranked.
    if (selectedCurrency == QStringLiteral("≈USD")) return QStringLiteral("Converted via ECB rates");
    if (rankedCount < 2) return QStringLiteral("Developer share");
    return CountText::counted(rankedCount, QStringLiteral("currency"), QStringLiteral("currencies")) + QStringLiteral(" tracked");
}

QString days(qint64 count) { return CountText::counted(count, QStringLiteral("day"), QStringLiteral("days")); }

QString lastDaysCaption(qsizetype count) { return QStringLiteral("Last ") + days(count); }

QString issuerCaption(const ASCCredentials &credentials) {
    return QStringLiteral("Issuer ") + credentials.issuerID.left(8) + QStringLiteral("… · Key ") + credentials.keyID;
}

QString count(qint64 value, const QLocale &locale) { return locale.toString(value); }

QString compactCount(qint64 value, const QLocale &locale) {
    // Widened to double before std::abs, since the lowest qint64 has no positive counterpart.
    const double magnitude = std::abs(double(value));
    const auto scaled = [&](double divisor, const char *suffix) {
        const double shown = double(value) / divisor;
        // One decimal only below 10 and when the fraction is at least 0.05: 1,500 gives "1.5K",
        // 2,040 gives "2K" and 12,345 gives "12K" in an English locale.
        const int decimals = std::abs(shown) < 10 && std::fmod(std::abs(shown), 1.0) >= 0.05 ? 1 : 0;
        return locale.toString(shown, 'f', decimals) + QLatin1String(suffix);
    };
    if (magnitude >= 1e9) return scaled(1e9, "B");
    if (magnitude >= 1e6) return scaled(1e6, "M");
    if (magnitude >= 1e3) return scaled(1e3, "K");
    return locale.toString(value);
}

QString money(double amount, const QString &currencyCode, const QLocale &locale) {
    // NaN and infinities are shown as zero.
    if (!std::isfinite(amount)) amount = 0;
    const QString own = locale.currencySymbol(QLocale::CurrencyIsoCode);
    // A locale without a currency of its own (C, POSIX) writes the code in front.
    if (own.isEmpty()) return currencyCode + QLatin1Char(' ') + locale.toString(amount, 'f', 2);
    // A foreign code stands in as the symbol, so the locale still decides its placement and the
    // separators.
    const QString symbol = currencyCode == own ? locale.currencySymbol(QLocale::CurrencySymbol) : currencyCode + QLatin1Char(' ');
    return locale.toCurrencyString(amount, symbol, 2);
}


}
