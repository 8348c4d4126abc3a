#pragma once

#include "platform/SettingKey.h"

#include <QDateTime>

// The settings of keyword research and the daily rank refresh.
namespace SearchKeys {

// The app whose rank the research screen and the daily refresh look up; empty: none.
inline const SettingKey<QString> trackedBundleID{QStringLiteral("Tolvaren.TrackedBundleID"), QString()};
// Whether the daily rank refresh runs; anything but a Bool counts as on.
inline const SettingKey<bool> rankAutoRefresh{QStringLiteral("Tolvaren.Rank.AutoRefresh"), true};
// When the last rank pass that stored something finished (a full date-time); absent: never.
inline const SettingKey<QDateTime> rankLastRunAt{QStringLiteral("Tolvaren.Rank.LastRunAt"), QDateTime()};
// How many ranks that pass found changed.
inline const SettingKey<qint64> rankLastChangeCount{QStringLiteral("Tolvaren.Rank.LastChangeCount"), 0};
// How many keywords that pass couldn't check (they keep an earlier rank).
inline const SettingKey<qint64> rankLastUncheckedCount{QStringLiteral("Tolvaren.Rank.LastUncheckedCount"), 0};
// How many keywords a pass that was stopped (or ended by quitting) had checked, and of how many,
// when it stored ranks after the last recorded run; absent once a whole pass has run.
inline const SettingKey<qint64> rankPartialChecked{QStringLiteral("Tolvaren.Rank.PartialChecked"), 0};
inline const SettingKey<qint64> rankPartialTotal{QStringLiteral("Tolvaren.Rank.PartialTotal"), 0};
// Why the latest pass failed, when it did; absent once a pass ends without failing.
inline const SettingKey<QString> rankLastAttemptFailure{QStringLiteral("Tolvaren.Rank.LastAttemptFailure"), QString()};

}
