/*
 * Holds a time and zone that stand still until set() or advance() moves the time; the zone stays
 * as constructed.
 */
#pragma once

#include "platform/Clock.h"

#include <QTimeZone>

// A clock that says what the test sets.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime now, QTimeZone zone = QTimeZone::utc()) : m_now(std::move(now)), m_zone(std::move(zone)) {}
    QDateTime now() const override { return m_now; }
    QTimeZone timeZone() const override { return m_zone; }
    void set(QDateTime now) { m_now = std::move(now); }
    // Negative seconds move it back.
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
    QTimeZone m_zone;
};
