#pragma once

#include "connect/ASCCredentials.h"
#include "connect/ASCError.h"
#include "connect/ASCMediaRecords.h"
#include "connect/ASCRecords.h"
#include "connect/RequestAllowance.h"
#include "connect/WriteClaim.h"
#include "platform/Clock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QNetworkAccessManager;
namespace UnansweredWrite { enum class Answer; }
class QNetworkRequest;
namespace Http { struct Response; struct Limits; }

// A signed App Store Connect token, and the lease of the credentials it was
// signed with: wherever the token goes (a page, a report day, a retry), a
// request that carries it is refused once that lease is revoked. A token is
// never made from text alone: whoever makes one names its lease (makeJWT
// takes the credentials'). A default one is no token (a request without one).
class ASCToken : public QString {
public:
    ASCToken() = default;
    ASCToken(QString text, AccountLease lease, QString account = {})
        : QString(std::move(text)), m_lease(std::move(lease)), m_account(std::move(account)) {}
    const AccountLease &lease() const { return m_lease; }
    // The account it was signed for (ASCCredentials::accountID: the issuer
    // and key IDs it names anyway), under which an asked wait is kept.
    const QString &account() const { return m_account; }

private:
    AccountLease m_lease;
    QString m_account;
};

// The App Store Connect client. Every screen that reads or writes App Store
// Connect data builds its own instance, calls its operations with the
// developer's credentials and awaits them. Each operation signs a fresh token
// (makeJWT), sends its request, checks the status and decodes the answer into
// its envelope, then into the records of ASCRecords.h. Every failure is thrown
// as an ASCError (nothing else escapes), whose description() is the text to
// show after the screen's action prefix.
//
// The request pattern (token, address, send, status check, decode, paging) is
// public below so that the media and reports operations and the few screens
// that assemble a request themselves use the very same steps; see
// docs/decisions/connect.md.
class ASCService : public QObject {
    Q_OBJECT
public:
    using ScreenshotUploadOperation = ASC::ScreenshotUploadOperation;
    using PulledLocale = ASC::PulledLocale;
    using AppInfoSummary = ASC::AppInfoSummary;
    using AppInfoLocalizationSummary = ASC::AppInfoLocalizationSummary;
    using VersionLocalizationSummary = ASC::VersionLocalizationSummary;
    using ASCBuild = ASC::ASCBuild;
    using ReviewSubmissionItem = ASC::ReviewSubmissionItem;
    using OpenReviewSubmission = ASC::OpenReviewSubmission;
    using ASCBetaGroup = ASC::ASCBetaGroup;
    using ASCBetaTester = ASC::ASCBetaTester;
    using Territory = ASC::Territory;
    using TerritoryAvailability = ASC::TerritoryAvailability;
    using AppAvailabilityInfo = ASC::AppAvailabilityInfo;
    using AppPriceInfo = ASC::AppPriceInfo;
    using PricePointSummary = ASC::PricePointSummary;
    using AnalyticsFunnelPoint = ASC::AnalyticsFunnelPoint;
    using Agg = ASC::Agg;
    using SubscriptionRow = ASC::SubscriptionRow;
    using ScreenshotSet = ASC::ScreenshotSet;
    using AssetReservation = ASC::AssetReservation;
    using ListedScreenshot = ASC::ListedScreenshot;
    using PulledListing = ASC::PulledListing;
    using PulledAsset = ASC::PulledAsset;
    using PulledAssetSet = ASC::PulledAssetSet;
    using PulledLocaleAssets = ASC::PulledLocaleAssets;
    using PreviewSet = ASC::PreviewSet;
    using AnalyticsReportRequest = ASC::AnalyticsReportRequest;
    using AnalyticsReport = ASC::AnalyticsReport;
    using AnalyticsReportInstance = ASC::AnalyticsReportInstance;
    using AnalyticsReportSegment = ASC::AnalyticsReportSegment;
    using FunnelStatus = ASC::FunnelStatus;
    using ConversionFunnel = ASC::ConversionFunnel;
    using SubscriptionSnapshot = ASC::SubscriptionSnapshot;
    using DiagnosticType = ASC::DiagnosticType;
    using DiagnosticSignature = ASC::DiagnosticSignature;
    using BuildCrashStats = ASC::BuildCrashStats;
    using AppCrashFailure = ASC::AppCrashFailure;
    using AppCrashStats = ASC::AppCrashStats;
    using CustomProductPage = ASC::CustomProductPage;
    using ASCEvent = ASC::ASCEvent;
    using EventTerritorySchedule = ASC::EventTerritorySchedule;
    using ASCEventLocalization = ASC::ASCEventLocalization;
    using EventImageKind = ASC::EventImageKind;
    using ASCEventScreenshot = ASC::ASCEventScreenshot;

    static QUrl defaultBaseUrl();                       // https://api.appstoreconnect.apple.com
    static constexpr std::chrono::seconds idleTimeout{30};     // no byte for this long ends a request
    static constexpr std::chrono::seconds requestTimeout{60};  // a whole request of the core
    static constexpr std::chrono::minutes downloadTimeout{20}; // a whole file download (asset, report segment)
    static constexpr qint64 answerLimit = 32ll << 20;          // bytes of a JSON answer
    static constexpr qint64 reportLimit = 64ll << 20;          // bytes of a report file as sent (compressed)
    static constexpr qint64 fileLimit = 1ll << 30;             // bytes of a pulled asset (previews run to 500 MB)
    static constexpr qint64 tokenLifetime = 1200;               // seconds

