#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCMediaRecords.h"
#include "connect/ASCRecords.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ASCService;
class AccountArchive;
class Defaults;
class QTimer;
class Notifier;

// The screen model of the crashes screen. For every app of the account it
// reads the three newest builds with their diagnostic signatures of the
// chosen type, and the app's crash figures from the "App Crashes" analytics
// report, which counts crashes per app version: a build's total is its
// version's total. After each load it hands the totals no check has seen to
// the spike check.
class CrashesModel : public QObject {
    Q_OBJECT
public:
    // `paused`: a walk waits for App Store Connect's allowance (pausedUntil).
    enum class Status { idle, loading, paused, ok, error };
    enum class Severity { unknown, none, low, high };   // unknown, 0, under 10, 10 or more

    struct Row {
        ASC::BuildCrashStats build;
        std::optional<qint64> crashes;   // the version's total; none when it couldn't be read
        QString unavailableReason;       // why `crashes` is none
        QStringList sharedWith;          // build numbers of the app's other listed builds of the same version
        // The daily report instances the figure adds up, of those listed (at
        // most reportDays): the figure is partial while fewer were read.
        int daysRead = 0;
        int daysListed = 0;
        // When App Store Connect gave what the row shows (the older of the
        // app's builds list and its report's listing); rows held from an
        // earlier load or run say how old they are (ageText).
        QDateTime readAt;
        // The build's signatures of the type picked aren't read yet (the row
        // shows builds held of another type until they are): its signatures are unknown.
        bool signaturesUnread = false;
        bool isPartial() const { return crashes && daysRead < daysListed; }
        bool operator==(const Row &) const = default;
    };
    struct AppProblem {
        QString appName;
        QString description;
        bool operator==(const AppProblem &) const = default;
    };
    // The signature types the screen offers, in the picker's order.
    static constexpr ASC::DiagnosticType diagnosticTypes[] = {ASC::DiagnosticType::hangs, ASC::DiagnosticType::launches,
                                                              ASC::DiagnosticType::diskWrites};
    struct Tiles {
        // Each app version counted once. None when no figure was read although
        // there was something to read (builds whose figures are unknown, apps
        // that couldn't be read): unknown, not zero.
        std::optional<qint64> totalCrashes;
        std::optional<int> affectedBuilds;
        // Some build's figure or some app is unknown, or not every app or day
        // is read yet: the totals may be low.
        bool partial = false;
        // The highest signature weight; none when no build shown has a signature.
        std::optional<double> topSignature;
        // Some row's signatures of the type picked aren't read yet.
        bool signaturesUnread = false;
        // The apps of the account the walk covers, less those read with no build
        // (the apps shown while the list isn't known).
        int appsTracked = 0;
    };
    // Asked before each app a walk reads: nothing while the walk may go on,
    // else from when it may (the rest of App Store Connect's allowance is
    // kept for what the user does).
    using WalkGate = std::function<std::optional<QDateTime>(const ASCCredentials &credentials)>;
    struct Options {
        QUrl ascBase;                     // empty: the App Store Connect API
        bool loopbackFilesAllowed = false;   // report files over plain http on 127.0.0.1 (tests)
        Defaults *defaults = nullptr;
        Notifier *notifier = nullptr;
        const Clock *clock = nullptr;
        AccountArchive *archive = nullptr;   // none: AccountArchive::shared()
        WalkGate walkGate = {};              // none: App Store Connect's allowance (ASCService::walkTurn)
    };

    static constexpr int reportDays = 30;
    // A load reads every app's newest day first, then every app's week, then
    // the rest of the window: each app's recent figures come early, and the
    // window fills backward.
    static constexpr std::array<int, 3> fillDays{1, 7, reportDays};
    static constexpr int visibleSignatures = 12;
    // What a load takes as held without asking again: an app's builds list
    // with its signatures, and its report's listing, read less than an hour
    // before the load began; a report instance read whole, always. Refresh
    // (force) lists every app's builds and report anew but takes the
    // signatures of builds held from the past hour and every instance held.
    // A walk never reads again what it read itself, however long it pauses.
    static constexpr qint64 holdSeconds = 3600;
    // The most requests a walk asks App Store Connect's allowance for before one app's step.
    static constexpr int maxTurnCost = 24;

    explicit CrashesModel(QObject *parent = nullptr);
    explicit CrashesModel(Options options, QObject *parent = nullptr);
    ~CrashesModel() override;

    Status status() const { return m_status; }
    QString errorMessage() const { return m_errorMessage; }
    // Apps of the load whose rows (or problem) are shown, of all its apps.
    int appsRead() const { return m_appsRead; }
    int appsListed() const { return m_appsListed; }
    // "84 of 230 apps read"; empty before the app list is read.
    QString progressText() const;
    // While a walk waits for App Store Connect's allowance: from when it goes
    // on (by itself while the model lives), and what the screen says of it.
    std::optional<QDateTime> pausedUntil() const { return m_pausedUntil; }
    QString pauseText() const;
    // In the order of the account's app list, each app's builds newest
    // first: the same order while the list fills, on a revisit and after a
    // restart. A row is identified by its build id.
    const QList<Row> &rows() const { return m_rows; }
    // The display order: rows() (kept for the view).
    const QList<Row> &sortedRows() const { return m_rows; }
    // "Read 3 hours ago" for a row held from before this load began (its
    // figures as they were then) or read by this load an hour ago or more;
    // empty for one this load read within the hour.
    QString ageText(const Row &row) const;
    // The model's clock (the system's unless the options give one).
    const Clock &clock() const;
    // Apps whose builds, signatures or crash report couldn't be read.
    const QList<AppProblem> &problems() const { return m_problems; }
    Tiles tiles() const;

