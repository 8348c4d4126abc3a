#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCError.h"
#include "connect/ASCMediaRecords.h"
#include "connect/ASCRecords.h"
#include "store/PersistentId.h"
#include "store/ScreenshotProject.h"
#include "studio/ScreenshotCanvas.h"
#include "connect/UnansweredWrite.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class ASCService;
class CredentialsStore;
class ObjectStore;

// The upload sheet's state and its run: the app, version and localization
// pickers (each level reloaded below a change, with a generation number so a
// late answer for an earlier choice publishes nothing), the count of
// screenshots already in the target set, and the upload of one rendered
// composition into that set.
//
// Replacing: the new screenshot is uploaded and committed first and the old
// ones are deleted after it, so a failed upload never loses the gallery; only
// a full set (10) is emptied first. Screenshots are deleted only when their
// identifiers were confirmed by the user: the ids fetched by the run must all
// have been shown in the confirmation, otherwise the run stops and asks again
// (`confirmationNeeded`). A failed upload deletes its own reservation; a
// reservation or commit that got no answer may have been made, so the run
// sends nothing more (neither the deletion of its reservation nor of the old
// screenshots), reads the set back and says what it holds. Every write of a
// run (the set's creation, the reservation, the commit, each delete) hands
// the client its WriteClaim with the call, so it is recorded before
// its request leaves: a quit, a kill or a closed sheet while it is out leaves
// it to be read first by the next Upload (or "Delete them now"). When
// deleting the old ones fails after the commit, the upload still reports its
// success and the old ones that are left are named apart (`cleanupMessage`);
// `retryCleanup` deletes only those, so a retry never uploads again.
class ScreenshotUploadModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenshotUploadModel)
public:
    enum class StatusKind { success, failure, neutral };
    static constexpr int setCapacity = 10;   // screenshots App Store Connect keeps per set

    // `service` is owned by the model (tests give one pointed at a fake).
    ScreenshotUploadModel(ObjectStore &store, PersistentId project, CredentialsStore &credentials, ASCService *service,
                          QObject *parent = nullptr);

    static QString ascDisplayType(CanvasPreset preset);
    // "v1.2 · Prepare For Submission"
    static QString versionLabel(const AppStoreVersionInfo &version);
    // "<flag> <code>", the globe for a code outside the App Store locales.
    static QString localeLabel(const QString &code);
    // "kelvanter-<preset part>-<1000…9999>.png"
    static QString uploadFileName(CanvasPreset preset, int number);

    std::optional<ScreenshotProject> project() const;
    CredentialsStore &credentialsStore() const { return m_credentials; }
    bool hasCredentials() const;

    QList<ASCApp> apps() const { return m_apps; }
    QList<AppStoreVersionInfo> versions() const { return m_versions; }
    QList<ASC::VersionLocalizationSummary> localizations() const { return m_localizations; }
    std::optional<QString> selectedAppID() const { return m_appID; }
    std::optional<QString> selectedVersionID() const { return m_versionID; }
    std::optional<QString> selectedLocale() const { return m_locale; }
    bool isLoading() const { return m_loading; }
    bool isUploading() const { return m_uploading; }
    // The run only reads (and may ask) before it sends a write App Store
    // Connect never confirmed again: the button says "Reading…".
    bool isReadingFirst() const { return m_uploading && m_readingFirst; }
    std::optional<QString> progressText() const { return m_progress; }
    std::optional<QString> statusMessage() const { return m_status; }
    StatusKind statusKind() const { return m_statusKind; }
    bool replaceExisting() const { return m_replace; }
    void setReplaceExisting(bool on);
    // The screenshots the set holds, a reservation without its file not counted.
    int existingCount() const { return int(m_existingIDs.size()); }
    // Not while a write to the chosen set (or the set's creation) is read back.
    bool canUpload() const;

    QCoro::Task<> loadApps();
    // Choosing clears every level below the choice, then loads it again.
    QCoro::Task<> chooseApp(QString appID);
    QCoro::Task<> chooseVersion(QString versionID);
    QCoro::Task<> chooseLocale(QString code);

    // Whether pressing Upload must ask first, and for how many screenshots.
    bool needsConfirmation() const { return m_replace && !m_existingIDs.isEmpty(); }
    int pendingDeleteCount() const { return int(m_pendingDeleteIDs.size()); }
    // The user confirmed deleting what the last question named: the count's
    // identifiers before the first run, the run's own after a stop.
    void confirmDeletes();
    QCoro::Task<> upload();
    // After an upload whose old screenshots weren't all deleted: why, and how
    // many are left; nothing otherwise.
    std::optional<QString> cleanupMessage() const { return m_cleanupMessage; }
    bool hasLeftOvers() const { return !m_leftOverIDs.isEmpty(); }
    // Deletes the old screenshots the last upload left behind, and only those.
    QCoro::Task<> retryCleanup();
    // The credentials were cleared or replaced: the old account's lists,
    // choices, count and lines go, its loads publish nothing, and "Replace
    // existing screenshots" is off again. Nothing of the new account is
    // chosen: the user picks its app. An upload or clean-up under way sends
    // nothing more once its request under way is answered, and then says
    // what it left on the old account (a reservation never committed, old
    // screenshots deleted or not); that outcome stays until another one
    // replaces it.
    void clear();

    // The composition at full size with the texts of the locale's entry (the
    // project's own without one); nothing when it can't be rendered.
    std::optional<QByteArray> renderPNG(const QString &locale) const;
    // Whether that render cuts the locale's texts to keep the screenshot's room.
    bool cutsText(const QString &locale) const;

    // Tests fix the file-name number; by default it is drawn from 1000 to 9999.
    void setNumberSource(std::function<int()> source) { m_number = std::move(source); }

