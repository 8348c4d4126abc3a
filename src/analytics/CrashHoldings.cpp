/*
 * Answers are served from two layers: hashes in memory, and JSON records in the archive that fill
 * them on demand. The first question about an app pulls its report, and its builds of the asked
 * type, from the archive, and a set remembers that this was done even if nothing came back. What
 * the walk reads anew enters through the keep methods, which mark the app as already read so that
 * an archived record can't later replace the newer data. The app list and builds are written to
 * the archive here as they change, while reports go only into memory.
 */
#include "analytics/CrashHoldings.h"

#include "analytics/CrashesModel.h"
#include "connect/KeptAnswers.h"
#include "store/AccountArchive.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>

namespace {

// The archive's records (beside the report's own, AnalyticsReports):
//   "crash apps": {"apps": [["<id>", "<name>"], ...]}
//   "crash builds\n<type>\n<app id>": {"at": <ms since the epoch>, "builds": [{"id", "number", "version",
//       "uploaded" (ISO 8601, absent when unknown), "signatures": [{"id", "type", "signature", "weight"}],
//       "unread": true (only where the build's signature list couldn't be read)}]}
// A record that isn't of its form counts as none.
const QString appsKey = QStringLiteral("crash apps");
// The type's numeric value is part of the key on disk, so renumbering the enum would make kept
// records unreachable or file them under another type.
QString buildsKey(ASC::DiagnosticType type, const QString &appID) {
    return QStringLiteral("crash builds\n%1\n").arg(int(type)) + appID;
}

QByteArray buildsRecord(const CrashHoldings::Builds &builds) {
    QJsonArray list;
    for (const auto &build : builds.list) {
        QJsonArray signatures;
        for (const auto &signature : build.signatures)
            signatures.append(QJsonObject{{QStringLiteral("id"), signature.id}, {QStringLiteral("type"), signature.diagnosticType},
                                          {QStringLiteral("signature"), signature.signature}, {QStringLiteral("weight"), signature.weight}});
        QJsonObject entry{{QStringLiteral("id"), build.buildID}, {QStringLiteral("number"), build.buildNumber},
                          {QStringLiteral("version"), build.versionString}, {QStringLiteral("signatures"), signatures}};
        if (build.uploadedDate) entry.insert(QStringLiteral("uploaded"), build.uploadedDate->toString(Qt::ISODateWithMs));
        if (build.signaturesUnread) entry.insert(QStringLiteral("unread"), true);
        list.append(entry);
    }
    // JSON numbers are doubles, which hold milliseconds since the epoch exactly up to 2^53, far
    // beyond present dates.
    return QJsonDocument(QJsonObject{{QStringLiteral("at"), double(builds.readAt.toMSecsSinceEpoch())}, {QStringLiteral("builds"), list}})
        .toJson(QJsonDocument::Compact);
}

// The app id comes from the caller because the record has it only in its key. The app's name isn't
// stored either, and readBuildsOf fills it in.
std::optional<CrashHoldings::Builds> buildsFrom(const QByteArray &bytes, const QString &appID) {
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    // The default of -1 makes a missing or non-numeric time fail the check below, while 0 still
    // passes as a valid time.
    const double at = record.value(QStringLiteral("at")).toDouble(-1);
    if (at < 0 || !record.value(QStringLiteral("builds")).isArray()) return std::nullopt;
    CrashHoldings::Builds builds;
    builds.readAt = QDateTime::fromMSecsSinceEpoch(qint64(at), QTimeZone::utc());
    for (const auto &value : record.value(QStringLiteral("builds")).toArray()) {
        const QJsonObject entry = value.toObject();
        ASC::BuildCrashStats build;
        build.buildID = entry.value(QStringLiteral("id")).toString();
        // One build without an id discards the whole record, so a partial list is never shown as
        // if it were complete.
        if (build.buildID.isEmpty()) return std::nullopt;
        build.appID = appID;
        build.buildNumber = entry.value(QStringLiteral("number")).toString();
        build.versionString = entry.value(QStringLiteral("version")).toString();
        // An absent date reads as an empty string, which parses to an invalid QDateTime and leaves
        // the date unset.
        const QDateTime uploaded = QDateTime::fromString(entry.value(QStringLiteral("uploaded")).toString(), Qt::ISODateWithMs);
        if (uploaded.isValid()) build.uploadedDate = uploaded;
        build.signaturesUnread = entry.value(QStringLiteral("unread")).toBool();
        for (const auto &item : entry.value(QStringLiteral("signatures")).toArray()) {
            const QJsonObject signature = item.toObject();
            build.signatures.append(ASC::DiagnosticSignature{signature.value(QStringLiteral("id")).toString(),
                                                             signature.value(QStringLiteral("type")).toString(),
                                                             signature.value(QStringLiteral("signature")).toString(),
                                                             signature.value(QStringLiteral("weight")).toDouble(1)});
        }
        builds.list.append(build);
    }
    return builds;
}

}

// Trimming merges strings that differ only in outer spaces: "1.2" and "1.2 " give one entry.
QSet<QString> CrashHoldings::versionsOf(const QList<ASC::BuildCrashStats> &builds) {
    QSet<QString> versions;
    for (const auto &build : builds) versions.insert(build.versionString.trimmed());
    return versions;
}

// The address is computed from m_base because the parameter has been moved from by then. This
// relies on m_base being declared before m_address. The archive is held by reference and must
// outlive this object.
CrashHoldings::CrashHoldings(QUrl base, ASCCredentials credentials, AccountArchive &archive)
    : m_base(std::move(base)), m_address(AnalyticsReports::archiveAddress(m_base)), m_credentials(std::move(credentials)), m_archive(archive) {}

