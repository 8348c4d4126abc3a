// The documentation of a site: an index and one page per documentation page,
// all with the same sidebar.
#include "site/SiteFolder.h"
#include "site/SitePages.h"

#include <QMap>

using SiteText::htmlEscaped;

namespace {
// Ends inside an open title element, so the escaped title and its closing tag must be appended
// next.
const QString docsHeadStart = QStringLiteral(
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>");
}

// Sorts positions in docPages, leaving the builder's list untouched: by section, then by order
// within a section. The sections "Setup", "", "API" and "guide" come out as "", "API", "Setup",
// "guide".
QList<qsizetype> SitePages::documentationOrder() const {
    const auto &all = m_builder.docPages;
    QList<qsizetype> order;
    for (qsizetype i = 0; i < all.size(); ++i) order.append(i);
    // Stability matters for ties: pages with equal section and equal order keep their sequence
    // from docPages.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const auto &x = all.at(a);
        const auto &y = all.at(b);
        if (x.section != y.section) return x.section < y.section;   // by character code: capitals first, empty first
        return x.order < y.order;
    });
    return order;
}

QList<DocPage> SitePages::documentationPages() const {
    QList<DocPage> pages;
    for (const auto i : documentationOrder()) pages.append(m_builder.docPages.at(i));
    return pages;
}

// The two lists run parallel, so slugs.at(i) must exist for each page. The link whose slug equals
// active is marked as current; the index passes an empty string. The links carry no folder, so
// they resolve only from files that lie in docs themselves.
QString SitePages::docsSidebar(const QString &active, const QList<DocPage> &pages, const QStringList &slugs) const {
    // The pages are in documentation order, so their sections already stand sorted.
    QStringList lines{QStringLiteral("<nav class=\"docs-sidebar\">")};
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const auto &section = pages.at(i).section;
        // Looking at the previous page alone finds a new section only because equal sections stand
        // together; in another order a heading would repeat. With sections "", "API", "API", the
        // first page opens a list without a heading, the second closes it and opens one under API,
        // and the third just adds its link.
        if (i == 0 || pages.at(i - 1).section != section) {
            if (i > 0) lines.append(QStringLiteral("</ul>"));
            if (!section.isEmpty()) lines.append(QStringLiteral("<h4>") + htmlEscaped(section) + QStringLiteral("</h4>"));
            lines.append(QStringLiteral("<ul>"));
        }
        lines.append(QStringLiteral("<li><a href=\"") + slugs.at(i) + QStringLiteral(".html\"")
                     + (slugs.at(i) == active ? QStringLiteral(" class=\"active\"") : QString()) + u'>'
                     + htmlEscaped(pages.at(i).title) + QStringLiteral("</a></li>"));
    }
    // The loop closes a list only when another section begins, so the last one is closed here.
    // Without pages, none was opened.
    if (!pages.isEmpty()) lines.append(QStringLiteral("</ul>"));
    lines.append(QStringLiteral("</nav>"));
    return lines.join(u'\n');
}

// Describes one page as structured data. The url goes through address() when that is set and is
// otherwise the bare path, such as docs/setup.html. An empty body, section or company name leaves
// its property out instead of writing it empty.
QString SitePages::techArticleJSONLD(const DocPage &page, const QString &slug) const {
    const auto &p = project();
    const auto path = QStringLiteral("docs/") + slug + QStringLiteral(".html");
    QJsonObject object{{QStringLiteral("@context"), schemaContext()},
                       {QStringLiteral("@type"), QStringLiteral("TechArticle")},
                       {QStringLiteral("headline"), page.title},
                       {QStringLiteral("dateModified"), machineDate(page.updatedAt)},
                       {QStringLiteral("url"), address().isSet() ? address().page(path) : path}};
    // Uses the same limit as the meta description in writeDocs(); change both together or the two
    // descriptions will differ.
    if (!page.body.isEmpty()) object.insert(QStringLiteral("description"), SiteText::leading(page.body, 160));
    if (!page.section.isEmpty()) object.insert(QStringLiteral("articleSection"), page.section);
    if (!p.companyName.isEmpty())
        object.insert(QStringLiteral("publisher"),
                      QJsonObject{{QStringLiteral("@type"), QStringLiteral("Organization")}, {QStringLiteral("name"), p.companyName}});
    return jsonLDScript(object);
}

