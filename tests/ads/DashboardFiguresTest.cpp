#include "Printers.h"
#include "ads/SearchAdsDashboard.h"

#include <gtest/gtest.h>

using namespace SearchAdsDashboard;

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);

SearchAdsCampaign campaign(const QString &status, std::optional<double> budget = std::nullopt, std::optional<QString> currency = std::nullopt) {
    SearchAdsCampaign c;
    c.status = status;
    c.dailyBudgetAmount = budget;
    c.budgetCurrency = std::move(currency);
    return c;
}

SearchAdsCampaignReport report(qint64 impressions, qint64 taps, qint64 installs, double spend, std::optional<QString> currency) {
    SearchAdsCampaignReport r;
    r.impressions = impressions;
    r.taps = taps;
    r.installs = installs;
    r.spend = spend;
    r.currency = std::move(currency);
    return r;
}

}

TEST(SearchAdsDashboard, NothingLoadedShowsZerosInDollars) {
    const auto f = figures({}, {});
    EXPECT_EQ(f.campaignCount, 0);
    EXPECT_EQ(moneySum(f.enabledDailyBudget, english), "$0.00");
    EXPECT_EQ(moneySum(f.spend, english), "$0.00");
    EXPECT_EQ(moneyRatios(f.costPerAcquisition, english), "\u2014");
    EXPECT_EQ(moneyRatios(f.costPerTap, english), "\u2014");
    EXPECT_EQ(percent(f.tapRate, english) + " \u00B7 " + percent(f.conversion, english), "0.0% \u00B7 0.0%");
}

TEST(SearchAdsDashboard, TotalsRatiosAndEnabledCampaigns) {
    const QList<SearchAdsCampaign> campaigns{campaign("ENABLED", 10, "USD"), campaign("enabled", 5), campaign("Enabled"),
                                             campaign("PAUSED", 100, "USD")};
    const QList<SearchAdsCampaignReport> reports{report(600, 30, 6, 15, "USD"), report(400, 20, 4, 10, "USD")};
    const auto f = figures(campaigns, reports);
    EXPECT_EQ(f.enabledCount, 3);
    // The budget without a currency counts in the dashboard currency.
    EXPECT_EQ(f.enabledDailyBudget, (QList<MoneyTotal>{{"USD", 15}}));
    EXPECT_EQ(moneySum(f.spend, english), "$25.00");
    EXPECT_EQ(moneyRatios(f.costPerAcquisition, english), "$2.50");
    EXPECT_EQ(moneyRatios(f.costPerTap, english), "$0.50");
    EXPECT_EQ(percent(f.tapRate, english), "5.0%");
    EXPECT_EQ(percent(f.conversion, english), "20.0%");

    // No taps: no cost per tap and no conversion; the cost per install still stands.
    const auto noTaps = figures({}, {report(100, 0, 3, 9, "USD")});
    EXPECT_EQ(moneyRatios(noTaps.costPerTap, english), "\u2014");
    EXPECT_EQ(percent(noTaps.conversion, english), "0.0%");
    EXPECT_EQ(moneyRatios(noTaps.costPerAcquisition, english), "$3.00");
}

TEST(SearchAdsDashboard, CurrenciesAreNeverAddedTogether) {
    const QList<SearchAdsCampaignReport> reports{report(0, 10, 2, 20, "EUR"), report(0, 5, 1, 5, "USD"), report(0, 5, 1, 4, std::nullopt)};
    const auto f = figures({}, reports);
    // The row without a currency counts in the dashboard currency, the first report's.
    EXPECT_EQ(f.spend, (QList<MoneyTotal>{{"EUR", 24}, {"USD", 5}}));
    EXPECT_EQ(f.costPerAcquisition, (QList<MoneyTotal>{{"EUR", 8}, {"USD", 5}}));
    EXPECT_EQ(moneySum(f.spend, english), "\u20AC24.00 + $5.00");
    EXPECT_EQ(dashboardCurrency({}, reports), "EUR");

    // First report without a currency: the KPIs take the first campaign's, the table "USD".
    const QList<SearchAdsCampaign> campaigns{campaign("ENABLED", 10, "EUR")};
    const QList<SearchAdsCampaignReport> plain{report(0, 0, 0, 1, std::nullopt), report(0, 0, 0, 1, "GBP")};
    EXPECT_EQ(dashboardCurrency(campaigns, plain), "EUR");
    EXPECT_EQ(tableFallbackCurrency(plain), "USD");
}

