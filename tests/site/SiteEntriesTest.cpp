/*
 * Checks how posts and doc pages are stored, listed and labelled for one site. The fixture tests
 * put entries into a real store and read them back through SiteEntries, which filters by site
 * identity and sorts. The last test needs no store: it checks the row built from an entry and the
 * rule by which a slug follows a title. Expected orders are compared as lists of titles.
 */
#include "SiteStudioFixture.h"

#include "site/SiteEntries.h"

using SiteEntriesTest = SiteStudioFixture;

namespace {
BlogPost post(const QString &title, const QString &site, QDateTime published) {
    auto result = BlogPost::create(title);
    result.siteID = site;
    result.publishedAt = published;
    return result;
}
DocPage page(const QString &title, const QString &section, qint64 order, const QString &site) {
    auto result = DocPage::create(title);
    result.section = section;
    result.order = order;
    result.siteID = site;
    return result;
}
// Takes posts and pages alike, since both have a title; the order of the list is kept, which the
// sorting tests rely on.
QStringList titles(const auto &list) {
    QStringList result;
    for (const auto &entry : list) result << entry.title;
    return result;
}
}

TEST_F(SiteEntriesTest, EachSiteListsOnlyItsOwnPostsNewestFirst) {
    const auto now = clock.now();
    // "Other site" has the latest date, so it would come first if the site filter failed. "Case"
    // differs from the wanted site only in letter case and must stay out too.
    for (auto p : {post("Old", "SiteProject/a", now.addDays(-2)), post("New", "SiteProject/a", now),
                   post("Other site", "SiteProject/b", now.addDays(1)), post("Case", "siteproject/a", now)})
        ASSERT_FALSE(store.insert(p));
    const auto posts = SiteEntries::posts(store, QStringLiteral("SiteProject/a"));
    EXPECT_EQ(titles(posts), (QStringList{"New", "Old"}));
    EXPECT_EQ(SiteEntries::countText(posts.size(), QStringLiteral("post")), "2 posts");
    EXPECT_EQ(SiteEntries::countText(1, QStringLiteral("page")), "1 page");
    // Only a count of one takes the singular; zero reads "0 posts".
    EXPECT_EQ(SiteEntries::countText(0, QStringLiteral("post")), "0 posts");
}

TEST_F(SiteEntriesTest, PagesSortBySectionNaturallyThenOrder) {
    // Sections compare as people read them: "FAQ 2" comes before "FAQ 10", though plain text order
    // would reverse them. "faq 2" counts as the same section, so "lower" with order 2 follows "Two
    // b" with order 1. The empty section comes first, even though "Loose" has order 5.
    for (auto p : {page("Ten", "FAQ 10", 0, "S"), page("Two b", "FAQ 2", 1, "S"), page("Two a", "FAQ 2", 0, "S"),
                   page("Loose", "", 5, "S"), page("lower", "faq 2", 2, "S"), page("Elsewhere", "", 0, "T")})
        ASSERT_FALSE(store.insert(p));
    EXPECT_EQ(titles(SiteEntries::pages(store, QStringLiteral("S"))),
              (QStringList{"Loose", "Two a", "Two b", "lower", "Ten"}));
}

TEST_F(SiteEntriesTest, NewPostAndPageStartAsTheListsPromise) {
    const auto created = SiteEntries::insertPost(store, QStringLiteral("SiteProject/x"));
    ASSERT_TRUE(created);
    // Read back from the store, so the defaults are checked as saved and not just on the returned
    // object.
    const auto stored = store.fetch<BlogPost>(created->id);
    EXPECT_EQ(stored->title, "Untitled post");
    EXPECT_EQ(stored->slug, "untitled-post");
    EXPECT_FALSE(stored->isDraft);
    EXPECT_EQ(stored->siteID, "SiteProject/x");
    const auto row = SiteEntryRow::of(*stored);
    EXPECT_EQ(row.symbol, "newspaper.fill");
    EXPECT_TRUE(row.badge.isEmpty());
    EXPECT_EQ(row.slugLine, "/untitled-post");

    const auto newPage = SiteEntries::insertPage(store, QStringLiteral("SiteProject/x"), 3);
    EXPECT_EQ(store.fetch<DocPage>(newPage->id)->order, 3);
    EXPECT_EQ(store.fetch<DocPage>(newPage->id)->slug, "untitled-page");
}

TEST(SiteEntries, RowsAndTheTitleFollowRule) {
    auto draft = BlogPost::create(QStringLiteral("!!!"));
    draft.isDraft = true;
    draft.publishedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    const auto row = SiteEntryRow::of(draft);
    EXPECT_EQ(row.symbol, "doc.text");
    EXPECT_EQ(row.badge, "DRAFT");
    EXPECT_TRUE(row.slugLine.isEmpty()) << "a title without letters leaves the slug and its line empty";
    // With an empty slug a page still shows the bare slash, while a post shows no line.
    EXPECT_EQ(SiteEntryRow::of(DocPage::create(QStringLiteral("?"))).slugLine, "/");

    struct Case {
        const char *slug, *title, *expected;
    };
    // A slug that is already set stays when the title changes; only an empty one is derived. In
    // "My App 2.0!" the space and the dot become hyphens and the trailing mark is dropped, giving
    // "my-app-2-0".
    for (const auto &c : {Case{"untitled-post", "Hello World", "untitled-post"}, Case{"", "Hello World", "hello-world"},
                          Case{"", "h", "h"}, Case{"", "My App 2.0!", "my-app-2-0"}, Case{"", "…!", ""},
                          Case{"", "Getting started with sync", "getting-started-with-sync"}})
        EXPECT_EQ(SiteEntries::slugAfterTitleChange(QString::fromUtf8(c.slug), QString::fromUtf8(c.title)),
                  QString::fromUtf8(c.expected))
            << c.title;
}