Q_SIGNALS:
    void changed();             // lists, selection, flags, texts
    void confirmationNeeded();  // the run found screenshots nobody confirmed

private:
    void followApps(const QList<ASCApp> &apps);
    QCoro::Task<> loadVersions(quint64 generation);
    QCoro::Task<> loadLocalizations(quint64 generation);
    QCoro::Task<> refreshExistingCount(quint64 generation);
    // How far a run got on an account that was dropped under it.
    struct StoppedRun {
        QString fileName, locale, displayType;
        QString appID, appName;   // the app the run writes to
        bool reserved = false;    // a reservation was made
        bool committed = false;   // and committed
        bool reservedUnknown = false;   // the reservation got no answer: it may have been made
        bool commitUnknown = false;     // the commit got no answer: it may have been made
        int oldCount = 0;         // old screenshots the run was to delete
        int deleted = 0;          // of which it deleted
        QString localizationID;
        QString checksum;         // the MD5 hex of the file, once its commit is sent
        std::optional<ASCError> unknown;   // the answer (or none) that left its last write unconfirmed
    };
    // A write of a run that App Store Connect didn't answer and no read has
    // shown made: the next Upload to the same set of the same account reads
    // the set first and sends only what it shows missing.
    // A delete of a screenshot (`removal`) is one too, read first by the next
    // press that would delete it again; it is no step of an upload to the set.
    struct Unconfirmed {
        enum class Step { createSet, reservation, commit, removal };
        Step step = Step::commit;
        ASCCredentials credentials;   // of the account it went to
        QString localizationID, locale, displayType;
        QString setID;                // reservation, commit, removal
        QString fileName;             // reservation, commit: the upload's; removal: the deleted screenshot's (may be empty)
        QString screenshotID;         // commit: the reservation's identifier; removal: the screenshot deleted
        QString checksum;             // commit
        QStringList old;              // commit: the old screenshots it was to replace
        QString appID, appName;       // the app of the set, as the lines name it
        QStringList listedBefore;     // reservation: the set's screenshots before it went (none of them is it)
    };
    // Those not known to be made, of every account, for the process: by
    // account and target (`targetKey`); each is a write of UnansweredWrite's
    // registry too (`writeKey`), which watches it.
    static QHash<QString, Unconfirmed> &unconfirmedUploads();
    // What is kept with the write (on disk too), and the write of the target
    // an earlier run of the app kept that way: the next Upload reads it first.
    static QJsonObject detailOf(const Unconfirmed &pending);
    // The write kept as `detail` (detailOf), with `credentials`; none when the detail isn't one.
    static std::optional<Unconfirmed> fromDetail(const QJsonObject &detail, const ASCCredentials &credentials);
    static std::optional<Unconfirmed> remembered(const UnansweredWrite::Unsettled &writes, const QString &localizationID,
                                                 const QString &displayType, const ASCCredentials &credentials);
    static QString targetKey(const QString &account, const QString &localizationID, const QString &displayType);
    static QString writeKey(const Unconfirmed &pending);
    // What the write writes to: "localization:<id>" for a set's creation, "set:<id>" for a reservation or commit.
    static QString itemOf(const Unconfirmed &pending);
    // A write to the chosen locale's set (or its creation) is read back (settling).
    bool targetBusy() const;
    // A write of a run that went unanswered, kept from the moment it did: read
    // first by the next Upload to its set. `watchNow`: nothing will read it
    // back (the sheet is gone or the account dropped), so the watch reads it
    // from now with a service of its own.
    static void keepUnanswered(const QUrl &service, const Unconfirmed &pending, bool watchNow);
    // "kelvanter-….png uploaded", "the reservation of …", "the … set of …": as the watch's lines name it;
    // "commit …", "reserve …", "create the … set of …": as the question does.
    static QString watchedWhat(const Unconfirmed &pending);
    static QString attemptText(const Unconfirmed &pending);
    // The question before it is sent again, saying what a second one does.
    static UnansweredWrite::Question questionOf(const Unconfirmed &pending);
    // What the client records it under before it leaves (its WriteClaim).
    static WriteClaim claimOf(const Unconfirmed &pending);
    // Whether `screenshot`, listed in its set, is the reservation `pending`
    // made: one of its file name that wasn't listed before it went.
    static bool isReservationOf(const ASC::ListedScreenshot &screenshot, const Unconfirmed &pending);
    // The write of the set `where` is in (its localization, display type, app)
    // that deletes `screenshotID`.
    Unconfirmed removalOf(const Unconfirmed &where, const QString &screenshotID) const;
    // The set the run writes to, as a write of it names it.
    static Unconfirmed whereOf(const StoppedRun &run, const QString &setID, const ASCCredentials &credentials);
    // Keeps what a read of a set listed: the count (reservations without their
    // file left out) and the file names the deletes are named by.
    void setExisting(const QList<ASC::ListedScreenshot> &listed);
    // What the count's read of the chosen set shows of the account's writes to
    // it not confirmed: each one it shows made is found, and the line says so.
    void takeUpCount(const QString &localizationID, const QString &displayType, const std::optional<QString> &setID,
                     const QList<ASC::ListedScreenshot> &listed);
    UnansweredWrite::Unsettled unsettled(const ASCCredentials &credentials) const;
    // Not shown after the quick reads: kept, and read on by the watch; what the line says of it.
    QString startWatch(Unconfirmed pending);
    // A watched write found made or given up: the line says so (and the count what the set holds).
    void watchedChanged(const QString &account, const QString &key);
    // What the line says, with nothing else to say, of the account's writes
    // to the sets of the chosen version's localizations (of the project's
    // display type) that went unanswered: watched until 14:12, found, ran out
    // or kept from before the last quit, as the watch's lines name them. A
    // sheet opened later says them too, and the line follows their state.
    std::optional<QString> heldLine() const;
    void sayHeld();
    // Whether App Store Connect shows `pending` made, read with a service of the watch's own.
    static QCoro::Task<UnansweredWrite::Held> shownMade(std::shared_ptr<ASCService> service, Unconfirmed pending);
    void setStatus(std::optional<QString> text, StatusKind kind);
    void setStopped(const QString &text);
    static QString stoppedLead();
    static QString stoppedMessage(const StoppedRun &run);
    void finishStopped(const StoppedRun &run);
    // After the read-back of a write App Store Connect didn't answer: whether
    // the run ended there, stopped (the credentials changed since) or with the
    // read's failure (`couldnt` + it) under `lead`.
    bool readBackEnded(int account, const ASCCredentials &credentials, const StoppedRun &run, const QString &lead,
                       const std::optional<QString> &failure, const QString &couldnt);
    void setProgress(std::optional<QString> text);
    // Whether a run started with `credentials` while clear() had been called
    // `account` times may still write: no clear() since, and the stored
    // credentials still open the same account (ASCCredentials::isSameAccount).
    bool mayWrite(int account, const ASCCredentials &credentials) const;
    // Deletes in order, from the set `where` names, while mayWrite holds;
    // `remaining` (when given) keeps the ids not yet deleted. A delete not
    // confirmed before reads the set first and, the screenshot still there,
    // asks; false when the answer was no (nothing more was sent, `declined`
    // says why). A delete left unknown is kept before the error is thrown.
    QCoro::Task<bool> deleteAll(QStringList ids, Unconfirmed where, ASCCredentials credentials, int account, QStringList *remaining = nullptr,
                                QString *declined = nullptr);
    // Deletes old screenshots of set `setID` after a commit; a failure is kept
    // as the cleanup line, never thrown. A delete that got no answer ends it
    // and the set is read back: the old ones it still holds are those left.
    // The ids left (as far as is known).
    QCoro::Task<QStringList> cleanUp(QStringList ids, Unconfirmed where, ASCCredentials credentials);
    void setCleanup(QStringList leftOver, const QString &reason);
    // `message` says the line of what is left, by how many.
    void setLeftOvers(QStringList leftOver, std::function<QString(int)> message);
    // Creating the set (`setID` empty) or emptying the full set `setID` of
    // `old` got no answer, so it may have been done: the run sends nothing
    // more, reads the set back, counts what it holds and says what it found.
    QCoro::Task<> readBackBeforeUpload(StoppedRun run, QString localizationID, QString setID, QStringList old,
                                       ASCCredentials credentials, ASCError unknown);
    // The run's reservation or commit got no answer, so it may have been made:
    // the run sends nothing more. Reads the set back (`screenshotID` is the
    // reservation's, empty when the reservation itself went unanswered) until
    // it shows the write made or the reads run out (UnansweredWrite::settle),
    // counts what it holds and says what became of the file; `old` are the
    // screenshots the run was to delete after its commit. A reservation found
    // made, with no upload, is taken back; a write not found made is kept
    // (`m_unconfirmed`) for the next Upload to read first.
    QCoro::Task<> readBackUnanswered(StoppedRun run, QString setID, QString screenshotID, QStringList old,
                                     ASCCredentials credentials, ASCError unknown, QStringList listedBefore);
    // Deletes the run's own reservation that has no upload: the finding to
    // say, and whether it was taken back.
    struct TakenBack {
        QString finding;
        bool done = false;
    };
    QCoro::Task<TakenBack> takeBackReservation(Unconfirmed reservation, QString screenshotID, ASCCredentials credentials);
    // A commit found made after no answer: the old screenshots it was to replace, those still
    // there, are offered to "Delete them now".
    void offerLeftOvers(const Unconfirmed &commit);
    static QString notYetText(const StoppedRun &run, bool reserved, const ASCError &unknown, std::chrono::milliseconds wait);
    static Unconfirmed unconfirmedOf(const StoppedRun &run, const QString &setID, const QString &screenshotID, const ASCCredentials &credentials,
                              const QStringList &old, const QStringList &listedBefore = {});
    // Upload pressed after a reservation or commit of the same set not known
    // to be made: reads the set first (UnansweredWrite::readThenSend). A
    // commit shown made ends the run there, nothing sent; a reservation shown
    // with no upload is taken back. Not shown, or not readable, the user is
    // asked, and on yes the set is read once more: what landed meanwhile is
    // taken up as above; else a commit is sent again (the same reservation:
    // it can't make a second screenshot), a reservation made anew. True when
    // the run goes on as a new upload (nothing of the first is left).
    QCoro::Task<bool> readUnconfirmedFirst(Unconfirmed pending, ASCCredentials credentials);
    void finishRun();
    std::optional<ScreenshotCanvas> canvasFor(const QString &locale) const;

    ObjectStore &m_store;
    PersistentId m_projectID;
    CredentialsStore &m_credentials;
    ASCService *m_service;
    // Owns m_service: a run holds it too, so a write under way when the sheet
    // closes still ends with its answer or its timeout, and is kept.
    std::shared_ptr<ASCService> m_serviceOwner;
    std::function<int()> m_number;

    QList<ASCApp> m_apps;
    QList<AppStoreVersionInfo> m_versions;
    QList<ASC::VersionLocalizationSummary> m_localizations;
    std::optional<QString> m_appID, m_versionID, m_locale;
    quint64 m_generation = 0;     // bumped by every choice; late answers publish nothing
    int m_accountGeneration = 0;  // bumped by clear()
    bool m_loading = false;
    bool m_appsLoaded = false;   // m_apps is the account's list, which a newer read replaces
    bool m_uploading = false;
    std::optional<QString> m_progress;
    std::optional<QString> m_status;
    std::optional<QString> m_heldLine;   // the line of heldLine on show, which a newer one replaces
    StatusKind m_statusKind = StatusKind::neutral;
    bool m_statusIsStop = false;   // the status tells how a run on a dropped account ended
    bool m_accountChanged = false; // clear() was called: the app is the user's to choose
    bool m_replace = false;
    QStringList m_existingIDs;        // what the count found (and the question shows)
    QStringList m_pendingDeleteIDs;   // what a stopped run found
    QStringList m_confirmedIDs;       // what the user agreed to delete
    QStringList m_leftOverIDs;        // old screenshots an upload couldn't delete after its commit
    std::optional<Unconfirmed> m_leftOverSet;   // the set they are in (a removal's context)
    std::optional<QString> m_cleanupMessage;
    std::function<QString(int)> m_leftOverText;   // says the line of those left, by how many
    QHash<QString, QString> m_fileNames;   // the file name of each screenshot a read listed, by id
    bool m_readingFirst = false;
    // Said at the end of the run: an empty reservation of an earlier attempt it took back first.
    std::optional<QString> m_takenBackNote;
    QString withTakenBack(const QString &line) const;
    struct Watched {
        Unconfirmed pending;
        int accountGeneration = 0;
    };
    QHash<QString, Watched> m_watched;   // the writes this sheet handed to the watch, by key
};
