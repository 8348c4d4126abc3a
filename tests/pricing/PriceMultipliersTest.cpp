// The calculator's arithmetic, its tiers and the exported file, byte for byte.
#include "pricing/PriceMultipliers.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace PM = PriceMultipliers;

namespace {

// Throws on an unknown code, so a mistyped case fails with a message instead of comparing against
// some other territory.
const PM::Territory &territory(const char *code) {
    for (const auto &t : PM::territories())
        if (t.code == QLatin1String(code)) return t;
    throw std::runtime_error("no such territory");
}

QList<QByteArray> lines(const QByteArray &csv) { return csv.split('\n'); }

}

TEST(PriceMultipliers, TheTableHas37TerritoriesWithTheUnitedStatesAtOne) {
    const auto &table = PM::territories();
    ASSERT_EQ(table.size(), 37);
    EXPECT_EQ(table.first().code, QStringLiteral("US"));
    EXPECT_EQ(table.last().code, QStringLiteral("SA"));
    // The United States is the reference: its multiplier is 1 under each strategy, so the base
    // price passes through unchanged.
    for (const auto strategy : PM::allStrategies()) EXPECT_EQ(table.first().multiplier(strategy), 1.0);
    EXPECT_EQ(territory("TR").name, QString::fromUtf8("T\u00fcrkiye"));
    // The flag is the country code in regional indicator letters, here D and E, which fonts draw
    // as one flag.
    EXPECT_EQ(territory("DE").flag(), QString::fromUtf8("\U0001F1E9\U0001F1EA"));
    EXPECT_EQ(PM::strategyFromRawValue(QStringLiteral("bigMac")), PM::Strategy::bigMac);
    // Raw values are matched with their case, so "BigMac" is unknown and gives an empty result.
    EXPECT_FALSE(PM::strategyFromRawValue(QStringLiteral("BigMac")));
}

TEST(PriceMultipliers, SuggestedPricesKeepTheWholeDollarsAndAddNinetyNineCents) {
    struct Case {
        const char *code;
        PM::Inputs inputs;
        double suggested;
    } cases[] = {
        {"US", {}, 9.99},
        {"VN", {}, 2.99},                                           // raw 2.8971
        {"JP", {}, 6.99},
        {"MX", {}, 5.99},                                           // raw 5.0949
        {"DE", {9.99, PM::Strategy::ppp, true}, 11.99},             // 9.99 × 0.94 × 1.19 = 11.174814
        {"US", {10.0, PM::Strategy::ppp, false}, 10.99},            // a whole raw price gains 0.99
        {"US", {0, PM::Strategy::ppp, false}, 0.99},
        {"US", {-4.37, PM::Strategy::ppp, false}, -4.01},           // rounded down as well
        {"NL", {9.99, PM::Strategy::netflix, false}, 11.99},        // 11.7882
    };
    // The raw price is base × multiplier, × VAT if included; it is rounded down and 0.99 is added.
    // For Vietnam 9.99 × 0.29 = 2.8971 gives 2 + 0.99 = 2.99, and −4.37 goes down to −5, giving
    // −4.01. Empty inputs mean 9.99, ppp and no VAT. The comparison allows for the last bits of
    // floating-point addition.
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(PM::suggestedPrice(territory(c.code), c.inputs), c.suggested) << c.code;
}

TEST(PriceMultipliers, TiersTakeTheNearestPointAndTheCheaperOneOnATie) {
    // Prices outside the range take the end tiers: −3 gives 1 and 1e9 gives 100. Between tiers 10
    // and 15 the switch lies above 11.99 and no higher than 12.5.
    const std::pair<double, int> cases[] = {
        {0.99, 1}, {-3, 1}, {5.99, 5}, {2.99, 3}, {6.99, 7}, {44.99, 40}, {84.99, 70}, {34.99, 40},
        {59.99, 70}, {99.99, 100}, {100.5, 100}, {1e9, 100}, {11.99, 10}, {12.5, 15},
    };
    for (const auto &[price, tier] : cases) EXPECT_EQ(PM::approxAppleTier(price), tier) << price;
}