void SitePages::writeDocs(const SiteFolder &folder) const {
    const auto &p = project();
    folder.makeFolder(QStringLiteral("docs"));
    const auto pages = documentationPages();
    // Worked out once, in documentation order, and used for sidebar links, canonical links,
    // structured data and file names alike, so that these agree.
    const auto slugs = uniqueSlugs<DocPage>(pages, [](const DocPage &page) { return page.slug; },
                                            [](const DocPage &page) { return page.title; });
    // Both texts are escaped here once and then reused; escaping them again further down would
    // turn &amp; into &amp;amp;.
    const auto title = htmlEscaped(p.docsTitle);
    const auto subtitle = htmlEscaped(p.docsSubtitle);
    // Closes the two hero elements that each page opens before it, and opens the section and
    // container that each page closes at its end.
    const auto shellStart = QStringLiteral("\n</div>\n</header>\n<section class=\"docs-shell\">\n<div class=\"container docs-layout\">\n");
    QString index = docsHeadStart + title + QStringLiteral("</title>\n<meta name=\"description\" content=\"") + subtitle
                  + QStringLiteral("\">\n<meta name=\"robots\" content=\"index,follow\">\n<meta property=\"og:title\" content=\"") + title
                  + QStringLiteral("\">\n<meta property=\"og:description\" content=\"") + subtitle
                  + QStringLiteral("\">\n<meta property=\"og:type\" content=\"website\">\n")
                  + canonicalLine(QStringLiteral("docs/index.html")) + styleAndBodyStart()
                  + QStringLiteral("\n<header class=\"hero compact\">\n<div class=\"hero-content\">\n<h1>") + title
                  + QStringLiteral("</h1>\n<p class=\"tagline\">") + subtitle + QStringLiteral("</p>") + shellStart
                  + docsSidebar({}, pages, slugs) + QStringLiteral("\n<main class=\"docs-main prose\">\n")
                  + (pages.isEmpty() ? QStringLiteral("<p>No documentation pages yet.</p>")
                                     : QStringLiteral("<p>Choose a topic from the sidebar to get started.</p>"))
                  + QStringLiteral("\n<p style=\"margin-top:32px\"><a href=\"../index.html\">← Back to home</a></p>\n</main>\n</div>\n</section>\n")
                  + analyticsSnippet() + QStringLiteral("\n</body>\n</html>");
    folder.write(QStringLiteral("docs/index.html"), index);

    for (qsizetype i = 0; i < pages.size(); ++i) {
        const auto &page = pages.at(i);
        const auto &slug = slugs.at(i);
        const auto pageTitle = htmlEscaped(page.title);
        // The text is cut before it is escaped, so the cut can't fall inside an entity such as
        // &amp;.
        const auto description = htmlEscaped(SiteText::leading(page.body, 160));
        QString text = docsHeadStart + SiteText::pageTitle({pageTitle, title})
                     + QStringLiteral("</title>\n<meta name=\"description\" content=\"") + description
                     + QStringLiteral("\">\n<meta name=\"robots\" content=\"index,follow\">\n<meta property=\"og:title\" content=\"") + pageTitle
                     + QStringLiteral("\">\n<meta property=\"og:description\" content=\"") + description
                     + QStringLiteral("\">\n<meta property=\"og:type\" content=\"article\">\n<meta name=\"twitter:card\" content=\"summary\">\n");
        text += canonicalLink(QStringLiteral("docs/") + slug + QStringLiteral(".html"));
        text += u'\n' + techArticleJSONLD(page, slug) + u'\n' + styleAndBodyStart()
              + QStringLiteral("\n<header class=\"hero compact\">\n<div class=\"hero-content\">\n<h1>") + pageTitle + QStringLiteral("</h1>\n");
        if (!page.section.isEmpty()) text += QStringLiteral("<p class=\"tagline\">") + htmlEscaped(page.section) + QStringLiteral("</p>");
        text += shellStart + docsSidebar(slug, pages, slugs) + QStringLiteral("\n<main class=\"docs-main prose\">\n")
              + paragraphsHTML(page.body) + u'\n' + secondaryCTA()
              + QStringLiteral("\n<p style=\"margin-top:32px\"><a href=\"index.html\">← All docs</a> · <a href=\"../index.html\">Home</a></p>\n</main>\n</div>\n</section>\n")
              + analyticsSnippet() + QStringLiteral("\n</body>\n</html>");
        // The name must match the sidebar's href: the slug setup gives docs/setup.html here and
        // the link setup.html there.
        folder.write(QStringLiteral("docs/") + slug + QStringLiteral(".html"), text);
    }
}
