#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCService.h"
#include "dashboard/LiveStatsChecks.h"
#include "dashboard/SinceLastVisit.h"

#include <QObject>

#include <algorithm>

#include <qcoro/qcorotask.h>

class DashboardModel;
class Defaults;
class LiveStatsModel;
class LiveStatsRefresher;

// The dashboard screen's loading run and the state it leaves: each time the
// page comes into view it loads the apps and the focus app's details,
// refreshes the live statistics (whose checks go over that one app list),
// counts what arrived since the previous visit, checks the personal best and
// records the visit. The app list is asked for first; the sales days, and
// then the live checks' apps, run beside it a few at a time.
class DashboardLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int visitWriteDelayMs = 500;
    // A page load's requests under way at once, at most: the sales days (or,
    // after them, the apps the live checks read side by side), the app list or
    // the focus app's versions and reviews, and the subscription card's report day.
    static constexpr int requestsAtOnce = std::max(ASCService::reportDaysAtOnce, LiveStatsChecks::appsAtOnce) + 2 + 1;

    DashboardLoader(DashboardModel &model, LiveStatsModel &stats, LiveStatsRefresher &refresher, Defaults *defaults = nullptr,
                    QObject *parent = nullptr);

    // `reuseFresh`: what was read a moment ago serves (the app list, the
    // focus app's details, a recent live refresh); false asks for all of it.
    QCoro::Task<> load(ASCCredentials credentials, bool reuseFresh = true);
    bool isLoading() const { return m_running > 0; }
    // Forgets the counts of the credentials in use; a run under way publishes nothing.
    void clear();

    SinceVisit sinceVisit() const { return m_sinceVisit; }
    // Set by a run that raised the personal best; the downloads card clears it.
    bool celebrationPulse() const { return m_celebrationPulse; }
    void setCelebrationPulse(bool on);

Q_SIGNALS:
    void loaded();
    void loadingChanged();
    void celebrationPulseChanged();

private:
    DashboardModel &m_model;
    LiveStatsModel &m_stats;
    LiveStatsRefresher &m_refresher;
    Defaults *m_defaults;
    SinceLastVisit m_visit;
    SinceVisit m_sinceVisit;
    bool m_celebrationPulse = false;
    int m_running = 0;
    int m_generation = 0;
};
