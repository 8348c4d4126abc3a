// Screenshot sets, the three-step asset upload, and the pull of a live listing with its assets.
#include "connect/ASCService.h"
#include "connect/UnansweredWrite.h"

#include "connect/ASCDates.h"
#include "connect/ASCDecoding.h"
#include "connect/ASCMediaEnvelopes.h"
#include "platform/Http.h"

#include <QCryptographicHash>
#include <QHash>
#include <QHostAddress>

#include <algorithm>

namespace {

// Used twice in uploadAssetParts: as an invalidRequest error when a part fails the checks before
// sending, and as an http error with the status when a host turns a part down. The error's kind,
// not its text, tells the two apart.
const QString uploadChunkFailed = QStringLiteral("Upload chunk failed");

// "{w}x{h}bb.{f}" → "1290x2796bb.png"
std::optional<QUrl> templateAddress(const QString &templateUrl, qint64 width, qint64 height, const QString &format) {
    // Strict parsing refuses a malformed address instead of repairing it, as Qt's default mode
    // would. A relative address still counts as valid here; isAllowedAssetHost turns it down when
    // the file is fetched.
    QString text = templateUrl;
    text.replace(QStringLiteral("{w}"), QString::number(width));
    text.replace(QStringLiteral("{h}"), QString::number(height));
    text.replace(QStringLiteral("{f}"), format);
    const QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid()) return std::nullopt;
    return url;
}

// A method an HTTP request line can carry: letters only ("PUT", "POST").
bool isPlainMethod(const QString &method) {
    // all_of is true for an empty range, so the empty method has to be refused first.
    if (method.isEmpty()) return false;
    // The ranges are spelled out because QChar::isLetter would also accept letters outside ASCII,
    // which the later toLatin1() can't always carry. A space or line break would split the request
    // line.
    return std::all_of(method.begin(), method.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    });
}

// An address as the reservation wrote it, with nothing a parser could read
// two ways: no spaces, no control characters.
bool isPlainAddress(const QString &text) {
    // Looks at the raw text, not at the parsed QUrl. The bound 0x20 takes in space, tab, carriage
    // return, line feed and NUL; 0x7f is the delete character.
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f; });
}

}

// Gate for addresses that come out of API answers, used by fetchAsset for downloads and by
// uploadAssetParts for uploads. Any host passes over https; plain http passes only for this
// machine, and only when m_assetHosts is loopbackHttpAllowed.
bool ASCService::isAllowedAssetHost(const QUrl &url) const {
    // User info is refused because the text before an "@" can look like the host while the request
    // goes to what follows it.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    if (url.scheme() == QStringLiteral("https")) return true;
    if (url.scheme() != QStringLiteral("http") || m_assetHosts != AssetHosts::loopbackHttpAllowed) return false;
    // QHostAddress parses numeric addresses only and looks nothing up. A name other than
    // "localhost" gives a null address, which isn't loopback, so it is refused even if it would
    // resolve to this machine.
    return url.host() == QStringLiteral("localhost") || QHostAddress(url.host()).isLoopback();
}

// The arguments are taken by value because a coroutine can outlive the caller's temporaries once
// it suspends. The response comes back whatever its status, so the caller has to check isSuccess()
// itself, as downloadAsset does.
QCoro::Task<Http::Response> ASCService::fetchAsset(QUrl url, qint64 maxBytes, AccountLease lease) {
    if (!isAllowedAssetHost(url)) {
        throw ASCError::invalidRequest(QStringLiteral("Couldn't download the file: its address isn't a secure (https) one."));
    }
    Request request;
    request.url = url;                       // no token: the file lives outside the API
    request.lease = std::move(lease);
    request.deadline = m_limits.downloadDeadline;
    request.maxBytes = maxBytes;
    co_return co_await send(std::move(request));
}

// Adds to fetchAsset the size limit for files and the status check, so a caller gets either the
// body of a successful answer or an exception.
QCoro::Task<QByteArray> ASCService::downloadAsset(QUrl url, AccountLease lease) {
    const Http::Response response = co_await fetchAsset(std::move(url), m_limits.fileBytes, std::move(lease));
    if (!response.isSuccess()) throw ASCError::answered(response.status, response.body);
    co_return response.body;
}

// ---- Screenshot sets ------------------------------------------------------------------

