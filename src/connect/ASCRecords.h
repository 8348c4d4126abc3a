#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace JsonApi { class Object; }

// The plain value records the App Store Connect client hands to screens.
// Texts the server leaves out take a placeholder: "Untitled" for an app
// name, "—" (U+2014) for other texts, "UNKNOWN" for a state; a record is
// never dropped for missing attributes.

// One of the developer's apps.
struct ASCApp {
    QString id;
    QString name;            // "Untitled" when absent
    QString bundleId;        // "—" when absent
    QString sku;             // "—" when absent
    QString primaryLocale;   // "—" when absent
    bool operator==(const ASCApp &) const = default;
};
inline size_t qHash(const ASCApp &app, size_t seed = 0) {
    return qHashMulti(seed, app.id, app.name, app.bundleId, app.sku, app.primaryLocale);
}
// The name of the app `appID` among `apps`; `otherwise` when they don't list it.
QString nameOf(const QList<ASCApp> &apps, const QString &appID, const QString &otherwise = {});

// One App Store version with its state.
struct AppStoreVersionInfo {
    QString id;
    QString appID;
    QString versionString;                 // "—" when absent
    QString platform;                      // "—" when absent
    QString state;                         // appStoreState, else appVersionState, else "UNKNOWN"
    std::optional<QDateTime> createdDate;
    std::optional<QString> releaseType;
    std::optional<QUrl> storeURL;          // the version list leaves it empty
    bool operator==(const AppStoreVersionInfo &) const = default;

    // The states in which a version takes metadata changes and may be
    // submitted for review: Prepare For Submission and the three rejections.
    // One submitted (Waiting For Review and after) takes neither.
    static const QList<QString> &editableStates();
    static bool isEditableState(const QString &state);
    // The states of a version that was submitted for review: waiting for or
    // in review, and every state after it.
    static bool isSubmittedState(const QString &state);
};

struct CustomerReviewResponse {
    QString id;
    QString responseBody;                  // empty when absent
    std::optional<QDateTime> lastModifiedDate;
    QString state;                         // "—" when absent
    bool operator==(const CustomerReviewResponse &) const = default;
};

struct CustomerReview {
    QString id;
    qint64 rating = 0;                     // 0 when absent
    QString title;                         // empty when absent
    QString body;                          // empty when absent
    QString reviewerNickname;              // "—" when absent
    QDateTime createdDate;                 // ASCDates::distantPast() when absent or unreadable
    QString territory;                     // "—" when absent
    std::optional<CustomerReviewResponse> response;
    bool operator==(const CustomerReview &) const = default;
};

// A run of an app's reviews as read, newest first, and where the list goes on.
struct CustomerReviewList {
    QList<CustomerReview> reviews;
    std::optional<QUrl> next;              // the page after the last one read; none where the list ends
    std::optional<qint64> total;           // all of the app's reviews, when App Store Connect says
    bool cut = false;                      // fetchReviewsSince: reviews since its date go on past these
};

// One day of sales. The analytics screen caches lists of these as JSON.
struct SalesPoint {
    QUuid id = QUuid::createUuid();        // fresh per record; not stable across fetches
    QDateTime date;
    qint64 units = 0;
    double proceeds = 0;
    QMap<QString, double> proceedsByCurrency;
    QMap<QString, qint64> unitsByApp;      // keyed by the app's Apple identifier
    QMap<QString, QString> titlesByApp;
    bool operator==(const SalesPoint &) const = default;

    // The cache form: {"id","date","units","proceeds","proceedsByCurrency","unitsByApp","titlesByApp"},
    // "id" the UUID's upper-case text, "date" seconds since 2001-01-01T00:00:00Z.
    QByteArray toJson() const;
    // "date", "units" and "proceeds" are required; a missing or unreadable "id"
    // gets a fresh one; a missing or mistyped map is empty.
    static std::optional<SalesPoint> fromJson(const QJsonObject &object);
    static QByteArray encodeList(const QList<SalesPoint> &points);
    // The whole list or nothing: one unreadable point fails the read.
    static std::optional<QList<SalesPoint>> decodeList(const QByteArray &json);
    // The same from an array already parsed (the cache in the defaults file).
    static std::optional<QList<SalesPoint>> decodeList(const QJsonArray &array);
};

// Records of the client's endpoint operations; ASCService names each of
// them as its own nested type (ASCService::ASCBuild and so on).
namespace ASC {

// One part of an asset upload, from a reservation's "uploadOperations".
struct ScreenshotUploadOperation {
    struct Header {
        QString name;
        QString value;
        bool operator==(const Header &) const = default;
    };
    QString method;
    QString url;
    qint64 length = 0;
    qint64 offset = 0;
    QList<Header> requestHeaders;          // none when absent or null
    bool operator==(const ScreenshotUploadOperation &) const = default;

