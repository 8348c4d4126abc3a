// App infos, their localizations, version localizations and the review submission.
#include "connect/ASCService.h"
#include "connect/UnansweredWrite.h"

#include "connect/ASCDecoding.h"
#include "connect/ASCEnvelopes.h"

// An app can have several app infos, such as the one on sale and the one being edited. All that
// are read are returned with their state, and the choice is the caller's.
QCoro::Task<QList<ASCService::AppInfoSummary>> ASCService::fetchAppInfos(QString appID, ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    // A single request without paging, so ten app infos are the most that can come back.
    request.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) + QStringLiteral("/appInfos?limit=10"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchAppInfos::Resp>(co_await sendChecked(std::move(request)));
    QList<AppInfoSummary> infos;
    infos.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        // "state" is today's member; "appStoreState" the deprecated one.
        std::optional<QString> state;
        // The newer member wins when both are there. If both are missing, or the item has no
        // attributes, the entry is kept with the state UNKNOWN.
        if (item.attributes) state = item.attributes->state ? item.attributes->state : item.attributes->appStoreState;
        infos.append(AppInfoSummary{item.id, state.value_or(QStringLiteral("UNKNOWN"))});
    }
    co_return infos;
}

// Lists the localizations of one app info, at most 200 of them in a single request.
QCoro::Task<QList<ASCService::AppInfoLocalizationSummary>> ASCService::fetchAppInfoLocalizations(QString appInfoID,
                                                                                                ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appInfos/") + segment(appInfoID) + QStringLiteral("/appInfoLocalizations?limit=200"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchAppInfoLocalizations::Resp>(co_await sendChecked(std::move(request)));
    QList<AppInfoLocalizationSummary> localizations;
    localizations.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        const auto &a = item.attributes;
        localizations.append(AppInfoLocalizationSummary{item.id, a.locale.value_or(ASCDecoding::dash), a.name, a.subtitle});
    }
    co_return localizations;
}

// The same pattern for the texts of one version: one request, no paging, and no fallback for
// anything but the locale.
QCoro::Task<QList<ASCService::VersionLocalizationSummary>> ASCService::fetchVersionLocalizations(QString versionID,
                                                                                                ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    request.url = endpoint(QStringLiteral("/v1/appStoreVersions/") + segment(versionID) +
                           QStringLiteral("/appStoreVersionLocalizations?limit=200"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchVersionLocalizations::Resp>(co_await sendChecked(std::move(request)));
    QList<VersionLocalizationSummary> localizations;
    localizations.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        const auto &a = item.attributes;
        localizations.append(VersionLocalizationSummary{item.id, a.locale.value_or(ASCDecoding::dash), a.description, a.keywords,
                                                        a.promotionalText, a.whatsNew});
    }
    co_return localizations;
}

// Sends only what is passed: with a subtitle and no name, the body holds the subtitle alone and
// the name stays as it is. An empty string is sent, not skipped.
QCoro::Task<> ASCService::updateAppInfoLocalization(WriteClaim claim, QString localizationID, std::optional<QString> name,
                                                    std::optional<QString> subtitle, ASCCredentials credentials) {
    QJsonObject attributes;
    if (name) attributes.insert(QStringLiteral("name"), *name);
    if (subtitle) attributes.insert(QStringLiteral("subtitle"), *subtitle);
    co_await updateResource(std::move(claim), QStringLiteral("appInfoLocalizations"), localizationID, attributes, credentials);
}

// An empty result means that the request went through but its answer held no id. It is not a
// failure, for those throw; unlike createEventLocalization, this doesn't look the id up in the
// list.
QCoro::Task<std::optional<QString>> ASCService::createAppInfoLocalization(WriteClaim claim, QString appInfoID, QString locale, QString name,
                                                                          std::optional<QString> subtitle,
                                                                          ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.token = makeJWT(credentials, m_clock);
    request.verb = "POST";
    request.url = endpoint(QStringLiteral("/v1/appInfoLocalizations"));
    QJsonObject attributes{{QStringLiteral("locale"), locale}, {QStringLiteral("name"), name}};
    // The subtitle is the one optional text: nullopt leaves the key out, while locale and name are
    // sent in any case.
    if (subtitle) attributes.insert(QStringLiteral("subtitle"), *subtitle);
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("appInfoLocalizations")},
        {QStringLiteral("attributes"), attributes},
        {QStringLiteral("relationships"), QJsonObject{{QStringLiteral("appInfo"), toOne(QStringLiteral("appInfos"), appInfoID)}}}});
    // Hands the optional on unchanged, so the caller decides what a missing id means to it.
    co_return co_await decodedWith(co_await sendChecked(std::move(request)), &ASCService::createdID);
}