QCoro::Task<QList<ASCService::ScreenshotSet>> ASCService::fetchScreenshotSets(QString localizationID, ASCCredentials credentials) {
    // Reads a single page of at most 50 sets, in the order of the answer. A set without a display
    // type is kept with an empty one, so its identifier isn't lost.
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appStoreVersionLocalizations/") + segment(localizationID) +
                           QStringLiteral("/appScreenshotSets?limit=50"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchScreenshotSets::Resp>(co_await sendChecked(std::move(request)));
    QList<ScreenshotSet> sets;
    sets.reserve(envelope.data.size());
    for (const auto &item : envelope.data) sets.append(ScreenshotSet{item.id, item.attributes.screenshotDisplayType.value_or(QString())});
    co_return sets;
}

// Posts the new set and returns its identifier. When the answer carries none, it lists the
// localization's sets and picks the first with the same display type, which avoids posting a
// second time.
QCoro::Task<QString> ASCService::createScreenshotSet(WriteClaim claim, QString localizationID, QString displayType, ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.verb = "POST";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appScreenshotSets"));
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("appScreenshotSets")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("screenshotDisplayType"), displayType}}},
        {QStringLiteral("relationships"),
         QJsonObject{{QStringLiteral("appStoreVersionLocalization"), toOne(QStringLiteral("appStoreVersionLocalizations"), localizationID)}}},
    });
    if (const auto id = co_await decodedWith(co_await sendChecked(std::move(request)), &ASCService::createdID)) co_return *id;

    // The set exists but the answer didn't say which it is: find it.
    for (const auto &set : co_await fetchScreenshotSets(localizationID, credentials)) {
        if (set.displayType == displayType) co_return set.id;
    }
    // Thrown after the POST has been answered, so this error doesn't prove that nothing was
    // created.
    throw ASCError::parseFailed(QStringLiteral("The new screenshot set isn't listed."));
}

// Lists what a set holds by identifier, file name and delivery state, without image addresses;
// fetchScreenshotAssets reads those. One page of at most 20 is read.
QCoro::Task<QList<ASCService::ListedScreenshot>> ASCService::fetchScreenshots(QString setID, ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appScreenshotSets/") + segment(setID) + QStringLiteral("/appScreenshots?limit=20"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchScreenshots::Resp>(co_await sendChecked(std::move(request)));
    QList<ListedScreenshot> screenshots;
    screenshots.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        // Missing attributes are replaced by an empty value instead of skipping the item, so a
        // screenshot with no name or state still appears, with its identifier and empty strings.
        const auto a = item.attributes.value_or(ASCEnvelope::FetchScreenshots::Attrs{});
        const auto state = a.assetDeliveryState ? a.assetDeliveryState->state : std::nullopt;
        screenshots.append(ListedScreenshot{item.id, a.fileName.value_or(QString()), state.value_or(QString())});
    }
    co_return screenshots;
}

QCoro::Task<> ASCService::deleteScreenshot(WriteClaim claim, QString screenshotID, ASCCredentials credentials) {
    co_await deleteResource(std::move(claim), QStringLiteral("appScreenshots"), screenshotID, credentials);
}

// First step of the upload: announces the file's name and size and gets back an identifier plus
// the operations that say where each byte range goes. The size must be that of the data later
// given to uploadAssetParts, since the ranges are cut from it.
QCoro::Task<ASCService::AssetReservation> ASCService::reserveScreenshot(WriteClaim claim, QString setID, QString fileName, qint64 fileSize,
                                                                       ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.verb = "POST";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appScreenshots"));
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("appScreenshots")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("fileName"), fileName}, {QStringLiteral("fileSize"), fileSize}}},
        {QStringLiteral("relationships"), QJsonObject{{QStringLiteral("appScreenshotSet"), toOne(QStringLiteral("appScreenshotSets"), setID)}}},
    });
    const auto envelope = co_await decoded<ASCEnvelope::ReserveScreenshot::Resp>(co_await sendChecked(std::move(request)));
    // An answer without operations gives an empty list, for which uploadAssetParts sends nothing
    // and returns normally.
    co_return AssetReservation{envelope.data.id, envelope.data.attributes.uploadOperations.value_or(QList<ScreenshotUploadOperation>())};
}

