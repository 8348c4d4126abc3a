/*
 * Holds an account's apps and territories together with the availability and price of the selected
 * app, and words them for display. A load reads both lists, settles the selection and then reads
 * that app's details; a pick or a changed app list starts a details load of its own. Loads can
 * overlap, so each takes a number from a generation counter and publishes its results only while
 * that number is the newest. The changed signal announces new state.
 */
#include "pricing/DistributionModel.h"
#include "platform/CountText.h"

#include <QPointer>

#include <algorithm>

QList<DistributionModel::FilterMode> DistributionModel::allFilterModes() {
    return {FilterMode::all, FilterMode::enabled, FilterMode::disabled};
}

QString DistributionModel::rawValue(FilterMode mode) {
    switch (mode) {
    case FilterMode::all: return QStringLiteral("All");
    case FilterMode::enabled: return QStringLiteral("Enabled");
    case FilterMode::disabled: return QStringLiteral("Disabled");
    }
    return {};
}

QString DistributionModel::credentialsHint() {
    return QStringLiteral("Add App Store Connect API credentials in Settings (Ctrl+,).");
}

QUrl DistributionModel::webBaseUrl() { return QUrl(QStringLiteral("https://appstoreconnect.apple.com")); }

// The first callback answers with the credentials the shown list was read for, and with nothing
// until both lists have loaded or after clear().
DistributionModel::DistributionModel(QUrl serviceUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)) {
    // A newer read of the account's app list (another screen's, the tray's check): the picker follows it,
    // and once the shown app is gone the first listed app's details show.
    m_service->followAppLists(this, [this] { return m_listsLoaded ? m_listedFor : std::nullopt; },
                              [this](const QList<ASCApp> &apps) { followApps(apps); });
}

void DistributionModel::followApps(const QList<ASCApp> &apps) {
    // An equal list causes no signal and no reload. The credentials are needed below to read
    // another app's details.
    if (apps == m_apps || !m_listedFor) return;
    m_apps = apps;
    const auto shown = ASCService::stillShown(m_apps, m_selectedAppID);
    if (shown == m_selectedAppID) {
        emit changed();
        return;
    }
    if (shown) {
        // This function isn't a coroutine, so the pick is started here and goes on after the
        // return.
        QCoro::connect(pick(*shown, *m_listedFor), this, [] {});
        return;
    }
    // No app left: the account's empty figures, as for an account without apps.
    ++m_detailsGeneration;
    // The raised generation keeps a details load still under way from filling these fields again.
    m_selectedAppID.reset();
    m_availability.reset();
    m_price.reset();
    m_detailsAppID.reset();
    emit changed();
}

DistributionModel::~DistributionModel() = default;

void DistributionModel::setStatus(std::optional<QString> status) {
    m_status = std::move(status);
    m_loadFailed = false;
    emit changed();
}

// Emits nothing itself: the callers emit once they have also lowered their loading counter, so
// listeners see both changes together.
void DistributionModel::setFailure(QString description) {
    m_status = std::move(description);
    m_loadFailed = true;
}

bool DistributionModel::figuresLoaded() const {
    if (!m_listsLoaded) return false;
    if (!m_selectedAppID) return true;   // no app: the account's empty figures are its own
    // While details load, the previous app's complete figures still count as loaded. Once the new
    // availability replaces the old one, m_detailsAppID is empty and the answer is false until the
    // price arrives.
    return m_detailsAppID && (*m_detailsAppID == *m_selectedAppID || isLoadingDetails());
}

