// The home page of each language version of a single-app site.
#include "site/SitePages.h"

#include <QJsonArray>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

using SiteText::htmlEscaped;

// Builds the whole document as one string from top to bottom. The image paths go into attributes
// as they come, so the caller must pass them already relative to this page's folder and fit for an
// attribute. `isRoot` tells whether the page stands in the site's root, which decides the links of
// the language switcher and the footer.
QString SitePages::landingPage(const SiteLocaleContent &content, const QList<SiteLocaleContent> &allLocales,
                               const std::optional<QString> &iconPath, const std::optional<QString> &heroPath,
                               const QStringList &screenshotPaths, bool isRoot) const {
    const auto &p = project();
    // `display` is raw and `name` is escaped. The title is joined from escaped parts, so neither
    // `name` nor `title` may be escaped again further down.
    const auto display = content.appName.isEmpty() ? p.name : content.appName;
    const auto name = htmlEscaped(display);
    const auto title = SiteText::pageTitle({name, htmlEscaped(content.subtitle)});
    // The text is cut before it is escaped; the other way round, the cut could fall inside an
    // entity such as "&amp;".
    const auto description = htmlEscaped(SiteText::leading(content.appDescription, 160));
    // The first name that is not empty wins: company, then app, then project.
    const auto company = htmlEscaped(!p.companyName.isEmpty() ? p.companyName : !content.appName.isEmpty() ? content.appName : p.name);
    const auto locale = htmlEscaped(content.locale);
    // Image links as this page writes them ("../assets/…" on a language page)
    // and, with a site address, as absolute addresses of the same files.
    const auto fromRoot = [&](const std::optional<QString> &path) -> std::optional<QString> {
        // Links are relative to the page's folder, so sitePath needs that folder to find the same
        // file from the site's root. Without a site address the path is passed on as it is, also
        // when there is none.
        if (!path || !address().isSet()) return path;
        return SiteText::sitePath(pageFolder(content), *path);
    };

    QString page;
    // Room for 24 * 1024 characters up front saves repeated reallocation while the many pieces are
    // appended.
    page.reserve(24 * 1024);
    page += QStringLiteral("<!DOCTYPE html>\n<html lang=\"") + locale;
    page += QStringLiteral("\">\n<head>\n<meta charset=\"UTF-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>")
          + title;
    page += QStringLiteral("</title>\n<meta name=\"description\" content=\"") + description;
    page += QStringLiteral("\">\n<meta name=\"keywords\" content=\"") + htmlEscaped(content.keywords);
    page += QStringLiteral("\">\n<meta name=\"robots\" content=\"index,follow\">\n<meta property=\"og:title\" content=\"") + title;
    page += QStringLiteral("\">\n<meta property=\"og:description\" content=\"") + description;
    page += QStringLiteral("\">\n<meta property=\"og:site_name\" content=\"") + company;
    page += QStringLiteral("\">\n<meta property=\"og:locale\" content=\"") + htmlEscaped(openGraphLocale(content.locale));
    // The preview image is the hero picture if there is one, otherwise the icon.
    page += QStringLiteral("\">\n") + ogImageMeta(fromRoot(heroPath ? heroPath : iconPath));
    page += QStringLiteral("\n<meta property=\"og:type\" content=\"website\">\n<meta name=\"twitter:card\" content=\"summary_large_image\">\n<meta name=\"twitter:title\" content=\"")
          + title;
    page += QStringLiteral("\">\n<meta name=\"twitter:description\" content=\"") + description + QStringLiteral("\">\n");
    // Canonical and alternate links name full addresses, so they are left out as long as the site
    // has none.
    if (address().isSet()) page += canonicalLinks(content, allLocales);
    page += QStringLiteral("\n<link rel=\"icon\" href=\"") + iconPath.value_or(QString()) + QStringLiteral("\">\n");
    // This takes the raw content, not the escaped strings above, because the values go into JSON
    // and HTML entities would appear there literally.
    page += softwareApplicationJSONLD(content, iconPath, screenshotPaths);
    page += u'\n' + styleAndBodyStart() + u'\n';
    // With a single language there is nothing to switch to.
    if (allLocales.size() >= 2) page += localeSwitcher(content, allLocales, isRoot);
    page += QStringLiteral("\n<header class=\"hero\">\n");
    if (heroPath)
        page += QStringLiteral("<div class=\"hero-bg\" style=\"background-image:url('") + *heroPath + QStringLiteral("')\"></div>");
    page += QStringLiteral("\n<div class=\"hero-content\">\n");
    if (iconPath) page += logoImage(*iconPath, name);
    page += QStringLiteral("\n<h1>") + name + QStringLiteral("</h1>\n<p class=\"tagline\">") + htmlEscaped(content.subtitle)
          + QStringLiteral("</p>\n");
    page += ctaRow();
    page += QStringLiteral("\n</div>\n</header>\n\n") + screenshotStrip(screenshotPaths);
    page += QStringLiteral("\n\n<section class=\"description\">\n<div class=\"container\">\n") + paragraphsHTML(content.appDescription)
          + QStringLiteral("\n</div>\n</section>\n\n");
    // This test covers only the setting and an empty list; reviewsSection() can still return
    // nothing when no review is rated high enough.
    if (p.includeReviews && !m_builder.reviews.isEmpty()) page += reviewsSection();
    page += footerBlock(footerNav(isRoot, content), company);
    page += analyticsSnippet() + QStringLiteral("\n</body>\n</html>");
    return page;
}