// Second step of the upload. The first loop checks the operations and builds a request for each;
// the second sends them one at a time, in the order of the reservation. The first failure ends the
// upload, and parts already sent are not taken back.
QCoro::Task<> ASCService::uploadAssetParts(QList<ScreenshotUploadOperation> operations, QByteArray data, AccountLease lease,
                                           std::function<bool()> proceed) {
    // Every part is checked before the first byte of any is sent: a reservation
    // with one unsafe part sends nothing at all.
    QList<Request> parts;
    parts.reserve(operations.size());
    for (const auto &operation : operations) {
        const QUrl url(operation.url, QUrl::StrictMode);
        // The order of the tests matters. Once offset is known to lie within 0 and the size, the
        // subtraction can't go negative, and offset + length, which could overflow, is never
        // computed. With 10 bytes and offset 6, length 4 passes (4 <= 4) and length 5 is refused.
        // An offset of 10 with length 0 is an empty part and passes.
        const bool rangeInside = operation.offset >= 0 && operation.length >= 0 && operation.offset <= data.size() &&
                                 operation.length <= data.size() - operation.offset;
        // Names and values come from the reservation and are copied into the request below, so one
        // bad header refuses the whole upload.
        const bool headersSafe = std::all_of(operation.requestHeaders.begin(), operation.requestHeaders.end(), [](const auto &header) {
            return Http::isHeaderName(header.name) && Http::isHeaderValue(header.value);
        });
        if (!isPlainAddress(operation.url) || !isAllowedAssetHost(url) || !isPlainMethod(operation.method) || !rangeInside ||
            !headersSafe) {
            throw ASCError::invalidRequest(uploadChunkFailed);
        }

        Request part;
        part.verb = operation.method.toLatin1();
        part.url = url;                       // no token: upload hosts get only what the reservation prescribes
        // Copied, not moved, because each part needs the lease.
        part.lease = lease;
        part.rawBody = data.mid(operation.offset, operation.length);
        bool hasContentType = false;
        for (const auto &header : operation.requestHeaders) {
            part.headers.append(qMakePair(header.name.toLatin1(), header.value.toUtf8()));
            // HTTP header names ignore case, so "content-type" counts too and no second one is
            // added below.
            hasContentType = hasContentType || header.name.compare(QStringLiteral("Content-Type"), Qt::CaseInsensitive) == 0;
        }
        // Without one, the network layer would label the bytes as a form.
        if (!hasContentType) part.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
        parts.append(std::move(part));
    }

    for (auto &part : parts) {
        // Asked before each part, so a stop takes effect between parts and not in the middle of
        // one. Without a callback no question is asked. After the last part it isn't asked again,
        // and the upload then counts as finished.
        if (proceed && !proceed()) throw ASCError::cancelled();
        const Http::Response response = co_await send(std::move(part));
        if (!response.isSuccess()) throw ASCError::http(response.status, uploadChunkFailed);
    }
}

// Third step: marks the file as uploaded and gives the checksum of its bytes. It must come after
// every part has been accepted, and the checksum must cover the whole file, as md5Hex(data) does,
// not a single part.
QCoro::Task<> ASCService::commitScreenshot(WriteClaim claim, QString screenshotID, QString checksum, ASCCredentials credentials) {
    const QJsonObject attributes{{QStringLiteral("uploaded"), true}, {QStringLiteral("sourceFileChecksum"), checksum}};
    co_await updateResource(std::move(claim), QStringLiteral("appScreenshots"), screenshotID, attributes, credentials);
}

