/*
 * Gives the media, report and event records their derived values: fixed strings for enums, totals
 * over rows, and text for display. Everything is computed on each call from the record's current
 * fields and nothing is cached, so a changed row shows in the next total. The only lasting state
 * is a constant label table.
 */
#include "connect/ASCMediaRecords.h"

#include "connect/ReportTables.h"

namespace ASC {

QString rawValue(FunnelStatus status) {
    switch (status) {
    case FunnelStatus::noRequest: return QStringLiteral("noRequest");
    case FunnelStatus::noReportsYet: return QStringLiteral("noReportsYet");
    case FunnelStatus::noInstances: return QStringLiteral("noInstances");
    case FunnelStatus::emptyData: return QStringLiteral("emptyData");
    case FunnelStatus::ok: return QStringLiteral("ok");
    }
    // Reached when the value matches no case, such as an integer cast to the enum; the result is
    // then a null string.
    return {};
}

QString rawValue(DiagnosticType type) {
    switch (type) {
    case DiagnosticType::diskWrites: return QStringLiteral("DISK_WRITES");
    case DiagnosticType::hangs: return QStringLiteral("HANGS");
    case DiagnosticType::launches: return QStringLiteral("LAUNCHES");
    }
    return {};
}

QString rawValue(EventImageKind kind) {
    switch (kind) {
    case EventImageKind::card: return QStringLiteral("EVENT_CARD");
    case EventImageKind::detail: return QStringLiteral("EVENT_DETAILS_PAGE");
    }
    return {};
}

// Sums with addSaturating instead of +=, because overflow of a signed qint64 is undefined
// behaviour. No rows give 0.
qint64 SubscriptionSnapshot::totalActiveStandard() const {
    qint64 total = 0;
    for (const auto &row : rows) ReportTables::addSaturating(total, row.activeStandard);
    return total;
}

qint64 SubscriptionSnapshot::totalFreeTrial() const {
    qint64 total = 0;
    for (const auto &row : rows) ReportTables::addSaturating(total, row.activeFreeTrial);
    return total;
}

// Two counts per row go into one total: rows with billingRetry 3 and gracePeriod 2, then 4 and 0,
// give 9.
qint64 SubscriptionSnapshot::totalAtRisk() const {
    qint64 total = 0;
    for (const auto &row : rows) {
        ReportTables::addSaturating(total, row.billingRetry);
        ReportTables::addSaturating(total, row.gracePeriod);
    }
    return total;
}

// A plain sum, not scaled to 1: weights 0.5 and 0.25 give 0.75, and no signatures give 0.
double BuildCrashStats::totalWeight() const {
    double total = 0;
    for (const auto &signature : signatures) total += signature.weight;
    return total;
}

// Version "1.2" with build "34" gives "1.2 (34)"; without a version it is just "34".
QString BuildCrashStats::displayVersion() const {
    if (versionString.isEmpty()) return buildNumber;
    return versionString + QStringLiteral(" (") + buildNumber + QLatin1Char(')');
}

QString CustomProductPage::stateLabel() const { return stateLabel(stateRaw); }

QString CustomProductPage::stateLabel(const QString &stateRaw) {
    // Built on the first call and only read afterwards. Keys match exactly, including case.
    static const QHash<QString, QString> labels{
        {QStringLiteral("PREPARE_FOR_SUBMISSION"), QStringLiteral("Draft")},
        {QStringLiteral("IN_REVIEW"), QStringLiteral("In review")},
        {QStringLiteral("READY_FOR_DISTRIBUTION"), QStringLiteral("Live")},
        // The state of today's page versions once App Store Connect approved them.
        {QStringLiteral("APPROVED"), QStringLiteral("Live")},
        {QStringLiteral("REJECTED"), QStringLiteral("Rejected")},
        {QStringLiteral("DEVELOPER_REMOVED_FROM_SALE"), QStringLiteral("Removed")},
        {QStringLiteral("REPLACED_WITH_NEW_VERSION"), QStringLiteral("Replaced")},
    };
    const auto it = labels.constFind(stateRaw);
    if (it != labels.constEnd()) return *it;
    // WAITING_FOR_REVIEW → Waiting For Review
    QStringList words = stateRaw.split(QLatin1Char('_'));
    for (auto &word : words) {
        // An empty word, from a doubled underscore or an empty state, is kept: "A__B" becomes "A
        // B" with two spaces, and an empty state gives an empty label.
        if (word.isEmpty()) continue;
        word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

}