QString SitePages::logoImage(const QString &path, const QString &escapedName) const {
    return QStringLiteral("<img src=\"") + path + QStringLiteral("\" alt=\"") + escapedName + QStringLiteral(" icon\" class=\"logo\">");
}

// Gives the store button as a badge or as a text link. Without a store address it still appears,
// with "#" as its target. The wrapping row is written only when there is a second button to stand
// beside it.
QString SitePages::ctaRow() const {
    const auto &p = project();
    const auto target = p.appStoreURL.isEmpty() ? QStringLiteral("#") : htmlEscaped(p.appStoreURL);
    const auto primary = p.useAppStoreBadge
        ? QStringLiteral("<a class=\"badge-cta\" href=\"") + target + QStringLiteral("\" aria-label=\"Download on the App Store\">\n")
              + appStoreBadge() + QStringLiteral("\n</a>")
        : QStringLiteral("<a class=\"cta\" href=\"") + target + QStringLiteral("\">") + htmlEscaped(p.ctaText) + QStringLiteral("</a>");
    const auto secondary = secondaryCTA();
    if (secondary.isEmpty()) return primary;
    return QStringLiteral("<div class=\"cta-row\">") + primary + secondary + QStringLiteral("</div>");
}

// The text holds no project values, so one static copy serves every page and the returned
// reference stays valid between calls.
const QString &SitePages::appStoreBadge() {
    static const QString svg = QStringLiteral(
        "<svg viewBox=\"0 0 165 55\" xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-label=\"Download on the App Store\" width=\"180\" height=\"60\">\n"
        "<rect x=\"0.5\" y=\"0.5\" width=\"164\" height=\"54\" rx=\"9\" fill=\"#000\" stroke=\"#A6A6A6\"/>\n"
        "<g fill=\"#fff\">\n"
        "<path transform=\"translate(13, 13) scale(0.057)\" d=\"M404 276c-1-60 49-89 51-90-28-41-71-46-86-47-37-4-71 22-90 22-19 0-47-21-78-21-40 1-77 23-97 59-42 72-11 179 30 238 20 29 44 61 75 60 30-1 41-19 78-19 36 0 46 19 78 19 32-1 53-29 73-58 23-33 32-65 33-67-1 0-63-24-67-96zM345 101c16-20 28-48 25-75-24 1-53 16-70 36-15 17-29 46-25 73 27 2 54-14 70-34z\"/>\n"
        "<text x=\"46\" y=\"22\" font-size=\"11\" letter-spacing=\"0.1\" font-family=\"-apple-system,BlinkMacSystemFont,'Helvetica Neue',Arial,sans-serif\">Download on the</text>\n"
        "<text x=\"46\" y=\"44\" font-size=\"22\" font-weight=\"600\" font-family=\"-apple-system,BlinkMacSystemFont,'Helvetica Neue',Arial,sans-serif\">App Store</text>\n"
        "</g>\n"
        "</svg>");
    return svg;
}

