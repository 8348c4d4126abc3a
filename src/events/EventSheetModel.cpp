/*
 * Runs one event's sheet: it creates or updates the event, submits it, edits its localizations and
 * saves its schedule, and keeps one status line about all of it. A press takes a snapshot of what
 * to send, names the write and looks in the account's store of unconfirmed writes; if the name is
 * there, App Store Connect is read first and the write goes out only when it isn't found made. A
 * write left without an answer is stored, then read back until its fate is known. Coroutines here
 * outlive the sheet, so after a wait they check a QPointer before touching a member.
 */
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

// Without an existing event the form keeps its defaults and the sheet starts as a create. With
// one, its fields fill the form, and the id and name must be set before the calls at the end,
// since the keys and lines of the event's writes are made from them.
EventSheetModel::EventSheetModel(QString appID, QString appName, std::optional<ASCEvent> existing, CredentialsStore &credentials,
                                 QUrl serviceUrl, const Clock &clock, WebHosts hosts, QObject *parent)
    : QObject(parent), m_appID(std::move(appID)), m_appName(std::move(appName)), m_existing(std::move(existing)),
      m_credentials(credentials), m_clock(clock), m_hosts(std::move(hosts)),
      m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {
    // Every write of the sheet (event, locales, images, schedule) is the app's.
    m_service->setWritesApp(m_appID);
    // An empty key passes for whatever account; a named key counts only when it belongs to the
    // account in use now. The status line is refreshed first, then a write found made may start a
    // new read.
    connect(&UnansweredWrite::Writes::instance(), &UnansweredWrite::Writes::changed, this, [this](const QString &account, const QString &key) {
        if (!key.isEmpty() && account != unsettled().keys.account()) return;
        sayHeldWrites();
        takeUpFound(account, key);
    });
    // A new event has no id yet, so no earlier write can be recorded under it.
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
    m_eventName = event.referenceName;
    // Judged against the event as it was handed in, without a request. This fills m_foundLines,
    // which the status line built next includes.
    findEventWrites(event);
    // Opened later (or after a start): the event's writes that went unanswered are said from the first.
    sayHeldWrites();
}

EventSheetModel::~EventSheetModel() = default;

// Builds the line about the event's writes still without a confirmed outcome, together with those
// a read has found made. The store holds writes of other events too; for these the callback gives
// an empty text, as their watch carries another item.
std::optional<QString> EventSheetModel::heldLine() const {
    if (!m_eventID) return std::nullopt;
    const QString item = QStringLiteral("event:") + *m_eventID;
    const QString account = unsettled().keys.account();
    return UnansweredWrite::heldLines(
        account,
        [&item, &account](const QString &key, const QJsonObject &detail) {
            return UnansweredWrite::Writes::instance().watchOf(account, key).item == item ? EventWrites::whatOf(detail) : QString();
        },
        {}, m_foundLines);
}

// The lines add up over the sheet's life, so a later read doesn't wipe out what an earlier one
// found.
void EventSheetModel::sayFound(const QStringList &lines) {
    if (lines.isEmpty()) return;
    m_foundLines.append(lines);
    sayHeldWrites();
}

QString EventSheetModel::eventText() const { return EventWrites::eventText(m_eventName, m_appName); }

QString EventSheetModel::localeText(const QString &locale) const { return EventWrites::localeText(locale, m_eventName, m_appName); }

void EventSheetModel::sayHeldWrites() {
    // Only over nothing, or over its own earlier line, and never while a press runs: a failure or a write's own line stays.
    if (m_isWorking || m_creatingLocale || m_savingSchedule || (m_status && m_status != m_heldLine)) return;
    // Remembered before it is shown: the next call knows its own line by comparing the status with
    // m_heldLine, and may then replace it. With nothing left to say the line is empty and the
    // status is cleared.
    m_heldLine = heldLine();
    setStatus(m_heldLine);
}

// Refreshes the part of the sheet that a late-confirmed write changed. The start of the key picks
// the read: locale and localization writes reload the list, while identity, submission and
// schedule writes reload the event. The current status is passed as the lead, so a failed read
// adds to it instead of replacing it.
void EventSheetModel::takeUpFound(const QString &account, const QString &key) {
    if (!m_eventID) return;
    const auto watch = UnansweredWrite::Writes::instance().watchOf(account, key);
    // Passes only a write found by the watch's own read and filed under this event. One that this
    // sheet's own reads confirmed has already updated the sheet.
    if (watch.state != UnansweredWrite::Watch::State::found || !watch.byWatch || watch.item != QStringLiteral("event:") + *m_eventID) return;
    // Found by the watch's own read: what the write changed is read anew (a write of this sheet's takes itself up too).
    if (key.startsWith(QStringLiteral("locale:")) || key.startsWith(QStringLiteral("localization:")) ||
        key.startsWith(QStringLiteral("delete-localization:")))
        QCoro::connect(fetchLocalizations(QStringLiteral("Couldn't refresh localizations: "), m_status), this, [](bool) {});
    else if (key.startsWith(QStringLiteral("identity:")) || key.startsWith(QStringLiteral("submit:")) || key.startsWith(QStringLiteral("schedule:")))
        QCoro::connect(readBackEvent(m_status.value_or(QString()), m_credentials.credentials()), this, [](const std::optional<ASCEvent> &) {});
}

QString EventSheetModel::title() const {
    return m_existing ? QStringLiteral("In-App Event") : QStringLiteral("New In-App Event");
}

// Looks at the event the sheet was opened with, not at m_eventID: a sheet that has just created
// its event still has no m_existing and so offers neither action. States other than the two named
// give none as well.
EventSheetModel::StateAction EventSheetModel::stateAction() const {
    if (!m_existing) return StateAction::none;
    if (m_existing->eventState == QStringLiteral("DRAFT")) return StateAction::submitForReview;
    if (m_existing->eventState == QStringLiteral("PUBLISHED")) return StateAction::archive;
    return StateAction::none;
}

void EventSheetModel::setTab(Tab tab) {
    // Asking for the current tab changes nothing, so its unsaved notes stay as well.
    if (!isTabUsable(tab) || tab == m_tab) return;
    // The cards built on return start from what App Store Connect holds: no text of theirs is unsaved.
    if (m_tab == Tab::localizations && !m_notSaved.isEmpty()) {
        m_notSaved.clear();
        Q_EMIT notSavedChanged();
    }
    m_tab = tab;
    Q_EMIT tabChanged();
}

