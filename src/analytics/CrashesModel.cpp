#include "analytics/CrashesModel.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsReports.h"
#include "analytics/AnalyticsText.h"
#include "analytics/CrashHoldings.h"
#include "analytics/CrashSpikeCheck.h"
#include "analytics/TurnBudget.h"
#include "connect/ASCService.h"
#include "connect/ReportTables.h"
#include "connect/RateLimitWaits.h"
#include "platform/CountText.h"
#include "platform/Defaults.h"
#include "platform/RelativeDate.h"
#include "store/AccountArchive.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>

CrashesModel::CrashesModel(QObject *parent) : CrashesModel(Options{}, parent) {}

CrashesModel::CrashesModel(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_service(makeService()), m_resume(new QTimer(this)) {
    // A paused walk goes on by itself once its wait is over.
    m_resume->setSingleShot(true);
    connect(m_resume, &QTimer::timeout, this, [this] {
        if (m_walk && m_status == Status::paused) QCoro::connect(walkOn(m_walk), this, [] {});
    });
}

CrashesModel::~CrashesModel() = default;

std::unique_ptr<ASCService> CrashesModel::makeService() const {
    auto service = std::make_unique<ASCService>(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase,
                                                clock());
    if (m_options.loopbackFilesAllowed) service->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    return service;
}

const Clock &CrashesModel::clock() const { return m_options.clock ? *m_options.clock : Clock::system(); }

AccountArchive &CrashesModel::archive() const { return m_options.archive ? *m_options.archive : AccountArchive::shared(); }

Defaults &CrashesModel::defaults() const { return m_options.defaults ? *m_options.defaults : Defaults::shared(); }

bool CrashesModel::spikeAlertsEnabled() const {
    return defaults().boolValue(AnalyticsKeys::crashSpikeAlerts, AnalyticsKeys::crashSpikeAlertsDefault);
}

void CrashesModel::setSpikeAlertsEnabled(bool enabled) { defaults().setValue(AnalyticsKeys::crashSpikeAlerts, enabled); }

void CrashesModel::setDiagnosticType(ASC::DiagnosticType type) {
    if (type == m_type) return;
    m_type = type;
    Q_EMIT diagnosticTypeChanged();
}

void CrashesModel::toggleExpanded(const QString &buildID) {
    if (m_expanded == buildID) m_expanded.reset();
    else m_expanded = buildID;
    Q_EMIT expandedChanged();
}

void CrashesModel::setStatus(Status status, QString message) {
    m_status = status;
    m_errorMessage = std::move(message);
    Q_EMIT changed();
}

QString CrashesModel::typeTitle(ASC::DiagnosticType type) {
    switch (type) {
    case ASC::DiagnosticType::hangs: return QStringLiteral("Hangs");
    case ASC::DiagnosticType::launches: return QStringLiteral("Launches");
    case ASC::DiagnosticType::diskWrites: return QStringLiteral("Disk writes");
    }
    return {};
}

QString CrashesModel::signatureHeading(ASC::DiagnosticType type) {
    switch (type) {
    case ASC::DiagnosticType::hangs: return QStringLiteral("Top hang signatures");
    case ASC::DiagnosticType::launches: return QStringLiteral("Top launch signatures");
    case ASC::DiagnosticType::diskWrites: return QStringLiteral("Top disk-write signatures");
    }
    return {};
}

QString CrashesModel::unavailableText(int availability) {
    switch (AnalyticsReports::Availability(availability)) {
    case AnalyticsReports::Availability::noRequest:
        return QStringLiteral("Crash figures come from App Store Connect's analytics reports: enable them for this app in Conversion Funnel.");
    case AnalyticsReports::Availability::noReport:
        return QStringLiteral("App Store Connect hasn't produced the App Crashes report for this app yet.");
    case AnalyticsReports::Availability::noInstances:
        return QStringLiteral("The App Crashes report has no daily data yet.");
    case AnalyticsReports::Availability::read: break;
    }
    return {};
}

void CrashesModel::clear() {
    // The old account's requests end with their service, as when the screen is left.
    m_service = makeService();
    m_walk.reset();
    ++m_loads;
    m_resume->stop();
    m_pausedUntil.reset();
    m_rows.clear();
    m_problems.clear();
    m_appsRead = m_appsListed = m_appsWithoutBuilds = 0;
    m_expanded.reset();
    setStatus(Status::idle);
}

namespace {

// The crash figure of each build of one app: its version's total, or why there is none.
void fillCrashes(QList<CrashesModel::Row> &appRows, const QHash<QString, qint64> *crashesByVersion, const QString &reason,
                 int daysRead = 0, int daysListed = 0) {
    for (auto &row : appRows) {
        const QString version = row.build.versionString.trimmed();
        row.sharedWith.clear();
        row.crashes.reset();
        row.unavailableReason.clear();
        for (const auto &other : std::as_const(appRows)) {
            if (other.build.buildID != row.build.buildID && !version.isEmpty() && other.build.versionString.trimmed() == version) {
                row.sharedWith.append(other.build.buildNumber);
            }
        }
        row.daysRead = daysRead;
        row.daysListed = daysListed;
        if (!crashesByVersion) {
            row.unavailableReason = reason;
        } else if (version.isEmpty()) {
            row.unavailableReason = QStringLiteral("This build has no version to match the report's rows.");
        } else {
            row.crashes = crashesByVersion->value(version, 0);
        }
    }
}

QStringList idsOf(const QList<ASC::BuildCrashStats> &builds) {
    QStringList ids;
    for (const auto &build : builds) ids.append(build.buildID);
    return ids;
}

QString reportFailureText(const ASCError &error) { return QStringLiteral("Couldn't read the App Crashes report: ") + error.description(); }

}

// One load's walk over the account's apps. What it reads goes to the
// account's holdings (shared with every model and kept on disk); the walk
// itself keeps only what it shows and what failed for it.
struct CrashesModel::Walk {
    ASCCredentials credentials;
    ASC::DiagnosticType type = ASC::DiagnosticType::hangs;
    std::shared_ptr<CrashHoldings> held;
    QList<ASCApp> apps;                        // walked in this order
    QDateTime startedAt;
    QDateTime staleBefore;                     // what was read before this is read anew (Refresh: everything listed)
    bool force = false;
    QSet<QString> buildsReadHere, listedHere;  // what this walk read itself: never read twice
    QList<AppProblem> problems;
    QHash<QString, QString> buildsFailed;      // apps whose builds couldn't be read: shown as a problem only
    QHash<QString, QString> reportFailed;      // apps whose report couldn't be read: rows without figures
    QHash<QString, QList<Row>> shown;          // rows by app
    QSet<QString> read;                        // apps whose state is shown (rows, none, or a problem)
    QSet<QString> withoutBuilds;               // apps read with no build: not tracked
    qsizetype pass = 0;                        // into fillDays
    bool running = false;

    bool buildsFresh(const QString &appID, const QDateTime &readAt) const {
        return buildsReadHere.contains(appID) || (!force && readAt.isValid() && readAt > staleBefore);
    }
    bool listingFresh(const QString &appID, const QDateTime &listedAt) const {
        return listedHere.contains(appID) || (!force && listedAt.isValid() && listedAt > staleBefore);
    }
    QString nameOf(const QString &appID) const { return ::nameOf(apps, appID); }
};

std::shared_ptr<CrashesModel::Walk> CrashesModel::makeWalk(const ASCCredentials &credentials, bool force) {
    auto walk = std::make_shared<Walk>();
    walk->credentials = credentials;
    walk->type = m_type;
    walk->held = CrashHoldings::of(m_service->baseUrl(), credentials, archive());
    walk->apps = walk->held->apps();
    walk->startedAt = clock().now();
    walk->staleBefore = walk->startedAt.addSecs(-holdSeconds);
    walk->force = force;
    return walk;
}

QCoro::Task<bool> CrashesModel::showHeld(std::shared_ptr<Walk> walk, bool opening) {
    QPointer<CrashesModel> self(this);
    // A list shown already (Refresh, another type) stays as it is until the new one is whole;
    // a screen opened with none lists each part as it is read.
    const bool partsShown = m_rows.isEmpty();
    const QList<ASCApp> apps = walk->apps;
    qsizetype next = 0;
    while (true) {
        {
            const TurnBudget::Piece piece;
            for (; next < apps.size() && piece.hasRoom(); ++next) {
                // A report an instance of which couldn't be read is read on from that instance.
                if (const auto *held = walk->held->report(apps[next].id); opening && held && held->report->failure)
                    held->report->retake(held->report->versions);
                showApp(*walk, apps[next].id);
            }
        }
        if (next >= apps.size()) break;
        if (partsShown) publish(*walk);
        co_await TurnBudget::nextRoom();
        if (!self || m_walk != walk || !walk->credentials.lease.isLive()) co_return false;
    }
    publish(*walk);
    co_return true;
}

void CrashesModel::showApp(Walk &walk, const QString &appID) {
    walk.shown.remove(appID);
    walk.read.remove(appID);
    walk.withoutBuilds.remove(appID);
    const auto *builds = walk.held->builds(walk.type, appID);
    // A type not read yet for the app: its builds and figures held under
    // another type show, without signatures, until this type's are read.
    bool anotherType = false;
    if (!builds && !walk.buildsFailed.contains(appID)) {
        builds = walk.held->buildsOfAnotherType(walk.type, appID);
        anotherType = builds != nullptr;
    }
    if (walk.buildsFailed.contains(appID) && !builds) {
        walk.read.insert(appID);
        return;
    }
    if (!builds) return;
    if (builds->list.isEmpty()) {
        if (!anotherType) {
            walk.read.insert(appID);
            walk.withoutBuilds.insert(appID);
        }
        return;
    }
    QList<Row> rows;
    const QString name = walk.nameOf(appID);
    for (const auto &build : builds->list) {
        rows.append(Row{build, std::nullopt, {}, {}, 0, 0, {}});
        if (!name.isEmpty()) rows.last().build.appName = name;
        if (anotherType) {
            rows.last().build.signatures.clear();
            rows.last().signaturesUnread = true;
        }
        if (build.signaturesUnread) rows.last().signaturesUnread = true;
    }
    QDateTime readAt = builds->readAt;
    const auto *held = walk.held->report(appID);
    if (const QString reason = walk.reportFailed.value(appID); !reason.isEmpty()) {
        fillCrashes(rows, nullptr, reason);
    } else if (!held) {
        return;   // shown once its report is opened
    } else {
        const auto &report = *held->report;
        readAt = std::min(readAt, report.listedAt);
        if (report.availability != AnalyticsReports::Availability::read) {
            fillCrashes(rows, nullptr, unavailableText(int(report.availability)));
        } else if (report.failure) {
            fillCrashes(rows, nullptr, reportFailureText(*report.failure));
        } else if (report.taken == 0) {
            return;   // shown once its newest day is read
        } else {
            const auto totals = report.totals(CrashHoldings::versionsOf(builds->list));
            fillCrashes(rows, &totals.crashesByVersion, {}, int(report.taken), int(report.instances.size()));
        }
    }
    for (auto &row : rows) row.readAt = readAt;
    walk.shown.insert(appID, std::move(rows));
    // Shown, but not read for the type picked until its signatures are.
    if (!anotherType) walk.read.insert(appID);
}

QCoro::Task<> CrashesModel::load(ASCCredentials credentials, bool force) {
    if (!credentials.isComplete() || credentials.lease.isRevoked()) co_return;
    // A running load of the type shown is left alone; one of another type (the type was switched) is superseded.
    if (m_status == Status::loading && !force && m_walk && m_walk->type == m_type) co_return;
    // A paused walk of these credentials goes on where it stopped (its gate decides whether it may).
    if (m_status == Status::paused && !force && m_walk && m_walk->credentials.isSameAccount(credentials) && m_walk->type == m_type) {
        auto going = walkOn(m_walk);
        co_await std::move(going);
        co_return;
    }
    m_resume->stop();
    m_pausedUntil.reset();
    QPointer<CrashesModel> self(this);
    // A turn that opened the screen (or did other work of this kind) has no
    // room left for the account's answers file: it is opened a frame later,
    // once the page has been painted.
    const quint64 loadNumber = ++m_loads;
    if (!TurnBudget::hasRoom()) {
        co_await TurnBudget::nextFrame();
        if (!self || m_loads != loadNumber || !credentials.lease.isLive()) co_return;
    }
    std::shared_ptr<Walk> walk;
    {
        const TurnBudget::Piece piece;
        walk = makeWalk(credentials, force);
    }
    m_walk = walk;
    const auto current = [&] { return self && m_walk == walk && credentials.lease.isLive(); };
    // What is held shows before any request, also when App Store Connect can't be asked,
    // read a few apps a turn so that a first visit after a restart never holds the window.
    setStatus(Status::loading);
    auto showing = showHeld(walk, true);
    if (!co_await std::move(showing)) co_return;
    if (m_shown && !walk->apps.isEmpty()) {
        const QDateTime until = clock().now().addMSecs(shownWaitMs);
        // Asked once a frame: the screen's rows come in turns of their own, which this wait leaves alone.
        while (!m_shown() && clock().now() < until) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(TurnBudget::frameMs));
            if (!current()) co_return;
        }
    }
    try {
        // A visit takes the app list read a moment ago; Refresh (force) asks again.
        auto listing = m_service->listAppsReusing(credentials, force);
        walk->apps = co_await std::move(listing);
    } catch (const ASCError &error) {
        if (!current()) co_return;
        setStatus(Status::error, error.description());
        co_return;
    }
    if (!current()) co_return;
    walk->held->setApps(walk->apps);
    auto showingListed = showHeld(walk, false);
    if (!co_await std::move(showingListed)) co_return;
    auto going = walkOn(walk);
    co_await std::move(going);
}

