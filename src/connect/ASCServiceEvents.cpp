// In-app events, their territory schedules, localizations and images.
#include "connect/ASCService.h"
#include "connect/UnansweredWrite.h"

#include "connect/ASCDecoding.h"
#include "connect/ASCMediaEnvelopes.h"

namespace {


// {w}, {h}, {f} of an image template; 1080 for a missing size.
std::optional<QUrl> eventImageAddress(const std::optional<ASCEnvelope::ImageAsset> &asset) {
    // An asset with no template gives nullopt rather than an empty address, so the caller can test
    // for its presence.
    if (!asset || !asset->templateUrl) return std::nullopt;
    QString text = *asset->templateUrl;
    // Each side falls back on its own: "{w}x{h}.{f}" with a width of 1920 and no height becomes
    // "1920x1080.png". The filling has to come before the parse, because StrictMode rejects curly
    // braces in a path.
    text.replace(QStringLiteral("{w}"), QString::number(asset->width.value_or(1080)));
    text.replace(QStringLiteral("{h}"), QString::number(asset->height.value_or(1080)));
    text.replace(QStringLiteral("{f}"), QStringLiteral("png"));
    const QUrl url(text, QUrl::StrictMode);
    // An empty template and one that doesn't parse end the same way, as no address at all.
    if (text.isEmpty() || !url.isValid()) return std::nullopt;
    return url;
}

// Leaves the key out for nullopt, so an update doesn't touch that attribute. An empty string is a
// value like any other and is sent as "".
void insertPresent(QJsonObject &attributes, const char *key, const std::optional<QString> &value) {
    if (value) attributes.insert(QLatin1String(key), *value);
}

}

// Translates one purpose into the code that is sent. Other values pass through unchanged,
// KEEP_ACTIVE_USERS_INFORMED among them, so a value that was already translated can go through
// again.
QString ASCService::eventPurposeCode(const QString &purpose) {
    if (purpose == QStringLiteral("KEEP_ACTIVE_USERS")) return QStringLiteral("KEEP_ACTIVE_USERS_INFORMED");
    return purpose;
}

// Two requirements end in the same code, so the difference between a purchase and a subscription
// is lost once written. fetchEvents hands back the code as it reads it and doesn't translate it
// back.
QString ASCService::eventPurchaseRequirementCode(const QString &requirement) {
    if (requirement == QStringLiteral("IN_APP_PURCHASE_REQUIRED") || requirement == QStringLiteral("SUBSCRIPTION_REQUIRED")) {
        return QStringLiteral("IN_APP_PURCHASE");
    }
    return requirement;
}

// ---- Events ---------------------------------------------------------------------------------

QCoro::Task<QList<ASCService::ASCEvent>> ASCService::fetchEvents(QString appID, ASCCredentials credentials) {
    // Every page: an event written (or deleted) is looked for in the whole list, not only its first 200.
    const ASCToken token = makeJWT(credentials, m_clock);
    // The list and the token live in this coroutine's frame, which lasts until readPages is done.
    // That is why both lambdas may capture them by reference.
    QList<ASCEvent> events;
    // One token serves all pages. The second lambda appends what a page holds and returns the link
    // to the next one, so 200 is the size of a page and not of the result.
    co_await readPages(endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/appEvents?limit=200")), [&token] { return token; },
                       [&events](const QByteArray &body) {
                           const auto envelope = ASCEnvelope::FetchEvents::Resp::decode(body);
                           for (const auto &item : envelope.data) {
                               // An event without attributes is still listed under its id, with
                               // the fallbacks below in place of its values.
                               const auto a = item.attributes.value_or(ASCEnvelope::FetchEvents::Attrs{});
                               // Priority, purpose, purchase requirement and deep link get no
                               // fallback: they are handed on as decoded. The schedules start
                               // empty and are filled in below.
                               events.append(ASCEvent{item.id, a.referenceName.value_or(QStringLiteral("(no name)")),
                                                      a.badge.value_or(QStringLiteral("PROMOTION")), a.eventState.value_or(QStringLiteral("DRAFT")),
                                                      a.primaryLocale.value_or(QStringLiteral("en-US")), a.priority, a.purpose,
                                                      a.purchaseRequirement, a.deepLink, {}});
                               // Works on events.last(), so the event has to be appended before
                               // its schedules are read. A date that is missing becomes an empty
                               // string.
                               for (const auto &schedule : a.territorySchedules.value_or(QList<ASCEnvelope::FetchEvents::Schedule>())) {
                                   events.last().territorySchedules.append(EventTerritorySchedule{
                                       QStringList(schedule.territories.value_or(QList<QString>())), schedule.publishStart.value_or(QString()),
                                       schedule.eventStart.value_or(QString()), schedule.eventEnd.value_or(QString())});
                               }
                           }
                           return ASCEnvelope::nextLink(envelope.links);
                       },
                       eventPageLimit);
    co_return events;
}

