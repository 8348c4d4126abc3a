#pragma once

#include <QDateTime>

class QTimeZone;

// The time source. Services that reason about days or elapsed time take a
// Clock so tests can fix "now" and the local time zone (tests/support/FixedClock.h).
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual QTimeZone timeZone() const = 0;

    static const Clock &system();
};
