// Custom product pages of an app: listing with each page's newest version, and deletion.
#include "connect/ASCService.h"

#include "connect/ASCDecoding.h"
#include "connect/ASCMediaEnvelopes.h"
#include "connect/UnicodeText.h"
#include "platform/Http.h"

#include <QHash>

#include <algorithm>

// Reads an app's custom product pages in one request that also brings their versions, then asks
// again, page by page, for the localizations of each newest version. The versions are indexed by
// id first, so that the links a page holds can be turned into a state and a number. The chosen
// version ids run parallel to the page list and drive the second round of requests, so the sort by
// name has to come last. Deletion passes its write claim on to the shared deleteResource.
QCoro::Task<QList<ASCService::CustomProductPage>> ASCService::fetchCustomProductPages(QString appID, ASCCredentials credentials) {
    const ASCToken token = makeJWT(credentials, m_clock);
    Request request;
    request.token = token;
    request.url = endpoint(QStringLiteral("/v1/apps/") + segment(appID) +
                           QStringLiteral("/appCustomProductPages?limit=200&include=appCustomProductPageVersions"
                                          "&limit[appCustomProductPageVersions]=50"));
    const auto body = co_await sendFound(std::move(request));
    // No body gives an empty list, not an error.
    if (!body) co_return QList<CustomProductPage>();
    const auto envelope = co_await decoded<ASCEnvelope::FetchCustomProductPages::Resp>(*body);

    struct Version {
        QString state;
        std::optional<qint64> number;
    };
    QHash<QString, Version> versions;
    for (const auto &entry : envelope.included.value_or(QList<ASCEnvelope::FetchCustomProductPages::Inc>())) {
        if (entry.type != QStringLiteral("appCustomProductPageVersions")) continue;
        const auto a = entry.attributes.value_or(ASCEnvelope::FetchCustomProductPages::Inc::Attrs{});
        bool numeric = false;
        // Text that isn't a whole number leaves the version without one: "3" gives 3, while "" or
        // "1.2" gives none. Storing 0 instead would let such a version compete as if it were
        // numbered.
        const qint64 number = a.version.value_or(QString()).toLongLong(&numeric);
        versions.insert(entry.id, Version{a.state.value_or(QString()), numeric ? std::optional<qint64>(number) : std::nullopt});
    }

    QList<CustomProductPage> pages;
    QList<QString> newestVersions;
    pages.reserve(envelope.data.size());
    for (const auto &item : envelope.data) {
        const auto a = item.attributes.value_or(ASCEnvelope::FetchCustomProductPages::Attrs{});
        CustomProductPage page;
        page.id = item.id;
        page.appID = appID;
        page.name = a.name.value_or(QStringLiteral("Untitled page"));
        page.visible = a.visible.value_or(false);
        page.stateRaw = QStringLiteral("PREPARE_FOR_SUBMISSION");
        if (a.url) {
            const QUrl url(*a.url, QUrl::StrictMode);
            if (url.isValid() && !url.isRelative()) page.url = url;
        }

        // The newest version is the highest version number; among versions
        // without one, the last the relationship lists.
        QString newest;
        // Stays unset while the chosen version has no number, and then the next known link
        // replaces it whatever it holds.
        std::optional<qint64> newestNumber;
        const auto linked = item.relationships && item.relationships->appCustomProductPageVersions
                                ? item.relationships->appCustomProductPageVersions->data.value_or(QList<ASCEnvelope::ToMany::Data>())
                                : QList<ASCEnvelope::ToMany::Data>();
        for (const auto &link : linked) {
            const auto it = versions.constFind(link.id);
            // A link whose version the answer didn't include has no state or number to go by and
            // is passed over.
            if (it == versions.constEnd()) continue;
            // Once a number is held, only an equal or higher one replaces it: links numbered 1, 3,
            // none, 2 end at 3. Of two equal numbers the later link wins.
            if (newest.isEmpty() || !newestNumber || (it->number && *it->number >= *newestNumber)) {
                newest = link.id;
                newestNumber = it->number;
            }
        }
        // Without a known version, or with an empty state, the page keeps the default set above.
        if (!newest.isEmpty() && !versions[newest].state.isEmpty()) page.stateRaw = versions[newest].state;
        pages.append(page);
        newestVersions.append(newest);
    }

    // Each page's locales are those of its newest version.
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (newestVersions[i].isEmpty()) continue;
        Request localizations;
        localizations.token = token;
        localizations.url = endpoint(QStringLiteral("/v1/appCustomProductPageVersions/") + segment(newestVersions[i]) +
                                     QStringLiteral("/appCustomProductPageLocalizations?limit=200"));
        // Nothing is caught here, so one failed request ends the whole listing instead of
        // returning pages with missing counts.
        const auto listed = co_await decoded<ASCEnvelope::FetchCustomProductPageLocalizations::Resp>(co_await sendChecked(std::move(localizations)));
        pages[i].localizationCount = static_cast<int>(listed.data.size());
    }

    std::stable_sort(pages.begin(), pages.end(),
                     [](const CustomProductPage &a, const CustomProductPage &b) { return UnicodeText::codePointLess(a.name, b.name); });
    co_return pages;
}

QCoro::Task<> ASCService::deleteCustomProductPage(WriteClaim claim, QString pageID, ASCCredentials credentials) {
    co_await deleteResource(std::move(claim), QStringLiteral("appCustomProductPages"), pageID, credentials);
}