// Runs reserve, upload and commit in that order under one held write and returns the new
// screenshot's identifier. On failure the outcome is recorded first and the original error is then
// passed on.
QCoro::Task<QString> ASCService::uploadScreenshot(WriteClaim claim, QString setID, QString fileName, QByteArray data, ASCCredentials credentials) {
    using UnansweredWrite::Answer;
    // The whole upload is one write, recorded from before the reservation leaves until the commit's
    // answer; a reservation stays without its file.
    HeldWrite held(*this, std::move(claim), credentials, QStringLiteral("POST /v1/appScreenshots"), true);
    // Declared outside the try block so that the handler can tell how far the upload got: nothing
    // reserved, reserved, or committing.
    std::optional<AssetReservation> reservation;
    bool committing = false;
    try {
        reservation = co_await reserveScreenshot(held.step(), setID, fileName, data.size(), credentials);
        // Only the lease goes along, not the credentials, because the upload hosts get no token.
        // No callback is passed, so this upload isn't stopped between parts.
        co_await uploadAssetParts(reservation->operations, data, credentials.lease);
        // Set before the commit is sent, so that an error from the commit itself is already judged
        // as one.
        committing = true;
        held.lastStep();   // the commit's answer proves the upload
        co_await commitScreenshot(held.step(), reservation->id, md5Hex(data), credentials);
    } catch (const ASCError &error) {
        // Before anything was reserved the failure says what it proved; after, a reservation stands
        // (with or without its file) unless App Store Connect refused the commit on arrival.
        Answer answer = answerOfFailure(error);
        // Three cases: a reservation refused outright stays refused; a part turned down after the
        // reservation becomes unknown, whatever its own answer proved; a commit that was refused
        // stays refused, while one that got no clear answer is unknown.
        if (reservation && !(committing && answer == Answer::refused)) answer = Answer::unknown;
        held.end(answer);
        throw;
    }
    held.end(Answer::made);
    co_return reservation->id;
}

