// The privacy policy and What's New pages of a single-app site.
#include "site/SitePages.h"

using SiteText::htmlEscaped;

namespace {
// The same fallback as on the landing page. The name comes back raw, so it must be escaped before
// it goes into markup.
QString appNameOf(const SiteProject &project, const SiteLocaleContent &content) {
    return content.appName.isEmpty() ? project.name : content.appName;
}
}

QString SitePages::placeholderContactAddress() { return QStringLiteral("your-email@example.com"); }

// privacyProse() picks these by position, 0 to 6, so adding, removing or moving a heading means
// changing the section() calls there too.
QStringList SitePages::privacyHeadings() {
    return {QStringLiteral("Information We Collect"), QStringLiteral("How We Use Information"), QStringLiteral("Data Sharing"),
            QStringLiteral("Your Rights"), QStringLiteral("Children"), QStringLiteral("Changes to This Policy"),
            QStringLiteral("Contact")};
}

// Writes everything from the doctype to the opening of the body; the caller adds the content and
// closes body and html. Title and description must come escaped, and `lang` is inserted as given.
// `path` is the page's place in the site, used for its canonical line.
QString SitePages::pageHead(const QString &lang, const QString &escapedTitle, const QString &escapedDescription,
                            const QString &path) const {
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"") + lang
         + QStringLiteral("\">\n<head>\n<meta charset=\"UTF-8\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>")
         + escapedTitle + QStringLiteral("</title>\n<meta name=\"description\" content=\"") + escapedDescription
         + QStringLiteral("\">\n<meta name=\"robots\" content=\"index,follow\">\n") + canonicalLine(path)
         + styleAndBodyStart();
}

QString SitePages::privacyProse(const SiteLocaleContent &content) const {
    const auto &p = project();
    const auto app = htmlEscaped(appNameOf(p, content));
    // `app` is escaped already, so only the company name is escaped here; doing it twice would
    // show "&amp;" to the reader.
    const auto company = p.companyName.isEmpty() ? app : htmlEscaped(p.companyName);
    // The contact appears both as the mailto target and as the visible text, so an empty support
    // address falls back to the placeholder and the link is not left blank.
    const auto contact = htmlEscaped(p.supportEmail.isEmpty() ? placeholderContactAddress() : p.supportEmail);
    // The project's own notes replace the whole standard paragraph instead of adding to it. They
    // are typed text and need escaping, while the standard paragraph is fixed.
    const auto data = p.customPrivacyDataNotes.isEmpty()
        ? QStringLiteral("We collect minimal information needed to operate the app. This may include basic device information (model, OS version) used for crash diagnostics, and any data you choose to enter in the app, which is stored locally on your device unless explicitly synced.")
        : htmlEscaped(p.customPrivacyDataNotes);
    const auto headings = privacyHeadings();
    // The paragraph goes in unescaped because the contact section passes a link; values must be
    // escaped before they reach this lambda.
    const auto section = [&](int index, const QString &paragraph) {
        return QStringLiteral("<h2>") + headings.at(index) + QStringLiteral("</h2>\n<p>") + paragraph + QStringLiteral("</p>\n");
    };
    return section(0, data)
         + section(1, QStringLiteral("To operate, maintain, and improve ") + app
                          + QStringLiteral("; diagnose crashes; and respond to support inquiries."))
         + section(2, QStringLiteral("We do not sell your personal information. We may share data with service providers only to the extent necessary to operate the app (e.g. App Store Connect, crash reporting). All such providers are bound by confidentiality obligations."))
         + section(3, QStringLiteral("Depending on your region, you may have the right to access, correct, delete, or export your personal data. Contact us to exercise these rights."))
         + section(4, app + QStringLiteral(" is not directed to children under 13. We do not knowingly collect personal information from children under 13."))
         + section(5, QStringLiteral("We may update this privacy policy from time to time. Material changes will be reflected by the effective date above."))
         + section(6, QStringLiteral("For questions about this privacy policy, contact <a href=\"mailto:") + contact + QStringLiteral("\">")
                          + contact + QStringLiteral("</a>."))
         + QStringLiteral("<p>© ") + QString::number(year()) + u' ' + company + QStringLiteral(".</p>\n");
}

// Frames a finished policy text as a page. `prose` is inserted as HTML, so it must be escaped
// where needed. The language is fixed to "en" because the headings and standard sentences are
// English, whichever locale the app name comes from.
QString SitePages::privacyPage(const SiteLocaleContent &content, const QString &prose) const {
    const auto app = htmlEscaped(appNameOf(project(), content));
    // The effective date is the time the page is generated, so each new build moves it forward.
    // The section on policy changes refers to this date as the one "above".
    const auto effective = shownDate(now());
    return pageHead(QStringLiteral("en"), SiteText::pageTitle({QStringLiteral("Privacy Policy"), app}), QStringLiteral("Privacy policy for ") + app,
                    QStringLiteral("privacy.html"))
         + QStringLiteral("\n<header class=\"hero compact\">\n<div class=\"hero-content\">\n<h1>Privacy Policy</h1>\n<p class=\"tagline\">")
         + app + QStringLiteral(" · effective ") + effective
         + QStringLiteral("</p>\n</div>\n</header>\n<section class=\"description\">\n<div class=\"container prose\">\n") + prose
         + QStringLiteral("\n<p><a href=\"index.html\">← Back to home</a></p>\n</div>\n</section>\n") + analyticsSnippet()
         + QStringLiteral("\n</body>\n</html>");
}

// Combines both steps with the generated text; privacyPage() can also be called directly with
// other prose.
QString SitePages::privacyHTML(const SiteLocaleContent &content) const { return privacyPage(content, privacyProse(content)); }

// Uses the same frame as the privacy page, but declares the content's own locale, since the
// release notes are written in that language even though the heading stays English. The canonical
// path and the link back to "index.html" are fixed, so the page belongs in the site's root beside
// the home page.
QString SitePages::changelogHTML(const SiteLocaleContent &content) const {
    const auto app = htmlEscaped(appNameOf(project(), content));
    return pageHead(htmlEscaped(content.locale), SiteText::pageTitle({QStringLiteral("What's New"), app}),
                    QStringLiteral("Latest release notes for ") + app, QStringLiteral("changelog.html"))
         + QStringLiteral("\n<header class=\"hero compact\">\n<div class=\"hero-content\">\n<h1>What's New</h1>\n<p class=\"tagline\">")
         + app + QStringLiteral("</p>\n</div>\n</header>\n<section class=\"description\">\n<div class=\"container prose\">\n")
         + paragraphsHTML(content.whatsNew)
         + QStringLiteral("\n<p><a href=\"index.html\">← Back to home</a></p>\n</div>\n</section>\n") + analyticsSnippet()
         + QStringLiteral("\n</body>\n</html>");
}
