// The blog of a site: an index of cards and one page per published post.
#include "site/SiteFolder.h"
#include "site/SitePages.h"

using SiteText::htmlEscaped;

namespace {
const QString blogHeadStart = QStringLiteral(
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>");

// The excerpt whole, however long, or else the start of the body, cut with a limit of 160. The
// text comes back unescaped: writeBlog escapes it for markup, blogPostingJSONLD puts it into JSON
// as it is.
QString pageDescription(const BlogPost &post) { return post.excerpt.isEmpty() ? SiteText::leading(post.body, 160) : post.excerpt; }
}

// Gives indices into m_builder.blogPosts, not copies: drafts are skipped and the newest post comes
// first. Stored posts from January, a draft and March give [2, 0].
QList<qsizetype> SitePages::blogOrder() const {
    const auto &all = m_builder.blogPosts;
    QList<qsizetype> order;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (!all.at(i).isDraft) order.append(i);
    // The sort is stable and the indices start out ascending, so posts published at the same
    // moment keep their stored order and every build lists them alike.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return all.at(a).publishedAt > all.at(b).publishedAt; });
    return order;
}

// Copies in blogOrder's order. Positions in this list no longer match m_builder.blogPosts.
QList<BlogPost> SitePages::publishedPosts() const {
    QList<BlogPost> posts;
    for (const auto i : blogOrder()) posts.append(m_builder.blogPosts.at(i));
    return posts;
}

QString SitePages::blogCard(const BlogPost &post, const QString &slug, const SiteFolder &folder) const {
    QString image;
    if (const auto hero = post.heroImage()) {
        const auto name = QStringLiteral("hero-") + slug + QStringLiteral(".png");
        // The img tag is added only when the PNG was made and its file written. Otherwise the card
        // stands without an image and the build goes on.
        if (const auto png = squarePNG(*hero, 1200); png && folder.tryWrite(QStringLiteral("blog/assets/") + name, *png))
            image = QStringLiteral("<img src=\"assets/") + name + QStringLiteral("\" alt=\"\" class=\"blog-hero\" loading=\"lazy\">");
    }
    // The limit here is 180, not pageDescription's 160, so without an excerpt a card can show more
    // of the body than the page's meta description.
    const auto text = post.excerpt.isEmpty() ? SiteText::leading(post.body, 180) : post.excerpt;
    return QStringLiteral("<a class=\"blog-card\" href=\"") + slug + QStringLiteral(".html\">\n") + image
         + QStringLiteral("\n<div class=\"blog-meta\">\n<h3>") + htmlEscaped(post.title) + QStringLiteral("</h3>\n<time>")
         + htmlEscaped(shownDate(post.publishedAt)) + QStringLiteral("</time>\n<p>") + htmlEscaped(text)
         + QStringLiteral("</p>\n</div>\n</a>");
}

// Title and subtitle go in as stored, without htmlEscaped, since they become JSON values and not
// markup. The url is absolute when the site has a usable address, else the path from the site's
// root.
QString SitePages::blogJSONLD() const {
    const auto &p = project();
    const auto path = QStringLiteral("blog/index.html");
    return jsonLDScript({{QStringLiteral("@context"), schemaContext()},
                         {QStringLiteral("@type"), QStringLiteral("Blog")},
                         {QStringLiteral("name"), p.blogTitle},
                         {QStringLiteral("description"), p.blogSubtitle},
                         {QStringLiteral("url"), address().isSet() ? address().page(path) : path}});
}

// `slug` must be the one writeBlog names the page and its image with, since the page's url and the
// image's file name are built from it again here.
QString SitePages::blogPostingJSONLD(const BlogPost &post, const QString &slug, bool hasImage) const {
    const auto &p = project();
    const auto path = QStringLiteral("blog/") + slug + QStringLiteral(".html");
    const auto url = address().isSet() ? address().page(path) : path;
    QJsonObject object{{QStringLiteral("@context"), schemaContext()},
                       {QStringLiteral("@type"), QStringLiteral("BlogPosting")},
                       {QStringLiteral("headline"), post.title},
                       {QStringLiteral("datePublished"), machineDate(post.publishedAt)},
                       {QStringLiteral("dateModified"), machineDate(post.updatedAt)},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("mainEntityOfPage"), url}};
    // A post with neither excerpt nor body text gets no description at all, rather than an empty
    // one.
    if (const auto description = pageDescription(post); !description.isEmpty())
        object.insert(QStringLiteral("description"), description);
    // The company stands as both author and publisher; without a company name both are left out.
    if (!p.companyName.isEmpty()) {
        const QJsonObject organization{{QStringLiteral("@type"), QStringLiteral("Organization")}, {QStringLiteral("name"), p.companyName}};
        object.insert(QStringLiteral("author"), organization);
        object.insert(QStringLiteral("publisher"), organization);
    }
    // With an address, of() needs the path from the site's root, so "blog/" goes in front. Without
    // one the file stays relative to the post's page, which itself stands in blog/.
    if (hasImage) {
        const auto file = QStringLiteral("assets/full-") + slug + QStringLiteral(".png");
        object.insert(QStringLiteral("image"), address().isSet() ? address().of(QStringLiteral("blog/") + file) : file);
    }
    return jsonLDScript(object);
}

