// The crawler files: robots.txt always, sitemap.xml when the site knows its address.
#include "site/SiteFolder.h"
#include "site/SitePages.h"

#include <QHash>

using SiteText::htmlEscaped;

// Collects one url entry per page in entries, then writes both files at the end. Home page, blog
// and docs apply to either kind of site; a portfolio lists its member folders where another site
// lists locales, privacy and changelog. memberFolders is read only for a portfolio.
void SitePages::writeSitemap(const SiteFolder &folder, const QList<SiteLocaleContent> &contents, bool isPortfolio,
                             const QStringList &memberFolders) const {
    const auto &p = project();
    // Without an address that can name pages (none, or one that isn't a
    // complete web address) crawlers get the allow-all file alone.
    if (!address().isSet()) {
        folder.tryWrite(QStringLiteral("robots.txt"), QByteArrayLiteral("User-agent: *\nAllow: /\n"));
        return;
    }
    QStringList entries;
    // Each page under the address its canonical link names.
    const auto addAddress = [&](const QString &loc, const QDateTime &date) {
        // The address is escaped because a bare & would break the XML. The day is taken in UTC, so
        // 00:30 on 1 June at UTC+2 is written as 31 May.
        entries.append(QStringLiteral("  <url>\n    <loc>") + htmlEscaped(loc) + QStringLiteral("</loc>\n    <lastmod>")
                       + date.toUTC().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("</lastmod>\n  </url>"));
    };
    const auto add = [&](const QString &path, const QDateTime &date) { addAddress(address().page(path), date); };
    add(QStringLiteral("index.html"), p.lastBuiltAt.value_or(now()));
    if (isPortfolio) {
        for (const auto &name : memberFolders) addAddress(memberAddress(name), now());
    } else {
        if (p.includeLocales) {
            for (const auto &content : contents)
                if (!content.isPrimary) add(content.locale + QStringLiteral("/index.html"), now());
        }
        if (p.includePrivacy) add(QStringLiteral("privacy.html"), now());
        // The emptiness test has to come before first(), which needs a non-empty list. Only the
        // first content's whatsNew decides whether the changelog is listed.
        if (p.includeChangelog && !contents.isEmpty() && !contents.first().whatsNew.isEmpty())
            add(QStringLiteral("changelog.html"), now());
    }
    if (p.includeBlog) {
        add(QStringLiteral("blog/index.html"), now());
        // The names the blog gave the posts, listed in the order the builder holds them.
        const auto order = blogOrder();
        // slugs.at(i) belongs to the post at index order.at(i), so publishedPosts() and
        // blogOrder() must run in the same sequence. With order {2, 0} and slugs {b, a}, post 2
        // becomes blog/b.html and post 0 blog/a.html; post 1 has no entry and is skipped below.
        const auto slugs = uniqueSlugs<BlogPost>(publishedPosts(), [](const BlogPost &post) { return post.slug; },
                                                 [](const BlogPost &post) { return post.title; });
        QHash<qsizetype, QString> slugOf;
        for (qsizetype i = 0; i < order.size(); ++i) slugOf.insert(order.at(i), slugs.at(i));
        for (qsizetype i = 0; i < m_builder.blogPosts.size(); ++i) {
            if (!slugOf.contains(i)) continue;
            add(QStringLiteral("blog/") + slugOf.value(i) + QStringLiteral(".html"), m_builder.blogPosts.at(i).updatedAt);
        }
    }
    if (p.includeDocs) {
        add(QStringLiteral("docs/index.html"), now());
        const auto order = documentationOrder();
        const auto slugs = uniqueSlugs<DocPage>(documentationPages(), [](const DocPage &page) { return page.slug; },
                                                [](const DocPage &page) { return page.title; });
        // A plain list is enough because the loop below lists every page, so order must hold each
        // index of m_builder.docPages once. Order {1, 0} with slugs {setup, faq} lists
        // docs/faq.html first, then docs/setup.html.
        QList<QString> slugOf(order.size());
        for (qsizetype i = 0; i < order.size(); ++i) slugOf[order.at(i)] = slugs.at(i);
        for (qsizetype i = 0; i < m_builder.docPages.size(); ++i)
            add(QStringLiteral("docs/") + slugOf.at(i) + QStringLiteral(".html"), m_builder.docPages.at(i).updatedAt);
    }
    const auto sitemap = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n")
                       + entries.join(u'\n') + QStringLiteral("\n</urlset>");
    folder.write(QStringLiteral("sitemap.xml"), sitemap);
    folder.write(QStringLiteral("robots.txt"),
                 QStringLiteral("User-agent: *\nAllow: /\n\nSitemap: ") + address().of(QStringLiteral("sitemap.xml")));
}
