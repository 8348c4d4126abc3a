#include "events/AppEventsModel.h"

#include "connect/UnicodeText.h"
#include "events/EventSheetModel.h"
#include "ui/CredentialsStore.h"

#include <QPointer>

#include <algorithm>

AppEventsModel::AppEventsModel(CredentialsStore &credentials, QUrl serviceUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_credentials(credentials), m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, [this](const QString &account, const QString &key) {
        // A write of an event (its sheet's identity save, submission, schedule) settling or watched keeps its delete off.
        Q_EMIT deletingChanged();
        takeUpFound(account, key);
        if (m_selectedAppID && (key.isEmpty() || (m_credentials.credentials().isComplete() && account == unsettled().keys.account())))
            sayHeldWrites();
    });
    // A newer read of the account's app list (another screen's, the tray's check): the picker follows it.
    m_service->followAppLists(
        this,
        [this]() -> std::optional<ASCCredentials> {
            if (m_appsState != AppsState::loaded) return std::nullopt;
            return m_credentials.credentials();
        },
        [this](const QList<ASCApp> &apps) {
            if (apps == m_apps) return;
            m_apps = apps;
            Q_EMIT appsChanged();
            if (const auto shown = ASCService::stillShown(m_apps, m_selectedAppID); shown != m_selectedAppID) {
                if (shown) {
                    QCoro::connect(selectApp(*shown), this, [] {});
                } else {
                    m_selectedAppID.reset();
                    clearEvents();
                    Q_EMIT selectedAppChanged();
                }
            }
        });
}

std::optional<QString> AppEventsModel::heldLine() const {
    if (!m_selectedAppID || m_eventsAppID != m_selectedAppID || !m_credentials.credentials().isComplete()) return std::nullopt;
    const QString appID = *m_selectedAppID;
    return UnansweredWrite::heldLines(
        unsettled().keys.account(),
        [&appID](const QString &key, const QJsonObject &detail) {
            if (!isListWrite(key, detail, appID)) return QString();
            // A record of an older run may not name it: a create's key does.
            const QString what = EventWrites::whatOf(detail);
            return what.isEmpty() && key.startsWith(QStringLiteral("create:")) ? QStringLiteral("your event \u201c") + key.section(u'\n', 1) + u'\u201d'
                                                                                : what;
        },
        {}, m_foundLines);
}

bool AppEventsModel::isListWrite(const QString &key, const QJsonObject &detail, const QString &appID) {
    return EventSheetModel::isCreateOf(key, appID) || (key.startsWith(deleteKeyPrefix()) && EventWrites::appOf(detail) == appID);
}

void AppEventsModel::findListWrites() {
    const QString appID = *m_eventsAppID;
    const QString account = unsettled().keys.account();
    const auto &listed = m_events;
    m_foundLines = EventWrites::foundByRead(account, [&](const QString &key, const QJsonObject &detail) -> std::optional<bool> {
        if (!isListWrite(key, detail, appID)) return std::nullopt;
        if (key.startsWith(deleteKeyPrefix())) {
            const QString id = key.mid(deleteKeyPrefix().size());
            return std::none_of(listed.cbegin(), listed.cend(), [&id](const ASCEvent &event) { return event.id == id; });
        }
        // A create is found as its sheet finds it: an event of its name beside those listed before it went.
        const auto before = unsettled().before(key);
        if (!before) return std::nullopt;
        const QString name = key.section(u'\n', 1);
        return std::any_of(listed.cbegin(), listed.cend(),
                           [&](const ASCEvent &event) { return event.referenceName == name && !before->contains(event.id); });
    });
}

void AppEventsModel::sayHeldWrites() {
    // Only over nothing, or over its own earlier line: a failure or a write's own line stays.
    if (m_loadingEvents || (m_status && m_status != m_heldLine)) return;
    m_heldLine = heldLine();
    setStatus(m_heldLine);
}

void AppEventsModel::takeUpFound(const QString &account, const QString &key) {
    if (!m_selectedAppID || !m_credentials.credentials().isComplete() || account != unsettled().keys.account()) return;
    const auto watch = UnansweredWrite::Writes::instance().watchOf(account, key);
    if (watch.state != UnansweredWrite::Watch::State::found || !watch.byWatch) return;
    const bool ours = EventSheetModel::isCreateOf(key, *m_selectedAppID) ||
                      (key.startsWith(deleteKeyPrefix()) && EventWrites::appOf(unsettled().keys.detail(key)) == *m_selectedAppID);
    if (!ours) return;
    // Found by the watch's own read (once): the list reads the event in (or no longer lists it), its sheet closed or not.
    QCoro::connect(loadEvents(), this, [] {});
}

