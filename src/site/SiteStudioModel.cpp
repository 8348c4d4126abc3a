/*
 * Keeps the site list, the selection and the status line, and turns user actions into stored
 * changes. Field edits go into m_edits; refreshProjects() lays them over m_stored to form
 * m_projects, which selectedProject() and project() read, while store signals come back through
 * reloadProjects(). Creating, copying and deleting flush pending edits, change the store directly,
 * reload and then move the selection. The app list and the link lookup are coroutines that resume
 * after a network wait, so they check that the model still exists before touching its members.
 */
#include "site/SiteStudioModel.h"

#include "connect/ASCError.h"
#include "connect/ASCService.h"
#include "site/AppStoreLinkLookup.h"
#include "site/SiteEntries.h"
#include "store/ObjectStore.h"
#include "ui/CredentialsStore.h"

#include <QDesktopServices>

#include <algorithm>

// The initializers build on each other: m_clock reads m_options and m_edits takes *m_clock, so
// these members must stay declared in this order.
SiteStudioModel::SiteStudioModel(ObjectStore &store, Options options, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : &Clock::system()),
      m_edits(store, *m_clock) {
    if (m_options.ascBase.isEmpty()) m_options.ascBase = ASCService::defaultBaseUrl();
    if (m_options.lookupBase.isEmpty()) m_options.lookupBase = AppStoreLinkLookup::defaultBase();
    setSeams({});
    connect(&m_store, &ObjectStore::changed, this, [this](ModelType type) {
        switch (type) {
        case ModelType::SiteProject: reloadProjects(); break;
        case ModelType::MetadataDraft:
        case ModelType::IconProject:
        case ModelType::ScreenshotProject:
        case ModelType::PromoGraphicProject:
            m_sources = SiteResolvers::SourceLists::read(m_store);
            Q_EMIT sourcesChanged();
            break;
        default: break;
        }
    });
    m_sources = SiteResolvers::SourceLists::read(m_store);
    reloadProjects();
}

SiteStudioModel::~SiteStudioModel() {
    // The last edits are written; nothing of this model answers the store's signal any more.
    disconnect(&m_store, nullptr, this, nullptr);
    // The disconnect has to come first: a change signal raised by this write would otherwise
    // reload and emit from a model being destroyed.
    m_edits.flush();
}

// Each call replaces the whole set, so a member left empty gets its default, not the one set
// before. Callers can then invoke all four without a test. By default the folder questions answer
// "nothing" and "no", so an export ends as if cancelled.
void SiteStudioModel::setSeams(Seams seams) {
    if (!seams.openInBrowser) seams.openInBrowser = [](const QUrl &page) { QDesktopServices::openUrl(page); };
    if (!seams.revealFolder)
        seams.revealFolder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    if (!seams.chooseAnotherFolder) seams.chooseAnotherFolder = [](const QString &) { return false; };
    if (!seams.chooseExportFolder) seams.chooseExportFolder = [](const QString &) { return std::optional<QString>(); };
    m_seams = std::move(seams);
}

// ---- Sites ---------------------------------------------------------------------------

void SiteStudioModel::reloadProjects() {
    m_stored = m_store.fetch(Query<SiteProject>().orderBy(&SiteProject::updatedAt, SortOrder::Descending));
    refreshProjects();
}

// The overlay works on a copy, and m_stored stays as read. Edits can carry a newer updatedAt,
// hence the second sort: with A at 10:00 and B at 09:00, an edit of B at 10:05 puts B first before
// it is saved. The stable sort keeps the store's order for equal times.
void SiteStudioModel::refreshProjects() {
    m_projects = m_stored;
    if (m_edits.hasPending()) {
        m_edits.overlay(m_projects);
        std::stable_sort(m_projects.begin(), m_projects.end(),
                         [](const SiteProject &a, const SiteProject &b) { return a.updatedAt > b.updatedAt; });
    }
    Q_EMIT projectsChanged();
}

void SiteStudioModel::setSelectedID(std::optional<PersistentId> id) {
    if (m_selectedID == id) return;
    m_selectedID = id;
    Q_EMIT projectsChanged();
}

// Returns a copy, so changes must go through m_edits. A selected ID that is not in the list falls
// back to the first site.
std::optional<SiteProject> SiteStudioModel::selectedProject() const {
    if (m_projects.isEmpty()) return std::nullopt;
    if (m_selectedID)
        for (const auto &site : m_projects)
            if (site.id == *m_selectedID) return site;
    return m_projects.first();
}

std::optional<SiteProject> SiteStudioModel::project(const PersistentId &id) const {
    for (const auto &site : m_projects)
        if (site.id == id) return site;
    return std::nullopt;
}

void SiteStudioModel::ensureSelection() {
    if (m_projects.isEmpty()) {
        newSite();
        return;
    }
    if (!m_selectedID) setSelectedID(m_projects.first().id);
}