TEST(SearchAdsDashboard, HugeCountsSaturateInsteadOfOverflowing) {
    const qint64 big = std::numeric_limits<qint64>::max() - 1;
    const auto f = figures({}, {report(big, big, big, 1, "USD"), report(big, big, big, 1, "USD")});
    EXPECT_EQ(f.impressions, std::numeric_limits<qint64>::max());
    EXPECT_EQ(percent(f.tapRate, english), "100.0%");
    EXPECT_EQ(money(std::numeric_limits<double>::infinity(), "USD", english), "\u2014");
}

TEST(SearchAdsDashboard, Formats) {
    EXPECT_EQ(compactInteger(999, english), "999");
    EXPECT_EQ(compactInteger(1500, english), "1.5K");
    EXPECT_EQ(compactInteger(1000, english), "1K");
    EXPECT_EQ(compactInteger(12345, english), "12K");
    EXPECT_EQ(compactInteger(3'400'000, english), "3.4M");
    EXPECT_EQ(compactInteger(999'999, english), "1M");
    EXPECT_EQ(compactInteger(-999'600, english), "-1M");
    EXPECT_EQ(groupedInteger(1234, english), "1,234");
    EXPECT_EQ(money(1234.5, "JPY", english), "\u00A51,235");
    EXPECT_EQ(money(10, "CAD", english), "CAD\u00A010.00");
    EXPECT_EQ(money(10, "EUR", QLocale(QLocale::German, QLocale::Germany)), "10,00\u00A0\u20AC");
    EXPECT_EQ(money(10, "USD", QLocale(QLocale::English, QLocale::Canada)), "USD\u00A010.00");
    // LANG=C.UTF-8: the symbol goes first, as a person reads the figure.
    EXPECT_EQ(money(20, "USD", QLocale::c()), "$20.00");
    EXPECT_EQ(money(1234.5, "USD", QLocale::c()), "$1,234.50");
    EXPECT_EQ(money(10, "CAD", QLocale::c()), "CAD\u00A010.00");
    EXPECT_EQ(money(-3, "EUR", QLocale::c()), "-\u20AC3.00");
    EXPECT_EQ(money(1234.5, "JPY", QLocale::c()), "\u00A51,235");
    EXPECT_EQ(moneyOrDash(0, "USD", english), "\u2014");
    EXPECT_EQ(moneyOrDash(-1, "USD", english), "\u2014");
    EXPECT_EQ(percent(12.345, english), "12.3%");
    // Rates are written as the money beside them.
    EXPECT_EQ(percent(12.345, QLocale(QLocale::German, QLocale::Germany)), "12,3%");
    EXPECT_EQ(money(12.5, "USD", QLocale(QLocale::German, QLocale::Germany), 0), "13\u00A0$");
}

TEST(SearchAdsDashboard, CampaignRowTexts) {
    EXPECT_EQ(pillText("RUNNING"), "Running");
    EXPECT_EQ(pillText("ON_HOLD"), "On Hold");
    EXPECT_EQ(pillText("CAMPAIGN_ON_HOLD_BY_ADMIN"), "Campaign On Hold By Admin");
    EXPECT_EQ(pillText("\u2014"), "\u2014");
    EXPECT_EQ(regionsText({}), "");
    EXPECT_EQ(regionsText({"US"}), "\u00B7 US");
    EXPECT_EQ(regionsText({"US", "GB", "DE"}), "\u00B7 US, GB, DE");
    EXPECT_EQ(regionsText({"US", "GB", "DE", "FR"}), "\u00B7 US, GB, DE +1");
    EXPECT_EQ(regionsText({"US", "GB", "DE", "FR", "JP"}), "\u00B7 US, GB, DE +2");
    const std::pair<const char *, StatusTint> looks[] = {{"ENABLED", StatusTint::green}, {"paused", StatusTint::orange},
                                                         {"TERMINATED", StatusTint::red}, {"\u2014", StatusTint::gray}};
    for (const auto &[status, tint] : looks) EXPECT_EQ(statusLook(QString::fromUtf8(status)).tint, tint) << status;
    EXPECT_EQ(statusLook("ENABLED").symbol, "play.circle.fill");
}
