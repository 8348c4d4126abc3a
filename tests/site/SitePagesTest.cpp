// What each kind of page says, seen through a real build.
#include "SiteFixture.h"

#include "store/AppStoreLocale.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {
// The page less its structured data, whose texts are JSON, not markup.
QString markupOf(QString page) {
    // The lazy match removes each block on its own; a greedy one would also take the markup
    // between two blocks. Tests that look for forbidden tags need this, as the JSON may rightly
    // hold text such as "<script>alert".
    static const QRegularExpression data(QStringLiteral("<script type=\"application/ld\\+json\">.*?</script>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    return page.remove(data);
}

// The day goes into the body, the nickname and the date, so a test can tell reviews apart and
// knows their age: review(5, 4) is five stars from "nick4" on 4 January. It must be a valid day of
// January.
CustomerReview review(qint64 rating, int day, const QString &title = QStringLiteral("Great")) {
    CustomerReview r;
    r.rating = rating;
    r.title = title;
    r.body = QStringLiteral("Body %1").arg(day);
    r.reviewerNickname = QStringLiteral("nick%1").arg(day);
    r.territory = QStringLiteral("USA");
    // Noon in UTC keeps the date the same whatever time zone the test runs in.
    r.createdDate = QDateTime(QDate(2026, 1, day), QTime(12, 0), QTimeZone::utc());
    return r;
}
}

// Checks exact pieces of the page in the main language and of its German sister page, built from
// one set of texts. Since whole tags are compared, a change to the spacing or the order of
// attributes in the generator shows up here too.
TEST_F(SiteFixture, TheLandingPageCarriesHeadHeroLocalesAndFooter) {
    auto d = draft(QStringLiteral("Fish & Chips"));
    d.locale = QStringLiteral("en-US");
    // Longer than the description tag holds: of these 200 characters the first 160 are expected
    // there.
    d.appDescription = QString(200, u'x');
    builder.primaryDraft = d;
    builder.primaryDraftLocales = {locale(QStringLiteral("de-DE"), QStringLiteral("Fisch"))};
    builder.project.websiteURL = QStringLiteral("https://fish.example/");
    builder.project.appStoreURL = QStringLiteral("https://apps.example/id1");
    builder.project.companyName = QStringLiteral("Ulm & Co");
    builder.project.supportEmail = QStringLiteral("help@fish.example");
    // An unknown theme name falls back to the apple theme, which the body class shows below.
    builder.project.themeRaw = QStringLiteral("No such theme");
    // The blank lines and spaces around the snippet are there to be trimmed.
    builder.project.analyticsEmbed = QStringLiteral("\n\n  <script src=\"https://stats.example/s.js\"></script>\n \n");
    built();

    const auto root = read(QStringLiteral("index.html"));
    // The language comes from the locale of the draft.
    EXPECT_TRUE(root.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"en-US\">\n<head>\n<meta charset=\"UTF-8\">")));
    EXPECT_TRUE(root.contains(QStringLiteral("<title>Fish &amp; Chips — Deep work, gently</title>")));
    EXPECT_TRUE(root.contains(QStringLiteral("<meta name=\"description\" content=\"") + QString(160, u'x') + QStringLiteral("\">")));
    EXPECT_TRUE(root.contains(QStringLiteral("<meta property=\"og:site_name\" content=\"Ulm &amp; Co\">")));
    EXPECT_TRUE(root.contains(QStringLiteral("<link rel=\"canonical\" href=\"https://fish.example/\">")));
    EXPECT_TRUE(root.contains(QStringLiteral("</style>\n</head>\n<body class=\"theme-apple\">")));
    // The language menu marks the current page, and its links are relative so they work without a
    // site address.
    EXPECT_TRUE(root.contains(QStringLiteral("<option value=\"index.html\" selected>en-US</option><option value=\"de-DE/index.html\">de-DE</option>")));
    EXPECT_TRUE(root.contains(QStringLiteral("<a class=\"cta\" href=\"https://apps.example/id1\">Download on the App Store</a>")));
    // Each of the three links depends on the content: What's New needs release notes, and Support
    // needs the address set above.
    EXPECT_TRUE(root.contains(QStringLiteral("<nav class=\"footer-nav\"><a href=\"privacy.html\">Privacy</a> · <a href=\"changelog.html\">What's New</a> · <a href=\"mailto:help@fish.example\">Support</a></nav>")));
    EXPECT_TRUE(root.contains(QStringLiteral("<p class=\"copyright\">© 2026 Ulm &amp; Co. Made with Tolvaren.</p>")));
    // The analytics snippet is the one raw value: trimmed, framed by line breaks, before the end.
    EXPECT_TRUE(root.endsWith(QStringLiteral("</footer>\n\n<script src=\"https://stats.example/s.js\"></script>\n\n</body>\n</html>")));

    const auto german = read(QStringLiteral("de-DE/index.html"));
    // This page lies one folder down, so each link first goes up, even the one to the page itself.
    EXPECT_TRUE(german.contains(QStringLiteral("<option value=\"../index.html\">en-US</option><option value=\"../de-DE/index.html\" selected>de-DE</option>")));
    EXPECT_TRUE(german.contains(QStringLiteral("<h1>Fisch</h1>")));
    // Its listing has no subtitle: the title is the name alone.
    EXPECT_TRUE(german.contains(QStringLiteral("<title>Fisch</title>")));
    EXPECT_TRUE(german.contains(QStringLiteral("<meta property=\"og:title\" content=\"Fisch\">")));
    // The German listing has no release notes: no What's New link there.
    EXPECT_TRUE(german.contains(QStringLiteral("<nav class=\"footer-nav\"><a href=\"../privacy.html\">Privacy</a> · <a href=\"mailto:help@fish.example\">Support</a></nav>")));
}

