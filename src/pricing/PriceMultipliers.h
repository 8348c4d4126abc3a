#pragma once

#include <QList>
#include <QString>

#include <optional>

// The price multiplier calculator: one base price in US dollars becomes a
// suggested price per territory under a purchasing-power strategy, shown in
// the territory's currency and as the nearest App Store price tier. Pure
// arithmetic over a table that ships with the app.
namespace PriceMultipliers {

enum class Strategy { ppp, bigMac, netflix };
QList<Strategy> allStrategies();                  // picker order
QString rawValue(Strategy strategy);              // "ppp", "bigMac", "netflix"
std::optional<Strategy> strategyFromRawValue(const QString &raw);
QString label(Strategy strategy);                 // the picker text

struct Territory {
    QString code;          // ISO 3166-1 alpha-2
    QString name;
    QString currency;      // ISO 4217
    double fxToLocal;      // local units per US dollar
    double vat;            // 0.2 is 20 %
    double pppMultiplier, bigMacMultiplier, netflixMultiplier;
    bool operator==(const Territory &) const = default;

    QString flag() const;                          // the regional-indicator pair of code
    double multiplier(Strategy strategy) const;
};

// The 37 territories in table order (the screen's and the file's).
const QList<Territory> &territories();

struct Inputs {
    double baseUSD = 9.99;
    Strategy strategy = Strategy::ppp;
    bool includeVAT = false;
};

// The whole-dollar part of the raw price plus 0.99 (0 → 0.99, 10 → 10.99, −4.37 → −4.01).
double suggestedPrice(const Territory &territory, const Inputs &inputs);
// The tier of the nearest of the 15 US-dollar price points; a price halfway
// between two takes the cheaper one.
int approxAppleTier(double usd);
// The local price in the territory's currency for the user's locale: no
// fraction digits from 100 up, at most two below.
QString localPriceText(const Territory &territory, double suggestedUSD);
// The multiplier as the table shows it, in the user's locale: "0.92x", "0,92x".
QString multiplierText(double multiplier);
// The suggested price in US dollars as the table shows it, written as the
// local prices beside it: "$9.99", "9,99 USD".
QString usdText(double suggestedUSD);

// The CSV export: a header line and one line per territory, each ended by a
// line feed; numbers with "." and no grouping whatever the locale.
QByteArray csv(const Inputs &inputs);
QString proposedFileName(Strategy strategy);     // Tolvaren-Price-Multipliers-<raw>.csv

}
