/*
 * Turns one US-dollar base price into a suggested price for each row of a built-in territory
 * table, and writes the results as texts for the screen or as a CSV export. A Strategy picks which
 * of a row's three multipliers applies; suggestedPrice scales the base by it, optionally adds VAT
 * and ends the result in .99. That dollar figure then feeds the tier lookup, the local price and
 * the export. Screen texts follow the user's locale, while the CSV uses a fixed number format. The
 * only state is the constant table, so calls need no particular order.
 */
#include "pricing/PriceMultipliers.h"

#include "pricing/PricingText.h"
#include "platform/CountText.h"

#include <cmath>

namespace PriceMultipliers {

QList<Strategy> allStrategies() { return {Strategy::ppp, Strategy::bigMac, Strategy::netflix}; }

// These strings also end up in the export's file name and are what strategyFromRawValue accepts,
// so changing one changes both.
QString rawValue(Strategy strategy) {
    switch (strategy) {
    case Strategy::ppp: return QStringLiteral("ppp");
    case Strategy::bigMac: return QStringLiteral("bigMac");
    case Strategy::netflix: return QStringLiteral("netflix");
    }
    return {};
}

// Searches through rawValue itself, so the two directions can't drift apart as long as
// allStrategies lists the strategy. The match is exact and case-sensitive; other text, "PPP"
// included, gives nothing.
std::optional<Strategy> strategyFromRawValue(const QString &raw) {
    for (const auto strategy : allStrategies()) {
        if (rawValue(strategy) == raw) return strategy;
    }
    return std::nullopt;
}

QString label(Strategy strategy) {
    switch (strategy) {
    case Strategy::ppp: return QStringLiteral("PPP (World Bank \u2014 rigorous default)");
    case Strategy::bigMac: return QStringLiteral("Big Mac Index (The Economist)");
    case Strategy::netflix: return QStringLiteral("Netflix Standard pricing (battle-tested at scale)");
    }
    return {};
}

QString Territory::flag() const {
    QString flag;
    for (const QChar letter : code) {
        // Shifts A to Z onto the regional indicator symbols: for "US", U is 20 letters after A and
        // gives U+1F1FA, S is 18 after and gives U+1F1F8. The code must hold only Latin letters,
        // in either case.
        const char32_t indicator = 0x1F1E6 + char32_t(letter.toUpper().unicode() - u'A');
        // The symbols lie beyond the 16-bit range, so each one becomes two QChars and can't be
        // appended as a single one.
        flag += QString::fromUcs4(&indicator, 1);
    }
    return flag;
}

double Territory::multiplier(Strategy strategy) const {
    switch (strategy) {
    case Strategy::ppp: return pppMultiplier;
    case Strategy::bigMac: return bigMacMultiplier;
    case Strategy::netflix: return netflixMultiplier;
    }
    // Reached only by a value outside the enumeration; 1 leaves the base price unscaled.
    return 1;
}

// Built on the first call and then shared by reference. Rows are filled by position: code, name,
// currency, rate, VAT, then the PPP, Big Mac and Netflix multipliers. Swapped numbers would still
// compile, so keep to that order.
const QList<Territory> &territories() {
    static const QList<Territory> table{
        {"US", "United States", "USD", 1, 0, 1, 1, 1},
        {"GB", "United Kingdom", "GBP", 0.79, 0.2, 0.92, 0.95, 0.95},
        {"DE", "Germany", "EUR", 0.92, 0.19, 0.94, 0.97, 1.03},
        {"FR", "France", "EUR", 0.92, 0.2, 0.93, 0.97, 1.03},
        {"IT", "Italy", "EUR", 0.92, 0.22, 0.78, 0.88, 0.96},
        {"ES", "Spain", "EUR", 0.92, 0.21, 0.74, 0.85, 0.86},
        {"NL", "Netherlands", "EUR", 0.92, 0.21, 0.95, 1, 1.18},
        {"SE", "Sweden", "SEK", 10.5, 0.25, 1.1, 1.05, 1.12},
        {"NO", "Norway", "NOK", 10.8, 0.25, 1.42, 1.3, 1.39},
        {"DK", "Denmark", "DKK", 6.85, 0.25, 1.22, 1.18, 1.27},
        {"CH", "Switzerland", "CHF", 0.88, 0.077, 1.45, 1.45, 1.45},
        {"CA", "Canada", "CAD", 1.36, 0.13, 0.86, 0.93, 1},
        {"AU", "Australia", "AUD", 1.53, 0.1, 0.85, 0.92, 1.07},
        {"NZ", "New Zealand", "NZD", 1.64, 0.15, 0.84, 0.91, 1},
        {"JP", "Japan", "JPY", 151, 0.1, 0.65, 0.62, 0.66},
        {"KR", "South Korea", "KRW", 1370, 0.1, 0.78, 0.81, 0.99},
        {"CN", "China", "CNY", 7.18, 0.13, 0.4, 0.55, 0.3},
        {"IN", "India", "INR", 83.5, 0.18, 0.23, 0.45, 0.3},
        {"BR", "Brazil", "BRL", 5.05, 0.17, 0.45, 0.62, 0.55},
        {"MX", "Mexico", "MXN", 17.6, 0.16, 0.51, 0.67, 0.59},
        {"AR", "Argentina", "ARS", 980, 0.21, 0.4, 0.45, 0.45},
        {"TR", QString::fromUtf8("T\u00fcrkiye"), "TRY", 32.5, 0.18, 0.3, 0.38, 0.25},
        {"RU", "Russia", "RUB", 92, 0.2, 0.42, 0.5, 0.3},
        {"PL", "Poland", "PLN", 4.05, 0.23, 0.58, 0.72, 0.66},
        {"CZ", "Czech Republic", "CZK", 23.5, 0.21, 0.62, 0.75, 0.78},
        {"ID", "Indonesia", "IDR", 15800, 0.11, 0.36, 0.5, 0.32},
        {"TH", "Thailand", "THB", 36, 0.07, 0.39, 0.56, 0.47},
        {"VN", "Vietnam", "VND", 25400, 0.1, 0.29, 0.42, 0.36},
        {"PH", "Philippines", "PHP", 57, 0.12, 0.34, 0.48, 0.43},
        {"SG", "Singapore", "SGD", 1.35, 0.09, 0.95, 0.91, 1.07},
        {"HK", "Hong Kong", "HKD", 7.83, 0, 0.88, 0.85, 0.97},
        {"AE", "UAE", "AED", 3.67, 0.05, 0.78, 0.85, 0.79},
        {"ZA", "South Africa", "ZAR", 18.5, 0.15, 0.42, 0.55, 0.42},
        {"EG", "Egypt", "EGP", 48.5, 0.14, 0.28, 0.4, 0.25},
        {"NG", "Nigeria", "NGN", 1530, 0.075, 0.3, 0.42, 0.32},
        {"IL", "Israel", "ILS", 3.65, 0.17, 1.05, 1.02, 1.05},
        {"SA", "Saudi Arabia", "SAR", 3.75, 0.15, 0.62, 0.72, 0.79},
    };
    return table;
}

double suggestedPrice(const Territory &territory, const Inputs &inputs) {
    double raw = inputs.baseUSD * territory.multiplier(inputs.strategy);
    // VAT goes on before the cut to whole dollars. Germany under PPP from 9.99: 9.99 × 0.94 is
    // about 9.39 and gives 9.99; with 19 % VAT it is about 11.17 and gives 11.99.
    if (inputs.includeVAT) raw = raw * (territory.vat + 1);
    // Evaluated in this order on purpose: it keeps the whole dollars and adds 0.99.
    return (std::floor(raw * 100 / 100) * 100 + 99) / 100;
}

int approxAppleTier(double usd) {
    static constexpr std::pair<double, int> points[] = {{0.99, 1},   {1.99, 2},   {2.99, 3},   {3.99, 4},   {4.99, 5},
                                                        {6.99, 7},   {9.99, 10},  {14.99, 15}, {19.99, 20}, {24.99, 25},
                                                        {29.99, 30}, {39.99, 40}, {49.99, 50}, {69.99, 70}, {99.99, 100}};
    int tier = points[0].second;
    double best = std::abs(points[0].first - usd);
    for (const auto &[point, pointTier] : points) {
        const double distance = std::abs(point - usd);
        // Strictly less, so on a tie the earlier, cheaper point stays: 5.99 is 1.00 away from both
        // 4.99 and 6.99 and gets tier 5. Prices outside the points get the end tiers, 1 or 100.
        if (distance < best) {
            best = distance;
            tier = pointTier;
        }
    }
    return tier;
}

namespace {

// "%.2f" in the C locale: "." and no grouping, whatever the user's locale.
QString fixed2(double value) { return QString::number(value, 'f', 2); }

}

QString localPriceText(const Territory &territory, double suggestedUSD) {
    const double local = suggestedUSD * territory.fxToLocal;
    // The unrounded local amount decides the digits: 6.99 USD in Japan is 1055.49 JPY and shows
    // none, 9.99 USD in the United Kingdom is about 7.89 GBP and shows two.
    const QString text = PricingText::currency(local, territory.currency, local >= 100 ? 0 : 2);
    return text.isEmpty() ? fixed2(local) : text;
}

QString multiplierText(double multiplier) { return CountText::groupingLocale().toString(multiplier, 'f', 2) + QLatin1Char('x'); }

QString usdText(double suggestedUSD) { return PricingText::currency(suggestedUSD, QStringLiteral("USD"), 2); }

// With the default inputs Japan's line reads "Japan,JP,JPY,0.65,1055.49,6.99,7". The local price
// keeps two digits here, whatever its size, unlike on the screen.
QByteArray csv(const Inputs &inputs) {
    QString text = QStringLiteral("Territory,Code,Currency,Multiplier,LocalPrice,USDEquivalent,ApproxAppleTier\n");
    for (const auto &territory : territories()) {
        const double suggested = suggestedPrice(territory, inputs);
        const QStringList fields{territory.name,
                                 territory.code,
                                 territory.currency,
                                 fixed2(territory.multiplier(inputs.strategy)),
                                 fixed2(territory.fxToLocal * suggested),
                                 fixed2(suggested),
                                 QString::number(approxAppleTier(suggested))};
        // Fields are joined without quoting, which relies on no name, code or currency in the
        // table containing a comma or a line break.
        text += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

// Only the strategy is in the name, so exports that differ in base price or VAT propose the same
// one.
QString proposedFileName(Strategy strategy) {
    return QStringLiteral("Tolvaren-Price-Multipliers-") + rawValue(strategy) + QStringLiteral(".csv");
}

}