// Builds with all languages, then with repeated ones, then without a site address. For each page
// it checks the links that tell search engines which address is its own and which pages are
// translations.
TEST_F(SiteFixture, EveryLanguagePageIsItsOwnCanonicalAndNamesTheOthers) {
    // The primary locale and all 38 others: one page each.
    builder.primaryDraft = draft();
    // The main draft already stands for en-US, whose page is the home page, so it is left out
    // here.
    for (const auto code : allCases<AppStoreLocale>())
        if (rawValue(code) != u"en-US") builder.primaryDraftLocales.append(locale(rawValue(code)));
    auto icon = IconProject::create(QStringLiteral("Icon"));
    icon.setMasterImage(image({64, 64}));
    builder.icon = icon;
    builder.project.websiteURL = QStringLiteral("https://fish.example/");
    built();

    // Where the page of a language lies in the built folder; addressOf below gives the address it
    // is published under. They differ for en-US, whose file is index.html but whose address is the
    // bare folder.
    const auto pageOf = [](const QString &code) { return code == u"en-US" ? QStringLiteral("index.html") : code + QStringLiteral("/index.html"); };
    const auto addressOf = [](const QString &code) {
        return code == u"en-US" ? QStringLiteral("https://fish.example/") : QStringLiteral("https://fish.example/") + code + QStringLiteral("/index.html");
    };
    // The expected links as one text, so their order counts too: the languages as allCases lists
    // them, then x-default, which points to the main page.
    QString alternates;
    for (const auto code : allCases<AppStoreLocale>())
        alternates += QStringLiteral("\n<link rel=\"alternate\" hreflang=\"%1\" href=\"%2\">").arg(rawValue(code), addressOf(rawValue(code)));
    alternates += QStringLiteral("\n<link rel=\"alternate\" hreflang=\"x-default\" href=\"https://fish.example/\">");
    // Open Graph wants an underscore and a region, so a store code such as "de-DE" or "ja" left as
    // it is wouldn't match.
    static const QRegularExpression openGraphForm(QStringLiteral("<meta property=\"og:locale\" content=\"([a-z]{2,3}_[A-Z]{2})\">"));
    static const QRegularExpression offers(QStringLiteral("\"offers\"|\"price\""));
    for (const auto value : allCases<AppStoreLocale>()) {
        const auto code = rawValue(value);
        SCOPED_TRACE(code.toStdString());
        const auto page = read(pageOf(code));
        ASSERT_FALSE(page.isEmpty());
        // Joined into one search, which also requires the alternate links to follow the canonical
        // one directly.
        EXPECT_TRUE(page.contains(QStringLiteral("<link rel=\"canonical\" href=\"") + addressOf(code) + QStringLiteral("\">") + alternates));
        EXPECT_EQ(page.count(QStringLiteral("rel=\"canonical\"")), 1);
        EXPECT_TRUE(openGraphForm.match(page).hasMatch());
        // Absolute addresses of the site's files, never "…/../assets".
        EXPECT_TRUE(page.contains(QStringLiteral("<meta property=\"og:image\" content=\"https://fish.example/assets/icon.png\">")));
        // The JSON writes each slash as "\/", so the address has to be looked for in that form.
        EXPECT_TRUE(page.contains(QStringLiteral("\"image\": \"https:\\/\\/fish.example\\/assets\\/icon.png\"")));
        // A climbing path is looked for in both spellings, as markup and as JSON.
        EXPECT_FALSE(page.contains(QStringLiteral("fish.example/..")) || page.contains(QStringLiteral("fish.example\\/..")));
        // No price was found for the app: no made-up offer.
        EXPECT_FALSE(offers.match(page).hasMatch());
    }
    // For codes with a region the hyphen becomes an underscore. The others need a mapping: "ja"
    // gains a region, "zh-Hans" becomes zh_CN, and "no" changes its language part to nb.
    const struct {
        const char *code;
        const char *openGraph;
    } forms[] = {{"en-US", "en_US"}, {"pt-BR", "pt_BR"}, {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_TW"},
                 {"ja", "ja_JP"},    {"no", "nb_NO"},    {"ca", "ca_ES"},     {"ar-SA", "ar_SA"}};
    for (const auto &form : forms)
        EXPECT_EQ(openGraphForm.match(read(pageOf(QString::fromLatin1(form.code)))).captured(1), QLatin1String(form.openGraph)) << form.code;

    // A locale listed twice, or again beside the primary, names each language once.
    builder.primaryDraftLocales = {locale(QStringLiteral("de-DE")), locale(QStringLiteral("en-US")), locale(QStringLiteral("de-DE"), QStringLiteral("Again")),
                                   locale(QStringLiteral("fr-FR"))};
    built();
    // The placeholder stands for the page's own address; the links after it are the same on the
    // three pages.
    const QString once = QStringLiteral("<link rel=\"canonical\" href=\"%1\">\n"
                                        "<link rel=\"alternate\" hreflang=\"en-US\" href=\"https://fish.example/\">\n"
                                        "<link rel=\"alternate\" hreflang=\"de-DE\" href=\"https://fish.example/de-DE/index.html\">\n"
                                        "<link rel=\"alternate\" hreflang=\"fr-FR\" href=\"https://fish.example/fr-FR/index.html\">\n"
                                        "<link rel=\"alternate\" hreflang=\"x-default\" href=\"https://fish.example/\">\n");
    for (const char *code : {"en-US", "de-DE", "fr-FR"}) {
        const auto page = read(pageOf(QString::fromLatin1(code)));
        EXPECT_TRUE(page.contains(once.arg(addressOf(QString::fromLatin1(code))))) << code;
        // Three languages and x-default make four.
        EXPECT_EQ(page.count(QStringLiteral("rel=\"alternate\"")), 4) << code;
    }

    // Without a site address: no canonical or alternate links, and image links relative to their page.
    builder.project.websiteURL.clear();
    built();
    const auto german = read(QStringLiteral("de-DE/index.html"));
    EXPECT_FALSE(german.contains(QStringLiteral("rel=\"canonical\"")) || german.contains(QStringLiteral("rel=\"alternate\"")));
    // From inside the language folder the image is one level up; a path starting at "assets/"
    // would miss it there.
    EXPECT_TRUE(german.contains(QStringLiteral("<meta property=\"og:image\" content=\"../assets/icon.png\">")));
}

// An offer needs both a price and a currency. The test goes through the incomplete combinations
// first and then through complete ones, including texts that could break out of the script block.
TEST_F(SiteFixture, TheStructuredDataOffersTheAppAtItsStorePriceWhenOneIsKnown) {
    builder.primaryDraft = draft();
    builder.primaryDraftLocales = {locale(QStringLiteral("de-DE"))};
    // Returns the offer from the first structured data block of a page. If the key isn't there the
    // value is undefined, which is not the same as a JSON null.
    const auto offerOf = [&](const QString &relative) {
        static const QRegularExpression script(QStringLiteral("<script type=\"application/ld\\+json\">(.*?)</script>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        const auto data = QJsonDocument::fromJson(script.match(read(relative)).captured(1).toUtf8()).object();
        EXPECT_EQ(data.value(QStringLiteral("@type")), QStringLiteral("SoftwareApplication")) << relative.toStdString();
        return data.value(QStringLiteral("offers"));
    };
    // Neither value, a price alone and a currency alone.
    const struct {
        std::optional<QString> price;
        std::optional<QString> currency;
    } unknown[] = {{{}, {}}, {QStringLiteral("2.99"), {}}, {{}, QStringLiteral("USD")}};
    for (const auto &partial : unknown) {
        builder.project.appStorePrice = partial.price;
        builder.project.appStoreCurrency = partial.currency;
        built();
        EXPECT_TRUE(offerOf(QStringLiteral("index.html")).isUndefined());
    }
    // A price of "0" is known and must give an offer rather than count as missing. The long one
    // has to stay text and not turn into 1e+09, and the last pair would close the script tag if it
    // were written as it is.
    for (const auto &[price, currency] : {std::pair{"0", "USD"}, {"1000000000", "IDR"}, {"</script><b>", "\"EUR"}}) {
        builder.project.appStorePrice = QString::fromUtf8(price);
        builder.project.appStoreCurrency = QString::fromUtf8(currency);
        built();
        const QJsonObject expected{{QStringLiteral("@type"), QStringLiteral("Offer")},
                                   {QStringLiteral("price"), QString::fromUtf8(price)},
                                   {QStringLiteral("priceCurrency"), QString::fromUtf8(currency)}};
        // Compares the whole object, so a further key in the offer fails as well.
        EXPECT_EQ(offerOf(QStringLiteral("index.html")), expected) << price;
        EXPECT_EQ(offerOf(QStringLiteral("de-DE/index.html")), expected) << price;
        // If the closing tag in the price were written raw, markupOf would cut the block there and
        // the "<b>" behind it would remain in the markup.
        EXPECT_FALSE(markupOf(read(QStringLiteral("index.html"))).contains(QStringLiteral("<b>")));
    }
}

// The best rating comes first and the newer one wins a tie, so of the five reviews those of days
// 4, 2 and 5 are shown, in that order. Day 1 has four stars like day 5 but is older, and day 3 has
// only three.
TEST_F(SiteFixture, TheLandingPageShowsTheBestThreeReviewsAndRatesThemAll) {
    builder.primaryDraft = draft();
    builder.project.includeReviews = true;
    builder.project.useAppStoreBadge = true;
    builder.project.secondaryCTAText = QStringLiteral("Docs");
    builder.project.secondaryCTAURL = QStringLiteral("docs/index.html");
    builder.reviews = {review(4, 1), review(5, 2, QString()), review(3, 3), review(5, 4), review(4, 5)};
    built();
    const auto page = read(QStringLiteral("index.html"));
    const auto newer5 = page.indexOf(QStringLiteral("nick4"));
    const auto older5 = page.indexOf(QStringLiteral("nick2"));
    const auto newer4 = page.indexOf(QStringLiteral("nick5"));
    // Text that isn't found has position -1. The first comparison rules that out for the first
    // review, and the rising order then rules it out for the other two.
    EXPECT_TRUE(newer5 > 0 && newer5 < older5 && older5 < newer4);
    EXPECT_FALSE(page.contains(QStringLiteral("nick1")));
    EXPECT_FALSE(page.contains(QStringLiteral("nick3")));
    // The review of day 2 has an empty title, which leaves a blank line and no heading.
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"review-stars\">★★★★★</div>\n\n<p>Body 2</p>")));   // no title, no h3
    // The average covers all five and not just the three shown: 4 + 5 + 3 + 5 + 4 is 21, and 21 /
    // 5 is 4.2.
    EXPECT_TRUE(page.contains(QStringLiteral("\"ratingValue\": 4.2")));
    EXPECT_TRUE(page.contains(QStringLiteral("\"reviewCount\": 5")));
    // No store address is set, so the badge links to "#".
    EXPECT_TRUE(page.contains(QStringLiteral("<div class=\"cta-row\"><a class=\"badge-cta\" href=\"#\" aria-label=\"Download on the App Store\">\n<svg")));
    EXPECT_TRUE(page.contains(QStringLiteral("</a><a class=\"cta cta-secondary\" href=\"docs/index.html\">Docs</a></div>")));
}

