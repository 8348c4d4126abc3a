#pragma once

#include "connect/ASCRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Records of the media, report and event operations of ASCService, named
// through ASCService:: aliases like the core's records. Plain values; texts the
// server leaves out take the placeholder each field names.
namespace ASC {

// ---- Screenshot sets and asset uploads -------------------------------------------

struct ScreenshotSet {
    QString id;
    QString displayType;                   // e.g. "APP_IPHONE_67"; empty when absent
    bool operator==(const ScreenshotSet &) const = default;
};

// A screenshot of a set as App Store Connect lists it.
struct ListedScreenshot {
    QString id;
    QString fileName;                      // empty when absent
    // assetDeliveryState.state: "AWAITING_UPLOAD" (reserved, not committed),
    // "UPLOAD_COMPLETE", "COMPLETE", "FAILED"; empty when absent.
    QString deliveryState;
    // App Store Connect has the whole file: it was committed.
    bool isUploaded() const { return deliveryState == QLatin1String("UPLOAD_COMPLETE") || deliveryState == QLatin1String("COMPLETE"); }
    bool operator==(const ListedScreenshot &) const = default;
};

// A reserved asset (screenshot or event image) and the parts to send its bytes in.
struct AssetReservation {
    QString id;
    QList<ScreenshotUploadOperation> operations;   // empty when the answer had none
    bool operator==(const AssetReservation &) const = default;
};

// ---- Listing and asset pull ----------------------------------------------------------

struct PulledListing {
    QString appID, appName, bundleID;
    QString versionString;                 // of the newest version, whose texts were read
    QString primaryLocale;
    QList<PulledLocale> locales;           // primary locale first, then by code
    std::optional<QUrl> iconURL;           // the 1024-pixel icon, when the store lookup had one
};

struct PulledAsset {
    QString fileName;                      // as App Store Connect names it; sanitise before using it as a path
    QUrl url;
    int order = 0;                         // position in its listing; skipped entries leave gaps
    bool operator==(const PulledAsset &) const = default;
};

struct PulledAssetSet {
    QString displayType;                   // screenshot display type, or preview type
    QList<PulledAsset> assets;             // never empty in a pull result
    bool operator==(const PulledAssetSet &) const = default;
};

struct PulledLocaleAssets {
    QString locale;
    QList<PulledAssetSet> screenshots;
    QList<PulledAssetSet> previews;
    bool operator==(const PulledLocaleAssets &) const = default;
};

struct PreviewSet {
    QString id;
    QString previewType;                   // empty when absent
    bool operator==(const PreviewSet &) const = default;
};

// ---- Analytics reports ------------------------------------------------------------------

struct AnalyticsReportRequest {
    QString id;
    QString accessType;                    // "ONGOING" when absent
    bool stoppedDueToInactivity = false;
    bool operator==(const AnalyticsReportRequest &) const = default;
};

struct AnalyticsReport {
    QString id, name, category;            // name and category empty when absent
    bool operator==(const AnalyticsReport &) const = default;
};

struct AnalyticsReportInstance {
    QString id;
    std::optional<QDateTime> processingDate;   // midnight UTC of its "yyyy-MM-dd"
    bool operator==(const AnalyticsReportInstance &) const = default;
};

struct AnalyticsReportSegment {
    std::optional<QString> checksum;       // carried along, not verified
    QUrl url;
    bool operator==(const AnalyticsReportSegment &) const = default;
};

// What the funnel screen shows instead of a chart, decided in this order.
enum class FunnelStatus {
    noRequest,      // no ongoing report request that is still active
    noReportsYet,   // the request exists, but no engagement report has been produced
    noInstances,    // the engagement report has no instance yet
    emptyData,      // instances were read, but no day produced a point
    ok,             // at least one point
};
QString rawValue(FunnelStatus status);     // "noRequest", "noReportsYet", …

struct ConversionFunnel {
    QList<AnalyticsFunnelPoint> points;    // ascending by date
    FunnelStatus status = FunnelStatus::noRequest;
    int segmentsRead = 0;                  // segment files downloaded and decoded
    int segmentsFailed = 0;                // segment files that couldn't be (counted as empty)
};

// ---- Subscription reports ------------------------------------------------------------------

struct SubscriptionSnapshot {
    QDateTime reportDate;                  // the instant that named the report's day
    QList<SubscriptionRow> rows;           // highest monthly revenue first
    bool operator==(const SubscriptionSnapshot &) const = default;