    // The deadlines and size limits every request gets; tests shorten them.
    struct Limits {
        std::chrono::milliseconds requestDeadline = requestTimeout;
        // The deadline of a write (any verb but GET); unset: requestDeadline.
        // A test holds a write past a short one while its reads keep theirs.
        std::optional<std::chrono::milliseconds> writeDeadline;
        std::chrono::milliseconds deadlineOf(const QByteArray &verb) const {
            return verb == "GET" ? requestDeadline : writeDeadline.value_or(requestDeadline);
        }
        std::chrono::milliseconds downloadDeadline = downloadTimeout;
        qint64 answerBytes = answerLimit;
        qint64 reportBytes = reportLimit;
        qint64 fileBytes = fileLimit;
        // App Store Connect's "too many requests" (429): the request is sent
        // again at most this many times, after the wait its Retry-After asks
        // for (no longer than rateLimitWaitCap: a longer one ends the request
        // at once), or else rateLimitBackoff doubled with each try.
        int rateLimitRetries = 3;
        std::chrono::milliseconds rateLimitBackoff{2000};
        std::chrono::milliseconds rateLimitWaitCap{60000};
        // A request dropped unanswered ends at once (Http::Limits::sendOnce)
        // instead of waiting through Qt's own tries again: Home's load sets it.
        bool sendOnce = false;
    };
    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }
    // The app the writes of this service change when the operation doesn't
    // name it (a write of an event, a tester or a localization names only
    // that record): the screen that writes sets it to the app it shows. Read
    // when a request starts. Empty (the default): such a write makes every
    // kept answer of the account stale.
    void setWritesApp(QString appID) { m_writesApp = std::move(appID); }
    const QString &writesApp() const { return m_writesApp; }
    // Every operation that writes takes what the write is as its first argument (WriteClaim: its
    // key, item and the words that name it), and every request of it that writes is recorded
    // under it, on disk, before it leaves (UnansweredWrite::Writes::sending), until an answer
    // proves the outcome: a 2xx, or a refusal on arrival (a 4xx other than 408 and 429). A write
    // given an empty claim is recorded under its verb and path.
    // How the service waits before sending a request again after a 429; by
    // default a timer. Tests note the waits asked for and return at once.
    using RateLimitWait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    void setRateLimitWait(RateLimitWait wait) { m_rateLimitWait = std::move(wait); }
    // The wait before try `retry` (1 for the first resend) after a 429
    // answer: its Retry-After (seconds or an HTTP date) when it has one, else
    // the doubling backoff. Nothing when the request must not be sent again:
    // the retries are spent, or Retry-After asks for longer than the cap.
    static std::optional<std::chrono::milliseconds> rateLimitDelay(const Http::Response &response, int retry, const QDateTime &now,
                                                                   const Limits &limits);
    // The end of the wait a 429 answer asked for when it is longer than the
    // cap, rounded up to the whole minute; nothing otherwise.
    static std::optional<QDateTime> rateLimitWaitPastCap(const Http::Response &response, const QDateTime &now, const Limits &limits);

    // ---- The hourly allowance (RequestAllowance) ----------------------------------

    // A walk over every app asks this before each app's requests (`cost`: how
    // many it sends, when it can say) and, when it may not go, stops before it
    // is refused: it keeps what it read, says walkPausedText, and goes on by
    // itself at `from`. The user's own requests never ask. Counted per address
    // and key of `credentials`, by this service's clock. A walk is a backfill
    // unless it is the first read of the screen in front (`foreground`), which
    // goes on where a backfill yields (RequestAllowance::marginOf).
    //     if (const auto turn = service.walkTurn(credentials); !turn) { pause until turn.from; }
    RequestAllowance::WalkTurn walkTurn(const ASCCredentials &credentials, int cost = 1,
                                        RequestAllowance::Priority priority = RequestAllowance::Priority::backfill) const;
    // "Read 84 of 230 apps. The other 146 are read from 02:05, so that App
    // Store Connect stays open for your other screens." in the clock's zone.
    QString walkPausedText(int read, int total, const QDateTime &from) const;

    explicit ASCService(QUrl baseUrl = defaultBaseUrl(), const Clock &clock = Clock::system(), QObject *parent = nullptr);
    // A write still out keeps the service's session (its connection) until its answer.
    ~ASCService() override;
    // How many sessions of services gone are kept for the writes they had out.
    static int sessionsKeptForWrites();
    QUrl baseUrl() const { return m_baseUrl; }
    // The time source it was given: what reads of its answers take "now" from.
    const Clock &clock() const { return m_clock; }

    // Files that live outside App Store Connect's API host (asset upload parts,
    // analytics segment files, downloads of pulled assets) are sent and fetched
    // over https only, and never with the bearer token. Tests, whose fake hosts
    // are plain http on 127.0.0.1, allow http to loopback addresses.
    enum class AssetHosts { httpsOnly, loopbackHttpAllowed };
    void setAssetHosts(AssetHosts hosts) { m_assetHosts = hosts; }
    AssetHosts assetHosts() const { return m_assetHosts; }
    // The public store lookup service that the app icon is found with.
    static QUrl defaultLookupUrl();                     // https://itunes.apple.com
    void setLookupUrl(QUrl url) { m_lookupUrl = std::move(url); }

    // ---- Token ----------------------------------------------------------------

    // A compact ES256 JWT: header {"alg":"ES256","kid":keyID,"typ":"JWT"},
    // claims {"aud":"appstoreconnect-v1","exp":iat+1200,"iat":now,"iss":issuerID}.
    // Throws missingCredentials (before looking at the key) or invalidKey.
    // The token carries the credentials' lease.
    static ASCToken makeJWT(const ASCCredentials &credentials, const Clock &clock = Clock::system());

    // ---- Apps, app infos, localizations, submission ----------------------------

    // An end to a server that keeps inventing further pages of apps: 10,000
    // apps, far more than an account holds.
    static constexpr int appPageLimit = 50;
    // GET /v1/apps?limit=200 and every page its `next` links name (same host,
    // no repeats: readPages), up to appPageLimit, signed with one token.
    // `cut`, when given, says whether a linked page wasn't read, so more apps
    // may exist; it must outlive the task. The answer renews the list that
    // listAppsReusing hands out for these credentials; one that arrives after
    // their lease was revoked is refused (ASCError::accountReplaced).
    QCoro::Task<QList<ASCApp>> listApps(ASCCredentials credentials, bool *cut = nullptr);
    // An answer of listApps stays fresh this long for listAppsReusing.
    static constexpr qint64 appListFreshSeconds = 120;
    // The app list of these credentials, reusing one that any service of
    // this base URL read less than appListFreshSeconds ago (a
    // screen opened right after another asks once); a failure is never kept.
    // A list is kept under the credentials' lease: once it is revoked the
    // list goes, and a list that arrives after that is not kept. With
    // `readAnew` (a Refresh, a Retry) the list is read afresh: listApps.
    QCoro::Task<QList<ASCApp>> listAppsReusing(ASCCredentials credentials, bool readAnew = false);
    // Every newer read of an app list of this base URL (listApps, by any service) is handed to
    // `follow` on `context`'s thread a moment later, while `credentials` gives credentials of its
    // account (none: the screen shows no list); so a screen's app picker follows a renamed, added or
    // removed app without being left. Ends with `context`.
    void followAppLists(QObject *context, std::function<std::optional<ASCCredentials>()> credentials,
                        std::function<void(const QList<ASCApp> &)> follow) const;
    // The app a screen shows once it follows `apps`: `shown` while listed, else the first listed.
    static std::optional<QString> stillShown(const QList<ASCApp> &apps, const std::optional<QString> &shown);
    // Whether two lists hold the same apps (by id, in any order), whatever their names now.
    static bool sameApps(const QList<ASCApp> &one, const QList<ASCApp> &other);
    // Forgets every kept app list (another account, or a list known to be out of date).
    static void forgetAppLists();
    // How often forgetAppLists() ran: what screens keep beside a list is out of date once it changes.
    static quint64 appListsForgotten();

    QCoro::Task<QList<AppInfoSummary>> fetchAppInfos(QString appID, ASCCredentials credentials);
    QCoro::Task<QList<AppInfoLocalizationSummary>> fetchAppInfoLocalizations(QString appInfoID, ASCCredentials credentials);
    QCoro::Task<QList<VersionLocalizationSummary>> fetchVersionLocalizations(QString versionID, ASCCredentials credentials);
    // Absent values are left out of the body, so the server keeps them.
    QCoro::Task<> updateAppInfoLocalization(WriteClaim claim, QString localizationID, std::optional<QString> name,
                                            std::optional<QString> subtitle, ASCCredentials credentials);
    // App Store Connect requires a name to create an app-info localization:
    // callers create one only when the name is filled. The result is the new
    // identifier, or nothing when a successful answer didn't carry it.
    QCoro::Task<std::optional<QString>> createAppInfoLocalization(WriteClaim claim, QString appInfoID, QString locale, QString name,
                                                                  std::optional<QString> subtitle, ASCCredentials credentials);
    QCoro::Task<> updateVersionLocalization(WriteClaim claim, QString localizationID, std::optional<QString> description,
                                            std::optional<QString> keywords, std::optional<QString> promotionalText,
                                            std::optional<QString> whatsNew, ASCCredentials credentials);
    // Sends all five attributes, empty texts included.
    QCoro::Task<std::optional<QString>> createVersionLocalization(WriteClaim claim, QString versionID, QString locale, QString description,
                                                                  QString keywords, QString promotionalText, QString whatsNew,
                                                                  ASCCredentials credentials);
    // The app's open (not yet submitted) review submission for `platform` and
    // what it holds, items taken out again left aside; nothing when there is none.
    QCoro::Task<std::optional<OpenReviewSubmission>> fetchOpenReviewSubmission(QString appID, QString platform,
                                                                               ASCCredentials credentials);
    // Submits the version through a review submission: reuses the app's open
    // submission for `platform` (IOS, MAC_OS, TV_OS, VISION_OS) or creates one,
    // adds the version as an item unless the reused submission already holds
    // it (an earlier attempt added it and got no answer or no further), then
    // marks the submission submitted. So an attempt after any earlier one
    // sends each step at most once more and never makes a second submission
    // beside an open one: a create refused because one is open now (one an
    // unanswered attempt made late) goes on with that one, and an item refused
    // because the submission holds it now goes on to the submit.
    //
    // Nothing goes to review unsaid: `alongside` are the identifiers of the
    // items of the open submission the user was told go with it
    // (fetchOpenReviewSubmission). When the submission holds any other item,
    // nothing is added or submitted and the call throws
    // ASCError::invalidRequest naming what it holds.
    QCoro::Task<> submitVersionForReview(WriteClaim claim, QString appID, QString versionID, QString platform, ASCCredentials credentials,
                                         QStringList alongside = {});
    // The same flow with the in-app event as the item (an iOS submission).
    QCoro::Task<> submitEventForReview(WriteClaim claim, QString appID, QString eventID, ASCCredentials credentials, QStringList alongside = {});
    // "v1.3", "the in-app event “Summer Sale”", "2 other items": what the
    // items are, as a sentence names them ("v1.3 and the in-app event …").
    static QString reviewItemsText(const QList<ReviewSubmissionItem> &items);

    // ---- Builds, beta groups, testers ------------------------------------------

    // Newest upload first; `limit` is kept within 1…200.
    QCoro::Task<QList<ASCBuild>> fetchBuilds(QString appID, ASCCredentials credentials, int limit);
    static constexpr int betaGroupPageLimit = 20;
    // The app's groups, by name, every page up to betaGroupPageLimit (one
    // token); with `buildID`, only those that hold the build.
    QCoro::Task<QList<ASCBetaGroup>> fetchBetaGroups(QString appID, ASCCredentials credentials, std::optional<QString> buildID = std::nullopt);
    // The pages of a group's testers read at most: 10,000 testers at 200 a
    // page, as many as a group can hold, and an end to a server that keeps
    // inventing further pages.
    static constexpr int betaTesterPageLimit = 50;
    // Every page up to betaTesterPageLimit, signed with one token. `cut`, when
    // given, says whether App Store Connect linked a page that wasn't read (past
    // the limit, or a link not followed: readPages), so more testers may
    // exist; it must outlive the task.
    QCoro::Task<QList<ASCBetaTester>> fetchBetaTesters(QString groupID, ASCCredentials credentials, bool *cut = nullptr);
    // The app's testers whose address is one of `emails` (App Store Connect
    // matches the address as given: pass each spelling to look for), each
    // with the ids of the groups that list them, of whatever app (at most 50
    // a tester). One page of 200 is read.
    struct BetaTesterInGroups {
        ASCBetaTester tester;
        QStringList groupIDs;
    };
    QCoro::Task<QList<BetaTesterInGroups>> fetchAppBetaTesters(QString appID, QStringList emails, ASCCredentials credentials);
    // Returns at once, sending nothing, when groupIDs is empty.
    QCoro::Task<> addBuildToBetaGroups(WriteClaim claim, QString buildID, QStringList groupIDs, ASCCredentials credentials);
    QCoro::Task<std::optional<QString>> createBetaTester(WriteClaim claim, QString email, QString firstName, QString lastName,
                                                         QStringList groupIDs, ASCCredentials credentials);
    QCoro::Task<> deleteBetaTester(WriteClaim claim, QString testerID, ASCCredentials credentials);
    // Takes the testers out of one group (DELETE of the group's betaTesters
    // relationship); their account and their other groups stay. Returns at
    // once, sending nothing, when testerIDs is empty.
    QCoro::Task<> removeBetaTestersFromGroup(WriteClaim claim, QString groupID, QStringList testerIDs, ASCCredentials credentials);

    // ---- Territories, availability, prices --------------------------------------

    // The lists below follow links.next for at most this many pages: far
    // beyond every territory and price App Store Connect has, and an end to a
    // server that keeps inventing further pages.
    static constexpr int pricingPageLimit = 50;
    // Every page, a fresh token for each.
    QCoro::Task<QList<Territory>> fetchTerritories(ASCCredentials credentials);
    // Nothing when the app has no availability yet (404).
    QCoro::Task<std::optional<AppAvailabilityInfo>> fetchAppAvailability(QString appID, ASCCredentials credentials);
    // The price schedule and its manual prices; an app without a schedule (404) is free.
    QCoro::Task<AppPriceInfo> fetchPriceInfo(QString appID, ASCCredentials credentials);

    // ---- Screenshot sets and asset uploads ------------------------------------------

    // GET …/appScreenshotSets?limit=50, first page.
    QCoro::Task<QList<ScreenshotSet>> fetchScreenshotSets(QString localizationID, ASCCredentials credentials);
    // The new set's identifier. When the (successful) answer doesn't carry it,
    // the sets are listed again and the one of displayType is taken, so a
    // retry can't make a second set.
    QCoro::Task<QString> createScreenshotSet(WriteClaim claim, QString localizationID, QString displayType, ASCCredentials credentials);
    // The set's screenshots with their file names and delivery states, first 20.
    QCoro::Task<QList<ListedScreenshot>> fetchScreenshots(QString setID, ASCCredentials credentials);
    QCoro::Task<> deleteScreenshot(WriteClaim claim, QString screenshotID, ASCCredentials credentials);
    QCoro::Task<AssetReservation> reserveScreenshot(WriteClaim claim, QString setID, QString fileName, qint64 fileSize, ASCCredentials credentials);
    // Sends each part to its own address, with its own method, headers and byte
    // range, one after another and without the bearer token. A part whose
    // address isn't a valid https one (see AssetHosts), whose method isn't a
    // plain word, whose address carries a space or a control character, whose
    // header names or values carry a control character (a line break), or
    // whose range lies outside `data` fails with "Upload chunk
    // failed" (ASCError::invalidRequest) before any byte of any part is sent;
    // a part answered outside 200–299 throws ASCError::http with that status
    // and the text "Upload chunk failed". No later part is sent after a
    // failure. No part starts once `lease` (of the credentials the
    // reservation was made with) is revoked. `proceed`, when given, is asked
    // before each part: false (the caller went away) ends the upload there
    // with ASCError::cancelled, sending nothing more.
    QCoro::Task<> uploadAssetParts(QList<ScreenshotUploadOperation> operations, QByteArray data, AccountLease lease,
                                   std::function<bool()> proceed = {});
    // Marks the screenshot uploaded with the MD5 hex checksum of its bytes.
    QCoro::Task<> commitScreenshot(WriteClaim claim, QString screenshotID, QString checksum, ASCCredentials credentials);
    // Reserve, upload the parts, commit: the whole road for one file. Nothing
    // is committed when a part fails. Returns the screenshot's identifier.
    QCoro::Task<QString> uploadScreenshot(WriteClaim claim, QString setID, QString fileName, QByteArray data, ASCCredentials credentials);
    // The MD5 digest in 32 lower-case hexadecimal digits.
    static QString md5Hex(const QByteArray &data);

    // ---- Listing and asset pull ---------------------------------------------------------

    QCoro::Task<QList<PulledAsset>> fetchScreenshotAssets(QString setID, ASCCredentials credentials);
    QCoro::Task<QList<PreviewSet>> fetchPreviewSets(QString localizationID, ASCCredentials credentials);
    QCoro::Task<QList<PulledAsset>> fetchPreviewAssets(QString previewSetID, ASCCredentials credentials);
    // Per locale of the newest version, the screenshots and previews that can be
    // downloaded. `locales`, when given, limits the locales (an empty set: none).
    // Listing failures below the version's localizations count as "no assets".
    QCoro::Task<QList<PulledLocaleAssets>> pullAssets(ASCApp app, ASCCredentials credentials, bool includeScreenshots,
                                                      bool includePreviews, std::optional<QSet<QString>> locales);
    // The texts of every locale of the app info and the newest version, and the
    // icon. Throws ASCError::pull with code 1 ("App has no App Info records.")
    // or 2 ("App has no App Store Version records.").
    QCoro::Task<PulledListing> pullListing(ASCApp app, ASCCredentials credentials);
    // Newer creation date first; undated versions last.
    static bool versionsNewestFirst(const AppStoreVersionInfo &a, const AppStoreVersionInfo &b);
    // A plain download of a pulled asset: https only (see AssetHosts), no
    // bearer token, a status in 200–299 or ASCError::http with the excerpt.
    // Not started once `lease` (of the credentials the address was read with)
    // is revoked.
    QCoro::Task<QByteArray> downloadAsset(QUrl url, AccountLease lease);

    // ---- Versions, reviews, responses, icon ------------------------------------------------

    // `limit` is kept within 1…200.
    QCoro::Task<QList<AppStoreVersionInfo>> fetchVersions(QString appID, ASCCredentials credentials, int limit);
    // The app's version `versionID` as App Store Connect holds it now, however
    // many versions are newer (filter[id]); none when the app doesn't list it.
    QCoro::Task<std::optional<AppStoreVersionInfo>> fetchVersion(QString appID, QString versionID, ASCCredentials credentials);
    // The versions Home and Submissions show of an app: its newest
    // keptVersionCount, read once for both and kept for the account
    // (KeptAnswers, as the app's) unless `readAnew` (Refresh, Retry, a timer).
    static constexpr int keptVersionCount = 10;
    QCoro::Task<QList<AppStoreVersionInfo>> fetchVersionsReusing(QString appID, ASCCredentials credentials, bool readAnew = false);
    // The same versions as read at or after `since`: a walk over every app
    // that started then takes what another screen read meanwhile, else reads
    // them anew (and keeps them).
    QCoro::Task<QList<AppStoreVersionInfo>> fetchVersionsReadSince(QString appID, ASCCredentials credentials, QDateTime since);
    // The versions of the app kept for the account, however long ago they
    // were read, with when (`fresh`: fetchVersionsReusing would answer with
    // them, sending nothing); none once a write of the app made them stale.
    struct KeptVersions {
        QList<AppStoreVersionInfo> versions;
        QDateTime readAt;
        bool fresh = false;
    };
    std::optional<KeptVersions> keptVersions(const QString &appID, const ASCCredentials &credentials) const;
    // Newest first, with their responses; `limit` is kept within 1…200.
    QCoro::Task<QList<CustomerReview>> fetchReviews(QString appID, ASCCredentials credentials, int limit);
    // Newest first, with their responses, page after page of 200 (one token
    // for the call) until a page reaches back before `since`, the list ends or
    // at least `maxCount` reviews are read. Pages are kept whole, so `next`
    // (the page after the last one read) goes on where they end. The first
    // page is always read, whatever its dates. A next link is followed, and
    // handed back, only on the base URL's origin and never twice. `cut` says
    // whether reviews since the date may go on past those read; with
    // `settleAtCap`, a stop at `maxCount` reads the next page (not kept) to tell.
    // Every page read is kept for the account as the app's (KeptAnswers), so
    // a write of the app (a response) forgets it; with `reusePages` a page of
    // the same address read less than KeptAnswers::freshSeconds ago serves unasked.
    QCoro::Task<CustomerReviewList> fetchReviewsSince(QString appID, ASCCredentials credentials, QDateTime since,
                                                      int maxCount, bool settleAtCap = false, bool reusePages = false);
    // One further page of a list that fetchReviewsSince or this began: `next`
    // as they handed it back.
    QCoro::Task<CustomerReviewList> fetchMoreReviews(QUrl next, ASCCredentials credentials);
    // The review's own response as App Store Connect holds it now, wherever the
    // review stands in its app's list; none when the review has none (answered
    // with no data, or 404: a review gone holds no response either).
    QCoro::Task<std::optional<CustomerReviewResponse>> fetchReviewResponse(QString reviewID, ASCCredentials credentials);
    // Creates the developer's response to a review; App Store Connect replaces
    // the review's existing response with it.
    QCoro::Task<> saveReviewResponse(WriteClaim claim, QString reviewID, QString text, ASCCredentials credentials);
    QCoro::Task<> deleteReviewResponse(WriteClaim claim, QString responseID, ASCCredentials credentials);
    // The app's artwork from the store lookup, at 1024 × 1024 where its address
    // allows. Never fails: nothing when there is no icon or the lookup fails.
    QCoro::Task<std::optional<QUrl>> fetchAppIconURL(QString bundleID);
    // "/512x512" → "/1024x1024", then "512x512bb" → "1024x1024bb".
    static QUrl largeArtworkURL(const QString &artworkUrl512);

    // ---- Analytics reports and the conversion funnel -----------------------------------------

    // The report names the funnel reads, in order of preference.
    static const QStringList engagementReportNames;   // impressions and product page views
    static const QStringList downloadsReportNames;    // downloads

    QCoro::Task<QList<AnalyticsReportRequest>> fetchAnalyticsReportRequests(QString appID, ASCCredentials credentials);
    // An ongoing request; its identifier (listed again when the answer lacks it).
    QCoro::Task<QString> createAnalyticsReportRequest(WriteClaim claim, QString appID, ASCCredentials credentials);
    QCoro::Task<QList<AnalyticsReport>> fetchAnalyticsReports(QString requestID, ASCCredentials credentials);
    // Newest processing date first; undated instances last.
    QCoro::Task<QList<AnalyticsReportInstance>> fetchReportInstances(QString reportID, QString granularity, ASCCredentials credentials);
    QCoro::Task<QList<AnalyticsReportSegment>> fetchReportSegments(QString instanceID, ASCCredentials credentials);
    // A segment file as served (usually gzip), not decoded: https only, no
    // bearer token, at most limits().reportBytes. A status outside 200–299 is
    // ASCError::http with an empty excerpt; LZFSE is ASCError::parseFailed.
    // Not started once `lease` (of the credentials the address was read
    // with) is revoked.
    QCoro::Task<QByteArray> fetchSegmentFile(QUrl url, AccountLease lease);
    // A segment file's text, decoded on a worker thread: gzip is decoded (CRC
    // checked) and plain text passes. Fails as fetchSegmentFile, and with
    // ASCError::parseFailed for undecodable bytes and text that isn't UTF-8.
    QCoro::Task<QString> downloadSegment(QUrl url, AccountLease lease);
    // Impressions, product page views and downloads per processing day of the
    // newest `days` daily instances. Segments that can't be downloaded count as
    // empty and are counted in segmentsFailed; when every segment failed the
    // first failure is thrown instead.
    QCoro::Task<ConversionFunnel> fetchConversionFunnel(QString appID, int days, ASCCredentials credentials);
    // One segment's counts: the named columns of the older layout, or the sum
    // of "Counts" per "Event" (impressions, page views) and per "Download Type".
    static std::pair<qint64, qint64> readEngagementSegment(const QString &segment);
    static qint64 readDownloadsSegment(const QString &segment);

    // ---- Sales and subscription reports ----------------------------------------------------------

    // The report versions asked for.
    static constexpr const char *salesReportVersion = "1_1";
    static constexpr const char *subscriptionReportVersion = "1_3";
    // A report fetch signs a new token when its current one is older than this.
    static constexpr qint64 reportTokenRefreshAge = 600;   // seconds

    // One point per day that had a report, for `days` Los Angeles days back
    // from yesterday (after skipping the `skipDays` newest), oldest first. A
    // day answered 404, or 400 saying there is no report for that date, has no
    // point; any other failure, a report that doesn't decompress or isn't
    // UTF-8 included, fails the whole fetch. The days are asked for
    // reportDaysAtOnce at a time, newest first.
    QCoro::Task<QList<SalesPoint>> fetchSalesPoints(ASCCredentials credentials, int days, int skipDays = 0);
    static constexpr int reportDaysAtOnce = 4;
    // A report day answered "no report" isn't asked for again on the same Los
    // Angeles day (by any service of this base URL and vendor number): the
    // answer is taken as given. Forgets those answers of `vendorNumber`
    // (spaces around it aside), or of every vendor number when it is empty.
    static void forgetMissingReports(const QString &vendorNumber = {});
    // One day's report body (still compressed); ASCError::http outside 200–299.
    QCoro::Task<QByteArray> fetchSalesReportDay(QString day, QString vendorNumber, ASCToken token);
    // Nothing when the bytes aren't UTF-8. "Developer Proceeds" is per unit:
    // each row adds proceeds × units under "Currency of Proceeds" (else
    // "Customer Currency"); refunds subtract.
    static std::optional<SalesPoint> parseSalesReport(const QByteArray &report, const QDateTime &day);
    // One day's body as served: decompressed and read. Nothing for an empty
    // file (a day without a report); ASCError::parseFailed naming the day for
    // a body that doesn't decompress or isn't UTF-8. Safe on any thread.
    static std::optional<SalesPoint> decodeSalesReport(const QByteArray &body, const QDateTime &day, const QString &dayText);
    // gzip decoding (header fields honoured, CRC and size checked, every
    // member of a multi-member file); bytes that aren't gzip pass unchanged.
    // Nothing, with the reason in `error`, when a gzip body doesn't decode.
    // Output beyond `limit` bytes ends the reading with an error: a small file
    // that inflates without end is refused, not held in memory.
    static constexpr qint64 gunzipLimit = 256ll * 1024 * 1024;
    static std::optional<QByteArray> gunzip(const QByteArray &bytes, QString *error = nullptr, qint64 limit = gunzipLimit);

    // The newest daily subscription report within `days` days back from
    // yesterday; nothing when no day had one.
    QCoro::Task<std::optional<SubscriptionSnapshot>> fetchSubscriptionSnapshot(ASCCredentials credentials, int days);
    QCoro::Task<QByteArray> fetchSubscriptionReportDay(QString day, QString vendorNumber, ASCToken token);
    static std::optional<SubscriptionSnapshot> parseSubscriptionReport(const QByteArray &report, const QDateTime &day);
    // Whether an error answer of a report day means "no report for that date".
    static bool isNoReportAnswer(int status, const QByteArray &body);

    // ---- Diagnostics and crash statistics -------------------------------------------------------------

    // First 50 signatures of a build, signed with the caller's token; the empty
    // list for 403 and 404.
    QCoro::Task<QList<DiagnosticSignature>> fetchDiagnosticSignatures(QString buildID, ASCToken token, DiagnosticType type);
    // The three newest builds of each app with their signatures of `type`. An
    // app whose builds or signatures can't be read is listed in `failures`
    // instead. Credentials errors are thrown before any request; a refusal
    // for too many requests is thrown, and no further app is asked.
    QCoro::Task<AppCrashStats> fetchAppCrashStats(QList<ASCApp> apps, ASCCredentials credentials, DiagnosticType type);

    // ---- Custom product pages -------------------------------------------------------------------------

    // Sorted by name (code-point order); the empty list for 404.
    QCoro::Task<QList<CustomProductPage>> fetchCustomProductPages(QString appID, ASCCredentials credentials);
    QCoro::Task<> deleteCustomProductPage(WriteClaim claim, QString pageID, ASCCredentials credentials);

    // ---- In-app events ---------------------------------------------------------------------------------

    static constexpr int eventPageLimit = 50;
    // Every page of the app's events (up to eventPageLimit, one token), so a
    // read-back finds an event wherever the list holds it.
    QCoro::Task<QList<ASCEvent>> fetchEvents(QString appID, ASCCredentials credentials);
    // The new event's identifier (listed again by reference name when the
    // answer lacks it). An empty deep link is left out.
    QCoro::Task<QString> createEvent(WriteClaim claim, QString appID, QString referenceName, QString badge, QString primaryLocale, QString priority,
                                     QString purpose, QString purchaseRequirement, QString deepLink, ASCCredentials credentials);
    // Absent values are left out, so App Store Connect keeps them.
    QCoro::Task<> updateEvent(WriteClaim claim, QString eventID, std::optional<QString> referenceName, std::optional<QString> badge,
                              std::optional<QString> priority, std::optional<QString> purpose,
                              std::optional<QString> purchaseRequirement, std::optional<QString> deepLink,
                              ASCCredentials credentials);
    QCoro::Task<> deleteEvent(WriteClaim claim, QString eventID, ASCCredentials credentials);
    // Replaces all of the event's territory schedules.
    QCoro::Task<> updateEventSchedules(WriteClaim claim, QString eventID, QList<EventTerritorySchedule> schedules, ASCCredentials credentials);
    // Today's codes for older ones: KEEP_ACTIVE_USERS → KEEP_ACTIVE_USERS_INFORMED;
    // IN_APP_PURCHASE_REQUIRED and SUBSCRIPTION_REQUIRED → IN_APP_PURCHASE.
    static QString eventPurposeCode(const QString &purpose);
    static QString eventPurchaseRequirementCode(const QString &requirement);

    QCoro::Task<QList<ASCEventLocalization>> fetchEventLocalizations(QString eventID, ASCCredentials credentials);
    // The new localization's identifier (listed again by locale when the answer lacks it).
    QCoro::Task<QString> createEventLocalization(WriteClaim claim, QString eventID, QString locale, QString name, QString shortDescription,
                                                 QString longDescription, ASCCredentials credentials);
    QCoro::Task<> updateEventLocalization(WriteClaim claim, QString localizationID, std::optional<QString> name,
                                          std::optional<QString> shortDescription, std::optional<QString> longDescription,
                                          ASCCredentials credentials);
    QCoro::Task<> deleteEventLocalization(WriteClaim claim, QString localizationID, ASCCredentials credentials);
    QCoro::Task<QList<ASCEventScreenshot>> fetchEventScreenshots(QString localizationID, ASCCredentials credentials);
    QCoro::Task<AssetReservation> reserveEventScreenshot(WriteClaim claim, QString localizationID, QString fileName, qint64 fileSize,
                                                         EventImageKind kind, ASCCredentials credentials);
    // Marks the image uploaded; App Store Connect takes no checksum for event images.
    QCoro::Task<> commitEventScreenshot(WriteClaim claim, QString screenshotID, ASCCredentials credentials);
    QCoro::Task<> deleteEventScreenshot(WriteClaim claim, QString screenshotID, ASCCredentials credentials);
    // Reserve, upload the parts, commit; nothing is committed when a part fails. When a part fails
    // or the commit is refused, the reservation is taken back (unless the request was cancelled) and
    // the failure thrown; a part left unanswered is a known failure (the commit was never sent), not
    // a write whose outcome is unknown. Only an unanswered reservation or commit is that.
    QCoro::Task<QString> uploadEventScreenshot(WriteClaim claim, QString localizationID, QString fileName, QByteArray data, EventImageKind kind,
                                               ASCCredentials credentials);

    // ---- Shared record helpers ----------------------------------------------------

    // The primary locale first, then the others by code (plain code-point order).
    static void sortLocalesPrimaryFirst(QList<PulledLocale> &locales, const QString &primary);

    // ---- Report text parsers (never fail) -------------------------------------------

    static std::pair<qint64, qint64> parseImpressionsAndPageViews(const QString &segment);
    static qint64 parseDownloads(const QString &segment);
    static QList<AnalyticsFunnelPoint> buildFunnelPoints(const QList<QDateTime> &dates, const QMap<QDateTime, qint64> &impressions,
                                                         const QMap<QDateTime, qint64> &productPageViews,
                                                         const QMap<QDateTime, qint64> &downloads);
    static std::optional<int> columnIndex(const QString &name, const QStringList &headers);
    static double median(QList<double> values);
    static double monthlyFactor(const QString &duration);
    static QList<SubscriptionRow> aggregateSubscriptionRows(const QMap<QString, Agg> &aggregates);

    // ---- The request pattern -----------------------------------------------------------

    struct Request {
        QByteArray verb = "GET";
        QUrl url;
        ASCToken token;                                  // sent as "Authorization: Bearer <token>"; none when empty
        AccountLease lease;                              // of a request without a token (upload parts, files)
        std::optional<QJsonObject> body;                 // written compactly, Content-Type application/json
        QByteArray rawBody;                              // sent as is when there is no JSON body (upload parts)
        QList<QPair<QByteArray, QByteArray>> headers;    // any further headers (report downloads)
        std::optional<std::chrono::milliseconds> deadline;   // the whole exchange; unset: limits().deadlineOf(verb)
        std::optional<qint64> maxBytes;                      // of the answer's body; unset: limits().answerBytes
        QString app;   // the app a write changes; empty: the service's writesApp()
        WriteClaim claim;   // what a write is recorded as (the operation's claim); empty: its verb and path
        // A GET that joins another screen's read of the same address under way (send()):
        // the lists every screen and the live checks read of each app (versions, reviews).
        bool joinsReads = false;
    };

    // The base URL followed by an already-encoded path and query.
    QUrl endpoint(const QString &encodedPathAndQuery) const;
    // One identifier as a path segment, percent-encoded. An empty identifier, "." or
    // ".." would address another resource: ASCError::invalidRequest, nothing is sent.
    static QString segment(const QString &identifier);
    // A query value, percent-encoded ("+", "&", "=" and "," included).
    static QString queryValue(const QString &value);

    // An operation of several requests that is one write (an upload: reservation, parts, commit;
    // a submission: its steps) is held under its claim from before its first request until the
    // answer that proves the whole, recorded as send() records a single write. Its steps carry
    // step(): the claim marked heldByOperation, with the Steps they report how they went to. It
    // ends once: end() or failed(), else, whatever way its caller leaves, as it goes out of scope,
    // by how its steps went. Once the service went, how its steps went says what became of it,
    // whatever end() is told.
    class HeldWrite {
    public:
        // `firstRequest` ("POST /v1/appScreenshots") names it when `claim` is empty, as send() names an unclaimed write.
        HeldWrite(ASCService &service, WriteClaim claim, const ASCCredentials &credentials, const QString &firstRequest,
                  bool earlierStepsStand = false);
        ~HeldWrite();
        HeldWrite(const HeldWrite &) = delete;
        HeldWrite &operator=(const HeldWrite &) = delete;
        const WriteClaim &step() const { return m_step; }
        // The step starting next is the operation's last: its answer proves the whole.
        void lastStep() { m_step.steps->last = true; }
        void end(UnansweredWrite::Answer answer);
        // What a failure of a step proves of the whole: unknown, refused, or nothing sent.
        void failed(const ASCError &failure) { end(answerOfFailure(failure)); }
        bool ended() const { return m_ended; }

    private:
        QPointer<ASCService> m_service;
        quint64 m_ticket = 0;
        WriteClaim m_step;
        bool m_ended = false;
    };
    static UnansweredWrite::Answer answerOfFailure(const ASCError &failure);
    // What became of such an operation when its service went before it ended, by how its steps went.
    static UnansweredWrite::Answer answerWhenGone(const WriteClaim::Steps &steps);

    // Sends and waits for the whole answer, whatever its status. A write to
    // App Store Connect's API is recorded under its claim before it leaves and
    // settled by its answer (see WriteClaim above); one whose answer doesn't prove the
    // outcome throws an error whose outcomeUnknown() is set: no answer
    // (ASCError::unanswered), or a 5xx or 408 (ASCError::answeredUnknown).
    // Should the service go while a write is out, the write still gets its
    // answer (its session stays until then), which settles its record; the
    // caller then resumes with ASCError::cancelled. Once a write
    // (any verb but GET, with a token) went out and App Store Connect didn't
    // say it refused it (anything but a 4xx: a success, a 5xx that may have
    // come after the change was made, no answer at all), the answers it makes stale
    // are forgotten (KeptAnswers::forgetWritten): those of its app
    // (Request::app, else writesApp()), or, when neither names one, every
    // answer of the account. A transport
    // failure throws ASCError::transport, an answer past its size limit
    // ASCError::tooLarge, a service destroyed meanwhile ASCError::cancelled
    // (the caller resumes on a later pass of the event loop and must not
    // touch the service); no HTTP answer throws parseFailed.
    // A GET of App Store Connect's API marked Request::joinsReads, to an
    // address another service instance (another screen, the live refresh) is
    // reading so for the same account, joins that read and sends nothing: one
    // request serves every screen asking for it at once. A service's own
    // second read of an address (a Refresh over its load) goes out anew.
    QCoro::Task<Http::Response> send(Request request);
    // How many GETs were answered by joining a read already under way (tests).
    static quint64 readsJoined();
    // send(), then any status outside 200–299 throws ASCError::http with the excerpt.
    QCoro::Task<QByteArray> sendChecked(Request request);
    // sendChecked() of a read whose 404 means there is nothing there: no body then.
    QCoro::Task<std::optional<QByteArray>> sendFound(Request request);
    // Nothing starts for an account no longer in use: a request whose token
    // or lease was revoked (the credentials were replaced or cleared) throws
    // ASCError::accountReplaced, so a walk of pages, days or parts ends at its
    // next request. send() asks this before every request it starts.
    static void refuseRevokedLease(const Request &request);
    // PATCH /v1/<type>/<id> with {"data":{"type","id","attributes"}}, and
    // DELETE /v1/<type>/<id>: the writes most resources share.
    QCoro::Task<> updateResource(WriteClaim claim, QString type, QString id, QJsonObject attributes, ASCCredentials credentials);
    QCoro::Task<> deleteResource(WriteClaim claim, QString type, QString id, ASCCredentials credentials);
    // Reads a paged list: GET `first`, hand the body to readPage, which decodes
    // it, keeps its items and returns links.next; repeat while there is a next
    // page. A next link is followed only when it is a valid address on the
    // base URL's origin (scheme, host and port) that this call hasn't read yet,
    // so the bearer token goes nowhere else and a looping server ends. `token`
    // is asked once per page (return the same text to sign once per call).
    // Any failure ends the call; what earlier pages gave is the caller's to drop.
    // `maxPages` above 0 bounds the call: it stops after that many pages. Returns
    // true when a further page was linked but not read (past `maxPages`, on
    // another origin, not an address, or one already read): the list may go
    // on past what was read. A
    // large page is read on a worker thread (as decoded()) while this call
    // waits: readPage decodes and keeps items, and touches nothing else.
    using PageReader = std::function<std::optional<QString>(const QByteArray &body)>;
    QCoro::Task<bool> readPages(QUrl first, std::function<ASCToken()> token, PageReader readPage, int maxPages = 0);
    // The address of the next page, or nothing when it may not be followed.
    std::optional<QUrl> nextPage(const QUrl &current, const QString &next) const;
    // One page of customer reviews at `url`, its next page (as nextPage allows) and the list's total.
    // `linked`: whether the page names a next one, followed or not.
    QCoro::Task<CustomerReviewList> readReviewPage(QUrl url, ASCToken token, bool *linked = nullptr);
    // The app's versions as /v1/apps/{id}/appStoreVersions answers `query` ("?limit=10").
    QCoro::Task<QList<AppStoreVersionInfo>> readVersions(QString appID, QString query, ASCCredentials credentials);

    // The identifier in a create's answer, or nothing when the (successful)
    // answer doesn't carry one: the resource exists, so this is no failure.
    static std::optional<QString> createdID(const QByteArray &body);

    // Decodes an answer with `decode` (an envelope's decode, createdID): where
    // it arrived when it is small, else on a worker thread, so an answer of
    // many megabytes never holds up the window. What decode throws is thrown
    // here; a service destroyed meanwhile throws ASCError::cancelled. Defined
    // in ASCDecoding.h, which the operation files include.
    template <class Decode> QCoro::Task<std::invoke_result_t<Decode, const QByteArray &>> decodedWith(QByteArray body, Decode decode);
    template <class Envelope> QCoro::Task<Envelope> decoded(QByteArray body);

    // JSON:API body pieces: {"type":t,"id":i} and {"data":{...}}.
    static QJsonObject linkage(const QString &type, const QString &id);
    static QJsonObject toOne(const QString &type, const QString &id) { return QJsonObject{{QStringLiteral("data"), linkage(type, id)}}; }
    static QJsonObject document(const QJsonObject &data) { return QJsonObject{{QStringLiteral("data"), data}}; }

