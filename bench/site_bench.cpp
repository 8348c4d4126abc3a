// Building a whole site: 10 locales, 100 blog posts and 50 documentation
// pages (text only: pictures are the canvases' cost, measured in
// studio_bench.cpp), and the hostile sizes a user can reach.
//
// Besides the benchmarks, the program serves bench/compare.sh:
//   tolvaren_site_bench build <folder> [n]        builds the site once: 10 locales, 100 × n posts
//                                                 and 50 × n documentation pages (n = 1 when left out)
//   tolvaren_site_bench hugo-source <folder> [n]  writes the same site as a Hugo project
#include "site/SiteBuilder.h"
#include "site/SitePages.h"
#include "store/AppStoreLocale.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

// A fixed moment in UTC keeps the dates, and with them the pages, independent of the day and the
// time zone of the run.
const QDateTime start(QDate(2025, 1, 1), QTime(9, 0), QTimeZone::utc());

// Both %1 marks take the same number, and nothing else changes, so the texts are almost equal in
// length and the cost of a site grows with the count of its pages. The blank lines and dashes give
// Markdown a paragraph, a list and a second paragraph to parse.
QString paragraphText(int n) {
    return QStringLiteral("Post %1 explains one change of the app in a few sentences, so the page has the length of a "
                          "real release note.\n\n- First point of post %1\n- Second point\n- Third point\n\nA closing "
                          "paragraph that thanks the reader and points to the next release.")
        .arg(n);
}

// Makes the same site for the same arguments, which lets the benchmarks and the Hugo project share
// their content. `locales` includes the draft's own language, and a `titleLength` above 0 replaces
// the numbered titles of posts and pages with one long title.
SiteBuilder fixture(int locales, int posts, int docs, int titleLength = 0) {
    SiteBuilder builder;
    builder.project = SiteProject::create(QStringLiteral("Bench site"));
    builder.project.websiteURL = QStringLiteral("https://bench.example/");
    builder.project.companyName = QStringLiteral("Bench & Co");
    builder.project.supportEmail = QStringLiteral("help@bench.example");
    builder.project.includeBlog = true;
    builder.project.includeDocs = true;
    auto draft = MetadataDraft::create(QStringLiteral("Bench"));
    draft.appName = QStringLiteral("Bench Timer");
    draft.subtitle = QStringLiteral("Measure twice");
    draft.appDescription = paragraphText(0);
    draft.whatsNew = QStringLiteral("- Faster builds\n- Fewer bugs");
    builder.primaryDraft = draft;
    const auto codes = allCases<AppStoreLocale>();
    // Starts at 1 because the draft itself stands for the first locale: 10 locales mean nine
    // entries here. The second condition stops at the end of the table, so a number that is too
    // large, such as 1000, simply means all of them.
    for (int i = 1; i < locales && i < codes.size(); ++i) {
        auto locale = LocaleMetadata::create(rawValue(codes.at(i)));
        locale.appName = QStringLiteral("Bench Timer %1").arg(i);
        locale.appDescription = paragraphText(i);
        builder.primaryDraftLocales.append(locale);
    }
    // Every post and page gets this same string, so a long-title site is also one in which all
    // titles are duplicates.
    const QString longTitle = titleLength > 0 ? QString(titleLength, u'T') : QString();
    for (int i = 0; i < posts; ++i) {
        auto post = BlogPost::create(titleLength > 0 ? longTitle : QStringLiteral("Release note number %1").arg(i));
        post.body = paragraphText(i);
        // One day apart: post 0 is dated 1 January 2025 and post 99 is dated 10 April 2025.
        post.publishedAt = start.addDays(i);
        post.updatedAt = post.publishedAt;
        builder.blogPosts.append(post);
    }
    for (int i = 0; i < docs; ++i) {
        auto page = DocPage::create(titleLength > 0 ? longTitle : QStringLiteral("Guide %1").arg(i));
        // Deals the pages out over five sections, so 50 pages make 10 in each. The order runs on
        // across the sections: "Section 2" holds 2, 7, 12 and so on.
        page.section = QStringLiteral("Section %1").arg(i % 5);
        page.order = i;
        page.body = paragraphText(i);
        page.updatedAt = start;
        builder.docPages.append(page);
    }
    return builder;
}