// Returns the new event's id, from the answer or, failing that, from the list of events. The
// arguments are taken by value because appID, referenceName and credentials are still read after
// the coroutine has been suspended.
QCoro::Task<QString> ASCService::createEvent(WriteClaim claim, QString appID, QString referenceName, QString badge, QString primaryLocale, QString priority,
                                             QString purpose, QString purchaseRequirement, QString deepLink, ASCCredentials credentials) {
    QJsonObject attributes{
        {QStringLiteral("referenceName"), referenceName},
        {QStringLiteral("badge"), badge},
        {QStringLiteral("primaryLocale"), primaryLocale},
        {QStringLiteral("priority"), priority},
        {QStringLiteral("purpose"), eventPurposeCode(purpose)},
        {QStringLiteral("purchaseRequirement"), eventPurchaseRequirementCode(purchaseRequirement)},
    };
    // An empty deep link is left out of a new event. In updateEvent it is different: there an
    // empty string that was passed is sent.
    if (!deepLink.isEmpty()) attributes.insert(QStringLiteral("deepLink"), deepLink);
    Request request;
    request.claim = std::move(claim);
    request.verb = "POST";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appEvents"));
    request.app = appID;
    // In JSON:API form the app isn't an attribute: the new event is tied to it through the
    // relationship, by type and id.
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("appEvents")},
        {QStringLiteral("attributes"), attributes},
        {QStringLiteral("relationships"), QJsonObject{{QStringLiteral("app"), toOne(QStringLiteral("apps"), appID)}}},
    });
    // A request that fails throws out of here. An empty id means only that the answer couldn't
    // name the event, which is no reason to report a failed write.
    if (const auto id = co_await decodedWith(co_await sendChecked(std::move(request)), &ASCService::createdID)) co_return *id;

    // Created, but the answer didn't say as what: the newest listed event of that name.
    const auto events = co_await fetchEvents(appID, credentials);
    // Searched from the end, because a reference name may occur more than once: with Sale, Launch,
    // Sale in the list, the id of the third entry is returned.
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        if (it->referenceName == referenceName) co_return it->id;
    }
    // The POST has been answered by now, so this error doesn't mean that no event was made.
    throw ASCError::parseFailed(QStringLiteral("The new event isn't listed."));
}

// Changes just the attributes that are passed: nullopt leaves one as it is, and an empty string is
// sent as the new value.
QCoro::Task<> ASCService::updateEvent(WriteClaim claim, QString eventID, std::optional<QString> referenceName, std::optional<QString> badge,
                                      std::optional<QString> priority, std::optional<QString> purpose,
                                      std::optional<QString> purchaseRequirement, std::optional<QString> deepLink,
                                      ASCCredentials credentials) {
    QJsonObject attributes;
    insertPresent(attributes, "referenceName", referenceName);
    insertPresent(attributes, "badge", badge);
    insertPresent(attributes, "priority", priority);
    // These two skip insertPresent because they need the same translation as in createEvent; sent
    // raw, KEEP_ACTIVE_USERS would go out under a different code than at creation.
    if (purpose) attributes.insert(QStringLiteral("purpose"), eventPurposeCode(*purpose));
    if (purchaseRequirement) attributes.insert(QStringLiteral("purchaseRequirement"), eventPurchaseRequirementCode(*purchaseRequirement));
    insertPresent(attributes, "deepLink", deepLink);
    co_await updateResource(std::move(claim), QStringLiteral("appEvents"), eventID, attributes, credentials);
}

