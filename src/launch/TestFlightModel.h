#pragma once

#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "platform/Clock.h"
#include "ui/FailedAgainNote.h"
#include "connect/UnansweredWrite.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The TestFlight screen's state for one of the developer's apps: the apps,
// the chosen app's newest builds and its beta groups, the chosen group and its
// testers, a loading flag and one status line; and the screen's writes
// (promote a build to groups, invite a tester, take a tester out of a group).
// Main thread only. Nothing throws: every failure ends in status().
//
// Loads never publish an answer the user has since superseded: choosing
// another app clears the lists at once, and each of the app, details and
// testers loads keeps a generation number so a late answer of an earlier
// choice is dropped. Credentials are passed to each call, never kept.
//
// Builds, groups and testers read less than KeptAnswers::freshSeconds ago for
// the account (by any model of the process) serve a visit, another app or
// group picked, without asking; Refresh and Retry read anew. The model's
// writes are the chosen app's (ASCService::setWritesApp): each makes the app's
// kept answers stale, and the testers it changed are read anew.
//
// A write App Store Connect didn't answer (ASCError::outcomeUnknown) may or
// may not have been made: the status line says what it may have done, above
// any later line, until the next write's outcome, another app or other
// credentials; the lists it may have changed are read anew (the testers, or
// the app's builds and groups), and the write is never sent again by itself.
// What is read back then decides the line (UnansweredWrite::settle): the
// tester listed in (or gone from) a group it went to, the build held by the
// groups it was sent to, say it was made ("… was invited as a tester: App
// Store Connect didn't answer, but “Friends” lists them now."); a read that
// doesn't find it says it isn't there yet and reads again a few times, and
// when none does it wasn't ("… wasn't invited …"), and the sheet that sent it
// stays open to send it again. Only a read that fails (or a list cut short)
// leaves "may have been". Such a write, not known to be made, is read first
// when it is asked again, and only what the read shows missing is sent (no
// removal of a tester gone, a build only to the groups that don't hold it).
// While a write waits for its answer the line says so
// (UnansweredWrite::waitingText), and an open sheet shows that line.
// An invitation of an address a group of the app lists already sends
// nothing: the app's testers of that address are read first.
// A write's outcome that arrives after the credentials changed shows nothing
// and reads nothing.
//
// A load asked while its failure showed (Refresh or Retry under a failed
// status line; the testers again while their failure shows) that fails again
// after sending says when (failedAgainNote) after the failure, until another
// load or another app. Picking the chosen app (or group) again is such a try too.
class TestFlightModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TestFlightModel)
public:
    using ASCBuild = ASCService::ASCBuild;
    using ASCBetaGroup = ASCService::ASCBetaGroup;
    using ASCBetaTester = ASCService::ASCBetaTester;

    static constexpr int buildLimit = 20;   // the newest builds asked for
    static constexpr int groupLimit = 50;   // beta groups asked for, by name

    static QString credentialsHint();   // "Add App Store Connect API credentials in Settings (Ctrl+,)."

    explicit TestFlightModel(QUrl serviceUrl = ASCService::defaultBaseUrl(), const Clock &clock = Clock::system(),
                             QObject *parent = nullptr);
    ~TestFlightModel() override;

    ASCService &service() const { return *m_service; }
    const Clock &clock() const { return m_clock; }

    const QList<ASCApp> &apps() const { return m_apps; }
    std::optional<QString> selectedAppID() const { return m_selectedAppID; }
    const QList<ASCBuild> &builds() const { return m_builds; }
    const QList<ASCBetaGroup> &groups() const { return m_groups; }
    std::optional<QString> selectedGroupID() const { return m_selectedGroupID; }
    // The group of selectedGroupID among groups(), if any.
    std::optional<ASCBetaGroup> selectedGroup() const;
    const QList<ASCBetaTester> &testers() const { return m_testers; }
    // App Store Connect linked a page of testers that wasn't read (past
    // ASCService::betaTesterPageLimit, elsewhere, or back to a page already
    // read): testers() holds the first ones only, and more may exist.
    bool testersCut() const { return m_testersCut; }
    bool isLoading() const { return m_runningLoads > 0; }
    // After a load's failure, when that load was a Retry that failed again, failedAgainNote;
    // under what an unanswered write may have done, when one did.
    std::optional<QString> status() const;
    void setStatus(std::optional<QString> status);
    // The line of the last write: what it waits for, what it may have done,
    // what its read-back showed; none once another load or app took over.
    std::optional<QString> writeNote() const { return m_writeNote; }
    // The status is the failure of a load (apps, builds, groups or testers):
    // the screen offers to try again.
    bool loadFailed() const { return m_loadFailed; }
    // The chosen app's builds, its groups, the chosen group's testers were read
    // (an empty list read is a fact; a list never read is not).
    bool buildsLoaded() const { return m_buildsLoaded; }
    bool groupsLoaded() const { return m_groupsLoaded; }
    bool testersLoaded() const { return m_testersLoaded; }
    // The chosen group's testers are on their way.
    bool testersLoading() const { return m_testersLoading; }
    // Why the chosen group's testers couldn't be read; none once they were,
    // or while they load.
    std::optional<QString> testersFailure() const { return m_testersFailure; }
    // A removal of this tester is under way, or another write of them (an
    // invitation) settles or is watched: their removal isn't offered.
    bool isRemoving(const QString &testerID) const;
    // Another write of the address (a removal) settles or is watched: no invitation of it is offered.
    bool invitationBusy(const QString &email) const;

    // The ticked groups that are still among groups(), in the order of groups().
    QStringList currentGroupIDs(const QSet<QString> &ticked) const;

    // The apps; the first one is chosen when none is, then its details load.
    // A list another screen read within ASCService::appListFreshSeconds
    // serves, unless `readAnew` (Refresh, Retry). Incomplete credentials only
    // set the hint.
    QCoro::Task<> loadApps(ASCCredentials credentials, bool readAnew = false);
    // Forgets everything the credentials in use brought (apps, choices, lists,
    // status); loads under way publish nothing.
    void clear();
    // The app picker: another app clears builds, groups and testers at once,
    // then its details load.
    QCoro::Task<> selectApp(QString appID, ASCCredentials credentials);
    // Builds and groups of the app (both requested at once, builds applied
    // first), the group choice, then the chosen group's testers.
    QCoro::Task<> loadDetails(QString appID, ASCCredentials credentials, bool readAnew = false);
    // A group card: choose the group, then load its testers (which may find a
    // remembered invitation to it, or removal from it, made: said as a visit says it).
    QCoro::Task<> selectGroup(QString groupID, ASCCredentials credentials);
    // The testers of the chosen group; none without a group. A failure is
    // the group's (testersFailure), not the screen's status line.
    QCoro::Task<> loadTesters(ASCCredentials credentials, bool readAnew = false);
    // Takes the tester out of the chosen group (its account and other groups
    // stay), then reloads the group's testers (also when App Store Connect
    // didn't answer: the status then says the tester may have been removed).
    // A second call for the same
    // tester while the first runs, or a tester testers() doesn't list, does
    // nothing.
    QCoro::Task<> removeTester(ASCBetaTester tester, ASCCredentials credentials);
    // The writes below act only on what the screen lists for the chosen app:
    // a build of builds() and groups of groups(); anything else (an app left
    // since, a list not read yet) sends nothing and gives false.
    // Both give true when the write is over for the sheet that asked: App Store
    // Connect accepted it, or didn't answer (the status then says what may
    // have happened, and what it may have changed was read anew), unless that
    // read shows it wasn't made: then false, and the sheet says so.
    // Hands the build to the groups.
    QCoro::Task<bool> promoteBuild(ASCBuild build, QStringList groupIDs, ASCCredentials credentials);
    // Invites a tester into the groups, then reloads the chosen group's testers.
    // An address the group shown lists, or that the app's testers read first
    // show in another of its groups, is refused (alreadyTesterText, said as
    // a failure) and nothing is sent.
    QCoro::Task<bool> addTester(QString email, QString firstName, QString lastName, QStringList groupIDs,
                                ASCCredentials credentials);

