#include "analytics/AnalyticsReports.h"

#include "connect/ASCService.h"
#include "connect/ReportTables.h"
#include "connect/UnicodeText.h"

#include <QSet>

namespace AnalyticsReports {

const QStringList engagementReports{QStringLiteral("App Store Discovery and Engagement Standard"),
                                    QStringLiteral("App Store Discovery and Engagement Detailed")};
const QStringList downloadsReports{QStringLiteral("App Downloads Standard"), QStringLiteral("App Downloads Detailed")};
const QStringList crashReports{QStringLiteral("App Crashes")};

namespace {

using ReportTables::addSaturating;

std::optional<qsizetype> column(const ReportTables::Table &table, const char *name) {
    const qsizetype at = table.header.indexOf(QLatin1String(name));
    if (at < 0) return std::nullopt;
    return at;
}

QString cell(const QStringList &row, std::optional<qsizetype> at) {
    return at && *at < row.size() ? row[*at] : QString();
}

std::optional<qint64> number(const QStringList &row, std::optional<qsizetype> at) {
    if (!at || *at >= row.size()) return std::nullopt;
    QString text = row[*at];
    text.remove(QLatin1Char(','));
    return ReportTables::readInteger(text);
}

// A row's own day; the instance's day when the row has none that reads.
QDate rowDay(const QStringList &row, std::optional<qsizetype> dateColumn, const QDate &fallback) {
    const QDate day = QDate::fromString(cell(row, dateColumn).trimmed(), Qt::ISODate);
    return day.isValid() ? day : fallback;
}

QString folded(const QString &text) { return UnicodeText::lowercased(text.trimmed()); }

std::optional<ASC::AnalyticsReport> reportNamed(const QList<ASC::AnalyticsReport> &reports, const QStringList &names) {
    for (const auto &name : names) {
        for (const auto &report : reports) {
            if (report.name.trimmed().compare(name, Qt::CaseInsensitive) == 0) return report;
        }
    }
    return std::nullopt;
}

}

QCoro::Task<Availability> read(ASCService &service, QString appID, ASCCredentials credentials, QStringList names, int instances,
                               SegmentTally &tally, std::function<void(const QString &text, const QDate &instanceDay)> onSegment) {
    std::optional<QString> requestID;
    for (const auto &request : co_await service.fetchAnalyticsReportRequests(appID, credentials)) {
        if (request.accessType == QStringLiteral("ONGOING") && !request.stoppedDueToInactivity) {
            requestID = request.id;
            break;
        }
    }
    if (!requestID) co_return Availability::noRequest;

    const auto report = reportNamed(co_await service.fetchAnalyticsReports(*requestID, credentials), names);
    if (!report) co_return Availability::noReport;

    const auto listed = co_await service.fetchReportInstances(report->id, QStringLiteral("DAILY"), credentials);
    if (listed.isEmpty()) co_return Availability::noInstances;

    // Newest first; undated instances come last and are read only within the count.
    for (qsizetype i = 0; i < std::min<qsizetype>(listed.size(), std::max(instances, 0)); ++i) {
        const auto &instance = listed[i];
        const QDate day = instance.processingDate ? instance.processingDate->date() : QDate();
        const auto segments = co_await service.fetchReportSegments(instance.id, credentials);
        for (const auto &segment : segments) {
            try {
                const QString text = co_await service.downloadSegment(segment.url);
                ++tally.read;
                onSegment(text, day);
            } catch (const ASCError &error) {
                ++tally.failed;
                if (!tally.firstFailure) tally.firstFailure = error;
            }
        }
    }
    co_return Availability::read;
}

// ---- The conversion funnel ---------------------------------------------------------------

void addEngagementSegment(const QString &text, const QDate &fallbackDay, QMap<QDate, FunnelDay> &days) {
    const ReportTables::Table table = ReportTables::read(text);
    const auto date = column(table, "date");

    // The older layout names its measures in the header.
    const auto impressionsColumn = column(table, "impressions");
    const auto pageViewsColumn = column(table, "product page views");
    if (impressionsColumn || pageViewsColumn) {
        for (const auto &row : table.rows) {
            const QDate day = rowDay(row, date, fallbackDay);
            if (!day.isValid()) continue;
            FunnelDay &entry = days[day];
            if (const auto value = number(row, impressionsColumn)) addSaturating(entry.impressions, *value);
            if (const auto value = number(row, pageViewsColumn)) addSaturating(entry.productPageViews, *value);
        }
        return;
    }

    const auto event = column(table, "event");
    const auto pageType = column(table, "page type");
    const auto counts = column(table, "counts");
    if (!event || !counts) return;
    for (const auto &row : table.rows) {
        const auto value = number(row, counts);
        if (!value) continue;
        const QString kind = folded(cell(row, event));
        const bool impression = kind == QStringLiteral("impression");
        const bool productPageView = kind == QStringLiteral("page view") &&
                                     (!pageType || folded(cell(row, pageType)) == QStringLiteral("product page"));
        if (!impression && !productPageView) continue;
        const QDate day = rowDay(row, date, fallbackDay);
        if (!day.isValid()) continue;
        addSaturating(impression ? days[day].impressions : days[day].productPageViews, *value);
    }
}

void addDownloadsSegment(const QString &text, const QDate &fallbackDay, QMap<QDate, FunnelDay> &days) {
    const ReportTables::Table table = ReportTables::read(text);
    const auto date = column(table, "date");
    auto counts = column(table, "counts");
    if (!counts) counts = column(table, "total downloads");
    if (!counts) return;
    for (const auto &row : table.rows) {
        const auto value = number(row, counts);
        if (!value) continue;
        const QDate day = rowDay(row, date, fallbackDay);
        if (!day.isValid()) continue;
        addSaturating(days[day].downloads, *value);
    }
}

QCoro::Task<Funnel> fetchFunnel(ASCService &service, QString appID, int days, ASCCredentials credentials) {
    Funnel funnel;
    QMap<QDate, FunnelDay> byDay;

    std::function<void(const QString &, const QDate &)> engagement = [&byDay](const QString &text, const QDate &day) {
        addEngagementSegment(text, day, byDay);
    };
    auto engagementRead = read(service, appID, credentials, engagementReports, days, funnel.tally, std::move(engagement));
    const Availability availability = co_await std::move(engagementRead);
    switch (availability) {
    case Availability::noRequest: funnel.status = QStringLiteral("noRequest"); co_return funnel;
    case Availability::noReport: funnel.status = QStringLiteral("noReportsYet"); co_return funnel;
    case Availability::noInstances: funnel.status = QStringLiteral("noInstances"); co_return funnel;
    case Availability::read: break;
    }

    std::function<void(const QString &, const QDate &)> downloads = [&byDay](const QString &text, const QDate &day) {
        addDownloadsSegment(text, day, byDay);
    };
    auto downloadsRead = read(service, appID, credentials, downloadsReports, days, funnel.tally, std::move(downloads));
    co_await std::move(downloadsRead);

    // Zeros from files that couldn't be read aren't figures: when none could, say why.
    if (funnel.tally.failed > 0 && funnel.tally.read == 0) throw *funnel.tally.firstFailure;

    // The newest `days` days, oldest first.
    auto it = byDay.cend();
    QList<ASC::AnalyticsFunnelPoint> newestFirst;
    while (it != byDay.cbegin() && newestFirst.size() < days) {
        --it;
        newestFirst.append(ASC::AnalyticsFunnelPoint{QDateTime(it.key(), QTime(0, 0), Qt::UTC), it->impressions,
                                                     it->productPageViews, it->downloads});
    }
    for (auto point = newestFirst.crbegin(); point != newestFirst.crend(); ++point) funnel.points.append(*point);
    funnel.status = funnel.points.isEmpty() ? QStringLiteral("emptyData") : QStringLiteral("ok");
    co_return funnel;
}

// ---- Crashes --------------------------------------------------------------------------------

void addCrashSegment(const QString &text, QHash<QString, qint64> &crashesByVersion) {
    const ReportTables::Table table = ReportTables::read(text);
    const auto version = column(table, "app version");
    const auto crashes = column(table, "crashes");
    if (!version || !crashes) {
        throw ASCError::parseFailed(QStringLiteral("The App Crashes report has no \"App Version\" and \"Crashes\" columns."));
    }
    for (const auto &row : table.rows) {
        if (const auto value = number(row, crashes)) addSaturating(crashesByVersion[cell(row, version).trimmed()], *value);
    }
}

QCoro::Task<CrashTotals> fetchCrashTotals(ASCService &service, QString appID, int days, ASCCredentials credentials) {
    CrashTotals totals;
    SegmentTally tally;
    std::optional<ASCError> unreadable;
    std::function<void(const QString &, const QDate &)> add = [&totals, &unreadable](const QString &text, const QDate &) {
        if (unreadable) return;
        try {
            addCrashSegment(text, totals.crashesByVersion);
        } catch (const ASCError &error) {
            unreadable = error;
        }
    };
    auto reading = read(service, appID, credentials, crashReports, days, tally, std::move(add));
    totals.availability = co_await std::move(reading);
    if (unreadable) throw *unreadable;
    // A total over files that couldn't all be read would be too low: no figure is better.
    if (tally.firstFailure) throw *tally.firstFailure;
    co_return totals;
}

}
