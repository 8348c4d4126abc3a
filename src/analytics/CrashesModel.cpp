#include "analytics/CrashesModel.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsReports.h"
#include "analytics/CrashSpikeCheck.h"
#include "connect/ASCDates.h"
#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "connect/ReportTables.h"
#include "connect/RateLimitWaits.h"
#include "platform/Defaults.h"
#include "store/AccountArchive.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>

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
    m_resume->stop();
    m_pausedUntil.reset();
    m_rows.clear();
    m_problems.clear();
    m_appsRead = m_appsListed = 0;
    m_allShown = false;
    m_expanded.reset();
    setStatus(Status::idle);
}

namespace {

// One app's crash figures as shown, kept per account, diagnostic type and app.
// `spikeChecked` is shared by every copy of the answer (the kept one included):
// once a spike check has seen its figures, no later load checks them again.
struct AppAnswer {
    QList<CrashesModel::Row> rows;
    std::shared_ptr<bool> spikeChecked = std::make_shared<bool>(false);
    bool whole = true;   // every listed day is in the figures
    // Of an answer not whole: the report as far as it was read and the builds
    // without figures, from which a visit goes on.
    std::shared_ptr<const AnalyticsReports::CrashReport> report;
    QList<CrashesModel::Row> builds;
};

// An answer fresh for KeptAnswers::freshSeconds: a visit then asks nothing of
// the app, or, when it isn't whole, only for the days still unread.
QString keptKey(ASC::DiagnosticType type, const QString &appID) {
    return QStringLiteral("crashes\n%1\n").arg(int(type)) + appID;
}
// The last answer shown, whole or not, kept for the run: a later visit shows it at once.
QString shownKey(ASC::DiagnosticType type, const QString &appID) {
    return QStringLiteral("crashes shown\n%1\n").arg(int(type)) + appID;
}
// The app list the last load of the account walked.
const QString walkedAppsKey = QStringLiteral("crashes apps");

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

}

struct CrashesModel::Walk {
    ASCCredentials credentials;
    ASC::DiagnosticType type = ASC::DiagnosticType::hangs;
    QUrl base;
    QList<ASCApp> apps;
    QHash<QString, AppAnswer> answers;   // shown, by app id
    QStringList order;                   // the apps shown, in the order they were first shown
    QList<AppProblem> problems;
    QSet<QString> reached;               // apps whose builds this walk read (or took fresh)
    QSet<QString> done;                  // apps with nothing more to read
    QHash<QString, std::shared_ptr<AnalyticsReports::CrashReport>> reports;
    QHash<QString, QList<Row>> builds;   // the rows of apps being filled, without figures
    qsizetype pass = 0;                  // into fillDays
    bool running = false;

    void show(const QString &appID, AppAnswer answer) {
        if (!answers.contains(appID)) order.append(appID);
        answers.insert(appID, std::move(answer));
    }
};