QCoro::Task<> CrashesModel::walkOn(std::shared_ptr<Walk> walk) {
    if (walk->running) co_return;
    walk->running = true;
    struct Running {
        std::shared_ptr<Walk> walk;
        ~Running() { walk->running = false; }
    } running{walk};
    m_resume->stop();
    m_pausedUntil.reset();
    setStatus(Status::loading);
    for (; walk->pass < qsizetype(fillDays.size()); ++walk->pass) {
        const int upTo = fillDays[size_t(walk->pass)];
        const QList<ASCApp> apps = walk->apps;
        for (const auto &app : apps) {
            auto stepping = stepOf(walk, app, upTo);
            if (!co_await std::move(stepping)) co_return;
        }
    }
    setStatus(Status::ok);
    auto checking = checkSpikes(walk);
    co_await std::move(checking);
}

QCoro::Task<bool> CrashesModel::stepOf(std::shared_ptr<Walk> walk, ASCApp app, int upTo) {
    if (walk->buildsFailed.contains(app.id) || walk->reportFailed.contains(app.id)) co_return true;
    QPointer<CrashesModel> self(this);
    const ASCCredentials credentials = walk->credentials;
    const auto current = [&] { return self && m_walk == walk && credentials.lease.isLive(); };
    // Refused for too many requests: no further app is asked for, what was read stays, and the load says so once.
    const auto refused = [&](const ASCError &error) {
        if (current()) setStatus(Status::error, error.description());
        return false;
    };
    const auto reportFailed = [&](const ASCError &error) {
        walk->problems.append(AppProblem{app.name, reportFailureText(error)});
        walk->reportFailed.insert(app.id, reportFailureText(error));
        showApp(*walk, app.id);
        publish(*walk);
        return true;
    };

    // What this app still needs for the pass: nothing held and fresh is asked again.
    const auto *heldBuilds = walk->held->builds(walk->type, app.id);
    const bool buildsFresh = heldBuilds && walk->buildsFresh(app.id, heldBuilds->readAt);
    if (buildsFresh && heldBuilds->list.isEmpty()) co_return true;
    const auto *heldReport = walk->held->report(app.id);
    const bool listingFresh = heldReport && walk->listingFresh(app.id, heldReport->report->listedAt);
    qsizetype unread = upTo;
    if (heldReport) {
        const auto &report = *heldReport->report;
        unread = report.availability != AnalyticsReports::Availability::read
                     ? 0
                     : std::max<qsizetype>(std::min<qsizetype>(upTo, report.instances.size()) - report.taken, 0);
    }
    if (buildsFresh && listingFresh && unread == 0) co_return true;
    // The requests this step sends, about: the builds and a signature list each, the report's
    // request, report and instance lists (only the last once its ids are kept), and a segment list
    // and a file per day.
    const int cost = (buildsFresh ? 0 : 1 + int(heldBuilds ? heldBuilds->list.size() : 3)) + (listingFresh ? 0 : heldReport ? 1 : 3) +
                     2 * int(unread);
    if (const auto until = walkWaitsUntil(credentials, cost)) {
        pause(walk, *until);
        co_return false;
    }
    const QStringList idsBefore = heldBuilds ? idsOf(heldBuilds->list) : QStringList();
    QList<ASC::BuildCrashStats> builds = heldBuilds ? heldBuilds->list : QList<ASC::BuildCrashStats>();
    if (!buildsFresh) {
        const bool signaturesFresh = heldBuilds && heldBuilds->readAt > clock().now().addSecs(-holdSeconds);
        try {
            auto reading = readBuilds(app, credentials, walk->type, builds, signaturesFresh);
            builds = co_await std::move(reading);
        } catch (const ASCError &error) {
            if (!current()) co_return false;
            if (error.isRateLimited()) co_return refused(error);
            // The app is named as a problem; what is held of it stays on screen with its age.
            walk->problems.append(AppProblem{app.name, error.description()});
            walk->buildsFailed.insert(app.id, error.description());
            showApp(*walk, app.id);
            publish(*walk);
            co_return true;
        }
        if (!current()) co_return false;
        walk->held->keepBuilds(walk->type, app.id, CrashHoldings::Builds{builds, clock().now()});
        walk->buildsReadHere.insert(app.id);
        if (builds.isEmpty()) {
            showApp(*walk, app.id);
            publish(*walk);
            co_return true;
        }
    }
    // Only the listed builds' versions are summed.
    const QSet<QString> versions = CrashHoldings::versionsOf(builds);
    std::shared_ptr<AnalyticsReports::CrashReport> report;
    heldReport = walk->held->report(app.id);
    if (heldReport && walk->listingFresh(app.id, heldReport->report->listedAt)) {
        report = std::make_shared<AnalyticsReports::CrashReport>(*heldReport->report);   // read on apart from other walks
        report->takeArchived();   // what a walk left mid-way kept meanwhile
    } else {
        try {
            auto opening = AnalyticsReports::openCrashReport(*m_service, app.id, reportDays, credentials, versions, &archive(), clock().now());
            report = co_await std::move(opening);
        } catch (const ASCError &error) {
            if (!current()) co_return false;
            if (error.isRateLimited()) co_return refused(error);
            co_return reportFailed(error);
        }
        if (!current()) co_return false;
        walk->listedHere.insert(app.id);
    }
    if (report->versions != versions) report->retake(versions);
    try {
        auto reading = AnalyticsReports::readCrashInstances(*m_service, report, upTo, credentials);
        co_await std::move(reading);
    } catch (const ASCError &error) {
        if (!current()) co_return false;
        if (error.isRateLimited()) {
            // The listing and the days read before the refusal are held: the next walk reads on from there.
            walk->held->keepReport(app.id, report, false);
            showApp(*walk, app.id);
            publish(*walk);
            co_return refused(error);
        }
        co_return reportFailed(error);
    }
    if (!current()) co_return false;
    // New figures (a day more, or other builds) go to the next spike check.
    heldReport = walk->held->report(app.id);
    const bool sameFigures = heldReport && heldReport->spikeChecked && heldReport->report->instances == report->instances &&
                             heldReport->report->taken == report->taken && idsBefore == idsOf(builds);
    walk->held->keepReport(app.id, report, sameFigures);
    if (report->failure && report->isWhole()) {
        // The other instances were read (and kept); the figures are unknown.
        co_return reportFailed(*report->failure);
    }
    showApp(*walk, app.id);
    publish(*walk);
    co_return true;
}