TEST(PriceMultipliers, TheCsvHoldsAHeaderAndOneLinePerTerritoryWhateverTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));   // "," decimals must not leak in
    const QByteArray defaults = PM::csv({});
    // The default locale holds for the whole process, so it is put back before the first ASSERT,
    // which could leave the test early.
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(defaults.endsWith('\n'));
    const auto rows = lines(defaults);
    ASSERT_EQ(rows.size(), 39);   // 38 lines and the empty piece after the last line feed
    EXPECT_EQ(rows[0], "Territory,Code,Currency,Multiplier,LocalPrice,USDEquivalent,ApproxAppleTier");
    // A row's index is the territory's place in the table plus one, because the header takes index
    // 0.
    EXPECT_EQ(rows[1], "United States,US,USD,1.00,9.99,9.99,10");
    // The local price is the suggested dollar price times an exchange rate: 6.99 × 151 = 1055.49.
    // The file keeps two decimals even for yen, unlike the text shown on screen.
    EXPECT_EQ(rows[15], "Japan,JP,JPY,0.65,1055.49,6.99,7");
    EXPECT_EQ(rows[20], "Mexico,MX,MXN,0.51,105.42,5.99,5");
    EXPECT_EQ(rows[22], QString::fromUtf8("T\u00fcrkiye,TR,TRY,0.30,97.18,2.99,3").toUtf8());
    EXPECT_EQ(rows[28], "Vietnam,VN,VND,0.29,75946.00,2.99,3");
    EXPECT_EQ(rows[38], "");
    // The file starts directly with the header, without a UTF-8 byte order mark.
    EXPECT_FALSE(defaults.startsWith("\xEF\xBB\xBF"));

    const auto vat = lines(PM::csv({9.99, PM::Strategy::ppp, true}));
    // VAT enters the prices but not the multiplier column: it still says 0.94, while 11.174814 has
    // become 11.99 and, at 0.92 euros a dollar, 11.03.
    EXPECT_EQ(vat[3], "Germany,DE,EUR,0.94,11.03,11.99,10");
    const auto bigMac = lines(PM::csv({9.99, PM::Strategy::bigMac, false}));
    ASSERT_EQ(bigMac.size(), 39);
    EXPECT_EQ(bigMac[2], "United Kingdom,GB,GBP,0.95,7.89,9.99,10");

    EXPECT_EQ(PM::proposedFileName(PM::Strategy::ppp), QStringLiteral("Tolvaren-Price-Multipliers-ppp.csv"));
    EXPECT_EQ(PM::proposedFileName(PM::Strategy::bigMac), QStringLiteral("Tolvaren-Price-Multipliers-bigMac.csv"));
    EXPECT_EQ(PM::proposedFileName(PM::Strategy::netflix), QStringLiteral("Tolvaren-Price-Multipliers-netflix.csv"));
}

TEST(PriceMultipliers, LocalPricesDropTheirFractionFromOneHundredUpAndKeepCodeAndAmountApart) {
    const QLocale us(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
    // Full locales put a no-break space between code and amount, so the two can't be split across
    // lines; the C locale cases expect an ordinary space.
    const QString nbsp(QChar(0x00A0));
    struct Case {
        QLocale locale;
        const char *territory;
        double usd;
        QString expected;
    };
    // The amount in local currency decides whether the fraction goes, not the dollar price: 6.99
    // dollars are 1055.49 yen and show as 1,055, whereas 99.99 dollars keep their cents.
    const QList<Case> cases{
        // A full locale: its own currency with its symbol; any other with its ISO code, so it can't pass for dollars.
        {us, "US", 9.99, "$9.99"},
        {us, "US", 99.99, "$99.99"},
        {us, "US", 100, "$100"},
        {us, "JP", 6.99, "JPY" + nbsp + "1,055"},
        {us, "DE", 11.99, "EUR" + nbsp + "11.03"},
        // A locale that writes its symbol after the amount: the code goes there too, one space off, none trailing.
        {german, "US", 9.99, "9,99" + nbsp + "USD"},
        {german, "JP", 6.99, "1.055" + nbsp + "JPY"},
        {german, "DE", 11.99, "11,03" + nbsp + "\u20ac"},
        // No full locale installed (C.UTF-8): the code, a space, the grouped amount; never "9.99USD".
        {QLocale::c(), "US", 9.99, "USD 9.99"},
        {QLocale::c(), "US", 100, "USD 100"},
        {QLocale::c(), "JP", 6.99, "JPY 1,055"},
        {QLocale::c(), "DE", 11.99, "EUR 11.03"},
    };
    for (const auto &c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(PM::localPriceText(territory(c.territory), c.usd), c.expected) << c.locale.name().toStdString() << " " << c.territory;
    }
    EXPECT_EQ(PM::multiplierText(0.92), QStringLiteral("0.92x"));
    // The loop uses EXPECT, which doesn't leave the test, so this line is reached after a mismatch
    // too and later tests get the C locale back.
    QLocale::setDefault(QLocale::c());
}
