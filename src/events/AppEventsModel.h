#pragma once

#include "connect/ASCService.h"
#include "events/EventWrites.h"
#include "platform/Clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CredentialsStore;

// The in-app events screen's state: the developer's apps, the chosen app and
// its events, the loading flags and one status line; and deleting an event.
// Credentials are read from the store at the moment of each request. Main
// thread only; nothing throws, every failure ends in status(). The events
// listed always belong to eventsAppID(): choosing another app clears them at
// once, and an events load whose app is no longer the chosen one, or that a
// newer load overtook, publishes nothing. An event create or delete of the
// chosen app that the watch finds made late (UnansweredWrite::Writes) reloads
// the list.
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
    // The app the listed events were loaded for; none until a list arrives for
    // the chosen app (then an empty list means the app has no events).
    std::optional<QString> eventsAppID() const { return m_eventsAppID; }
    // The app of eventsAppID() as listed, or none.
    std::optional<ASCApp> eventsApp() const;
    // An events load for the chosen app is under way (a superseded one no longer counts).
    bool isLoading() const { return m_loadingEvents; }
    // Where the app list stands: not asked for yet, on its way, arrived, or
    // failed (then status() says why and reload() asks again).
    enum class AppsState { idle, loading, loaded, failed };
    AppsState appsState() const { return m_appsState; }
    // Whether the status line reports a failed load that reload() can retry.
    bool canRetry() const { return m_retryable; }
    std::optional<QString> status() const { return m_status; }
    // The status is the line of the writes held (heldLine), which no press asked for just then.
    bool statusIsHeld() const { return m_status && m_status == m_heldLine; }
    // An event whose deletion is under way.
    bool isDeleting(const QString &eventID) const { return m_deleting.contains(eventID); }
    // Whether Delete is offered for the event: not while it is deleted, nor
    // while another write of it ("event:<id>") settles or is watched.
    bool canDelete(const QString &eventID) const;

    // The apps (nothing with incomplete credentials); the first app is chosen
    // when none is, then its events load. The list is one read a moment ago
    // (ASCService::listAppsReusing) unless `readAnew`.
    QCoro::Task<> loadApps(bool readAnew = false);
    // The picker: choose the app and load its events. The previous app's
    // events are cleared at once.
    QCoro::Task<> selectApp(QString appID);
    QCoro::Task<> loadEvents();
    // "Refresh" and "Retry": the chosen app's events, or the app list read
    // anew when there is no app to choose from yet.
    QCoro::Task<> reload();
    // Deletes the event (the screen asks first), then loads the list again;
    // the status says what it waits for meanwhile. Nothing is sent for an
    // event that the list of the chosen app doesn't hold (another app chosen
    // since, or its list not read yet). It is told to the client by name
    // (deleteWrite) before it is sent. Its answer not proving it (none, a 5xx
    // or 408), the status says it may have been deleted and stays while the list is read
    // again; a failed read is said under it, else the list read says whether
    // it was ("The event was deleted: App Store Connect didn't answer, but it
    // isn't listed now."), read again a few times while it is still listed
    // (EventWrites::settle), the event's delete off meanwhile. A delete not
    // found made is read first when it is asked again.
    QCoro::Task<> deleteEvent(ASCEvent event);
    // The writes of the screen and its sheets not known to be made, of the account in use.
    EventWrites::Unsettled &unsettled() const;
    // The credentials were cleared or replaced: back to the start values, and
    // whatever is still under way for the old account publishes nothing.
    void clear();

Q_SIGNALS:
    void appsChanged();
    void selectedAppChanged();
    void eventsChanged();
    void loadingChanged();   // isLoading() or appsState()
    void statusChanged();
    void deletingChanged();

private:
    void setStatus(std::optional<QString> status, bool retryable = false);
    void setLoadingEvents(bool loading);
    void setAppsState(AppsState state);
    void clearEvents();
    // loadEvents() with `lead` as the status, a failure said under it (or under `failureLead`).
    QCoro::Task<bool> readEvents(std::optional<QString> lead, std::optional<QString> failureLead = std::nullopt);
    // The delete of an event of the list, as its lines and question name it.
    EventWrites::Named deleteWrite(const ASCEvent &event) const;
    QCoro::Task<> sendDelete(ASCEvent event);
    // Whether the event is gone from the app's events (a failure said under `lead`).
    EventWrites::Reader deletedReader(QString appID, QString eventID, QString lead, QString subject);
    QString eventNamed(const ASCEvent &event) const;       // "the event “Summer Cup” in Focus"
    QString deletedSubject(const ASCEvent &event) const;   // "The event “Summer Cup” in Focus", the subject of a delete's lines
    // Says a line on the status while the account is `account`'s.
    EventWrites::Say sayer(int account);
    // A create of an event of the chosen app, or a delete of one, the watch
    // found made after its sheet's (or this screen's) reads: the list is read anew.
    void takeUpFound(const QString &account, const QString &key);
    // What the status says, with nothing else to say, of the app's event
    // creates and deletes that went unanswered ("App Store Connect doesn't
    // show your event “Summer Cup” yet; … until 14:12.", "… “Bare” as
    // deleted …", found, ran out, or kept from before the last quit): a
    // screen opened later, or the app picked again, shows them too, and the
    // line follows their watch.
    std::optional<QString> heldLine() const;
    void sayHeldWrites();
    // A create of an event of `appID`, or a delete of one: the writes this list says.
    static bool isListWrite(const QString &key, const QJsonObject &detail, const QString &appID);
    // After a list of the app was read: remembered creates and deletes it shows made are found (m_foundLines).
    void findListWrites();
    static QString deleteKeyPrefix() { return QStringLiteral("delete-event:"); }

    CredentialsStore &m_credentials;
    // Goes with the screen: a delete still out then is the client's to settle (its WriteClaim).
    std::unique_ptr<ASCService> m_service;
    QList<ASCApp> m_apps;
    std::optional<QString> m_selectedAppID;
    QList<ASCEvent> m_events;
    std::optional<QString> m_eventsAppID;
    bool m_loadingEvents = false;
    int m_eventsGeneration = 0;
    int m_accountGeneration = 0;   // bumped by clear()
    AppsState m_appsState = AppsState::idle;
    bool m_retryable = false;
    std::optional<QString> m_status;
    std::optional<QString> m_heldLine;   // the line of heldLine on show, which a newer one replaces
    QStringList m_foundLines;   // the writes the last list read found made (findListWrites), said with the held ones
    QSet<QString> m_deleting;
};