// Returns nothing for an empty list, so that no empty section is left on the page. The paths are
// written as given, like the other image paths of the landing page.
QString SitePages::screenshotStrip(const QStringList &paths) {
    if (paths.isEmpty()) return {};
    QStringList images;
    for (const auto &path : paths)
        images.append(QStringLiteral("<img src=\"") + path + QStringLiteral("\" alt=\"App screenshot\" loading=\"lazy\">"));
    return QStringLiteral("<section class=\"screenshots\">\n<div class=\"container\">\n<div class=\"screenshot-strip\">\n")
         + images.join(u'\n') + QStringLiteral("\n</div>\n</div>\n</section>");
}

// Each option's value is the address the browser goes to when it is chosen, so it must be relative
// to the page being written. For the language "de" that is "de/index.html" on the root page and
// "../de/index.html" on another language's page; the primary language is "index.html" or
// "../index.html".
QString SitePages::localeSwitcher(const SiteLocaleContent &current, const QList<SiteLocaleContent> &all, bool isRoot) {
    QString options;
    for (const auto &locale : all) {
        const auto target = locale.isPrimary ? (isRoot ? QStringLiteral("index.html") : QStringLiteral("../index.html"))
                                             : (isRoot ? QString() : QStringLiteral("../")) + locale.locale + QStringLiteral("/index.html");
        options += QStringLiteral("<option value=\"") + htmlEscaped(target) + u'"'
                 + (locale.locale == current.locale ? QStringLiteral(" selected") : QString()) + u'>' + htmlEscaped(locale.locale)
                 + QStringLiteral("</option>");
    }
    return QStringLiteral("<nav class=\"locale-switcher\">\n<label>🌐\n<select onchange=\"if(this.value) window.location.href=this.value\">\n")
         + options + QStringLiteral("\n</select>\n</label>\n</nav>");
}

// Picks at most three reviews of four stars or more, by rating and then newest first. Given 5
// (January), 4 (March), 5 (February), 3 (May) and 5 (April), it keeps the fives of April, February
// and January; the newer 4 loses to them. Reviews equal in both rating and date keep their
// incoming order.
QList<CustomerReview> SiteBuilder::testimonials(const QList<CustomerReview> &reviews) {
    QList<CustomerReview> kept;
    for (const auto &review : reviews)
        if (review.rating >= 4) kept.append(review);
    std::stable_sort(kept.begin(), kept.end(), [](const CustomerReview &a, const CustomerReview &b) {
        if (a.rating != b.rating) return a.rating > b.rating;
        return a.createdDate > b.createdDate;
    });
    // mid() returns what there is when fewer than three were kept.
    return kept.mid(0, 3);
}

QString SitePages::reviewsSection() const {
    const QList<CustomerReview> kept = SiteBuilder::testimonials(m_builder.reviews);
    // Reviews may exist without one reaching four stars; leaving here avoids a heading above an
    // empty grid.
    if (kept.isEmpty()) return {};
    QString cards;
    for (const auto &review : kept) cards += reviewCard(review);
    return QStringLiteral("<section class=\"reviews\">\n<div class=\"container\">\n<h2 class=\"section-title\">What people are saying</h2>\n<div class=\"review-grid\">\n")
         + cards + QStringLiteral("\n</div>\n</div>\n</section>");
}