void SiteStudioModel::newSite() {
    m_edits.flush();
    auto site = SiteProject::create(QStringLiteral("Site ") + QString::number(m_projects.size() + 1));
    site.createdAt = site.updatedAt = m_clock->now();
    if (m_store.insert(site)) return;   // nothing was stored: nothing to select
    // The list is reloaded first so that the new ID is already in m_projects when listeners react
    // to the selection.
    reloadProjects();
    setSelectedID(site.id);
}

void SiteStudioModel::duplicateSelected() {
    const auto source = selectedProject();
    if (!source) return;
    m_edits.flush();
    auto copy = SiteProject::create(source->name + QStringLiteral(" copy"));
    copy.createdAt = copy.updatedAt = m_clock->now();
    // Only identifiers are copied, so both sites share the same draft, icon, screenshots and promo
    // graphics. Posts and pages name their site by identifier and stay with the source.
    copy.linkedDraftID = source->linkedDraftID;
    copy.linkedIconID = source->linkedIconID;
    copy.selectedScreenshotIDs = source->selectedScreenshotIDs;
    copy.selectedPromoIDs = source->selectedPromoIDs;
    copy.supportEmail = source->supportEmail;
    copy.companyName = source->companyName;
    copy.websiteURL = source->websiteURL;
    copy.appStoreURL = source->appStoreURL;
    copy.ctaText = source->ctaText;
    copy.themeRaw = source->themeRaw;
    copy.includePrivacy = source->includePrivacy;
    copy.includeChangelog = source->includeChangelog;
    copy.customPrivacyDataNotes = source->customPrivacyDataNotes;
    if (m_store.insert(copy)) return;
    reloadProjects();
    setSelectedID(copy.id);
}

void SiteStudioModel::rename(const PersistentId &site, const QString &name) {
    if (!project(site)) return;
    m_edits.set(site, &SiteProject::name, name, true);
    refreshProjects();
}

qsizetype SiteStudioModel::attachedEntryCount(const PersistentId &site) const {
    const auto text = SiteResolvers::identityText(site);
    return m_store.fetch(Query<BlogPost>().where(&BlogPost::siteID, text)).size() +
           m_store.fetch(Query<DocPage>().where(&DocPage::siteID, text)).size();
}

void SiteStudioModel::deleteSite(PersistentId site, bool withPostsAndPages) {
    // The site's own pending edits are dropped before the flush, so that it saves nothing to a
    // record about to go.
    m_edits.discard(site);
    m_edits.flush();
    const auto text = SiteResolvers::identityText(site);
    // The first removal that fails ends the lambda with its error, before the site itself is
    // removed. Each entry's pending edits are dropped ahead of its removal, so no later save is
    // left for a deleted record.
    const auto error = m_store.transaction([&]() -> std::optional<StoreError> {
        if (withPostsAndPages) {
            for (const auto &post : m_store.fetch(Query<BlogPost>().where(&BlogPost::siteID, text))) {
                m_edits.discard(post.id);
                if (auto failure = m_store.remove(post)) return failure;
            }
            for (const auto &page : m_store.fetch(Query<DocPage>().where(&DocPage::siteID, text))) {
                m_edits.discard(page.id);
                if (auto failure = m_store.remove(page)) return failure;
            }
        }
        return m_store.remove(site);
    });
    if (error) {
        setStatus(QStringLiteral("Couldn't delete the site: ") + error->description());
        return;
    }
    reloadProjects();
    std::optional<PersistentId> next;
    for (const auto &candidate : m_projects)
        if (candidate.id != site) {
            next = candidate.id;
            break;
        }
    // Deleting a site that isn't the selected one leaves the selection alone. next is empty when
    // no other site remains, which clears the selection.
    if (m_selectedID == site || !m_selectedID) setSelectedID(next);
}

// ---- Field edits ------------------------------------------------------------------------

void SiteStudioModel::setTheme(SiteTheme theme) { setField(&SiteProject::themeRaw, rawValue(theme)); }

// The two toggles differ on duplicates: for the list {a, b, a}, toggling a leaves {b, a} with
// toggledID and {b} with toggledMember.
void SiteStudioModel::toggleList(QStringList SiteProject::*member, const QString &id, bool asMember) {
    const auto site = selectedProject();
    if (!site) return;
    const auto list = (*site).*member;
    setField(member, asMember ? SiteResolvers::toggledMember(list, id) : SiteResolvers::toggledID(list, id));
}

void SiteStudioModel::toggleScreenshot(const QString &id) { toggleList(&SiteProject::selectedScreenshotIDs, id, false); }
void SiteStudioModel::togglePromo(const QString &id) { toggleList(&SiteProject::selectedPromoIDs, id, false); }
void SiteStudioModel::toggleMember(const QString &siteID) { toggleList(&SiteProject::portfolioMemberSiteIDs, siteID, true); }

void SiteStudioModel::setStatus(std::optional<QString> status) {
    m_status = std::move(status);
    Q_EMIT stateChanged();
}

// ---- Apps and the store link lookup -------------------------------------------------

