#pragma once

#include "connect/ASCEnvelopes.h"
#include "connect/ASCRecords.h"

// Envelopes of the media, report and event operations, decoded by the same
// strict rules as the core envelopes (JsonApi.h). The creates of this family
// (screenshot set, analytics report request, event, event localization) read
// ASCEnvelope::Created. Where App Store Connect of today names a member
// differently from older documentation, both are read and the operation picks.
namespace ASCEnvelope {

// An image address template ("{w}x{h}.{f}") with its size.
struct ImageAsset {
    std::optional<QString> templateUrl;
    std::optional<qint64> width, height;
    static ImageAsset decode(const JsonApi::Object &object);
};

// GET /v1/appScreenshotSets/{id}/appScreenshots (names and delivery states)
namespace FetchScreenshots {
struct DeliveryState { std::optional<QString> state; };
struct Attrs { std::optional<QString> fileName; std::optional<DeliveryState> assetDeliveryState; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/appStoreVersionLocalizations/{id}/appScreenshotSets
namespace FetchScreenshotSets {
struct Attrs { std::optional<QString> screenshotDisplayType; };
struct Item { QString id; Attrs attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/appStoreVersionLocalizations/{id}/appPreviewSets
namespace FetchPreviewSets {
struct Attrs { std::optional<QString> previewType; };
struct Item { QString id; Attrs attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// POST /v1/appScreenshots and POST /v1/appEventScreenshots: the reserved asset and how to upload it.
namespace ReserveScreenshot {
struct Attrs { std::optional<QList<ASC::ScreenshotUploadOperation>> uploadOperations; };
struct Item { QString id; Attrs attributes; };
struct Resp { Item data; static Resp decode(const QByteArray &body); };
}
namespace ReserveEventScreenshot = ReserveScreenshot;

// GET /v1/appScreenshotSets/{id}/appScreenshots (with their images)
namespace FetchScreenshotAssets {
struct Attrs { std::optional<QString> fileName; std::optional<ImageAsset> imageAsset; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/appPreviewSets/{id}/appPreviews. The poster frame is
// previewFrameImage.image today; previewImage is the older member.
namespace FetchPreviewAssets {
struct PreviewFrameImage { std::optional<ImageAsset> image; };
struct Attrs {
    std::optional<QString> fileName, videoUrl;
    std::optional<PreviewFrameImage> previewFrameImage;
    std::optional<ImageAsset> previewImage;
};
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// The iTunes lookup by bundle identifier: {"results":[{"artworkUrl512":…}]}
namespace FetchAppIconURL {
struct Item { std::optional<QString> artworkUrl512; };
struct Resp { QList<Item> results; static Resp decode(const QByteArray &body); };
}

// GET /v1/apps/{id}/analyticsReportRequests
namespace FetchAnalyticsReportRequests {
struct Attrs { std::optional<QString> accessType; std::optional<bool> stoppedDueToInactivity; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/analyticsReportRequests/{id}/reports
namespace FetchAnalyticsReports {
struct Attrs { std::optional<QString> name, category; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/analyticsReports/{id}/instances
namespace FetchReportInstances {
struct Attrs { std::optional<QString> processingDate; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/analyticsReportInstances/{id}/segments (the segment's id is not read)
namespace FetchReportSegments {
struct Attrs { std::optional<QString> checksum, url; };
struct Item { std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/builds/{id}/diagnosticSignatures; `weight` is a JSON number (a share, not a count).
namespace FetchDiagnosticSignatures {
struct Attrs { std::optional<QString> diagnosticType, signature; std::optional<double> weight; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// relationships.<name>: {"data": [{"id": …}, …]} with `data` optional.
struct ToMany {
    struct Data { QString id; };
    std::optional<QList<Data>> data;
    static ToMany decode(const JsonApi::Object &object);
};

// GET /v1/apps/{id}/appCustomProductPages?include=appCustomProductPageVersions
namespace FetchCustomProductPages {
struct Attrs { std::optional<QString> name, url; std::optional<bool> visible; };
struct Rels { std::optional<ToMany> appCustomProductPageVersions; };
struct Item { QString id; std::optional<Attrs> attributes; std::optional<Rels> relationships; };
struct Inc {
    struct Attrs { std::optional<QString> version, state; };
    QString id;
    QString type;
    std::optional<Attrs> attributes;
};
struct Resp { QList<Item> data; std::optional<QList<Inc>> included; static Resp decode(const QByteArray &body); };
}

// GET /v1/appCustomProductPageVersions/{id}/appCustomProductPageLocalizations (identifiers only)
namespace FetchCustomProductPageLocalizations {
struct Item { QString id; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/apps/{id}/appEvents
namespace FetchEvents {
struct Schedule {
    std::optional<QList<QString>> territories;
    std::optional<QString> publishStart, eventStart, eventEnd;
};
struct Attrs {
    std::optional<QString> referenceName, badge, eventState, primaryLocale, priority, purpose, purchaseRequirement, deepLink;
    std::optional<QList<Schedule>> territorySchedules;
};
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; std::optional<Links> links; static Resp decode(const QByteArray &body); };
}

// GET /v1/appEvents/{id}/localizations
namespace FetchEventLocalizations {
struct Attrs { std::optional<QString> locale, name, shortDescription, longDescription; };
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

// GET /v1/appEventLocalizations/{id}/appEventScreenshots. Today the asset type
// is appEventAssetType and "uploaded" is assetDeliveryState.state.
namespace FetchEventScreenshots {
struct DeliveryState { std::optional<QString> state; };
struct Attrs {
    std::optional<QString> assetType, appEventAssetType, fileName;
    std::optional<bool> uploaded;
    std::optional<DeliveryState> assetDeliveryState;
    std::optional<ImageAsset> imageAsset;
};
struct Item { QString id; std::optional<Attrs> attributes; };
struct Resp { QList<Item> data; static Resp decode(const QByteArray &body); };
}

}
