/*
 * Shows a line while requests to the service are being held back, and hides it otherwise.
 * refresh() decides everything from the shared waits, the clock and the current credentials: a
 * wait with a retry pending gives a countdown, a longer one asked of the account gives the time it
 * ends, and neither hides the line. It runs on changes to the waits or the credentials and, while
 * the line is shown, once a second.
 */
#include "app/views/RateLimitLine.h"

#include "connect/ASCError.h"
#include "connect/RateLimitWaits.h"
#include "platform/Clock.h"
#include "ui/CredentialsStore.h"
#include "ui/SymbolIcon.h"
#include "ui/views/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimeZone>
#include <QTimer>

RateLimitLine::RateLimitLine(const Clock &clock, const CredentialsStore &credentials, QUrl service, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_credentials(credentials), m_service(std::move(service)), m_text(new QLabel(this)), m_tick(new QTimer(this)) {
    setObjectName(QStringLiteral("rateLimitLine"));
    setAutoFillBackground(true);
    QPalette tinted = palette();
    tinted.setColor(QPalette::Window, TextStyle::blend(TextStyle::warning(tinted), tinted.color(QPalette::Window), 0.15));
    setPalette(tinted);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(28, 6, 28, 6);
    auto *icon = new QLabel(this);
    icon->setPixmap(SymbolIcon::icon(QStringLiteral("hourglass"), TextStyle::secondary(palette())).pixmap(14, 14));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_text, 1);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, this, &RateLimitLine::refresh);
    connect(&RateLimitWaits::shared(), &RateLimitWaits::changed, this, &RateLimitLine::refresh);
    connect(&credentials, &CredentialsStore::credentialsChanged, this, &RateLimitLine::refresh);
    // Settles at once whether the line starts shown or hidden, as a wait may already be running.
    refresh();
}

// isHidden() is about this line's own flag, so the text can be read even while the window around
// it is not on the screen.
QString RateLimitLine::text() const { return isHidden() ? QString() : m_text->text(); }

QString RateLimitLine::message(qint64 secondsLeft) {
    const QString when = secondsLeft > 0 ? QStringLiteral("in %1 s").arg(secondsLeft) : QStringLiteral("now");
    return QStringLiteral("App Store Connect asked Tolvaren to slow down. Trying again %1.").arg(when);
}

void RateLimitLine::refresh() {
    const RateLimitWaits &waits = RateLimitWaits::shared();
    const QDateTime now = m_clock.now();
    if (const auto end = waits.nextEnd()) {
        // Whole seconds, rounded up: "in 1 s" until the request goes.
        const qint64 msLeft = now.msecsTo(*end);
        // 1001 ms left gives 2, and 1000 ms or 1 ms gives 1. An end already past gives 0, which
        // message() words as "now".
        m_text->setText(message(msLeft > 0 ? (msLeft + 999) / 1000 : 0));
    } else if (const ASCCredentials &account = m_credentials.credentials();
               const auto asked = waits.askedWaitEnd(m_service, account.accountID(), account.lease, now)) {
        // A longer wait the account's requests are held to: until when, whichever screen shows.
        m_text->setText(ASCError::waitAskedText(RateLimitWaits::untilText(*asked, now, m_clock.timeZone())));
    } else {
        // With nothing to count down the timer rests, and the two change signals are enough to
        // bring the line back.
        m_tick->stop();
        hide();
        return;
    }
    show();
    // Signals call this method between ticks too. Starting a running timer again would put off its
    // next tick.
    if (!m_tick->isActive()) m_tick->start();
}
