// App Store versions, customer reviews and responses, and the app icon from the store lookup.
#include "connect/ASCService.h"

#include "connect/ASCDates.h"
#include "connect/ASCDecoding.h"
#include "connect/ASCMediaEnvelopes.h"
#include "connect/ASCReviewMapping.h"
#include "connect/KeptAnswers.h"
#include "platform/Http.h"

#include <QSet>

#include <algorithm>

// Reads an app's versions and its customer reviews, writes and deletes responses to reviews, and
// looks up the app icon. Version requests all end in readVersions; the reusing variants put
// KeptAnswers in front of it under one shared key and cut the list to the same count. Reviews are
// read newest first, and fetchReviewsSince follows the links that readReviewPage resolves until it
// meets a date, a cap or the end. The icon lookup goes to an address of its own and carries no
// token.
QUrl ASCService::defaultLookupUrl() { return QUrl(QStringLiteral("https://itunes.apple.com")); }

// The limit is brought into 1 to 200 before it is sent: 0 becomes 1 and 500 becomes 200.
QCoro::Task<QList<AppStoreVersionInfo>> ASCService::fetchVersions(QString appID, ASCCredentials credentials, int limit) {
    co_return co_await readVersions(appID, QStringLiteral("?limit=") + QString::number(std::clamp(limit, 1, 200)), std::move(credentials));
}

QCoro::Task<std::optional<AppStoreVersionInfo>> ASCService::fetchVersion(QString appID, QString versionID, ASCCredentials credentials) {
    const auto versions = co_await readVersions(appID, QStringLiteral("?filter[id]=") + queryValue(versionID) + QStringLiteral("&limit=1"),
                                                std::move(credentials));
    // The id is compared again although the query filters by it, so an answer holding another
    // version gives nothing, not the wrong one.
    for (const auto &version : versions)
        if (version.id == versionID) co_return version;
    co_return std::nullopt;
}

// The query is appended as it stands, so it must begin with "?" and have its values already
// encoded.
QCoro::Task<QList<AppStoreVersionInfo>> ASCService::readVersions(QString appID, QString query, ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/appStoreVersions") + query);
    request.joinsReads = true;
    const auto envelope = co_await decoded<ASCEnvelope::VersionsResponse>(co_await sendChecked(std::move(request)));
    QList<AppStoreVersionInfo> versions;
    versions.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        const auto &a = item.attributes;
        AppStoreVersionInfo version;
        version.id = item.id;
        version.appID = appID;
        version.versionString = a.versionString.value_or(ASCDecoding::dash);
        version.platform = a.platform.value_or(ASCDecoding::dash);
        // The first state present wins: appStoreState, then appVersionState, then the fixed text.
        version.state = a.appStoreState.value_or(a.appVersionState.value_or(QStringLiteral("UNKNOWN")));
        version.createdDate = a.createdDate ? ASCDates::parseISO8601(*a.createdDate) : std::nullopt;
        version.releaseType = a.releaseType;
        versions.append(version);
    }
    co_return versions;
}

namespace {
// The count is part of the key, so answers kept for a different count aren't taken for this one.
// keptVersions, fetchVersionsReusing and fetchVersionsReadSince must all use this key to meet the
// same answer.
KeptAnswers::Key keptVersionsKey(const QString &appID) {
    return KeptAnswers::Key(QStringLiteral("appStoreVersions\n%1\n").arg(ASCService::keptVersionCount) + appID, appID);
}
}

// Looks only at what is kept and sends no request. An old answer is returned too, with the time it
// was read and a flag that tells whether it still counts as fresh.
std::optional<ASCService::KeptVersions> ASCService::keptVersions(const QString &appID, const ASCCredentials &credentials) const {
    auto kept = KeptAnswers::findRead<QList<AppStoreVersionInfo>>(m_baseUrl, credentials, keptVersionsKey(appID));
    if (!kept) return std::nullopt;
    if (kept->value.size() > keptVersionCount) kept->value.resize(keptVersionCount);
    return KeptVersions{std::move(kept->value), kept->readAt, KeptAnswers::isFresh(kept->readAt, m_clock.now())};
}