// Fills the fields with markup and script links, each with its own number or form so that a
// failure points to the field it came from. Text has to appear escaped, and links with a scheme
// that runs code have to be gone.
TEST_F(SiteFixture, UserTextNeverBecomesMarkupAndUnsafeLinksAreDropped) {
    auto d = draft(QStringLiteral("<script>alert(1)</script>"));
    // The quote at the start tries to end an attribute and begin a new one.
    d.subtitle = QStringLiteral("\" onmouseover=\"alert(2)");
    d.appDescription = QStringLiteral("<img src=x onerror=alert(3)>\n\n- <b>bold</b>");
    d.keywords = QStringLiteral("a\"><script>");
    builder.primaryDraft = d;
    builder.project.appStoreURL = QStringLiteral("javascript:alert(4)");
    builder.project.secondaryCTAText = QStringLiteral("More");
    // The leading space and the capitals check that the scheme is recognised however it is typed.
    builder.project.secondaryCTAURL = QStringLiteral(" JavaScript:alert(5)");
    builder.project.showHomeLink = true;
    builder.project.homeLinkURL = QStringLiteral("data:text/html,<script>alert(6)</script>");
    builder.project.supportEmail = QStringLiteral("a\"><script>alert(7)</script>");
    builder.project.websiteURL = QStringLiteral("vbscript:x");
    builder.project.customPrivacyDataNotes = QStringLiteral("<iframe src=x></iframe>");
    builder.project.includeBlog = true;
    // As a file name this title keeps its letters and digits and gets hyphens for the rest, which
    // gives the blog/script-script-alert-8-script.html read below.
    auto post = BlogPost::create(QStringLiteral("</script><script>alert(8)</script>"));
    post.body = QStringLiteral("<script>alert(9)</script>");
    builder.blogPosts = {post};
    built();

    for (const auto &name : {QStringLiteral("index.html"), QStringLiteral("privacy.html"), QStringLiteral("blog/index.html"),
                             QStringLiteral("blog/script-script-alert-8-script.html")}) {
        // The structured data is taken out first, because the same text is allowed to stand there
        // as JSON.
        const auto page = markupOf(read(name));
        ASSERT_FALSE(page.isEmpty()) << name.toStdString();
        for (const auto &marker : {"<script>alert", "<img src=x", "<iframe", "onmouseover=\"alert", "javascript:", "JavaScript:",
                                   "vbscript:", "data:text/html", "<b>bold"})
            EXPECT_FALSE(page.contains(QLatin1String(marker))) << name.toStdString() << ": " << marker;
    }
    const auto page = read(QStringLiteral("index.html"));
    EXPECT_TRUE(page.contains(QStringLiteral("<h1>&lt;script&gt;alert(1)&lt;/script&gt;</h1>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<li>&lt;b&gt;bold&lt;/b&gt;</li>")));
    // The main button stays and only loses its address, whereas the second button is left out
    // altogether, as the next check shows.
    EXPECT_TRUE(page.contains(QStringLiteral("<a class=\"cta\" href=\"#\">")));
    EXPECT_FALSE(page.contains(QStringLiteral("cta-secondary\" href")));
    // An unsafe home address falls back to the portfolio's way home.
    EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"../../index.html\">Home</a>")));
    EXPECT_FALSE(page.contains(QStringLiteral("rel=\"canonical\"")));
    // In JSON the opening tag may stay as it is; it is the slash of the closing tag that is
    // escaped, so the script block can't end early.
    EXPECT_TRUE(page.contains(QStringLiteral("\"name\": \"<script>alert(1)<\\/script>\"")));
}

