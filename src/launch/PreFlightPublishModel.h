#pragma once

#include "connect/ASCService.h"
#include "listing/VersionSubmission.h"
#include "platform/Clock.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CredentialsStore;

// The pre-flight screen's Publish card: the developer's apps, the ten newest
// versions of the chosen app, the chosen version, and its submission for
// review behind the validator's failure count.
//
// Choosing another app clears the versions and the version choice at once,
// and an answer for an app or a load that is no longer current publishes
// nothing, so a submission can only name a version of the chosen app. After a
// successful submission the same version can't be submitted again until App
// Store Connect reports another state for it; a submission in flight blocks
// a second one. Main thread only; nothing throws.
//
// The submission goes through VersionSubmission: Submit first reads what
// App Store Connect's open review submission holds (prepareSubmission), and
// the confirmation names what would go with the version, or Submit stops and
// says which version the open submission holds. One App Store Connect didn't
// answer is read back, and read again while it "isn't submitted yet", until
// the versions read show it submitted (blocked as after an answered one) or
// the reads run out (Submit stays; the next press reads the state first and
// goes on from the step left unanswered); only when they can't tell does
// "may have been submitted" stay, above any later line, until the next
// submission, another app or other credentials.
class PreFlightPublishModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreFlightPublishModel)
public:
    static constexpr int versionLimit = 10;
    static QString credentialsHint();   // "Add App Store Connect credentials in Settings (Ctrl+,) to publish from Tolvaren."
    static QString successText();       // "Submitted for review. Track progress in the Submissions tab."

    // failures: the validator's current failure count, read at each use.
    PreFlightPublishModel(CredentialsStore &credentials, std::function<int()> failures, QUrl serviceUrl = ASCService::defaultBaseUrl(),
                          const Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~PreFlightPublishModel() override;

    ASCService &service() const { return *m_service; }   // tests shorten its deadlines
    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<QString> selectedAppID() const { return m_selectedAppID; }
    const QList<AppStoreVersionInfo> &versions() const { return m_versions; }
    std::optional<QString> selectedVersionID() const { return m_selectedVersionID; }
    std::optional<AppStoreVersionInfo> selectedVersion() const;
    bool isSubmittable() const;   // a chosen version in one of AppStoreVersionInfo::editableStates()
    // The chosen version was just submitted and App Store Connect reports no other state yet.
    bool awaitsStateChange() const;
    bool isLoading() const { return m_loadsRunning > 0; }
    // The app list is on its way.
    bool isLoadingApps() const { return m_appsLoadsRunning > 0; }
    // An app list has arrived (it may be empty: an account without apps).
    bool appsLoaded() const { return m_appsLoaded; }
    // "Couldn't load apps: …" while the newest app load has failed; cleared when another starts.
    std::optional<QString> appsError() const { return m_appsError; }
    bool isPublishing() const { return m_isPublishing; }
    // Submit was pressed and what the open review submission holds is being read.
    bool isPreparing() const { return m_isPreparing; }
    // The press only reads (what the open submission holds, or whether an earlier
    // submission not confirmed went) and may ask: the button says "Reading…".
    bool isReadingFirst() const { return m_isPreparing || (m_isPublishing && m_submission->isReading()); }
    // The line of the last submission or versions load; under what an unanswered submission may have done.
    std::optional<QString> status() const;
    // The submit button's rule: no failures, nothing being read or sent,
    // complete credentials and a submittable version not submitted a moment ago.
    bool canSubmit() const;

    // The confirmation's message: "Submits v1.2 of Focus to Apple. …", naming
    // what the open review submission would take along; none without a chosen version.
    std::optional<QString> confirmationMessage() const;

    // Loads the apps, keeps the chosen app (the first one when none was
    // chosen yet) and loads its versions. A failure leaves the apps as they
    // were and sets appsError(); calling it again retries.
    QCoro::Task<> loadPublish();
    // Chooses an app ("" for none): clears the versions and loads the new app's.
    void chooseApp(const QString &appID);
    void chooseVersion(const QString &versionID);
    QCoro::Task<> loadVersions();
    // Submit pressed: reads what the open review submission holds (and, after a
    // submission not known to be made, the version's state). True when the
    // confirmation may show; else the status says why not.
    QCoro::Task<bool> prepareSubmission();
    // Submits the chosen version through App Store Connect's review submission.
    QCoro::Task<> publish();
    // The credentials were cleared or replaced: the apps, versions, choices and
    // lines of the old account go, and its loads and submission still under way
    // publish nothing.
    void clear();

Q_SIGNALS:
    void changed();

private:
    // loadVersions(): whether a list was read and applied.
    QCoro::Task<bool> readVersions();
    void applyVersions(QList<AppStoreVersionInfo> versions);
    VersionSubmission::Target target(const AppStoreVersionInfo &version) const;
    // The chosen app's name; empty when none is chosen or the list doesn't hold it.
    QString selectedAppName() const;
    // Reads the app's versions with `credentials`, shows them while the app
    // stays chosen, and tells the state of `versionID`.
    VersionSubmission::ReadState stateReader(QString appID, QString versionID, ASCCredentials credentials);
    // The account the unanswered writes are kept under (UnansweredWrite::Writes).
    QString writesAccount() const;
    // What the line says, with nothing else to say, of the chosen app's
    // submissions that went unanswered (watched until 14:12, found, ran out or
    // kept from before the last quit): the card shown later says them too.
    std::optional<QString> heldLine() const;
    void sayHeld();
    // The versions just read show a submission not confirmed made: said, as the card's own line.
    void sayFound();

    CredentialsStore &m_credentials;
    std::function<int()> m_failures;
    std::unique_ptr<ASCService> m_service;
    std::unique_ptr<VersionSubmission> m_submission;   // goes before the service it uses

    QList<ASCApp> m_apps;
    std::optional<QString> m_selectedAppID;
    QList<AppStoreVersionInfo> m_versions;
    std::optional<QString> m_selectedVersionID;
    int m_loadsRunning = 0;
    int m_appsLoadsRunning = 0;
    bool m_appsLoaded = false;
    std::optional<QString> m_appsError;
    bool m_isPublishing = false;
    bool m_isPreparing = false;
    std::optional<QString> m_status;
    std::optional<QString> m_unansweredNote;   // what the last submission, unanswered, may have done
    std::optional<QString> m_heldLine;         // the line of heldLine on show, which a newer one replaces
    int m_appsGeneration = 0;
    int m_versionsGeneration = 0;
    int m_accountGeneration = 0;   // bumped by clear()

    // The version last submitted and the state it showed right after; a
    // load that shows it in another state lifts the block.
    struct Submitted {
        QString versionID;
        QString state;
        bool awaitingReload = true;
    };
    std::optional<Submitted> m_submitted;
};
