// The home page of a portfolio site: one card per member app.
#include "site/SitePages.h"

#include <QJsonArray>
#include <QSet>

using SiteText::htmlEscaped;

// The result runs parallel to the members: name i belongs to member i. It depends only on the
// members and their order, so calling it again with the same list gives the same folders, which
// portfolioIndex relies on. Reordering members can move a number from one to another.
QStringList SitePages::portfolioFolderNames(const QList<PortfolioMember> &members) {
    // Folder names are slugs kept apart: a name without letters or digits gets
    // "app", and a name already taken gets a number.
    QStringList names;
    QSet<QString> taken;
    for (const auto &member : members) {
        // The app name from the draft comes first; a missing draft or an empty app name falls back
        // to the project's name.
        const auto source = member.draft && !member.draft->appName.isEmpty() ? member.draft->appName : member.project.name;
        auto base = SiteText::pathSlug(source);
        if (base.isEmpty()) base = QStringLiteral("app");
        auto name = base;
        // Counting starts at 2 and tests the full name each time. Three members with the slug
        // "notes" get notes, notes-2 and notes-3; a later one whose own slug is "notes-2" gets
        // notes-2-2.
        for (int n = 2; taken.contains(name); ++n) name = base + u'-' + QString::number(n);
        taken.insert(name);
        names.append(name);
    }
    return names;
}

QString SitePages::memberDisplayName(const PortfolioMember &member) {
    return member.draft ? member.draft->appName : member.project.name;
}

QString SitePages::memberAddress(const QString &folderName) const {
    return address().of(QStringLiteral("apps/") + folderName + u'/');
}

// The page title, the heading and the structured data all take the headline from here, so they
// agree when it falls back to the project's name.
QString SitePages::portfolioHeadline() const {
    return project().portfolioHeadline.isEmpty() ? project().name : project().portfolioHeadline;
}

// The links are relative to the portfolio's root. The folder name goes in unescaped because it is
// a slug from portfolioFolderNames, and it also names the icon file: folder "notes" means
// assets/app-notes.png, so hasIcon must be true only when that file exists.
QString SitePages::portfolioCard(const PortfolioMember &member, const QString &folderName, bool hasIcon) const {
    const auto display = memberDisplayName(member);
    QString icon;
    if (hasIcon) {
        icon = QStringLiteral("<img src=\"assets/app-") + folderName + QStringLiteral(".png\" alt=\"") + htmlEscaped(display)
             + QStringLiteral(" icon\" class=\"portfolio-icon\">");
    } else {
        QString initial = QStringLiteral("•");
        // The first character is cut before escaping; the other way round, a name starting with
        // "&" would be cut inside its entity.
        if (!display.isEmpty()) initial = SiteText::leading(display, 1).toUpper();
        icon = QStringLiteral("<div class=\"portfolio-icon portfolio-icon-fallback\">") + htmlEscaped(initial) + QStringLiteral("</div>");
    }
    // Without a draft the card keeps an empty paragraph, so its structure is the same for each
    // member.
    const auto subtitle = member.draft ? member.draft->subtitle : QString();
    return QStringLiteral("<a class=\"portfolio-card\" href=\"apps/") + folderName + QStringLiteral("/index.html\">\n") + icon
         + QStringLiteral("\n<div class=\"portfolio-meta\">\n<h3>") + htmlEscaped(display) + QStringLiteral("</h3>\n<p>")
         + htmlEscaped(subtitle) + QStringLiteral("</p>\n</div>\n</a>");
}

// The folder names must be in the order of the builder's members and no longer than that list,
// since both are read with the same index.
QString SitePages::portfolioItemListJSONLD(const QStringList &folderNames) const {
    QJsonArray items;
    for (qsizetype i = 0; i < folderNames.size(); ++i) {
        const auto path = QStringLiteral("apps/") + folderNames.at(i) + QStringLiteral("/index.html");
        // Positions count from 1. With a site address the second folder "notes" is listed at
        // position 2 under its absolute folder address, without one as apps/notes/index.html.
        items.append(QJsonObject{{QStringLiteral("@type"), QStringLiteral("ListItem")},
                                 {QStringLiteral("position"), static_cast<qint64>(i + 1)},
                                 {QStringLiteral("name"), memberDisplayName(m_builder.portfolioMembers.at(i))},
                                 {QStringLiteral("url"), address().isSet() ? memberAddress(folderNames.at(i)) : path}});
    }
    // Names go in unescaped: jsonLDScript does what a script element needs, and HTML entities
    // would be read there as literal text.
    return jsonLDScript({{QStringLiteral("@context"), schemaContext()},
                         {QStringLiteral("@type"), QStringLiteral("ItemList")},
                         {QStringLiteral("name"), portfolioHeadline()},
                         {QStringLiteral("itemListElement"), items}});
}