CredentialsStore &SiteStudioModel::credentialsStore() const {
    return m_options.credentials ? *m_options.credentials : CredentialsStore::shared();
}

ASCCredentials SiteStudioModel::currentCredentials() const { return credentialsStore().credentials(); }

bool SiteStudioModel::credentialsComplete() const { return currentCredentials().isComplete(); }

QCoro::Task<> SiteStudioModel::loadASCApps() {
    const auto credentials = currentCredentials();
    if (!credentials.isComplete()) co_return;
    // Each load takes its own number, and clearASCApps() raises it too. If load 1 is waiting when
    // a clear makes the number 2, its answer no longer matches and is dropped.
    const auto generation = ++m_appsGeneration;
    QPointer self(this);
    m_loadingASC = true;
    m_ascAppsRead = false;
    m_ascAppsFailure.reset();
    Q_EMIT stateChanged();
    QList<ASCApp> apps;
    std::optional<QString> failure;
    {
        ASCService service(m_options.ascBase, *m_clock);
        try {
            apps = co_await service.listAppsReusing(credentials);
        } catch (const ASCError &error) {
            apps.clear();   // the pickers stay empty, and the card says why
            failure = error.description();
        }
    }
    // self is tested first because m_appsGeneration can't be read from a destroyed model. An
    // outdated load leaves m_loadingASC alone, since a newer load or a clear has set it meanwhile.
    if (!self || generation != m_appsGeneration) co_return;
    m_ascApps = apps;
    m_ascAppsFailure = failure;
    m_ascAppsRead = !failure;
    m_loadingASC = false;
    Q_EMIT stateChanged();
}

void SiteStudioModel::clearASCApps() {
    ++m_appsGeneration;
    m_ascApps.clear();
    m_ascAppsFailure.reset();
    m_ascAppsRead = false;
    m_loadingASC = false;
    Q_EMIT stateChanged();
}

QCoro::Task<> SiteStudioModel::selectASCApp(ASCApp app) {
    const auto site = selectedProject();
    if (!site) co_return;
    m_edits.set(site->id, &SiteProject::bundleIDForLookup, app.bundleId, false);
    m_edits.set(site->id, &SiteProject::ascAppID, app.id, true);
    // The lookup reads bundleIDForLookup through project(), so the new value has to reach
    // m_projects before the call.
    refreshProjects();
    co_await lookupAppStoreURL(site->id);
}

QCoro::Task<> SiteStudioModel::lookupAppStoreURL(PersistentId siteID) {
    const auto site = project(siteID);
    if (!site) co_return;
    const auto identifier = site->bundleIDForLookup.trimmed();
    if (identifier.isEmpty()) {
        setStatus(QStringLiteral("Enter a bundle ID first."));
        co_return;
    }
    QPointer self(this);
    QPointer<ObjectStore> store(&m_store);
    const Clock *clock = m_clock;   // outlives the screen (the system's, or a test's)
    // A counter instead of a flag, since lookups may overlap: with two running, the first to end
    // leaves 1 and isLookingUpURL() stays true.
    ++m_lookups;
    Q_EMIT stateChanged();
    auto lookup = std::make_unique<AppStoreLinkLookup>(m_options.lookupBase);
    const auto url = lookup->requestUrl(identifier);
    std::optional<QString> outcome;
    if (url.isValid()) {
        try {
            const auto found = co_await lookup->firstResult(url);
            if (found) {
                // The price goes with the link it was found with, known or not.
                const auto &link = *found->link;
                if (self) {
                    // The result goes to siteID, the site the lookup began with, even if another
                    // one is selected by now.
                    m_edits.set(siteID, &SiteProject::appStorePrice, found->price, false);
                    m_edits.set(siteID, &SiteProject::appStoreCurrency, found->currency, false);
                    m_edits.set(siteID, &SiteProject::appStoreURL, link, true);
                    refreshProjects();
                } else if (store) {
                    // The screen closed meanwhile: the link still reaches the site it was asked for.
                    if (auto stored = store->fetch<SiteProject>(siteID)) {
                        // m_edits went with the model, so the record is changed directly, on a
                        // fresh read that keeps what was saved meanwhile.
                        stored->appStoreURL = link;
                        stored->appStorePrice = found->price;
                        stored->appStoreCurrency = found->currency;
                        stored->updatedAt = clock->now();
                        store->save(*stored);
                    }
                }
                outcome = QStringLiteral("Found: ") + link;
            } else {
                outcome = QStringLiteral("No app found for bundle id ") + identifier + QLatin1Char('.');
            }
        } catch (const LookupError &error) {
            outcome = QStringLiteral("Lookup failed: ") + error.description();
        }
    }
    if (!self) co_return;
    --m_lookups;
    // outcome is empty here only when the request address was invalid; the old status text then
    // stays, and the signal still reports the lower lookup count.
    if (outcome)
        setStatus(outcome);
    else
        Q_EMIT stateChanged();
}