// The signal goes out only on a real change, so setting the same line twice doesn't make listeners
// redraw.
void EventSheetModel::setStatus(std::optional<QString> status) {
    if (status == m_status) return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

// Looked up anew at each call by service address and current account, so after a change of account
// it gives another store. A method that sends a write therefore takes the reference before it
// waits, and files the outcome where the write began.
EventWrites::Unsettled &EventSheetModel::unsettled() const {
    return EventWrites::unsettledOf(m_service->baseUrl(), m_credentials.credentials().accountID());
}

// The callback is handed to reads that can run on after the sheet has closed; the QPointer turns a
// late line into nothing.
EventWrites::Say EventSheetModel::sayer() {
    QPointer self(this);
    return [self](const QString &line) {
        if (self) self->setStatus(line);
    };
}

// True while the sheet exists and the credentials the write began with are still in force. The
// lease is copied into the callback, so asking doesn't go through the sheet once it is gone.
std::function<bool()> EventSheetModel::alive(const ASCCredentials &credentials) {
    QPointer self(this);
    return [self, lease = credentials.lease] { return self && !lease.isRevoked(); };
}

namespace {

// "the name “Name One”" for a text App Store Connect holds other than the one sent, "no name" for none held.
void addHeld(QStringList &held, const QString &what, const QString &heldText, const QString &sent) {
    // Equal texts add nothing, so a list left empty means that what is held is what was sent. For
    // the reference name, “Cup” held against “Final” sent adds the name with “Cup” quoted; an
    // empty one held adds “no reference name”.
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
    // Turns a held code into today's code but keeps a missing one missing. A missing purpose or
    // requirement thus differs from whatever was sent, rather than matching by way of an empty
    // text.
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
    // Gathers the differing fields in the order of the form; callers take an empty result as proof
    // that the save was made, and otherwise show it as the reason why not.
    QStringList differs;
    addHeld(differs, QStringLiteral("name"), held.name, name);
    addHeld(differs, QStringLiteral("short description"), held.shortDescription, shortText);
    addHeld(differs, QStringLiteral("long description"), held.longDescription, longText);
    return differs.join(QStringLiteral(", "));
}

// Schedules as a write keeps them, and back.
QJsonArray schedulesJson(const QList<ASC::EventTerritorySchedule> &entries) {
    // The field names written here are the ones schedulesOf() looks up; changing one without the
    // other would make a kept write read back with empty dates and no longer match.
    QJsonArray kept;
    for (const auto &entry : entries)
        kept.append(QJsonObject{{QStringLiteral("territories"), QJsonArray::fromStringList(entry.territories)},
                                {QStringLiteral("publishStart"), entry.publishStart},
                                {QStringLiteral("eventStart"), entry.eventStart},
                                {QStringLiteral("eventEnd"), entry.eventEnd}});
    return kept;
}
QList<ASC::EventTerritorySchedule> schedulesOf(const QJsonArray &kept) {
    QList<ASC::EventTerritorySchedule> entries;
    // A field that is missing or of another type becomes an empty text or list instead of an
    // error, so a damaged record simply doesn't compare equal to the event's schedules.
    for (const QJsonValue &value : kept) {
        const QJsonObject entry = value.toObject();
        QStringList territories;
        for (const QJsonValue &code : entry.value(QStringLiteral("territories")).toArray()) territories.append(code.toString());
        entries.append({territories, entry.value(QStringLiteral("publishStart")).toString(), entry.value(QStringLiteral("eventStart")).toString(),
                        entry.value(QStringLiteral("eventEnd")).toString()});
    }
    return entries;
}

// The same schedules, whatever their order.
bool sameSchedules(QList<ASC::EventTerritorySchedule> a, QList<ASC::EventTerritorySchedule> b) {
    // Both lists are taken by value, since they are sorted here and the callers' own order must
    // stay. Entries are then compared pair by pair; the order of codes inside one entry isn't
    // changed.
    const auto byTerritories = [](const ASC::EventTerritorySchedule &x, const ASC::EventTerritorySchedule &y) {
        return x.territories.join(u',') < y.territories.join(u',');
    };
    std::sort(a.begin(), a.end(), byTerritories);
    std::sort(b.begin(), b.end(), byTerritories);
    return a == b;
}

}

// What is kept of a save that went out, for comparing with the event after a restart. The primary
// locale is left out: heldIdentity() doesn't compare it, and fromJson() fills its place with an
// empty text.
QJsonObject EventSheetModel::SentIdentity::toJson() const {
    return {{QStringLiteral("referenceName"), name},       {QStringLiteral("badge"), rawValue(badge)},
            {QStringLiteral("priority"), rawValue(priority)}, {QStringLiteral("purpose"), rawValue(purpose)},
            {QStringLiteral("purchaseRequirement"), rawValue(purchase)}, {QStringLiteral("deepLink"), deepLink}};
}

// The reverse of toJson(). The values stand in the order of the struct's fields, with the empty
// one in the place of the primary locale, so a field added to the struct has to be added here at
// the same position.
EventSheetModel::SentIdentity EventSheetModel::SentIdentity::fromJson(const QJsonObject &kept) {
    const auto text = [&kept](const char *name) { return kept.value(QLatin1String(name)).toString(); };
    return {text("referenceName"), readBadge(text("badge")), readPriority(text("priority")), readPurpose(text("purpose")),
            readPurchaseReq(text("purchaseRequirement")), QString(), text("deepLink")};
}

// Checks the remembered writes of this event against the event just read. Three answers are
// possible for a key: made, not made, or nothing when this event can't tell, as for a locale or
// image write.
void EventSheetModel::findEventWrites(const ASCEvent &event) {
    // Only the keys matter here, and they depend on the event's id alone, so the empty identity
    // and the empty schedule give the same keys as the real writes did.
    const QString identity = identityWrite({}, false).key, submission = submissionWrite().key, schedule = scheduleWrite({}).key;
    m_foundLines = EventWrites::foundByRead(unsettled().keys.account(), [&](const QString &key, const QJsonObject &detail) -> std::optional<bool> {
        const QJsonValue sent = detail.value(QStringLiteral("sent"));
        // A submission needs no kept values: the event having left DRAFT is the proof.
        if (key == submission) return event.eventState != QStringLiteral("DRAFT");
        if (key == identity && sent.isObject()) {
            const SentIdentity held = SentIdentity::fromJson(sent.toObject());
            return heldIdentity(event, held.name, held.badge, held.priority, held.purpose, held.purchase, held.link()).isEmpty();
        }
        if (key == schedule && sent.isArray()) return sameSchedules(event.territorySchedules, schedulesOf(sent.toArray()));
        return std::nullopt;
    });
}

void EventSheetModel::setWorking(bool working) {
    if (working == m_isWorking) return;
    m_isWorking = working;
    Q_EMIT workingChanged();
}

// Used when an earlier write of the same name was never confirmed. It runs the read, then the send
// if the read calls for it, and keeps m_readingFirst true during the reading part so that the
// button can say which of the two is going on. The result tells the caller whether the write was
// found made, in which case nothing was sent.
QCoro::Task<EventWrites::Held> EventSheetModel::readFirst(EventWrites::Reader read, std::function<QCoro::Task<>()> send, EventWrites::Named named,
                                                         std::function<bool()> shown) {
    QPointer self(this);
    // Safe to call after the sheet has closed, and silent when the flag already has that value, so
    // the two calls with false on the sending path emit one signal.
    const auto reading = [self](bool on) {
        if (!self || self->m_readingFirst == on) return;
        self->m_readingFirst = on;
        Q_EMIT self->readingFirstChanged();
    };
    // A coroutine lambda reads its captures from the lambda object, so that object must outlive
    // the run. As a local here it lives in this frame, which stays until the wait below is over.
    const std::function<QCoro::Task<>()> sending = [reading, send]() -> QCoro::Task<> {
        reading(false);
        co_await send();
    };
    reading(true);
    const auto held = co_await EventWrites::readThenSend(std::move(read), sayer(), sending, std::move(named), unsettled(), std::move(shown));
    // Covers the path on which nothing was sent and the wrapper above didn't run.
    reading(false);
    co_return held;
}

// ---- Identity -----------------------------------------------------------------------------

bool EventSheetModel::canSaveIdentity() const {
    // No second save while a press is at work; the submission sets the same flag, so the two
    // exclude each other.
    if (m_isWorking) return false;
    // Needs at least one character other than space and tab: “ \t” isn't enough, “ A” is. The name
    // itself is sent untrimmed.
    for (const QChar c : referenceName)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return true;
    return false;
}

// While working, the label follows readFirst(): first the reading text, then “Saving…” once the
// request is being sent.
QString EventSheetModel::saveIdentityLabel() const {
    if (m_isWorking) return m_readingFirst ? UnansweredWrite::readingLabel() : QStringLiteral("Saving\u2026");
    return m_existing ? QStringLiteral("Save identity") : QStringLiteral("Create draft event");
}

// Gives the write its key, its item and the texts used when speaking of it. A create is filed
// under the app, as there is no event id yet, and is marked as making a second event when
// repeated. A save is filed under the event and keeps the sent values for later comparison.
EventWrites::Named EventSheetModel::identityWrite(const SentIdentity &sent, bool creating) const {
    using EventWrites::Repeat;
    if (creating) {
        const QString event = EventWrites::eventText(sent.name, m_appName);
        // Cuts the leading “the ” off the event's text and puts “your ” in its place. Along with
        // the name go the ids listed before, which are needed later to tell the new event from an
        // older one of the same name.
        return {createKey(sent.name), QStringLiteral("app:") + m_appID, QStringLiteral("create ") + event,
                QStringLiteral("your ") + event.mid(QStringLiteral("the ").size()), m_appID, Repeat::makesTwo,
                EventWrites::listedBefore(m_listedEventIDs)};
    }
    const QString id = m_eventID.value_or(QString());
    return {QStringLiteral("identity:") + id, QStringLiteral("event:") + id, QStringLiteral("save your changes to ") + eventText(),
            QStringLiteral("your changes to ") + eventText(), m_appID, Repeat::changesNothing, {{QStringLiteral("sent"), sent.toJson()}}};
}

// The press on the save button, for creating and for updating. It takes the form's values, decides
// whether to read first or to send at once, and clears the working flag at the end on whichever
// path was taken, as long as the sheet still exists.
QCoro::Task<> EventSheetModel::saveIdentity() {
    if (!canSaveIdentity()) co_return;
    QPointer self(this);
    setWorking(true);
    setStatus(std::nullopt);
    const ASCCredentials credentials = m_credentials.credentials();
    // A copy of the form: the fields can be edited while the request or the reads are out, and the
    // comparison must be with what was sent.
    const SentIdentity sent{referenceName, badge, priority, purpose, purchaseReq, primaryLocale, deepLink};
    // Depends on the id, not on m_existing, so after a create in this sheet the next press updates
    // that event instead of making another.
    const bool creating = !m_eventID;
    const EventWrites::Named named = identityWrite(sent, creating);
    if (unsettled().contains(named.key)) {
        // An earlier save of it wasn't confirmed: what App Store Connect holds is read first.
        const auto found = std::make_shared<QString>();
        const QString lead = EventWrites::notSentText(creating ? QStringLiteral("an event of this name was created already")
                                                               : QStringLiteral("the event holds your changes already"));
        // For a create the reader gets the ids that were listed when the first attempt went out,
        // not those listed now; an event made by that attempt may be in the present list and would
        // then pass for an old one.
        const EventWrites::Reader read = creating ? createdReader(sent.name, unsettled().before(named.key), lead, credentials, found)
                                                  : identityReader(sent, lead, credentials);
        const std::function<QCoro::Task<>()> send = [this, sent, credentials]() -> QCoro::Task<> { co_await sendIdentity(sent, credentials); };
        const std::function<bool()> shown = alive(credentials);
        const auto held = co_await readFirst(read, send, named, shown);
        if (!self) co_return;
        // The earlier write did go through. Its record is dropped so that the next press sends
        // directly, and a created event's id, which the reader left in the shared string, is taken
        // up.
        if (held == EventWrites::Held::made) {
            unsettled().remove(named.key);
            // Made since: taken up as an answered create would be.
            if (creating) takeCreated(*found, sent.name, m_status.value_or(QString()));
            else m_eventName = sent.name;
        }
        if (held == EventWrites::Held::declined && creating) {
            // Not sent again: the first create, when the watch finds it, is the one this sheet goes on with.
            QPointer sheet(this);
            // The earlier attempt's own missing answer, read from its record, since this press
            // sent nothing that could supply one.
            const QString noAnswer = unsettled().noAnswer(named.key);
            EventWrites::takeUpWhenWatched(this, unsettled().keys.account(), named.key,
                                           createdReader(sent.name, unsettled().before(named.key),
                                                         EventWrites::mayHaveText(QStringLiteral("Your event may have been created"), noAnswer),
                                                         credentials, found),
                                           noAnswer, sayer(), named.what, [sheet, found, name = sent.name] {
                                               // Takes the event up only if the sheet still exists
                                               // and has no event by now; otherwise a late find
                                               // would switch the sheet away from the event it
                                               // works on.
                                               if (sheet && !sheet->m_eventID) sheet->takeCreated(*found, name, sheet->m_status.value_or(QString()));
                                           });
        }
    } else {
        co_await sendIdentity(sent, credentials);
        if (!self) co_return;
    }
    setWorking(false);
}

// A create has no id to go by, so app and name together identify it. Another name is another
// write, which can be sent while the first is still unconfirmed.
QString EventSheetModel::createKey(const QString &name) const { return QStringLiteral("create:") + m_appID + u'\n' + name; }
// The line break is part of the prefix, so app “12” doesn't claim the creates of app “123”:
// “create:123” followed by a break doesn't begin with “create:12” and a break.
bool EventSheetModel::isCreateOf(const QString &key, const QString &appID) {
    return key.startsWith(QStringLiteral("create:") + appID + u'\n');
}

// Sends the create or update once and follows it to an outcome. An answer or a refusal ends it at
// once; an unknown outcome is stored and read back. Everything needed after the sheet has closed,
// namely the name, the store and the watch's read, is prepared before the first wait.
QCoro::Task<> EventSheetModel::sendIdentity(SentIdentity sent, ASCCredentials credentials) {
    QPointer self(this);
    const bool creating = !m_eventID;
    const EventWrites::Named named = identityWrite(sent, creating);
    // Fetched while the sheet surely exists. The handler below uses it even when the sheet is
    // gone, and by then unsettled() can't be called.
    EventWrites::Unsettled &store = unsettled();
    const std::optional<QString> link = sent.link();
    // The events the screen listed before it went: one of this name beside them is the one created.
    const auto listedBefore = m_listedEventIDs;
    // The watch reads with a service of its own: the sheet may be closed by then.
    const UnansweredWrite::Read watchRead =
        creating ? createdWatchRead(sent.name, listedBefore, credentials) : identityWatchRead(*m_eventID, sent, credentials);
    // Shown until the answer comes; the later branches replace it, except when the credentials
    // were replaced meanwhile.
    setStatus(UnansweredWrite::waitingText(creating ? QStringLiteral("Creating your event") : QStringLiteral("Saving your changes to the event")));
    std::optional<ASCError> unanswered;
    try {
        // Recorded by the client under its name before the request leaves.
        if (!creating) {
            co_await m_service->updateEvent(named.claim(), *m_eventID, sent.name, rawValue(sent.badge), rawValue(sent.priority), rawValue(sent.purpose),
                                            rawValue(sent.purchase), link, credentials);
            // The request can finish after the sheet was closed; from here on members are touched,
            // so the check has to come first.
            if (!self) co_return;
            m_eventName = sent.name;
            setStatus(QStringLiteral("Identity saved."));
        } else {
            // A create passes the deep link as typed, while the update above passes the optional
            // from link(). The service returns the new event's id, which turns this sheet into
            // that event's.
            const QString id = co_await m_service->createEvent(named.claim(), m_appID, sent.name, rawValue(sent.badge), sent.primaryLocale, rawValue(sent.priority),
                                                                rawValue(sent.purpose), rawValue(sent.purchase), sent.deepLink, credentials);
            if (!self) co_return;
            takeCreated(id, sent.name, QStringLiteral("Draft created. Now add a localization and event images."));
        }
        co_return;
    } catch (const ASCError &error) {
        // The sheet went while it was out: the client took its answer, and one not proving it is read by the watch.
        if (!self) {
            EventWrites::handOver(store, named, error, watchRead);
            co_return;
        }
        // App Store Connect gave a definite no, so there is nothing to read back and the form can
        // simply be sent again.
        if (!error.outcomeUnknown()) {
            setStatus(QStringLiteral("Save failed: ") + error.description());
            co_return;
        }
        // Kept before anything else: the account may change while it is read back.
        store.add(named, error);
        // Copied out of the handler because C++ allows no co_await inside a catch block; the reads
        // that follow have to run after it.
        unanswered = error;
    }
    if (credentials.lease.isRevoked()) {
        // Nothing shows it any more: the watch reads it with its own read, and the next press reads first.
        EventWrites::handOver(store, named, std::nullopt, watchRead);
        co_return;
    }
    // The reason no answer came, repeated in later lines so that they still say why the reads were
    // needed.
    const QString noAnswer = UnansweredWrite::noAnswerText(*unanswered);
    if (creating) {
        const QString lead = EventWrites::mayHaveText(QStringLiteral("Your event may have been created"), noAnswer);
        setStatus(lead);
        // Shared between the reader, which writes the new event's id into it, and the code that
        // takes the event up later. A shared pointer keeps it alive for whichever of them finishes
        // last.
        const auto found = std::make_shared<QString>();
        QPointer sheet(this);
        // Named: a temporary inside a co_await expression is destroyed twice.
        const EventWrites::Watched watched{this, watchRead, [sheet, found, name = sent.name] {
                                               // Runs when the watch finds the event after this
                                               // method's own reads have ended; a sheet that has an
                                               // event by then is left alone.
                                               if (sheet && !sheet->m_eventID) sheet->takeCreated(*found, name, sheet->m_status.value_or(QString()));
                                           }};
        // Reads the app's events back until the event shows or the reads are used up, speaking
        // through sayer() and stopping when alive() turns false.
        const auto held = co_await EventWrites::settle(createdReader(sent.name, listedBefore, lead, credentials, found), *unanswered, sayer(),
                                                       alive(credentials), store, named, watched);
        // The reads have already set the final status line, so it is handed back in unchanged and
        // survives the switch of tab.
        if (self && held == EventWrites::Held::made) takeCreated(*found, sent.name, m_status.value_or(QString()));
        co_return;
    }
    // The form keeps what was typed: it is what a save again would send.
    const QString lead = EventWrites::mayHaveText(QStringLiteral("Your changes to the event may have been saved"), noAnswer);
    setStatus(lead);
    // Named: a temporary inside a co_await expression is destroyed twice.
    const EventWrites::Watched watched{this, watchRead};
    const auto held = co_await EventWrites::settle(identityReader(sent, lead, credentials), *unanswered, sayer(), alive(credentials), store,
                                                   named, watched);
    // Later texts name the event, so the new name is adopted only once it is known to be held.
    if (self && held == EventWrites::Held::made) m_eventName = sent.name;
}

// The read used when no sheet is there to do it. It captures copies and a service of its own, and
// no pointer to the sheet. Made means an event of the name whose id wasn't listed before; a failed
// request gives unread, which must not be mistaken for notMade.
UnansweredWrite::Read EventSheetModel::createdWatchRead(QString name, std::optional<QSet<QString>> listedBefore, ASCCredentials credentials) const {
    return [service = std::make_shared<ASCService>(m_service->baseUrl()), appID = m_appID, name, listedBefore,
            credentials]() -> QCoro::Task<EventWrites::Held> {
        if (!listedBefore) co_return EventWrites::Held::unread;   // an event of the name may be an older one
        try {
            const auto events = co_await service->fetchEvents(appID, credentials);
            // Both conditions are needed. With id a listed before and two events called “Cup”, a
            // and b, only b counts; if a is alone, the create hasn't shown up.
            const bool created = std::any_of(events.cbegin(), events.cend(), [&](const ASCEvent &event) {
                return event.referenceName == name && !listedBefore->contains(event.id);
            });
            co_return created ? EventWrites::Held::made : EventWrites::Held::notMade;
        } catch (const ASCError &) {
        }
        co_return EventWrites::Held::unread;
    };
}

// The shared form of the watch's reads for an existing event: it fetches the app's events, finds
// the one with the id and lets `made` judge it. The identity, submission and schedule writes
// differ only in that test.
UnansweredWrite::Read EventSheetModel::eventWatchRead(QString eventID, ASCCredentials credentials, std::function<bool(const ASCEvent &)> made) const {
    return [service = std::make_shared<ASCService>(m_service->baseUrl()), appID = m_appID, eventID, credentials,
            made]() -> QCoro::Task<EventWrites::Held> {
        try {
            const auto events = co_await service->fetchEvents(appID, credentials);
            const auto held = std::find_if(events.cbegin(), events.cend(), [&](const ASCEvent &event) { return event.id == eventID; });
            // An event that isn't in the list counts as notMade, and `made` isn't called for it.
            co_return held != events.cend() && made(*held) ? EventWrites::Held::made : EventWrites::Held::notMade;
        } catch (const ASCError &) {
        }
        co_return EventWrites::Held::unread;
    };
}

// Uses the same comparison as identityReader(), so the watch and the sheet can't disagree on
// whether a save was made.
UnansweredWrite::Read EventSheetModel::identityWatchRead(QString eventID, SentIdentity sent, ASCCredentials credentials) const {
    return eventWatchRead(std::move(eventID), std::move(credentials), [sent](const ASCEvent &held) {
        return heldIdentity(held, sent.name, sent.badge, sent.priority, sent.purpose, sent.purchase, sent.link()).isEmpty();
    });
}

// Makes the read that decides whether a save of the identity went through. The sent values are
// captured by copy, as the form may have changed since. A missing result stays undecided, and the
// lead is what a failed read puts in front of its error.
EventWrites::Reader EventSheetModel::identityReader(SentIdentity sent, QString lead, ASCCredentials credentials) {
    return [this, sent, lead, credentials](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
        QPointer self(this);
        const auto read = co_await readBackEvent(lead, credentials);
        // An empty ReadBack says nothing was learned. If the read failed or the event wasn't
        // listed, readBackEvent() has set the status already.
        if (!self || !read) co_return EventWrites::ReadBack{};
        const QString differs = heldIdentity(*read, sent.name, sent.badge, sent.priority, sent.purpose, sent.purchase, sent.link());
        if (differs.isEmpty())
            co_return EventWrites::ReadBack{EventWrites::Held::made, EventWrites::readBackText(QStringLiteral("Your changes to the event were saved"), true,
                                                                                              QStringLiteral("it holds what you sent"), noAnswer)};
        // Besides the verdict there are two sets of words: the full line for when the save is
        // given up as not made, and a shorter “yet” line with its evidence for while it may still
        // turn up.
        co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                        EventWrites::readBackText(QStringLiteral("Your changes to the event weren't saved"), false,
                                                                  UnansweredWrite::afterReadsText(QStringLiteral("it holds ") + differs), noAnswer) +
                                            QStringLiteral(" The form keeps yours to save again."),
                                        QStringLiteral("Your changes to the event aren't there yet"), QStringLiteral("it holds ") + differs};
    };
}

