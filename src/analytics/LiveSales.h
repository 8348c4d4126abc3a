#pragma once

#include "connect/ASCCredentials.h"
#include "platform/Clock.h"

#include <qcoro/qcorotask.h>

#include <optional>

class ASCService;
class Defaults;
class LiveStatsModel;

// The sales side of the live statistics: today's downloads and the 7-day
// average come from the shared daily sales cache, refreshed from App Store
// Connect when the cache isn't from the current Pacific day.
namespace LiveSales {

// The figures from the account's cache (ASCCredentials::accountID), whatever
// its age; nothing without one.
void applyCachedSales(LiveStatsModel &model, const QString &account, Defaults *defaults = nullptr);

// Nothing without complete credentials and a vendor number. Today's cache
// of the account serves without a request unless the last read failed (its
// failure stands until a read answers); otherwise 30 days are fetched
// and cached. A failed fetch changes no figure; it leaves its reason in
// salesError(). Once the credentials' lease is revoked (another account, or
// a run dropped on a narrowed lease), what the fetch brings is dropped: no
// cache, no figure, no error. Returns false when App Store Connect refused for
// too many requests (its message is then the error): whoever runs more
// requests after this one sends none.
QCoro::Task<bool> refresh(LiveStatsModel &model, ASCService &service, ASCCredentials credentials, Defaults *defaults = nullptr,
                          const Clock &clock = Clock::system());

// The forecast compares the month with the whole previous month: when the
// cached days begin after its first day, the days before them are fetched
// once and the month's total kept beside the cache. Nothing is kept when they
// can't be read (the comparison is then left out) or the cache ends before
// the month does, nor once the credentials' lease is revoked. Never throws;
// returns the description of a refusal for too many requests, after which
// whoever runs more requests sends none.
QCoro::Task<std::optional<QString>> completePreviousMonth(ASCService &service, ASCCredentials credentials, Defaults *defaults = nullptr,
                                                          const Clock &clock = Clock::system());

}
