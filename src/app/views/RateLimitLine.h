#pragma once

#include <QUrl>
#include <QWidget>

class Clock;
class CredentialsStore;
class QLabel;
class QTimer;

// The line above the screen that says, while App Store Connect has asked the
// app to slow down (RateLimitWaits), that it is waiting and how many seconds
// are left until it sends again, counted down each second; while the account
// in use (the credentials of `credentials` at `service`) was asked to wait
// longer, until when: the end its requests are held to, never another
// account's (a profile restored or copied keeps their waits in the settings).
// Hidden when nothing waits; the timer runs only while it is shown.
class RateLimitLine : public QWidget {
    Q_OBJECT
public:
    RateLimitLine(const Clock &clock, const CredentialsStore &credentials, QUrl service, QWidget *parent = nullptr);

    QString text() const;
    // "App Store Connect asked Tolvaren to slow down. Trying again in 25 s."
    static QString message(qint64 secondsLeft);

private:
    void refresh();

    const Clock &m_clock;
    const CredentialsStore &m_credentials;
    QUrl m_service;
    QLabel *m_text;
    QTimer *m_tick;
};