// Each text is independent of the others. A caller that edits only the keywords passes nullopt for
// the rest, which keeps them from being overwritten.
QCoro::Task<> ASCService::updateVersionLocalization(WriteClaim claim, QString localizationID, std::optional<QString> description,
                                                    std::optional<QString> keywords, std::optional<QString> promotionalText,
                                                    std::optional<QString> whatsNew, ASCCredentials credentials) {
    QJsonObject attributes;
    if (description) attributes.insert(QStringLiteral("description"), *description);
    if (keywords) attributes.insert(QStringLiteral("keywords"), *keywords);
    if (promotionalText) attributes.insert(QStringLiteral("promotionalText"), *promotionalText);
    if (whatsNew) attributes.insert(QStringLiteral("whatsNew"), *whatsNew);
    co_await updateResource(std::move(claim), QStringLiteral("appStoreVersionLocalizations"), localizationID, attributes, credentials);
}

// Here the texts aren't optional: all of them go into the body, empty ones as "". The result is to
// be read as in createAppInfoLocalization.
QCoro::Task<std::optional<QString>> ASCService::createVersionLocalization(WriteClaim claim, QString versionID, QString locale, QString description,
                                                                          QString keywords, QString promotionalText,
                                                                          QString whatsNew, ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.token = makeJWT(credentials, m_clock);
    request.verb = "POST";
    request.url = endpoint(QStringLiteral("/v1/appStoreVersionLocalizations"));
    const QJsonObject attributes{{QStringLiteral("locale"), locale},
                                 {QStringLiteral("description"), description},
                                 {QStringLiteral("keywords"), keywords},
                                 {QStringLiteral("promotionalText"), promotionalText},
                                 {QStringLiteral("whatsNew"), whatsNew}};
    // The version is named in the relationship, by type and id, and not among the attributes.
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("appStoreVersionLocalizations")},
        {QStringLiteral("attributes"), attributes},
        {QStringLiteral("relationships"),
         QJsonObject{{QStringLiteral("appStoreVersion"), toOne(QStringLiteral("appStoreVersions"), versionID)}}}});
    co_return co_await decodedWith(co_await sendChecked(std::move(request)), &ASCService::createdID);
}

// ---- Submission for review ----------------------------------------------------------------

QCoro::Task<std::optional<QString>> ASCService::findOpenReviewSubmission(QString appID, QString platform, ASCToken token) {
    // Takes a finished token in place of credentials, so that the searches and writes of one
    // attempt can share it.
    Request find;
    find.token = token;
    // Filtered by platform as well as by state, so an open submission for another platform is not
    // picked up. One entry is enough, as only the first is used.
    find.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) +
                        QStringLiteral("/reviewSubmissions?filter[state]=READY_FOR_REVIEW&filter[platform]=") +
                        queryValue(platform) + QStringLiteral("&limit=1"));
    const auto open = co_await decoded<ASCEnvelope::FetchReviewSubmissions::Resp>(co_await sendChecked(std::move(find)));
    // An empty list is the normal case of nothing being open, not an error.
    if (open.data.isEmpty()) co_return std::nullopt;
    co_return open.data.first().id;
}