// Writes the cards' images, the index, then each post's image and page. `posts`, `slugs` and
// `cards` run in parallel: the same position means the same post in all three.
void SitePages::writeBlog(const SiteFolder &folder) const {
    const auto &p = project();
    folder.makeFolder(QStringLiteral("blog/assets"));
    const auto posts = publishedPosts();
    // Slugs are made for all posts in one call so that no two share one: each slug names a page
    // and its images, and a repeated one would overwrite another post's files.
    const auto slugs = uniqueSlugs<BlogPost>(posts, [](const BlogPost &post) { return post.slug; },
                                             [](const BlogPost &post) { return post.title; });
    QStringList cards;
    for (qsizetype i = 0; i < posts.size(); ++i) cards.append(blogCard(posts.at(i), slugs.at(i), folder));

    // Escaped once here and used in the index and in every post's title, so neither may be escaped
    // again below. blogJSONLD reads the stored texts itself.
    const auto title = htmlEscaped(p.blogTitle);
    const auto subtitle = htmlEscaped(p.blogSubtitle);
    // The index is written even when no post is published; "No posts yet." then takes the cards'
    // place.
    QString index = blogHeadStart + title + QStringLiteral("</title>\n<meta name=\"description\" content=\"") + subtitle
                  + QStringLiteral("\">\n<meta name=\"robots\" content=\"index,follow\">\n<meta property=\"og:title\" content=\"") + title
                  + QStringLiteral("\">\n<meta property=\"og:description\" content=\"") + subtitle
                  + QStringLiteral("\">\n<meta property=\"og:type\" content=\"website\">\n<meta name=\"twitter:card\" content=\"summary\">\n")
                  + canonicalLine(QStringLiteral("blog/index.html")) + blogJSONLD() + u'\n' + styleAndBodyStart()
                  + QStringLiteral("\n<header class=\"hero compact\">\n<div class=\"hero-content\">\n<h1>") + title
                  + QStringLiteral("</h1>\n<p class=\"tagline\">") + subtitle
                  + QStringLiteral("</p>\n</div>\n</header>\n<section class=\"description\">\n<div class=\"container\">\n<div class=\"blog-grid\">\n")
                  + (cards.isEmpty() ? QStringLiteral("<p>No posts yet.</p>") : cards.join(u'\n'))
                  + QStringLiteral("\n</div>\n<p style=\"text-align:center;margin-top:32px\"><a href=\"../index.html\">← Back to home</a></p>\n</div>\n</section>\n")
                  + analyticsSnippet() + QStringLiteral("\n</body>\n</html>");
    folder.write(QStringLiteral("blog/index.html"), index);

    for (qsizetype i = 0; i < posts.size(); ++i) {
        const auto &post = posts.at(i);
        const auto &slug = slugs.at(i);
        // The post's page has its own larger image, "full-" at 1600, beside the "hero-" one at
        // 1200 that blogCard wrote for the index.
        const auto hero = post.heroImage();
        const auto fullName = QStringLiteral("full-") + slug + QStringLiteral(".png");
        bool rendered = false;
        if (hero) {
            if (const auto png = squarePNG(*hero, 1600)) {
                folder.tryWrite(QStringLiteral("blog/assets/") + fullName, *png);
                rendered = true;
            }
        }
        // The escaped forms are for markup only; blogPostingJSONLD gets the post itself.
        const auto postTitle = htmlEscaped(post.title);
        const auto description = htmlEscaped(pageDescription(post));
        // Dates in meta tags and the datetime attribute use machineDate; the date a reader sees
        // comes from shownDate.
        const auto published = machineDate(post.publishedAt);
        QString page = blogHeadStart + SiteText::pageTitle({postTitle, title})
                     + QStringLiteral("</title>\n<meta name=\"description\" content=\"") + description
                     + QStringLiteral("\">\n<meta name=\"robots\" content=\"index,follow\">\n<meta property=\"og:title\" content=\"") + postTitle
                     + QStringLiteral("\">\n<meta property=\"og:description\" content=\"") + description
                     + QStringLiteral("\">\n<meta property=\"og:type\" content=\"article\">\n<meta property=\"article:published_time\" content=\"")
                     + published + QStringLiteral("\">\n<meta property=\"article:modified_time\" content=\"") + machineDate(post.updatedAt)
                     + QStringLiteral("\">\n");
        if (hero) page += ogImageMeta(QStringLiteral("blog/assets/") + fullName);
        page += QStringLiteral("\n<meta name=\"twitter:card\" content=\"summary_large_image\">\n<meta name=\"twitter:title\" content=\"") + postTitle
              + QStringLiteral("\">\n<meta name=\"twitter:description\" content=\"") + description + QStringLiteral("\">\n");
        // Canonical paths count from the site's root, unlike the page's own links, which count
        // from blog/.
        page += canonicalLink(QStringLiteral("blog/") + slug + QStringLiteral(".html"));
        page += u'\n' + blogPostingJSONLD(post, slug, hero.has_value()) + u'\n' + styleAndBodyStart()
              + QStringLiteral("\n<header class=\"hero compact\">\n<div class=\"hero-content\">\n<p class=\"tagline\"><time datetime=\"") + published
              + QStringLiteral("\">") + htmlEscaped(shownDate(post.publishedAt)) + QStringLiteral("</time></p>\n<h1>") + postTitle
              + QStringLiteral("</h1>\n</div>\n</header>\n<section class=\"description\">\n<div class=\"container prose\">\n");
        // A hero image that squarePNG can't turn into a PNG leaves the page without this img.
        if (rendered) page += QStringLiteral("<img src=\"assets/") + fullName + QStringLiteral("\" alt=\"\" class=\"post-hero\">");
        // The body is handed over unescaped, unlike the title. In the links below it, index.html
        // is the blog's index and ../index.html the site's home page.
        page += u'\n' + paragraphsHTML(post.body) + u'\n' + secondaryCTA()
              + QStringLiteral("\n<p style=\"margin-top:32px\"><a href=\"index.html\">← All posts</a> · <a href=\"../index.html\">Home</a></p>\n</div>\n</section>\n")
              + analyticsSnippet() + QStringLiteral("\n</body>\n</html>");
        // This name must stay the slug plus ".html", as blogCard's href expects it.
        folder.write(QStringLiteral("blog/") + slug + QStringLiteral(".html"), page);
    }
}