QString SitePages::reviewCard(const CustomerReview &review) {
    // The clamp keeps both star counts between 0 and 5 and their sum at five: a rating of 4 gives
    // four filled and one hollow star, a rating of 7 gives five filled and none hollow.
    const auto filled = std::clamp<qint64>(review.rating, 0, 5);
    QString card = QStringLiteral("<article class=\"review-card\">\n<div class=\"review-stars\">");
    card += QString(filled, QChar(0x2605)) + QString(5 - filled, QChar(0x2606)) + QStringLiteral("</div>\n");
    if (!review.title.isEmpty()) card += QStringLiteral("<h3>") + htmlEscaped(review.title) + QStringLiteral("</h3>");
    // As with the page description, the body is shortened to 280 before escaping, so no entity is
    // cut.
    card += QStringLiteral("\n<p>") + htmlEscaped(SiteText::leading(review.body, 280))
          + QStringLiteral("</p>\n<p class=\"review-attribution\">— ") + htmlEscaped(review.reviewerNickname) + QStringLiteral(", ")
          + htmlEscaped(review.territory) + QStringLiteral("</p>\n</article>");
    return card;
}

// The primary language lives in the site's root, each other one in a folder named by its locale
// code. pagePath() and the targets in localeSwitcher() follow the same layout, so a change here
// must be made in all three.
QString SitePages::pageFolder(const SiteLocaleContent &content) {
    return content.isPrimary ? QString() : content.locale;
}

QString SitePages::pagePath(const SiteLocaleContent &content) {
    return content.isPrimary ? QStringLiteral("index.html") : content.locale + QStringLiteral("/index.html");
}

QString SitePages::pageAddress(const SiteLocaleContent &content) const { return address().page(pagePath(content)); }

// Writes the page's own canonical link and, with two or more languages, the alternates of all of
// them, this page's included. The caller checks that the site has an address.
QString SitePages::canonicalLinks(const SiteLocaleContent &content, const QList<SiteLocaleContent> &allLocales) const {
    QString links = canonicalLink(pagePath(content));
    if (allLocales.size() < 2) return links;
    const auto alternate = [&](const QString &language, const QString &address) {
        links += QStringLiteral("\n<link rel=\"alternate\" hreflang=\"") + htmlEscaped(language) + QStringLiteral("\" href=\"")
               + htmlEscaped(address) + QStringLiteral("\">");
    };
    // One alternate per language: a locale listed twice, or again beside the
    // primary, keeps the page it was first given (the primary comes first).
    QSet<QString> written;
    // Codes are compared in lower case but written as given: "en", "de" and "EN" give alternates
    // for "en" and "de" only.
    for (const auto &locale : allLocales) {
        const auto code = locale.locale.toLower();
        if (written.contains(code)) continue;
        written.insert(code);
        alternate(locale.locale, pageAddress(locale));
    }
    // The primary page is listed a second time as "x-default", the entry for visitors whose
    // language matches none of the others.
    for (const auto &locale : allLocales)
        if (locale.isPrimary) alternate(QStringLiteral("x-default"), pageAddress(locale));
    return links;
}

QString SitePages::openGraphLocale(const QString &code) {
    // Open Graph writes language_TERRITORY ("en_US"); a code without a
    // territory takes the one its language is most used in ("ja" → "ja_JP").
    const QLocale locale(code);
    // QLocale turns a code it does not know into the C locale, whose name would be wrong here.
    // Such a code is kept, with only its hyphens replaced by underscores.
    if (locale.language() != QLocale::C && locale.territory() != QLocale::AnyTerritory) return locale.name();
    return QString(code).replace(u'-', u'_');
}

static QJsonObject organization(const QString &name) {
    return {{QStringLiteral("@type"), QStringLiteral("Organization")}, {QStringLiteral("name"), name}};
}