// Carries an exception out of the coroutine as a pointer, so the caller can raise it again once
// the waiting is over. The builder and `error` are not copied and must outlive the task; buildInto
// keeps both alive by waiting for it.
QCoro::Task<> buildCatching(const SiteBuilder &builder, QString folder, std::exception_ptr *error) {
    try {
        co_await builder.build(folder, false);
    } catch (...) {
        *error = std::current_exception();
    }
}

void buildInto(const SiteBuilder &builder, const QString &folder) {
    // Stays null when the build succeeds. Nothing in this program catches what is thrown again
    // below, so a failed build ends the run instead of passing for a fast one.
    std::exception_ptr error;
    QCoro::waitFor(buildCatching(builder, folder, &error));
    if (error) std::rethrow_exception(error);
}

// The caller makes the fixture before the loop, so it isn't timed. All iterations share one
// folder: the first build finds it new, the later ones write over the site already there.
void buildSite(benchmark::State &state, const SiteBuilder &builder) {
    QTemporaryDir temp;
    const auto folder = temp.filePath(QStringLiteral("site"));
    for (auto _ : state) buildInto(builder, folder);
}

// The Hugo project of the same site: a landing page per locale, the blog and
// the documentation with their indexes, the same stylesheet inlined, the
// structured data, a sitemap and a robots file. The posts are dated a day
// apart from 2025 on, so a large site reaches past today: `buildFuture` keeps
// Hugo from leaving those posts out.
void writeHugoSource(const QString &root, int scale) {
    // The content comes from the same fixture as the "build" command's, with the same sizes: a
    // scale of 3 gives 300 posts and 150 pages. A change to the numbers in one place needs the
    // same change in the other, or the two sites stop being comparable.
    const auto builder = fixture(10, 100 * scale, 50 * scale);
    // Makes the parent folders first, since names such as "content/blog/post-0.md" lie several
    // levels deep and opening a file doesn't create them. A file that can't be opened ends the
    // program, so no partial project is mistaken for a whole one.
    const auto write = [&](const QString &name, const QString &text) {
        QDir().mkpath(QFileInfo(root + u'/' + name).absolutePath());
        QFile file(root + u'/' + name);
        if (!file.open(QIODevice::WriteOnly)) qFatal("can't write %s", qPrintable(name));
        file.write(text.toUtf8());
    };
    // Quotes a value for the front matter. Backslashes are doubled first: a"b becomes a\"b,
    // whereas the other order would double the backslash just added, and the quote would then
    // close the string early.
    const auto quoted = [](const QString &text) {
        return u'"' + QString(text).replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) + u'"';
    };
    // Taxonomy, term and RSS pages are turned off because the project has no layouts for them. The
    // sitemap needs no entry, as Hugo writes it unless its kind is disabled too.
    write(QStringLiteral("hugo.toml"),
          QStringLiteral("baseURL = \"https://bench.example/\"\ntitle = \"Bench Timer\"\nenableRobotsTXT = true\nbuildFuture = true\n"
                         "disableKinds = [\"taxonomy\", \"term\", \"RSS\"]\nuglyURLs = true\n[markup.goldmark.renderer]\nunsafe = false\n"));
    // Opens the document and its body, which foot.html closes, so a layout has to include both,
    // this one first. The stylesheet is copied in when the project is written, so a later change
    // to it needs the project written again. It becomes part of a template: Hugo would read a
    // double opening brace in it as a command.
    write(QStringLiteral("layouts/partials/head.html"),
          QStringLiteral("<!DOCTYPE html>\n<html lang=\"{{ .Params.locale | default \"en\" }}\">\n<head>\n<meta charset=\"UTF-8\">\n"
                         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>{{ .Title }}</title>\n"
                         "<meta name=\"description\" content=\"{{ .Summary | plainify | truncate 160 }}\">\n"
                         "<meta property=\"og:title\" content=\"{{ .Title }}\">\n<link rel=\"canonical\" href=\"{{ .Permalink }}\">\n"
                         "<script type=\"application/ld+json\">{{ dict \"@context\" \"https://schema.org\" \"@type\" \"TechArticle\" \"headline\" .Title \"url\" .Permalink | jsonify | safeJS }}</script>\n"
                         "<style>")
              + SitePages::stylesheet()
              + QStringLiteral("</style>\n</head>\n<body class=\"theme-apple\">\n"));
    write(QStringLiteral("layouts/partials/foot.html"),
          QStringLiteral("<footer>\n<div class=\"container\">\n<nav class=\"footer-nav\"><a href=\"/blog/index.html\">Blog</a> · "
                         "<a href=\"/docs/index.html\">Documentation</a></nav>\n<p class=\"copyright\">© {{ now.Year }} Bench &amp; Co. "
                         "Made with Tolvaren.</p>\n</div>\n</footer>\n</body>\n</html>"));
    // The home page alone uses this layout; its text comes from content/_index.md, and the
    // subtitle from that file's front matter.
    write(QStringLiteral("layouts/index.html"),
          QStringLiteral("{{ partial \"head.html\" . }}<header class=\"hero\"><div class=\"hero-content\"><h1>{{ .Title }}</h1>"
                         "<p class=\"tagline\">{{ .Params.subtitle }}</p></div></header>\n<section class=\"description\"><div class=\"container\">"
                         "{{ .Content }}</div></section>\n{{ partial \"foot.html\" . }}"));
    // Used for posts, documentation, the other locales and the privacy and changelog pages; the
    // sidebar appears just in the "docs" section. Each documentation page lists all of them, so
    // the links grow with the square of the count: 50 pages hold 2,500 links, 100 pages hold
    // 10,000.
    write(QStringLiteral("layouts/_default/single.html"),
          QStringLiteral("{{ partial \"head.html\" . }}<header class=\"hero compact\"><div class=\"hero-content\"><h1>{{ .Title }}</h1></div></header>\n"
                         "<section class=\"docs-shell\"><div class=\"container docs-layout\">{{ if eq .Section \"docs\" }}<nav class=\"docs-sidebar\">"
                         "{{ $current := . }}{{ range (where .Site.RegularPages \"Section\" \"docs\").GroupByParam \"section\" }}<h4>{{ .Key }}</h4><ul>"
                         "{{ range .Pages.ByWeight }}<li><a href=\"{{ .RelPermalink }}\"{{ if eq . $current }} class=\"active\"{{ end }}>{{ .Title }}</a></li>{{ end }}"
                         "</ul>{{ end }}</nav>{{ end }}<main class=\"docs-main prose\">{{ .Content }}</main></div></section>\n{{ partial \"foot.html\" . }}"));
    // Serves the index of the blog and that of the documentation, newest page first. "January 2,
    // 2006" is Go's reference date, which shows the wanted format; it is not a date that gets
    // printed.
    write(QStringLiteral("layouts/_default/list.html"),
          QStringLiteral("{{ partial \"head.html\" . }}<header class=\"hero compact\"><div class=\"hero-content\"><h1>{{ .Title }}</h1></div></header>\n"
                         "<section class=\"description\"><div class=\"container\"><div class=\"blog-grid\">{{ range .Pages.ByDate.Reverse }}"
                         "<a class=\"blog-card\" href=\"{{ .RelPermalink }}\"><div class=\"blog-meta\"><h3>{{ .Title }}</h3><time>{{ .Date.Format \"January 2, 2006\" }}</time>"
                         "<p>{{ .Summary | plainify | truncate 180 }}</p></div></a>\n{{ end }}</div></div></section>\n{{ partial \"foot.html\" . }}"));
    // Can be dereferenced without a check because fixture() sets the draft whatever its arguments
    // are.
    const auto &draft = *builder.primaryDraft;
    write(QStringLiteral("content/_index.md"),
          QStringLiteral("---\ntitle: %1\nsubtitle: %2\nlocale: en-US\n---\n%3\n").arg(quoted(draft.appName), quoted(draft.subtitle), draft.appDescription));
    // Each further locale becomes a page at the top level, named after its code. The `locale`
    // value in its front matter ends up in the page's lang attribute through head.html.
    for (const auto &locale : builder.primaryDraftLocales)
        write(QStringLiteral("content/%1.md").arg(locale.locale),
              QStringLiteral("---\ntitle: %1\nlocale: %2\n---\n%3\n").arg(quoted(locale.appName), locale.locale, locale.appDescription));
    write(QStringLiteral("content/privacy.md"), QStringLiteral("---\ntitle: Privacy Policy\n---\n## Information We Collect\n\nMinimal.\n"));
    write(QStringLiteral("content/changelog.md"), QStringLiteral("---\ntitle: What's New\n---\n") + draft.whatsNew + u'\n');
    // An _index.md makes the folder a section with a title of its own, which Hugo renders with
    // list.html.
    write(QStringLiteral("content/blog/_index.md"), QStringLiteral("---\ntitle: Blog\n---\n"));
    // Files are named by index rather than by title, so posts with equal titles can't overwrite
    // each other.
    for (qsizetype i = 0; i < builder.blogPosts.size(); ++i) {
        const auto &post = builder.blogPosts.at(i);
        // The date is in UTC, so ISO format ends it with a Z, as in 2025-01-01T09:00:00Z, and Hugo
        // needs no time zone setting to read it.
        write(QStringLiteral("content/blog/post-%1.md").arg(i),
              QStringLiteral("---\ntitle: %1\ndate: %2\n---\n%3\n").arg(quoted(post.title), post.publishedAt.toString(Qt::ISODate), post.body));
    }
    write(QStringLiteral("content/docs/_index.md"), QStringLiteral("---\ntitle: Documentation\n---\n"));
    for (qsizetype i = 0; i < builder.docPages.size(); ++i) {
        const auto &page = builder.docPages.at(i);
        // Hugo takes a weight of 0 as not set and sorts such pages last, so the orders 0 to 49 are
        // written as 1 to 50. The body is filled in last, so that a percent sign and digit in it
        // can't be taken for a placeholder.
        write(QStringLiteral("content/docs/page-%1.md").arg(i),
              QStringLiteral("---\ntitle: %1\nsection: %2\nweight: %3\n---\n%4\n").arg(quoted(page.title), quoted(page.section)).arg(page.order + 1).arg(page.body));
    }
}

}

