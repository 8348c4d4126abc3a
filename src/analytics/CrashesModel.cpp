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
                                                m_options.clock ? *m_options.clock : Clock::system());
    if (m_options.loopbackFilesAllowed) service->setAssetHosts(ASCService::AssetHosts::loopbackHttpAllowed);
    return service;
}

QDateTime CrashesModel::now() const { return (m_options.clock ? *m_options.clock : Clock::system()).now(); }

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

QCoro::Task<> CrashesModel::load(ASCCredentials credentials, bool force) {
    if (!credentials.isComplete()) co_return;
    if (m_status == Status::loading && !force) co_return;
    const quint64 generation = ++m_generation;
    QPointer<CrashesModel> self(this);
    // Superseded by a newer load, or its account replaced or cleared.
    const auto current = [&] { return self && m_generation == generation && credentials.lease.isLive(); };
    // A visit shows the figures read a moment ago for the account and type (by any model), asking nothing.
    const QUrl base = m_service->baseUrl();
    const QString keptKey = QStringLiteral("crashes\n") + QString::number(int(m_type));
    if (!force) {
        if (auto kept = KeptAnswers::find<std::pair<QList<Row>, QList<AppProblem>>>(base, credentials, keptKey, now())) {
            m_rows = std::move(kept->first);
            m_problems = std::move(kept->second);
            setStatus(Status::ok);
            co_return;
        }
    }
    setStatus(Status::loading);

    QList<ASCApp> apps;
    ASC::AppCrashStats stats;
    try {
        // A visit takes the app list read a moment ago; Refresh (force) asks again.
        auto listing = m_service->listAppsReusing(credentials, force);
        apps = co_await std::move(listing);
        if (!current()) co_return;
        stats = co_await m_service->fetchAppCrashStats(apps, credentials, m_type);
        if (!current()) co_return;
    } catch (const ASCError &error) {
        if (current()) setStatus(Status::error, error.description());
        co_return;
    }

    QList<AppProblem> problems;
    for (const auto &failure : stats.failures) problems.append(AppProblem{failure.appName, failure.description});

    QList<Row> rows;
    for (const auto &app : apps) {
        QList<Row> appRows;
        for (const auto &build : stats.builds) {
            if (build.appID == app.id) appRows.append(Row{build, std::nullopt, {}, {}});
        }
        if (appRows.isEmpty()) continue;

        // Only the listed builds' versions are summed: a report's other rows cost no memory.
        QSet<QString> versions;
        for (const auto &row : appRows) versions.insert(row.build.versionString.trimmed());
        std::optional<AnalyticsReports::CrashTotals> totals;
        QString reason;
        try {
            auto reading = AnalyticsReports::fetchCrashTotals(*m_service, app.id, reportDays, credentials, versions);
            totals = co_await std::move(reading);
            if (!current()) co_return;
            if (totals->availability != AnalyticsReports::Availability::read) {
                reason = unavailableText(int(totals->availability));
                totals.reset();
            }
        } catch (const ASCError &error) {
            if (!current()) co_return;
            // Refused for too many requests: no further app's report is asked for, and the load says so once.
            if (error.isRateLimited()) {
                setStatus(Status::error, error.description());
                co_return;
            }
            reason = QStringLiteral("Couldn't read the App Crashes report: ") + error.description();
            problems.append(AppProblem{app.name, reason});
        }

        for (auto &row : appRows) {
            const QString version = row.build.versionString.trimmed();
            for (const auto &other : appRows) {
                if (other.build.buildID != row.build.buildID && !version.isEmpty() && other.build.versionString.trimmed() == version) {
                    row.sharedWith.append(other.build.buildNumber);
                }
            }
            if (!totals) {
                row.unavailableReason = reason;
            } else if (version.isEmpty()) {
                row.unavailableReason = QStringLiteral("This build has no version to match the report's rows.");
            } else {
                row.crashes = totals->crashesByVersion.value(version, 0);
            }
        }
        rows.append(appRows);
    }

    m_rows = rows;
    m_problems = problems;
    KeptAnswers::keep(base, credentials, keptKey, std::pair(rows, problems), now());
    setStatus(Status::ok);

    if (spikeAlertsEnabled()) {
        QList<CrashSpikeCheck::BuildTotal> known;
        for (const auto &row : rows) {
            if (row.crashes) known.append({row.build.buildID, row.build.appName, row.build.displayVersion(), *row.crashes});
        }
        // A spike of an account dropped while the notification service answered isn't shown
        // (a later load of the same account doesn't drop it: the totals are kept already).
        auto check = CrashSpikeCheck::run(known, credentials, m_options.defaults, m_options.notifier);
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