std::shared_ptr<CrashHoldings> CrashHoldings::of(const QUrl &base, const ASCCredentials &credentials, AccountArchive &archive) {
    // The archive's path is in the key so that the same account opened with two archives gets
    // separate holdings.
    const QString key = QStringLiteral("crashes held\n") + archive.path();
    if (auto held = KeptAnswers::findLasting<std::shared_ptr<CrashHoldings>>(base, credentials, key)) return *held;
    std::shared_ptr<CrashHoldings> made(new CrashHoldings(base, credentials, archive));
    made->readFromArchive();
    KeptAnswers::keepLasting(base, credentials, key, made);
    return made;
}

std::optional<QByteArray> CrashHoldings::read(const QString &key) const { return m_archive.read(m_address, m_credentials.accountID(), key); }

void CrashHoldings::write(const QString &key, const QByteArray &value) const {
    m_archive.write(m_address, m_credentials.accountID(), key, value, m_credentials.lease);
}

// A missing or malformed record falls through as an empty object and leaves the list empty. Pairs
// without an id are skipped.
void CrashHoldings::readFromArchive() {
    const QJsonObject record = QJsonDocument::fromJson(read(appsKey).value_or(QByteArray())).object();
    for (const auto &value : record.value(QStringLiteral("apps")).toArray()) {
        const QJsonArray pair = value.toArray();
        ASCApp app;
        app.id = pair.at(0).toString();
        app.name = pair.at(1).toString();
        if (!app.id.isEmpty()) m_apps.append(app);
    }
}

void CrashHoldings::readApp(const QString &appID) {
    if (m_appsRead.contains(appID)) return;
    // Marked before the lookup, so an app with no kept report isn't looked up again on every call.
    m_appsRead.insert(appID);
    // The versions asked for are set by the walk from the builds it shows; every kept instance serves meanwhile.
    if (auto report = AnalyticsReports::heldCrashReport(&m_archive, m_base, m_credentials, appID, CrashesModel::reportDays, {}))
        m_reports.insert(appID, Report{std::move(report), true});
}

void CrashHoldings::readBuildsOf(ASC::DiagnosticType type, const QString &appID) {
    auto &asked = m_buildsRead[int(type)];
    if (asked.contains(appID)) return;
    asked.insert(appID);
    // The report has to be in memory first, because the builds read below may supply the versions
    // it is asked for.
    readApp(appID);
    const auto bytes = read(buildsKey(type, appID));
    if (!bytes) return;
    auto builds = buildsFrom(*bytes, appID);
    if (!builds) return;
    const QString appName = nameOf(m_apps, appID);
    if (!appName.isEmpty())
        for (auto &build : builds->list) build.appName = appName;
    // A report held from before is asked for these builds' versions.
    if (const auto found = m_reports.constFind(appID); found != m_reports.constEnd() && found->report->versions.isEmpty())
        found->report->retake(versionsOf(builds->list));
    // The move comes last, since the versions above are taken from the same list.
    m_builds[int(type)].insert(appID, std::move(*builds));
}

void CrashHoldings::setApps(QList<ASCApp> apps) {
    if (apps == m_apps) return;
    m_apps = std::move(apps);
    QJsonArray list;
    for (const auto &app : std::as_const(m_apps)) list.append(QJsonArray{app.id, app.name});
    write(appsKey, QJsonDocument(QJsonObject{{QStringLiteral("apps"), list}}).toJson(QJsonDocument::Compact));
}

// The pointer leads into the type's hash. A later insertion for that type, by keepBuilds or by
// another app's first read, can invalidate it, so use it before then.
const CrashHoldings::Builds *CrashHoldings::builds(ASC::DiagnosticType type, const QString &appID) {
    readBuildsOf(type, appID);
    const auto &byApp = m_builds[int(type)];
    const auto found = byApp.constFind(appID);
    return found == byApp.constEnd() ? nullptr : &*found;
}

// Each type is loaded from the archive if needed. With lists read at 10:00 and 10:05 the second is
// returned, and on a tie the earlier type in diagnosticTypes wins. Holding `newest` across the
// calls works because each type has its own inner hash.
const CrashHoldings::Builds *CrashHoldings::buildsOfAnotherType(ASC::DiagnosticType type, const QString &appID) {
    const Builds *newest = nullptr;
    for (auto other : CrashesModel::diagnosticTypes) {
        if (other == type) continue;
        if (const Builds *held = builds(other, appID); held && (!newest || held->readAt > newest->readAt)) newest = held;
    }
    return newest;
}

void CrashHoldings::keepBuilds(ASC::DiagnosticType type, const QString &appID, Builds builds) {
    readApp(appID);
    // Without this mark, the next builds() call could load the archived record over the list kept
    // here.
    m_buildsRead[int(type)].insert(appID);
    // The record is made before the list is moved into memory on the next line.
    write(buildsKey(type, appID), buildsRecord(builds));
    m_builds[int(type)].insert(appID, std::move(builds));
}

const CrashHoldings::Report *CrashHoldings::report(const QString &appID) {
    readApp(appID);
    const auto found = m_reports.constFind(appID);
    return found == m_reports.constEnd() ? nullptr : &*found;
}

// The report must not be null, as readBuildsOf dereferences whatever is held. Marking the app as
// read keeps readApp from replacing this report with the archived one.
void CrashHoldings::keepReport(const QString &appID, std::shared_ptr<AnalyticsReports::CrashReport> report, bool spikeChecked) {
    m_appsRead.insert(appID);
    m_reports.insert(appID, Report{std::move(report), spikeChecked});
}

// Does nothing when no report is in memory, and doesn't consult the archive: a report loaded from
// there already counts as checked.
void CrashHoldings::setSpikeChecked(const QString &appID) {
    if (const auto found = m_reports.find(appID); found != m_reports.end()) found->spikeChecked = true;
}
