/*
 * Reads the real UTC time and the system time zone through one stateless instance, created on
 * first use.
 */
#include "platform/Clock.h"

#include <QTimeZone>

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
};

}

const Clock &Clock::system() {
    static const SystemClock clock;
    return clock;
}
