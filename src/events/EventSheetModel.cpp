#include "events/EventSheetModel.h"

#include "ui/CredentialsStore.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

using namespace EventVocabulary;

const QStringList &EventSheetModel::primaryLocaleChoices() {
    static const QStringList codes{"en-US", "en-GB", "de-DE", "fr-FR", "es-ES", "it-IT", "ja", "ko", "zh-Hans", "pt-BR"};
    return codes;
}

const QStringList &EventSheetModel::localeChoices() {
    static const QStringList codes{"en-US", "en-GB", "en-AU", "en-CA", "es-ES", "es-MX", "fr-FR", "fr-CA", "de-DE", "it-IT",
                                   "nl-NL", "pt-BR", "pt-PT", "ja",    "ko",    "zh-Hans", "zh-Hant", "ru", "tr", "pl",
                                   "sv",    "da",    "fi",    "nb",    "ar-SA", "th",    "vi",    "id"};
    return codes;
}

EventSheetModel::EventSheetModel(QString appID, QString appName, std::optional<ASCEvent> existing, CredentialsStore &credentials,
                                 QUrl serviceUrl, const Clock &clock, WebHosts hosts, QObject *parent)
    : QObject(parent), m_appID(std::move(appID)), m_appName(std::move(appName)), m_existing(std::move(existing)),
      m_credentials(credentials), m_clock(clock), m_hosts(std::move(hosts)),
      m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {
    // Every write of the sheet (event, locales, images, schedule) is the app's.
    m_service->setWritesApp(m_appID);
    if (!m_existing) return;
    const ASCEvent &event = *m_existing;
    m_eventID = event.id;
    referenceName = event.referenceName;
    badge = readBadge(event.badge);
    priority = readPriority(event.priority);
    purpose = readPurpose(event.purpose);
    purchaseReq = readPurchaseReq(event.purchaseRequirement);
    primaryLocale = event.primaryLocale;
    deepLink = event.deepLink.value_or(QString());
    m_schedules = event.territorySchedules;
}

EventSheetModel::~EventSheetModel() = default;

QString EventSheetModel::title() const {
    return m_existing ? QStringLiteral("In-App Event") : QStringLiteral("New In-App Event");
}

EventSheetModel::StateAction EventSheetModel::stateAction() const {
    if (!m_existing) return StateAction::none;
    if (m_existing->eventState == QStringLiteral("DRAFT")) return StateAction::submitForReview;
    if (m_existing->eventState == QStringLiteral("PUBLISHED")) return StateAction::archive;
    return StateAction::none;
}