QCoro::Task<QList<ASC::BuildCrashStats>> CrashesModel::readBuilds(ASCApp app, ASCCredentials credentials, ASC::DiagnosticType type,
                                                                   QList<ASC::BuildCrashStats> held, bool heldFresh) {
    // The same token signs the app's signature requests.
    const ASCToken token = ASCService::makeJWT(credentials, clock());
    QPointer<ASCService> service(m_service.get());
    auto listing = service->fetchBuilds(app.id, credentials, 3);
    const auto newest = co_await std::move(listing);
    QList<ASC::BuildCrashStats> builds;
    for (qsizetype i = 0; i < std::min<qsizetype>(newest.size(), 3); ++i) {
        const auto &build = newest[i];
        ASC::BuildCrashStats entry{build.id, app.id, app.name, build.buildNumber, build.versionString.value_or(QString()), build.uploadedDate, {}};
        const auto kept = std::find_if(held.cbegin(), held.cend(), [&](const auto &old) { return old.buildID == build.id; });
        if (heldFresh && kept != held.cend() && !kept->signaturesUnread) {
            entry.signatures = kept->signatures;   // a build listed before: its signatures of the hour
        } else {
            if (!service) throw ASCError::cancelled();
            try {
                auto signatures = service->fetchDiagnosticSignatures(build.id, token, type);
                entry.signatures = co_await std::move(signatures);
            } catch (const ASCError &error) {
                if (error.kind() == ASCError::Kind::cancelled || error.isRateLimited()) throw;
                // A build whose signatures couldn't be read is still listed, with those held of it if any;
                // with none held its signatures are unknown, never none.
                if (kept != held.cend() && !kept->signaturesUnread) entry.signatures = kept->signatures;
                else entry.signaturesUnread = true;
            }
        }
        builds.append(entry);
    }
    co_return builds;
}

