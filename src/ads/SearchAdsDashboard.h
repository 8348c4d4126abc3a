#pragma once

#include "ads/SearchAdsRecords.h"

#include <QList>
#include <QLocale>
#include <QString>

// The figures and texts of the Search Ads dashboard, computed afresh from the
// model's campaigns and reports each time the screen draws them.
//
// Amounts in different currencies are never added together: every money
// figure is a list with one total per currency, in the order the currencies
// first appear. A report without a currency counts in the dashboard currency,
// and so does a campaign budget without one.
namespace SearchAdsDashboard {

struct MoneyTotal {
    QString currency;
    double amount = 0;
    bool operator==(const MoneyTotal &) const = default;
};

struct Figures {
    qint64 campaignCount = 0;
    qint64 enabledCount = 0;
    QList<MoneyTotal> enabledDailyBudget;
    QList<MoneyTotal> spend;
    qint64 installs = 0;
    qint64 taps = 0;
    qint64 impressions = 0;
    QList<MoneyTotal> costPerAcquisition;   // per currency: its spend ÷ its installs, 0 under one install
    QList<MoneyTotal> costPerTap;           // per currency: its spend ÷ its taps, 0 under one tap
    double tapRate = 0;                     // percent: taps ÷ impressions × 100
    double conversion = 0;                  // percent: installs ÷ taps × 100
};

bool isEnabled(const SearchAdsCampaign &campaign);   // status "ENABLED" in any case
Figures figures(const QList<SearchAdsCampaign> &campaigns, const QList<SearchAdsCampaignReport> &reports);

// The first report's currency, else the first campaign's budget currency, else "USD".
QString dashboardCurrency(const QList<SearchAdsCampaign> &campaigns, const QList<SearchAdsCampaignReport> &reports);
// The first report's currency, else "USD": for table rows without their own.
QString tableFallbackCurrency(const QList<SearchAdsCampaignReport> &reports);

// Formats.
// `digits` -1: the currency's usual number of fraction digits.
QString money(double amount, const QString &currency, const QLocale &locale = QLocale(), int digits = -1);
QString moneyOrDash(double amount, const QString &currency, const QLocale &locale = QLocale());
// Totals joined: sums with " + ", ratios (dashes for zeros) with " · ".
QString moneySum(const QList<MoneyTotal> &totals, const QLocale &locale = QLocale());
QString moneyRatios(const QList<MoneyTotal> &ratios, const QLocale &locale = QLocale());
QString percent(double value, const QLocale &locale = QLocale());   // one decimal in the locale's writing: "2.5%", "2,5%"
QString groupedInteger(qint64 value, const QLocale &locale = QLocale());
QString compactInteger(qint64 value, const QLocale &locale = QLocale());   // 1.5K, 12K, 3.4M

// Campaign rows.
enum class StatusTint { green, orange, red, gray };
struct StatusLook {
    QString symbol;
    StatusTint tint;
};
StatusLook statusLook(const QString &status);
QString pillText(const QString &displayStatus);              // ON_HOLD → "On Hold"
QString regionsText(const QStringList &countriesOrRegions);  // "· US, GB, DE +2"; empty for none

// "Word Case": underscores become spaces, each word's first character upper-case, the rest lower-case.
QString displayForm(const QString &upperName);

}
