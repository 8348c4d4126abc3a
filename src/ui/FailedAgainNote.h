#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// The line a failure gains when a Retry of it failed again, saying when: a
// failure that reads as it did before would leave the button looking dead.
inline QString failedAgainNote(const QDateTime &failedAt, const QTimeZone &zone) {
    return QStringLiteral("\nTried again at %1; it failed again.")
        .arg(failedAt.toTimeZone(zone).time().toString(QStringLiteral("HH:mm:ss")));
}

// Whether a load asked while a failure showed (a Retry, a refresh) failed
// again, and when: what a screen model keeps to add failedAgainNote to the
// failure it shows.
class FailedAgain {
public:
    // A load starts; `afterFailure`: a failure showed when it was asked.
    void start(bool afterFailure) {
        m_retrying = afterFailure;
        m_at.reset();
    }
    // The load failed at `at`: a Retry failed again then.
    void fail(const QDateTime &at) {
        if (m_retrying) m_at = at;
        m_retrying = false;
    }
    // The load succeeded, or what it was about went (another account).
    void reset() { start(false); }
    std::optional<QDateTime> at() const { return m_at; }
    // failedAgainNote when the last load was a Retry that failed again; empty otherwise.
    QString note(const QTimeZone &zone) const { return m_at ? failedAgainNote(*m_at, zone) : QString(); }

private:
    bool m_retrying = false;
    std::optional<QDateTime> m_at;
};