// Gives 32 lowercase hexadecimal digits, the form commitScreenshot sends as sourceFileChecksum.
QString ASCService::md5Hex(const QByteArray &data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// ---- Asset listings ------------------------------------------------------------------------

QCoro::Task<QList<ASCService::PulledAsset>> ASCService::fetchScreenshotAssets(QString setID, ASCCredentials credentials) {
    // Turns a set's screenshots into files to download. Items without an image template or with an
    // unusable address are left out, so the result can be shorter than the set.
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appScreenshotSets/") + segment(setID) + QStringLiteral("/appScreenshots?limit=50"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchScreenshotAssets::Resp>(co_await sendChecked(std::move(request)));
    QList<PulledAsset> assets;
    // The position counts skipped items as well, so the stored order can have gaps: if the second
    // of three screenshots has no template, the other two keep 0 and 2.
    for (qsizetype position = 0; position < envelope.data.size(); ++position) {
        const auto &item = envelope.data[position];
        if (!item.attributes || !item.attributes->imageAsset || !item.attributes->imageAsset->templateUrl) continue;
        const auto &image = *item.attributes->imageAsset;
        // A missing width or height falls back to 1290 or 2796, each on its own, so the template
        // still yields an address.
        const auto url = templateAddress(*image.templateUrl, image.width.value_or(1290), image.height.value_or(2796), QStringLiteral("png"));
        if (!url) continue;
        const QString fileName = item.attributes->fileName.value_or(item.id + QStringLiteral(".png"));
        assets.append(PulledAsset{fileName, *url, static_cast<int>(position)});
    }
    co_return assets;
}

// The counterpart of fetchScreenshotSets for previews: one page of at most 50, with an empty
// string for a missing preview type.
QCoro::Task<QList<ASCService::PreviewSet>> ASCService::fetchPreviewSets(QString localizationID, ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appStoreVersionLocalizations/") + segment(localizationID) +
                           QStringLiteral("/appPreviewSets?limit=50"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchPreviewSets::Resp>(co_await sendChecked(std::move(request)));
    QList<PreviewSet> sets;
    sets.reserve(envelope.data.size());
    for (const auto &item : envelope.data) sets.append(PreviewSet{item.id, item.attributes.previewType.value_or(QString())});
    co_return sets;
}

// Gives at most one file for each preview, either the video or a still image. As in
// fetchScreenshotAssets, the order is the position in the answer, gaps included.
QCoro::Task<QList<ASCService::PulledAsset>> ASCService::fetchPreviewAssets(QString previewSetID, ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appPreviewSets/") + segment(previewSetID) + QStringLiteral("/appPreviews?limit=50"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchPreviewAssets::Resp>(co_await sendChecked(std::move(request)));
    QList<PulledAsset> assets;
    for (qsizetype position = 0; position < envelope.data.size(); ++position) {
        const auto &item = envelope.data[position];
        if (!item.attributes) continue;
        const auto &a = *item.attributes;
        const int order = static_cast<int>(position);
        // The video when it has a usable address, else its poster frame.
        if (a.videoUrl) {
            const QUrl video(*a.videoUrl, QUrl::StrictMode);
            if (!a.videoUrl->isEmpty() && video.isValid()) {
                assets.append(PulledAsset{a.fileName.value_or(item.id + QStringLiteral(".mov")), video, order});
                // Skips the poster, which would otherwise be added as a second file with the same
                // order.
                continue;
            }
        }
        // Today's poster is previewFrameImage.image; previewImage is the older member.
        std::optional<ASCEnvelope::ImageAsset> poster;
        // The newer member is used only when it really has a template. If it is present but
        // incomplete, the older one still gets its chance.
        if (a.previewFrameImage && a.previewFrameImage->image && a.previewFrameImage->image->templateUrl) {
            poster = a.previewFrameImage->image;
        } else if (a.previewImage && a.previewImage->templateUrl) {
            poster = a.previewImage;
        }
        if (!poster) continue;
        const auto url = templateAddress(*poster->templateUrl, poster->width.value_or(1080), poster->height.value_or(1920), QStringLiteral("jpg"));
        if (!url) continue;
        // The suffix goes after the full name, so "demo.mov" becomes "demo.mov.poster.jpg" and the
        // still can't be mistaken for the video.
        assets.append(PulledAsset{a.fileName.value_or(item.id) + QStringLiteral(".poster.jpg"), *url, order});
    }
    co_return assets;
}

// ---- Pulls ------------------------------------------------------------------------------------

bool ASCService::versionsNewestFirst(const AppStoreVersionInfo &a, const AppStoreVersionInfo &b) {
    // A version without a date counts as the oldest and sorts last. The comparison is strict, as
    // the standard sort requires; equal dates leave the order to stable_sort, which keeps that of
    // the answer.
    return a.createdDate.value_or(ASCDates::distantPast()) > b.createdDate.value_or(ASCDates::distantPast());
}

// Collects downloadable screenshots and previews of the newest version, locale by locale. Without
// a locales filter every localization is read; an empty filter set matches none. Errors from
// listing the versions or their localizations reach the caller, unlike those of the listings
// inside the loop.
QCoro::Task<QList<ASCService::PulledLocaleAssets>> ASCService::pullAssets(ASCApp app, ASCCredentials credentials,
                                                                         bool includeScreenshots, bool includePreviews,
                                                                         std::optional<QSet<QString>> locales) {
    QList<PulledLocaleAssets> result;
    if (!includeScreenshots && !includePreviews) co_return result;

    auto versions = co_await fetchVersions(app.id, credentials, 20);
    if (versions.isEmpty()) co_return result;
    std::stable_sort(versions.begin(), versions.end(), versionsNewestFirst);
    const auto localizations = co_await fetchVersionLocalizations(versions.first().id, credentials);

    for (const auto &localization : localizations) {
        if (locales && !locales->contains(localization.locale)) continue;
        PulledLocaleAssets entry{localization.locale, {}, {}};

        // A listing that fails below this point counts as no assets: the import goes on with what it has.
        if (includeScreenshots) {
            // Declared before the try block so that a failed listing leaves it empty and the loop
            // below simply has nothing to do.
            QList<ScreenshotSet> sets;
            try {
                sets = co_await fetchScreenshotSets(localization.id, credentials);
            } catch (const ASCError &error) {
                if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone
            }
            for (const auto &set : sets) {
                QList<PulledAsset> assets;
                // Each set has its own try block, so one that can't be read doesn't cost the
                // locale its other sets.
                try {
                    assets = co_await fetchScreenshotAssets(set.id, credentials);
                } catch (const ASCError &error) {
                    if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone
                }
                if (!assets.isEmpty()) entry.screenshots.append(PulledAssetSet{set.displayType, assets});
            }
        }
        if (includePreviews) {
            // Same handling as for screenshots, kept apart so that a failure in one kind leaves
            // the other untouched.
            QList<PreviewSet> sets;
            try {
                sets = co_await fetchPreviewSets(localization.id, credentials);
            } catch (const ASCError &error) {
                if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone
            }
            for (const auto &set : sets) {
                QList<PulledAsset> assets;
                try {
                    assets = co_await fetchPreviewAssets(set.id, credentials);
                } catch (const ASCError &error) {
                    if (error.kind() == ASCError::Kind::cancelled) throw;   // the service is gone
                }
                if (!assets.isEmpty()) entry.previews.append(PulledAssetSet{set.previewType, assets});
            }
        }
        // Locales for which nothing was found are left out, so an entry in the result has at least
        // one set with files.
        if (!entry.screenshots.isEmpty() || !entry.previews.isEmpty()) result.append(entry);
    }
    co_return result;
}

// Builds one listing from two sources: the first app info gives names and subtitles, the newest
// version gives the description, keywords and other texts. They are joined by locale code. Having
// no app info or no version is an error here, whereas pullAssets returns an empty list when there
// are no versions.
QCoro::Task<ASCService::PulledListing> ASCService::pullListing(ASCApp app, ASCCredentials credentials) {
    const auto infos = co_await fetchAppInfos(app.id, credentials);
    if (infos.isEmpty()) throw ASCError::pull(1, QStringLiteral("App has no App Info records."));
    auto versions = co_await fetchVersions(app.id, credentials, 20);
    if (versions.isEmpty()) throw ASCError::pull(2, QStringLiteral("App has no App Store Version records."));
    std::stable_sort(versions.begin(), versions.end(), versionsNewestFirst);
    const AppStoreVersionInfo version = versions.first();

    // Both listings travel together; the app info's is awaited first. When it
    // fails, the other is still awaited (and its outcome dropped) so no request
    // outlives the call.
    auto infoLocalizationsTask = fetchAppInfoLocalizations(infos.first().id, credentials);
    // QCoro tasks start when they are called, not when they are awaited, so this request is under
    // way before the first answer is waited for.
    auto versionLocalizationsTask = fetchVersionLocalizations(version.id, credentials);
    QList<AppInfoLocalizationSummary> infoLocalizations;
    std::exception_ptr infoFailure;
    try {
        infoLocalizations = co_await std::move(infoLocalizationsTask);
    } catch (const ASCError &) {
        // The failure is stored because C++ doesn't allow co_await inside a handler; the other
        // task is awaited after it.
        infoFailure = std::current_exception();
    }
    if (infoFailure) {
        try {
            co_await std::move(versionLocalizationsTask);
        } catch (const ASCError &) {
        }
        std::rethrow_exception(infoFailure);
    }
    const auto versionLocalizations = co_await std::move(versionLocalizationsTask);

    QHash<QString, PulledLocale> merged;
    QStringList order;
    // Finds or creates the entry of a locale. QHash keeps no order, so the codes are also noted in
    // the order first seen. The returned reference holds only until the next insertion, so each
    // loop below finishes with it before asking for another.
    const auto entry = [&](const QString &locale) -> PulledLocale & {
        if (!merged.contains(locale)) {
            order.append(locale);
            merged.insert(locale, PulledLocale{locale, {}, {}, {}, {}, {}, {}});
        }
        return merged[locale];
    };
    for (const auto &localization : infoLocalizations) {
        auto &locale = entry(localization.locale);
        locale.appName = localization.name.value_or(QString());
        locale.subtitle = localization.subtitle.value_or(QString());
    }
    // Fills entries made above or adds new ones. With app info in en-US and fr, and version texts
    // in fr and de, the order is en-US, fr, de: fr has both halves, en-US has no description, and
    // de has no name.
    for (const auto &localization : versionLocalizations) {
        auto &locale = entry(localization.locale);
        locale.description = localization.description.value_or(QString());
        locale.keywords = localization.keywords.value_or(QString());
        locale.promotionalText = localization.promotionalText.value_or(QString());
        locale.whatsNew = localization.whatsNew.value_or(QString());
    }
    QList<PulledLocale> locales;
    locales.reserve(order.size());
    for (const auto &code : order) locales.append(merged.value(code));
    sortLocalesPrimaryFirst(locales, app.primaryLocale);

    PulledListing listing;
    listing.appID = app.id;
    listing.appName = app.name;
    listing.bundleID = app.bundleId;
    listing.versionString = version.versionString;
    listing.primaryLocale = app.primaryLocale;
    listing.locales = std::move(locales);
    // Awaited last and outside any try block, so an exception from it ends the whole pull even
    // though the texts are already there.
    listing.iconURL = co_await fetchAppIconURL(app.bundleId);
    co_return listing;
}
