#include "site/LegalHTML.h"
#include "site/SiteAddress.h"
#include "site/SiteText.h"
#include "store/Slug.h"

#include <QUrl>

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

// The site's address as pages write it: complete, percent-encoded, joined
// with one "/", without what a typed query or fragment would do to paths.
TEST(SiteAddress, PagesGetCompletePercentEncodedAddresses) {
    struct Case {
        QString typed;
        QString root;   // the site's index.html
        QString file;   // "blog/café.html"
    };
    const Case cases[] = {
        {QStringLiteral("https://a.com/"), QStringLiteral("https://a.com/"), QStringLiteral("https://a.com/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com"), QStringLiteral("https://a.com/"), QStringLiteral("https://a.com/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/app"), QStringLiteral("https://a.com/app/"), QStringLiteral("https://a.com/app/blog/caf%C3%A9.html")},
        {QStringLiteral(" https://a.com/app/ \n"), QStringLiteral("https://a.com/app/"), QStringLiteral("https://a.com/app/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com//"), QStringLiteral("https://a.com//"), QStringLiteral("https://a.com//blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/my app/100%/"), QStringLiteral("https://a.com/my%20app/100%25/"),
         QStringLiteral("https://a.com/my%20app/100%25/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/x#1?y="), QStringLiteral("https://a.com/x/"), QStringLiteral("https://a.com/x/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/x?y=1#top"), QStringLiteral("https://a.com/x/"), QStringLiteral("https://a.com/x/blog/caf%C3%A9.html")},
        {QStringLiteral("https://me:s3cret@a.com/x"), QStringLiteral("https://a.com/x/"), QStringLiteral("https://a.com/x/blog/caf%C3%A9.html")},
        {QStringLiteral("HTTP://B\u00fccher.Example:8080/\u00e4"), QStringLiteral("http://xn--bcher-kva.example:8080/%C3%A4/"),
         QStringLiteral("http://xn--bcher-kva.example:8080/%C3%A4/blog/caf%C3%A9.html")},
        // As a browser resolves them: no default port, no dot segments, a page file names its folder, "\\" is "/",
        // IPv4 short forms in full; "[" and "]", which a path can't hold, percent-encoded.
        {QStringLiteral("https://a.com:443/x"), QStringLiteral("https://a.com/x/"), QStringLiteral("https://a.com/x/blog/caf%C3%A9.html")},
        {QStringLiteral("http://a.com:0080/"), QStringLiteral("http://a.com/"), QStringLiteral("http://a.com/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com:08443/"), QStringLiteral("https://a.com:8443/"), QStringLiteral("https://a.com:8443/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/a/../b/"), QStringLiteral("https://a.com/b/"), QStringLiteral("https://a.com/b/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/../a/./b/%2e%2E/c"), QStringLiteral("https://a.com/a/c/"), QStringLiteral("https://a.com/a/c/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/a/.."), QStringLiteral("https://a.com/"), QStringLiteral("https://a.com/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/app/index.html"), QStringLiteral("https://a.com/app/"), QStringLiteral("https://a.com/app/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/app/Home.HTM"), QStringLiteral("https://a.com/app/"), QStringLiteral("https://a.com/app/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com\\app\\x"), QStringLiteral("https://a.com/app/x/"), QStringLiteral("https://a.com/app/x/blog/caf%C3%A9.html")},
        {QStringLiteral("https://a.com/[x]/{y}|^`"), QStringLiteral("https://a.com/%5Bx%5D/%7By%7D%7C%5E%60/"),
         QStringLiteral("https://a.com/%5Bx%5D/%7By%7D%7C%5E%60/blog/caf%C3%A9.html")},
        {QStringLiteral("https://127.1/"), QStringLiteral("https://127.0.0.1/"), QStringLiteral("https://127.0.0.1/blog/caf%C3%A9.html")},
        {QStringLiteral("https://0x7F.0.0.1./"), QStringLiteral("https://127.0.0.1/"), QStringLiteral("https://127.0.0.1/blog/caf%C3%A9.html")},
        {QStringLiteral("https://[::1]:8080/"), QStringLiteral("https://[::1]:8080/"), QStringLiteral("https://[::1]:8080/blog/caf%C3%A9.html")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const SiteAddress address(c.typed);
        ASSERT_TRUE(address.isSet());
        EXPECT_EQ(address.page(QStringLiteral("index.html")), c.root);
        EXPECT_EQ(address.page(QStringLiteral("blog/caf\u00e9.html")), c.file);
        EXPECT_EQ(address.of(QStringLiteral("/blog/caf\u00e9.html")), c.file);
        const QUrl strict(c.file, QUrl::StrictMode);
        EXPECT_TRUE(strict.isValid() && !strict.isRelative() && !strict.hasQuery() && !strict.hasFragment());
    }
    EXPECT_EQ(SiteAddress(QStringLiteral("https://a.com/")).page(QStringLiteral("de-DE/index.html")), QStringLiteral("https://a.com/de-DE/index.html"));
    EXPECT_EQ(SiteAddress(QStringLiteral("https://a.com/")).of(QStringLiteral("apps/one/")), QStringLiteral("https://a.com/apps/one/"));
}

// What can't name pages names none, and the field says why; a query or
// fragment is only left out, and the field says that too.
TEST(SiteAddress, AnAddressThatCantNamePagesSaysWhy) {
    struct Case {
        QString typed;
        bool usable;
        const char *problem;   // a part of the text, or nullptr for none
    };
    const Case cases[] = {
        {QString(), false, nullptr},
        {QStringLiteral("   "), false, nullptr},
        {QStringLiteral("https://myapp.example.com/"), true, nullptr},
        {QStringLiteral("https://exa mple.com/"), false, "\u201cexa mple.com\u201d can't be a host name"},
        {QStringLiteral("example.com"), false, "Start the address with https://"},
        {QStringLiteral("www.example.com/app"), false, "Start the address with https://"},
        {QStringLiteral("ftp://example.com/"), false, "a \u201cftp:\u201d address can't name web pages"},
        {QStringLiteral("javascript:alert(1)"), false, "Start the address with https://"},
        {QStringLiteral("https://"), false, "no host name"},
        {QStringLiteral("https:///app"), false, "no host name"},
        {QStringLiteral("https://example.com/x#1?y="), true, "Page addresses leave out \u201c#1?y=\u201d"},
        {QStringLiteral("https://me:s3cret@example.com/"), true, "leave out the user name and password"},
        {QStringLiteral("https://@example.com/"), true, "leave out the user name and password"},
        // A port is named as the fault, not the host before it.
        {QStringLiteral("https://example.com:99999/"), false, "\u201c99999\u201d can't be a port"},
        {QStringLiteral("https://example.com:8o8o/"), false, "\u201c8o8o\u201d can't be a port"},
        {QStringLiteral("https://example.com:8080/"), true, nullptr},
        {QStringLiteral("https://[::1]:8080/"), true, nullptr},
        {QStringLiteral("https://[::1]:80800/"), false, "\u201c80800\u201d can't be a port"},
        {QStringLiteral("https://example.com:0/"), false, "\u201c0\u201d can't be a port: a port is a number from 1 to 65535"},
        {QStringLiteral("https://ex_ample.com/"), false, "\u201cex_ample.com\u201d can't be a host name"},
        {QStringLiteral("https://a..com/"), false, "\u201ca..com\u201d can't be a host name"},
        {QStringLiteral("https://[v1.x]/"), false, "\u201c[v1.x]\u201d can't be a host name"},
        {QStringLiteral("https://[v1.a:b]/"), false, "\u201c[v1.a:b]\u201d can't be a host name"},
        {QStringLiteral("https://999.1.1.1/"), false, "\u201c999.1.1.1\u201d can't be an IPv4 address"},
        {QStringLiteral("https://1.2.3.4.5/"), false, "\u201c1.2.3.4.5\u201d can't be an IPv4 address"},
        {QStringLiteral("https://app.12/"), false, "\u201capp.12\u201d can't be an IPv4 address"},
        {QStringLiteral("https://1.2.3.4/"), true, nullptr},
        // Leaving a control character out of a host would name another host.
        {QStringLiteral("https://fish") + QChar(0) + QStringLiteral(".example/"), false, "\u201cfish\\u0000.example\u201d can't be a host name: it holds a control character"},
        {QStringLiteral("https://fi\tsh.example/"), false, "it holds a control character"},
        {QStringLiteral("https://fish.example\u0085/"), false, "it holds a control character"},
        {QStringLiteral("https://fish.example/a\tb/"), true, nullptr},
        // A space is no control character: the host is refused for what it is.
        {QStringLiteral("https://fish.example /app/"), false, "can't be a host name: a host name has letters, digits, hyphens and dots only"},
        // A page file names its folder; one that isn't the folder's index.html is said.
        {QStringLiteral("https://example.com/app/index.html"), true, nullptr},
        {QStringLiteral("https://example.com/app/home.html"), true, "the folder that holds \u201chome.html\u201d"},
        // A long part is quoted cut short in its middle, so the message stays a few lines.
        {QStringLiteral("https://") + QString(300, u'a') + QStringLiteral(".com/"), false,
         "\u201caaaaaaaaaaaaaaaaaaaa\u2026aaaaaaaaaaaaaaaa.com\u201d can't be a host name"},
        {QStringLiteral("https://example.com/?") + QString(300, u'q'), true,
         "leave out \u201c?qqqqqqqqqqqqqqqqqqq\u2026qqqqqqqqqqqqqqqqqqqq\u201d"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const SiteAddress address(c.typed);
        EXPECT_EQ(address.isSet(), c.usable);
        if (!c.usable) {
            EXPECT_EQ(address.of(QStringLiteral("index.html")), QString());
        }
        const auto problem = SiteAddress::problemWith(c.typed);
        if (!c.problem) {
            EXPECT_FALSE(problem.has_value()) << problem.value_or(QString()).toStdString();
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_TRUE(problem->contains(QString::fromUtf8(c.problem))) << problem->toStdString();
        EXPECT_EQ(problem->contains(QStringLiteral("no sitemap.xml")), !c.usable) << problem->toStdString();
    }
}

// A title joins what it has: an empty or blank subtitle leaves no dangling dash.
TEST(SiteText, PageTitlesJoinOnlyThePartsThatAreThere) {
    EXPECT_EQ(SiteText::pageTitle({QStringLiteral("Site 1"), QStringLiteral("Deep work")}), QStringLiteral("Site 1 \u2014 Deep work"));
    EXPECT_EQ(SiteText::pageTitle({QStringLiteral("Site 1"), QString()}), QStringLiteral("Site 1"));
    EXPECT_EQ(SiteText::pageTitle({QStringLiteral("Site 1"), QStringLiteral("  ")}), QStringLiteral("Site 1"));
    EXPECT_EQ(SiteText::pageTitle({QString(), QStringLiteral("Blog")}), QStringLiteral("Blog"));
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