    ASC::DiagnosticType diagnosticType() const { return m_type; }
    void setDiagnosticType(ASC::DiagnosticType type);
    bool spikeAlertsEnabled() const;
    void setSpikeAlertsEnabled(bool enabled);
    std::optional<QString> expandedBuildID() const { return m_expanded; }
    void toggleExpanded(const QString &buildID);
    // Whether the screen shows every row the model holds: a load shows what
    // is held on screen before its first request (the wait is bounded by
    // shownWaitMs of the model's clock, for a screen that can't say).
    void setShownCheck(std::function<bool()> shown) { m_shown = std::move(shown); }
    static constexpr int shownWaitMs = 3000;

    // Reads the apps' figures in list order, each app's rows shown as its
    // answer arrives. What every walk of the account read is held
    // (CrashHoldings: in memory for the run, on disk in the account's
    // archive): a load first shows every app held, before any request, each
    // row marked with when it was read (ageText), then reads the app list
    // (one read a moment ago, ASCService::listAppsReusing, unless `force`:
    // Refresh, Retry) and walks on, asking only for what isn't held or has
    // gone stale (holdSeconds): a load left mid-way, paused, refreshed or cut
    // short by a quit goes on where it stopped. Without `force` a load of
    // the diagnostic type shown already running is left alone, and a paused
    // one goes on (its gate decides when); a load of another type (the type
    // was switched: a plain load, reading only that type's builds and
    // signatures not held) and any later load supersede an earlier one,
    // which then shows nothing more. An app that couldn't be read is named in
    // problems(). Once App Store Connect refuses a request for too many
    // requests, no further app is asked and the load fails with that
    // refusal, what was read staying shown. A load publishes nothing once
    // the credentials' lease is revoked.
    //
    // The figures fill backward in passes (fillDays): each app's rows show
    // with the figures of its newest day, then of its week, then of the whole
    // window, summed in the tiles, said to be partial until whole. Before
    // each app step that sends anything the walk asks its gate; when told to
    // wait it says from when it goes on (pausedUntil) and goes on then by
    // itself. Only whole figures no check has seen go to the spike check,
    // which compares the same window.
    QCoro::Task<> load(ASCCredentials credentials, bool force);
    // Forgets the rows, problems and error of credentials that were replaced
    // or cleared (their lease revoked, so a load under way for them publishes
    // nothing). Its requests end with the service (a report file being read
    // stops where it is).
    void clear();

    static Severity severity(const Row &row);
    static QString summary(const Row &row);
    static QString signatureCount(qsizetype count);   // "1 signature", "3 signatures"
    // A signature's weight: at most two decimals, none that are zero, digits grouped ("33.33", "12.5", "1,200").
    static QString weightText(double weight);
    static QString typeTitle(ASC::DiagnosticType type);   // "Hangs", "Launches", "Disk writes"
    // The heading of an expanded build's list: "Top hang signatures", …
    static QString signatureHeading(ASC::DiagnosticType type);
    static QString unavailableText(int availability);

Q_SIGNALS:
    void changed();
    void expandedChanged();
    void diagnosticTypeChanged();

private:
    struct Walk;
    Defaults &defaults() const;
    AccountArchive &archive() const;
    std::shared_ptr<Walk> makeWalk(const ASCCredentials &credentials, bool force);
    QCoro::Task<> walkOn(std::shared_ptr<Walk> walk);
    // One app's step of a pass: false when the walk stops (paused, refused, superseded).
    QCoro::Task<bool> stepOf(std::shared_ptr<Walk> walk, ASCApp app, int upTo);
    QCoro::Task<QList<ASC::BuildCrashStats>> readBuilds(ASCApp app, ASCCredentials credentials, ASC::DiagnosticType type,
                                                        QList<ASC::BuildCrashStats> held, bool heldFresh);
    // Shows every app of the walk as held, a few a turn (TurnBudget); false
    // when the walk was superseded meanwhile. `opening`: the walk's first showing.
    QCoro::Task<bool> showHeld(std::shared_ptr<Walk> walk, bool opening);
    void showApp(Walk &walk, const QString &appID);
    void publish(const Walk &walk);
    void pause(const std::shared_ptr<Walk> &walk, const QDateTime &until);
    // From when the walk may send an app's next `cost` requests; nothing: now.
    std::optional<QDateTime> walkWaitsUntil(const ASCCredentials &credentials, int cost) const;
    QCoro::Task<> checkSpikes(std::shared_ptr<Walk> walk);
    std::unique_ptr<ASCService> makeService() const;
    void setStatus(Status status, QString message = {});

    Options m_options;
    std::unique_ptr<ASCService> m_service;
    Status m_status = Status::idle;
    QString m_errorMessage;
    QList<Row> m_rows;
    QList<AppProblem> m_problems;
    int m_appsRead = 0;
    int m_appsListed = 0;
    int m_appsWithoutBuilds = 0;   // of the apps listed
    std::optional<QDateTime> m_pausedUntil;
    std::shared_ptr<Walk> m_walk;   // the newest load's
    quint64 m_loads = 0;            // loads begun: one that waited for its turn goes on only if no later one began
    QTimer *m_resume = nullptr;     // goes on with a paused walk
    std::function<bool()> m_shown;
    ASC::DiagnosticType m_type = ASC::DiagnosticType::hangs;
    std::optional<QString> m_expanded;
};
