/*
 * Turns campaigns and reports into totals, ratios and display texts, with free functions that keep
 * no changing state between calls. figures() groups money and counts by currency in one pass over
 * each list, then divides each currency's spend by its own counts. The text functions take such
 * values and a locale. The money texts go through money(), which settles symbol, digits and
 * spacing in one place.
 */
#include "ads/SearchAdsDashboard.h"

#include <QHash>

#include <cmath>
#include <iterator>
#include <limits>

namespace SearchAdsDashboard {

namespace {

const QString usd = QStringLiteral("USD");

// Adds amount to the total of its currency.
void add(QList<MoneyTotal> &totals, const QString &currency, double amount) {
    // A linear search over a list keeps the currencies in order of first appearance, which a hash
    // would lose. Codes are compared exactly, so "usd" and "USD" would be two totals.
    for (auto &total : totals) {
        if (total.currency == currency) {
            total.amount += amount;
            return;
        }
    }
    totals.append({currency, amount});
}

QList<MoneyTotal> ratios(const QList<MoneyTotal> &sums, const QHash<QString, qint64> &denominators) {
    QList<MoneyTotal> out;
    for (const auto &sum : sums) {
        const qint64 denominator = denominators.value(sum.currency);
        // A currency missing from the hash yields 0 and so a ratio of 0, not a division by zero. A
        // spend of 12 over 4 installs gives 3. The result has the order and length of sums.
        out.append({sum.currency, denominator < 1 ? 0.0 : sum.amount / static_cast<double>(denominator)});
    }
    return out;
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    // Two numbers overflow only when they have the same sign, so the sign of b tells which end was
    // passed.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// The usual number of fraction digits of an ISO 4217 currency.
int fractionDigits(const QString &currency) {
    static const QStringList none{"BIF", "CLP", "DJF", "GNF", "ISK", "JPY", "KMF", "KRW", "PYG", "RWF", "UGX", "UYI", "VND", "VUV", "XAF", "XOF", "XPF"};
    static const QStringList three{"BHD", "IQD", "JOD", "KWD", "LYD", "OMR", "TND"};
    if (none.contains(currency)) return 0;
    if (three.contains(currency)) return 3;
    return 2;
}

// The symbol to write for a currency: the locale's own symbol for its own
// currency; a well-known symbol for a few others, unless the locale's own
// currency already uses it (a Canadian dollar user sees "USD", not "$");
// else the ISO code.
QString currencySymbol(const QString &code, const QLocale &locale) {
    const QString own = locale.currencySymbol(QLocale::CurrencySymbol);
    if (locale.currencySymbol(QLocale::CurrencyIsoCode) == code) return own;
    static const QHash<QString, QString> known{{"USD", "$"}, {"EUR", "\u20AC"}, {"GBP", "\u00A3"}, {"JPY", "\u00A5"},
                                               {"INR", "\u20B9"}, {"KRW", "\u20A9"}};
    const QString symbol = known.value(code);
    if (!symbol.isEmpty() && symbol != own) return symbol;
    // money() compares the result with the code to see whether a gap is needed, so the code must
    // be returned unchanged here.
    return code;
}

}

bool isEnabled(const SearchAdsCampaign &campaign) { return campaign.status.toUpper() == QStringLiteral("ENABLED"); }

QString dashboardCurrency(const QList<SearchAdsCampaign> &campaigns, const QList<SearchAdsCampaignReport> &reports) {
    // Only the first report is asked. If it has no currency, the later ones are not searched and
    // the first campaign is next.
    if (!reports.isEmpty() && reports.first().currency) return *reports.first().currency;
    if (!campaigns.isEmpty() && campaigns.first().budgetCurrency) return *campaigns.first().budgetCurrency;
    return usd;
}

QString tableFallbackCurrency(const QList<SearchAdsCampaignReport> &reports) {
    if (!reports.isEmpty() && reports.first().currency) return *reports.first().currency;
    return usd;
}

Figures figures(const QList<SearchAdsCampaign> &campaigns, const QList<SearchAdsCampaignReport> &reports) {
    const QString fallback = dashboardCurrency(campaigns, reports);
    Figures f;
    f.campaignCount = campaigns.size();
    for (const auto &campaign : campaigns) {
        if (!isEnabled(campaign)) continue;
        ++f.enabledCount;
        if (campaign.dailyBudgetAmount) add(f.enabledDailyBudget, campaign.budgetCurrency.value_or(fallback), *campaign.dailyBudgetAmount);
    }
    QHash<QString, qint64> installsBy, tapsBy;
    for (const auto &report : reports) {
        const QString currency = report.currency.value_or(fallback);
        add(f.spend, currency, report.spend);
        // Installs and taps are counted per currency as well as overall, because a cost ratio must
        // divide spend by the counts that belong to the same currency.
        installsBy[currency] = saturatingAdd(installsBy.value(currency), report.installs);
        tapsBy[currency] = saturatingAdd(tapsBy.value(currency), report.taps);
        f.installs = saturatingAdd(f.installs, report.installs);
        f.taps = saturatingAdd(f.taps, report.taps);
        f.impressions = saturatingAdd(f.impressions, report.impressions);
    }
    // With nothing to add up, one zero entry in the fallback currency gives the screen an amount
    // to draw. The spend entry must be in place before ratios() runs, or the cost lists would be
    // empty.
    if (f.enabledDailyBudget.isEmpty()) f.enabledDailyBudget.append({fallback, 0});
    if (f.spend.isEmpty()) f.spend.append({fallback, 0});
    f.costPerAcquisition = ratios(f.spend, installsBy);
    f.costPerTap = ratios(f.spend, tapsBy);
    // Rates mix the counts of all currencies, as no money is involved: 50 taps from 2,000
    // impressions give 2.5, and 5 installs from those taps give a conversion of 10.
    f.tapRate = f.impressions < 1 ? 0 : static_cast<double>(f.taps) / static_cast<double>(f.impressions) * 100;
    f.conversion = f.taps < 1 ? 0 : static_cast<double>(f.installs) / static_cast<double>(f.taps) * 100;
    return f;
}

QString money(double amount, const QString &currency, const QLocale &locale, int digits) {
    if (!std::isfinite(amount)) return QStringLiteral("\u2014");
    const QString code = currency.left(8);
    // Zero is a real request for whole amounts, so only a negative value selects the currency's
    // usual digits.
    const int fraction = digits < 0 ? fractionDigits(code) : digits;
    const QString symbol = currencySymbol(code, locale);
    if (locale.language() == QLocale::C) {
        // The C locale (LANG=C.UTF-8) writes its currencies after the number
        // ("20.00$"); it is read as English: "$20.00", "CAD 20.00", grouped.
        QLocale english = locale;
        english.setNumberOptions(english.numberOptions() & ~QLocale::OmitGroupSeparator);
        // The number is formatted without its sign so that the minus can go before the symbol:
        // "-$5.00", not "$-5.00".
        const QString number = english.toString(std::abs(amount), 'f', fraction);
        const QString gap = symbol == code ? QString(QChar(0x00A0)) : QString();
        return (amount < 0 ? QStringLiteral("-") : QString()) + symbol + gap + number;
    }
    QString text = locale.toCurrencyString(amount, symbol, fraction);
    // A code written before the number gets a space after it: "CAD 10.00".
    if (symbol == code && text.startsWith(code) && text.size() > code.size() && !text.at(code.size()).isSpace()) {
        text.insert(code.size(), QChar(0x00A0));
    }
    return text;
}

QString moneyOrDash(double amount, const QString &currency, const QLocale &locale) {
    // Zero, negative amounts and NaN fail the comparison and become a dash; infinity gets its dash
    // from money().
    return amount > 0 ? money(amount, currency, locale) : QStringLiteral("\u2014");
}

QString moneySum(const QList<MoneyTotal> &totals, const QLocale &locale) {
    QStringList parts;
    for (const auto &total : totals) parts.append(money(total.amount, total.currency, locale));
    return parts.join(QStringLiteral(" + "));
}

QString moneyRatios(const QList<MoneyTotal> &ratios, const QLocale &locale) {
    QStringList parts;
    for (const auto &ratio : ratios) parts.append(moneyOrDash(ratio.amount, ratio.currency, locale));
    // Several currencies without a ratio show one dash instead of "— · —". A mixed list such as
    // "$3.00 · —" keeps each dash, so its entries still line up with the totals.
    if (parts.size() > 1 && parts.count(QStringLiteral("\u2014")) == parts.size()) return parts.first();
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString percent(double value, const QLocale &locale) {
    // The value is already a percentage, as figures() delivers it, and is not multiplied again.
    return locale.toString(std::isfinite(value) ? value : 0.0, 'f', 1) + locale.percent();
}

QString groupedInteger(qint64 value, const QLocale &locale) {
    QLocale grouping = locale;   // the C locale groups too
    grouping.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouping.toString(value);
}

QString compactInteger(qint64 value, const QLocale &locale) {
    // Taken as a double because the smallest qint64 has no positive counterpart.
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude < 1000) return QString::number(value);
    static const std::pair<double, const char *> steps[] = {{1e3, "K"}, {1e6, "M"}, {1e9, "B"}, {1e12, "T"}};
    for (size_t s = 0; s < std::size(steps); ++s) {
        const auto &[size, suffix] = steps[s];
        const bool largest = s + 1 == std::size(steps);
        // Moves on to the largest unit that fits: 1,234,567 passes over K and becomes 1.2M. T has
        // no successor, so larger values stay in it.
        if (!largest && magnitude >= steps[s + 1].first) continue;
        const double scaled = static_cast<double>(value) / size;
        // What rounds to a thousand of one unit is one of the next: 999,999 is 1M, not 1000K.
        if (!largest && std::round(std::fabs(scaled)) >= 1000) continue;
        // One decimal below ten (1.5K), whole numbers above (12K).
        const int decimals = std::fabs(scaled) < 9.95 ? 1 : 0;
        QString text = locale.toString(scaled, 'f', decimals);
        // Cuts the zero and the separator before it, "2.0" to "2", using the locale's own zero
        // digit. Without the test on decimals, "20" would lose both its digits.
        if (decimals == 1 && text.endsWith(locale.zeroDigit())) text.chop(2);
        return text + QLatin1String(suffix);
    }
    return QString::number(value);
}

StatusLook statusLook(const QString &status) {
    const QString upper = status.toUpper();
    if (upper == QStringLiteral("ENABLED")) return {QStringLiteral("play.circle.fill"), StatusTint::green};
    if (upper == QStringLiteral("PAUSED")) return {QStringLiteral("pause.circle.fill"), StatusTint::orange};
    if (upper == QStringLiteral("TERMINATED")) return {QStringLiteral("stop.circle.fill"), StatusTint::red};
    // Any other status, an empty one included, gets a neutral look instead of failing.
    return {QStringLiteral("questionmark.circle"), StatusTint::gray};
}

QString displayForm(const QString &upperName) {
    QString text = upperName;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    bool wordStart = true;
    for (auto &c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            wordStart = true;
            continue;
        }
        // A digit also uses up the word start, so "2ND_WAVE" becomes "2nd Wave".
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return text;
}

QString pillText(const QString &displayStatus) { return displayForm(displayStatus); }

QString regionsText(const QStringList &countriesOrRegions) {
    if (countriesOrRegions.isEmpty()) return {};
    QString text = QStringLiteral("\u00B7 ") + countriesOrRegions.mid(0, 3).join(QStringLiteral(", "));
    // The count covers just the regions left out: three regions get no suffix, four get "+1".
    if (countriesOrRegions.size() > 3) text += QStringLiteral(" +") + QString::number(countriesOrRegions.size() - 3);
    return text;
}

}
