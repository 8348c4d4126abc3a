#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class Clock;

// A repeating piece of work that runs about once per interval while the app
// runs, in the spirit of the desktop's background-activity schedulers: it
// becomes due once the interval less the tolerance has passed since it was
// scheduled or last finished, so it runs somewhere in the tolerance window
// before the full interval. Time is wall-clock time: a sleep of the machine
// counts, and the activity checks again as soon as the machine resumes (and
// at least every `checkEvery` while it waits). One run at a time: the block
// receives a completion, and the next wait starts only when it is called.
class BackgroundActivity : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void()>;
    using Block = std::function<void(Completion)>;
    enum class QualityOfService { Utility };

    BackgroundActivity(QString identifier, const Clock &clock, QObject *parent = nullptr);
    ~BackgroundActivity() override;

    QString identifier() const { return m_identifier; }
    qint64 intervalSeconds = 0;
    qint64 toleranceSeconds = 0;
    bool repeats = false;
    QualityOfService qualityOfService = QualityOfService::Utility;
    std::chrono::milliseconds checkEvery{15 * 60 * 1000};

    // Starts waiting from now; the block runs each time the activity is due.
    void schedule(Block block);
    // Stops for good: no further run, a run in progress finishes unobserved.
    void invalidate();
    bool isScheduled() const { return m_scheduled; }
    bool isRunning() const { return m_running; }
    // The earliest moment of the next run (the start of the tolerance window).
    QDateTime nextRunAt() const;

    // Runs the block when it is due, else waits again. Called by the timer and on resume.
    void check();

private:
    void arm();
    void finished(quint64 generation);

    QString m_identifier;
    const Clock &m_clock;
    QTimer m_timer;
    Block m_block;
    QDateTime m_anchor;
    bool m_scheduled = false;
    bool m_running = false;
    quint64 m_generation = 0;
};
