#pragma once

#include "connect/ASCService.h"
#include "events/EventSchedule.h"
#include "events/EventWrites.h"
#include "events/EventVocabulary.h"
#include "platform/Clock.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CredentialsStore;

// The addresses of the App Store Connect web site and of the public App
// Store pages that the events and custom product pages screens link to.
struct WebHosts {
    QUrl connect = QUrl(QStringLiteral("https://appstoreconnect.apple.com"));
    QUrl store = QUrl(QStringLiteral("https://apps.apple.com"));
};

// The state of the event sheet, shared by its four tabs: the event's identity
// (its choices and texts), its identifier once known, its localizations and
// territory schedules, the tab shown, one status line and the working flags;
// and every write of the sheet: creating or updating the identity, submitting
// a draft for review, adding, saving and deleting localizations, and saving
// the schedule. Main thread only; nothing throws, failures end in status().
// Credentials are read from the store at the moment of each request.
//
// `existing` decides how the sheet presents itself (title, state, footer
// action); `eventID` what may be done (usable tabs, create or update).
//
// Every write is named before it is sent (EventWrites::Named: its item, the
// event and the app, as the quit box, the question and every screen's line
// say it) and told to the client, which records it before the request
// leaves; while it waits for its answer the status says so
// (UnansweredWrite::waitingText). One whose answer didn't prove it (none
// came, or a 5xx or 408 did) may have been made: the status says so ("Your
// event may have been created: App Store Connect answered HTTP 502 (Bad
// Gateway).") in place of a failure, nothing is sent again by itself, and
// what the write touched is read again: the localizations, the images, or
// the app's events (eventsMayHaveChanged() tells the list behind the sheet
// to read them too). A read that doesn't find the write made says it "isn't
// there yet" and reads again a few times (EventWrites::settle), the sheet
// staying busy meanwhile; what is read then decides the status: the write
// was made ("The localization was saved: App Store Connect didn't answer,
// but it holds what you sent.") or, once the reads ran out, App Store Connect
// doesn't show it yet and the watch reads on. What wasn't saved stays where
// it can be sent again: the form keeps the identity as typed, a
// localization's card its texts (notSavedNote says they are unsaved), the
// schedule tab its draft. Such a write is unsettled (EventWrites::Unsettled,
// the account's for every screen and sheet, from the moment its request
// left): the next press of it reads first and, asked, sends only when the
// read shows it still missing or can't tell (made since, it is shown as made
// and nothing is sent). A sheet closed while a write is out leaves it to the
// client, which still takes its answer; one that doesn't prove it is handed
// to the watch (EventWrites::handOver), and a sheet opened later says where
// each write to its event stands. After an unanswered identity update,
// submission or schedule save the sheet's event is found in the events by
// its id: the sheet shows its state as read (a submitted event no longer
// offers submitting). After an unanswered create, an event of the name sent
// that the list didn't hold when the sheet opened (setListedEventIDs) is
// taken as the one created, as an answered create would be: the sheet goes
// on with it and the next save updates it instead of creating a second.
class EventSheetModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventSheetModel)
public:
    using ASCEvent = ASCService::ASCEvent;
    using ASCEventLocalization = ASCService::ASCEventLocalization;
    using Tab = EventVocabulary::Tab;

    enum class StateAction { none, submitForReview, archive };

    // The primary locales a new event offers.
    static const QStringList &primaryLocaleChoices();
    // The locales the add-locale sheet offers.
    static const QStringList &localeChoices();
    // Text limits in user-perceived characters: name, short and long description.
    static constexpr int nameLimit = 30, shortLimit = 50, longLimit = 120;
    // How long "Submitted for review." shows before the sheet finishes.
    static constexpr int finishDelayMs = 800;

    EventSheetModel(QString appID, QString appName, std::optional<ASCEvent> existing, CredentialsStore &credentials,
                    QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(), WebHosts hosts = {},
                    QObject *parent = nullptr);
    ~EventSheetModel() override;

    // The sheet's client, for its reads and its writes: it goes with the sheet,
    // and a write still out then is the client's to settle (its WriteClaim).
    ASCService &service() const { return *m_service; }
    CredentialsStore &credentialsStore() const { return m_credentials; }
    const Clock &clock() const { return m_clock; }
    QString appID() const { return m_appID; }
    QString appName() const { return m_appName; }
    const std::optional<ASCEvent> &existing() const { return m_existing; }
    std::optional<QString> eventID() const { return m_eventID; }

    // ---- Presentation -----------------------------------------------------
    QString title() const;                       // "New In-App Event" / "In-App Event"
    StateAction stateAction() const;             // by the existing event's state, as last read
    Tab tab() const { return m_tab; }
    bool isTabUsable(Tab tab) const { return tab == Tab::identity || m_eventID.has_value(); }
    void setTab(Tab tab);
    std::optional<QString> status() const { return m_status; }
    // The status is the line of the event's writes held (heldLine), which no press asked for just then.
    bool statusIsHeld() const { return m_status && m_status == m_heldLine; }
    void setStatus(std::optional<QString> status);
    // Whether `key` is the unsettled key of a create of an event of the app (createKey).
    static bool isCreateOf(const QString &key, const QString &appID);
    // The writes not known to be made of the account in use, shared with the
    // events screen and every sheet (EventWrites::unsettledOf); it outlives the sheet.
    EventWrites::Unsettled &unsettled() const;
    // Says a line on the sheet's status while the sheet lives.
    EventWrites::Say sayer();
    // Whether the sheet still stands for the account of `credentials`.
    std::function<bool()> alive(const ASCCredentials &credentials);
    // The events the screen listed for the app as the sheet opened; none when
    // it had no list of them.
    void setListedEventIDs(std::optional<QSet<QString>> ids) { m_listedEventIDs = std::move(ids); }
    bool isWorking() const { return m_isWorking; }
    // A press of a write not known to be made only reads yet (before it may
    // send again): its button says "Reading…" (UnansweredWrite::readingLabel).
    bool readsFirst() const { return m_readingFirst; }
    // EventWrites::readThenSend, readsFirst until `send` starts or the press is over.
    QCoro::Task<EventWrites::Held> readFirst(EventWrites::Reader read, std::function<QCoro::Task<>()> send, EventWrites::Named named,
                                             std::function<bool()> shown);
    // The event as its writes name it: "the event “Summer Cup” in Focus" (its
    // name as last saved or read), "the locale fr-FR of the event …".
    QString eventText() const;
    QString localeText(const QString &locale) const;
    // Lines of writes to the event that a read of a tab found made
    // (EventWrites::foundByRead): said while nothing else is, until the sheet closes.
    void sayFound(const QStringList &lines);

    // ---- Identity ---------------------------------------------------------
    QString referenceName, primaryLocale = QStringLiteral("en-US"), deepLink;
    EventVocabulary::Badge badge = EventVocabulary::Badge::specialEvent;
    EventVocabulary::Priority priority = EventVocabulary::Priority::normal;
    EventVocabulary::Purpose purpose = EventVocabulary::Purpose::appropriateForAll;
    EventVocabulary::PurchaseReq purchaseReq = EventVocabulary::PurchaseReq::noCost;
    // A reference name with more than spaces and tabs, and nothing running.
    bool canSaveIdentity() const;
    QString saveIdentityLabel() const;           // "Saving…", "Save identity", "Create draft event"
    // Creates the draft (then shows the Localizations tab) or updates it.
    QCoro::Task<> saveIdentity();
    // Through a review submission with the event as its item; the screen asks
    // first. Emits finished() a moment after it succeeded.
    QCoro::Task<> submitForReview();
    // The event's page on the App Store Connect web site, where it is archived
    // (the API has no archive request).
    std::optional<QUrl> eventWebURL() const;

    // ---- Localizations ----------------------------------------------------
    const QList<ASCEventLocalization> &localizations() const { return m_localizations; }
    bool isCreatingLocale() const { return m_creatingLocale; }
    // The first load of the sheet; nothing for a new event.
    QCoro::Task<> loadLocalizations();
    // A failure is said under `lead` (a write that may have been made) when there is one.
    QCoro::Task<> refreshLocalizations(std::optional<QString> lead = std::nullopt);
    // An empty localization of `code`, then a refresh. An empty code does nothing.
    QCoro::Task<> createLocale(QString code);
    // True when App Store Connect took the texts (sent as typed), or holds
    // them when read back after no answer; then a refresh.
    QCoro::Task<bool> saveLocalization(QString localizationID, QString name, QString shortDescription, QString longDescription);
    // Its last save was read back as not saved: "Not saved: App Store Connect
    // holds the name “Name One”."; none once a save of it is sent again.
    std::optional<QString> notSavedNote(const QString &localizationID) const;
    // True when it was deleted (the screen asks first); then a refresh.
    QCoro::Task<bool> deleteLocalization(QString localizationID);

    // ---- Schedule ---------------------------------------------------------
    // The schedules the event had when the sheet opened, replaced by each saved one.
    const QList<ASC::EventTerritorySchedule> &schedules() const { return m_schedules; }
    EventSchedule::Draft scheduleDraft() const;
    bool isSavingSchedule() const { return m_savingSchedule; }
    // Refuses dates out of order and an empty selection before sending.
    QCoro::Task<bool> saveSchedule(EventSchedule::Draft draft);