// The app's open (not yet submitted) review submission for the platform, or a
// new one. One made earlier and left open (empty, or holding what an
// unanswered attempt added) is found here and used again; so is one that
// turns up when App Store Connect refuses to make another beside it (an
// unanswered create it made late).
QCoro::Task<ASCService::OpenSubmission> ASCService::openReviewSubmission(QString appID, QString platform, ASCToken token,
                                                                        WriteClaim claim) {
    const auto open = co_await findOpenReviewSubmission(appID, platform, token);
    // The flag true tells sendItemForReview that the submission may already hold items and has to
    // be read before anything is sent with it.
    if (open) co_return OpenSubmission{*open, true};

    Request create;
    create.claim = claim;
    create.token = token;
    create.verb = "POST";
    create.app = appID;
    create.url = endpoint(QStringLiteral("/v1/reviewSubmissions"));
    create.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("reviewSubmissions")},
        {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("platform"), platform}}},
        {QStringLiteral("relationships"), QJsonObject{{QStringLiteral("app"), toOne(QStringLiteral("apps"), appID)}}}});
    // Both results are kept outside the try block, because the second search has to be awaited and
    // a catch handler can't do that.
    std::optional<ASCError> conflict;
    std::optional<QString> created;
    try {
        created = co_await decodedWith(co_await sendChecked(std::move(create)), &ASCService::createdID);
    } catch (const ASCError &error) {
        // Only the refusal 409 is worth a second search. Everything else goes to the caller,
        // including a create that got no answer; should it have landed, the next attempt finds it
        // in the first search.
        if (error.kind() != ASCError::Kind::http || error.status() != 409) throw;
        conflict = error;
    }
    if (conflict) {
        // The same search as at the start. It can find something now that wasn't there or wasn't
        // listed a moment ago.
        const auto openNow = co_await findOpenReviewSubmission(appID, platform, token);
        if (openNow) co_return OpenSubmission{*openNow, true};
        // Nothing is open after all, so the 409 had another reason and the caller gets that
        // original error.
        throw *conflict;
    }
    // Without its identifier the new submission can't be filled; it stays open
    // and the next attempt finds and reuses it instead of making another.
    if (!created) throw ASCError::parseFailed(QStringLiteral("data.id is missing."));
    // False, since this submission was just made and is still empty: its items needn't be read.
    co_return OpenSubmission{*created, false};
}

// Lists what would go to review with the submission, with names where the answer gives them. The
// id of each entry is that of the submission item; the version or event behind it is in linkedID.
QCoro::Task<QList<ASC::ReviewSubmissionItem>> ASCService::reviewSubmissionItems(QString submissionID, ASCToken token) {
    Request read;
    read.token = token;
    // The linked version or event is named only when the relationship is included.
    read.url = endpoint(QStringLiteral("/v1/reviewSubmissions/") + segment(submissionID) +
                        QStringLiteral("/items?include=appStoreVersion,appEvent&limit=200"));
    const auto answer = co_await decoded<ASCEnvelope::FetchReviewSubmissionItems::Resp>(co_await sendChecked(std::move(read)));
    // Finds the name of a linked resource among the included ones. Type and id must both match,
    // because in JSON:API an id identifies a resource only together with its type. With no match
    // the name is empty, and reviewItemsText uses general words.
    const auto nameOf = [&](const QString &type, const QString &id) {
        for (const auto &included : answer.included.value_or(QList<ASCEnvelope::FetchReviewSubmissionItems::Inc>())) {
            if (included.type != type || included.id != id || !included.attributes) continue;
            const auto &attributes = *included.attributes;
            // The two types keep their names in different attributes: an event in referenceName, a
            // version in versionString.
            return (type == QStringLiteral("appEvents") ? attributes.referenceName : attributes.versionString).value_or(QString());
        }
        return QString();
    };
    QList<ReviewSubmissionItem> items;
    for (const auto &item : answer.data) {
        if (item.state == QStringLiteral("REMOVED")) continue;   // taken out again: it no longer goes with the submission
        // Starts with the item's id alone. An item that links neither a version nor an event keeps
        // its empty relationship and is listed all the same, because it would go to review too.
        ReviewSubmissionItem held{item.id};
        if (const auto version = ASCEnvelope::linkedID(item.appStoreVersion)) {
            held.relationship = QStringLiteral("appStoreVersion");
            held.linkedID = *version;
            held.name = nameOf(QStringLiteral("appStoreVersions"), *version);
        } else if (const auto event = ASCEnvelope::linkedID(item.appEvent)) {
            held.relationship = QStringLiteral("appEvent");
            held.linkedID = *event;
            held.name = nameOf(QStringLiteral("appEvents"), *event);
        }
        items.append(std::move(held));
    }
    co_return items;
}