// Makes the read that looks for an event created by an unanswered request. Since the id was never
// received, the event has to be recognised by its name and by not having been listed before; its
// id goes into `found` for the caller to take up.
EventWrites::Reader EventSheetModel::createdReader(QString name, std::optional<QSet<QString>> listedBefore, QString lead, ASCCredentials credentials,
                                                   std::shared_ptr<QString> found) {
    return [this, name, listedBefore, lead, credentials, found](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
        QPointer self(this);
        const auto events = co_await readBackEvents(lead, credentials);
        if (!self || !events) co_return EventWrites::ReadBack{};
        // The newest listed event of that name that the screen's list didn't
        // hold is this one; without that list, an event of the name may be an older one.
        const QSet<QString> listed = listedBefore.value_or(QSet<QString>());
        std::optional<QString> named, created;
        // Walks from the end of the list and stops at the first match. With ids a and b both named
        // “Cup” and a listed before, b is taken at once; if both were listed before, `named` is
        // set and `created` stays empty.
        for (auto it = events->crbegin(); it != events->crend() && !created; ++it) {
            if (it->referenceName != name) continue;
            if (!named) named = it->id;
            if (listedBefore && !listed.contains(it->id)) created = it->id;
        }
        if (created) {
            *found = *created;
            co_return EventWrites::ReadBack{EventWrites::Held::made,
                                            EventWrites::listedText(QStringLiteral("Your event"), QStringLiteral("created"), true, true, noAnswer) +
                                                QStringLiteral(" This sheet goes on with it: add a localization and event images.")};
        }
        // An event of the name exists, but nothing tells whether it is the new one. The verdict
        // stays open and the user is asked to look, since both taking it up and creating again
        // could be wrong.
        if (named && !listedBefore) {
            setStatus(lead + QStringLiteral(" An event of this name is listed now: look at the app's events before creating it again."));
            co_return EventWrites::ReadBack{};
        }
        // Also reached when the name is listed but was there before: such an event is an older one
        // and doesn't prove the create.
        co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                        EventWrites::listedText(QStringLiteral("Your event"), QStringLiteral("created"), false, false, noAnswer),
                                        QStringLiteral("Your event isn't there yet"), QStringLiteral("it isn't listed yet")};
    };
}