QCoro::Task<> ASCService::deleteEvent(WriteClaim claim, QString eventID, ASCCredentials credentials) {
    co_await deleteResource(std::move(claim), QStringLiteral("appEvents"), eventID, credentials);
}

// The schedules go out as one attribute holding the whole array. To change one of them, a caller
// passes the others as well; an empty list sends an empty array.
QCoro::Task<> ASCService::updateEventSchedules(WriteClaim claim, QString eventID, QList<EventTerritorySchedule> schedules, ASCCredentials credentials) {
    QJsonArray items;
    for (const auto &schedule : schedules) {
        // The keys are the ones fetchEvents reads. Times stay strings throughout, with no parsing
        // and no change of time zone here.
        items.append(QJsonObject{
            {QStringLiteral("territories"), QJsonArray::fromStringList(schedule.territories)},
            {QStringLiteral("publishStart"), schedule.publishStart},
            {QStringLiteral("eventStart"), schedule.eventStart},
            {QStringLiteral("eventEnd"), schedule.eventEnd},
        });
    }
    const QJsonObject attributes{{QStringLiteral("territorySchedules"), items}};
    co_await updateResource(std::move(claim), QStringLiteral("appEvents"), eventID, attributes, credentials);
}

// ---- Localizations -------------------------------------------------------------------------

QCoro::Task<QList<ASCService::ASCEventLocalization>> ASCService::fetchEventLocalizations(QString eventID, ASCCredentials credentials) {
    // A read: claim and verb keep their defaults, while the writes in these methods set both or
    // leave that to a shared helper.
    Request request;
    request.token = makeJWT(credentials, m_clock);
    // One request and no paging, unlike fetchEvents, so at most 200 localizations are returned.
    request.url = endpoint(QStringLiteral("/v1/appEvents/") + segment(eventID) + QStringLiteral("/localizations?limit=200"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchEventLocalizations::Resp>(co_await sendChecked(std::move(request)));
    QList<ASCEventLocalization> localizations;
    localizations.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        // Missing attributes don't drop the entry: its id is kept, the locale shows as a dash and
        // the texts are empty.
        const auto a = item.attributes.value_or(ASCEnvelope::FetchEventLocalizations::Attrs{});
        localizations.append(ASCEventLocalization{item.id, a.locale.value_or(ASCDecoding::dash), a.name.value_or(QString()),
                                                  a.shortDescription.value_or(QString()), a.longDescription.value_or(QString())});
    }
    co_return localizations;
}

// Returns the new localization's id, with the same second way as createEvent when the answer
// doesn't give it.
QCoro::Task<QString> ASCService::createEventLocalization(WriteClaim claim, QString eventID, QString locale, QString name, QString shortDescription,
                                                         QString longDescription, ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.verb = "POST";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appEventLocalizations"));
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("appEventLocalizations")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("locale"), locale},
                                                   {QStringLiteral("name"), name},
                                                   {QStringLiteral("shortDescription"), shortDescription},
                                                   {QStringLiteral("longDescription"), longDescription}}},
        {QStringLiteral("relationships"), QJsonObject{{QStringLiteral("appEvent"), toOne(QStringLiteral("appEvents"), eventID)}}},
    });
    // Only a missing id leads on to the list below; a refused or failed request has thrown before
    // that.
    if (const auto id = co_await decodedWith(co_await sendChecked(std::move(request)), &ASCService::createdID)) co_return *id;
    // The locale identifies the entry here, so the first match is taken and the order of the list
    // doesn't matter.
    for (const auto &localization : co_await fetchEventLocalizations(eventID, credentials)) {
        if (localization.locale == locale) co_return localization.id;
    }
    throw ASCError::parseFailed(QStringLiteral("The new event localization isn't listed."));
}

