/*
 * Copies one site project and the records it points to into a SiteBuilder, then awaits the build.
 * The same lookup, resolve, serves the site itself and each portfolio member, so both find their
 * draft, icon and pictures by the same rules. The builder lives in the coroutine until the end,
 * because the missing images are read from it once the build has finished.
 */
#include "site/SitePackStep.h"

#include "site/SiteBuilder.h"
#include "store/ObjectStore.h"

namespace site {

namespace {

struct Resolved {
    std::optional<MetadataDraft> draft;
    QList<LocaleMetadata> draftLocales;
    std::optional<IconProject> icon;
    QList<ScreenshotProject> screenshots;
    QList<PromoGraphicProject> promos;
};

Resolved resolve(ObjectStore &store, const SiteProject &project) {
    Resolved resolved;
    resolved.draft = store.resolve<MetadataDraft>(project.linkedDraftID);
    // The locales are looked up by the id of the draft that was found, not by the link text, so a
    // link that finds no draft leaves the list empty.
    if (resolved.draft) resolved.draftLocales = store.children<LocaleMetadata>(resolved.draft->id);
    resolved.icon = store.resolve<IconProject>(project.linkedIconID);
    resolved.screenshots = store.resolveAll<ScreenshotProject>(project.selectedScreenshotIDs);
    resolved.promos = store.resolveAll<PromoGraphicProject>(project.selectedPromoIDs);
    return resolved;
}

}

QCoro::Task<QStringList> buildSiteForPack(ObjectStore &store, const SiteProject &project, const QString &folder) {
    SiteBuilder builder;
    builder.project = project;
    auto own = resolve(store, project);
    builder.primaryDraft = own.draft;
    builder.primaryDraftLocales = own.draftLocales;
    builder.icon = own.icon;
    builder.screenshots = own.screenshots;
    builder.promos = own.promos;
    const QString siteID = project.id.toString();
    builder.blogPosts = store.fetch(Query<BlogPost>().where(&BlogPost::siteID, siteID));
    builder.docPages = store.fetch(Query<DocPage>().where(&DocPage::siteID, siteID).orderBy(&DocPage::order, SortOrder::Ascending));
    if (project.isPortfolio) {
        // Blog posts and documentation pages are read for the portfolio's own id only; none are
        // looked up for its members.
        for (const auto &member : store.resolveAll<SiteProject>(project.portfolioMemberSiteIDs)) {
            auto resolved = resolve(store, member);
            builder.portfolioMembers.append(
                {member, resolved.draft, resolved.draftLocales, resolved.icon, resolved.screenshots, resolved.promos, {}});
        }
    }
    auto task = builder.build(folder, false);
    co_await std::move(task);
    co_return builder.missingImages();
}

}