// Describes the app as schema.org data for search engines. Beyond the fixed properties, a property
// is added only when the project has a value for it, so no empty ones are written.
QString SitePages::softwareApplicationJSONLD(const SiteLocaleContent &content, const std::optional<QString> &iconPath,
                                             const QStringList &screenshotPaths) const {
    const auto &p = project();
    // The page's folder is taken into account so that a language page's "../assets/…" and the root
    // page's "assets/…" lead to the same address. Without a site address the path stays relative.
    const auto absolute = [&](const QString &path) {
        return address().isSet() ? address().of(SiteText::sitePath(pageFolder(content), path)) : path;
    };
    // QJsonObject keeps its keys sorted, so the order of the inserts below does not affect the
    // output.
    QJsonObject object{
        {QStringLiteral("@context"), schemaContext()},
        {QStringLiteral("@type"), QStringLiteral("SoftwareApplication")},
        {QStringLiteral("name"), content.appName.isEmpty() ? p.name : content.appName},
        {QStringLiteral("applicationCategory"), QStringLiteral("MobileApplication")},
        {QStringLiteral("operatingSystem"), QStringLiteral("iOS, macOS")},
        {QStringLiteral("description"), SiteText::leading(content.appDescription, 800)},
    };
    // The address is the site's home page on every language version, because it identifies the app
    // and not the page at hand.
    if (address().isSet()) object.insert(QStringLiteral("url"), address().page(QStringLiteral("index.html")));
    if (!p.appStoreURL.isEmpty()) {
        object.insert(QStringLiteral("downloadUrl"), p.appStoreURL);
        object.insert(QStringLiteral("installUrl"), p.appStoreURL);
    }
    if (iconPath) object.insert(QStringLiteral("image"), absolute(*iconPath));
    if (!screenshotPaths.isEmpty()) {
        QJsonArray shots;
        for (const auto &path : screenshotPaths) shots.append(absolute(path));
        object.insert(QStringLiteral("screenshot"), shots);
    }
    if (!p.companyName.isEmpty()) {
        object.insert(QStringLiteral("author"), organization(p.companyName));
        object.insert(QStringLiteral("publisher"), organization(p.companyName));
    }
    // The price as the store lookup found it; without one no offer is written, as a
    // made-up price would be shown in search results as the app's.
    if (p.appStorePrice && p.appStoreCurrency) {
        object.insert(QStringLiteral("offers"), QJsonObject{{QStringLiteral("@type"), QStringLiteral("Offer")},
                                                            {QStringLiteral("price"), *p.appStorePrice},
                                                            {QStringLiteral("priceCurrency"), *p.appStoreCurrency}});
    }
    // The average is missing when no review has a rating of at least 1; the whole rating block is
    // then left out.
    if (const auto average = averageRating(); average && !m_builder.reviews.isEmpty()) {
        object.insert(QStringLiteral("aggregateRating"),
                      QJsonObject{{QStringLiteral("@type"), QStringLiteral("AggregateRating")},
                                  {QStringLiteral("ratingValue"), *average},
                                  {QStringLiteral("reviewCount"), static_cast<qint64>(m_builder.reviews.size())}});
    }
    return jsonLDScript(object);
}

// Averages all reviews, not just the ones shown as testimonials, which would push the figure up to
// 4 or more.
std::optional<double> SitePages::averageRating() const {
    qint64 sum = 0;
    qint64 count = 0;
    for (const auto &review : m_builder.reviews) {
        // A rating below 1 lies outside the scale and is left out of both sum and count, so it
        // does not pull the average down.
        if (review.rating < 1) continue;
        sum += std::min<qint64>(review.rating, 5);   // a rating beyond the scale counts as its top
        ++count;
    }
    // Without this, a list with no usable rating would divide zero by zero.
    if (count == 0) return std::nullopt;
    // Rounds to one decimal by scaling: ratings 5, 4 and 4 give 13 / 3 = 4.33…, times ten 43.3…,
    // rounded 43, so 4.3. The casts prevent an integer division.
    return std::round(static_cast<double>(sum) / static_cast<double>(count) * 10.0) / 10.0;
}
