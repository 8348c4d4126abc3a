#include "analytics/CrashesModel.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsReports.h"
#include "analytics/CrashSpikeCheck.h"
#include "connect/ASCDates.h"
#include "connect/ASCService.h"
#include "connect/KeptAnswers.h"
#include "connect/ReportTables.h"
#include "platform/Defaults.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

CrashesModel::CrashesModel(QObject *parent) : CrashesModel(Options{}, parent) {}

CrashesModel::CrashesModel(Options options, QObject *parent) : QObject(parent), m_options(options), m_service(makeService()) {}

CrashesModel::~CrashesModel() = default;

std::unique_ptr<ASCService> CrashesModel::makeService() const {
    auto service = std::make_unique<ASCService>(m_options.ascBase.isEmpty() ? ASCService::defaultBaseUrl() : m_options.ascBase,
                                                clock());
    if (m_options.loopbackFilesAllowed) service->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    return service;
}

const Clock &CrashesModel::clock() const { return m_options.clock ? *m_options.clock : Clock::system(); }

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
    m_rows.clear();
    m_problems.clear();
    m_expanded.reset();
    setStatus(Status::idle);
}

namespace {

// One app's crash figures as read, kept per account, diagnostic type and app.
// `spikeChecked` is shared by every copy of the answer (the kept one included):
// once a spike check has seen its figures, no later load checks them again.
struct AppAnswer {
    QList<CrashesModel::Row> rows;
    std::shared_ptr<bool> spikeChecked = std::make_shared<bool>(false);
};

QString keptKey(ASC::DiagnosticType type, const QString &appID) {
    return QStringLiteral("crashes\n%1\n").arg(int(type)) + appID;
}

// The crash figure of each build of one app: its version's total, or why there is none.
void fillCrashes(QList<CrashesModel::Row> &appRows, const QHash<QString, qint64> *crashesByVersion, const QString &reason) {
    for (auto &row : appRows) {
        const QString version = row.build.versionString.trimmed();
        for (const auto &other : std::as_const(appRows)) {
            if (other.build.buildID != row.build.buildID && !version.isEmpty() && other.build.versionString.trimmed() == version) {
                row.sharedWith.append(other.build.buildNumber);
            }
        }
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

QCoro::Task<> CrashesModel::load(ASCCredentials credentials, bool force) {
    if (!credentials.isComplete()) co_return;
    if (m_status == Status::loading && !force) co_return;
    const quint64 generation = ++m_generation;
    QPointer<CrashesModel> self(this);
    // Superseded by a newer load, or its account replaced or cleared.
    const auto current = [&] { return self && m_generation == generation && credentials.lease.isLive(); };
    const Clock &clock = this->clock();
    const ASC::DiagnosticType type = m_type;
    setStatus(Status::loading);

    QList<ASCApp> apps;
    try {
        // A visit takes the app list read a moment ago; Refresh (force) asks again.
        auto listing = m_service->listAppsReusing(credentials, force);
        apps = co_await std::move(listing);
    } catch (const ASCError &error) {
        if (current()) setStatus(Status::error, error.description());
        co_return;
    }
    if (!current()) co_return;

    // A visit shows at once what was read of each app a moment ago for the
    // account and type (by any model), and asks only for the other apps.
    const QUrl base = m_service->baseUrl();
    QHash<QString, AppAnswer> answers;
    QList<AppProblem> problems;
    if (!force) {
        for (const auto &app : std::as_const(apps)) {
            auto kept = KeptAnswers::find<AppAnswer>(base, credentials, keptKey(type, app.id), clock.now());
            if (!kept) continue;
            for (auto &row : kept->rows) row.build.appName = app.name;
            answers.insert(app.id, std::move(*kept));
        }
    }
    // The rows of every app answered so far, in list order.
    const auto publish = [&] {
        m_rows.clear();
        for (const auto &app : std::as_const(apps))
            if (const auto found = answers.constFind(app.id); found != answers.constEnd()) m_rows.append(found->rows);
        m_problems = problems;
        Q_EMIT changed();
    };
    publish();

    // Each app read in turn is kept as its answer arrives, so leaving the
    // screen mid-way loses nothing read; an app that failed is asked again next time.
    for (const auto &app : std::as_const(apps)) {
        if (answers.contains(app.id)) continue;
        ASC::AppCrashStats stats;
        try {
            auto reading = m_service->fetchAppCrashStats({app}, credentials, type);
            stats = co_await std::move(reading);
        } catch (const ASCError &error) {
            // Refused for too many requests: no further app is asked for, and the load says so once.
            if (current()) setStatus(Status::error, error.description());
            co_return;
        }
        if (!current()) co_return;
        if (!stats.failures.isEmpty()) {
            for (const auto &failure : std::as_const(stats.failures)) problems.append(AppProblem{failure.appName, failure.description});
            publish();
            continue;
        }

        AppAnswer answer;
        for (const auto &build : std::as_const(stats.builds)) answer.rows.append(Row{build, std::nullopt, {}, {}});
        bool failed = false;
        if (!answer.rows.isEmpty()) {
            // Only the listed builds' versions are summed: a report's other rows cost no memory.
            // A Refresh too reads the builds and signatures anew but takes the report
            // instances read before this run as kept: an instance never changes once made.
            QSet<QString> versions;
            for (const auto &row : std::as_const(answer.rows)) versions.insert(row.build.versionString.trimmed());
            std::optional<AnalyticsReports::CrashTotals> totals;
            QString reason;
            try {
                auto reading = AnalyticsReports::fetchCrashTotals(*m_service, app.id, reportDays, credentials, versions);
                totals = co_await std::move(reading);
                if (totals->availability != AnalyticsReports::Availability::read) {
                    reason = unavailableText(int(totals->availability));
                    totals.reset();
                }
            } catch (const ASCError &error) {
                if (!current()) co_return;
                if (error.isRateLimited()) {
                    setStatus(Status::error, error.description());
                    co_return;
                }
                reason = QStringLiteral("Couldn't read the App Crashes report: ") + error.description();
                problems.append(AppProblem{app.name, reason});
                failed = true;
            }
            fillCrashes(answer.rows, totals ? &totals->crashesByVersion : nullptr, reason);
        }
        if (!failed) KeptAnswers::keep(base, credentials, keptKey(type, app.id), answer, clock.now());
        if (!current()) co_return;
        answers.insert(app.id, std::move(answer));
        publish();
    }
    setStatus(Status::ok);

    if (spikeAlertsEnabled()) {
        // Figures a check has seen already are not checked again: a kept answer
        // that an earlier check compared would otherwise store its older total
        // over a newer one. Figures read by a load that ended before its check
        // (the screen was left) are checked by the load that shows them.
        QList<CrashSpikeCheck::BuildTotal> known;
        QList<std::shared_ptr<bool>> checking;
        for (const auto &app : std::as_const(apps)) {
            const auto found = answers.constFind(app.id);
            if (found == answers.constEnd() || *found->spikeChecked) continue;
            checking.append(found->spikeChecked);
            for (const auto &row : found->rows) {
                if (row.crashes) known.append({row.build.buildID, row.build.appName, row.build.displayVersion(), *row.crashes});
            }
        }
        if (known.isEmpty()) co_return;
        // A spike of an account dropped while the notification service answered isn't shown
        // (a later load of the same account doesn't drop it: the totals are kept already).
        auto check = CrashSpikeCheck::run(known, credentials, m_options.defaults, m_options.notifier);
        for (const auto &checked : std::as_const(checking)) *checked = true;
        co_await std::move(check);
    }
}

QList<CrashesModel::Row> CrashesModel::sortedRows() const {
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
    tiles.partial = known < m_rows.size() || !m_problems.isEmpty();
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
    if (*row.crashes == 0) return QStringLiteral("No crashes reported.");
    const QString crashes = *row.crashes == 1 ? QStringLiteral("1 crash") : QStringLiteral("%1 crashes").arg(*row.crashes);
    return crashes + QStringLiteral(" reported for version ") + row.build.versionString.trimmed() + QLatin1Char('.');
}

QString CrashesModel::signatureCount(qsizetype count) {
    return count == 1 ? QStringLiteral("1 signature") : QStringLiteral("%1 signatures").arg(count);
}