private:
    // send() without joining: the request goes out from this service.
    QCoro::Task<Http::Response> sendOwn(Request request);
    // One exchange that honours App Store Connect's 429: waits (rateLimitDelay)
    // and sends again while it may, unless a lease of `leases` was revoked
    // meanwhile (refuseRevokedLease); a 429 it can't wait out throws
    // ASCError::answered(429), whose description says to try again later, or
    // ASCError::rateLimited when the wait asked for is past the cap, which is
    // then remembered for the account (RateLimitWaits): until it ends, its
    // requests are refused here before they are sent (refuseAskedWait:
    // ASCError::stillWaiting).
    QCoro::Task<Http::Response> sendWithinRateLimit(QNetworkRequest http, QByteArray verb, QByteArray body, Http::Limits limits,
                                                    Request leases);
    void refuseAskedWait(const Request &leases) const;
    // POST (add) or DELETE (remove) of linkages of a to-many relationship at
    // an already-encoded path: {"data":[{"type":type,"id":…},…]}.
    QCoro::Task<> writeRelationship(WriteClaim claim, QByteArray verb, QString encodedPath, QString type, QStringList ids, ASCCredentials credentials);
    // The record of a write from before it leaves (under the team of `account`) until end(): every
    // write, a single request's (send) or a held operation's (HeldWrite), is recorded through
    // these two, and keeps the service's session until it ends.
    quint64 recordSending(const QString &account, const WriteClaim &claim, const AccountLease &lease);
    static void recordEnded(QPointer<ASCService> self, quint64 ticket, UnansweredWrite::Answer answer);
    // The app's open review submission for the platform, or a new one.
    struct OpenSubmission {
        QString id;
        bool reused = false;   // it was open before: it may hold items already
    };
    QCoro::Task<OpenSubmission> openReviewSubmission(QString appID, QString platform, ASCToken token, WriteClaim claim);
    // The identifier of the app's open review submission for the platform, if there is one.
    QCoro::Task<std::optional<QString>> findOpenReviewSubmission(QString appID, QString platform, ASCToken token);
    // The items of the review submission that go with it (not those taken out again).
    QCoro::Task<QList<ReviewSubmissionItem>> reviewSubmissionItems(QString submissionID, ASCToken token);
    // Opens (or reuses) a submission, adds one item under `relationship` unless
    // the submission holds it already, submits; refuses when the submission
    // holds items beside it that aren't `alongside`.
    QCoro::Task<> submitItemForReview(WriteClaim claim, QString appID, QString platform, QString relationship, QString type, QString itemID,
                                      ASCCredentials credentials, QStringList alongside);
    // Its steps, each carrying `claim` (held by submitItemForReview).
    QCoro::Task<> sendItemForReview(QString appID, QString platform, QString relationship, QString type, QString itemID,
                                    ASCCredentials credentials, QStringList alongside, WriteClaim claim);
    // A plain GET of a file outside the API host: the AssetHosts rule, no token.
    QCoro::Task<Http::Response> fetchAsset(QUrl url, qint64 maxBytes, AccountLease lease);
    bool isAllowedAssetHost(const QUrl &url) const;
    // Walks report days newest first with one token (renewed when old), handing
    // each day's body (as served, still compressed) to `read` until it returns true.
    QCoro::Task<> walkReportDays(ASCCredentials credentials, int days, QString reportType, QString version,
                                 std::function<bool(const QByteArray &body, const QDateTime &day, const QString &dayText)> read);
    // gunzip, with a failure thrown as ASCError::parseFailed naming the day.
    static QByteArray decompressReport(const QByteArray &body, const QString &dayText);
    QCoro::Task<Http::Response> fetchReportDay(QString reportType, QString version, QString day, QString vendorNumber, ASCToken token);

    QUrl m_baseUrl;
    const Clock &m_clock;
    std::unique_ptr<QNetworkAccessManager> m_network;
    AssetHosts m_assetHosts = AssetHosts::httpsOnly;
    QUrl m_lookupUrl = defaultLookupUrl();
    Limits m_limits;
    RateLimitWait m_rateLimitWait;
    QString m_writesApp;
    int m_writesOut = 0;   // writes whose answer hasn't come: the session outlives the service until they end
};