QCoro::Task<> CrashesModel::checkSpikes(std::shared_ptr<Walk> walk) {
    if (!spikeAlertsEnabled()) co_return;
    // Figures a check has seen already are not checked again: held figures
    // that an earlier check compared would otherwise store their older total
    // over a newer one. Figures read by a load that ended before its check
    // (the screen was left) are checked by the load that shows them. Only
    // whole figures are compared: a part of the window is no rise.
    QList<CrashSpikeCheck::BuildTotal> known;
    QStringList checking;
    for (const auto &app : std::as_const(walk->apps)) {
        const auto *held = walk->held->report(app.id);
        if (!held || held->spikeChecked || !held->report->isWhole() || held->report->failure || walk->reportFailed.contains(app.id)) continue;
        checking.append(app.id);
        for (const auto &row : walk->shown.value(app.id))
            if (row.crashes) known.append({row.build.buildID, row.build.appName, row.build.displayVersion(), *row.crashes});
    }
    for (const auto &appID : std::as_const(checking)) walk->held->setSpikeChecked(appID);
    if (known.isEmpty()) co_return;
    // A spike of an account dropped while the notification service answered isn't shown
    // (a later load of the same account doesn't drop it: the totals are kept already).
    auto check = CrashSpikeCheck::run(known, walk->credentials, m_options.defaults, m_options.notifier);
    co_await std::move(check);
}