    static ScreenshotUploadOperation decode(const JsonApi::Object &object);
};

// One locale of a listing pulled from App Store Connect.
struct PulledLocale {
    QString locale, appName, subtitle, description, keywords, promotionalText, whatsNew;
    bool operator==(const PulledLocale &) const = default;
};

struct AppInfoSummary {
    QString id;
    QString state;                         // "state", else "appStoreState", else "UNKNOWN"
};

struct AppInfoLocalizationSummary {
    QString id;
    QString locale;                        // "—" when absent
    std::optional<QString> name;
    std::optional<QString> subtitle;
};

struct VersionLocalizationSummary {
    QString id;
    QString locale;                        // "—" when absent
    std::optional<QString> description;
    std::optional<QString> keywords;
    std::optional<QString> promotionalText;
    std::optional<QString> whatsNew;
};

// An item of an open review submission, which goes to review with it: an App
// Store version, an in-app event, or an item of another kind (an in-app
// purchase, a product page…), whose relationship and link are then empty.
struct ReviewSubmissionItem {
    QString id;             // the item's own identifier
    QString relationship;   // "appStoreVersion", "appEvent"; empty for another kind
    QString linkedID;       // the version's or event's identifier
    QString name;           // the version string or the event's reference name, when App Store Connect sent it
    bool operator==(const ReviewSubmissionItem &) const = default;
};

// An app's review submission for a platform that isn't submitted yet, with
// the items that would go to review with it.
struct OpenReviewSubmission {
    QString id;
    QList<ReviewSubmissionItem> items;
};

struct ASCBuild {
    QString id;
    QString buildNumber;                   // "—" when absent
    std::optional<QString> versionString;  // from the included pre-release version
    std::optional<QDateTime> uploadedDate;
    std::optional<QDateTime> expirationDate;
    QString processingState;               // "—" when absent
    bool expired = false;
    std::optional<QString> betaReviewState; // from the included beta review submission
    bool operator==(const ASCBuild &) const = default;
};

struct ASCBetaGroup {
    QString id;
    QString name;                          // "—" when absent
    bool isInternal = false;
    bool publicLinkEnabled = false;
    std::optional<QString> publicLink;
    std::optional<QDateTime> createdDate;
    bool operator==(const ASCBetaGroup &) const = default;
};

struct ASCBetaTester {
    QString id;
    std::optional<QString> email, firstName, lastName, inviteType, state;
    bool operator==(const ASCBetaTester &) const = default;
};

struct Territory {
    QString id;                            // a territory code such as USA
    std::optional<QString> currency;
    bool operator==(const Territory &) const = default;
};

struct TerritoryAvailability {
    QString territoryID;                   // the territory relationship, else the resource's own id
    bool available = false;
    bool preOrderEnabled = false;
    std::optional<QDate> releaseDate;      // "yyyy-MM-dd" (or a date-time without fraction)
    bool operator==(const TerritoryAvailability &) const = default;
};

struct AppAvailabilityInfo {
    QString id;
    std::optional<bool> availableInNewTerritories;
    QList<TerritoryAvailability> territories;
};

struct PricePointSummary {
    QString territory;                     // "—" when absent
    std::optional<QString> customerPrice;  // decimal text, as sent
    std::optional<QString> proceeds;
    bool operator==(const PricePointSummary &) const = default;
};

struct AppPriceInfo {
    // Whether the app costs anything today, by the manual prices in effect
    // today (a price that starts later or has ended doesn't count): true when
    // one of them is above zero, false when each is 0.00 or there is no
    // schedule, none when a price in effect today couldn't be read (its price
    // point or its dates missing from the answer) or none is in effect.
    std::optional<bool> isPaid = false;
    bool hasSchedule = false;              // the schedule answer carried its data
    std::optional<QString> baseTerritory;
    int manualPriceCount = 0;              // every manual price of the schedule, past and later ones too
    QList<PricePointSummary> pricePointSummaries; // those in effect today, ascending by territory
};

// One day of the conversion funnel.
struct AnalyticsFunnelPoint {
    QDateTime date;
    qint64 impressions = 0;
    qint64 productPageViews = 0;
    qint64 downloads = 0;
    bool operator==(const AnalyticsFunnelPoint &) const = default;
};

// The lines of one subscription whose proceeds are paid in one currency.
struct ProceedsShare {
    qint64 activeStandard = 0;
    QList<double> proceedsSamples;         // each line's positive "Developer Proceeds"
    bool operator==(const ProceedsShare &) const = default;
};

// The subscription report parser's running totals for one subscription.
struct Agg {
    QString appName, appID, subName, subID, group, duration;
    qint64 activeStd = 0, activeFree = 0, activeIntro = 0, billingRetry = 0, grace = 0;
    QList<double> proceedsSamples;         // each row's positive "Developer Proceeds"
    // By "Proceeds Currency" (upper case; "USD" for a report without that
    // column, empty for a line that leaves it blank).
    QMap<QString, ProceedsShare> proceedsByCurrency;
    bool operator==(const Agg &) const = default;
};

struct SubscriptionRow {
    QString appAppleID, appName, subscriptionName, subscriptionAppleID, groupID, duration;
    qint64 activeStandard = 0, activeFreeTrial = 0, activeIntro = 0, billingRetry = 0, gracePeriod = 0;
    double proceedsPerPeriod = 0;
    double monthlyRevenue = 0;             // over every line, whatever its currency
    // The same estimate per proceeds currency, each from that currency's lines
    // alone: amounts of different currencies are never added here.
    QMap<QString, double> monthlyRevenueByCurrency;
    bool operator==(const SubscriptionRow &) const = default;
    // The row's identity: "<app Apple ID>.<subscription Apple ID>".
    QString id() const { return appAppleID + QLatin1Char('.') + subscriptionAppleID; }
};

}
