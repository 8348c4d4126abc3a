// The generated files as other tools read them: structured data as JSON, the
// sitemap against its schema, the pages in a browser.
#include "SiteFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// A site with every page kind and hostile text in the places JSON and XML care about.
void fillRichSite(SiteBuilder &builder) {
    // The name carries a quote, an ampersand, a closing script tag and a comment opener at once.
    // EveryStructuredDataBlockIsJSON compares the decoded name with this same text, so change both
    // together.
    auto d = SiteFixture::draft(QStringLiteral("Q&A \"Timer\" </script><!--<script>"));
    // A backslash, quotes, U+2028 and a character outside the 16-bit range each need care when the
    // text is written as JSON.
    d.appDescription = QStringLiteral("Line one\\ with \"quotes\" and </script> and \u2028 and \U0001F600");
    builder.primaryDraft = d;
    builder.primaryDraftLocales = {SiteFixture::locale(QStringLiteral("de-DE"), QStringLiteral("Zeit & Raum")),
                                   SiteFixture::locale(QStringLiteral("ja"), QStringLiteral("タイマー"))};
    // The path holds a raw ampersand on purpose: the sitemap has to write it as &amp; while
    // robots.txt, being plain text, keeps it as typed.
    builder.project.websiteURL = QStringLiteral("https://timer.example/a&b/");
    builder.project.appStoreURL = QStringLiteral("https://apps.example/app?id=1&x=2");
    builder.project.companyName = QStringLiteral("Ulm </script>");
    builder.project.includeBlog = true;
    builder.project.includeDocs = true;
    auto post = BlogPost::create(QStringLiteral("Hello </script> World"));
    post.body = QStringLiteral("Body");
    post.setHeroImage(SiteFixture::image({40, 30}));
    auto doc = DocPage::create(QStringLiteral("Setup & Go"));
    doc.section = QStringLiteral("Start");
    doc.body = QStringLiteral("Steps");
    builder.blogPosts = {post};
    builder.docPages = {doc};
    // A single five-star review makes the average exactly 5.0, which the structured data test
    // reads back.
    CustomerReview review;
    review.rating = 5;
    review.body = QStringLiteral("Loved it");
    builder.reviews = {review};
}

// The names are relative to root, so callers put root and a slash in front before opening one.
QStringList htmlFiles(const QString &root) {
    QStringList files;
    for (const auto &name : SiteFixture::filesBelow(root))
        if (name.endsWith(QStringLiteral(".html"))) files.append(name);
    return files;
}

// The first character a web page or an XML file may not hold (a control
// character other than tab and line breaks, a noncharacter), or -1.
char32_t forbiddenIn(const QString &text) {
    // Going through whole code points keeps a character such as U+1F600 from being taken for the
    // two surrogates that store it in UTF-16.
    for (const char32_t c : text.toUcs4()) {
        // Covers 0x00 to 0x1F without tab, line feed and carriage return, and 0x7F to 0x9F. So
        // 0x09 passes, 0x0B and 0x85 are reported, and 0xA0 passes again.
        const bool control = (c < 0x20 && c != U'\t' && c != U'\n' && c != U'\r') || (c >= 0x7F && c < 0xA0);
        if (control || (c >= 0xD800 && c < 0xE000) || c == 0xFFFE || c == 0xFFFF) return c;
    }
    // As a char32_t this is 0xFFFFFFFF, far above the last code point 0x10FFFF. It can't be
    // mistaken for a character that was found, not even for NUL, which is 0.
    return char32_t(-1);
}

