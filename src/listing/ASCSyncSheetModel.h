#pragma once

#include "connect/ASCService.h"
#include "listing/VersionSubmission.h"
#include "platform/Clock.h"
#include "store/PersistentId.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CredentialsStore;
class ObjectStore;

// One locale of a draft as the push sheet shows and sends it: the draft's own
// texts first, then each further locale. A snapshot, never stored.
struct LocaleSyncRow {
    QUuid id = QUuid::createUuid();
    QString locale;
    QString name;
    QString subtitle;
    QString description;
    QString keywords;
    QString promotionalText;
    QString whatsNew;
};

// The state and work of the push sheet: the app and version that receive a
// draft, the app info for its names, the field groups, the row-by-row push and
// the submission of the pushed version for review. Main thread only;
// changed() follows every change of state.
//
// Choosing another app (or its placeholder) clears the version list, the
// version and the app info at once, so nothing can be pushed to the previous
// app's targets, and a version load the user has since superseded publishes
// nothing; the rows and the line of what was sent to the previous app go too,
// and a push or submission still under way for it writes none. Push and the
// submission are offered only for a version in an editable state (never one
// submitted already), the submission only for the version the last successful
// push went to, and only when App Store Connect holds every version text that
// push sent (answered, or read back after no answer). The submission itself
// goes through VersionSubmission, as Pre-flight's does.
class ASCSyncSheetModel : public QObject {
    Q_OBJECT
public:
    // "READY_FOR_SALE" → "Ready For Sale".
    static QString stateWords(const QString &state);
    static constexpr int versionLimit = 10;

    ASCSyncSheetModel(ObjectStore &store, PersistentId draft, CredentialsStore &credentials,
                      QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(),
                      QObject *parent = nullptr);
    ~ASCSyncSheetModel() override;

