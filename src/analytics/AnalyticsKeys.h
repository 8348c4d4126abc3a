#pragma once

#include <QString>

// The settings and small caches of the analytics tools, each with its default.
namespace AnalyticsKeys {

// The shared daily sales cache: the JSON array of the last fetched sales days
// (absent until the first successful fetch) and the moment they were saved;
// "Tolvaren.Analytics.Points.Account" names the account they are of (ui/AccountRecord).
inline const QString salesPoints = QStringLiteral("Tolvaren.Analytics.Points");
inline const QString salesLastFetched = QStringLiteral("Tolvaren.Analytics.LastFetched");
// The whole previous month's units where the cached days don't reach back to
// its first day: {"month": "yyyy-MM", "units": n}, read once (a past month no
// longer changes) and dropped with the sales cache.
inline const QString previousMonthUnits = QStringLiteral("Tolvaren.Analytics.PreviousMonth");

// The exchange-rate table of the last successful fetch (absent until then).
inline const QString exchangeRates = QStringLiteral("Tolvaren.ExchangeRates");

// Whether the crashes screen posts a notification when a build's crashes spike.
inline const QString crashSpikeAlerts = QStringLiteral("crashes.spikeAlertsEnabled");
constexpr bool crashSpikeAlertsDefault = true;

// Each build's crash total at the last spike check (build id → total).
inline const QString crashesLastSeen = QStringLiteral("Tolvaren.Crashes.LastSeen");

}