// A text passed as nullopt keeps its present value. The locale can't be changed here, since it
// isn't among the parameters.
QCoro::Task<> ASCService::updateEventLocalization(WriteClaim claim, QString localizationID, std::optional<QString> name,
                                                  std::optional<QString> shortDescription, std::optional<QString> longDescription,
                                                  ASCCredentials credentials) {
    QJsonObject attributes;
    insertPresent(attributes, "name", name);
    insertPresent(attributes, "shortDescription", shortDescription);
    insertPresent(attributes, "longDescription", longDescription);
    co_await updateResource(std::move(claim), QStringLiteral("appEventLocalizations"), localizationID, attributes, credentials);
}

QCoro::Task<> ASCService::deleteEventLocalization(WriteClaim claim, QString localizationID, ASCCredentials credentials) {
    co_await deleteResource(std::move(claim), QStringLiteral("appEventLocalizations"), localizationID, credentials);
}

// ---- Images ------------------------------------------------------------------------------------

QCoro::Task<QList<ASCService::ASCEventScreenshot>> ASCService::fetchEventScreenshots(QString localizationID, ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    // Also a single request: no more than 20 images of a localization are seen.
    request.url = endpoint(QStringLiteral("/v1/appEventLocalizations/") + segment(localizationID) +
                           QStringLiteral("/appEventScreenshots?limit=20"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchEventScreenshots::Resp>(co_await sendChecked(std::move(request)));
    QList<ASCEventScreenshot> images;
    images.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        const auto a = item.attributes.value_or(ASCEnvelope::FetchEventScreenshots::Attrs{});
        ASCEventScreenshot image;
        image.id = item.id;
        // Today's member is appEventAssetType; assetType is the older one.
        image.assetType = a.appEventAssetType.value_or(a.assetType.value_or(QString()));
        image.fileName = a.fileName.value_or(QString());
        // The delivery state says whether App Store Connect has the file; the older "uploaded" flag otherwise.
        const auto state = a.assetDeliveryState ? a.assetDeliveryState->state : std::nullopt;
        // A state that is present decides alone. Any other value, such as FAILED, gives false even
        // if the older flag says true.
        if (state) image.uploaded = *state == QStringLiteral("UPLOAD_COMPLETE") || *state == QStringLiteral("COMPLETE");
        else image.uploaded = a.uploaded.value_or(false);
        // Stays nullopt as long as the answer has no template for the image, which is no error.
        image.imageURL = eventImageAddress(a.imageAsset);
        images.append(image);
    }
    co_return images;
}

// First of three steps: it announces the name, size and kind, without any bytes. The answer gives
// the id and the operations by which uploadAssetParts sends the file, and commitEventScreenshot
// closes the upload.
QCoro::Task<ASCService::AssetReservation> ASCService::reserveEventScreenshot(WriteClaim claim, QString localizationID, QString fileName, qint64 fileSize,
                                                                            EventImageKind kind, ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.verb = "POST";
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appEventScreenshots"));
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("appEventScreenshots")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("fileName"), fileName},
                                                   {QStringLiteral("fileSize"), fileSize},
                                                   {QStringLiteral("appEventAssetType"), rawValue(kind)}}},
        {QStringLiteral("relationships"),
         QJsonObject{{QStringLiteral("appEventLocalization"), toOne(QStringLiteral("appEventLocalizations"), localizationID)}}},
    });
    // There is no second way by a list here, as in createEvent: the upload operations are read
    // from this answer, and fetchEventScreenshots doesn't return them.
    const auto envelope = co_await decoded<ASCEnvelope::ReserveEventScreenshot::Resp>(co_await sendChecked(std::move(request)));
    co_return AssetReservation{envelope.data.id, envelope.data.attributes.uploadOperations.value_or(QList<ScreenshotUploadOperation>())};
}

