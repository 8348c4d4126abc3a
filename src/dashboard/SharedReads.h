#pragma once

#include <QString>

#include <functional>

class Defaults;
class LiveStatsModel;

// The live figures follow the newest read of any screen.
namespace SharedReads {

// A sales read of any screen (Analytics' Refresh writes the cache) newer than
// the figures' is taken at once: today's count, the tray's count and tooltip
// with it, and no failure of an older read stands over it. `account` gives
// the account in use (the cache of another is left alone).
void followSalesCache(LiveStatsModel &live, Defaults &defaults, std::function<QString()> account);

}