void CrashesModel::publish(const Walk &walk) {
    m_rows.clear();
    m_appsRead = m_appsWithoutBuilds = 0;
    for (const auto &app : walk.apps) {
        if (const auto found = walk.shown.constFind(app.id); found != walk.shown.constEnd()) m_rows.append(*found);
        m_appsRead += walk.read.contains(app.id) ? 1 : 0;
        m_appsWithoutBuilds += walk.withoutBuilds.contains(app.id) ? 1 : 0;
    }
    m_problems = walk.problems;
    m_appsListed = int(walk.apps.size());
    Q_EMIT changed();
}

void CrashesModel::pause(const std::shared_ptr<Walk> &walk, const QDateTime &until) {
    m_pausedUntil = until;
    const qint64 wait = std::clamp<qint64>(clock().now().msecsTo(until), 0, qint64(24) * 3600 * 1000);
    m_resume->start(int(wait));
    publish(*walk);
    setStatus(Status::paused);
}

QString CrashesModel::progressText() const {
    if (m_appsListed == 0) return {};
    return QStringLiteral("%1 of %2 read").arg(m_appsRead).arg(CountText::counted(m_appsListed, QStringLiteral("app"), QStringLiteral("apps")));
}

std::optional<QDateTime> CrashesModel::walkWaitsUntil(const ASCCredentials &credentials, int cost) const {
    if (m_options.walkGate) return m_options.walkGate(credentials);
    // A backfill may spend about half of the hour's limit: a step reading the
    // rest of the window (two requests a day, 46 for 23 days) would never fit
    // a limit under about 190 and the walk would wait for good. The turn asks
    // for at most maxTurnCost, which fits the room of any limit from 48 up;
    // the step's requests past it come out of the reserve once.
    const auto turn = m_service->walkTurn(credentials, std::clamp(cost, 1, maxTurnCost));
    if (turn) return std::nullopt;
    return turn.from;
}