// The cards are finished HTML from portfolioCard and go in as they are, in the order given.
QString SitePages::portfolioIndex(const QStringList &cards, bool hasLogo) const {
    const auto &p = project();
    // These texts are escaped once here and then reused in the title, the attributes and the body,
    // so the fragments below must not escape them again.
    const auto headline = htmlEscaped(portfolioHeadline());
    const auto subheadline = htmlEscaped(p.portfolioSubheadline);
    const auto company = htmlEscaped(p.companyName.isEmpty() ? p.name : p.companyName);
    // One optional path serves the social image tag, which is left out entirely when there is no
    // logo.
    const auto logoPath = hasLogo ? std::optional(QStringLiteral("assets/portfolio-logo.png")) : std::nullopt;

    QString page = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>")
                 + headline + QStringLiteral("</title>\n<meta name=\"description\" content=\"") + subheadline
                 + QStringLiteral("\">\n<meta name=\"robots\" content=\"index,follow\">\n<meta property=\"og:title\" content=\"") + headline
                 + QStringLiteral("\">\n<meta property=\"og:description\" content=\"") + subheadline
                 + QStringLiteral("\">\n<meta property=\"og:type\" content=\"website\">\n<meta property=\"og:site_name\" content=\"") + company
                 + QStringLiteral("\">\n") + ogImageMeta(logoPath)
                 + QStringLiteral("\n<meta name=\"twitter:card\" content=\"summary_large_image\">\n<meta name=\"twitter:title\" content=\"") + headline
                 + QStringLiteral("\">\n<meta name=\"twitter:description\" content=\"") + subheadline + QStringLiteral("\">\n");
    page += canonicalLine(QStringLiteral("index.html"));
    // The folder names are worked out again from the members, so the cards must have been made
    // with the same names for their links to match this list.
    page += QStringLiteral("<link rel=\"icon\" href=\"") + logoPath.value_or(QString()) + QStringLiteral("\">\n")
          + portfolioItemListJSONLD(portfolioFolderNames(m_builder.portfolioMembers)) + u'\n' + styleAndBodyStart()
          + QStringLiteral("\n<header class=\"hero\">\n<div class=\"hero-content\">\n");
    if (hasLogo) page += QStringLiteral("<img src=\"assets/portfolio-logo.png\" alt=\"Portfolio logo\" class=\"logo\">");
    page += QStringLiteral("\n<h1>") + headline + QStringLiteral("</h1>\n<p class=\"tagline\">") + subheadline + QStringLiteral("</p>\n")
          + secondaryCTA() + QStringLiteral("\n</div>\n</header>\n\n<section class=\"portfolio\">\n<div class=\"container\">\n");
    page += cards.isEmpty()
        ? QStringLiteral("<p style=\"text-align:center;opacity:0.7;padding:40px 0\">No apps added to this portfolio yet. Open Site Studio in Tolvaren → Portfolio card → add member sites.</p>")
        : QStringLiteral("<div class=\"portfolio-grid\">\n") + cards.join(u'\n') + QStringLiteral("\n</div>");
    page += QStringLiteral("\n</div>\n</section>");

    // This page sits at the root and has no language content, so it builds its own links without a
    // prefix instead of calling footerNav.
    QStringList links;
    if (p.includeBlog)
        links.append(QStringLiteral("<a href=\"blog/index.html\">") + htmlEscaped(p.blogTitle) + QStringLiteral("</a>"));
    if (p.includeDocs)
        links.append(QStringLiteral("<a href=\"docs/index.html\">") + htmlEscaped(p.docsTitle) + QStringLiteral("</a>"));
    if (!p.supportEmail.isEmpty())
        links.append(QStringLiteral("<a href=\"") + htmlEscaped(QStringLiteral("mailto:") + p.supportEmail) + QStringLiteral("\">Support</a>"));
    const auto navigation = links.isEmpty() ? QString()
                                            : QStringLiteral("<nav class=\"footer-nav\">") + links.join(QStringLiteral(" · ")) + QStringLiteral("</nav>");
    page += footerBlock(navigation, company) + analyticsSnippet() + QStringLiteral("\n</body>\n</html>");
    return page;
}
