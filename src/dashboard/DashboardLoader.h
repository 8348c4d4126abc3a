#pragma once

#include "connect/ASCCredentials.h"
#include "dashboard/SinceLastVisit.h"

#include <QObject>

#include <qcoro/qcorotask.h>

class DashboardModel;
class Defaults;
class LiveStatsModel;
class LiveStatsRefresher;

// The dashboard screen's loading run and the state it leaves: each time the
// page comes into view it refreshes the live statistics, loads the apps and
// the focus app's details, counts what arrived since the previous visit,
// checks the personal best and records the visit.
class DashboardLoader : public QObject {
    Q_OBJECT
public:
    static constexpr int visitWriteDelayMs = 500;

    DashboardLoader(DashboardModel &model, LiveStatsModel &stats, LiveStatsRefresher &refresher, Defaults *defaults = nullptr,
                    QObject *parent = nullptr);

    QCoro::Task<> load(ASCCredentials credentials);

    SinceVisit sinceVisit() const { return m_sinceVisit; }
    // Set by a run that raised the personal best; the downloads card clears it.
    bool celebrationPulse() const { return m_celebrationPulse; }
    void setCelebrationPulse(bool on);

Q_SIGNALS:
    void loaded();
    void celebrationPulseChanged();

private:
    DashboardModel &m_model;
    LiveStatsModel &m_stats;
    LiveStatsRefresher &m_refresher;
    Defaults *m_defaults;
    SinceLastVisit m_visit;
    SinceVisit m_sinceVisit;
    bool m_celebrationPulse = false;
};