static void BuildSite10Locales100Posts50Docs(benchmark::State &state) { buildSite(state, fixture(10, 100, 50)); }
BENCHMARK(BuildSite10Locales100Posts50Docs)->Unit(benchmark::kMillisecond);

// The second look: every locale of the table, a thousand posts, and titles of 10,000 characters.
static void BuildSiteEveryLocale(benchmark::State &state) { buildSite(state, fixture(1000, 0, 0)); }
BENCHMARK(BuildSiteEveryLocale)->Unit(benchmark::kMillisecond);

// With one locale the fixture adds no translations, so the time is that of the posts and the pages
// every site has.
static void BuildSiteThousandPosts(benchmark::State &state) { buildSite(state, fixture(1, 1000, 0)); }
BENCHMARK(BuildSiteThousandPosts)->Unit(benchmark::kMillisecond);

// The thousand pages fall into five sections of 200.
static void BuildSiteThousandDocs(benchmark::State &state) { buildSite(state, fixture(1, 0, 1000)); }
BENCHMARK(BuildSiteThousandDocs)->Unit(benchmark::kMillisecond);

// The same counts as the first benchmark, so the difference between the two times is what the long
// titles cost.
static void BuildSiteTenThousandCharacterTitles(benchmark::State &state) { buildSite(state, fixture(10, 100, 50, 10000)); }
BENCHMARK(BuildSiteTenThousandCharacterTitles)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Has to be set before the application object exists, as Qt chooses its platform plugin there;
    // with "offscreen" the program runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is no number. Neither command accepts a scale below 1, so the
    // program then goes on to the benchmarks; without a third argument the scale is 1.
    const int scale = argc == 4 ? std::atoi(argv[3]) : 1;
    if ((argc == 3 || argc == 4) && scale >= 1 && std::strcmp(argv[1], "build") == 0) {
        buildInto(fixture(10, 100 * scale, 50 * scale), QString::fromLocal8Bit(argv[2]));
        return 0;
    }
    // Like "build", this returns before the benchmark library sees the arguments, so a folder name
    // is never parsed as one of its flags.
    if ((argc == 3 || argc == 4) && scale >= 1 && std::strcmp(argv[1], "hugo-source") == 0) {
        writeHugoSource(QString::fromLocal8Bit(argv[2]), scale);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