QString CrashesModel::pauseText() const {
    if (!m_pausedUntil) return {};
    if (m_appsRead < m_appsListed) return m_service->walkPausedText(m_appsRead, m_appsListed, *m_pausedUntil);
    const QString when = RateLimitWaits::untilText(*m_pausedUntil, clock().now(), clock().timeZone());
    const QString read = m_appsListed == 1 ? QStringLiteral("Read the newest days of the app. Its older days")
                                           : QStringLiteral("Read the newest days of all %1 apps. Their older days").arg(m_appsListed);
    return read + QStringLiteral(" are read from %1, so that App Store Connect stays open for your other screens.").arg(when);
}

QString CrashesModel::ageText(const Row &row) const {
    if (!row.readAt.isValid() || !m_walk) return {};
    const QDateTime now = clock().now();
    // What this walk read says its age once it is an hour old (a walk filling the window takes hours).
    if (row.readAt >= m_walk->startedAt && row.readAt.secsTo(now) < holdSeconds) return {};
    if (row.readAt.secsTo(now) < 60) return {};
    return QStringLiteral("Read ") + RelativeDate::phrase(row.readAt, now);
}

CrashesModel::Tiles CrashesModel::tiles() const {
    Tiles tiles;
    QSet<QString> versionsCounted, apps;
    qint64 total = 0;
    int affected = 0, known = 0;
    for (const auto &row : m_rows) {
        apps.insert(row.build.appID);
        for (const auto &signature : row.build.signatures) tiles.topSignature = std::max(tiles.topSignature.value_or(0), signature.weight);
        if (!row.crashes) continue;
        ++known;
        if (*row.crashes > 0) ++affected;
        const QString key = row.build.appID + QLatin1Char('\n') + row.build.versionString.trimmed();
        if (!versionsCounted.contains(key)) {
            versionsCounted.insert(key);
            ReportTables::addSaturating(total, *row.crashes);
        }
    }
    const bool someDaysUnread = std::any_of(m_rows.cbegin(), m_rows.cend(), [](const Row &row) { return row.isPartial(); });
    tiles.signaturesUnread = std::any_of(m_rows.cbegin(), m_rows.cend(), [](const Row &row) { return row.signaturesUnread; });
    tiles.partial = known < m_rows.size() || !m_problems.isEmpty() || someDaysUnread || tiles.signaturesUnread || m_appsRead < m_appsListed;
    if (known > 0 || !tiles.partial) {
        tiles.totalCrashes = total;
        tiles.affectedBuilds = affected;
    }
    // An app read with no build isn't tracked; one not read yet is.
    tiles.appsTracked = m_appsListed > 0 ? m_appsListed - m_appsWithoutBuilds : int(apps.size());
    return tiles;
}