// Turns a sheet for a new event into one for the event just made. The id is set before the signal,
// so a listener that asks for it gets the new one, and before the change of tab. m_existing stays
// empty, so the title and the offered action remain those of a new event.
void EventSheetModel::takeCreated(const QString &id, const QString &name, const QString &status) {
    m_eventID = id;
    m_eventName = name;
    Q_EMIT eventIDChanged();
    setStatus(status);
    setTab(Tab::localizations);
}

// Fetches the app's events after a write whose outcome is in doubt. Nothing is returned when the
// credentials were replaced, the sheet closed or the request failed; only the last of these
// changes the status.
QCoro::Task<std::optional<QList<EventSheetModel::ASCEvent>>> EventSheetModel::readBackEvents(QString lead, ASCCredentials credentials) {
    // Credentials replaced while the write ran: the sheet is of the old account, and nothing is said.
    if (credentials.lease.isRevoked()) co_return std::nullopt;
    QPointer self(this);
    // Sent before the read and whatever its result: the write may have changed the events even if
    // they can't be read now, so other lists should refresh.
    Q_EMIT eventsMayHaveChanged();
    try {
        // Read with the write's own credentials: once they are replaced the request isn't sent.
        auto events = co_await m_service->fetchEvents(m_appID, credentials);
        // Checked again after the wait, because the account can change while the request is out;
        // an answer for the old account must not reach the sheet.
        if (!self || credentials.lease.isRevoked()) co_return std::nullopt;
        co_return std::optional(std::move(events));
    } catch (const ASCError &error) {
        // The lead stays in front, so the user still reads that the write may have been made and
        // not merely that a read failed.
        if (self && !credentials.lease.isRevoked()) setStatus(lead + u'\n' + QStringLiteral("Couldn't load events: ") + error.description());
    }
    co_return std::nullopt;
}

// Reads this sheet's own event anew and adopts what it holds. The form fields aren't touched, so
// what the user typed remains. An empty result comes with a status line unless the sheet or its
// credentials are gone or it has no event.
QCoro::Task<std::optional<EventSheetModel::ASCEvent>> EventSheetModel::readBackEvent(QString lead, ASCCredentials credentials) {
    QPointer self(this);
    const auto events = co_await readBackEvents(lead, credentials);
    if (!self || !events || !m_eventID) co_return std::nullopt;
    for (const auto &event : *events) {
        if (event.id != *m_eventID) continue;
        if (m_existing) {
            // Compared before m_existing is overwritten; afterwards the old state would be lost
            // and stateChanged() would not go out.
            const bool moved = m_existing->eventState != event.eventState;
            m_existing = event;
            if (moved) Q_EMIT stateChanged();
        }
        m_eventName = event.referenceName;
        co_return event;
    }
    // The list was read but doesn't hold the event. That leaves the write undecided instead of
    // counting as not made.
    setStatus(lead + QStringLiteral(" It isn't listed now."));
    co_return std::nullopt;
}