TEST_F(SiteFixture, PrivacyAndWhatsNewPages) {
    // The draft has no app name, so the pages take the name of the project.
    auto d = draft(QString());
    d.locale = QStringLiteral("de-DE");
    d.whatsNew = QStringLiteral("- Faster\n- Smaller");
    builder.primaryDraft = d;
    builder.project.name = QStringLiteral("R&D Timer");
    built();

    const auto privacy = read(QStringLiteral("privacy.html"));
    // The policy is written in English, so its language stays "en" although the draft is German;
    // the changelog below has the draft's language.
    EXPECT_TRUE(privacy.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">")));
    EXPECT_TRUE(privacy.contains(QStringLiteral("<title>Privacy Policy — R&amp;D Timer</title>")));
    // Stops before the date, so the way the day is written isn't fixed by this test.
    EXPECT_TRUE(privacy.contains(QStringLiteral("R&amp;D Timer · effective ")));
    // No support address is set, so a visible placeholder stands in the policy for the user to
    // replace.
    EXPECT_TRUE(privacy.contains(QStringLiteral("<a href=\"mailto:your-email@example.com\">your-email@example.com</a>.")));
    EXPECT_TRUE(privacy.contains(QStringLiteral("<p>© 2026 R&amp;D Timer.</p>")));
    for (const auto &heading : {"Information We Collect", "How We Use Information", "Data Sharing", "Your Rights", "Children",
                                "Changes to This Policy", "Contact"})
        EXPECT_TRUE(privacy.contains(QStringLiteral("<h2>%1</h2>").arg(QLatin1String(heading))));
    EXPECT_FALSE(privacy.contains(QStringLiteral("<footer>")));

    const auto changelog = read(QStringLiteral("changelog.html"));
    EXPECT_TRUE(changelog.startsWith(QStringLiteral("<!DOCTYPE html>\n<html lang=\"de-DE\">")));
    // Lines that start with a hyphen become one list.
    EXPECT_TRUE(changelog.contains(QStringLiteral("<ul><li>Faster</li><li>Smaller</li></ul>")));
    EXPECT_TRUE(changelog.contains(QStringLiteral("<a href=\"index.html\">← Back to home</a>")));
}