CrashesModel::Severity CrashesModel::severity(const Row &row) {
    if (!row.crashes) return Severity::unknown;
    if (*row.crashes <= 0) return Severity::none;
    return *row.crashes < 10 ? Severity::low : Severity::high;
}

QString CrashesModel::summary(const Row &row) {
    if (!row.crashes) return row.unavailableReason;
    // A figure of part of the window says which part.
    const QString days = row.isPartial() ? QStringLiteral(" in the newest %1 of %2").arg(row.daysRead).arg(AnalyticsText::days(row.daysListed)) : QString();
    if (*row.crashes == 0) return QStringLiteral("No crashes reported") + days + QLatin1Char('.');
    const QString crashes = *row.crashes == 1 ? QStringLiteral("1 crash") : QStringLiteral("%1 crashes").arg(CountText::of(*row.crashes));
    return crashes + QStringLiteral(" reported for version ") + row.build.versionString.trimmed() + days + QLatin1Char('.');
}

QString CrashesModel::signatureCount(qsizetype count) {
    return count == 1 ? QStringLiteral("1 signature") : QStringLiteral("%1 signatures").arg(CountText::of(count));
}

QString CrashesModel::weightText(double weight) {
    const QLocale locale = CountText::groupingLocale();
    QString text = locale.toString(weight, 'f', 2);
    const QString point = locale.decimalPoint();
    if (std::isfinite(weight) && text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}