Q_SIGNALS:
    void appsChanged();
    void selectedAppChanged();
    void buildsChanged();
    void groupsChanged();
    void selectedGroupChanged();
    void testersChanged();
    void loadingChanged();
    void statusChanged();
    void removingChanged();
    // A promotion or invitation failed (was refused, or failed otherwise than
    // unanswered), or `note`: nothing was sent ("Nothing was sent: …", a note,
    // not a failure). The sheet that sent it says so
    // (sayWriteFailure() from the slot); otherwise it becomes the status.
    void writeFailed(const QString &failure, bool note);
    // A promotion or invitation App Store Connect doesn't show yet after the
    // quick reads: it is watched, and `line` says so (the status too). The
    // sheet that sent it stays open and says it, not as a failure.
    void writeWatched(const QString &key, const QString &line);
    // The watch found the write `key` of the account shown (`found`), or
    // stopped looking for it; `line` says which (the status too).
    void watchEnded(const QString &key, bool found, const QString &line);

public:
    // The press of the write `key` only reads yet (what App Store Connect
    // holds, before it may send): its sheet's button says so. statusChanged
    // tells when this changes.
    bool readsFirst(const QString &key) const { return m_readingFirst.contains(key); }
    // The status line changes because a watch ended (found, ran out), not as
    // the outcome of a press: the page isn't moved to show it. True only
    // while statusChanged is emitted for it.
    bool statusFromWatch() const { return m_statusFromWatch; }