// What a finished program left behind. The exit code is -1 when there is no real one to report.
struct Ran {
    int exitCode = -1;
    QString output;
};
// Blocks until the program ends or the time is up. A crash and a timeout both give -1, so a caller
// that wants success has to compare with 0.
Ran run(const QString &program, const QStringList &arguments, int timeoutMs = 120000) {
    QProcess process;
    // xmllint writes its complaints to the error channel. Merging the two lets a failed
    // expectation print them from the one output string.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits once more so the killed process is gone before the QProcess is destroyed, which
        // must not happen while it still runs.
        process.waitForFinished();
        return {-1, QStringLiteral("timed out")};
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1
    // here.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}


// What a page or the sitemap says in one kind of place, as written (escaped).
QStringList captured(const QString &text, const QString &pattern) {
    // The pattern needs its wanted part in the first capturing group; further groups have to be
    // written as (?:…). Matches come back in text order with repeats kept, and no match gives an
    // empty list.
    const QRegularExpression expression(pattern);
    QStringList found;
    for (auto it = expression.globalMatch(text); it.hasNext();) found.append(it.next().captured(1));
    return found;
}

QString unescaped(QString text) {
    // The ampersand comes last. Done first, the written text "&amp;lt;" would turn into "&lt;" and
    // then into "<", although it stands for the four characters "&lt;".
    return text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// A complete web address with nothing after its path.
bool isCompleteAddress(const QString &address) {
    // Strict mode makes a raw space or a similar slip invalid, where the tolerant mode would
    // quietly correct it and hide it from the test.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty() && !url.hasQuery()
        && !url.hasFragment();
}
}

// Builds the same content twice, first as a single app and then as a portfolio in a folder of its
// own, and parses each structured data block of both. The separate folder matters because the end
// of the test goes back to the first build.
TEST_F(SiteFixture, EveryStructuredDataBlockIsJSON) {
    fillRichSite(builder);
    built();
    builder.project.isPortfolio = true;
    PortfolioMember member;
    member.project = SiteProject::create(QStringLiteral("Member </script>"));
    builder.portfolioMembers = {member};
    const auto portfolio = temp.path(QStringLiteral("portfolio"));
    ASSERT_TRUE(std::holds_alternative<QUrl>(build(false, portfolio)));

    // The lazy match ends at the first closing script tag, as a browser does. If user text put
    // such a tag into the block unescaped, the captured JSON would be cut off there and fail to
    // parse. The option lets a block run over several lines.
    static const QRegularExpression block(QStringLiteral("<script type=\"application/ld\\+json\">(.*?)</script>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // Collected over both builds, so a type only one of them writes still counts, and repeats
    // count once.
    QSet<QString> types;
    for (const auto &root : {site(), portfolio}) {
        for (const auto &name : htmlFiles(root)) {
            QFile file(root + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const auto page = QString::fromUtf8(file.readAll());
            auto it = block.globalMatch(page);
            while (it.hasNext()) {
                const auto json = it.next().captured(1);
                // Inside a script, a comment opener followed by a script tag makes HTML parsers
                // skip the next closing tag, so the rest of the page would be swallowed. Valid
                // JSON alone doesn't rule that out.
                EXPECT_FALSE(json.contains(QStringLiteral("<!--"))) << name.toStdString();
                QJsonParseError error;
                const auto document = QJsonDocument::fromJson(json.toUtf8(), &error);
                // Stops the test here, since the lines below would only read an empty document.
                ASSERT_EQ(error.error, QJsonParseError::NoError) << name.toStdString() << ": " << error.errorString().toStdString();
                ASSERT_TRUE(document.isObject()) << name.toStdString();
                EXPECT_EQ(document.object().value(QStringLiteral("@context")).toString(), QStringLiteral("https://schema.org"));
                // A block without a type adds an empty string, which makes the comparison after
                // the loops fail.
                types.insert(document.object().value(QStringLiteral("@type")).toString());
            }
        }
    }
    // Equality works both ways: a kind that vanished fails, and so does a new one, which then has
    // to be added to this set.
    EXPECT_EQ(types, (QSet<QString>{QStringLiteral("SoftwareApplication"), QStringLiteral("Blog"), QStringLiteral("BlogPosting"),
                                    QStringLiteral("TechArticle"), QStringLiteral("ItemList")}));
    // The text survives the trip: what the page carries decodes to what the user typed.
    const auto root = read(QStringLiteral("index.html"));
    // Takes the first block of the home page from the single-app build, which the portfolio build
    // left alone.
    const auto json = block.match(root).captured(1);
    const auto app = QJsonDocument::fromJson(json.toUtf8()).object();
    EXPECT_EQ(app.value(QStringLiteral("name")).toString(), QStringLiteral("Q&A \"Timer\" </script><!--<script>"));
    EXPECT_EQ(app.value(QStringLiteral("aggregateRating")).toObject().value(QStringLiteral("ratingValue")).toDouble(), 5.0);
}

// Runs three builds into the same folder: the rich site, a portfolio and a site without an
// address. The later checks that something is absent therefore also show that nothing stays behind
// from the build before.
TEST_F(SiteFixture, TheSitemapMeetsItsSchema) {
    const auto xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // A missing validator fails the test instead of skipping it, so the schema check can't drop
    // out unnoticed.
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is missing: scripts/install-deps.sh installs libxml2-utils";
    // The macro has to be a string literal, as it is joined with the file name at compile time.
    const auto schema = QStringLiteral(TOLVAREN_SITE_TEST_DATA "/sitemap.xsd");
    fillRichSite(builder);
    built();
    const auto sitemap = read(QStringLiteral("sitemap.xml"));
    // The typed ampersand is escaped for XML here, and the page of the Japanese listing sits in a
    // folder named after its locale.
    EXPECT_TRUE(sitemap.contains(QStringLiteral("<loc>https://timer.example/a&amp;b/ja/index.html</loc>")));
    // The day is written out, so this holds only while the build doesn't take the date from the
    // running clock.
    EXPECT_TRUE(sitemap.contains(QStringLiteral("<lastmod>2026-03-01</lastmod>")));
    // The address is unescaped here and the text ends without a line break, unlike the short file
    // at the end of the test, which has one.
    EXPECT_EQ(read(QStringLiteral("robots.txt")), QStringLiteral("User-agent: *\nAllow: /\n\nSitemap: https://timer.example/a&b/sitemap.xml"));
    // With --noout the document isn't echoed, so the output shown on failure is just the
    // validator's messages.
    auto result = run(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, site() + QStringLiteral("/sitemap.xml")});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();

    // The schema itself refuses what a broken writer would make.
    writeFile(temp.path(QStringLiteral("bad.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
              "  <url>\n    <lastmod>2026-13-40</lastmod>\n  </url>\n</urlset>");
    // The entry has no loc and names day 40 of month 13. Its refusal shows that a zero exit code
    // above really means the schema was applied.
    result = run(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, temp.path(QStringLiteral("bad.xml"))});
    EXPECT_NE(result.exitCode, 0);

    // A portfolio lists its member homes and no single-app pages.
    builder.project.isPortfolio = true;
    PortfolioMember member;
    member.project = SiteProject::create(QStringLiteral("One"));
    // The member's name "One" becomes the folder apps/one, which the sitemap lists with a closing
    // slash.
    builder.portfolioMembers = {member};
    built();
    EXPECT_TRUE(read(QStringLiteral("sitemap.xml")).contains(QStringLiteral("<loc>https://timer.example/a&amp;b/apps/one/</loc>")));
    EXPECT_FALSE(read(QStringLiteral("sitemap.xml")).contains(QStringLiteral("privacy.html")));
    result = run(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, site() + QStringLiteral("/sitemap.xml")});
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();

    // Without an address (spaces count as none) only the allow-all robots file.
    builder.project.websiteURL = QStringLiteral("   ");
    built();
    // Both builds before this one wrote a sitemap into this folder, so the build has to leave none
    // of it.
    EXPECT_FALSE(exists(QStringLiteral("sitemap.xml")));
    EXPECT_EQ(read(QStringLiteral("robots.txt")), QStringLiteral("User-agent: *\nAllow: /\n"));
}

// Every page of a build carries one canonical link, and the sitemap lists
// every page under exactly that address: the site's own home as its folder
// ("…/app/"), a portfolio member's home as the member's folder.
TEST_F(SiteFixture, EveryPageIsListedUnderTheAddressItsCanonicalLinkNames) {
    fillRichSite(builder);
    // Typed without the closing slash, while base below has it: the build must add the slash
    // before it appends page names.
    builder.project.websiteURL = QStringLiteral("https://timer.example/app");
    // The accent stays in the file name but is percent-encoded in addresses, so this post tests
    // the way from one to the other.
    auto cafe = BlogPost::create(QStringLiteral("Caf\u00e9 opens"));
    cafe.body = QStringLiteral("Body");
    builder.blogPosts.append(cafe);
    builder.docPages.append(DocPage::create(QStringLiteral("\u00dcberblick")));
    const QString base = QStringLiteral("https://timer.example/app/");

    // The pages the sitemap of the folder lists, each checked against its own canonical link.
    const auto listedPages = [&](const QString &root) {
        QFile file(root + QStringLiteral("/sitemap.xml"));
        // An ASSERT can't be used in here: it returns without a value, and this lambda returns the
        // set.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QSet<QString> pages;
        // The addresses stay escaped as written, because they are compared below with the equally
        // escaped link in the page.
        for (const auto &loc : captured(QString::fromUtf8(file.readAll()), QStringLiteral("<loc>([^<]*)</loc>"))) {
            const auto address = unescaped(loc);
            EXPECT_TRUE(address.startsWith(base)) << address.toStdString();
            // Cuts off the base and decodes the rest, so "blog/caf%C3%A9-opens.html" becomes the
            // name of the file on disk.
            auto path = QUrl::fromPercentEncoding(address.mid(base.size()).toUtf8());
            // An address that names a folder is served by its index page: the bare base leaves an
            // empty path and gives index.html, and "apps/one/" gives apps/one/index.html.
            if (path.isEmpty() || path.endsWith(u'/')) path += QStringLiteral("index.html");
            QFile page(root + u'/' + path);
            EXPECT_TRUE(page.open(QIODevice::ReadOnly)) << path.toStdString();
            const auto canonical = captured(QString::fromUtf8(page.readAll()), QStringLiteral("<link rel=\"canonical\" href=\"([^\"]*)\">"));
            // Comparing with a list of one fails for a page without the link, with two of them or
            // with another address.
            EXPECT_EQ(canonical, QStringList{loc}) << path.toStdString();
            pages.insert(path);
        }
        return pages;
    };

    built();
    const auto pages = listedPages(site());
    EXPECT_TRUE(pages.contains(QStringLiteral("blog/caf\u00e9-opens.html")) && pages.contains(QStringLiteral("docs/\u00fcberblick.html")));
    EXPECT_TRUE(pages.contains(QStringLiteral("privacy.html")) && pages.contains(QStringLiteral("changelog.html")));
    // Every page the build wrote is listed, the secondary ones included.
    const auto written = htmlFiles(site());
    // Fails for a page the sitemap leaves out as well as for an entry too many.
    EXPECT_EQ(pages, QSet<QString>(written.begin(), written.end()));
    // The home page is named by its folder alone, whereas the blog's index in the next check keeps
    // its file name.
    EXPECT_TRUE(read(QStringLiteral("index.html")).contains(QStringLiteral("<link rel=\"canonical\" href=\"https://timer.example/app/\">")));
    EXPECT_TRUE(read(QStringLiteral("blog/index.html")).contains(QStringLiteral("<link rel=\"canonical\" href=\"https://timer.example/app/blog/index.html\">")));

    // A portfolio lists its home, its blog and documentation and each member's home, all as their pages name themselves.
    builder.project.isPortfolio = true;
    PortfolioMember member;
    member.project = SiteProject::create(QStringLiteral("One"));
    member.project.websiteURL = QStringLiteral("https://one.example/");   // the member's pages live in the portfolio here
    builder.portfolioMembers = {member};
    // A fresh folder keeps the pages of the single-app build out of the portfolio's check.
    const auto portfolio = temp.path(QStringLiteral("portfolio"));
    ASSERT_TRUE(std::holds_alternative<QUrl>(build(false, portfolio)));
    const auto portfolioPages = listedPages(portfolio);
    EXPECT_TRUE(portfolioPages.contains(QStringLiteral("apps/one/index.html")));
    EXPECT_TRUE(portfolioPages.contains(QStringLiteral("index.html")) && portfolioPages.contains(QStringLiteral("docs/index.html")));
}

// The address is written only as complete, percent-encoded addresses with
// nothing of a typed query or fragment in page paths; an address that can't
// name pages makes a site as without one.
TEST_F(SiteFixture, TheSiteAddressIsWrittenOnlyAsCompleteAddresses) {
    const auto xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is missing: scripts/install-deps.sh installs libxml2-utils";
    builder.primaryDraft = draft();
    builder.primaryDraftLocales = {locale(QStringLiteral("de-DE"))};
    // With an icon the pages have an og:image, whose address is checked in both kinds of case
    // below.
    auto icon = IconProject::create(QStringLiteral("Icon"));
    icon.setMasterImage(image({32, 32}));
    builder.icon = icon;
    builder.project.includeBlog = true;
    // One address as the user might type it and the base that the build's addresses must start
    // with.
    struct Case {
        QString typed;
        QString base;   // empty: the address names no pages
    };
    // Refused are a space in the host, a missing scheme, an empty host, port 0, an underscore in
    // the host and the impossible number 999.1.1.1. In "x#1?y=" all from the # on is fragment, so
    // the base is ".../x/". In the last one "[x]/.." cancels itself out and index.html is dropped,
    // which leaves ".../app/".
    const Case cases[] = {
        {QStringLiteral("https://exa mple.com/"), QString()},
        {QStringLiteral("example.com/app"), QString()},
        {QStringLiteral("https:///app"), QString()},
        {QStringLiteral("https://example.com/x#1?y="), QStringLiteral("https://example.com/x/")},
        {QStringLiteral("https://example.com/x?y=1"), QStringLiteral("https://example.com/x/")},
        {QStringLiteral("https://example.com/my app/"), QStringLiteral("https://example.com/my%20app/")},
        {QStringLiteral("https://example.com:0/"), QString()},
        {QStringLiteral("https://ex_ample.com/"), QString()},
        {QStringLiteral("https://999.1.1.1/"), QString()},
        {QStringLiteral("https://example.com/[x]/../app/index.html"), QStringLiteral("https://example.com/app/")},
    };
    for (const auto &c : cases) {
        // Names the typed address in a failure, as the cases share the same lines of code.
        SCOPED_TRACE(c.typed.toStdString());
        builder.project.websiteURL = c.typed;
        built();
        const auto root = read(QStringLiteral("index.html"));
        if (c.base.isEmpty()) {
            // The order of the cases makes this count: the one with port 0 follows one that wrote
            // a sitemap into this folder.
            EXPECT_FALSE(exists(QStringLiteral("sitemap.xml")));
            EXPECT_EQ(read(QStringLiteral("robots.txt")), QStringLiteral("User-agent: *\nAllow: /\n"));
            EXPECT_FALSE(root.contains(QStringLiteral("rel=\"canonical\"")) || root.contains(QStringLiteral("rel=\"alternate\"")));
            // Without a base the image is still named, but relative to the page.
            EXPECT_TRUE(root.contains(QStringLiteral("<meta property=\"og:image\" content=\"assets/icon.png\">")));
            EXPECT_FALSE(root.contains(QStringLiteral("\"url\":")));
            // What follows needs a base and a sitemap, which this case has neither of.
            continue;
        }
        EXPECT_EQ(read(QStringLiteral("robots.txt")), QStringLiteral("User-agent: *\nAllow: /\n\nSitemap: ") + c.base + QStringLiteral("sitemap.xml"));
        const auto result = run(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                          QStringLiteral(TOLVAREN_SITE_TEST_DATA "/sitemap.xsd"), site() + QStringLiteral("/sitemap.xml")});
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        const auto locs = captured(read(QStringLiteral("sitemap.xml")), QStringLiteral("<loc>([^<]*)</loc>"));
        // No posts are set, so the blog adds just its index page to the count.
        EXPECT_EQ(locs.size(), 5);   // home, de-DE, privacy, What's New, blog
        // Every absolute address a crawler reads: the sitemap's, the canonical and alternate links, og:image.
        QStringList addresses = locs;
        for (const auto &name : htmlFiles(site())) {
            const auto page = read(name);
            // The group for the two link kinds doesn't capture, so the address stays in group one.
            // The part before href lets an hreflang stand between.
            addresses += captured(page, QStringLiteral("<link rel=\"(?:canonical|alternate)\"[^>]* href=\"([^\"]*)\">"));
            addresses += captured(page, QStringLiteral("<meta property=\"og:image\" content=\"([^\"]*)\">"));
        }
        for (const auto &address : addresses) {
            EXPECT_TRUE(address.startsWith(c.base)) << address.toStdString();
            // Unescaped first, since an address in markup may hold &amp; where the real one has an
            // ampersand.
            EXPECT_TRUE(isCompleteAddress(unescaped(address))) << address.toStdString();
        }
    }
}

// Plants control characters in names, texts, keywords, the analytics code and the address, then
// searches the files of each build for them. The address itself is either mended or refused,
// depending on where they stand.
TEST_F(SiteFixture, ControlCharactersNeverReachTheCrawlerFilesOrThePages) {
    const auto xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is missing: scripts/install-deps.sh installs libxml2-utils";
    QString everyControl;   // NUL to U+001F, DEL, U+0080 to U+009F, the Unicode line breaks, a noncharacter, a lone surrogate
    for (char16_t c = 0; c < 0x20; ++c) everyControl += QChar(c);
    for (char16_t c = 0x7F; c < 0xA0; ++c) everyControl += QChar(c);
    // These come last, so a text ending in this string ends in a noncharacter and half a surrogate
    // pair.
    everyControl += QChar(0x2028) + QString(QChar(0x2029)) + QChar(0xFFFE) + QChar(0xD800);
    // Pairs a typed address with what should be left of it. In the second case the blanks around
    // it and the line break inside go, which turns "a\r\nb" into "ab".
    const struct {
        QString address;
        QString kept;
    } cases[] = {
        {QStringLiteral("https://fish.example/\n"), QStringLiteral("https://fish.example/")},
        {QStringLiteral("\t https://fish.example/a\r\nb/ \n"), QStringLiteral("https://fish.example/ab/")},
        {QStringLiteral("https://fish.example/x/") + everyControl, QStringLiteral("https://fish.example/x/")},
        // Inside the path they refuse the address (kept: none): no sitemap, no canonical links.
        {QStringLiteral("https://fish.example/") + everyControl + QStringLiteral("x/"), QString()},
    };
    // The characters sit between two words, so the heading checked at the end shows exactly which
    // of them the build keeps.
    auto d = draft(QStringLiteral("Fish") + everyControl + QStringLiteral("Chips"));
    d.appDescription = everyControl + QStringLiteral("Line\n\nNext") + everyControl;
    // Keywords made up of nothing but these characters, with no readable text left beside them.
    d.keywords = everyControl;
    builder.primaryDraft = d;
    builder.primaryDraftLocales = {locale(QStringLiteral("de-DE"), QStringLiteral("Fisch") + QChar(0))};
    builder.project.companyName = QStringLiteral("Ulm") + QChar(0);
    // The analytics code goes into the page unescaped, so this NUL has to be removed on a path of
    // its own.
    builder.project.analyticsEmbed = QStringLiteral("<script>") + QChar(0) + QStringLiteral("</script>");
    for (const auto &c : cases) {
        // Uses the expected address for the trace, since the typed one would put control
        // characters into the test log.
        SCOPED_TRACE(c.kept.toStdString());
        builder.project.websiteURL = c.address;
        built();
        if (c.kept.isEmpty()) {
            EXPECT_FALSE(QFile::exists(site() + QStringLiteral("/sitemap.xml")));
            EXPECT_EQ(read(QStringLiteral("robots.txt")), QStringLiteral("User-agent: *\nAllow: /\n"));
            EXPECT_FALSE(read(QStringLiteral("index.html")).contains(QStringLiteral("rel=\"canonical\"")));
        } else {
            const auto result = run(xmllint, {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                              QStringLiteral(TOLVAREN_SITE_TEST_DATA "/sitemap.xsd"), site() + QStringLiteral("/sitemap.xml")});
            EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
            EXPECT_TRUE(read(QStringLiteral("sitemap.xml")).contains(QStringLiteral("<loc>") + c.kept + QStringLiteral("de-DE/index.html</loc>")));
            EXPECT_EQ(read(QStringLiteral("robots.txt")),
                      QStringLiteral("User-agent: *\nAllow: /\n\nSitemap: ") + c.kept + QStringLiteral("sitemap.xml"));
            EXPECT_TRUE(read(QStringLiteral("index.html")).contains(QStringLiteral("<link rel=\"canonical\" href=\"") + c.kept + u'"'));
        }
        for (const auto &name : filesBelow(site())) {
            // PNG files are binary, so bytes in this range are normal there.
            if (!name.endsWith(QStringLiteral(".png"))) {
                EXPECT_EQ(forbiddenIn(read(name)), char32_t(-1)) << name.toStdString();
            }
        }
    }
    // Tab, line breaks and the Unicode line separators are text a page may hold.
    EXPECT_TRUE(read(QStringLiteral("index.html")).contains(QStringLiteral("<h1>Fish\t\n\r\u2028\u2029Chips</h1>")));
}

// The landing page in each theme, as a browser draws it. Kept as
// landing-<theme>.png in TOLVAREN_SCREENSHOT_DIR when that is set.
TEST_F(SiteFixture, TheLandingPageDrawsInEveryTheme) {
    const auto chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    // A browser is optional here, unlike xmllint in the tests above, whose absence is a failure.
    if (chromium.isEmpty()) GTEST_SKIP() << "no chromium";
    auto d = draft(QStringLiteral("Focus Timer"));
    d.appDescription = QStringLiteral("Focus Timer keeps your deep work sessions on track.\n\n- Gentle timers\n- Weekly stats\n- Works offline");
    builder.primaryDraft = d;
    builder.primaryDraftLocales = {locale(QStringLiteral("de-DE"), QStringLiteral("Fokus"))};
    auto icon = IconProject::create(QStringLiteral("Icon"));
    // A colour gradient: red runs from 40 to 167 and green from 90 to 175, with blue fixed at 220.
    QImage art(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) art.setPixel(x, y, qRgb(40 + x / 2, 90 + y / 3, 220));
    icon.setMasterImage(art);
    builder.icon = icon;
    auto shot = ScreenshotProject::create(QStringLiteral("Shot"));
    shot.screenshotData = ImageCoding::encodePng(image({400, 860}, QColor(250, 250, 250))).value_or(QByteArray());
    builder.screenshots = {shot};
    builder.promos = {PromoGraphicProject::create(QStringLiteral("Hero"))};
    builder.project.secondaryCTAText = QStringLiteral("Read the docs");
    builder.project.secondaryCTAURL = QStringLiteral("docs/index.html");
    builder.project.includeReviews = true;
    CustomerReview review;
    review.rating = 5;
    review.title = QStringLiteral("Finally focused");
    review.body = QStringLiteral("The gentlest timer I have used.");
    review.reviewerNickname = QStringLiteral("ana");
    review.territory = QStringLiteral("DEU");
    builder.reviews = {review};

    auto folder = qEnvironmentVariable("TOLVAREN_SCREENSHOT_DIR");
    // Without the variable the pictures go into the temporary folder.
    if (folder.isEmpty()) folder = temp.path(QStringLiteral("shots"));
    QDir().mkpath(folder);
    QMap<QString, QRgb> backgrounds;
    for (const auto theme : allCases<SiteTheme>()) {
        builder.project.setTheme(theme);
        built();
        // Takes the theme's name from the page itself, the text between "theme-" and the next
        // quote, so file names and the lookups below use the name the page carries.
        const auto token = read(QStringLiteral("index.html")).section(QStringLiteral("<body class=\"theme-"), 1).section(u'"', 0, 0);
        const auto png = QDir(folder).filePath(QStringLiteral("landing-%1.png").arg(token));
        // In a folder kept between runs an old picture would pass the size check even if the
        // browser wrote none.
        QFile::remove(png);
        // The profile lies in the temporary folder, so the run doesn't touch the user's own. The
        // window size sets the size of the picture, and hidden scrollbars keep them out of it.
        const auto result = run(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                                           QStringLiteral("--hide-scrollbars"), QStringLiteral("--user-data-dir=") + temp.path(QStringLiteral("profile")),
                                           QStringLiteral("--window-size=1280,1800"), QStringLiteral("--screenshot=") + png,
                                           QUrl::fromLocalFile(site() + QStringLiteral("/index.html")).toString()});
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        const QImage shotImage(png);
        // A missing or unreadable file loads as an image of size 0 by 0, so this catches that too.
        // It also makes sure the pixel read next lies inside the picture.
        ASSERT_EQ(shotImage.size(), QSize(1280, 1800)) << token.toStdString();
        backgrounds.insert(token, shotImage.pixel(4, 1790));   // the page's own background, below the footer
    }
    // Each theme paints its own page colour; the dark one is dark.
    EXPECT_EQ(QSet<QRgb>(backgrounds.begin(), backgrounds.end()).size(), 4);
    // qGray weighs red, green and blue into one brightness from 0 to 255, so a tinted dark
    // background passes as well.
    EXPECT_LT(qGray(backgrounds.value(QStringLiteral("dark"))), 40);
    EXPECT_EQ(backgrounds.value(QStringLiteral("minimal")), qRgb(255, 255, 255));
    EXPECT_EQ(backgrounds.value(QStringLiteral("apple")), qRgb(0xf5, 0xf5, 0xf7));
}
