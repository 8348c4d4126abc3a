/*
 * Ties a site's fields to named columns and makes new sites. schema() pairs each column name with
 * a pointer to a member, so code that holds the schema can reach those fields in any SiteProject
 * it is given. create() doesn't use that list: it returns a plain value made from the header's
 * defaults and stores nothing itself.
 */
#include "store/SiteProject.h"

using namespace Storage;

// The id has no column in this list. The theme is listed as its text, themeRaw, so an unknown text
// stays in the field as it is, and only theme() reads it as `apple`.
const Schema<SiteProject> &SiteProject::schema() {
    // Built on the first call; threads that arrive meanwhile wait for it, and later calls share
    // it. A member missing from the list still compiles, but gets no column.
    static const Schema<SiteProject> schema{
        column("name", &SiteProject::name),
        column("linkedDraftID", &SiteProject::linkedDraftID),
        column("linkedIconID", &SiteProject::linkedIconID),
        column("selectedScreenshotIDs", &SiteProject::selectedScreenshotIDs),
        column("selectedPromoIDs", &SiteProject::selectedPromoIDs),
        column("supportEmail", &SiteProject::supportEmail),
        column("companyName", &SiteProject::companyName),
        column("websiteURL", &SiteProject::websiteURL),
        column("appStoreURL", &SiteProject::appStoreURL),
        column("ctaText", &SiteProject::ctaText),
        column("themeRaw", &SiteProject::themeRaw),
        column("includePrivacy", &SiteProject::includePrivacy),
        column("includeChangelog", &SiteProject::includeChangelog),
        column("aiRefinePrivacy", &SiteProject::aiRefinePrivacy),
        column("includeReviews", &SiteProject::includeReviews),
        column("includeLocales", &SiteProject::includeLocales),
        column("useAppStoreBadge", &SiteProject::useAppStoreBadge),
        column("ascAppID", &SiteProject::ascAppID),
        column("bundleIDForLookup", &SiteProject::bundleIDForLookup),
        column("customPrivacyDataNotes", &SiteProject::customPrivacyDataNotes),
        column("secondaryCTAText", &SiteProject::secondaryCTAText),
        column("secondaryCTAURL", &SiteProject::secondaryCTAURL),
        column("showHomeLink", &SiteProject::showHomeLink),
        column("homeLinkLabel", &SiteProject::homeLinkLabel),
        column("homeLinkURL", &SiteProject::homeLinkURL),
        column("analyticsEmbed", &SiteProject::analyticsEmbed),
        column("isPortfolio", &SiteProject::isPortfolio),
        column("portfolioMemberSiteIDs", &SiteProject::portfolioMemberSiteIDs),
        column("portfolioHeadline", &SiteProject::portfolioHeadline),
        column("portfolioSubheadline", &SiteProject::portfolioSubheadline),
        column("includeBlog", &SiteProject::includeBlog),
        column("blogTitle", &SiteProject::blogTitle),
        column("blogSubtitle", &SiteProject::blogSubtitle),
        column("includeDocs", &SiteProject::includeDocs),
        column("docsTitle", &SiteProject::docsTitle),
        column("docsSubtitle", &SiteProject::docsSubtitle),
        column("createdAt", &SiteProject::createdAt),
        column("updatedAt", &SiteProject::updatedAt),
        column("lastBuiltAt", &SiteProject::lastBuiltAt),
        column("appStorePrice", &SiteProject::appStorePrice),
        column("appStoreCurrency", &SiteProject::appStoreCurrency),
    };
    return schema;
}

SiteProject SiteProject::create(const QString &name) {
    // Members initialize in declaration order, so createdAt and updatedAt come from two separate
    // modelNow() calls.
    SiteProject site;
    // An empty name replaces "Untitled site" too.
    site.name = name;
    return site;
}