TEST_F(SiteFixture, WithoutADraftThePlaceholderFillsTheSite) {
    // A translation without a main draft: it must not get a page of its own.
    builder.primaryDraftLocales = {locale(QStringLiteral("de-DE"))};
    built();
    EXPECT_FALSE(exists(QStringLiteral("changelog.html")));
    EXPECT_FALSE(exists(QStringLiteral("de-DE")));
    EXPECT_TRUE(read(QStringLiteral("index.html")).contains(QStringLiteral("<p>Add a metadata draft in Site Studio to populate this page.</p>")));
    // There is no draft to take a locale from, so the language falls back to English.
    EXPECT_TRUE(read(QStringLiteral("index.html")).contains(QStringLiteral("<html lang=\"en\">")));
}

// Sends the privacy text to a fake model and looks at what the build makes of the answer. A good
// answer is taken over after cleaning, one without the required headings is thrown away for the
// built-in text, and with either switch off the model isn't called.
TEST_F(SiteFixture, TheModelsPolishIsSanitizedAndKeptOnlyWithItsHeadings) {
    builder.primaryDraft = draft();
    builder.project.aiRefinePrivacy = true;
    FakeModel model;
    // Declared after the model, so it is destroyed first and the model is still there as long as
    // this object lives.
    UseModel use(model);

    // The seven headings an answer must still have in order to be accepted.
    QString allHeadings;
    for (const auto *h : {"Information We Collect", "How We Use Information", "Data Sharing", "Your Rights", "Children",
                          "Changes to This Policy", "Contact"})
        allHeadings += QStringLiteral("<h2>%1</h2><p>Polished.</p>").arg(QLatin1String(h));
    // Besides the valid text the answer carries a script and a link that would run code. Both have
    // to go without the rest being refused.
    model.answer(allHeadings + QStringLiteral("<script>steal()</script><a href=\"javascript:x()\">x</a>"));
    // The argument is the switch of the single build, and aiRefinePrivacy is that of the project;
    // both are on here.
    built(true);
    auto privacy = read(QStringLiteral("privacy.html"));
    // No line break stands between heading and paragraph in the model's version. The built-in text
    // checked further down has one, so the two can't be confused.
    EXPECT_TRUE(privacy.contains(QStringLiteral("<h2>Children</h2><p>Polished.</p>")));
    EXPECT_FALSE(privacy.contains(QStringLiteral("steal()")));
    EXPECT_FALSE(privacy.contains(QStringLiteral("javascript:")));
    EXPECT_TRUE(privacy.contains(QStringLiteral("</style>\n</head>\n<body class=\"theme-apple\">")));   // the frame is ours
    // What the model saw: the prose, without the stylesheet or the analytics code.
    EXPECT_TRUE(model.user().startsWith(QStringLiteral("<h2>Information We Collect</h2>")));
    EXPECT_FALSE(model.user().contains(QStringLiteral("<style>")));

    model.answer(QStringLiteral("<p>All short now.</p>"));   // lost its headings
    built(true);
    privacy = read(QStringLiteral("privacy.html"));
    EXPECT_FALSE(privacy.contains(QStringLiteral("All short now.")));
    // The built-in paragraph is back, so a refused answer costs the page nothing.
    EXPECT_TRUE(privacy.contains(QStringLiteral("<h2>Children</h2>\n<p>Focus Timer is not directed")));

    // Either switch off: the model isn't asked.
    const auto asked = model.chats().size();
    built(false);
    builder.project.aiRefinePrivacy = false;
    built(true);
    EXPECT_EQ(model.chats().size(), asked);
}