bool AppEventsModel::canDelete(const QString &eventID) const {
    return !m_deleting.contains(eventID) && !unsettled().keys.busy(QStringLiteral("event:") + eventID, deleteKeyPrefix() + eventID);
}

AppEventsModel::~AppEventsModel() = default;

EventWrites::Unsettled &AppEventsModel::unsettled() const {
    return EventWrites::unsettledOf(m_service->baseUrl(), m_credentials.credentials().accountID());
}

std::optional<ASCApp> AppEventsModel::selectedApp() const {
    if (!m_selectedAppID) return std::nullopt;
    for (const auto &app : m_apps)
        if (app.id == *m_selectedAppID) return app;
    return std::nullopt;
}

std::optional<ASCApp> AppEventsModel::eventsApp() const {
    if (!m_eventsAppID) return std::nullopt;
    for (const auto &app : m_apps)
        if (app.id == *m_eventsAppID) return app;
    return std::nullopt;
}

void AppEventsModel::setStatus(std::optional<QString> status, bool retryable) {
    retryable = retryable && status.has_value();
    if (status == m_status && retryable == m_retryable) return;
    m_status = std::move(status);
    m_retryable = retryable;
    Q_EMIT statusChanged();
}

void AppEventsModel::setLoadingEvents(bool loading) {
    if (loading == m_loadingEvents) return;
    m_loadingEvents = loading;
    Q_EMIT loadingChanged();
}

void AppEventsModel::setAppsState(AppsState state) {
    if (state == m_appsState) return;
    m_appsState = state;
    Q_EMIT loadingChanged();
}

void AppEventsModel::clearEvents() {
    if (m_events.isEmpty() && !m_eventsAppID) return;
    m_events.clear();
    m_eventsAppID.reset();
    Q_EMIT eventsChanged();
}

QCoro::Task<> AppEventsModel::loadApps(bool readAnew) {
    const ASCCredentials credentials = m_credentials.credentials();
    if (!credentials.isComplete() || m_appsState == AppsState::loading) co_return;
    QPointer self(this);
    const int account = m_accountGeneration;
    setAppsState(AppsState::loading);
    setStatus(std::nullopt);
    try {
        auto listing = m_service->listAppsReusing(credentials, readAnew);
        auto apps = co_await std::move(listing);
        if (!self || account != m_accountGeneration) co_return;
        m_apps = std::move(apps);
        setAppsState(AppsState::loaded);
        Q_EMIT appsChanged();
        if (!m_selectedAppID && !m_apps.isEmpty()) {
            m_selectedAppID = m_apps.first().id;
            Q_EMIT selectedAppChanged();
        }
    } catch (const ASCError &error) {
        if (!self || account != m_accountGeneration) co_return;
        setAppsState(AppsState::failed);
        setStatus(QStringLiteral("Couldn't load apps: ") + error.description(), true);
        co_return;
    }
    co_await loadEvents();
}

QCoro::Task<> AppEventsModel::selectApp(QString appID) {
    if (appID.isEmpty()) co_return;
    if (appID != m_selectedAppID) {
        m_selectedAppID = appID;
        // Another app's events must not stay listed under this one, nor be opened with its id.
        clearEvents();
        Q_EMIT selectedAppChanged();
    }
    co_await loadEvents();
}

QCoro::Task<> AppEventsModel::reload() {
    if (m_selectedAppID) co_await loadEvents();
    else co_await loadApps(true);
}

QCoro::Task<> AppEventsModel::loadEvents() { co_await readEvents(std::nullopt); }

