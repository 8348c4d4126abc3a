#pragma once

#include <QDateTime>
#include <QTimeZone>

// The time source. Services that reason about days or elapsed time take a
// Clock so tests can fix "now" and the local time zone.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual QTimeZone timeZone() const = 0;

    static const Clock &system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QTimeZone timeZone() const override { return QTimeZone::systemTimeZone(); }
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime now, QTimeZone zone = QTimeZone::utc()) : m_now(std::move(now)), m_zone(std::move(zone)) {}
    QDateTime now() const override { return m_now; }
    QTimeZone timeZone() const override { return m_zone; }
    void set(QDateTime now) { m_now = std::move(now); }
    void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    QDateTime m_now;
    QTimeZone m_zone;
};