// Filed under the event's id, with nothing extra kept: whether it was made is judged by the state
// alone, and repeating it is marked as changing nothing.
EventWrites::Named EventSheetModel::submissionWrite() const {
    const QString id = m_eventID.value_or(QString());
    return {QStringLiteral("submit:") + id, QStringLiteral("event:") + id, QStringLiteral("submit ") + eventText() + QStringLiteral(" for review"),
            QStringLiteral("your submission of ") + eventText(), m_appID, EventWrites::Repeat::changesNothing, {}};
}

QCoro::Task<> EventSheetModel::submitForReview() {
    // stateAction() gives submitForReview only when m_existing is set, which sendSubmission()
    // relies on when it takes the event's id from there.
    if (stateAction() != StateAction::submitForReview || m_isWorking) co_return;
    QPointer self(this);
    setWorking(true);
    setStatus(std::nullopt);
    const ASCCredentials credentials = m_credentials.credentials();
    const EventWrites::Named named = submissionWrite();
    // Written by the lambda through a reference. This frame is suspended while readFirst() runs
    // the lambda, so the variable is still there.
    bool answered = false;
    if (unsettled().contains(named.key)) {
        // An earlier submission wasn't confirmed: the event's state is read first.
        const std::function<QCoro::Task<>()> send = [this, credentials, &answered]() -> QCoro::Task<> {
            answered = co_await sendSubmission(credentials);
        };
        const std::function<bool()> shown = alive(credentials);
        const auto held = co_await readFirst(
            submissionReader(EventWrites::notSentText(QStringLiteral("the event was submitted already")), credentials), send, named, shown);
        if (!self) co_return;
        // Found submitted already: `answered` stays false, so the sheet remains open with the line
        // that says so instead of closing as after a fresh submission.
        if (held == EventWrites::Held::made) unsettled().remove(named.key);
    } else {
        answered = co_await sendSubmission(credentials);
        if (!self) co_return;
    }
    if (!answered) {
        setWorking(false);
        co_return;
    }
    setStatus(QStringLiteral("Submitted for review."));
    // Leaves the success line readable for a moment. The sheet still counts as working during the
    // delay, so no second press can start.
    co_await QCoro::sleepFor(std::chrono::milliseconds(finishDelayMs));
    if (!self) co_return;
    setWorking(false);
    // Emitted last, with no member used after it, since a listener may close the sheet in
    // response.
    Q_EMIT finished();
}

// True only when the request itself was answered. A refusal, an unknown outcome and replaced
// credentials give false, even if the reads later find the event submitted; the caller then keeps
// the sheet open with the line those left.
QCoro::Task<bool> EventSheetModel::sendSubmission(ASCCredentials credentials) {
    QPointer self(this);
    const EventWrites::Named named = submissionWrite();
    EventWrites::Unsettled &store = unsettled();
    // The same rule as in submissionReader(): a state other than DRAFT means that the submission
    // took effect.
    const UnansweredWrite::Read watchRead = eventWatchRead(m_existing->id, credentials, [](const ASCEvent &held) {
        return held.eventState != QStringLiteral("DRAFT");
    });
    setStatus(UnansweredWrite::waitingText(QStringLiteral("Submitting the event for review")));
    std::optional<ASCError> unanswered;
    try {
        // Every step of it that writes is recorded under its name before its request leaves.
        co_await m_service->submitEventForReview(named.claim(), m_appID, m_existing->id, credentials);
    } catch (const ASCError &error) {
        if (!self) {
            EventWrites::handOver(store, named, error, watchRead);
            co_return false;
        }
        if (!error.outcomeUnknown()) {
            setStatus(QStringLiteral("Submit failed: ") + error.description());
            co_return false;
        }
        store.add(named, error);
        unanswered = error;
    }
    // The request may have succeeded after the sheet closed; the caller has nothing left to show,
    // so this counts as false.
    if (!self) co_return false;
    if (!unanswered) co_return true;
    if (credentials.lease.isRevoked()) {
        EventWrites::handOver(store, named, std::nullopt, watchRead);
        co_return false;
    }
    // The state read back decides whether "Submit for review" is still offered.
    const QString lead = EventWrites::mayHaveText(QStringLiteral("The event may have been submitted for review"),
                                                  UnansweredWrite::noAnswerText(*unanswered));
    setStatus(lead);
    // Named: a temporary inside a co_await expression is destroyed twice.
    const EventWrites::Watched watched{this, watchRead};
    // The verdict isn't used here: the status line already tells it, and readBackEvent() has
    // updated m_existing, from which stateAction() decides what to offer.
    co_await EventWrites::settle(submissionReader(lead, credentials), *unanswered, sayer(), alive(credentials), store, named, watched);
    co_return false;
}

// Makes the read that judges a submission by the event's state. Since it goes through
// readBackEvent(), it also renews m_existing and emits stateChanged() when the state moved.
EventWrites::Reader EventSheetModel::submissionReader(QString lead, ASCCredentials credentials) {
    return [this, lead, credentials](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
        QPointer self(this);
        const auto held = co_await readBackEvent(lead, credentials);
        if (!self || !held) co_return EventWrites::ReadBack{};
        // A draft wasn't submitted (it can be again); any other state is one the submission moved it to.
        if (held->eventState == QStringLiteral("DRAFT"))
            co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                            EventWrites::readBackText(QStringLiteral("The event wasn't submitted for review"), false,
                                                                      UnansweredWrite::afterReadsText(QStringLiteral("it is still a draft")), noAnswer) +
                                                QStringLiteral(" You can submit it again."),
                                            QStringLiteral("The event isn't submitted for review yet"), QStringLiteral("it is still a draft")};
        co_return EventWrites::ReadBack{EventWrites::Held::made,
                                        EventWrites::readBackText(QStringLiteral("The event was submitted for review"), true,
                                                                  QStringLiteral("its state is now ") + stateLabel(held->eventState), noAnswer)};
    };
}

std::optional<QUrl> EventSheetModel::eventWebURL() const {
    // Both ids go into the path; without either of them the address would lead to another page, so
    // none is given.
    if (!m_eventID || m_appID.isEmpty()) return std::nullopt;
    QUrl url = m_hosts.connect;
    url.setPath(QStringLiteral("/apps/") + m_appID + QStringLiteral("/distribution/events/") + *m_eventID);
    // Only https is handed out, so a host set up with another scheme yields no link.
    if (!url.isValid() || url.scheme() != QStringLiteral("https")) return std::nullopt;
    return url;
}

// ---- Localizations ------------------------------------------------------------------------

QCoro::Task<> EventSheetModel::loadLocalizations() {
    // Needed because the wait can outlast the sheet. In the condition below the await is evaluated
    // first, so the pointer is tested after the wait and not before it.
    QPointer self(this);
    if (co_await fetchLocalizations(QStringLiteral("Couldn't load localizations: ")) && self) findLocaleWrites();
}

// Reloads after a write. The optional lead is put before a failure, so that the news of the write
// isn't lost when only the reload goes wrong.
QCoro::Task<> EventSheetModel::refreshLocalizations(std::optional<QString> lead) {
    QPointer self(this);
    if (co_await fetchLocalizations(QStringLiteral("Couldn't refresh localizations: "), std::move(lead)) && self) findLocaleWrites();
}

// Compares the remembered locale and localization writes with the list just loaded and reports
// those it proves. It is called only after a read that was published, because an old or empty list
// would make a delete look done.
void EventSheetModel::findLocaleWrites() {
    if (!m_eventID) return;
    const QString item = QStringLiteral("event:") + *m_eventID;
    const QString account = unsettled().keys.account();
    const auto &listed = m_localizations;
    sayFound(EventWrites::foundByRead(account, [&](const QString &key, const QJsonObject &detail) -> std::optional<bool> {
        // The store is shared by the account's events. A locale such as “ja” in this event's list
        // says nothing about adding it to another event.
        if (UnansweredWrite::Writes::instance().watchOf(account, key).item != item) return std::nullopt;
        const QString locale = detail.value(QStringLiteral("locale")).toString();
        const QString localization = detail.value(QStringLiteral("localization")).toString();
        if (key.startsWith(QStringLiteral("locale:")) && !locale.isEmpty())
            return std::any_of(listed.cbegin(), listed.cend(), [&](const ASCEventLocalization &l) { return l.locale == locale; });
        // A delete is proved by absence, so the test is the reverse of the one for an added
        // locale.
        if (key.startsWith(QStringLiteral("delete-localization:")) && !localization.isEmpty())
            return std::none_of(listed.cbegin(), listed.cend(), [&](const ASCEventLocalization &l) { return l.id == localization; });
        const QJsonArray sent = detail.value(QStringLiteral("sent")).toArray();
        // The three texts are name, short and long description, in the order in which
        // saveLocalization() puts them. A record without exactly three gives no verdict.
        if (key.startsWith(QStringLiteral("localization:")) && sent.size() == 3) {
            const auto held = std::find_if(listed.cbegin(), listed.cend(), [&](const ASCEventLocalization &l) { return l.id == localization; });
            return held != listed.cend() && heldTexts(*held, sent[0].toString(), sent[1].toString(), sent[2].toString()).isEmpty();
        }
        return std::nullopt;
    }));
}