QCoro::Task<> DistributionModel::loadApps(ASCCredentials credentials, bool readAnew) {
    if (!credentials.isComplete()) {
        setStatus(credentialsHint());
        co_return;
    }
    // A later load or clear() raises the counter again, and this load then finishes without
    // publishing its lists or its failure.
    const int generation = ++m_appsGeneration;
    // The model may be destroyed during any co_await, so members are touched after one only when
    // this pointer still holds.
    QPointer self(this);
    ++m_loadingApps;
    setStatus(std::nullopt);

    // Both lists are asked for at once and taken in this order.
    auto appsTask = m_service->listAppsReusing(credentials, readAnew);
    auto territoriesTask = m_service->fetchTerritories(credentials);
    std::optional<QString> failure;
    try {
        auto apps = co_await std::move(appsTask);
        if (!self) co_return;
        if (generation == m_appsGeneration) {
            m_listedFor = credentials;
            m_apps = std::move(apps);
            emit changed();
        }
    } catch (const ASCError &error) {
        failure = error.description();
    }
    try {
        auto territories = co_await std::move(territoriesTask);
        if (!self) co_return;
        // After a failed app list the territories are still awaited but not taken, so
        // m_listsLoaded is set only when both reads of the same load succeeded.
        if (!failure && generation == m_appsGeneration) {
            m_territories = std::move(territories);
            m_listsLoaded = true;
            emit changed();
        }
    } catch (const ASCError &error) {
        if (!failure) failure = error.description();
    }
    // The catch blocks write only a local variable, so this check also covers a wait that ended in
    // an exception.
    if (!self) co_return;
    if (!failure && generation == m_appsGeneration) {
        // An existing selection is kept; the first app is chosen only when there is none.
        if (!m_selectedAppID && !m_apps.isEmpty()) m_selectedAppID = m_apps.first().id;
        if (m_selectedAppID) {
            // The new number retires any details load already running. Awaiting the details here
            // keeps m_loadingApps raised until they are done.
            auto details = runDetails(*m_selectedAppID, credentials, ++m_detailsGeneration);
            co_await std::move(details);
            if (!self) co_return;
        }
    }
    // A superseded load lowers the counter as well, since it raised it too; only its failure is
    // held back.
    --m_loadingApps;
    if (failure && generation == m_appsGeneration) setFailure(*failure);
    emit changed();
}

void DistributionModel::clear() {
    // Raising both counters makes loads in progress drop their results. The loading counters are
    // left alone, because those loads still lower them when they end.
    ++m_appsGeneration;
    ++m_detailsGeneration;
    m_listedFor.reset();
    m_apps.clear();
    m_selectedAppID.reset();
    m_territories.clear();
    m_availability.reset();
    m_price.reset();
    m_status.reset();
    m_loadFailed = false;
    m_listsLoaded = false;
    m_detailsAppID.reset();
    emit changed();
}

// Leaves the selection as it is, so the details are published only if appID is the selected app.
QCoro::Task<> DistributionModel::loadDetails(QString appID, ASCCredentials credentials) {
    auto details = runDetails(std::move(appID), std::move(credentials), ++m_detailsGeneration);
    co_await std::move(details);
}

QCoro::Task<> DistributionModel::pick(QString appID, ASCCredentials credentials) {
    // Must come before the load, because runDetails drops results for an app that isn't selected.
    m_selectedAppID = appID;
    emit changed();
    auto details = loadDetails(std::move(appID), std::move(credentials));
    co_await std::move(details);
}

QCoro::Task<> DistributionModel::runDetails(QString appID, ASCCredentials credentials, int generation) {
    QPointer self(this);
    ++m_loadingDetails;
    emit changed();
    // Only the newest details load, for the app still selected, publishes.
    const auto current = [&] { return self && generation == m_detailsGeneration && m_selectedAppID == appID; };
    try {
        auto availability = co_await m_service->fetchAppAvailability(appID, credentials);
        if (!self) co_return;
        // The price is requested only if this load still counts after the availability, which
        // spares a superseded one the second request.
        if (current()) {
            m_availability = std::move(availability);
            m_detailsAppID.reset();   // the availability is this app's, the price still the previous one's
            emit changed();
            auto price = co_await m_service->fetchPriceInfo(appID, credentials);
            if (!self) co_return;
            if (current()) {
                m_price = std::move(price);
                m_detailsAppID = appID;
            }
        }
    } catch (const ASCError &error) {
        if (!self) co_return;
        // If the price failed, the new availability stays while m_detailsAppID is empty, so the
        // figures don't count as loaded.
        if (current()) setFailure(error.description());
    }
    --m_loadingDetails;
    emit changed();
}