    ASCService &service() const { return *m_service; }
    CredentialsStore &credentialsStore() const { return m_credentials; }
    PersistentId draftID() const { return m_draft; }
    bool hasCredentials() const;

    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<QString> selectedAppID() const { return m_selectedAppID; }
    const QList<AppStoreVersionInfo> &versions() const { return m_versions; }
    std::optional<QString> selectedVersionID() const { return m_selectedVersionID; }
    std::optional<AppStoreVersionInfo> selectedVersion() const;
    std::optional<QString> appInfoID() const { return m_appInfoID; }
    bool isLoading() const { return m_loadingApps || m_loadingVersions; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    bool isSyncing() const { return m_isSyncing; }
    const QMap<QString, QString> &report() const { return m_report; }
    bool includeAppInfo() const { return m_includeAppInfo; }
    bool includeVersion() const { return m_includeVersion; }
    bool includeWhatsNew() const { return m_includeWhatsNew; }
    bool didSyncOK() const { return m_didSyncOK; }
    bool isSubmitting() const { return m_isSubmitting; }
    // Submit was pressed and what the open review submission holds is being read.
    bool isPreparing() const { return m_isPreparing; }
    // A press that only reads and may ask before it sends again a write App
    // Store Connect never confirmed (the push's create of a locale, the
    // submission): its button says "Reading…".
    bool isReadingBeforePush() const { return m_pushReads; }
    bool isReadingBeforeSubmit() const { return m_isPreparing || (m_isSubmitting && m_submission->isReading()); }

    // The selected version takes metadata changes (its state is one of
    // AppStoreVersionInfo::editableStates()).
    bool selectedVersionIsEditable() const;
    // Why a selected version is offered neither Push nor Submit ("v1.1 is
    // Waiting For Review: …"); empty when it is editable or none is selected.
    QString versionStateNote() const;
    // Complete credentials, an app, an editable version and its app info, no
    // push running, no submission read before, sent, read back or watched
    // (its writes go to the same version), and a field group that sends something.
    bool canPush() const;
    // The submission button shows: the last push was accepted at least in
    // part, App Store Connect holds every version text it sent, and the
    // selected version is the one it went to, in an editable state.
    bool canOfferSubmission() const;
    // The submission can be sent now: offered, and no push, submission or read before one runs.
    bool canSubmit() const;
    // Why an offered submission waits (a push runs); empty otherwise.
    QString submissionWait() const;
    // The confirmation's message, naming what the open review submission would
    // take along; empty when no version is selected.
    QString submissionMessage() const;

    // The rows of the draft: its own locale first, then its further locales
    // by code (plain code order, stable). Empty when the draft is gone.
    QList<LocaleSyncRow> buildRows() const;

    // Loads the apps once per sheet and account, preselects the app whose bundle
    // identifier the draft was imported from (else the first) and loads its
    // versions and app infos. After an account change nothing is preselected:
    // the user chooses which of the new account's apps receives the draft.
    QCoro::Task<> loadApps();
    // Loads versions and app infos of the selected app, picks the app info and the default version.
    QCoro::Task<> loadVersions();
    // The app picker ("" is its placeholder): clears every target and the
    // rows and line of what was sent to the previous app, then loads.
    QCoro::Task<> chooseApp(QString appID);
    // The version picker ("" is its placeholder).
    void chooseVersion(const QString &versionID);
    void setIncludeAppInfo(bool on);
    void setIncludeVersion(bool on);
    void setIncludeWhatsNew(bool on);

    // Pushes every row to the app info and the selected version. Each row's
    // report gives each write's outcome ("✓ app info · ✗ version: …"), and
    // the line what is being sent while it waits. A write that gets no answer
    // may have been saved: the push stops there, sending nothing more, its row
    // says so ("⚠ version: may have been saved …"), and the localization is
    // read back, again while it "isn't saved yet" (UnansweredWrite), to tell
    // whether App Store Connect holds what was sent.
    QCoro::Task<> push();
    // Submit pressed: reads what the open review submission holds. True when
    // the confirmation may show; else the line says why not (it holds another
    // version, the version went already, a read failed).
    QCoro::Task<bool> prepareSubmission();
    // Submits the pushed version for review through a review submission
    // (VersionSubmission), then reads its state back into the version list.
    // Once submitted it is offered no more. When a step gets no answer the
    // state read back decides what the line says: submitted (no longer
    // offered), or not submitted (offered again: the next try reads first and
    // goes on from where this one stopped); only a read that can't tell
    // leaves "may have been submitted".
    QCoro::Task<> submitForReview();
    // The credentials were cleared or replaced: the old account's apps,
    // targets and lines go, and its loads publish nothing. A push under way
    // stops before its next write: its rows keep what the old account
    // accepted (the write under way too, once answered), and isSyncing()
    // holds until that write is answered; otherwise the report goes.
    void clear();

Q_SIGNALS:
    void changed();

private:
    void followApps(const QList<ASCApp> &apps);
    struct PushedVersion {
        QString appID;
        QString versionID;
        QString platform;
    };

    void clearTargets();
    // The account the unanswered writes are kept under (UnansweredWrite::Writes).
    QString writesAccount() const;
    // A submission of the selected version settles or is watched: no push goes to the version.
    bool submissionWatched() const;
    // The watch found a submission made, or gave up on it: the line says so.
    void submissionWatchEnded(const QString &versionID, bool submitted, const QString &line);
    // Reads the app's versions into the version list.
    QCoro::Task<> readState(QString versionID);
    // The watch found a localization create made, or gave up on it: the line says so.
    void watchedLocalizationChanged(const QString &account, const QString &key);
    // What the line says, with nothing else to say, of the account's writes to
    // the chosen app that went unanswered (a localization's create or update,
    // a submission): watched until 14:12, found, ran out or kept from before
    // the last quit, as the write's own lines name it. A sheet opened later
    // says them too, and the line follows their state.
    std::optional<QString> heldLine() const;
    void sayHeld();
    VersionSubmission::Target submissionTarget(const PushedVersion &pushed) const;
    // Reads the app's versions with `credentials`, shows the target's state in
    // the version list while the account stays, and tells it.
    VersionSubmission::ReadState stateReader(PushedVersion target, ASCCredentials credentials);

    // A write of a push handed to the watch: what the line names, and the rows and line it belongs to.
    struct WatchedWrite {
        QString locale;
        QString what;
        int lines = 0;
    };

    ObjectStore &m_store;
    PersistentId m_draft;
    CredentialsStore &m_credentials;
    std::unique_ptr<ASCService> m_service;
    std::unique_ptr<VersionSubmission> m_submission;   // goes before the service it uses

    QList<ASCApp> m_apps;
    std::optional<QString> m_selectedAppID;
    QList<AppStoreVersionInfo> m_versions;
    std::optional<QString> m_selectedVersionID;
    std::optional<QString> m_appInfoID;
    bool m_loadingApps = false;
    bool m_loadingVersions = false;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_heldLine;   // the line of heldLine on show, which a newer one replaces
    bool m_isSyncing = false;
    QMap<QString, QString> m_report;
    bool m_includeAppInfo = true;
    bool m_includeVersion = true;
    bool m_includeWhatsNew = true;
    bool m_didSyncOK = false;
    bool m_isSubmitting = false;
    bool m_isPreparing = false;
    bool m_pushReads = false;   // the push reads and asks before a create it may send again
    std::optional<PushedVersion> m_pushed;
    bool m_appsRequested = false;
    bool m_appsLoaded = false;   // m_apps is the account's list, which a newer read replaces
    int m_versionsGeneration = 0;
    int m_accountGeneration = 0;   // bumped by clear()
    int m_linesGeneration = 0;     // bumped when another app is chosen: rows and line are of the previous one
    QHash<QString, WatchedWrite> m_watchedWrites;   // by UnansweredWrite key, of the account shown
    bool m_accountChanged = false;  // clear() was called: apps are no longer preselected
};