// Three posts share the slug "launch" and are given out of order. The newest gets the plain name,
// and the older ones get "-2" and "-3" in order of date.
TEST_F(SiteFixture, BlogPagesWithUniqueSlugsImagesAndOrder) {
    builder.project.includeBlog = true;
    builder.project.websiteURL = QStringLiteral("https://a.example/");
    builder.project.companyName = QStringLiteral("Ulm");
    QList<BlogPost> posts;
    for (int day : {1, 3, 2}) {
        auto post = BlogPost::create(QStringLiteral("Launch"));
        post.slug = QStringLiteral("launch");
        post.publishedAt = QDateTime(QDate(2026, 2, day), QTime(10, 0), QTimeZone::utc());
        post.body = QStringLiteral("Day %1").arg(day);
        posts.append(post);
    }
    // Index 1 is the post of day 3. As the newest it becomes launch.html, which is why its
    // pictures are named after "launch".
    posts[1].setHeroImage(image({300, 100}));
    auto draftPost = BlogPost::create(QStringLiteral("Secret"));
    // A draft must not get a page, even though the blog is built.
    draftPost.isDraft = true;
    posts.append(draftPost);
    builder.blogPosts = posts;
    built();

    EXPECT_TRUE(read(QStringLiteral("blog/launch.html")).contains(QStringLiteral("Day 3")));
    EXPECT_TRUE(read(QStringLiteral("blog/launch-2.html")).contains(QStringLiteral("Day 2")));
    EXPECT_TRUE(read(QStringLiteral("blog/launch-3.html")).contains(QStringLiteral("Day 1")));
    EXPECT_FALSE(exists(QStringLiteral("blog/secret.html")));
    // Both sizes are square and fixed, although the picture put in is 300 by 100.
    EXPECT_EQ(QImage(site() + QStringLiteral("/blog/assets/hero-launch.png")).size(), QSize(1200, 1200));
    EXPECT_EQ(QImage(site() + QStringLiteral("/blog/assets/full-launch.png")).size(), QSize(1600, 1600));

    const auto index = read(QStringLiteral("blog/index.html"));
    EXPECT_LT(index.indexOf(QStringLiteral("href=\"launch.html\"")), index.indexOf(QStringLiteral("href=\"launch-2.html\"")));
    EXPECT_TRUE(index.contains(QStringLiteral("<img src=\"assets/hero-launch.png\" alt=\"\" class=\"blog-hero\" loading=\"lazy\">")));
    const auto post = read(QStringLiteral("blog/launch.html"));
    // Written in UTC with a closing Z, matching the date set for day 3.
    EXPECT_TRUE(post.contains(QStringLiteral("<meta property=\"article:published_time\" content=\"2026-02-03T10:00:00Z\">")));
    // The address for other sites is absolute, while the image tag in the page itself uses a
    // relative one.
    EXPECT_TRUE(post.contains(QStringLiteral("<meta property=\"og:image\" content=\"https://a.example/blog/assets/full-launch.png\">")));
    EXPECT_TRUE(post.contains(QStringLiteral("<link rel=\"canonical\" href=\"https://a.example/blog/launch.html\">")));
    EXPECT_TRUE(post.contains(QStringLiteral("<img src=\"assets/full-launch.png\" alt=\"\" class=\"post-hero\">")));
    // The post of day 2 has no picture, so the tag is left out rather than written empty.
    EXPECT_FALSE(read(QStringLiteral("blog/launch-2.html")).contains(QStringLiteral("og:image")));
}