QSet<QString> DistributionModel::enabledTerritoryIDs() const {
    QSet<QString> enabled;
    // Until an availability has loaded, the set is empty and every territory reads as disabled.
    if (!m_availability) return enabled;
    for (const auto &territory : m_availability->territories) {
        if (territory.available) enabled.insert(territory.territoryID);
    }
    return enabled;
}

QList<ASCService::Territory> DistributionModel::filteredTerritories(const QList<ASCService::Territory> &territories,
                                                                    const QSet<QString> &enabled, FilterMode mode,
                                                                    const QString &search) {
    QList<ASCService::Territory> sorted = territories;
    // Enabled territories come first, each group in order of identifier: with only US enabled, CA,
    // DE, US becomes US, CA, DE.
    std::stable_sort(sorted.begin(), sorted.end(), [&enabled](const auto &a, const auto &b) {
        const bool aOn = enabled.contains(a.id), bOn = enabled.contains(b.id);
        if (aOn != bOn) return aOn;
        return a.id < b.id;
    });
    // A search made only of blanks filters nothing.
    const bool searching = !search.trimmed().isEmpty();
    const QString needle = search.toLower();
    QList<ASCService::Territory> kept;
    for (const auto &territory : std::as_const(sorted)) {
        const bool on = enabled.contains(territory.id);
        if ((mode == FilterMode::enabled && !on) || (mode == FilterMode::disabled && on)) continue;
        // A match in either the identifier or the currency is enough; a territory without a
        // currency is judged by its identifier alone.
        if (searching && !territory.id.toLower().contains(needle) &&
            !(territory.currency && territory.currency->toLower().contains(needle)))
            continue;
        kept.append(territory);
    }
    return kept;
}

std::optional<QString> DistributionModel::scheduleLine(const ASCService::AppPriceInfo &price) {
    // A base territory takes precedence over the schedule flag. A schedule without a base
    // territory gives no line at all.
    if (price.baseTerritory) {
        return QStringLiteral("Base territory: ") + *price.baseTerritory + QStringLiteral(" \u00B7 ") +
               CountText::of(price.manualPriceCount) + QStringLiteral(" manual price") +
               (price.manualPriceCount == 1 ? QString() : QStringLiteral("s"));
    }
    if (!price.hasSchedule) return QStringLiteral("No pricing schedule \u2014 distributed for free.");
    return std::nullopt;
}

QString DistributionModel::pricingTileText(const ASCService::AppPriceInfo &price) {
    // isPaid has three states, and the empty one must be ruled out before it is dereferenced.
    if (!price.isPaid) return QStringLiteral("Unknown");
    return *price.isPaid ? QStringLiteral("Paid") : QStringLiteral("Free");
}

QString DistributionModel::pricingKindText(const ASCService::AppPriceInfo &price) {
    if (!price.isPaid) return QStringLiteral("Price unknown");
    return *price.isPaid ? QStringLiteral("Paid app") : QStringLiteral("Free app");
}

std::optional<QString> DistributionModel::unknownPriceLine(const ASCService::AppPriceInfo &price) {
    if (price.isPaid) return std::nullopt;
    return QStringLiteral("App Store Connect's answer doesn't say what the app costs today.");
}

std::optional<QUrl> DistributionModel::webLink(const std::optional<QString> &appID, const QString &page) {
    if (!appID || appID->isEmpty()) return std::nullopt;
    // A slash in the identifier is encoded so that it can't add a path segment: "12/3" becomes
    // "12%2F3". The page is inserted as given, and strict mode makes the URL invalid if the path
    // is malformed, which ends in no link.
    QUrl url = webBaseUrl();
    // The identifier is one path segment, whatever it holds.
    url.setPath(QStringLiteral("/apps/") + QString::fromLatin1(QUrl::toPercentEncoding(*appID)) + QLatin1Char('/') + page,
                QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}