// Loads the list and publishes it, returning true only if this call's list is the one now shown.
// Callers that judge a write by the list must stop on false, as m_localizations is then not their
// read.
QCoro::Task<bool> EventSheetModel::fetchLocalizations(QString failurePrefix, std::optional<QString> lead) {
    if (!m_eventID) co_return false;
    QPointer self(this);
    // Each call takes the next number, and an answer counts only while its number is the latest.
    // If read 1 answers after read 2 has started, it is dropped, so an older list can't replace a
    // newer one.
    const int generation = ++m_refreshGeneration;
    try {
        auto list = co_await m_service->fetchEventLocalizations(*m_eventID, m_credentials.credentials());
        if (!self || generation != m_refreshGeneration) co_return false;
        m_localizations = std::move(list);
        Q_EMIT localizationsChanged();
        co_return true;
    } catch (const ASCError &error) {
        // An overtaken read keeps its error to itself; the newer one decides what the status says.
        if (!self || generation != m_refreshGeneration) co_return false;
        // With a lead the failure goes on a second line below it, otherwise it stands alone.
        setStatus(lead ? *lead + u'\n' + failurePrefix + error.description() : failurePrefix + error.description());
    }
    co_return false;
}

// Falls back to the id when the list doesn't hold it, so a text made from it still names
// something.
QString EventSheetModel::localeOf(const QString &localizationID) const {
    for (const auto &localization : m_localizations)
        if (localization.id == localizationID) return localization.locale;
    return localizationID;
}

// The key joins event and locale, so adding “ja” and adding “ko” are separate writes that can be
// unconfirmed at the same time. The locale is kept as well, for findLocaleWrites() to look up.
EventWrites::Named EventSheetModel::localeWrite(const QString &code) const {
    const QString id = m_eventID.value_or(QString());
    return {QStringLiteral("locale:") + id + u':' + code,
            QStringLiteral("event:") + id,
            QStringLiteral("add the locale ") + code + QStringLiteral(" to ") + eventText(),
            localeText(code),
            m_appID,
            EventWrites::Repeat::changesNothing,   // an event holds one localization per locale
            {{QStringLiteral("locale"), code}}};
}

// One method for two writes: with texts it names a save, without them a delete. The keys start
// differently, so an unconfirmed save doesn't stand in the way of a delete of the same
// localization. The texts are kept only for a save, to be compared later.
EventWrites::Named EventSheetModel::localizationWrite(const QString &localizationID, std::optional<QStringList> texts) const {
    const QString id = m_eventID.value_or(QString());
    const QString locale = localeText(localeOf(localizationID));
    QJsonObject extra{{QStringLiteral("localization"), localizationID}, {QStringLiteral("locale"), localeOf(localizationID)}};
    if (texts) extra.insert(QStringLiteral("sent"), QJsonArray::fromStringList(*texts));
    if (!texts)
        return {QStringLiteral("delete-localization:") + localizationID, QStringLiteral("event:") + id, QStringLiteral("delete ") + locale,
                QStringLiteral("the delete of ") + locale, m_appID, EventWrites::Repeat::findsItGone, extra};
    return {QStringLiteral("localization:") + localizationID, QStringLiteral("event:") + id, QStringLiteral("save your texts for ") + locale,
            QStringLiteral("your texts for ") + locale, m_appID, EventWrites::Repeat::changesNothing, extra};
}

// Adds a locale with empty texts. What is particular to this write, namely how to send it, how to
// read it back and how the watch judges it, is put together here and given to writeSettling(),
// which runs the rest. The result isn't needed, because the list and the status line show it.
QCoro::Task<> EventSheetModel::createLocale(QString code) {
    // Without an event there is nothing to add to, and a second press during the first is ignored.
    if (code.isEmpty() || !m_eventID || m_creatingLocale) co_return;
    QPointer self(this);
    m_creatingLocale = true;
    Q_EMIT creatingLocaleChanged();
    setStatus(std::nullopt);
    // A function that makes the reader from its lead, because the lead isn't known yet: reading
    // before a send and reading after an unanswered one use different lines.
    const auto reader = [this, code](QString lead) -> EventWrites::Reader {
        return [this, code, lead](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
            QPointer self(this);
            if (!co_await fetchLocalizations(QStringLiteral("Couldn't refresh localizations: "), lead) || !self) co_return EventWrites::ReadBack{};
            // The list read back says whether the locale was added.
            const bool listed = std::any_of(m_localizations.cbegin(), m_localizations.cend(),
                                            [&code](const ASCEventLocalization &localization) { return localization.locale == code; });
            if (listed)
                co_return EventWrites::ReadBack{EventWrites::Held::made,
                                                EventWrites::listedText(QStringLiteral("The locale"), QStringLiteral("added"), true, true, noAnswer)};
            co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                            EventWrites::listedText(QStringLiteral("The locale"), QStringLiteral("added"), false, false, noAnswer),
                                            QStringLiteral("The locale isn't there yet"), QStringLiteral("it isn't listed yet")};
        };
    };
    // Sent with the credentials in force at that moment. The members are read when the request
    // starts, while the sheet is still there.
    const Write write = [this, code](ASCService &service, WriteClaim claim) -> QCoro::Task<> {
        co_await service.createEventLocalization(std::move(claim), *m_eventID, code, QString(), QString(), QString(), m_credentials.credentials());
    };
    // The watch reads the event's locales with a service of its own: the sheet may be closed by then.
    const EventWrites::Watched watched{nullptr, localizationsWatchRead([code](const QList<ASCEventLocalization> &held) {
                                           return std::any_of(held.cbegin(), held.cend(), [&code](const ASCEventLocalization &l) { return l.locale == code; });
                                       })};
    co_await writeSettling(localeWrite(code), write, QStringLiteral("Adding the locale"), QStringLiteral("Couldn't create locale: "),
                           QStringLiteral("The locale may have been added"), EventWrites::notSentText(QStringLiteral("the locale was added already")),
                           reader, watched);
    // The flag belongs to the sheet, so it is cleared only if the sheet is still there.
    if (!self) co_return;
    m_creatingLocale = false;
    Q_EMIT creatingLocaleChanged();
}

// Saves the texts of one localization and returns true only when the save is known to be made. If
// it is known not to be, a note is kept for the card saying what is held instead; an open outcome
// leaves no note.
QCoro::Task<bool> EventSheetModel::saveLocalization(QString localizationID, QString name, QString shortDescription,
                                                    QString longDescription) {
    QPointer self(this);
    // Sent again: whatever the last save left unsaved is this save's to say.
    if (m_notSaved.remove(localizationID) > 0) Q_EMIT notSavedChanged();
    const auto reader = [this, localizationID, name, shortDescription, longDescription](QString lead) -> EventWrites::Reader {
        return [this, localizationID, name, shortDescription, longDescription, lead](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
            QPointer self(this);
            if (!co_await fetchLocalizations(QStringLiteral("Couldn't refresh localizations: "), lead) || !self) co_return EventWrites::ReadBack{};
            const auto held = std::find_if(m_localizations.cbegin(), m_localizations.cend(),
                                           [&](const ASCEventLocalization &l) { return l.id == localizationID; });
            // A localization that is gone can't hold the texts, so the save counts as not made.
            if (held == m_localizations.cend())
                co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                                EventWrites::listedText(QStringLiteral("The localization"), QStringLiteral("saved"), false, false, noAnswer),
                                                QStringLiteral("The localization isn't saved yet"), QStringLiteral("it isn't listed")};
            // An answerless save is judged by content: an empty difference proves it, and
            // otherwise the difference itself becomes the explanation.
            const QString differs = heldTexts(*held, name, shortDescription, longDescription);
            if (differs.isEmpty())
                co_return EventWrites::ReadBack{EventWrites::Held::made, EventWrites::readBackText(QStringLiteral("The localization was saved"), true,
                                                                                                  QStringLiteral("it holds what you sent"), noAnswer)};
            co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                            EventWrites::readBackText(QStringLiteral("The localization wasn't saved"), false,
                                                                      UnansweredWrite::afterReadsText(QStringLiteral("it holds ") + differs), noAnswer) +
                                                QStringLiteral(" Your texts stay in the form to save again."),
                                            QStringLiteral("The localization isn't saved yet"), QStringLiteral("it holds ") + differs};
        };
    };
    const Write write = [this, localizationID, name, shortDescription, longDescription](ASCService &service, WriteClaim claim) -> QCoro::Task<> {
        co_await service.updateEventLocalization(std::move(claim), localizationID, name, shortDescription, longDescription, m_credentials.credentials());
    };
    // Named: a temporary inside a co_await expression is destroyed twice.
    const EventWrites::Watched watched{nullptr,
                                       localizationsWatchRead([localizationID, name, shortDescription, longDescription](const QList<ASCEventLocalization> &held) {
                                           const auto it = std::find_if(held.cbegin(), held.cend(), [&](const ASCEventLocalization &l) { return l.id == localizationID; });
                                           return it != held.cend() && heldTexts(*it, name, shortDescription, longDescription).isEmpty();
                                       })};
    // Their order is the one findLocaleWrites() reads back by position, so the two have to change
    // together.
    const QStringList texts{name, shortDescription, longDescription};
    const auto saved = co_await writeSettling(localizationWrite(localizationID, texts), write, QStringLiteral("Saving the localization"),
                                              QStringLiteral("Couldn't save localization: "), QStringLiteral("The localization may have been saved"),
                                              EventWrites::notSentText(QStringLiteral("the localization holds your texts already")), reader, watched);
    // An open outcome is an empty optional and becomes false here, as the caller may act only on a
    // save that is certain.
    if (!self) co_return saved.value_or(false);
    // Compares with false itself: an empty optional isn't equal to it, so an undecided save isn't
    // called unsaved.
    if (saved == false) {
        // Read back (or refused) unsaved: the card keeps its texts and says what App Store Connect holds.
        for (const auto &held : std::as_const(m_localizations)) {
            if (held.id != localizationID) continue;
            const QString differs = heldTexts(held, name, shortDescription, longDescription);
            // The list already holds these texts, so a note that it holds something else would be
            // untrue.
            if (differs.isEmpty()) break;
            m_notSaved.insert(localizationID, QStringLiteral("Not saved: App Store Connect holds ") + differs + u'.');
            Q_EMIT notSavedChanged();
        }
    }
    co_return saved.value_or(false);
}