// Declares the file complete, so it may run only after the last part has been taken.
QCoro::Task<> ASCService::commitEventScreenshot(WriteClaim claim, QString screenshotID, ASCCredentials credentials) {
    const QJsonObject attributes{{QStringLiteral("uploaded"), true}};
    co_await updateResource(std::move(claim), QStringLiteral("appEventScreenshots"), screenshotID, attributes, credentials);
}

// Serves two callers' needs: removing a finished image, and taking back a reservation whose upload
// failed.
QCoro::Task<> ASCService::deleteEventScreenshot(WriteClaim claim, QString screenshotID, ASCCredentials credentials) {
    co_await deleteResource(std::move(claim), QStringLiteral("appEventScreenshots"), screenshotID, credentials);
}

// Reserves, sends the parts, commits, and returns the image's id. On failure it tries to take the
// reservation back where that is known to be right, and it ends the held write on each path with
// what was proved: made, not known, or not sent.
QCoro::Task<QString> ASCService::uploadEventScreenshot(WriteClaim claim, QString localizationID, QString fileName, QByteArray data, EventImageKind kind,
                                                       ASCCredentials credentials) {
    using UnansweredWrite::Answer;
    // The whole upload is one write, recorded from before the reservation leaves until the commit's
    // answer: a quit while its parts go leaves it to be read first, never an image reserved anew beside it.
    // A reservation stays without its file.
    HeldWrite held(*this, std::move(claim), credentials, QStringLiteral("POST /v1/appEventScreenshots"), true);
    // Becomes null if the service is destroyed during one of the awaits. The clean-up further down
    // calls a member, so it has to ask first.
    QPointer<ASCService> self(this);
    // Still empty in the failure handling means that the first step didn't succeed and there is
    // nothing to take back.
    std::optional<AssetReservation> reservation;
    // Carries the error out of the handler: C++ allows no co_await inside a catch block, and the
    // clean-up has to await.
    std::optional<ASCError> failed;
    bool committing = false;
    try {
        // Each request gets its claim from held.step(), so all of them count as parts of the one
        // write. The size announced is that of the same data sent next.
        reservation = co_await reserveEventScreenshot(held.step(), localizationID, fileName, data.size(), kind, credentials);
        co_await uploadAssetParts(reservation->operations, data, credentials.lease);
        // Set before the request leaves, so that a commit without an answer is told apart from a
        // part without one.
        committing = true;
        held.lastStep();   // the commit's answer proves the upload
        co_await commitEventScreenshot(held.step(), reservation->id, credentials);
    } catch (const ASCError &error) {
        failed = error;
    }
    if (!failed) {
        held.end(Answer::made);
        co_return reservation->id;
    }
    // Nothing reserved, the failure says what it proved; gone meanwhile (its steps ran to their
    // answers), they say it: made if the commit was, else not known here.
    if (!reservation || !self) {
        held.failed(*failed);
        throw *failed;
    }
    // A commit that went out unanswered may have landed: its reservation is no longer ours to take back.
    if ((committing && failed->outcomeUnknown()) || failed->kind() == ASCError::Kind::cancelled) {
        held.end(Answer::unknown);
        throw *failed;
    }
    // Nothing was committed: the reservation would stay in the localization as an image without its file.
    try {
        // Runs before held.end, since the delete is still a step of the same write.
        co_await deleteEventScreenshot(held.step(), reservation->id, credentials);
    } catch (const ASCError &) {
        // Its own failure is not the news; the image wasn't uploaded either way.
    }
    // This attempt made no image: an earlier one of the same key stands as it was.
    held.end(Answer::notSent);
    // A commit of unknown outcome has left above, so this one comes from sending the parts. Passed
    // on as it is, it would suggest that the image might exist; the new error says plainly that it
    // doesn't.
    if (failed->outcomeUnknown())
        throw ASCError::invalidRequest(
            QStringLiteral("The upload server didn't answer while it took a part of the file, so the image wasn't committed."));
    // What is left are failures with a clear answer, such as a refused commit, and they reach the
    // caller unchanged.
    throw *failed;
}
