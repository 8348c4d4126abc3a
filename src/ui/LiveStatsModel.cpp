/*
 * Holds the unread counters and sales figures that several surfaces show, and mirrors the badge
 * and today's count into the defaults. The counter setters go through syncMenuBarBadge(), which
 * compares the stored keys with the present sum before it rewrites them. Refreshes, whether asked
 * for or fired by the timer, are handed to the installed engine; results come back through setters
 * such as applySalesPoints() and setChecks(), which signal the screens.
 */
#include "ui/LiveStatsModel.h"

#include "platform/Defaults.h"
#include "ui/UIKeys.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

LiveStatsModel::LiveStatsModel(Defaults *defaults, QObject *parent) : QObject(parent), m_defaults(defaults) {
    // The badge as the last run left it: unread until the user looks.
    m_carried = this->defaults().read(UIKeys::menuBarHasUnread);
    // The stored count matters only with the flag set, and a negative one is raised to 0. The flag
    // with a count of 0 still leaves the dot.
    m_carriedCount = m_carried ? std::max<qint64>(0, this->defaults().read(UIKeys::menuBarUnreadCount)) : 0;
}

LiveStatsModel &LiveStatsModel::shared() {
    static LiveStatsModel instance;
    return instance;
}

Defaults &LiveStatsModel::defaults() const { return m_defaults ? *m_defaults : Defaults::shared(); }

void LiveStatsModel::setRankChangeCount(int count) {
    // Compared before the assignment, signalled after the badge is written: whoever hears the
    // signal finds counter and keys in agreement.
    const bool changed = count != m_rankChanges;
    m_rankChanges = count;
    syncMenuBarBadge();
    if (changed) Q_EMIT rankChangeCountChanged();
}

void LiveStatsModel::setNewReviewCount(int count) {
    const bool changed = count != m_newReviews;
    m_newReviews = count;
    syncMenuBarBadge();
    if (changed) Q_EMIT newReviewCountChanged();
}

void LiveStatsModel::setStateChangeCount(int count) {
    const bool changed = count != m_stateChanges;
    m_stateChanges = count;
    syncMenuBarBadge();
    if (changed) Q_EMIT stateChangeCountChanged();
}

void LiveStatsModel::syncMenuBarBadge() {
    // Has to be worked out before the writes, after which stored and present values would agree.
    // With 2 carried over and stored, setNewReviewCount(3) makes the sum 5, so the keys change and
    // unreadChanged() goes out.
    const bool changed = defaults().read(UIKeys::menuBarUnreadCount) != unreadCount() || defaults().read(UIKeys::menuBarHasUnread) != hasUnread();
    defaults().setValue(UIKeys::menuBarUnreadCount, unreadCount());
    defaults().setValue(UIKeys::menuBarHasUnread, hasUnread());
    if (changed) Q_EMIT unreadChanged();
}

void LiveStatsModel::markAllSeen() {
    // Cleared before the setters, as each of them writes the sum. With 2 carried, 3 reviews and 1
    // rank change, the stored count goes from 6 to 1 and then to 0.
    m_carried = false;
    m_carriedCount = 0;
    setNewReviewCount(0);
    setStateChangeCount(0);
    setRankChangeCount(0);
    syncMenuBarBadge();
}

void LiveStatsModel::forgetAccount() {
    // What an earlier run left unread can't be told apart by account: it goes with the account in use.
    m_carried = false;
    m_carriedCount = 0;
    // These setters also write the badge without the carried part; rank changes still count in it.
    setNewReviewCount(0);
    setStateChangeCount(0);
    m_todaysDownloads = 0;
    m_avg7DayDownloads = 0;
    m_highestEarlierDownloads = 0;
    m_lastUpdated.reset();
    // m_salesRefusal may keep its old value: salesRefusal() answers none while there is no error
    // text.
    m_salesError.reset();
    // Removed rather than set to 0, which would read as a day without downloads.
    defaults().remove(UIKeys::menuBarTodayCount.name);
    Q_EMIT salesChanged();
    setChecks(std::nullopt);
    setChecksRunning(false);
}

QCoro::Task<> LiveStatsModel::refresh(ASCCredentials credentials) {
    if (!m_engine) co_return;
    const RefreshEngine engine = m_engine;   // the model may be gone when the refresh ends
    co_await engine(std::move(credentials));
}

std::optional<qint64> LiveStatsModel::percentVsAverage() const {
    // Written as a negation so that a NaN average gives nothing too.
    if (!(m_avg7DayDownloads > 0)) return std::nullopt;
    const double change = (double(m_todaysDownloads) - m_avg7DayDownloads) / m_avg7DayDownloads * 100.0;
    // 15 today against an average of 10 gives 50, and 2 against 3 gives -33, as truncation goes
    // towards zero. The clamp keeps the value within qint64, since converting a double outside
    // that range is undefined.
    return qint64(std::clamp(std::trunc(change), -9.0e15, 9.0e15));
}

