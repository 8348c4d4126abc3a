#include "events/AppEventsModel.h"

#include "ui/CredentialsStore.h"

#include <QPointer>

AppEventsModel::AppEventsModel(CredentialsStore &credentials, QUrl serviceUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_credentials(credentials), m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {}

AppEventsModel::~AppEventsModel() = default;

std::optional<ASCApp> AppEventsModel::selectedApp() const {
    if (!m_selectedAppID) return std::nullopt;
    for (const auto &app : m_apps)
        if (app.id == *m_selectedAppID) return app;
    return std::nullopt;
}

void AppEventsModel::setStatus(std::optional<QString> status) {
    if (status == m_status) return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

QCoro::Task<> AppEventsModel::loadApps() {
    const ASCCredentials credentials = m_credentials.credentials();
    if (!credentials.isComplete()) co_return;
    QPointer self(this);
    try {
        auto apps = co_await m_service->listApps(credentials);
        if (!self) co_return;
        m_apps = std::move(apps);
        Q_EMIT appsChanged();
        if (!m_selectedAppID && !m_apps.isEmpty()) {
            m_selectedAppID = m_apps.first().id;
            Q_EMIT selectedAppChanged();
        }
    } catch (const ASCError &error) {
        if (self) setStatus(QStringLiteral("Couldn't load apps: ") + error.description());
        co_return;
    }
    co_await loadEvents();
}

QCoro::Task<> AppEventsModel::selectApp(QString appID) {
    if (appID.isEmpty()) co_return;
    if (appID != m_selectedAppID) {
        m_selectedAppID = appID;
        Q_EMIT selectedAppChanged();
    }
    co_await loadEvents();
}

QCoro::Task<> AppEventsModel::loadEvents() {
    if (!m_selectedAppID) co_return;
    QPointer self(this);
    const QString appID = *m_selectedAppID;
    const int generation = ++m_eventsGeneration;
    if (m_runningLoads++ == 0) Q_EMIT loadingChanged();
    setStatus(std::nullopt);
    std::optional<QList<ASCEvent>> events;
    std::optional<QString> failure;
    try {
        events = co_await m_service->fetchEvents(appID, m_credentials.credentials());
    } catch (const ASCError &error) {
        failure = QStringLiteral("Couldn't load events: ") + error.description();
    }
    if (!self) co_return;
    // A newer load, or another app, has taken over: this answer is stale.
    if (generation == m_eventsGeneration && appID == m_selectedAppID) {
        if (events) {
            m_events = std::move(*events);
            Q_EMIT eventsChanged();
        } else {
            setStatus(failure);
        }
    }
    if (--m_runningLoads == 0) Q_EMIT loadingChanged();
}

QCoro::Task<> AppEventsModel::deleteEvent(ASCEvent event) {
    if (m_deleting.contains(event.id)) co_return;
    QPointer self(this);
    m_deleting.insert(event.id);
    Q_EMIT deletingChanged();
    try {
        co_await m_service->deleteEvent(event.id, m_credentials.credentials());
    } catch (const ASCError &error) {
        if (!self) co_return;
        m_deleting.remove(event.id);
        Q_EMIT deletingChanged();
        setStatus(QStringLiteral("Delete failed: ") + error.description());
        co_return;
    }
    if (!self) co_return;
    m_deleting.remove(event.id);
    Q_EMIT deletingChanged();
    co_await loadEvents();
}
