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
    const std::optional<QString> link = deepLink.isEmpty() ? std::nullopt : std::optional(deepLink);
    try {
        if (m_eventID) {
            co_await m_service->updateEvent(*m_eventID, referenceName, rawValue(badge), rawValue(priority), rawValue(purpose),
                                            rawValue(purchaseReq), link, m_credentials.credentials());
            if (!self) co_return;
            setStatus(QStringLiteral("Identity saved."));
        } else {
            const QString id = co_await m_service->createEvent(m_appID, referenceName, rawValue(badge), primaryLocale, rawValue(priority),
                                                                rawValue(purpose), rawValue(purchaseReq), deepLink,
                                                                m_credentials.credentials());
            if (!self) co_return;
            m_eventID = id;
            Q_EMIT eventIDChanged();
            setStatus(QStringLiteral("Draft created. Now add a localization and event images."));
            setTab(Tab::localizations);
        }
    } catch (const ASCError &error) {
        if (!self) co_return;
        setStatus(QStringLiteral("Save failed: ") + error.description());
    }
    setWorking(false);
}

QCoro::Task<> EventSheetModel::submitForReview() {
    if (stateAction() != StateAction::submitForReview || m_isWorking) co_return;
    QPointer self(this);
    setWorking(true);
    setStatus(std::nullopt);
    try {
        co_await m_service->submitEventForReview(m_appID, m_existing->id, m_credentials.credentials());
    } catch (const ASCError &error) {
        if (!self) co_return;
        setStatus(QStringLiteral("Submit failed: ") + error.description());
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

QCoro::Task<> EventSheetModel::refreshLocalizations() {
    co_await fetchLocalizations(QStringLiteral("Couldn't refresh localizations: "));
}

QCoro::Task<> EventSheetModel::fetchLocalizations(QString failurePrefix) {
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
        setStatus(failurePrefix + error.description());
    }
}

QCoro::Task<> EventSheetModel::createLocale(QString code) {
    if (code.isEmpty() || !m_eventID || m_creatingLocale) co_return;
    QPointer self(this);
    m_creatingLocale = true;
    Q_EMIT creatingLocaleChanged();
    setStatus(std::nullopt);
    bool created = false;
    try {
        co_await m_service->createEventLocalization(*m_eventID, code, QString(), QString(), QString(), m_credentials.credentials());
        created = true;
    } catch (const ASCError &error) {
        if (!self) co_return;
        setStatus(QStringLiteral("Couldn't create locale: ") + error.description());
    }
    if (!self) co_return;
    m_creatingLocale = false;
    Q_EMIT creatingLocaleChanged();
    if (created) co_await refreshLocalizations();
}

QCoro::Task<bool> EventSheetModel::saveLocalization(QString localizationID, QString name, QString shortDescription,
                                                    QString longDescription) {
    QPointer self(this);
    try {
        co_await m_service->updateEventLocalization(localizationID, name, shortDescription, longDescription, m_credentials.credentials());
    } catch (const ASCError &error) {
        if (self) setStatus(QStringLiteral("Couldn't save localization: ") + error.description());
        co_return false;
    }
    if (self) co_await refreshLocalizations();
    co_return true;
}

QCoro::Task<bool> EventSheetModel::deleteLocalization(QString localizationID) {
    QPointer self(this);
    try {
        co_await m_service->deleteEventLocalization(localizationID, m_credentials.credentials());
    } catch (const ASCError &error) {
        if (self) setStatus(QStringLiteral("Couldn't delete localization: ") + error.description());
        co_return false;
    }
    if (self) co_await refreshLocalizations();
    co_return true;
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
    bool saved = false;
    try {
        co_await m_service->updateEventSchedules(*m_eventID, entries, m_credentials.credentials());
        saved = true;
    } catch (const ASCError &error) {
        if (!self) co_return false;
        setStatus(QStringLiteral("Save failed: ") + error.description());
    }
    if (!self) co_return saved;
    if (saved) {
        m_schedules = entries;
        setStatus(QStringLiteral("Schedule saved for ") + EventSchedule::territoryCount(entries.size()) + QLatin1Char('.'));
    }
    m_savingSchedule = false;
    Q_EMIT savingScheduleChanged();
    co_return saved;
}
