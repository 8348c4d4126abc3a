#include "events/EventSheetModel.h"

#include "ui/CredentialsStore.h"
#include "ui/ReadBackText.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <numeric>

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
    // The cards built on return start from what App Store Connect holds: no text of theirs is unsaved.
    if (m_tab == Tab::localizations && !m_notSaved.isEmpty()) {
        m_notSaved.clear();
        Q_EMIT notSavedChanged();
    }
    m_tab = tab;
    Q_EMIT tabChanged();
}

void EventSheetModel::setStatus(std::optional<QString> status) {
    if (status == m_status) return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

QString EventSheetModel::mayHaveText(const QString &change) { return change + QStringLiteral(": App Store Connect didn't answer."); }

QString EventSheetModel::listedText(const QString &subject, const QString &done, bool made, bool listed) {
    const QString what = subject + (made ? QStringLiteral(" was ") : QStringLiteral(" wasn't ")) + done;
    const QString evidence = listed ? (made ? QStringLiteral("it is listed now") : QStringLiteral("it is still listed"))
                                    : (made ? QStringLiteral("it isn't listed now") : QStringLiteral("it isn't listed"));
    return readBackText(what, made, evidence);
}

namespace {

// "the name “Name One”" for a text App Store Connect holds other than the one sent, "no name" for none held.
void addHeld(QStringList &held, const QString &what, const QString &heldText, const QString &sent) {
    if (heldText == sent) return;
    held.append(heldText.isEmpty() ? QStringLiteral("no ") + what : QStringLiteral("the ") + what + u' ' + quotedHeld(heldText));
}

// What of the event's identity App Store Connect holds other than what was
// sent ("the reference name “Summer Cup”, the priority Normal"); empty when
// it holds what was sent. Purposes and purchase requirements are compared as
// today's codes: an older code names the same choice.
QString heldIdentity(const ASC::ASCEvent &held, const QString &name, Badge badge, Priority priority, Purpose purpose, PurchaseReq purchase,
                     const std::optional<QString> &link) {
    QStringList differs;
    addHeld(differs, QStringLiteral("reference name"), held.referenceName, name);
    if (held.badge != rawValue(badge)) differs.append(QStringLiteral("the badge ") + badgeText(held.badge));
    if (held.priority != rawValue(priority)) differs.append(QStringLiteral("the priority ") + label(readPriority(held.priority)));
    const auto code = [](const std::optional<QString> &raw, QString (*toCode)(const QString &)) {
        return raw ? std::optional(toCode(*raw)) : std::nullopt;
    };
    if (code(held.purpose, ASCService::eventPurposeCode) != ASCService::eventPurposeCode(rawValue(purpose)))
        differs.append(QStringLiteral("the purpose ") + purposeText(held.purpose));
    if (code(held.purchaseRequirement, ASCService::eventPurchaseRequirementCode) != ASCService::eventPurchaseRequirementCode(rawValue(purchase)))
        differs.append(QStringLiteral("the purchase requirement ") + purchaseText(held.purchaseRequirement.value_or(QString())));
    // An empty deep link isn't sent: whatever is held stays.
    if (link) addHeld(differs, QStringLiteral("deep link"), held.deepLink.value_or(QString()), *link);
    return differs.join(QStringLiteral(", "));
}

// The texts of a localization App Store Connect holds other than those sent; empty when it holds them.
QString heldTexts(const ASC::ASCEventLocalization &held, const QString &name, const QString &shortText, const QString &longText) {
    QStringList differs;
    addHeld(differs, QStringLiteral("name"), held.name, name);
    addHeld(differs, QStringLiteral("short description"), held.shortDescription, shortText);
    addHeld(differs, QStringLiteral("long description"), held.longDescription, longText);
    return differs.join(QStringLiteral(", "));
}

// The same schedules, whatever their order.
bool sameSchedules(QList<ASC::EventTerritorySchedule> a, QList<ASC::EventTerritorySchedule> b) {
    const auto byTerritories = [](const ASC::EventTerritorySchedule &x, const ASC::EventTerritorySchedule &y) {
        return x.territories.join(u',') < y.territories.join(u',');
    };
    std::sort(a.begin(), a.end(), byTerritories);
    std::sort(b.begin(), b.end(), byTerritories);
    return a == b;
}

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
            const QString differs = heldIdentity(*held, name, badge, priority, purpose, purchaseReq, link);
            setStatus(differs.isEmpty()
                          ? readBackText(QStringLiteral("Your changes to the event were saved"), true, QStringLiteral("it holds what you sent"))
                          : readBackText(QStringLiteral("Your changes to the event weren't saved"), false, QStringLiteral("it holds ") + differs) +
                                QStringLiteral(" The form keeps yours to save again."));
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
        takeCreated(*created, listedText(QStringLiteral("Your event"), QStringLiteral("created"), true, true) +
                                  QStringLiteral(" This sheet goes on with it: add a localization and event images."));
    else if (named && !m_listedEventIDs)
        setStatus(lead + QStringLiteral(" An event of this name is listed now: look at the app's events before creating it again."));
    else
        setStatus(listedText(QStringLiteral("Your event"), QStringLiteral("created"), false, false));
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
        // A draft wasn't submitted (it can be again); any other state is one the submission moved it to.
        if (held && held->eventState == QStringLiteral("DRAFT"))
            setStatus(readBackText(QStringLiteral("The event wasn't submitted for review"), false, QStringLiteral("it is still a draft")) +
                      QStringLiteral(" You can submit it again."));
        else if (held)
            setStatus(readBackText(QStringLiteral("The event was submitted for review"), true,
                                   QStringLiteral("its state is now ") + stateLabel(held->eventState)));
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

QCoro::Task<bool> EventSheetModel::fetchLocalizations(QString failurePrefix, std::optional<QString> lead) {
    if (!m_eventID) co_return false;
    QPointer self(this);
    const int generation = ++m_refreshGeneration;
    try {
        auto list = co_await m_service->fetchEventLocalizations(*m_eventID, m_credentials.credentials());
        if (!self || generation != m_refreshGeneration) co_return false;
        m_localizations = std::move(list);
        Q_EMIT localizationsChanged();
        co_return true;
    } catch (const ASCError &error) {
        if (!self || generation != m_refreshGeneration) co_return false;
        setStatus(lead ? *lead + u'\n' + failurePrefix + error.description() : failurePrefix + error.description());
    }
    co_return false;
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
    if (!created && !unanswered) co_return;
    const bool read = co_await fetchLocalizations(QStringLiteral("Couldn't refresh localizations: "), unanswered);
    if (!self || !read || !unanswered) co_return;
    // The list read back says whether the locale was added.
    const bool listed = std::any_of(m_localizations.cbegin(), m_localizations.cend(),
                                    [&code](const ASCEventLocalization &localization) { return localization.locale == code; });
    setStatus(listedText(QStringLiteral("The locale"), QStringLiteral("added"), listed, listed));
}

QCoro::Task<bool> EventSheetModel::saveLocalization(QString localizationID, QString name, QString shortDescription,
                                                    QString longDescription) {
    QPointer self(this);
    // Sent again: whatever the last save left unsaved is this save's to say.
    if (m_notSaved.remove(localizationID) > 0) Q_EMIT notSavedChanged();
    auto write = m_service->updateEventLocalization(localizationID, name, shortDescription, longDescription, m_credentials.credentials());
    // Named, as a std::function: a temporary inside a co_await expression is destroyed twice by the compiler.
    const LocalizationsJudge judge = [localizationID, name, shortDescription, longDescription](const QList<ASCEventLocalization> &list) -> std::pair<bool, QString> {
        const auto held = std::find_if(list.cbegin(), list.cend(), [&](const ASCEventLocalization &l) { return l.id == localizationID; });
        if (held == list.cend()) return {false, listedText(QStringLiteral("The localization"), QStringLiteral("saved"), false, false)};
        const QString differs = heldTexts(*held, name, shortDescription, longDescription);
        if (differs.isEmpty())
            return {true, readBackText(QStringLiteral("The localization was saved"), true, QStringLiteral("it holds what you sent"))};
        return {false, readBackText(QStringLiteral("The localization wasn't saved"), false, QStringLiteral("it holds ") + differs) +
                           QStringLiteral(" Your texts stay in the form to save again.")};
    };
    const auto saved = co_await writeLocalization(std::move(write), QStringLiteral("Couldn't save localization: "),
                                                  QStringLiteral("The localization may have been saved"), judge);
    if (!self) co_return saved.value_or(false);
    if (saved == false) {
        // Read back (or refused) unsaved: the card keeps its texts and says what App Store Connect holds.
        for (const auto &held : std::as_const(m_localizations)) {
            if (held.id != localizationID) continue;
            const QString differs = heldTexts(held, name, shortDescription, longDescription);
            if (differs.isEmpty()) break;
            m_notSaved.insert(localizationID, QStringLiteral("Not saved: App Store Connect holds ") + differs + u'.');
            Q_EMIT notSavedChanged();
        }
    }
    co_return saved.value_or(false);
}

std::optional<QString> EventSheetModel::notSavedNote(const QString &localizationID) const {
    const auto it = m_notSaved.constFind(localizationID);
    if (it == m_notSaved.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<bool> EventSheetModel::deleteLocalization(QString localizationID) {
    auto write = m_service->deleteEventLocalization(localizationID, m_credentials.credentials());
    const LocalizationsJudge judge = [localizationID](const QList<ASCEventLocalization> &list) -> std::pair<bool, QString> {
        const bool listed = std::any_of(list.cbegin(), list.cend(), [&](const ASCEventLocalization &l) { return l.id == localizationID; });
        return {!listed, listedText(QStringLiteral("The localization"), QStringLiteral("deleted"), !listed, listed)};
    };
    const auto deleted = co_await writeLocalization(std::move(write), QStringLiteral("Couldn't delete localization: "),
                                                    QStringLiteral("The localization may have been deleted"), judge);
    co_return deleted.value_or(false);
}

QCoro::Task<std::optional<bool>> EventSheetModel::writeLocalization(QCoro::Task<> write, QString failurePrefix, QString change,
                                                                    LocalizationsJudge judge) {
    QPointer self(this);
    // The line says this write from now on: what an earlier one said is no longer so.
    setStatus(std::nullopt);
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
    if (!self) co_return unanswered ? std::optional<bool>() : std::optional(true);
    if (unanswered) setStatus(unanswered);
    const bool read = co_await fetchLocalizations(QStringLiteral("Couldn't refresh localizations: "), unanswered);
    if (!unanswered) co_return true;
    if (!self || !read) co_return std::nullopt;
    // The list read back says which way it went.
    const auto [made, text] = judge(m_localizations);
    setStatus(text);
    co_return made;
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
        const auto held = co_await readBackSchedules(entries, credentials);
        if (!self) co_return false;
        saved = held.value_or(false);
    }
    m_savingSchedule = false;
    Q_EMIT savingScheduleChanged();
    co_return saved;
}

QCoro::Task<std::optional<bool>> EventSheetModel::readBackSchedules(QList<ASC::EventTerritorySchedule> sent, ASCCredentials credentials) {
    QPointer self(this);
    // Named: a temporary inside a co_await expression is destroyed twice by the compiler.
    const QString lead = mayHaveText(QStringLiteral("The schedule may have been saved"));
    const auto held = co_await readBackEvent(lead, credentials);
    if (!self || !held) co_return std::nullopt;
    // The schedule tab built next starts from what App Store Connect holds, saved or not; the one shown keeps its draft.
    m_schedules = held->territorySchedules;
    const bool saved = sameSchedules(m_schedules, sent);
    const qsizetype count = std::accumulate(m_schedules.cbegin(), m_schedules.cend(), qsizetype(0),
                                            [](qsizetype sum, const ASC::EventTerritorySchedule &s) { return sum + s.territories.size(); });
    setStatus(saved ? readBackText(QStringLiteral("The schedule was saved"), true, QStringLiteral("it holds what you sent"))
                    : readBackText(QStringLiteral("The schedule wasn't saved"), false,
                                   count == 0 ? QStringLiteral("the event has no schedule")
                                              : QStringLiteral("it holds a schedule for ") + EventSchedule::territoryCount(count)) +
                          QStringLiteral(" Yours stays in the Schedule tab to save again."));
    co_return saved;
}