QCoro::Task<bool> AppEventsModel::readEvents(std::optional<QString> lead, std::optional<QString> failureLead) {
    if (!failureLead) failureLead = lead;
    if (!m_selectedAppID) co_return false;
    QPointer self(this);
    const QString appID = *m_selectedAppID;
    const int generation = ++m_eventsGeneration;
    setLoadingEvents(true);
    setStatus(lead);
    // What an earlier list found is said by it; this one says what it finds.
    if (!lead) m_foundLines.clear();
    std::optional<QList<ASCEvent>> events;
    std::optional<QString> failure;
    try {
        events = co_await m_service->fetchEvents(appID, m_credentials.credentials());
    } catch (const ASCError &error) {
        failure = QStringLiteral("Couldn't load events: ") + error.description();
    }
    if (!self) co_return false;
    // A newer load, or another app, has taken over: this answer is stale, and
    // the loading state is the newer load's to end.
    if (generation != m_eventsGeneration || appID != m_selectedAppID) co_return false;
    if (events) {
        m_events = std::move(*events);
        m_eventsAppID = appID;
        Q_EMIT eventsChanged();
    } else {
        setStatus(failureLead ? std::optional(*failureLead + u'\n' + *failure) : failure, true);
    }
    setLoadingEvents(false);
    // A remembered create or delete this list shows made is said found; one still unconfirmed is said on every visit.
    if (events) {
        if (!lead) findListWrites();
        sayHeldWrites();
    }
    co_return events.has_value();
}

QCoro::Task<> AppEventsModel::deleteEvent(ASCEvent event) {
    if (!canDelete(event.id)) co_return;
    // Only an event of the list shown for the chosen app: never one of an app left, or a list replaced, since.
    const bool listed = m_eventsAppID && m_eventsAppID == m_selectedAppID &&
                        std::any_of(m_events.cbegin(), m_events.cend(), [&event](const ASCEvent &shown) { return shown.id == event.id; });
    if (!listed) co_return;
    QPointer self(this);
    const int account = m_accountGeneration;
    const EventWrites::Named named = deleteWrite(event);
    m_deleting.insert(event.id);
    Q_EMIT deletingChanged();
    if (unsettled().contains(named.key)) {
        // An earlier delete wasn't confirmed: the list is read first.
        const std::function<QCoro::Task<>()> send = [this, event]() -> QCoro::Task<> { co_await sendDelete(event); };
        const std::function<bool()> shown = [this, self, account] { return self && account == m_accountGeneration; };
        const auto held = co_await EventWrites::readThenSend(
            deletedReader(*m_eventsAppID, event.id, EventWrites::notSentText(eventNamed(event) + QStringLiteral(" was deleted already")),
                          deletedSubject(event)),
            sayer(account), send,
            named, unsettled(), shown);
        if (!self || account != m_accountGeneration) co_return;
        if (held == EventWrites::Held::made) unsettled().remove(named.key);
    } else {
        co_await sendDelete(event);
        if (!self || account != m_accountGeneration) co_return;
    }
    m_deleting.remove(event.id);
    Q_EMIT deletingChanged();
}

QString AppEventsModel::eventNamed(const ASCEvent &event) const {
    // The list holds many events: each line of a delete names the one it is about, and its app.
    const auto app = eventsApp();
    return EventWrites::eventText(event.referenceName, app ? app->name : QString());
}

QString AppEventsModel::deletedSubject(const ASCEvent &event) const {
    const QString named = eventNamed(event);
    return named.left(1).toUpper() + named.mid(1);
}

EventWrites::Named AppEventsModel::deleteWrite(const ASCEvent &event) const {
    const QString named = eventNamed(event);
    return {deleteKeyPrefix() + event.id, QStringLiteral("event:") + event.id, QStringLiteral("delete ") + named,
            QStringLiteral("the delete of ") + named, m_eventsAppID.value_or(QString()), EventWrites::Repeat::findsItGone, {}};
}

