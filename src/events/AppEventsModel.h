#pragma once

#include "connect/ASCService.h"
#include "platform/Clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CredentialsStore;

// The in-app events screen's state: the developer's apps, the chosen app and
// its events, a loading flag and one status line; and deleting an event.
// Credentials are read from the store at the moment of each request. Main
// thread only; nothing throws, every failure ends in status(). An events load
// whose app is no longer the chosen one, or that a newer load overtook,
// publishes nothing.
class AppEventsModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppEventsModel)
public:
    using ASCEvent = ASCService::ASCEvent;

    AppEventsModel(CredentialsStore &credentials, QUrl serviceUrl = ASCService::defaultBaseUrl(),
                   const Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~AppEventsModel() override;

    ASCService &service() const { return *m_service; }
    CredentialsStore &credentialsStore() const { return m_credentials; }
    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<QString> selectedAppID() const { return m_selectedAppID; }
    std::optional<ASCApp> selectedApp() const;
    const QList<ASCEvent> &events() const { return m_events; }
    bool isLoading() const { return m_runningLoads > 0; }
    std::optional<QString> status() const { return m_status; }
    // An event whose deletion is under way.
    bool isDeleting(const QString &eventID) const { return m_deleting.contains(eventID); }

    // The apps (nothing with incomplete credentials); the first app is chosen
    // when none is, then its events load.
    QCoro::Task<> loadApps();
    // The picker: choose the app and load its events. The previous app's
    // events stay on screen until the new list arrives.
    QCoro::Task<> selectApp(QString appID);
    QCoro::Task<> loadEvents();
    // Deletes the event (the screen asks first), then loads the list again.
    QCoro::Task<> deleteEvent(ASCEvent event);

Q_SIGNALS:
    void appsChanged();
    void selectedAppChanged();
    void eventsChanged();
    void loadingChanged();
    void statusChanged();
    void deletingChanged();

private:
    void setStatus(std::optional<QString> status);

    CredentialsStore &m_credentials;
    std::unique_ptr<ASCService> m_service;
    QList<ASCApp> m_apps;
    std::optional<QString> m_selectedAppID;
    QList<ASCEvent> m_events;
    int m_runningLoads = 0;
    int m_eventsGeneration = 0;
    std::optional<QString> m_status;
    QSet<QString> m_deleting;
};
