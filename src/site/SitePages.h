#pragma once

#include "site/SiteAddress.h"
#include "site/SiteBuilder.h"
#include "site/SiteText.h"

#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SiteFolder;

// The page writers of one site build. Every page is one text assembled from
// fixed fragments and the builder's values; every user value is escaped once
// where it enters the page (SiteText::htmlEscaped), except the analytics
// snippet, which goes in as typed. The builder handed in has had its link
// fields checked (SiteText::safeLink) already.
class SitePages {
public:
    explicit SitePages(const SiteBuilder &builder);

    const SiteBuilder &builder() const { return m_builder; }
    const SiteProject &project() const { return m_builder.project; }
    // The site's public address: every absolute address of a page or file.
    const SiteAddress &address() const { return m_address; }
    QDateTime now() const;
    int year() const;

    // The shared frame.
    QString themeToken() const;
    std::optional<SiteHomeLink> homeLink() const;
    QString footerNav(bool isRoot, const SiteLocaleContent &content) const;
    QString footerBlock(const QString &navigation, const QString &escapedCompany) const;
    QString analyticsSnippet() const;
    QString secondaryCTA() const;
    // The og:image tag of an image at `path` (inside the site), absolute with a site address.
    QString ogImageMeta(const std::optional<QString> &path) const;
    // The canonical link of the page at `path` inside the site, or nothing
    // without a site address; canonicalLine adds a line break to a link.
    QString canonicalLink(const QString &path) const;
    QString canonicalLine(const QString &path) const;
    static QString jsonLDScript(const QJsonObject &object);
    static QString schemaContext();   // the vocabulary address of every structured-data object
    static QString paragraphsHTML(const QString &text);
    static QString paragraphHTML(const QString &block);
    static QString listItemHTML(const QString &line);
    static std::optional<QByteArray> squarePNG(const QImage &image, int size);
    static const QString &stylesheet();
    // "<style>" + stylesheet + "</style>\n</head>\n<body class=\"theme-" + token + "\">"
    QString styleAndBodyStart() const;

    // Dates: shown to readers in the long style of the user's locale, and
    // for machines as ISO 8601 in UTC.
    static QString shownDate(const QDateTime &date);
    static QString machineDate(const QDateTime &date);

    // Landing page.
    QString landingPage(const SiteLocaleContent &content, const QList<SiteLocaleContent> &allLocales,
                        const std::optional<QString> &iconPath, const std::optional<QString> &heroPath,
                        const QStringList &screenshotPaths, bool isRoot) const;
    QString logoImage(const QString &path, const QString &escapedName) const;
    QString ctaRow() const;
    static QString screenshotStrip(const QStringList &paths);
    static QString localeSwitcher(const SiteLocaleContent &current, const QList<SiteLocaleContent> &all, bool isRoot);
    QString reviewsSection() const;
    static QString reviewCard(const CustomerReview &review);
    QString softwareApplicationJSONLD(const SiteLocaleContent &content, const std::optional<QString> &iconPath,
                                      const QStringList &screenshotPaths) const;
    std::optional<double> averageRating() const;
    // The folder of a language's page ("" for the primary one at the root),
    // its address on the site, and the page's canonical link with one
    // alternate link per language (and x-default, the primary one) when
    // there are several.
    static QString pageFolder(const SiteLocaleContent &content);
    static QString pagePath(const SiteLocaleContent &content);
    QString pageAddress(const SiteLocaleContent &content) const;
    QString canonicalLinks(const SiteLocaleContent &content, const QList<SiteLocaleContent> &allLocales) const;
    // The Open Graph form of a locale code: "en-US" → "en_US", "ja" → "ja_JP".
    static QString openGraphLocale(const QString &code);
    static const QString &appStoreBadge();

    // Privacy policy and What's New. The privacy page is its frame around
    // its prose (the part the on-device model may polish).
    QString privacyHTML(const SiteLocaleContent &content) const;
    QString privacyProse(const SiteLocaleContent &content) const;
    QString privacyPage(const SiteLocaleContent &content, const QString &prose) const;
    static QStringList privacyHeadings();
    static QString placeholderContactAddress();
    QString changelogHTML(const SiteLocaleContent &content) const;

    // Blog and documentation.
    // Positions in the builder's lists: the published posts newest first, and
    // the documentation pages by section, then order (both stable).
    QList<qsizetype> blogOrder() const;
    QList<qsizetype> documentationOrder() const;
    QList<BlogPost> publishedPosts() const;
    QList<DocPage> documentationPages() const;
    template <class T>
    static QStringList uniqueSlugs(const QList<T> &items, const std::function<QString(const T &)> &slug,
                                   const std::function<QString(const T &)> &title);
    void writeBlog(const SiteFolder &folder) const;
    void writeDocs(const SiteFolder &folder) const;
    QString blogCard(const BlogPost &post, const QString &slug, const SiteFolder &folder) const;
    QString blogJSONLD() const;
    QString blogPostingJSONLD(const BlogPost &post, const QString &slug, bool hasImage) const;
    QString docsSidebar(const QString &active, const QList<DocPage> &pages, const QStringList &slugs) const;
    QString techArticleJSONLD(const DocPage &page, const QString &slug) const;

    // Sitemap and robots. `memberFolders` are the portfolio members' folder names.
    void writeSitemap(const SiteFolder &folder, const QList<SiteLocaleContent> &contents, bool isPortfolio,
                      const QStringList &memberFolders) const;

    // Portfolio.
    static QStringList portfolioFolderNames(const QList<PortfolioMember> &members);
    static QString memberDisplayName(const PortfolioMember &member);
    // A member site's address inside the portfolio's ("…/apps/<folder>/"),
    // which is also the address its own pages are built with; empty without
    // a portfolio address.
    QString memberAddress(const QString &folderName) const;
    QString portfolioIndex(const QStringList &cards, bool hasLogo) const;
    QString portfolioCard(const PortfolioMember &member, const QString &folderName, bool hasIcon) const;
    QString portfolioItemListJSONLD(const QStringList &folderNames) const;
    QString portfolioHeadline() const;

private:
    QString pageHead(const QString &lang, const QString &escapedTitle, const QString &escapedDescription,
                     const QString &path) const;
    const SiteBuilder &m_builder;
    SiteAddress m_address;
};

template <class T>
QStringList SitePages::uniqueSlugs(const QList<T> &items, const std::function<QString(const T &)> &slug,
                                   const std::function<QString(const T &)> &title) {
    QStringList result;
    // "index" names the section's own index page, so an item never takes it.
    QSet<QString> taken{QStringLiteral("index")};
    for (const auto &item : items) {
        auto candidate = SiteText::pathSlug(slug(item));
        if (candidate.isEmpty()) candidate = SiteText::pathSlug(title(item));
        if (candidate.isEmpty()) candidate = QStringLiteral("untitled");
        auto resolved = candidate;
        for (int n = 2; taken.contains(resolved); ++n) resolved = candidate + u'-' + QString::number(n);
        taken.insert(resolved);
        result.append(resolved);
    }
    return result;
}
