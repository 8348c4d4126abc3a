// Builds, beta groups and beta testers.
#include "connect/ASCService.h"

#include "connect/ASCDates.h"
#include "connect/ASCDecoding.h"
#include "connect/ASCEnvelopes.h"

#include <QHash>

namespace {


// A missing date and an unreadable one both come back empty, so callers can't tell them apart.
std::optional<QDateTime> readDate(const std::optional<QString> &text) {
    return text ? ASCDates::parseISO8601(*text) : std::nullopt;
}

// Keeps the order of the ids and any duplicates. No ids give an empty array.
QJsonArray linkages(const QString &type, const QStringList &ids) {
    QJsonArray list;
    for (const auto &id : ids) list.append(ASCService::linkage(type, id));
    return list;
}

QJsonArray groupLinkages(const QStringList &groupIDs) { return linkages(QStringLiteral("betaGroups"), groupIDs); }

}

QCoro::Task<QList<ASCService::ASCBuild>> ASCService::fetchBuilds(QString appID, ASCCredentials credentials, int limit) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    // The limit is forced into 1 to 200: 0 asks for one build and 500 for 200. The newest uploads
    // come first, so a small limit yields the latest builds, which fetchAppCrashStats relies on.
    request.url = endpoint(QStringLiteral("/v1/builds?filter[app]=") + queryValue(appID) + QStringLiteral("&limit=") +
                           QString::number(std::clamp(limit, 1, 200)) +
                           QStringLiteral("&sort=-uploadedDate&include=preReleaseVersion,betaAppReviewSubmission"));
    const auto envelope = co_await decoded<ASCEnvelope::FetchBuilds::Resp>(co_await sendChecked(std::move(request)));

    // The first entry wins when an identifier repeats.
    QHash<QString, QString> versions, reviewStates;
    // Versions and review states arrive beside the builds, not inside them. They are gathered into
    // maps by id first, so that each build can then find its own through its relationship.
    for (const auto &entry : envelope.included.value_or(QList<ASCEnvelope::FetchBuilds::Inc>())) {
        if (!entry.attributes) continue;
        // The type is checked along with the attribute, and each type has its own map, so equal
        // ids of different types don't collide.
        if (entry.type == QStringLiteral("preReleaseVersions") && entry.attributes->version && !versions.contains(entry.id)) {
            versions.insert(entry.id, *entry.attributes->version);
        } else if (entry.type == QStringLiteral("betaAppReviewSubmissions") && entry.attributes->betaReviewState &&
                   !reviewStates.contains(entry.id)) {
            reviewStates.insert(entry.id, *entry.attributes->betaReviewState);
        }
    }
    // Empty both when the build links to nothing and when the linked entry wasn't among the
    // included ones.
    const auto lookUp = [](const QHash<QString, QString> &map, const std::optional<QString> &id) -> std::optional<QString> {
        if (!id) return std::nullopt;
        const auto it = map.constFind(*id);
        if (it == map.constEnd()) return std::nullopt;
        return *it;
    };

    QList<ASCBuild> builds;
    builds.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        const auto attributes = item.attributes.value_or(ASCEnvelope::FetchBuilds::Attrs{});
        const auto relationships = item.relationships.value_or(ASCEnvelope::FetchBuilds::Rels{});
        ASCBuild build;
        build.id = item.id;
        // A missing build number or processing state shows as a dash, while a missing version,
        // date or review state stays empty, so callers can test for it.
        build.buildNumber = attributes.version.value_or(ASCDecoding::dash);
        // Joins the two halves of the answer: a build linked to version entry "v1" gets the
        // version text stored under "v1", if there is any.
        build.versionString = lookUp(versions, ASCEnvelope::linkedID(relationships.preReleaseVersion));
        build.uploadedDate = readDate(attributes.uploadedDate);
        build.expirationDate = readDate(attributes.expirationDate);
        build.processingState = attributes.processingState.value_or(ASCDecoding::dash);
        build.expired = attributes.expired.value_or(false);
        build.betaReviewState = lookUp(reviewStates, ASCEnvelope::linkedID(relationships.betaAppReviewSubmission));
        builds.append(build);
    }
    co_return builds;
}