// Nothing is returned when the last save of this localization left no note, or when leaving the
// tab or saving again has removed it.
std::optional<QString> EventSheetModel::notSavedNote(const QString &localizationID) const {
    const auto it = m_notSaved.constFind(localizationID);
    if (it == m_notSaved.constEnd()) return std::nullopt;
    return *it;
}

// Deletes one localization through the same steps as adding and saving. Here absence from the list
// is success, both in the reader and in the watch's test. False covers a refusal, a delete found
// not made and an open outcome alike.
QCoro::Task<bool> EventSheetModel::deleteLocalization(QString localizationID) {
    const auto reader = [this, localizationID](QString lead) -> EventWrites::Reader {
        return [this, localizationID, lead](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
            QPointer self(this);
            if (!co_await fetchLocalizations(QStringLiteral("Couldn't refresh localizations: "), lead) || !self) co_return EventWrites::ReadBack{};
            const bool listed = std::any_of(m_localizations.cbegin(), m_localizations.cend(),
                                            [&](const ASCEventLocalization &l) { return l.id == localizationID; });
            // This reads the list that fetchLocalizations() has just replaced, so a localization
            // missing from it is gone from the event.
            if (!listed)
                co_return EventWrites::ReadBack{EventWrites::Held::made,
                                                EventWrites::listedText(QStringLiteral("The localization"), QStringLiteral("deleted"), true, false, noAnswer)};
            co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                            EventWrites::listedText(QStringLiteral("The localization"), QStringLiteral("deleted"), false, true, noAnswer),
                                            QStringLiteral("The localization isn't deleted yet"), QStringLiteral("it is still listed")};
        };
    };
    const Write write = [this, localizationID](ASCService &service, WriteClaim claim) -> QCoro::Task<> {
        co_await service.deleteEventLocalization(std::move(claim), localizationID, m_credentials.credentials());
    };
    // Named: a temporary inside a co_await expression is destroyed twice.
    const EventWrites::Watched watched{nullptr, localizationsWatchRead([localizationID](const QList<ASCEventLocalization> &held) {
                                           return std::none_of(held.cbegin(), held.cend(), [&](const ASCEventLocalization &l) { return l.id == localizationID; });
                                       })};
    const auto deleted = co_await writeSettling(localizationWrite(localizationID, std::nullopt), write, QStringLiteral("Deleting the localization"),
                                                QStringLiteral("Couldn't delete localization: "), QStringLiteral("The localization may have been deleted"),
                                                EventWrites::notSentText(QStringLiteral("the localization was deleted already")), reader, watched);
    co_return deleted.value_or(false);
}

// The watch's read for the locale and localization writes; `made` holds the test for the
// particular write. Event id and credentials are captured when the button is pressed, so a later
// change of account doesn't redirect the read. A failed request gives unread, leaving the question
// open.
UnansweredWrite::Read EventSheetModel::localizationsWatchRead(std::function<bool(const QList<ASCEventLocalization> &)> made) const {
    return [service = std::make_shared<ASCService>(m_service->baseUrl()), eventID = m_eventID.value_or(QString()), made,
            credentials = m_credentials.credentials()]() -> QCoro::Task<EventWrites::Held> {
        try {
            const auto held = co_await service->fetchEventLocalizations(eventID, credentials);
            co_return made(held) ? EventWrites::Held::made : EventWrites::Held::notMade;
        } catch (const ASCError &) {
        }
        co_return EventWrites::Held::unread;
    };
}

// The common way in for the localization writes. True means made, false means refused or found not
// made, and an empty optional means that the outcome is unknown or nothing was sent. It decides
// between sending directly and reading first; sendSettling() does the sending in both cases.
QCoro::Task<std::optional<bool>> EventSheetModel::writeSettling(EventWrites::Named named, Write write, QString waiting,
                                                                QString failurePrefix, QString change, QString notSent,
                                                                std::function<EventWrites::Reader(QString lead)> reader,
                                                                EventWrites::Watched watched) {
    QPointer self(this);
    // The line says this write from now on: what an earlier one said is no longer so.
    setStatus(std::nullopt);
    // No doubt about an earlier write of this name, so a read beforehand would only cost time.
    if (!unsettled().contains(named.key)) co_return co_await sendSettling(named, write, waiting, failurePrefix, change, reader, watched);
    // An earlier one wasn't confirmed: what App Store Connect holds is read first.
    std::optional<bool> sent;
    // Carries the inner result out through a reference to `sent`, which lives in this suspended
    // frame. If the send isn't run, `sent` stays empty.
    const std::function<QCoro::Task<>()> send = [this, &sent, named, write, waiting, failurePrefix, change, reader, watched]() -> QCoro::Task<> {
        sent = co_await sendSettling(named, write, waiting, failurePrefix, change, reader, watched);
    };
    const std::function<bool()> shown = alive(m_credentials.credentials());
    const auto held = co_await readFirst(reader(notSent), send, named, shown);
    if (!self) co_return std::nullopt;
    // The earlier write is confirmed by the read, so this press succeeds without a request and the
    // record is dropped.
    if (held == EventWrites::Held::made) {
        unsettled().remove(named.key);
        co_return true;
    }
    // If a send took place, its own result counts; a read that failed must not be reported as a
    // definite no.
    co_return held == EventWrites::Held::unread ? std::nullopt : sent;
}

// Sends one localization write and sees it through. An answered write reloads the list; an
// unanswered one is stored and read back with the reader made for it. Callers pass `watched`
// without a screen, which is filled in only after the sheet is known to be still there.
QCoro::Task<std::optional<bool>> EventSheetModel::sendSettling(EventWrites::Named named, Write write, QString waiting,
                                                               QString failurePrefix, QString change,
                                                               std::function<EventWrites::Reader(QString lead)> reader,
                                                               EventWrites::Watched watched) {
    QPointer self(this);
    const ASCCredentials credentials = m_credentials.credentials();
    // Taken before the wait, so that a write is filed under the account it was sent with, even if
    // the sheet closes or the account changes meanwhile.
    EventWrites::Unsettled &store = unsettled();
    setStatus(UnansweredWrite::waitingText(waiting));
    std::optional<ASCError> unanswered;
    try {
        // Recorded by the client under its name before the request leaves.
        co_await write(*m_service, named.claim());
    } catch (const ASCError &error) {
        // The sheet went while it was out: the client took its answer, and one not proving it is read by the watch.
        if (!self) {
            EventWrites::handOver(store, named, error, watched.read);
            co_return std::nullopt;
        }
        // A definite refusal: nothing is stored and the caller may say that the change wasn't
        // made.
        if (!error.outcomeUnknown()) {
            setStatus(failurePrefix + error.description());
            co_return false;
        }
        // Kept before anything else: the account may change while it is read back.
        store.add(named, error);
        unanswered = error;
    }
    // The sheet closed while the request was out. An answered write is still reported as true,
    // though nothing is reloaded or shown.
    if (!self) co_return unanswered ? std::optional<bool>() : std::optional(true);
    if (!unanswered) {
        setStatus(std::nullopt);
        // The write was answered, so the result stays true even when this reload fails; the
        // failure then appears in the status line.
        co_await refreshLocalizations();
        co_return true;
    }
    if (credentials.lease.isRevoked()) {
        // Nothing shows it any more: the watch reads it with its own read, and the next press reads first.
        EventWrites::handOver(store, named, std::nullopt, watched.read);
        co_return std::nullopt;
    }
    const QString lead = EventWrites::mayHaveText(change, UnansweredWrite::noAnswerText(*unanswered));
    setStatus(lead);
    // The list read back says which way it went; while it doesn't show it, it is read again.
    watched.screen = this;
    // Works on the reader's verdict: made ends the reads, while a list that doesn't show the
    // change yet can be read again.
    const auto held = co_await EventWrites::settle(reader(lead), *unanswered, sayer(), alive(credentials), store, named, watched);
    if (!self) co_return std::nullopt;
    if (held == EventWrites::Held::made) co_return true;
    // Only a read that saw the list may say false. Whatever else settle() returns leaves the
    // outcome open.
    co_return held == EventWrites::Held::notMade ? std::optional(false) : std::nullopt;
}