QCoro::Task<> CrashesModel::load(ASCCredentials credentials, bool force) {
    if (!credentials.isComplete()) co_return;
    if (m_status == Status::loading && !force) co_return;
    // A paused walk of these credentials goes on where it stopped (its gate decides whether it may).
    if (m_status == Status::paused && !force && m_walk && m_walk->credentials == credentials && m_walk->type == m_type) {
        auto going = walkOn(m_walk);
        co_await std::move(going);
        co_return;
    }
    m_resume->stop();
    m_pausedUntil.reset();
    auto walk = std::make_shared<Walk>();
    walk->credentials = credentials;
    walk->type = m_type;
    walk->base = m_service->baseUrl();
    m_walk = walk;
    QPointer<CrashesModel> self(this);
    const auto current = [&] { return self && m_walk == walk && credentials.lease.isLive(); };
    const Clock &clock = this->clock();
    setStatus(Status::loading);

    // What the last load of the account showed is shown at once, and read
    // anew unless it is whole and was read a moment ago (by any model).
    const auto showKept = [&] {
        for (const auto &app : std::as_const(walk->apps)) {
            std::optional<AppAnswer> fresh;
            if (!force) fresh = KeptAnswers::find<AppAnswer>(walk->base, credentials, keptKey(walk->type, app.id), clock.now());
            if (fresh) {
                walk->reached.insert(app.id);
                if (fresh->whole || !fresh->report) {
                    walk->done.insert(app.id);
                } else {
                    walk->reports.insert(app.id, std::make_shared<AnalyticsReports::CrashReport>(*fresh->report));
                    walk->builds.insert(app.id, fresh->builds);
                }
            } else {
                fresh = KeptAnswers::findLasting<AppAnswer>(walk->base, credentials, shownKey(walk->type, app.id));
                if (!fresh) continue;
            }
            for (auto &row : fresh->rows) row.build.appName = app.name;
            walk->show(app.id, std::move(*fresh));
        }
    };
    try {
        // A visit takes the app list read a moment ago; Refresh (force) asks again.
        auto listing = m_service->listAppsReusing(credentials, force);
        walk->apps = co_await std::move(listing);
    } catch (const ASCError &error) {
        if (!current()) co_return;
        // What was shown of the account stays in view under the failure.
        walk->apps = KeptAnswers::findLasting<QList<ASCApp>>(walk->base, credentials, walkedAppsKey).value_or(QList<ASCApp>());
        showKept();
        publish(*walk);
        setStatus(Status::error, error.description());
        co_return;
    }
    if (!current()) co_return;
    KeptAnswers::keepLasting(walk->base, credentials, walkedAppsKey, walk->apps);
    showKept();
    publish(*walk);
    auto going = walkOn(walk);
    co_await std::move(going);
}