QCoro::Task<QList<AppStoreVersionInfo>> ASCService::fetchVersionsReusing(QString appID, ASCCredentials credentials, bool readAnew) {
    const KeptAnswers::Key key = keptVersionsKey(appID);
    // The fetch holds its own copies of the app id and credentials, so it doesn't lean on this
    // frame, but the service itself must be alive when it runs.
    auto reading = KeptAnswers::reading<QList<AppStoreVersionInfo>>(m_baseUrl, credentials, key, readAnew, m_clock, [this, appID, credentials] {
        return fetchVersions(appID, credentials, keptVersionCount);
    });
    QList<AppStoreVersionInfo> versions = co_await std::move(reading);
    // No more than were asked for, even when the answer holds more.
    if (versions.size() > keptVersionCount) versions.resize(keptVersionCount);
    co_return versions;
}

// Differs from fetchVersionsReusing in handing KeptAnswers a point in time instead of a yes or no
// on reading anew.
QCoro::Task<QList<AppStoreVersionInfo>> ASCService::fetchVersionsReadSince(QString appID, ASCCredentials credentials, QDateTime since) {
    auto reading = KeptAnswers::readingSince<QList<AppStoreVersionInfo>>(m_baseUrl, credentials, keptVersionsKey(appID), std::move(since), m_clock,
                                                                         [this, appID, credentials] {
        return fetchVersions(appID, credentials, keptVersionCount);
    });
    QList<AppStoreVersionInfo> versions = co_await std::move(reading);
    if (versions.size() > keptVersionCount) versions.resize(keptVersionCount);
    co_return versions;
}

// Reads a single page. The responses come in the same answer and are mapped first, so that
// mapReviews can join them to their reviews.
QCoro::Task<QList<CustomerReview>> ASCService::fetchReviews(QString appID, ASCCredentials credentials, int limit) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/customerReviews?limit=") +
                           QString::number(std::clamp(limit, 1, 200)) + QStringLiteral("&sort=-createdDate&include=response"));
    request.joinsReads = true;
    const auto envelope = co_await decoded<ASCEnvelope::ReviewsResponse>(co_await sendChecked(std::move(request)));
    co_return ASCReviewMapping::mapReviews(envelope.data, ASCReviewMapping::mapReviewResponses(envelope.included));
}