// Tells a caller what is open before it submits. The ids of these items are the ones to pass on as
// alongside, once the user has been told of them.
QCoro::Task<std::optional<ASC::OpenReviewSubmission>> ASCService::fetchOpenReviewSubmission(QString appID, QString platform,
                                                                                           ASCCredentials credentials) {
    const ASCToken token = makeJWT(credentials, m_clock);
    const auto open = co_await findOpenReviewSubmission(appID, platform, token);
    if (!open) co_return std::nullopt;
    // Read with the same token as the search; an open submission without items gives an empty
    // list, which differs from the nullopt above.
    auto items = co_await reviewSubmissionItems(*open, token);
    co_return OpenReviewSubmission{*open, std::move(items)};
}

// Puts the items into one phrase. Version 2.1, the event Sale and two items of other kinds become:
// v2.1, the in-app event “Sale” and 2 other items.
QString ASCService::reviewItemsText(const QList<ReviewSubmissionItem> &items) {
    QStringList named;
    int others = 0;
    for (const auto &item : items) {
        if (item.relationship == QStringLiteral("appStoreVersion"))
            named.append(item.name.isEmpty() ? QStringLiteral("an App Store version") : QStringLiteral("v") + item.name);
        else if (item.relationship == QStringLiteral("appEvent"))
            named.append(item.name.isEmpty() ? QStringLiteral("an in-app event")
                                             : QStringLiteral("the in-app event \u201C") + item.name + QStringLiteral("\u201D"));
        else
            ++others;
    }
    // Added after the loop, so the count stands last wherever those items were in the list.
    if (others) named.append(others == 1 ? QStringLiteral("1 other item") : QStringLiteral("%1 other items").arg(others));
    // value(0) gives an empty string for an empty list, where first() would need an element. A
    // single entry is returned without an "and".
    if (named.size() <= 1) return named.value(0);
    // All but the last are joined by commas: of three names, the first two get a comma between
    // them and the third follows the "and".
    return named.mid(0, named.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + named.last();
}

// The two names belong together: appStoreVersion is the key of the relationship, appStoreVersions
// the type of the resource it points to.
QCoro::Task<> ASCService::submitVersionForReview(WriteClaim claim, QString appID, QString versionID, QString platform, ASCCredentials credentials,
                                                 QStringList alongside) {
    co_await submitItemForReview(std::move(claim), appID, platform, QStringLiteral("appStoreVersion"), QStringLiteral("appStoreVersions"), versionID,
                                 credentials, std::move(alongside));
}

// The platform is fixed to IOS, so an event shares the open submission with an iOS version of the
// same app. A version waiting there has to be in alongside, or the event is not sent.
QCoro::Task<> ASCService::submitEventForReview(WriteClaim claim, QString appID, QString eventID, ASCCredentials credentials, QStringList alongside) {
    co_await submitItemForReview(std::move(claim), appID, QStringLiteral("IOS"), QStringLiteral("appEvent"), QStringLiteral("appEvents"), eventID,
                                 credentials, std::move(alongside));
}

// Holds the record of the write around sendItemForReview, which does the work, and closes it with
// the outcome. The error is recorded first and then thrown on, so the caller still sees it.
QCoro::Task<> ASCService::submitItemForReview(WriteClaim claim, QString appID, QString platform, QString relationship, QString type,
                                              QString itemID, ASCCredentials credentials, QStringList alongside) {
    // The submission is one write of up to three steps, recorded from before the first leaves until
    // the last one's answer: a step made while the screen was gone is no submission made.
    HeldWrite held(*this, std::move(claim), credentials, QStringLiteral("POST /v1/reviewSubmissions"));
    try {
        co_await sendItemForReview(appID, platform, relationship, type, itemID, credentials, std::move(alongside), held.step());
    } catch (const ASCError &error) {
        held.failed(error);
        throw;
    }
    // Reached only after the final PATCH has succeeded; a submission that was merely opened or
    // filled doesn't count as made.
    held.end(UnansweredWrite::Answer::made);
}

// Gets the open submission or a new one, adds the item if it isn't there yet, and then submits.
// Each step may find that an earlier attempt has already done its work, so a repeated call carries
// on where that one stopped.
QCoro::Task<> ASCService::sendItemForReview(QString appID, QString platform, QString relationship, QString type, QString itemID,
                                            ASCCredentials credentials, QStringList alongside, WriteClaim claim) {
    // Made once and used for every request of this attempt, the searches included.
    const ASCToken token = makeJWT(credentials, m_clock);
    const OpenSubmission submission = co_await openReviewSubmission(appID, platform, token, claim);
    // Compares the linked resource and not the item's own id, which isn't known to the caller. The
    // relationship is part of the test, so an event never passes for a version.
    const auto isItem = [&](const ReviewSubmissionItem &item) { return item.relationship == relationship && item.linkedID == itemID; };

    // An earlier attempt may have added the item and got no answer, or been
    // refused at the last step: adding it again would be refused as a
    // duplicate. Whatever else the submission holds would go to review with
    // it: only what the user was told of may.
    bool holds = false;
    // A new submission is empty, so there is nothing to check and the item is still to be added.
    if (submission.reused) {
        QList<ReviewSubmissionItem> unsaid;
        const auto items = co_await reviewSubmissionItems(submission.id, token);
        for (const auto &item : items) {
            // The item itself needs no mention in alongside. Example: alongside holds a, and the
            // submission holds a, b and this item; then holds becomes true and only b ends up in
            // unsaid.
            if (isItem(item)) holds = true;
            else if (!alongside.contains(item.id)) unsaid.append(item);
        }
        // Stands before the add and the submit, so the open submission is left just as it was
        // found. A caller can name the items to the user and try again with their ids.
        if (!unsaid.isEmpty())
            throw ASCError::invalidRequest(QStringLiteral("App Store Connect's open review submission also holds ") + reviewItemsText(unsaid) +
                                           (unsaid.size() == 1 ? QStringLiteral(", which wasn't named before submitting")
                                                               : QStringLiteral(", which weren't named before submitting")) +
                                           QStringLiteral(", so nothing was sent."));
    }

    if (!holds) {
        Request add;
        add.claim = claim;
        add.token = token;
        add.verb = "POST";
        add.app = appID;
        add.url = endpoint(QStringLiteral("/v1/reviewSubmissionItems"));
        // The key of the second relationship comes from the caller, which lets the same code add a
        // version or an event.
        add.body = document(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("reviewSubmissionItems")},
            {QStringLiteral("relationships"),
             QJsonObject{{QStringLiteral("reviewSubmission"), toOne(QStringLiteral("reviewSubmissions"), submission.id)},
                         {relationship, toOne(type, itemID)}}}});
        // Kept for after the handler, as in openReviewSubmission: the items have to be read again,
        // and that needs an await.
        std::optional<ASCError> conflict;
        try {
            co_await sendChecked(std::move(add));
        } catch (const ASCError &error) {
            // Just the 409 can mean a duplicate. After any other error the submit must not follow,
            // as the item may not be in the submission.
            if (error.kind() != ASCError::Kind::http || error.status() != 409) throw;
            conflict = error;
        }
        // Refused as a duplicate: an earlier attempt's item, added late, is
        // there now and the submit goes on; else the refusal stands.
        if (conflict) {
            const auto items = co_await reviewSubmissionItems(submission.id, token);
            // The items are read anew because the list from before the add can't show one that
            // arrived since; a new submission was never read at all.
            if (std::none_of(items.cbegin(), items.cend(), isItem)) throw *conflict;
        }
    }

    Request submit;
    submit.claim = claim;
    // Marked only now, because an answer to the create or the add says nothing yet about whether
    // the app was submitted.
    if (claim.steps) claim.steps->last = true;   // its answer proves the submission
    submit.token = token;
    submit.verb = "PATCH";
    submit.app = appID;
    submit.url = endpoint(QStringLiteral("/v1/reviewSubmissions/") + segment(submission.id));
    // An update in JSON:API names its resource in the body too, by the same type and id as in the
    // address.
    submit.body = document(QJsonObject{{QStringLiteral("type"), QStringLiteral("reviewSubmissions")},
                                       {QStringLiteral("id"), submission.id},
                                       {QStringLiteral("attributes"), QJsonObject{{QStringLiteral("submitted"), true}}}});
    // The answer's content isn't needed: returning without an error is what lets
    // submitItemForReview record the write as made.
    co_await sendChecked(std::move(submit));
}