// Switches both sections on without content: their index pages must still be written, each with a
// line for the reader.
TEST_F(SiteFixture, EmptyBlogAndDocsSayLinesOfTheirOwn) {
    builder.project.includeBlog = true;
    builder.project.includeDocs = true;
    built();
    EXPECT_TRUE(read(QStringLiteral("blog/index.html")).contains(QStringLiteral("<p>No posts yet.</p>")));
    // The sidebar remains as an empty element without any list in it.
    EXPECT_TRUE(read(QStringLiteral("docs/index.html")).contains(QStringLiteral("<nav class=\"docs-sidebar\">\n</nav>")));
    EXPECT_TRUE(read(QStringLiteral("docs/index.html")).contains(QStringLiteral("<p>No documentation pages yet.</p>")));
    EXPECT_TRUE(QDir(site() + QStringLiteral("/blog/assets")).isEmpty());
}

// Pages without a section come first and without a heading, then the sections by name. Within a
// section the order number decides.
TEST_F(SiteFixture, DocsAreGroupedBySectionWithTheActivePageMarked) {
    builder.project.includeDocs = true;
    // Builds a page whose body repeats its title, so a check can tell whose text it is reading.
    const auto page = [](const QString &title, const QString &section, qint64 order) {
        auto p = DocPage::create(title);
        p.section = section;
        p.order = order;
        p.body = title + QStringLiteral(" body");
        return p;
    };
    // Install stands before Account here but has the higher order number, so the sidebar has to
    // turn them round.
    builder.docPages = {page(QStringLiteral("Install"), QStringLiteral("Setup"), 2), page(QStringLiteral("Account"), QStringLiteral("Setup"), 1),
                        page(QStringLiteral("Why?"), QStringLiteral("FAQ"), 0), page(QStringLiteral("Intro"), QString(), 5),
                        page(QStringLiteral("Index"), QStringLiteral("Reference"), 0)};
    built();
    // A page titled "Index" doesn't replace the documentation index.
    EXPECT_TRUE(read(QStringLiteral("docs/index.html")).contains(QStringLiteral("Choose a topic from the sidebar")));
    // The title would give the file name "index", which is already taken, so the page moves on to
    // "index-2".
    EXPECT_TRUE(read(QStringLiteral("docs/index-2.html")).contains(QStringLiteral("Index body")));
    const auto install = read(QStringLiteral("docs/install.html"));
    // The whole sidebar is compared as one text, which fixes order, grouping and the single active
    // mark together. The links have no folder in front, as the pages lie side by side.
    EXPECT_TRUE(install.contains(QStringLiteral(
        "<nav class=\"docs-sidebar\">\n<ul>\n<li><a href=\"intro.html\">Intro</a></li>\n</ul>\n<h4>FAQ</h4>\n<ul>\n"
        "<li><a href=\"why.html\">Why?</a></li>\n</ul>\n<h4>Reference</h4>\n<ul>\n<li><a href=\"index-2.html\">Index</a></li>\n</ul>\n"
        "<h4>Setup</h4>\n<ul>\n<li><a href=\"account.html\">Account</a></li>\n"
        "<li><a href=\"install.html\" class=\"active\">Install</a></li>\n</ul>\n</nav>")));
    EXPECT_TRUE(install.contains(QStringLiteral("<p class=\"tagline\">Setup</p>")));
    // This page has no section, so the line that would name it is left out.
    EXPECT_FALSE(read(QStringLiteral("docs/intro.html")).contains(QStringLiteral("class=\"tagline\"")));
}

