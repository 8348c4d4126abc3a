/*
 * Runs a block whenever its wall-clock due time has come, driven by a single-shot timer and by the
 * system's wake-up signal. Both lead to check, which either arms the timer again or starts the
 * block. The block's completion leads to finished, which sets a new anchor and arms the next wait.
 * A generation number, raised by schedule and invalidate, makes late completions of an earlier run
 * harmless.
 */
#include "search/BackgroundActivity.h"

#include "platform/Clock.h"

#include <QDBusConnection>
#include <QPointer>

#include <algorithm>

namespace {

// logind announces sleep with PrepareForSleep(true) and the wake-up with PrepareForSleep(false).
class ResumeWatcher : public QObject {
    Q_OBJECT
public:
    static ResumeWatcher &shared() {
        // One watcher, and so one bus subscription, serves all activities.
        static ResumeWatcher watcher;
        return watcher;
    }

Q_SIGNALS:
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool sleeping) {
        if (!sleeping) Q_EMIT resumed();
    }

private:
    ResumeWatcher() {
        auto bus = QDBusConnection::systemBus();
        // Without a system bus there is no wake-up signal; the timer alone then leads to check.
        if (bus.isConnected()) {
            bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
        }
    }
};

}

BackgroundActivity::BackgroundActivity(QString identifier, const Clock &clock, QObject *parent)
    : QObject(parent), m_identifier(std::move(identifier)), m_clock(clock) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &BackgroundActivity::check);
    connect(&ResumeWatcher::shared(), &ResumeWatcher::resumed, this, &BackgroundActivity::check);
}

BackgroundActivity::~BackgroundActivity() = default;

void BackgroundActivity::schedule(Block block) {
    m_block = std::move(block);
    m_scheduled = true;
    m_running = false;
    ++m_generation;
    m_anchor = m_clock.now();
    arm();
}

void BackgroundActivity::invalidate() {
    m_scheduled = false;
    m_running = false;
    ++m_generation;
    m_block = nullptr;
    m_timer.stop();
}

QDateTime BackgroundActivity::nextRunAt() const {
    return m_anchor.addSecs(std::max<qint64>(0, intervalSeconds - toleranceSeconds));
}

void BackgroundActivity::arm() {
    if (!m_scheduled || m_running) return;
    const auto wait = std::chrono::milliseconds(std::max<qint64>(0, m_clock.now().msecsTo(nextRunAt())));
    // Long waits are cut into pieces so that clock changes are noticed: due in three hours, the
    // timer fires after the default 15 minutes, finds nothing due and is armed again. std::clamp
    // needs checkEvery to be at least one second.
    m_timer.start(std::clamp(wait, std::chrono::milliseconds(1000), checkEvery));
}

void BackgroundActivity::check() {
    if (!m_scheduled || m_running) return;
    if (m_clock.now() < nextRunAt()) {
        arm();
        return;
    }
    m_running = true;
    m_timer.stop();
    const auto generation = m_generation;
    QPointer self(this);
    const auto block = m_block;   // the block may invalidate or reschedule this activity
    block([self, generation] {
        // The completion may come after this object is gone, hence the guarded pointer.
        if (self) self->finished(generation);
    });
}

void BackgroundActivity::finished(quint64 generation) {
    if (generation != m_generation) return;   // invalidated or rescheduled meanwhile
    m_running = false;
    if (!repeats) {
        m_scheduled = false;
        return;
    }
    // The next wait counts from the end of the run, not from its start.
    m_anchor = m_clock.now();
    arm();
}

#include "BackgroundActivity.moc"
