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
    // The load failed at `at`. `sent`: a request of it went out and failed;
    // only then did a Retry fail again. One refused before it was sent (an
    // asked wait not over: ASCError::refusedBeforeSending) tried nothing, and
    // its failure says why on its own.
    void fail(const QDateTime &at, bool sent) {
        if (m_retrying && sent) m_at = at;
        m_retrying = false;
    }
    // The load succeeded, or what it was about went (another account).
    void reset() { start(false); }
    // A load asked after a failure is under way.
    bool isRetrying() const { return m_retrying; }
    std::optional<QDateTime> at() const { return m_at; }
    // failedAgainNote when the last load was a Retry that failed again; empty otherwise.
    QString note(const QTimeZone &zone) const { return m_at ? failedAgainNote(*m_at, zone) : QString(); }

private:
    bool m_retrying = false;
    std::optional<QDateTime> m_at;
};