    qint64 totalActiveStandard() const;
    qint64 totalFreeTrial() const;
    qint64 totalAtRisk() const;            // billing retry + grace period
};

// ---- Diagnostics ------------------------------------------------------------------------------

// The diagnostic types App Store Connect lists signatures for.
enum class DiagnosticType { diskWrites, hangs, launches };
QString rawValue(DiagnosticType type);     // "DISK_WRITES", "HANGS", "LAUNCHES"

struct DiagnosticSignature {
    QString id;
    QString diagnosticType;                // the requested type when absent
    QString signature;                     // "Unsymbolicated crash" when absent
    double weight = 1;                     // a share of the build's diagnostics; 1 when absent
    bool operator==(const DiagnosticSignature &) const = default;
};

struct BuildCrashStats {
    QString buildID, appID, appName, buildNumber;
    QString versionString;                 // empty when the build has none
    std::optional<QDateTime> uploadedDate;
    QList<DiagnosticSignature> signatures;
    // The build's signature list couldn't be read and none was held: its signatures are unknown.
    bool signaturesUnread = false;
    bool operator==(const BuildCrashStats &) const = default;

    double totalWeight() const;
    QString displayVersion() const;        // "2.1 (45)", or "45" without a version
};

// An app whose builds or signatures couldn't be read: its statistics are
// unknown, which is not the same as no crashes.
struct AppCrashFailure {
    QString appID, appName;
    QString description;                   // the error's description
    bool operator==(const AppCrashFailure &) const = default;
};

struct AppCrashStats {
    QList<BuildCrashStats> builds;         // apps in the order given, builds newest first
    QList<AppCrashFailure> failures;
};

// ---- Custom product pages ---------------------------------------------------------------------

struct CustomProductPage {
    QString id;
    QString appID;
    QString name;                          // "Untitled page" when absent
    bool visible = false;
    QString stateRaw;                      // state of the newest version; "PREPARE_FOR_SUBMISSION" without one
    int localizationCount = 0;             // locales of the newest version
    std::optional<QUrl> url;               // the page's App Store address
    bool operator==(const CustomProductPage &) const = default;

    QString stateLabel() const;            // "Draft", "Live", …
    static QString stateLabel(const QString &stateRaw);
};

// ---- In-app events ------------------------------------------------------------------------------

// One entry of an event's territory schedules. The times are sent as given:
// ISO 8601 date-times in UTC ("2025-06-01T17:00:00Z").
struct EventTerritorySchedule {
    QStringList territories;               // three-letter codes, e.g. "USA"
    QString publishStart, eventStart, eventEnd;
    bool operator==(const EventTerritorySchedule &) const = default;
};

struct ASCEvent {
    QString id;
    QString referenceName;                 // "(no name)" when absent
    QString badge;                         // "PROMOTION" when absent
    QString eventState;                    // "DRAFT" when absent
    QString primaryLocale;                 // "en-US" when absent
    std::optional<QString> priority, purpose, purchaseRequirement, deepLink;
    QList<EventTerritorySchedule> territorySchedules;   // as App Store Connect holds them; times as sent
    bool operator==(const ASCEvent &) const = default;
};

struct ASCEventLocalization {
    QString id;
    QString locale;                        // "—" when absent
    QString name, shortDescription, longDescription;   // empty when absent
    bool operator==(const ASCEventLocalization &) const = default;
};

enum class EventImageKind { card, detail };
QString rawValue(EventImageKind kind);     // "EVENT_CARD", "EVENT_DETAILS_PAGE"

struct ASCEventScreenshot {
    QString id;
    QString assetType;                     // "EVENT_CARD", "EVENT_DETAILS_PAGE", …; empty when absent
    QString fileName;                      // empty when absent
    bool uploaded = false;                 // App Store Connect has the whole file
    std::optional<QUrl> imageURL;
    bool operator==(const ASCEventScreenshot &) const = default;
};

}