// Adds whole pages, so the list may hold reviews older than `since` and more than maxCount: with
// maxCount 250 and full pages of 200, two pages are read and 400 reviews returned. Callers learn
// from `cut` whether newer reviews may be left unread, and from `next` where to go on.
QCoro::Task<CustomerReviewList> ASCService::fetchReviewsSince(QString appID, ASCCredentials credentials, QDateTime since,
                                                               int maxCount, bool settleAtCap, bool reusePages) {
    const ASCToken token = makeJWT(credentials, m_clock);
    // Pages are kept by address, as the app's, until a write of the app (a response) makes them stale.
    struct KeptPage {
        CustomerReviewList page;
        // Kept beside the page because a page taken from the kept answers doesn't pass through
        // readReviewPage, which would otherwise set it.
        bool linked = false;
    };
    const auto pageKey = [&appID](const QUrl &address) {
        return KeptAnswers::Key(QStringLiteral("reviewPage\n") + address.toString(QUrl::FullyEncoded), appID);
    };
    const auto readPage = [&](QUrl address, bool *linked) -> QCoro::Task<CustomerReviewList> {
        auto reading = KeptAnswers::reading<KeptPage>(m_baseUrl, credentials, pageKey(address), !reusePages, m_clock,
                                                      [&]() -> QCoro::Task<KeptPage> {
            KeptPage read;   // in this frame: it outlives the fetch handed its `linked`
            read.page = co_await readReviewPage(address, token, &read.linked);
            co_return read;
        });
        const KeptPage kept = co_await std::move(reading);
        if (linked) *linked = kept.linked;
        co_return kept.page;
    };
    QUrl url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/customerReviews?limit=200&sort=-createdDate&include=response"));
    // A cap of zero or less becomes 1; the first page is read in either case.
    const qsizetype cap = std::max(1, maxCount);
    const auto before = [&since](const CustomerReview &review) { return review.createdDate < since; };
    QSet<QUrl> seen{url};
    CustomerReviewList list;
    bool linked = false;   // the last page read linked a further one, followed or not
    bool reachedBack = false;
    for (;;) {
        CustomerReviewList page = co_await readPage(url, &linked);
        // One review before the date is enough, wherever it stands in the page; one dated exactly
        // `since` isn't before it. An empty page also counts as having reached back, as nothing
        // follows it.
        reachedBack = page.reviews.isEmpty() || std::any_of(page.reviews.cbegin(), page.reviews.cend(), before);
        list.reviews.append(std::move(page.reviews));
        list.total = page.total;
        list.next = page.next;
        // If page A links to B and B back to A, the link is dropped after B; otherwise the loop
        // would add the same reviews until the cap.
        if (list.next && seen.contains(*list.next)) list.next.reset();   // a list that links back ends here
        if (!list.next || reachedBack || list.reviews.size() >= cap) break;
        seen.insert(*list.next);
        url = *list.next;
    }
    // Reviews since the date go on past those read unless a read one lies before
    // it: when a further page is linked (followed or not), or the total counts more.
    if (!reachedBack) {
        // With no further link, a total of 450 against 400 reviews read still marks the list as
        // cut.
        list.cut = linked || (list.total && *list.total > list.reviews.size());
        if (list.next && settleAtCap) {
            // Stopped at the bound: the next page tells whether it begins before the date.
            // Its reviews aren't kept (`next` still leads to it).
            // Unread, it stays a "may go on".
            try {
                const CustomerReviewList after = co_await readPage(*list.next, nullptr);
                // Pages are sorted newest first, so the first review decides: with `since` on 1
                // May, a page that begins on 30 April means nothing is left out, while one that
                // begins on 2 May means the list is cut.
                list.cut = !after.reviews.isEmpty() && !before(after.reviews.first());
            } catch (const ASCError &error) {
                // Other failures are swallowed and `cut` stays true, as set above; the reviews
                // already read aren't lost over this extra look.
                if (error.kind() == ASCError::Kind::cancelled) throw;
            }
        }
    }
    co_return list;
}

QCoro::Task<CustomerReviewList> ASCService::fetchMoreReviews(QUrl next, ASCCredentials credentials) {
    // The link came from an earlier answer; it is checked again before the token goes there.
    const auto url = nextPage(m_baseUrl, next.toString(QUrl::FullyEncoded));
    if (!url) throw ASCError::invalidRequest(QStringLiteral("The next page of reviews lies outside App Store Connect."));
    CustomerReviewList page = co_await readReviewPage(*url, makeJWT(credentials, m_clock));
    // A page that names itself as the next one ends the list; a caller that loads until there is
    // no link would otherwise never finish.
    if (page.next == *url) page.next.reset();
    co_return page;
}

// Fetches and maps one page. Of the link it reports two things: page.next is set only for an
// address that may be followed, while `linked` tells that the answer held a link at all.
QCoro::Task<CustomerReviewList> ASCService::readReviewPage(QUrl url, ASCToken token, bool *linked) {
    Request request;
    request.url = url;
    request.token = std::move(token);
    const QByteArray body = co_await sendChecked(std::move(request));
    // The decoding function captures nothing and works from the bytes alone. It hands the link
    // back as text, because resolving it needs the address of this page.
    auto [page, next] = co_await decodedWith(body, [](const QByteArray &bytes) {
        const auto envelope = ASCEnvelope::ReviewsResponse::decode(bytes);
        CustomerReviewList list;
        list.reviews = ASCReviewMapping::mapReviews(envelope.data, ASCReviewMapping::mapReviewResponses(envelope.included));
        list.total = ASCEnvelope::pagingTotal(envelope.meta);
        return std::pair(std::move(list), ASCEnvelope::nextLink(envelope.links));
    });
    // A relative link is read against the page it came in; one that leaves the origin is not followed.
    if (next) page.next = nextPage(url, *next);
    // Judged by the link as it came, so it is true even when nextPage refused the address;
    // fetchReviewsSince needs that to know that the list goes on.
    if (linked) *linked = next && !next->isEmpty();
    co_return page;
}