void LiveStatsModel::applySalesPoints(const QList<SalesPoint> &points) {
    if (points.isEmpty()) return;
    // Pointers into `points` spare copying the series; they hold only for this call.
    QList<const SalesPoint *> sorted;
    sorted.reserve(points.size());
    for (const auto &point : points) sorted.append(&point);
    // Stable, so of several points with the newest date the one given last counts as today.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SalesPoint *a, const SalesPoint *b) { return a->date < b->date; });
    m_todaysDownloads = sorted.last()->units;
    // The newest point is left out of its own average. Ten points give 7 here and the loop adds
    // indexes 2 to 8; a single point gives 0, and the average is 0 without a division.
    const qsizetype before = std::min<qsizetype>(sorted.size() - 1, 7);
    double sum = 0;
    for (qsizetype i = sorted.size() - 1 - before; i < sorted.size() - 1; ++i) sum += double(sorted[i]->units);
    m_avg7DayDownloads = before > 0 ? sum / double(before) : 0;
    m_highestEarlierDownloads = 0;
    // Goes over the whole earlier series, not just the seven days of the average.
    for (qsizetype i = 0; i < sorted.size() - 1; ++i) m_highestEarlierDownloads = std::max(m_highestEarlierDownloads, sorted[i]->units);
    defaults().setValue(UIKeys::menuBarTodayCount, QJsonValue(m_todaysDownloads));
    Q_EMIT salesChanged();
}

void LiveStatsModel::setLastUpdated(const QDateTime &date) {
    m_lastUpdated = date;
    Q_EMIT salesChanged();
}

void LiveStatsModel::setSalesError(std::optional<QString> error) {
    // The refusal is compared as well: the same text set earlier as a refusal must still drop to
    // none, or the screen would go on pointing to Settings.
    if (error == m_salesError && m_salesRefusal == ReportRefusal::none) return;
    m_salesError = std::move(error);
    m_salesRefusal = ReportRefusal::none;
    Q_EMIT salesChanged();
}

void LiveStatsModel::setSalesError(const ASCError &error) {
    QString text = QStringLiteral("Couldn't load sales: ") + error.description();
    const ReportRefusal refusal = refusalOf(error);
    // `text` is compared in full, prefix included, because that is how m_salesError keeps it.
    if (text == m_salesError && refusal == m_salesRefusal) return;
    m_salesError = std::move(text);
    m_salesRefusal = refusal;
    Q_EMIT salesChanged();
}

LiveStatsModel::ReportRefusal LiveStatsModel::refusalOf(const ASCError &error) {
    // Only a 403 counts as a refusal; a 401, a 500 or a failure of another kind gives none.
    if (error.kind() != ASCError::Kind::http || error.status() != 403) return ReportRefusal::none;
    // "FORBIDDEN.REQUIRED_AGREEMENTS_MISSING_OR_EXPIRED": the account's agreements, not its settings here.
    const bool agreement = std::any_of(error.codes().begin(), error.codes().end(), [](const QString &code) {
        return code.startsWith(QLatin1String("FORBIDDEN.REQUIRED_AGREEMENT"));
    });
    // Any other refusal of the reports is of the number asked for or of the key asking.
    return agreement ? ReportRefusal::agreement : ReportRefusal::settings;
}

QString LiveStatsModel::refusalText(ReportRefusal refusal) {
    switch (refusal) {
    case ReportRefusal::none: break;
    case ReportRefusal::settings: return vendorNumberRefusedText();
    case ReportRefusal::agreement: return agreementMissingText();
    }
    return {};
}

QString LiveStatsModel::vendorNumberRefusedText() {
    return QStringLiteral("App Store Connect refused the reports for this Vendor Number: check it in Settings \u2192 App Store Connect "
                          "(Sales and Trends \u2192 Reports shows the account's number) and that the key may read Sales and Trends.");
}

QString LiveStatsModel::agreementMissingText() {
    return QStringLiteral("App Store Connect holds back the reports until the account's agreements are in effect: accept the missing "
                          "or expired one on the App Store Connect website under Business \u2192 Agreements. Tolvaren reads the "
                          "reports again at its next refresh.");
}

void LiveStatsModel::setChecks(std::optional<Checks> checks) {
    // Compares every field, readAt included, so a later refresh with the same findings still
    // signals when its time differs.
    if (checks == m_checks) return;
    m_checks = std::move(checks);
    Q_EMIT checksChanged();
}

void LiveStatsModel::setChecksRunning(bool running) {
    if (running == m_checksRunning) return;
    m_checksRunning = running;
    Q_EMIT checksChanged();
}

void LiveStatsModel::startTimer(CredentialsSource credentials) {
    // Deleting the old timer takes its connection along, so two timers never fire side by side;
    // deleting null on the first call does nothing.
    delete m_timer;
    m_timer = new QTimer(this);
    m_timer->setInterval(refreshInterval * 1000);
    m_timer->setTimerType(Qt::PreciseTimer);   // on the hour of its arming, not minutes either side
    connect(m_timer, &QTimer::timeout, this, [this, credentials = std::move(credentials)] {
        // The source is called at each firing, not when the timer is armed; an empty one makes the
        // firing do nothing. The task is tied to this object, and its end needs no handling here.
        if (credentials) QCoro::connect(refresh(credentials()), this, [] {});
    });
    m_timer->start();
}

std::optional<QDateTime> LiveStatsModel::nextTimedRefresh(const QDateTime &now) const {
    if (!m_timer || !m_timer->isActive()) return std::nullopt;
    // remainingTime() is 0 when the timer is overdue, and a negative answer is raised to 0, so the
    // time is never before `now`. With 90,000 ms left at 12:00:00 it is 12:01:30.
    return now.addMSecs(std::max(0, m_timer->remainingTime()));
}
