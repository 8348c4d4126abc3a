#include "site/LegalHTML.h"
#include "site/SiteText.h"
#include "store/Slug.h"

#include <gtest/gtest.h>

TEST(SiteText, EscapesTheFourCharactersOnceAndNothingElse) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Fish & Chips <3 Tom's"), QStringLiteral("Fish &amp; Chips &lt;3 Tom's")},
        {QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {QStringLiteral("<script>alert(\"x\")</script>"), QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;")},
        {QStringLiteral("\" onmouseover=\"x"), QStringLiteral("&quot; onmouseover=&quot;x")},
        {QStringLiteral("tab\tline\nÉ 日"), QStringLiteral("tab\tline\nÉ 日")},
        {QString(), QString()},
    };
    for (const auto &[input, expected] : cases) EXPECT_EQ(SiteText::htmlEscaped(input), expected) << input.toStdString();
}

TEST(SiteText, SlugsKeepLettersDigitsAndMarksOfAnyScript) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Hello, World!"), QStringLiteral("hello-world")},
        {QStringLiteral("Q&A: Tips + Tricks"), QStringLiteral("q-a-tips-tricks")},
        {QStringLiteral("  Spaces  around  "), QStringLiteral("spaces-around")},
        {QStringLiteral("Café Déjà Vu"), QStringLiteral("café-déjà-vu")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("cafe\u0301")},
        {QStringLiteral("2025 Roadmap"), QStringLiteral("2025-roadmap")},
        {QStringLiteral("snake_case_name"), QStringLiteral("snake-case-name")},
        {QStringLiteral("!?. ,"), QString()},
        {QStringLiteral("\u2764\uFE0F"), QStringLiteral("\uFE0F")},
        {QStringLiteral("---A---B---"), QStringLiteral("a-b")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etc-passwd")},
        {QStringLiteral("..\\..\\boot.ini"), QStringLiteral("boot-ini")},
        {QStringLiteral("a/b\u0000c"), QStringLiteral("a-b-c")},
    };
    for (const auto &[input, expected] : cases) EXPECT_EQ(makeSlug(input), expected) << input.toStdString();
}

TEST(SiteText, PathSlugsFitAFileNameWhateverTheTitle) {
    const auto longSlug = SiteText::pathSlug(QString(10000, u'é'));
    EXPECT_LE(longSlug.toUtf8().size(), SiteText::maxSlugBytes);
    EXPECT_EQ(longSlug, QString(SiteText::maxSlugBytes / 2, u'é'));
    // A cut never leaves a hyphen at the end.
    EXPECT_FALSE(SiteText::pathSlug(QString(199, u'a') + QStringLiteral(" b")).endsWith(u'-'));
}

TEST(SiteText, LinksKeepOnlyWebMailAndRelativeTargets) {
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("https://example.com/app"), true},
        {QStringLiteral("HTTP://example.com"), true},
        {QStringLiteral("mailto:me@example.com"), true},
        {QStringLiteral("../index.html"), true},
        {QStringLiteral("/docs/index.html"), true},
        {QStringLiteral("#top"), true},
        {QStringLiteral("page.html?a=b:c"), true},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("JaVaScRiPt:alert(1)"), false},
        {QStringLiteral(" \x01javascript:alert(1)"), false},
        {QStringLiteral("java\tscr\nipt:alert(1)"), false},
        {QStringLiteral("data:text/html,<script>alert(1)</script>"), false},
        {QStringLiteral("vbscript:msgbox"), false},
        {QStringLiteral("file:///etc/passwd"), false},
    };
    for (const auto &[url, kept] : cases) EXPECT_EQ(SiteText::safeLink(url) == url, kept) << url.toStdString();
}

TEST(SiteText, AddressesJoinWithOneSlash) {
    EXPECT_EQ(SiteText::joinURL(u"https://a.com/", u"/assets/icon.png"), QStringLiteral("https://a.com/assets/icon.png"));
    EXPECT_EQ(SiteText::joinURL(u"https://a.com", u"assets/icon.png"), QStringLiteral("https://a.com/assets/icon.png"));
    EXPECT_EQ(SiteText::joinURL(u"https://a.com/", u"../assets/icon.png"), QStringLiteral("https://a.com/../assets/icon.png"));
    EXPECT_EQ(SiteText::joinURL(u"https://a.com//", u"x"), QStringLiteral("https://a.com//x"));
}

TEST(SiteText, LeadingCountsCharactersAsReadersDo) {
    EXPECT_EQ(SiteText::leading(QStringLiteral("a&b"), 2), QStringLiteral("a&"));
    EXPECT_EQ(SiteText::leading(QStringLiteral("🇩🇪🇫🇷x"), 2), QStringLiteral("🇩🇪🇫🇷"));
    EXPECT_EQ(SiteText::leading(QStringLiteral("short"), 160), QStringLiteral("short"));
}

TEST(LegalHTML, KeepsTextMarkupAndDropsEverythingElse) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("<h2 class=\"x\">Data</h2><p style=\"color:red\">We <strong>never</strong> sell.</p>"),
         QStringLiteral("<h2>Data</h2><p>We <strong>never</strong> sell.</p>")},
        {QStringLiteral("<p>a<script>alert(1)</script>b</p>"), QStringLiteral("<p>ab</p>")},
        {QStringLiteral("<p>a<SCRIPT src=x></SCRIPT >b</p>"), QStringLiteral("<p>ab</p>")},
        {QStringLiteral("<p onclick=\"x()\">a</p><img src=x onerror=alert(1)>"), QStringLiteral("<p>a</p>")},
        {QStringLiteral("<a href=\"javascript:alert(1)\">x</a>"), QStringLiteral("<a>x</a>")},
        {QStringLiteral("<a href=\"java&#115;cript&colon;alert(1)\">x</a>"), QStringLiteral("<a>x</a>")},
        {QStringLiteral("<a href='mailto:me@x.com' target=_blank>me</a>"), QStringLiteral("<a href=\"mailto:me@x.com\">me</a>")},
        {QStringLiteral("<style>body{}</style><iframe src=x></iframe><p>ok</p>"), QStringLiteral("<p>ok</p>")},
        {QStringLiteral("<!-- note --><p>&amp; &copy; & < > \"</p>"), QStringLiteral("<p>&amp; &copy; &amp; &lt; &gt; &quot;</p>")},
        {QStringLiteral("```html\n<p>fenced</p>\n```"), QStringLiteral("<p>fenced</p>")},
        {QStringLiteral("<p>unclosed <b"), QStringLiteral("<p>unclosed &lt;b")},
    };
    for (const auto &[input, expected] : cases) EXPECT_EQ(LegalHTML::sanitized(input), expected) << input.toStdString();
}

TEST(LegalHTML, APolishIsTakenOnlyWithEveryHeading) {
    const QStringList required{QStringLiteral("Data"), QStringLiteral("Contact")};
    EXPECT_EQ(LegalHTML::acceptedPolish(QStringLiteral("<h2>Data</h2><p>x</p><h2><em>Contact</em></h2>"), required),
              QStringLiteral("<h2>Data</h2><p>x</p><h2><em>Contact</em></h2>"));
    EXPECT_EQ(LegalHTML::acceptedPolish(QStringLiteral("<h2>Data</h2><p>x</p>"), required), std::nullopt);
    EXPECT_EQ(LegalHTML::acceptedPolish(QStringLiteral("  \n "), required), std::nullopt);
    EXPECT_EQ(LegalHTML::acceptedPolish(QStringLiteral("<script>x</script>"), required), std::nullopt);
}