QCoro::Task<> CrashesModel::walkOn(std::shared_ptr<Walk> walk) {
    if (walk->running) co_return;
    walk->running = true;
    QPointer<CrashesModel> self(this);
    const ASCCredentials credentials = walk->credentials;
    const auto current = [&] { return self && m_walk == walk && credentials.lease.isLive(); };
    struct Running {
        std::shared_ptr<Walk> walk;
        ~Running() { walk->running = false; }
    } running{walk};
    m_resume->stop();
    m_pausedUntil.reset();
    setStatus(Status::loading);
    const Clock &clock = this->clock();
    const QUrl base = walk->base;
    const ASC::DiagnosticType type = walk->type;
    // Shows what the app has now and keeps it for later visits.
    const auto shown = [&](const ASCApp &app, AppAnswer answer) {
        if (answer.whole) {
            walk->done.insert(app.id);
        } else if (const auto report = walk->reports.value(app.id)) {
            answer.report = std::make_shared<const AnalyticsReports::CrashReport>(*report);
            answer.builds = walk->builds.value(app.id);
        }
        KeptAnswers::keep(base, credentials, keptKey(type, app.id), answer, clock.now());
        AppAnswer lasting = answer;   // shown at once by a later visit, which reads the app anew
        lasting.report.reset();
        lasting.builds.clear();
        KeptAnswers::keepLasting(base, credentials, shownKey(type, app.id), std::move(lasting));
        walk->show(app.id, std::move(answer));
        publish(*walk);
    };
    // Refused for too many requests: no further app is asked for, what was read stays, and the load says so once.
    const auto refused = [&](const ASCError &error) {
        if (current()) setStatus(Status::error, error.description());
    };
    const auto failed = [&](const ASCApp &app, QList<Row> rows, const QString &reason) {
        walk->problems.append(AppProblem{app.name, reason});
        fillCrashes(rows, nullptr, reason);
        walk->done.insert(app.id);
        walk->show(app.id, AppAnswer{std::move(rows), std::make_shared<bool>(false), false});
        publish(*walk);
    };

    for (; walk->pass < qsizetype(fillDays.size()); ++walk->pass) {
        const int upTo = fillDays[size_t(walk->pass)];
        for (qsizetype at = 0; at < walk->apps.size(); ++at) {
            const ASCApp app = walk->apps[at];
            if (walk->done.contains(app.id)) continue;
            auto report = walk->reports.value(app.id);
            // The requests this app's step sends, about: its builds, signatures and report lists
            // the first time, then a segment list and a file per day still unread.
            const int cost = report ? int(2 * std::max<qsizetype>(upTo - report->taken, 0)) : 7 + 2 * upTo;
            if (const auto until = walkWaitsUntil(credentials, cost)) {
                pause(walk, *until);
                co_return;
            }
            if (!walk->reached.contains(app.id)) {
                ASC::AppCrashStats stats;
                try {
                    auto reading = m_service->fetchAppCrashStats({app}, credentials, type);
                    stats = co_await std::move(reading);
                } catch (const ASCError &error) {
                    refused(error);
                    co_return;
                }
                if (!current()) co_return;
                walk->reached.insert(app.id);
                if (!stats.failures.isEmpty()) {
                    for (const auto &failure : std::as_const(stats.failures)) walk->problems.append(AppProblem{failure.appName, failure.description});
                    walk->done.insert(app.id);
                    walk->answers.remove(app.id);   // no stale rows of an app that couldn't be read
                    publish(*walk);
                    continue;
                }
                QList<Row> rows;
                for (const auto &build : std::as_const(stats.builds)) rows.append(Row{build, std::nullopt, {}, {}, 0, 0});
                if (rows.isEmpty()) {
                    shown(app, AppAnswer{});
                    continue;
                }
                // Only the listed builds' versions are summed. A Refresh too reads the
                // builds and signatures anew but takes the report instances read before.
                QSet<QString> versions;
                for (const auto &row : std::as_const(rows)) versions.insert(row.build.versionString.trimmed());
                try {
                    auto opening = AnalyticsReports::openCrashReport(*m_service, app.id, reportDays, credentials, versions, &archive());
                    report = co_await std::move(opening);
                } catch (const ASCError &error) {
                    if (!current()) co_return;
                    if (error.isRateLimited()) {
                        refused(error);
                        co_return;
                    }
                    failed(app, rows, QStringLiteral("Couldn't read the App Crashes report: ") + error.description());
                    continue;
                }
                if (!current()) co_return;
                if (report->availability != AnalyticsReports::Availability::read) {
                    fillCrashes(rows, nullptr, unavailableText(int(report->availability)));
                    shown(app, AppAnswer{std::move(rows)});
                    continue;
                }
                walk->reports.insert(app.id, report);
                walk->builds.insert(app.id, rows);
            }
            try {
                auto reading = AnalyticsReports::readCrashInstances(*m_service, report, upTo, credentials);
                co_await std::move(reading);
            } catch (const ASCError &error) {
                if (!current()) co_return;
                if (error.isRateLimited()) {
                    refused(error);
                    co_return;
                }
                failed(app, walk->builds.value(app.id), QStringLiteral("Couldn't read the App Crashes report: ") + error.description());
                continue;
            }
            if (!current()) co_return;
            QList<Row> rows = walk->builds.value(app.id);
            if (report->failure) {
                // The figures are unknown; the other instances are still read (and kept) in later passes.
                const QString reason = QStringLiteral("Couldn't read the App Crashes report: ") + report->failure->description();
                if (report->isWhole()) {
                    failed(app, rows, reason);
                    continue;
                }
                fillCrashes(rows, nullptr, reason);
                walk->show(app.id, AppAnswer{std::move(rows), std::make_shared<bool>(false), false});
                publish(*walk);
                continue;
            }
            const auto totals = report->totals();
            fillCrashes(rows, &totals.crashesByVersion, {}, int(report->taken), int(report->instances.size()));
            shown(app, AppAnswer{std::move(rows), std::make_shared<bool>(false), report->isWhole()});
        }
    }
    setStatus(Status::ok);
    auto checking = checkSpikes(walk);
    co_await std::move(checking);
}