// Each member gets a folder under apps, named after its app. The three members cover a name from
// the draft, a name that leaves nothing usable and a name that is already taken.
TEST_F(SiteFixture, APortfolioBuildsEachMemberBesideItsCard) {
    builder.project.isPortfolio = true;
    builder.project.portfolioHeadline = QStringLiteral("Ulm Apps");
    PortfolioMember first;
    // The project has another name than the app in its draft; the folder focus-timer shows that
    // the draft's name wins.
    first.project = SiteProject::create(QStringLiteral("Timer site"));
    first.draft = draft(QStringLiteral("Focus Timer"));
    auto icon = IconProject::create(QStringLiteral("i"));
    icon.setMasterImage(image({64, 64}));
    first.icon = icon;
    PortfolioMember nameless;
    // Dots and slashes leave no characters for a folder name, so "app" is used and the member
    // can't end up outside the apps folder.
    nameless.project = SiteProject::create(QStringLiteral("../.."));
    PortfolioMember twin;
    // Has no draft, so its own name counts. That gives the same folder as the first member, and it
    // therefore gets "-2".
    twin.project = SiteProject::create(QStringLiteral("Focus Timer"));
    builder.portfolioMembers = {first, nameless, twin};
    built();

    for (const auto &name : {QStringLiteral("apps/focus-timer/index.html"), QStringLiteral("apps/app/index.html"),
                             QStringLiteral("apps/focus-timer-2/index.html"), QStringLiteral("assets/app-focus-timer.png")})
        EXPECT_TRUE(exists(name)) << name.toStdString();
    // The card picture has a fixed size, even though the icon put in is just 64 by 64.
    EXPECT_EQ(QImage(site() + QStringLiteral("/assets/app-focus-timer.png")).size(), QSize(256, 256));
    const auto index = read(QStringLiteral("index.html"));
    EXPECT_TRUE(index.contains(QStringLiteral("<title>Ulm Apps</title>")));
    EXPECT_TRUE(index.contains(QStringLiteral("<a class=\"portfolio-card\" href=\"apps/focus-timer/index.html\">\n<img src=\"assets/app-focus-timer.png\" alt=\"Focus Timer icon\" class=\"portfolio-icon\">")));
    // Without an icon the card shows the first character of the name, here the dot of "../..".
    EXPECT_TRUE(index.contains(QStringLiteral("<div class=\"portfolio-icon portfolio-icon-fallback\">.</div>")));
    // A member lies two folders down, so its way home climbs two levels and carries the
    // portfolio's headline.
    EXPECT_TRUE(read(QStringLiteral("apps/focus-timer/index.html")).contains(QStringLiteral("<a href=\"../../index.html\">Ulm Apps</a>")));
    // The portfolio itself isn't an app, so its top folder gets no privacy page.
    EXPECT_FALSE(exists(QStringLiteral("privacy.html")));
}