public:
    // Called from a slot of writeFailed: the failure is said where the write was
    // asked for (an open sheet), so the screen's status line stays as it was and
    // the page behind the sheet doesn't move.
    void sayWriteFailure() { m_writeFailureSaid = true; }

    // The keys the writes are kept by (UnansweredWrite::Writes): an
    // invitation of the address to the app (one address in two apps is two
    // writes), a promotion of the build.
    static QString inviteKey(const QString &appID, const QString &email);
    static QString promotionKey(const QString &buildID);
    // The line of the write `key` of the app shown, as a sheet opened later
    // says it (UnansweredWrite::watchText): while it isn't confirmed, or once
    // the watch found it; none otherwise.
    std::optional<QString> heldLineOf(const QString &key) const;

private:
    void setSelectedAppID(std::optional<QString> id);
    void setSelectedGroupID(std::optional<QString> id);
    void setTesters(QList<ASCBetaTester> testers, bool cut = false);
    // A load failed: the status line says why (and when, when it failed again).
    void setFailure(const ASCError &error);
    // A refused or failed write: said by the sheet that asked, else (for the
    // credentials in use) by the status line.
    // `key`: the write's, whose own held line the failure replaces.
    void reportWriteFailure(const QString &failure, bool sameAccount, bool note = false, const QString &key = {});
    // An unanswered write's outcome replaces the status line: `mayHave` says what it may have done.
    void sayUnanswered(const QString &mayHave, const ASCError &error);
    void setWriteNote(std::optional<QString> note);
    // An unanswered write the quick reads didn't find, watched: the line says `text`, and so does the sheet that sent it.
    void sayWatched(const QString &key, const QString &text);
    // After an unanswered write to the group: its testers as App Store
    // Connect lists them now, and whether that list was cut short; none when
    // they couldn't be read (the failure said: in the group's card for the
    // group shown, which shows what is read, else in the status).
    QCoro::Task<std::optional<std::pair<QList<ASCBetaTester>, bool>>> readBackTesters(QString groupID, ASCCredentials credentials);
    // The line says what a write waits for.
    void sayWaiting(const QString &what);
    // The line says what a press reads before it may write (`whether`), and
    // its sheet's button that it reads, until readingDone(key): the write
    // starts (first thing in `send`), or the press is over.
    void sayReading(const QString &key, const QString &whether);
    void readingDone(const QString &key);
    // Whether the account and the app chosen are still those of now.
    std::function<bool()> stillShown(std::optional<QString> appID) const;
    // The group read back: whether it lists the tester (by id, else by address).
    QCoro::Task<UnansweredWrite::Held> readTesterListed(QString groupID, QString testerID, QString email, ASCCredentials credentials);
    // The groups of the app that hold the build: made when each of
    // `groupIDs` does; `holds` gets the names of those that do, `lacks` the
    // ids of those that don't.
    QCoro::Task<UnansweredWrite::Held> readBuildGroups(QString appID, QString buildID, QStringList groupIDs, QStringList *holds,
                                                       QStringList *lacks, ASCCredentials credentials);
    // The app's testers of that address: made when a group of the app lists
    // them (`groups` gets their names); unread, with `failure`, when they
    // can't be read.
    QCoro::Task<UnansweredWrite::Held> readTesterGroups(QString appID, QString email, QStringList *groups, std::optional<QString> *failure,
                                                        ASCCredentials credentials);
    // The writes as sent, each settled by its read-back when unanswered.
    QCoro::Task<> sendRemoval(ASCBetaTester tester, QString groupID, QString groupName, ASCCredentials credentials);
    QCoro::Task<bool> sendPromotion(ASCBuild build, QStringList groupIDs, ASCCredentials credentials);
    QCoro::Task<bool> sendInvitation(QString email, QString firstName, QString lastName, QStringList groupIDs, ASCCredentials credentials);
    // The group's name among groups() or `alsoIn`; "the group" when neither lists it.
    QString groupName(const QString &groupID, const QList<ASCBetaGroup> &alsoIn = {}) const;
    // Every group is among groups() (and there is one at least).
    bool listsGroups(const QStringList &groupIDs) const;
    // Builds, groups, the group choice and testers go (their loads' generations are the caller's).
    void clearDetails();
    void beginLoad();
    void endLoad();
    void setTestersLoading(bool loading, std::optional<QString> failure = std::nullopt);
    // What a list is kept under: `id`'s list of `kind`, as the app's.
    static KeptAnswers::Key keptKey(const char *kind, const QString &id, const QString &appID);

    const Clock &m_clock;
    std::unique_ptr<ASCService> m_service;
    // The account's writes not known to be made (kept for the process, every visit and account change).
    UnansweredWrite::Unsettled unsettled(const ASCCredentials &credentials) const;
    // After the quick reads of an unanswered write: found (nothing to say), or
    // watched with `watchRead` (a service of its own), the line saying so of
    // what its claim named it by.
    static QString watchUnshown(const QString &account, const QString &key, UnansweredWrite::Held held, UnansweredWrite::Read watchRead);
    // The key of a removal, and the items writes write to ("tester:<app>:<address>", "build:<id>").
    static QString removalKey(const QString &groupID, const QString &testerID);
    static QString testerItem(const QString &appID, const QString &email);
    static QString buildItem(const QString &buildID);
    // Whether `key` is one of this screen's writes (an invitation, a removal, a promotion).
    static bool ownsKey(const QString &key);
    // The app's name as the list has it ("the app" when it doesn't).
    QString appName(const QString &appID) const;
    // A kept write as a line of a screen opened later names it, with its app: "new@example.com as a
    // tester in Focus", "ana@example.com as removed from “Friends” in Focus", "build v1.2 of Focus in its groups".
    QString heldWhat(const QString &key, const QJsonObject &detail) const;
    // What the question and the quit box say a write does, naming its item and app:
    // "invite a@example.com to Pebble Journal", "remove a@example.com from “Friends” in
    // Pebble Journal", "promote build v1.2 to “Friends” in Pebble Journal".
    QString inviteAttempt(const QString &email, const QString &appID) const;
    QString removalAttempt(const QString &email, const QString &groupName, const QString &appID) const;
    QString promotionAttempt(const QString &version, const QStringList &groupIDs, const QString &appID) const;
    // The answer to a write, kept for the account before anything else is
    // looked at: answered (none: nothing of `key` is unconfirmed any more), or
    // unanswered (recorded as settling, of `item`; false). Refused: true.
    // The lines of the app's writes that went unanswered and are watched, found
    // or ran out (or kept from before the last quit): what a visit says of them.
    // `except`: a write the line says itself; the lines of writes found by this
    // screen's reads come first (m_foundLines). It marks nothing.
    std::optional<QString> heldWritesNote(const QString &appID, const ASCCredentials &credentials, const QString &except = {}) const;
    // A remembered invitation or removal of the group shown that its testers as just read show made
    // is found, and its line kept to be said among the held lines (UnansweredWrite::foundByRead).
    void findListedTesters(const QString &appID, const ASCCredentials &credentials);
    // A remembered write of the app that this screen's reads show made (its tester listed in, or gone
    // from, the group shown; its build held by every group it went to): found, and its line ("App Store
    // Connect shows new@example.com as a tester in Focus now.") said among the held lines once, until
    // the next visit's load or the next write's own line.
    void sayFound(const QString &account, const QString &key);
    QStringList m_foundLines;
    // A visit reads the groups of each listed build whose promotion is remembered from before the
    // last quit (or a screen left), and finds those every group holds. `current`: still the visit's.
    QCoro::Task<> findHeldPromotions(QString appID, ASCCredentials credentials, std::function<bool()> current);
    // `line` (a write's own), over the lines of the app's other writes held: a write
    // answered never takes their lines away.
    std::optional<QString> withHeld(std::optional<QString> line, const QString &except);
    bool m_heldNote = false;   // the write note is the held writes' (heldWritesNote)
    static bool recordAnswer(const QString &account, const QString &key, const std::optional<ASCError> &failure);
    // A write of the account and app shown the watch found or gave up: the note says so, and found, the lists are read anew.
    void takeUpWatched(const QString &account, const QString &key);
    std::optional<ASCCredentials> m_credentials;   // those of the last load or write: the account the screen shows
    QList<ASCApp> m_apps;
    std::optional<QString> m_selectedAppID;
    QList<ASCBuild> m_builds;
    QList<ASCBetaGroup> m_groups;
    std::optional<QString> m_selectedGroupID;
    QList<ASCBetaTester> m_testers;
    bool m_testersCut = false;
    int m_runningLoads = 0;
    std::optional<QString> m_status;
    std::optional<QString> m_writeNote;   // what the last write, unanswered, may have done
    bool m_waitingNote = false;                   // the note is a write's waiting line
    std::optional<QString> m_noteBeforeWaiting;   // the note it replaced
    bool m_writeFailureSaid = false;
    QSet<QString> m_readingFirst;   // the writes whose press reads before it may send
    bool m_statusFromWatch = false;
    bool m_loadFailed = false;
    FailedAgain m_failedAgain;          // the status line's
    FailedAgain m_testersFailedAgain;   // the chosen group's testers'
    bool m_buildsLoaded = false;
    bool m_groupsLoaded = false;
    bool m_testersLoaded = false;
    bool m_testersLoading = false;
    std::optional<QString> m_testersFailure;
    QSet<QString> m_removing;
    int m_appsGeneration = 0;
    int m_detailsGeneration = 0;
    int m_testersGeneration = 0;
    int m_accountGeneration = 0;   // bumped by clear()
};
