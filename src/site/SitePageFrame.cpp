// The frame every page shares: theme, footer, analytics, structured data,
// plain text to HTML and the square images.
#include "site/SitePages.h"

#include "platform/Clock.h"
#include "platform/UiLocale.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTimeZone>

using SiteText::htmlEscaped;

SitePages::SitePages(const SiteBuilder &builder) : m_builder(builder), m_address(builder.project.websiteURL) {}

// The builder's clock wins over the system clock, so a build given a fixed clock writes the same
// times on each run.
QDateTime SitePages::now() const { return (m_builder.clock ? *m_builder.clock : Clock::system()).now(); }

// The year is read in the clock's time zone. At 23:30 UTC on 31 December 2025, a clock one hour
// ahead of UTC already gives 2026.
int SitePages::year() const {
    const auto &clock = m_builder.clock ? *m_builder.clock : Clock::system();
    return clock.now().toTimeZone(clock.timeZone()).date().year();
}

QString SitePages::themeToken() const {
    switch (project().theme()) {
    case SiteTheme::minimal: return QStringLiteral("minimal");
    case SiteTheme::dark: return QStringLiteral("dark");
    case SiteTheme::apple: return QStringLiteral("apple");
    case SiteTheme::glass: return QStringLiteral("glass");
    }
    // Reached only when the theme holds a value outside the four cases; the page then still gets a
    // theme class.
    return QStringLiteral("apple");
}

// This closes the head and opens the body, so each meta tag, link and structured-data script meant
// for the head has to be appended before it.
QString SitePages::styleAndBodyStart() const {
    return QStringLiteral("<style>") + stylesheet() + QStringLiteral("</style>\n</head>\n<body class=\"theme-") + themeToken()
         + QStringLiteral("\">");
}

// With the project's own link switched off, the override is returned as it is, or nothing. With it
// on, the project's fields come first and the override supplies only a missing URL, never the
// label: an empty URL and label with an override of "x.html" give "x.html" and "Home". The last
// fallback climbs two folders, which leads from apps/<folder>/ to the portfolio's index.
std::optional<SiteHomeLink> SitePages::homeLink() const {
    const auto &p = project();
    const auto &override = m_builder.homeLinkOverride;
    if (!p.showHomeLink) return override;
    SiteHomeLink link;
    link.url = !p.homeLinkURL.isEmpty() ? p.homeLinkURL : override ? override->url : QStringLiteral("../../index.html");
    link.label = !p.homeLinkLabel.isEmpty() ? p.homeLinkLabel : QStringLiteral("Home");
    return link;
}

// Both arguments go in unchanged, so callers escape anything a user typed before passing it.
static QString anchor(const QString &href, const QString &text) {
    return QStringLiteral("<a href=\"") + href + QStringLiteral("\">") + text + QStringLiteral("</a>");
}

// The links are relative: a page at the root uses them bare, any other page is taken to sit one
// folder down and climbs out with "../".
QString SitePages::footerNav(bool isRoot, const SiteLocaleContent &content) const {
    const auto &p = project();
    const auto prefix = isRoot ? QString() : QStringLiteral("../");
    QStringList links;
    if (const auto home = homeLink()) links.append(anchor(htmlEscaped(home->url), htmlEscaped(home->label)));
    if (p.includeBlog) links.append(anchor(prefix + QStringLiteral("blog/index.html"), htmlEscaped(p.blogTitle)));
    if (p.includeDocs) links.append(anchor(prefix + QStringLiteral("docs/index.html"), htmlEscaped(p.docsTitle)));
    if (p.includePrivacy) links.append(anchor(prefix + QStringLiteral("privacy.html"), QStringLiteral("Privacy")));
    // The changelog link needs both the project's switch and text in this language, so it can be
    // present for one locale and absent for another.
    if (p.includeChangelog && !content.whatsNew.isEmpty())
        links.append(anchor(prefix + QStringLiteral("changelog.html"), QStringLiteral("What's New")));
    if (!p.supportEmail.isEmpty())
        links.append(anchor(htmlEscaped(QStringLiteral("mailto:") + p.supportEmail), QStringLiteral("Support")));
    if (links.isEmpty()) return {};
    return QStringLiteral("<nav class=\"footer-nav\">") + links.join(QStringLiteral(" · ")) + QStringLiteral("</nav>");
}

// The navigation is finished HTML and the company name is already escaped; escaping either here
// would show entities to readers.
QString SitePages::footerBlock(const QString &navigation, const QString &escapedCompany) const {
    return QStringLiteral("\n\n<footer>\n<div class=\"container\">\n") + navigation + QStringLiteral("\n<p class=\"copyright\">© ")
         + QString::number(year()) + u' ' + escapedCompany + QStringLiteral(". Made with Tolvaren.</p>\n</div>\n</footer>\n");
}

QString SitePages::analyticsSnippet() const {
    // The one value that goes into pages as typed: the user's own tracking code.
    const auto snippet = project().analyticsEmbed.trimmed();
    if (snippet.isEmpty()) return {};
    return u'\n' + snippet + u'\n';
}