QCoro::Task<> AppEventsModel::sendDelete(ASCEvent event) {
    QPointer self(this);
    const int account = m_accountGeneration;
    const QString appID = *m_eventsAppID;   // the event's
    const EventWrites::Named named = deleteWrite(event);
    EventWrites::Unsettled &store = unsettled();
    const ASCCredentials credentials = m_credentials.credentials();
    // The watch reads the app's events with a service of its own: the screen may be gone by then.
    const UnansweredWrite::Read watchRead = [reader = std::make_shared<ASCService>(m_service->baseUrl()), appID, eventID = event.id,
                                             credentials]() -> QCoro::Task<EventWrites::Held> {
        try {
            const auto events = co_await reader->fetchEvents(appID, credentials);
            co_return std::none_of(events.cbegin(), events.cend(), [&](const ASCEvent &listed) { return listed.id == eventID; })
                ? EventWrites::Held::made
                : EventWrites::Held::notMade;
        } catch (const ASCError &) {
        }
        co_return EventWrites::Held::unread;
    };
    m_service->setWritesApp(appID);
    const QString subject = deletedSubject(event);
    setStatus(UnicodeText::boundedNames(UnansweredWrite::waitingText(QStringLiteral("Deleting ") + eventNamed(event))));
    std::optional<ASCError> unanswered;
    try {
        // Recorded by the client under its name before the request leaves; should the screen go meanwhile, the client takes its answer.
        co_await m_service->deleteEvent(named.claim(), event.id, credentials);
    } catch (const ASCError &error) {
        if (!self) {
            EventWrites::handOver(store, named, error, watchRead);
            co_return;
        }
        if (!error.outcomeUnknown()) {
            if (account == m_accountGeneration) setStatus(QStringLiteral("Delete failed: ") + error.description());
            co_return;
        }
        // Kept before anything else: the account may change, or another app be picked, while it is read back.
        store.add(named, error);
        // It may be gone: the list read next shows whether it is.
        unanswered = error;
    }
    if (!self) co_return;
    // The account changed, or another app was picked meanwhile: what the delete did is its app's, said nowhere here.
    if (account != m_accountGeneration || m_selectedAppID != appID) {
        if (unanswered) EventWrites::handOver(store, named, std::nullopt, watchRead);
        co_return;
    }
    if (!unanswered) {
        // Said while the list is read again (a failed read under it): the row just goes otherwise, and the focus with it.
        co_await readEvents(UnicodeText::boundedNames(QStringLiteral("Deleted \u201c") + event.referenceName + QStringLiteral("\u201d")));
        co_return;
    }
    const QString lead =
        UnicodeText::boundedNames(EventWrites::mayHaveText(subject + QStringLiteral(" may have been deleted"), UnansweredWrite::noAnswerText(*unanswered)));
    // The list read says whether it is gone; while it is listed, it is read again.
    const std::function<bool()> alive = [self, account, appID] {
        return self && account == self->m_accountGeneration && self->m_selectedAppID == appID;
    };
    setStatus(lead);
    // Named: a temporary inside a co_await expression is destroyed twice.
    const EventWrites::Watched watched{this, watchRead};
    co_await EventWrites::settle(deletedReader(appID, event.id, lead, subject), *unanswered, sayer(account), alive, store, named, watched);
}

EventWrites::Reader AppEventsModel::deletedReader(QString appID, QString eventID, QString lead, QString subject) {
    return [this, appID, eventID, lead, subject](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
        QPointer self(this);
        // The line stays what it says while the list is read; a failure goes under `lead`.
        if (m_selectedAppID != appID) co_return EventWrites::ReadBack{};
        const bool read = co_await readEvents(m_status, lead);
        if (!self || !read || m_eventsAppID != appID) co_return EventWrites::ReadBack{};
        const bool still = std::any_of(m_events.cbegin(), m_events.cend(), [&eventID](const ASCEvent &shown) { return shown.id == eventID; });
        if (!still)
            co_return EventWrites::ReadBack{EventWrites::Held::made,
                                            UnicodeText::boundedNames(EventWrites::listedText(subject, QStringLiteral("deleted"), true, false, noAnswer))};
        co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                        UnicodeText::boundedNames(EventWrites::listedText(subject, QStringLiteral("deleted"), false, true, noAnswer)),
                                        subject + QStringLiteral(" isn't deleted yet"), QStringLiteral("it is still listed")};
    };
}

EventWrites::Say AppEventsModel::sayer(int account) {
    QPointer self(this);
    return [self, account](const QString &line) {
        if (self && account == self->m_accountGeneration) self->setStatus(line);
    };
}

void AppEventsModel::clear() {
    ++m_accountGeneration;
    ++m_eventsGeneration;
    m_apps.clear();
    m_selectedAppID.reset();
    m_events.clear();
    m_eventsAppID.reset();
    m_deleting.clear();
    m_loadingEvents = false;
    m_appsState = AppsState::idle;
    m_status.reset();
    m_heldLine.reset();
    m_foundLines.clear();
    m_retryable = false;
    Q_EMIT appsChanged();
    Q_EMIT selectedAppChanged();
    Q_EMIT eventsChanged();
    Q_EMIT loadingChanged();
    Q_EMIT statusChanged();
    Q_EMIT deletingChanged();
}