QCoro::Task<QList<ASCService::ASCBetaGroup>> ASCService::fetchBetaGroups(QString appID, ASCCredentials credentials,
                                                                           std::optional<QString> buildID) {
    // One token is signed up front and serves every page. The lambda below holds it by reference,
    // which works because readPages is awaited while this frame is alive.
    const ASCToken token = makeJWT(credentials, m_clock);
    // Without a build the filter is left out altogether, so the groups of the whole app are
    // listed.
    const QString builds = buildID ? QStringLiteral("&filter[builds]=") + queryValue(*buildID) : QString();
    const QUrl first = endpoint(QStringLiteral("/v1/betaGroups?filter[app]=") + queryValue(appID) + builds + QStringLiteral("&limit=50&sort=name"));
    // Every page: a build's groups read back after a promotion are all of them, not the first 50 by name.
    QList<ASCBetaGroup> groups;
    co_await readPages(first, [&token] { return token; }, [&groups](const QByteArray &body) {
        // The callback adds its page to `groups` and returns the link to the next one, which is
        // how readPages knows where to go on. betaGroupPageLimit bounds the number of pages.
        const auto page = ASCEnvelope::FetchBetaGroups::Resp::decode(body);
        for (const auto &item : page.data) {
            const auto a = item.attributes.value_or(ASCEnvelope::FetchBetaGroups::Attrs{});
            groups.append(ASCBetaGroup{item.id, a.name.value_or(ASCDecoding::dash), a.isInternalGroup.value_or(false),
                                       a.publicLinkEnabled.value_or(false), a.publicLink, readDate(a.createdDate)});
        }
        return ASCEnvelope::nextLink(page.links);
    }, betaGroupPageLimit);
    co_return groups;
}

QCoro::Task<QList<ASCService::ASCBetaTester>> ASCService::fetchBetaTesters(QString groupID, ASCCredentials credentials, bool *cut) {
    // Signed once for all pages, as in fetchBetaGroups.
    const ASCToken token = makeJWT(credentials, m_clock);
    const QUrl first = endpoint(QStringLiteral("/v1/betaGroups/") + segment(groupID) + QStringLiteral("/betaTesters?limit=200"));
    QList<ASCBetaTester> testers;
    // `more` tells whether pages were left unread when betaTesterPageLimit ended the reading, so a
    // partial list can be told from a complete one.
    const bool more = co_await readPages(first, [&token] { return token; }, [&testers](const QByteArray &body) {
        // The page isn't const here, unlike in fetchBetaGroups, so that the strings of a long list
        // can be moved out and not copied.
        auto page = ASCEnvelope::FetchBetaTesters::Resp::decode(body);
        testers.reserve(testers.size() + page.data.size());
        for (auto &item : page.data) {
            auto a = item.attributes.value_or(ASCEnvelope::FetchBetaTesters::Attrs{});
            testers.append(ASCBetaTester{std::move(item.id), std::move(a.email), std::move(a.firstName), std::move(a.lastName),
                                         std::move(a.inviteType), std::move(a.state)});
        }
        return ASCEnvelope::nextLink(page.links);
    }, betaTesterPageLimit);
    // Written only once the reading has succeeded. If it throws, *cut keeps its old value. The
    // pointer may be null, but otherwise its target must outlive the whole coroutine, not just the
    // call.
    if (cut) *cut = more;
    co_return testers;
}

QCoro::Task<QList<ASCService::BetaTesterInGroups>> ASCService::fetchAppBetaTesters(QString appID, QStringList emails,
                                                                                     ASCCredentials credentials) {
    Request request;
    request.token = makeJWT(credentials, m_clock);
    QStringList values;
    // Each address is encoded on its own and joined afterwards, so the commas that separate them
    // stay literal in the query.
    for (const auto &email : emails) values.append(queryValue(email));
    request.url = endpoint(QStringLiteral("/v1/betaTesters?filter[apps]=") + queryValue(appID) + QStringLiteral("&filter[email]=") +
                           values.join(u',') + QStringLiteral("&include=betaGroups&limit=200&limit[betaGroups]=50"));
    // A single page is read: up to 200 testers, each with at most 50 linked groups.
    auto page = co_await decoded<ASCEnvelope::FetchBetaTesters::Resp>(co_await sendChecked(std::move(request)));
    QList<BetaTesterInGroups> testers;
    testers.reserve(page.data.size());
    for (auto &item : page.data) {
        auto a = item.attributes.value_or(ASCEnvelope::FetchBetaTesters::Attrs{});
        QStringList groups;
        // A tester whose relationships are missing gets an empty group list, the same as one who
        // is in no group.
        if (item.relationships && item.relationships->betaGroups) groups = std::move(*item.relationships->betaGroups);
        testers.append(BetaTesterInGroups{ASCBetaTester{std::move(item.id), std::move(a.email), std::move(a.firstName), std::move(a.lastName),
                                                        std::move(a.inviteType), std::move(a.state)},
                                          std::move(groups)});
    }
    co_return testers;
}