Q_SIGNALS:
    void tabChanged();
    void statusChanged();
    void workingChanged();
    void readingFirstChanged();
    void eventIDChanged();
    void localizationsChanged();
    void notSavedChanged();
    void creatingLocaleChanged();
    void savingScheduleChanged();
    // The sheet is done (after a successful submission).
    void finished();
    // A write App Store Connect didn't answer may have changed the app's events.
    void eventsMayHaveChanged();
    // The existing event's state (and with it stateAction()) was read again and differs.
    void stateChanged();

private:
    void setWorking(bool working);
    // The list, newest answer winning; a failure is `failurePrefix` + description,
    // said under `lead` when there is one. Whether a list was read and published.
    QCoro::Task<bool> fetchLocalizations(QString failurePrefix, std::optional<QString> lead = std::nullopt);
    // A localization write (`key`): when unsettled, read first (`reader`,
    // its failure under `notSent`) and sent only when missing; else sent
    // (sendSettling), and asks before it sends again (`attempt`: "add the locale"). True when App Store Connect took it or holds it, false
    // when it refused it or doesn't hold it, none when that isn't known.
    // A write of the sheet, sent with the sheet's service, which is told its claim just before.
    using Write = std::function<QCoro::Task<>(ASCService &, WriteClaim)>;
    // The watch's read of a localization write: the event's localizations, with a service of its own; `made` judges them.
    UnansweredWrite::Read localizationsWatchRead(std::function<bool(const QList<ASCEventLocalization> &)> made) const;
    QCoro::Task<std::optional<bool>> writeSettling(EventWrites::Named named, Write write, QString waiting, QString failurePrefix,
                                                   QString change, QString notSent, std::function<EventWrites::Reader(QString lead)> reader,
                                                   EventWrites::Watched watched);
    // The write sent, the line saying it waits (`waiting`), then the list
    // read again; a refusal is `failurePrefix` + description; unanswered, the
    // status says the `change` may have been made and it settles by `reader`
    // (not shown by the quick reads: watched as `watched` says, this sheet taking it up).
    QCoro::Task<std::optional<bool>> sendSettling(EventWrites::Named named, Write write, QString waiting, QString failurePrefix,
                                                  QString change, std::function<EventWrites::Reader(QString lead)> reader,
                                                  EventWrites::Watched watched);
    // After a write App Store Connect didn't answer: has the list read the
    // app's events again and reads them here too; none (and the failure
    // said under `lead`) when they can't be read, or once the credentials
    // the write went with are replaced.
    QCoro::Task<std::optional<QList<ASCEvent>>> readBackEvents(QString lead, ASCCredentials credentials);
    // After a write to the event App Store Connect didn't answer: the event as
    // it holds it now, which the sheet presents from then on (its state);
    // none when it can't be read or isn't listed (said under `lead`).
    QCoro::Task<std::optional<ASCEvent>> readBackEvent(QString lead, ASCCredentials credentials);
    // The identity a save sends.
    struct SentIdentity {
        QString name;
        EventVocabulary::Badge badge;
        EventVocabulary::Priority priority;
        EventVocabulary::Purpose purpose;
        EventVocabulary::PurchaseReq purchase;
        QString primaryLocale, deepLink;
        // An empty deep link isn't sent.
        std::optional<QString> link() const { return deepLink.isEmpty() ? std::nullopt : std::optional(deepLink); }
        // As kept with the write, so that a sheet opened later (or after a start) tells it from what is listed.
        QJsonObject toJson() const;
        static SentIdentity fromJson(const QJsonObject &kept);
    };
    // The unsettled key of a create of an event named `name`.
    QString createKey(const QString &name) const;
    // The create of an event as `sent` names it, or the save of the identity of the sheet's event.
    EventWrites::Named identityWrite(const SentIdentity &sent, bool creating) const;
    // The writes of the event's state, schedule and locales; what a save sends is kept with it.
    EventWrites::Named submissionWrite() const;
    EventWrites::Named scheduleWrite(const QList<ASC::EventTerritorySchedule> &entries) const;
    EventWrites::Named localeWrite(const QString &code) const;
    // `texts`: the name, short and long description a save sends (none: the delete).
    EventWrites::Named localizationWrite(const QString &localizationID, std::optional<QStringList> texts) const;
    // As the sheet opens on an event the list read: remembered writes of its identity, state or schedule that it shows made are found.
    void findEventWrites(const ASCEvent &event);
    // The locale code of a listed localization (its id when it isn't listed).
    QString localeOf(const QString &localizationID) const;
    // After the localizations were read: remembered locale adds and deletes of the event they show made are found.
    void findLocaleWrites();
    QCoro::Task<> sendIdentity(SentIdentity sent, ASCCredentials credentials);
    // Whether the event holds `sent` (failures said under `lead`).
    EventWrites::Reader identityReader(SentIdentity sent, QString lead, ASCCredentials credentials);
    // The watch's reads of a create and of an identity save: a service of their own, nothing of the sheet.
    UnansweredWrite::Read createdWatchRead(QString name, std::optional<QSet<QString>> listedBefore, ASCCredentials credentials) const;
    UnansweredWrite::Read identityWatchRead(QString eventID, SentIdentity sent, ASCCredentials credentials) const;
    // The watch's read of another write to the event: the app's events, with a service of its own; `made` judges the event.
    UnansweredWrite::Read eventWatchRead(QString eventID, ASCCredentials credentials, std::function<bool(const ASCEvent &)> made) const;

    // Whether an event named `name` that wasn't among `listedBefore` is
    // listed (its id in `found`).
    EventWrites::Reader createdReader(QString name, std::optional<QSet<QString>> listedBefore, QString lead, ASCCredentials credentials,
                                      std::shared_ptr<QString> found);
    // True when App Store Connect answered the submission.
    QCoro::Task<bool> sendSubmission(ASCCredentials credentials);
    // Whether the event is past a draft.
    EventWrites::Reader submissionReader(QString lead, ASCCredentials credentials);
    QCoro::Task<bool> sendSchedule(QList<ASC::EventTerritorySchedule> entries, ASCCredentials credentials);
    // Whether the event holds the schedules `sent`.
    EventWrites::Reader scheduleReader(QList<ASC::EventTerritorySchedule> sent, QString lead, ASCCredentials credentials);
    // The event was created as `id`, named `name`: its other tabs open, the next save updates it.
    void takeCreated(const QString &id, const QString &name, const QString &status);
    // What the status says, with nothing else to say, of the writes to the
    // event that went unanswered (its identity, submission, schedule, locales,
    // images; its delete from the list), each named as its own lines name it
    // ("App Store Connect doesn't show the locale fr-FR yet; … until 14:12.",
    // found, ran out, or kept from before the last quit): a sheet opened
    // later shows them from the start, and the line follows their watch.
    std::optional<QString> heldLine() const;
    void sayHeldWrites();
    // A write to the event the watch found made: what it changed is read anew
    // (the localizations; the event's state and schedules).
    void takeUpFound(const QString &account, const QString &key);

    QString m_appID;
    QString m_appName;
    std::optional<ASCEvent> m_existing;
    CredentialsStore &m_credentials;
    const Clock &m_clock;
    WebHosts m_hosts;
    std::unique_ptr<ASCService> m_service;
    Tab m_tab = Tab::identity;
    std::optional<QString> m_eventID;
    QString m_eventName;   // the event's name as last saved or read (eventText)
    QStringList m_foundLines;   // sayFound
    std::optional<QSet<QString>> m_listedEventIDs;
    QList<ASCEventLocalization> m_localizations;
    QHash<QString, QString> m_notSaved;   // localization id → notSavedNote
    QList<ASC::EventTerritorySchedule> m_schedules;
    std::optional<QString> m_status;
    std::optional<QString> m_heldLine;   // the line of heldLine on show, which a newer one replaces
    bool m_isWorking = false;
    bool m_readingFirst = false;
    bool m_creatingLocale = false;
    bool m_savingSchedule = false;
    int m_refreshGeneration = 0;
};
