/*
 * Ties a documentation page's members to their stored column names and makes new pages from a
 * title.
 */
#include "store/DocPage.h"

#include "store/Slug.h"

using namespace Storage;

const Schema<DocPage> &DocPage::schema() {
    static const Schema<DocPage> schema{
        column("title", &DocPage::title),
        column("section", &DocPage::section),
        column("slug", &DocPage::slug),
        column("body", &DocPage::body),
        column("order", &DocPage::order),
        column("siteID", &DocPage::siteID),
        column("createdAt", &DocPage::createdAt),
        column("updatedAt", &DocPage::updatedAt),
    };
    return schema;
}

DocPage DocPage::create(const QString &title) {
    DocPage page;
    page.title = title;
    // Only the title and slug are set; order stays 0 and siteID empty until the caller fills them
    // in.
    page.slug = makeSlug(title);
    return page;
}