QCoro::Task<> ASCService::addBuildToBetaGroups(WriteClaim claim, QString buildID, QStringList groupIDs, ASCCredentials credentials) {
    // With nothing to add, no request is sent and the claim is dropped unused.
    if (groupIDs.isEmpty()) co_return;
    // A POST to a relationship adds to it, so groups that already have the build keep it. The id
    // is encoded here because writeRelationship takes a finished path.
    co_await writeRelationship(std::move(claim), "POST", QStringLiteral("/v1/builds/") + segment(buildID) + QStringLiteral("/relationships/betaGroups"),
                               QStringLiteral("betaGroups"), groupIDs, credentials);
}

QCoro::Task<std::optional<QString>> ASCService::createBetaTester(WriteClaim claim, QString email, QString firstName, QString lastName,
                                                                 QStringList groupIDs, ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.token = makeJWT(credentials, m_clock);
    request.verb = "POST";
    request.url = endpoint(QStringLiteral("/v1/betaTesters"));
    // The names are optional: an empty one is left out of the object and not sent as an empty
    // string.
    QJsonObject attributes{{QStringLiteral("email"), email}};
    if (!firstName.isEmpty()) attributes.insert(QStringLiteral("firstName"), firstName);
    if (!lastName.isEmpty()) attributes.insert(QStringLiteral("lastName"), lastName);
    request.body = document(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("betaTesters")},
        {QStringLiteral("attributes"), attributes},
        {QStringLiteral("relationships"),
         QJsonObject{{QStringLiteral("betaGroups"), QJsonObject{{QStringLiteral("data"), groupLinkages(groupIDs)}}}}}});
    // The result may be empty although the request succeeded, when the reply carries no id. Unlike
    // createAnalyticsReportRequest, nothing is looked up afterwards, so callers must handle that
    // case.
    co_return co_await decodedWith(co_await sendChecked(std::move(request)), &ASCService::createdID);
}

QCoro::Task<> ASCService::deleteBetaTester(WriteClaim claim, QString testerID, ASCCredentials credentials) {
    // Deletes the tester itself, whereas removeBetaTestersFromGroup below only cuts the link to
    // one group.
    co_await deleteResource(std::move(claim), QStringLiteral("betaTesters"), testerID, credentials);
}

QCoro::Task<> ASCService::removeBetaTestersFromGroup(WriteClaim claim, QString groupID, QStringList testerIDs, ASCCredentials credentials) {
    // An empty list ends the call without a request, as in addBuildToBetaGroups.
    if (testerIDs.isEmpty()) co_return;
    // DELETE on a relationship takes a body that names the members to remove. Testers not listed
    // stay in the group, and the listed ones still exist afterwards.
    co_await writeRelationship(std::move(claim), "DELETE", QStringLiteral("/v1/betaGroups/") + segment(groupID) + QStringLiteral("/relationships/betaTesters"),
                               QStringLiteral("betaTesters"), testerIDs, credentials);
}

// The shared end of the two relationship calls above. The verb decides between adding and
// removing, and `type` must match the kind of resource at the end of the path.
QCoro::Task<> ASCService::writeRelationship(WriteClaim claim, QByteArray verb, QString encodedPath, QString type, QStringList ids,
                                            ASCCredentials credentials) {
    Request request;
    request.claim = std::move(claim);
    request.token = makeJWT(credentials, m_clock);
    request.verb = std::move(verb);
    // The path must arrive with its ids already encoded, since it goes to endpoint() as it is.
    request.url = endpoint(encodedPath);
    // Two ids give a `data` array of two linkages of the same type. An empty list would still be
    // sent as an empty array, which is why the callers return early.
    request.body = QJsonObject{{QStringLiteral("data"), linkages(type, ids)}};
    // The reply's body is ignored, because success is all the callers need to know.
    co_await sendChecked(std::move(request));
}