void EventSheetModel::setTab(Tab tab) {
    if (!isTabUsable(tab) || tab == m_tab) return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

void EventSheetModel::setStatus(std::optional<QString> status) {
    if (status == m_status) return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

QString EventSheetModel::mayHaveText(const QString &change) { return change + QStringLiteral(": App Store Connect didn't answer."); }

void EventSheetModel::setWorking(bool working) {
    if (working == m_isWorking) return;
    m_isWorking = working;
    Q_EMIT workingChanged();
}

// ---- Identity -----------------------------------------------------------------------------

bool EventSheetModel::canSaveIdentity() const {
    if (m_isWorking) return false;
    for (const QChar c : referenceName)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return true;
    return false;
}

QString EventSheetModel::saveIdentityLabel() const {
    if (m_isWorking) return QStringLiteral("Saving\u2026");
    return m_existing ? QStringLiteral("Save identity") : QStringLiteral("Create draft event");
}

QCoro::Task<> EventSheetModel::saveIdentity() {
    if (!canSaveIdentity()) co_return;
    QPointer self(this);
    setWorking(true);
    setStatus(std::nullopt);
    const ASCCredentials credentials = m_credentials.credentials();
    const QString name = referenceName;
    const bool creating = !m_eventID;
    const std::optional<QString> link = deepLink.isEmpty() ? std::nullopt : std::optional(deepLink);
    bool unanswered = false;
    try {
        if (!creating) {
            co_await m_service->updateEvent(*m_eventID, name, rawValue(badge), rawValue(priority), rawValue(purpose), rawValue(purchaseReq),
                                            link, credentials);
            if (!self) co_return;
            setStatus(QStringLiteral("Identity saved."));
        } else {
            const QString id = co_await m_service->createEvent(m_appID, name, rawValue(badge), primaryLocale, rawValue(priority),
                                                                rawValue(purpose), rawValue(purchaseReq), deepLink, credentials);
            if (!self) co_return;
            takeCreated(id, QStringLiteral("Draft created. Now add a localization and event images."));
        }
    } catch (const ASCError &error) {
        if (!self) co_return;
        unanswered = error.outcomeUnknown();
        if (!unanswered) setStatus(QStringLiteral("Save failed: ") + error.description());
    }
    if (unanswered && creating) {
        co_await findCreatedEvent(name, credentials);
        if (!self) co_return;
    } else if (unanswered) {
        // The form keeps what was typed: it is what a save again would send.
        const QString lead = mayHaveText(QStringLiteral("Your changes to the event may have been saved"));
        const auto held = co_await readBackEvent(lead, credentials);
        if (!self) co_return;
        if (held) {
            // Compared by the codes sent: an older code names the same choice.
            const auto code = [](const std::optional<QString> &raw, QString (*toCode)(const QString &)) {
                return raw ? std::optional(toCode(*raw)) : std::nullopt;
            };
            const bool saved = held->referenceName == name && held->badge == rawValue(badge) && held->priority == rawValue(priority) &&
                               code(held->purpose, ASCService::eventPurposeCode) == ASCService::eventPurposeCode(rawValue(purpose)) &&
                               code(held->purchaseRequirement, ASCService::eventPurchaseRequirementCode) ==
                                   ASCService::eventPurchaseRequirementCode(rawValue(purchaseReq)) &&
                               (!link || held->deepLink == link);
            setStatus(lead + (saved ? QStringLiteral(" It holds what you saved.")
                                    : QStringLiteral(" It holds other details: save again to send yours.")));
        }
    }
    setWorking(false);
}

void EventSheetModel::takeCreated(const QString &id, const QString &status) {
    m_eventID = id;
    Q_EMIT eventIDChanged();
    setStatus(status);
    setTab(Tab::localizations);
}

QCoro::Task<std::optional<QList<EventSheetModel::ASCEvent>>> EventSheetModel::readBackEvents(QString lead, ASCCredentials credentials) {
    // Credentials replaced while the write ran: the sheet is of the old account, and nothing is said.
    if (credentials.lease.isRevoked()) co_return std::nullopt;
    QPointer self(this);
    setStatus(lead);
    Q_EMIT eventsMayHaveChanged();
    try {
        // Read with the write's own credentials: once they are replaced the request isn't sent.
        auto events = co_await m_service->fetchEvents(m_appID, credentials);
        if (!self || credentials.lease.isRevoked()) co_return std::nullopt;
        co_return std::optional(std::move(events));
    } catch (const ASCError &error) {
        if (self && !credentials.lease.isRevoked()) setStatus(lead + u'\n' + QStringLiteral("Couldn't load events: ") + error.description());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<EventSheetModel::ASCEvent>> EventSheetModel::readBackEvent(QString lead, ASCCredentials credentials) {
    QPointer self(this);
    const auto events = co_await readBackEvents(lead, credentials);
    if (!self || !events || !m_eventID) co_return std::nullopt;
    for (const auto &event : *events) {
        if (event.id != *m_eventID) continue;
        if (m_existing) {
            const bool moved = m_existing->eventState != event.eventState;
            m_existing = event;
            if (moved) Q_EMIT stateChanged();
        }
        co_return event;
    }
    setStatus(lead + QStringLiteral(" It isn't listed now."));
    co_return std::nullopt;
}

QCoro::Task<> EventSheetModel::findCreatedEvent(QString name, ASCCredentials credentials) {
    QPointer self(this);
    const QString lead = mayHaveText(QStringLiteral("Your event may have been created"));
    const auto events = co_await readBackEvents(lead, credentials);
    if (!self || !events) co_return;
    // The newest listed event of that name that the screen's list didn't hold
    // is this one; without that list, an event of the name may be an older one.
    const QSet<QString> listed = m_listedEventIDs.value_or(QSet<QString>());
    std::optional<QString> named, created;
    for (auto it = events->crbegin(); it != events->crend() && !created; ++it) {
        if (it->referenceName != name) continue;
        if (!named) named = it->id;
        if (m_listedEventIDs && !listed.contains(it->id)) created = it->id;
    }
    if (created)
        takeCreated(*created, lead + QStringLiteral(" It is listed now, so this sheet goes on with it: add a localization and event images."));
    else if (named && !m_listedEventIDs)
        setStatus(lead + QStringLiteral(" An event of this name is listed now: look at the app's events before creating it again."));
    else
        setStatus(lead + QStringLiteral(" It isn't listed now."));
}

QCoro::Task<> EventSheetModel::submitForReview() {
    if (stateAction() != StateAction::submitForReview || m_isWorking) co_return;
    QPointer self(this);
    setWorking(true);
    setStatus(std::nullopt);
    const ASCCredentials credentials = m_credentials.credentials();
    bool unanswered = false;
    try {
        co_await m_service->submitEventForReview(m_appID, m_existing->id, credentials);
    } catch (const ASCError &error) {
        if (!self) co_return;
        unanswered = error.outcomeUnknown();
        if (!unanswered) {
            setStatus(QStringLiteral("Submit failed: ") + error.description());
            setWorking(false);
            co_return;
        }
    }
    if (unanswered) {
        // The state read back decides whether "Submit for review" is still offered.
        const QString lead = mayHaveText(QStringLiteral("The event may have been submitted for review"));
        const auto held = co_await readBackEvent(lead, credentials);
        if (!self) co_return;
        if (held)
            setStatus(lead + (held->eventState == QStringLiteral("DRAFT") ? QStringLiteral(" It is still a draft.")
                                                                          : QStringLiteral(" Its state is now ") +
                                                                                stateLabel(held->eventState) + QLatin1Char('.')));
        setWorking(false);
        co_return;
    }
    if (!self) co_return;
    setStatus(QStringLiteral("Submitted for review."));
    co_await QCoro::sleepFor(std::chrono::milliseconds(finishDelayMs));
    if (!self) co_return;
    setWorking(false);
    Q_EMIT finished();
}

std::optional<QUrl> EventSheetModel::eventWebURL() const {
    if (!m_eventID || m_appID.isEmpty()) return std::nullopt;
    QUrl url = m_hosts.connect;
    url.setPath(QStringLiteral("/apps/") + m_appID + QStringLiteral("/distribution/events/") + *m_eventID);
    if (!url.isValid() || url.scheme() != QStringLiteral("https")) return std::nullopt;
    return url;
}

// ---- Localizations ------------------------------------------------------------------------

QCoro::Task<> EventSheetModel::loadLocalizations() {
    co_await fetchLocalizations(QStringLiteral("Couldn't load localizations: "));
}

QCoro::Task<> EventSheetModel::refreshLocalizations(std::optional<QString> lead) {
    co_await fetchLocalizations(QStringLiteral("Couldn't refresh localizations: "), std::move(lead));
}

QCoro::Task<> EventSheetModel::fetchLocalizations(QString failurePrefix, std::optional<QString> lead) {
    if (!m_eventID) co_return;
    QPointer self(this);
    const int generation = ++m_refreshGeneration;
    try {
        auto list = co_await m_service->fetchEventLocalizations(*m_eventID, m_credentials.credentials());
        if (!self || generation != m_refreshGeneration) co_return;
        m_localizations = std::move(list);
        Q_EMIT localizationsChanged();
    } catch (const ASCError &error) {
        if (!self || generation != m_refreshGeneration) co_return;
        setStatus(lead ? *lead + u'\n' + failurePrefix + error.description() : failurePrefix + error.description());
    }
}

QCoro::Task<> EventSheetModel::createLocale(QString code) {
    if (code.isEmpty() || !m_eventID || m_creatingLocale) co_return;
    QPointer self(this);
    m_creatingLocale = true;
    Q_EMIT creatingLocaleChanged();
    setStatus(std::nullopt);
    bool created = false;
    std::optional<QString> unanswered;
    try {
        co_await m_service->createEventLocalization(*m_eventID, code, QString(), QString(), QString(), m_credentials.credentials());
        created = true;
    } catch (const ASCError &error) {
        if (!self) co_return;
        if (error.outcomeUnknown()) unanswered = mayHaveText(QStringLiteral("The locale may have been added"));
        else setStatus(QStringLiteral("Couldn't create locale: ") + error.description());
    }
    if (!self) co_return;
    m_creatingLocale = false;
    Q_EMIT creatingLocaleChanged();
    if (unanswered) setStatus(unanswered);
    if (created || unanswered) co_await refreshLocalizations(unanswered);
}

QCoro::Task<bool> EventSheetModel::saveLocalization(QString localizationID, QString name, QString shortDescription,
                                                    QString longDescription) {
    auto write = m_service->updateEventLocalization(localizationID, name, shortDescription, longDescription, m_credentials.credentials());
    co_return co_await writeLocalization(std::move(write), QStringLiteral("Couldn't save localization: "),
                                         QStringLiteral("The localization may have been saved"));
}

QCoro::Task<bool> EventSheetModel::deleteLocalization(QString localizationID) {
    auto write = m_service->deleteEventLocalization(localizationID, m_credentials.credentials());
    co_return co_await writeLocalization(std::move(write), QStringLiteral("Couldn't delete localization: "),
                                         QStringLiteral("The localization may have been deleted"));
}

QCoro::Task<bool> EventSheetModel::writeLocalization(QCoro::Task<> write, QString failurePrefix, QString change) {
    QPointer self(this);
    std::optional<QString> unanswered;
    try {
        co_await std::move(write);
    } catch (const ASCError &error) {
        if (!self) co_return false;
        if (!error.outcomeUnknown()) {
            setStatus(failurePrefix + error.description());
            co_return false;
        }
        unanswered = mayHaveText(change);
    }
    if (!self) co_return !unanswered;
    if (unanswered) setStatus(unanswered);
    co_await refreshLocalizations(unanswered);
    co_return !unanswered;
}

// ---- Schedule ---------------------------------------------------------------------------------

EventSchedule::Draft EventSheetModel::scheduleDraft() const {
    return EventSchedule::Draft::fromExisting(m_schedules, m_clock.now());
}

QCoro::Task<bool> EventSheetModel::saveSchedule(EventSchedule::Draft draft) {
    if (!m_eventID || m_savingSchedule || draft.selected.isEmpty()) co_return false;
    if (!draft.datesInOrder()) {
        setStatus(QStringLiteral("Save failed: ") + EventSchedule::datesOutOfOrderText());
        co_return false;
    }
    QPointer self(this);
    m_savingSchedule = true;
    Q_EMIT savingScheduleChanged();
    setStatus(std::nullopt);
    const auto entries = draft.entries();
    const ASCCredentials credentials = m_credentials.credentials();
    bool saved = false;
    bool unanswered = false;
    try {
        co_await m_service->updateEventSchedules(*m_eventID, entries, credentials);
        saved = true;
    } catch (const ASCError &error) {
        if (!self) co_return false;
        unanswered = error.outcomeUnknown();
        if (!unanswered) setStatus(QStringLiteral("Save failed: ") + error.description());
    }
    if (!self) co_return saved;
    if (saved) {
        m_schedules = entries;
        setStatus(QStringLiteral("Schedule saved for ") + EventSchedule::territoryCount(entries.size()) + QLatin1Char('.'));
    }
    if (unanswered) {
        co_await readBackSchedules(credentials);
        if (!self) co_return false;
    }
    m_savingSchedule = false;
    Q_EMIT savingScheduleChanged();
    co_return saved;
}

QCoro::Task<> EventSheetModel::readBackSchedules(ASCCredentials credentials) {
    QPointer self(this);
    // Named: a temporary inside a co_await expression is destroyed twice by the compiler.
    const QString lead = mayHaveText(QStringLiteral("The schedule may have been saved"));
    const auto held = co_await readBackEvent(lead, credentials);
    // The schedule tab built next starts from what App Store Connect holds, saved or not.
    if (self && held) m_schedules = held->territorySchedules;
}