QString SitePages::secondaryCTA() const {
    const auto &p = project();
    // A button needs both its text and its target, so one without the other gives no button.
    if (p.secondaryCTAText.isEmpty() || p.secondaryCTAURL.isEmpty()) return {};
    return QStringLiteral("<a class=\"cta cta-secondary\" href=\"") + htmlEscaped(p.secondaryCTAURL) + QStringLiteral("\">")
         + htmlEscaped(p.secondaryCTAText) + QStringLiteral("</a>");
}

QString SitePages::ogImageMeta(const std::optional<QString> &path) const {
    if (!path) return {};
    const auto url = m_address.isSet() ? m_address.of(*path) : *path;
    return QStringLiteral("<meta property=\"og:image\" content=\"") + htmlEscaped(url) + QStringLiteral("\">");
}

QString SitePages::canonicalLink(const QString &path) const {
    if (!m_address.isSet()) return {};
    return QStringLiteral("<link rel=\"canonical\" href=\"") + htmlEscaped(m_address.page(path)) + QStringLiteral("\">");
}

QString SitePages::canonicalLine(const QString &path) const {
    const auto link = canonicalLink(path);
    // The break belongs to the link, so a site without an address gets no blank line in its head.
    return link.isEmpty() ? link : link + u'\n';
}

QString SitePages::schemaContext() { return QStringLiteral("https://schema.org"); }

QString SitePages::jsonLDScript(const QJsonObject &object) {
    // Qt writes object keys sorted. A "/" stands only inside strings, where
    // "\/" means the same; escaping each one also keeps "</" out, so no
    // value can close the script element.
    auto json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed();
    // For example, "</script>" inside a value becomes "<\/script>", which a JSON reader turns back
    // into the same text.
    json.replace(u'/', QStringLiteral("\\/"));
    // "<!--" would let a later "<script" swallow the closing tag.
    json.replace(QStringLiteral("<!--"), QStringLiteral("\\u003c!--"));
    return QStringLiteral("<script type=\"application/ld+json\">") + json + QStringLiteral("</script>");
}

// Empty blocks are kept: "a", four line breaks and "b" give three paragraphs with an empty one in
// the middle, and empty text gives one empty paragraph.
QString SitePages::paragraphsHTML(const QString &text) {
    QStringList blocks;
    for (const auto &block : text.split(QStringLiteral("\n\n"))) blocks.append(paragraphHTML(block));
    return blocks.join(u'\n');
}

// A hyphen counts only with a space after it, so a line such as "-5 degrees" stays prose, while
// "•" needs no space.
static bool isBullet(const QString &line) {
    const auto trimmed = line.trimmed();
    return trimmed.startsWith(u'•') || trimmed.startsWith(QStringLiteral("- "));
}

QString SitePages::paragraphHTML(const QString &block) {
    const auto lines = block.split(u'\n', Qt::SkipEmptyParts);
    // One line without a marker keeps the whole block a paragraph. The emptiness test comes first
    // because all_of is true for an empty range and would turn an empty block into an empty list.
    if (!lines.isEmpty() && std::all_of(lines.begin(), lines.end(), isBullet)) {
        QString list = QStringLiteral("<ul>");
        for (const auto &line : lines) list += listItemHTML(line);
        return list + QStringLiteral("</ul>");
    }
    return QStringLiteral("<p>") + htmlEscaped(block) + QStringLiteral("</p>");
}

QString SitePages::listItemHTML(const QString &line) {
    static const QRegularExpression marker(QStringLiteral("^[-•]\\s*"));
    auto text = line.trimmed();
    text.remove(marker);
    return QStringLiteral("<li>") + htmlEscaped(text) + QStringLiteral("</li>");
}

// The whole image is mapped onto the whole square, so other proportions are stretched, not
// cropped: 200×100 at size 100 is halved in width and keeps its height.
std::optional<QByteArray> SitePages::squarePNG(const QImage &image, int size) {
    if (image.isNull() || size <= 0) return std::nullopt;
    QImage square(size, size, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is saved, so no painting is still open
        // on it.
        QPainter painter(&square);
        // Source mode writes the image's pixels with their alpha as they are instead of blending
        // them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, size, size), image, QRectF(image.rect()));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding gives nothing rather than partly written bytes.
    if (!square.save(&buffer, "PNG")) return std::nullopt;
    return bytes;
}

QString SitePages::shownDate(const QDateTime &date) {
    // The locale's long date without the weekday ("March 1, 2026").
    static const QRegularExpression weekday(QStringLiteral("d{4}[^A-Za-z]*"));
    const QLocale locale = UiLocale::dates();
    auto format = locale.dateFormat(QLocale::LongFormat);
    // Removes the "dddd" field and what follows it up to the next letter: "dddd, MMMM d, yyyy"
    // becomes "MMMM d, yyyy". The later trim covers locales that put the weekday last.
    format.remove(weekday);
    return locale.toString(date.toLocalTime().date(), format.trimmed());
}

// Converting to UTC first makes the text end in "Z": 09:00 at +02:00 becomes 07:00:00Z. shownDate
// uses local time instead, so the two can name different days for one moment.
QString SitePages::machineDate(const QDateTime &date) { return date.toUTC().toString(Qt::ISODate); }