QCoro::Task<> CrashesModel::checkSpikes(std::shared_ptr<Walk> walk) {
    if (!spikeAlertsEnabled()) co_return;
    // Figures a check has seen already are not checked again: a kept answer
    // that an earlier check compared would otherwise store its older total
    // over a newer one. Figures read by a load that ended before its check
    // (the screen was left) are checked by the load that shows them. Only
    // whole figures are compared: a part of the window is no rise.
    QList<CrashSpikeCheck::BuildTotal> known;
    QList<std::shared_ptr<bool>> checking;
    for (const auto &appID : std::as_const(walk->order)) {
        const auto found = walk->answers.constFind(appID);
        if (found == walk->answers.constEnd() || !found->whole || *found->spikeChecked) continue;
        checking.append(found->spikeChecked);
        for (const auto &row : found->rows) {
            if (row.crashes) known.append({row.build.buildID, row.build.appName, row.build.displayVersion(), *row.crashes});
        }
    }
    if (known.isEmpty()) co_return;
    // A spike of an account dropped while the notification service answered isn't shown
    // (a later load of the same account doesn't drop it: the totals are kept already).
    auto check = CrashSpikeCheck::run(known, walk->credentials, m_options.defaults, m_options.notifier);
    for (const auto &checked : std::as_const(checking)) *checked = true;
    co_await std::move(check);
}

void CrashesModel::publish(const Walk &walk) {
    m_rows.clear();
    for (const auto &appID : walk.order)
        if (const auto found = walk.answers.constFind(appID); found != walk.answers.constEnd()) m_rows.append(found->rows);
    m_problems = walk.problems;
    m_appsListed = int(walk.apps.size());
    m_appsRead = 0;
    for (const auto &app : walk.apps) m_appsRead += walk.reached.contains(app.id) ? 1 : 0;
    m_allShown = m_appsRead == m_appsListed;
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
    return QStringLiteral("%1 of %2 apps read").arg(m_appsRead).arg(m_appsListed);
}

std::optional<QDateTime> CrashesModel::walkWaitsUntil(const ASCCredentials &credentials, int cost) const {
    if (m_options.walkGate) return m_options.walkGate(credentials);
    const auto turn = m_service->walkTurn(credentials, std::max(cost, 1));
    if (turn) return std::nullopt;
    return turn.from;
}

QString CrashesModel::pauseText() const {
    if (!m_pausedUntil) return {};
    if (m_appsRead < m_appsListed) return m_service->walkPausedText(m_appsRead, m_appsListed, *m_pausedUntil);
    const QString when = RateLimitWaits::untilText(*m_pausedUntil, clock().now(), clock().timeZone());
    return QStringLiteral("Read the newest days of all %1 apps. Their older days are read from %2, so that App Store Connect "
                          "stays open for your other screens.")
        .arg(m_appsListed)
        .arg(when);
}

QList<CrashesModel::Row> CrashesModel::sortedRows() const {
    if (!m_allShown) return m_rows;
    QList<Row> sorted = m_rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Row &a, const Row &b) {
        return a.build.uploadedDate.value_or(ASCDates::distantPast()) > b.build.uploadedDate.value_or(ASCDates::distantPast());
    });
    return sorted;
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
    tiles.partial = known < m_rows.size() || !m_problems.isEmpty() || someDaysUnread || m_appsRead < m_appsListed;
    if (known > 0 || !tiles.partial) {
        tiles.totalCrashes = total;
        tiles.affectedBuilds = affected;
        if (!tiles.topSignature) tiles.topSignature = 0.0;   // figures read, no signature among them
    }
    tiles.appsTracked = int(apps.size());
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
    const QString days = row.isPartial() ? QStringLiteral(" in the newest %1 of %2 days").arg(row.daysRead).arg(row.daysListed) : QString();
    if (*row.crashes == 0) return QStringLiteral("No crashes reported") + days + QLatin1Char('.');
    const QString crashes = *row.crashes == 1 ? QStringLiteral("1 crash") : QStringLiteral("%1 crashes").arg(*row.crashes);
    return crashes + QStringLiteral(" reported for version ") + row.build.versionString.trimmed() + days + QLatin1Char('.');
}

QString CrashesModel::signatureCount(qsizetype count) {
    return count == 1 ? QStringLiteral("1 signature") : QStringLiteral("%1 signatures").arg(count);
}

