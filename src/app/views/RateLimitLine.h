#pragma once

#include <QWidget>

class Clock;
class QLabel;
class QTimer;

// The line above the screen that says, while App Store Connect has asked the
// app to slow down (RateLimitWaits), that it is waiting and how many seconds
// are left until it sends again, counted down each second; while the account
// was asked to wait longer (RateLimitWaits::askedWaitEnd), until when. Hidden
// when nothing waits; the timer runs only while it is shown.
class RateLimitLine : public QWidget {
    Q_OBJECT
public:
    explicit RateLimitLine(const Clock &clock, QWidget *parent = nullptr);

    QString text() const;
    // "App Store Connect asked Tolvaren to slow down. Trying again in 25 s."
    static QString message(qint64 secondsLeft);

private:
    void refresh();

    const Clock &m_clock;
    QLabel *m_text;
    QTimer *m_tick;
};