// Returns nothing both when no body is found and when the document's data is null; other failures
// are left to the caller.
QCoro::Task<std::optional<CustomerReviewResponse>> ASCService::fetchReviewResponse(QString reviewID, ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/customerReviews/") + segment(reviewID) + QStringLiteral("/response"));
    const auto body = co_await sendFound(std::move(request));
    if (!body) co_return std::nullopt;
    const auto envelope = co_await decoded<ASCEnvelope::ReviewResponseResponse>(*body);
    if (!envelope.data) co_return std::nullopt;
    co_return ASCReviewMapping::mapReviewResponse(*envelope.data);
}

QCoro::Task<> ASCService::saveReviewResponse(WriteClaim claim, QString reviewID, QString text, ASCCredentials credentials) {
    // App Store Connect has no update of a response: creating one for the
    // review replaces the response it had.
    Request request;
    request.claim = std::move(claim);
    request.verb = "POST";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/customerReviewResponses"));
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("customerReviewResponses")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("responseBody"), text}}},
        {QStringLiteral("relationships"), QJsonObject{{QStringLiteral("review"), toOne(QStringLiteral("customerReviews"), reviewID)}}},
    });
    // The answer isn't read, so the caller doesn't get the new response's id from here.
    co_await sendChecked(std::move(request));
}

// Takes the id of the response, whereas saveReviewResponse takes that of the review.
QCoro::Task<> ASCService::deleteReviewResponse(WriteClaim claim, QString responseID, ASCCredentials credentials) {
    co_await deleteResource(std::move(claim), QStringLiteral("customerReviewResponses"), responseID, credentials);
}

QCoro::Task<std::optional<QUrl>> ASCService::fetchAppIconURL(QString bundleID) {
    if (bundleID.isEmpty()) co_return std::nullopt;
    // The lookup is a public service: no token, and any failure means "no icon".
    Request request;
    request.url = Http::resolve(m_lookupUrl, QStringLiteral("/lookup?bundleId=") + queryValue(bundleID));
    std::optional<QString> artwork;
    try {
        // The status isn't looked at: a readable document is read whatever it is.
        const Http::Response response = co_await send(std::move(request));
        const auto envelope = co_await decoded<ASCEnvelope::FetchAppIconURL::Resp>(response.body);
        // Only the first result is used; an empty list leaves no artwork and ends as "no icon"
        // below.
        if (!envelope.results.isEmpty()) artwork = envelope.results.first().artworkUrl512;
    } catch (const ASCError &error) {
        if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone
        co_return std::nullopt;
    }
    if (!artwork || artwork->isEmpty()) co_return std::nullopt;
    // The larger size is only derived from the text, not asked for, so its existence isn't
    // checked; the address as given is used when the derived one isn't valid.
    const QUrl large = largeArtworkURL(*artwork);
    if (large.isValid()) co_return large;
    const QUrl original(*artwork, QUrl::StrictMode);
    if (original.isValid()) co_return original;
    co_return std::nullopt;
}

// The first replacement turns "/512x512bb.jpg" into "/1024x1024bb.jpg", and the second then finds
// nothing. The second matters where no slash stands before the size, as in "icon-512x512bb.jpg".
// Text with neither form is kept as it is, and the result may be an invalid address, which the
// caller has to check.
QUrl ASCService::largeArtworkURL(const QString &artworkUrl512) {
    QString text = artworkUrl512;
    text.replace(QStringLiteral("/512x512"), QStringLiteral("/1024x1024"));
    text.replace(QStringLiteral("512x512bb"), QStringLiteral("1024x1024bb"));
    return QUrl(text, QUrl::StrictMode);
}
