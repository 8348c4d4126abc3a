/*
 * Drives a listing import in three chained stages: read the account's apps, fetch the chosen app's
 * listing, then hand a snapshot of the choices to the importer. The two loading stages note a
 * generation number before they wait and compare it afterwards, so an answer that comes too late
 * is dropped without touching state that now belongs to a newer load. The import is bound to no
 * generation and, once started, runs to its end. Coroutines also hold a QPointer to the model,
 * because it may be destroyed while they are suspended.
 */
#include "listing/ASCPullSheetModel.h"

#include "listing/ListingImporter.h"
#include "platform/Clock.h"
#include "store/ObjectStore.h"
#include "ui/CredentialsStore.h"
#include "platform/CountText.h"

#include <QPointer>

// The importer keeps a reference to the service, so m_service has to be initialised first, which
// the member order in the header ensures. The credentials lambda yields nothing until an app list
// has loaded.
ASCPullSheetModel::ASCPullSheetModel(ObjectStore &store, CredentialsStore &credentials, DraftCallback onDraftCreated,
                                     QUrl serviceUrl, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_credentials(credentials), m_onDraftCreated(std::move(onDraftCreated)),
      m_clock(clock), m_service(std::make_unique<ASCService>(std::move(serviceUrl), clock)),
      m_importer(new ListingImporter(store, *m_service, clock, this)) {
    // A newer read of the account's app list (another screen's, the tray's check): the picker follows it,
    // and once the chosen app is gone the first listed app's listing is fetched. Not while an import
    // runs: it imports the app it started with, under the name it had.
    m_service->followAppLists(
        this, [this]() -> std::optional<ASCCredentials> { return m_appsLoaded ? std::optional(m_credentials.credentials()) : std::nullopt; },
        [this](const QList<ASCApp> &apps) { followApps(apps); });
}

// Three results are possible: the selection still stands and only the picker is refreshed, another
// app takes its place and its listing is fetched, or no app remains and the listing state is
// emptied.
void ASCPullSheetModel::followApps(const QList<ASCApp> &apps) {
    if (apps == m_apps || m_isPulling) return;
    m_apps = apps;
    const auto shown = ASCService::stillShown(m_apps, m_selectedAppID);
    if (shown == m_selectedAppID) {
        Q_EMIT changed();
        return;
    }
    if (shown) {
        // No changed() is needed here, as chooseApp emits it before it starts fetching.
        QCoro::connect(chooseApp(*shown), this, [] {});
        return;
    }
    // No app left: nothing of the one gone can be imported.
    ++m_fetchGeneration;
    m_selectedAppID.reset();
    m_listing.reset();
    m_selectedLocales.clear();
    // A fetch made stale by the new generation returns before it reaches its own reset of this
    // flag, so the flag would stay on if it weren't cleared here.
    m_fetching = false;
    m_listingFailed = false;
    m_statusMessage.reset();
    Q_EMIT changed();
}

// The importer is also a child of this object, and ~QObject deletes children only after the
// members are destroyed. Left to that, it would outlive m_service.
ASCPullSheetModel::~ASCPullSheetModel() {
    delete m_importer;   // before the service it uses
}

bool ASCPullSheetModel::hasCredentials() const { return m_credentials.credentials().isComplete(); }

std::optional<ASCApp> ASCPullSheetModel::selectedApp() const {
    if (!m_selectedAppID) return std::nullopt;
    for (const auto &app : m_apps)
        if (app.id == *m_selectedAppID) return app;
    return std::nullopt;
}

bool ASCPullSheetModel::canImport() const { return m_listing && !m_isPulling && !m_selectedLocales.isEmpty(); }

bool ASCPullSheetModel::isPrimary(const ASCService::PulledLocale &locale) const {
    return m_listing && locale.locale == m_listing->primaryLocale;
}

bool ASCPullSheetModel::isFilled(const ASCService::PulledLocale &locale) {
    return !locale.appName.isEmpty() || !locale.subtitle.isEmpty() || !locale.description.isEmpty() ||
           !locale.keywords.isEmpty() || !locale.promotionalText.isEmpty() || !locale.whatsNew.isEmpty();
}

// A locale with just a name and keywords gives "name · kw"; one with no texts gives an empty
// string.
QString ASCPullSheetModel::fieldTags(const ASCService::PulledLocale &locale) {
    QStringList tags;
    if (!locale.appName.isEmpty()) tags.append(QStringLiteral("name"));
    if (!locale.subtitle.isEmpty()) tags.append(QStringLiteral("subtitle"));
    if (!locale.description.isEmpty()) tags.append(QStringLiteral("desc"));
    if (!locale.keywords.isEmpty()) tags.append(QStringLiteral("kw"));
    if (!locale.promotionalText.isEmpty()) tags.append(QStringLiteral("promo"));
    if (!locale.whatsNew.isEmpty()) tags.append(QStringLiteral("new"));
    return tags.join(QStringLiteral(" \u00B7 "));
}

QString ASCPullSheetModel::localeCount(int count) {
    return CountText::of(count) + QStringLiteral(" locale") + (count == 1 ? QString() : QStringLiteral("s"));
}

// The request mark is set only once credentials are complete, so a call made too early doesn't use
// up the one load. It stays set after a failure; from then on reload() does the retrying, and
// clear() lifts it for the next account.
QCoro::Task<> ASCPullSheetModel::loadApps() {
    if (!hasCredentials() || m_appsRequested) co_return;
    m_appsRequested = true;
    co_await requestApps();
}

QCoro::Task<> ASCPullSheetModel::reload() {
    if (m_appsFailed)
        co_await requestApps();
    else
        co_await fetchListing();
}

QCoro::Task<> ASCPullSheetModel::requestApps() {
    if (!hasCredentials() || m_loadingApps) co_return;
    QPointer self(this);
    const int account = m_accountGeneration;
    m_loadingApps = true;
    m_appsFailed = false;
    // A retry shows the loading line, not the error it is retrying.
    m_statusMessage.reset();
    Q_EMIT changed();
    try {
        // The wait may span a clear(). In that case the flags are left alone, since clear() has
        // already reset them and a new account's request may own them by now.
        auto apps = co_await m_service->listAppsReusing(m_credentials.credentials());
        if (!self || account != m_accountGeneration) co_return;
        m_apps = std::move(apps);
        m_appsLoaded = true;
        if (!m_selectedAppID && !m_apps.isEmpty()) m_selectedAppID = m_apps.first().id;
        Q_EMIT changed();
        // fetchListing handles its own ASCError, so the catch below reports only a failed app
        // list. The apps' loading flag stays on until this first listing is done too.
        co_await fetchListing();
        if (!self || account != m_accountGeneration) co_return;
    } catch (const ASCError &error) {
        if (!self || account != m_accountGeneration) co_return;
        m_appsFailed = true;
        m_statusMessage = QStringLiteral("Couldn't load apps: ") + error.description();
    }
    m_loadingApps = false;
    Q_EMIT changed();
}

// Example: app A's fetch takes generation 1, then choosing B takes 2. When A answers, 1 no longer
// equals 2, so it returns and leaves m_fetching on for B.
QCoro::Task<> ASCPullSheetModel::fetchListing() {
    const auto app = selectedApp();
    if (!app) co_return;
    QPointer self(this);
    const int generation = ++m_fetchGeneration;
    m_fetching = true;
    m_listingFailed = false;
    // Dropping the old listing at once makes canImport() false during the fetch, so the previous
    // app's texts can't be imported under the new selection.
    m_listing.reset();
    m_statusMessage.reset();
    m_didImport = false;
    m_importHadProblems = false;
    Q_EMIT changed();
    try {
        auto listing = co_await m_service->pullListing(*app, m_credentials.credentials());
        if (!self || generation != m_fetchGeneration) co_return;
        // Locales without any text stay in the listing but start unticked.
        m_selectedLocales.clear();
        for (const auto &locale : listing.locales)
            if (isFilled(locale)) m_selectedLocales.insert(locale.locale);
        // The count is read before the listing is moved into m_listing below.
        m_statusMessage = QStringLiteral("Found ") + localeCount(int(listing.locales.size())) +
                          QStringLiteral(". Choose which to import.");
        m_listing = std::move(listing);
    } catch (const ASCError &error) {
        if (!self || generation != m_fetchGeneration) co_return;
        m_listingFailed = true;
        m_statusMessage = QStringLiteral("Couldn't fetch listing: ") + error.description();
    }
    m_fetching = false;
    Q_EMIT changed();
}

void ASCPullSheetModel::clear() {
    // Both counters advance, so neither an app list nor a listing requested with the old
    // credentials can be published.
    ++m_accountGeneration;
    ++m_fetchGeneration;
    m_apps.clear();
    m_selectedAppID.reset();
    m_listing.reset();
    m_selectedLocales.clear();
    m_loadingApps = false;
    m_fetching = false;
    m_appsRequested = false;
    m_appsFailed = false;
    m_appsLoaded = false;
    m_listingFailed = false;
    // A running import keeps its lines and writes its outcome to them when it ends.
    if (!m_isPulling) {
        m_statusMessage.reset();
        m_didImport = false;
        m_importHadProblems = false;
    }
    Q_EMIT changed();
}

QCoro::Task<> ASCPullSheetModel::chooseApp(QString appID) {
    m_selectedAppID = appID;
    Q_EMIT changed();
    co_await fetchListing();
}

QCoro::Task<> ASCPullSheetModel::importListing() {
    if (!m_listing || m_isPulling) co_return;
    QPointer self(this);
    m_isPulling = true;
    Q_EMIT changed();

    // The choices are copied before the wait, so ticking locales, switching apps or clearing the
    // account meanwhile doesn't alter this import.
    ListingImporter::Options options;
    options.listing = *m_listing;
    options.selectedLocales = m_selectedLocales;
    options.app = selectedApp();
    options.credentials = m_credentials.credentials();
    options.includeIcon = m_includeIcon;
    options.includeScreenshots = m_includeScreenshots;
    options.includePreviews = m_includePreviews;
    options.createSiteProject = m_createSiteProject;
    options.previewFolder = m_previewFolder;

    // Named, not a temporary of the co_await expression: g++ 12 destroys such
    // temporaries twice when they own something (here the QPointer's count).
    ListingImporter::Progress progress = [self](const QString &text) {
        if (!self) return;
        self->m_pullProgress = text;
        Q_EMIT self->changed();
    };
    auto run = m_importer->run(std::move(options), std::move(progress));
    const auto outcome = co_await std::move(run);
    if (!self) co_return;

    switch (outcome.kind) {
    // The status line stays as it was.
    case ListingImporter::Outcome::Kind::nothingChosen:
        break;
    case ListingImporter::Outcome::Kind::saveFailed:
        m_statusMessage = outcome.statusMessage;
        break;
    case ListingImporter::Outcome::Kind::imported:
        m_pullProgress.reset();
        m_didImport = true;
        m_importHadProblems = outcome.hadProblems;
        m_statusMessage = outcome.statusMessage;
        Q_EMIT changed();
        // The callback runs while m_isPulling is still on, and it may destroy this model, hence
        // the check after it.
        if (m_onDraftCreated && outcome.draft) m_onDraftCreated(*outcome.draft);
        if (!self) co_return;
        break;
    }
    m_isPulling = false;
    Q_EMIT changed();
}

void ASCPullSheetModel::setIncludeIcon(bool on) {
    if (m_includeIcon == on) return;
    m_includeIcon = on;
    Q_EMIT changed();
}

void ASCPullSheetModel::setIncludeScreenshots(bool on) {
    if (m_includeScreenshots == on) return;
    m_includeScreenshots = on;
    Q_EMIT changed();
}

void ASCPullSheetModel::setIncludePreviews(bool on) {
    if (m_includePreviews == on) return;
    m_includePreviews = on;
    Q_EMIT changed();
}

void ASCPullSheetModel::setCreateSiteProject(bool on) {
    if (m_createSiteProject == on) return;
    m_createSiteProject = on;
    Q_EMIT changed();
}

// Passing nullopt removes the folder.
void ASCPullSheetModel::setPreviewFolder(std::optional<QString> folder) {
    m_previewFolder = std::move(folder);
    Q_EMIT changed();
}

// Ticks locales without texts too, unlike the selection made after a fetch. With no listing the
// selection ends up empty.
void ASCPullSheetModel::selectAllLocales() {
    m_selectedLocales.clear();
    if (m_listing)
        for (const auto &locale : m_listing->locales) m_selectedLocales.insert(locale.locale);
    Q_EMIT changed();
}

void ASCPullSheetModel::clearLocales() {
    m_selectedLocales.clear();
    Q_EMIT changed();
}

void ASCPullSheetModel::setLocaleSelected(const QString &code, bool selected) {
    if (selected) m_selectedLocales.insert(code);
    else m_selectedLocales.remove(code);
    Q_EMIT changed();
}