// ---- Schedule ---------------------------------------------------------------------------------

EventSchedule::Draft EventSheetModel::scheduleDraft() const {
    // Built from the last known schedules on each call, so it doesn't contain edits made in the
    // tab. With no readable schedule the clock supplies the starting dates.
    return EventSchedule::Draft::fromExisting(m_schedules, m_clock.now());
}

// Keeps the complete entries, because a schedule can be recognised only by comparing it whole. The
// key doesn't depend on them: another schedule for the same event replaces the earlier wish
// instead of standing beside it.
EventWrites::Named EventSheetModel::scheduleWrite(const QList<ASC::EventTerritorySchedule> &entries) const {
    const QString id = m_eventID.value_or(QString());
    return {QStringLiteral("schedule:") + id, QStringLiteral("event:") + id, QStringLiteral("save the schedule of ") + eventText(),
            QStringLiteral("your schedule of ") + eventText(), m_appID, EventWrites::Repeat::changesNothing,
            {{QStringLiteral("sent"), schedulesJson(entries)}}};
}

// Checks the draft, turns it into entries and sends them, reading first if an earlier save was
// never confirmed. True means that the event is known to hold these entries.
QCoro::Task<bool> EventSheetModel::saveSchedule(EventSchedule::Draft draft) {
    // An empty selection would make an empty list of entries, so it isn't sent.
    if (!m_eventID || m_savingSchedule || draft.selected.isEmpty()) co_return false;
    // Checked here so that the user gets a clear line without a request going out and without the
    // saving flag being set.
    if (!draft.datesInOrder()) {
        setStatus(QStringLiteral("Save failed: ") + EventSchedule::datesOutOfOrderText());
        co_return false;
    }
    QPointer self(this);
    m_savingSchedule = true;
    Q_EMIT savingScheduleChanged();
    setStatus(std::nullopt);
    // Made once and then used for the request, the record and the comparison, so the three can't
    // drift apart.
    const auto entries = draft.entries();
    const ASCCredentials credentials = m_credentials.credentials();
    const EventWrites::Named named = scheduleWrite(entries);
    bool saved = false;
    if (unsettled().contains(named.key)) {
        // An earlier save wasn't confirmed: the event's schedules are read first.
        const std::function<QCoro::Task<>()> send = [this, entries, credentials, &saved]() -> QCoro::Task<> {
            saved = co_await sendSchedule(entries, credentials);
        };
        const std::function<bool()> shown = alive(credentials);
        const auto held = co_await readFirst(
            scheduleReader(entries, EventWrites::notSentText(QStringLiteral("the event holds this schedule already")), credentials), send, named,
            shown);
        if (!self) co_return false;
        // The event holds this schedule from the earlier attempt. The reader has already put it
        // into m_schedules, so nothing more needs copying.
        if (held == EventWrites::Held::made) {
            unsettled().remove(named.key);
            saved = true;
        }
    } else {
        saved = co_await sendSchedule(entries, credentials);
        if (!self) co_return false;
    }
    m_savingSchedule = false;
    Q_EMIT savingScheduleChanged();
    co_return saved;
}

// Sends the entries and follows them to an outcome in the same way as sendIdentity(). The watch's
// read is prepared first, as it must be at hand if the sheet closes during the request.
QCoro::Task<bool> EventSheetModel::sendSchedule(QList<ASC::EventTerritorySchedule> entries, ASCCredentials credentials) {
    QPointer self(this);
    const EventWrites::Named named = scheduleWrite(entries);
    EventWrites::Unsettled &store = unsettled();
    const UnansweredWrite::Read watchRead = eventWatchRead(*m_eventID, credentials, [entries](const ASCEvent &held) {
        return sameSchedules(held.territorySchedules, entries);
    });
    setStatus(UnansweredWrite::waitingText(QStringLiteral("Saving the schedule")));
    std::optional<ASCError> unanswered;
    try {
        co_await m_service->updateEventSchedules(named.claim(), *m_eventID, entries, credentials);
    } catch (const ASCError &error) {
        if (!self) {
            EventWrites::handOver(store, named, error, watchRead);
            co_return false;
        }
        if (!error.outcomeUnknown()) {
            setStatus(QStringLiteral("Save failed: ") + error.description());
            co_return false;
        }
        store.add(named, error);
        unanswered = error;
    }
    if (!self) co_return false;
    if (!unanswered) {
        // The answer confirms the save, so the entries sent become the known schedules without
        // another read; a Schedule tab opened later starts from them.
        m_schedules = entries;
        setStatus(QStringLiteral("Schedule saved for ") + EventSchedule::territoryCount(entries.size()) + QLatin1Char('.'));
        co_return true;
    }
    // The record stays in the store of the old account, and the watch goes on with the old
    // credentials' read. This sheet has no further say in it.
    if (credentials.lease.isRevoked()) {
        EventWrites::handOver(store, named, std::nullopt, watchRead);
        co_return false;
    }
    const QString lead = EventWrites::mayHaveText(QStringLiteral("The schedule may have been saved"), UnansweredWrite::noAnswerText(*unanswered));
    setStatus(lead);
    // Named: a temporary inside a co_await expression is destroyed twice.
    const EventWrites::Watched watched{this, watchRead};
    const auto held = co_await EventWrites::settle(scheduleReader(entries, lead, credentials), *unanswered, sayer(), alive(credentials), store,
                                                   named, watched);
    // The pointer is tested first, since the reads can end because the sheet was closed.
    co_return self && held == EventWrites::Held::made;
}

// Makes the read that compares the event's schedules with those sent. Unlike the other readers of
// the event it also updates m_schedules, even when the save wasn't made.
EventWrites::Reader EventSheetModel::scheduleReader(QList<ASC::EventTerritorySchedule> sent, QString lead, ASCCredentials credentials) {
    return [this, sent, lead, credentials](QString noAnswer) -> QCoro::Task<EventWrites::ReadBack> {
        QPointer self(this);
        const auto held = co_await readBackEvent(lead, credentials);
        if (!self || !held) co_return EventWrites::ReadBack{};
        // The schedule tab built next starts from what App Store Connect holds, saved or not; the one shown keeps its draft.
        m_schedules = held->territorySchedules;
        if (sameSchedules(m_schedules, sent))
            co_return EventWrites::ReadBack{EventWrites::Held::made, EventWrites::readBackText(QStringLiteral("The schedule was saved"), true,
                                                                                              QStringLiteral("it holds what you sent"), noAnswer)};
        // Counts territories, not entries, because one entry can name several: entries with 3 and
        // 1 territories are reported as 4. A territory named in two entries counts twice.
        const qsizetype count = std::accumulate(m_schedules.cbegin(), m_schedules.cend(), qsizetype(0),
                                                [](qsizetype sum, const ASC::EventTerritorySchedule &s) { return sum + s.territories.size(); });
        // Zero gets words of its own, as “a schedule for 0 territories” would hide that the event
        // has none.
        const QString evidence = count == 0 ? QStringLiteral("the event has no schedule")
                                            : QStringLiteral("it holds a schedule for ") + EventSchedule::territoryCount(count);
        co_return EventWrites::ReadBack{EventWrites::Held::notMade,
                                        EventWrites::readBackText(QStringLiteral("The schedule wasn't saved"), false,
                                                                  UnansweredWrite::afterReadsText(evidence), noAnswer) +
                                            QStringLiteral(" Yours stays in the Schedule tab to save again."),
                                        QStringLiteral("The schedule isn't saved yet"), evidence};
    };
}
