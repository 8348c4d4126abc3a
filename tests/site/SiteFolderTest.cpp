// Where a build may write: its own folder only, and over an earlier build of
// its own only.
#include "SiteFixture.h"

#include "store/ObjectStore.h"

#include <unistd.h>

// Builds twice into the same folder, first with a post and then without, to show that the second
// build replaces the folder and does not merge into it.
TEST_F(SiteFixture, AnEarlierBuildIsReplacedWhole) {
    builder.project.includeBlog = true;
    auto post = BlogPost::create(QStringLiteral("Old post"));
    builder.blogPosts = {post};
    built();
    ASSERT_TRUE(exists(QStringLiteral("blog/old-post.html")));

    builder.blogPosts = {};
    built();
    EXPECT_FALSE(exists(QStringLiteral("blog/old-post.html")));
    // The blog is still switched on, so its index is written even with no posts.
    EXPECT_TRUE(exists(QStringLiteral("blog/index.html")));
    // Nothing of the staging or the earlier build is left beside the site.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("site")});
}

// An index.html alone does not make a folder an earlier build: this one holds a page by that name
// and is still refused.
TEST_F(SiteFixture, AFolderThatIsNoBuildOfOursIsNeverTouched) {
    writeFile(site() + QStringLiteral("/thesis.txt"), "years of work");
    writeFile(site() + QStringLiteral("/index.html"), "my own page");
    const auto result = build();
    ASSERT_TRUE(std::holds_alternative<SiteBuildError>(result));
    EXPECT_EQ(std::get<SiteBuildError>(result).kind(), SiteBuildError::Kind::TargetNotOurs);
    EXPECT_EQ(files(), (QSet<QString>{QStringLiteral("thesis.txt"), QStringLiteral("index.html")}));
    // The set of names would look the same if the page had been overwritten, so its text is
    // compared too.
    EXPECT_EQ(read(QStringLiteral("index.html")), QStringLiteral("my own page"));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("site")});
}

TEST_F(SiteFixture, AnEmptyFolderOrAFileOrALinkAreHandledSafely) {
    // A folder that exists but holds nothing may be built into, unlike one with foreign files.
    QDir().mkpath(site());
    built();
    EXPECT_TRUE(exists(QStringLiteral("index.html")));

    const auto file = temp.path(QStringLiteral("a-file"));
    writeFile(file, "x");
    EXPECT_TRUE(std::holds_alternative<SiteBuildError>(build(false, file)));
    QFile readBack(file);
    ASSERT_TRUE(readBack.open(QIODevice::ReadOnly));
    EXPECT_EQ(readBack.readAll(), QByteArray("x"));

    // A link to an earlier build is not followed: the folder it names stays as it is.
    const auto link = temp.path(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(site(), link));
    EXPECT_TRUE(std::holds_alternative<SiteBuildError>(build(false, link)));
    EXPECT_TRUE(exists(QStringLiteral("index.html")));
}

// The folder is a build of ours when the second build starts and stops being one while it runs.
// The refusal must therefore come from a check made after the pages are prepared, before the old
// folder is replaced.
TEST_F(SiteFixture, FilesAddedWhileTheSiteIsBuiltStopTheSwapAndNothingIsStamped) {
    ObjectStore store;
    ASSERT_FALSE(store.open(temp.path(QStringLiteral("store.sqlite"))));
    ASSERT_FALSE(store.insert(builder.project));
    // With a store set, a finished build records its time on the stored project. The project has
    // to be inserted first, as it is above.
    builder.store = &store;
    built();
    const auto firstStamp = store.fetch<SiteProject>(builder.project.id)->lastBuiltAt;
    ASSERT_EQ(firstStamp, clock.now());
    const auto before = read(QStringLiteral("index.html"));

    // While the model polishes the privacy page, the user saves a file of
    // their own into the folder: the folder is no longer only our build.
    FakeModel model;
    const auto mine = site() + QStringLiteral("/notes.txt");
    // The handler runs in the middle of the build, when the privacy text is requested, which
    // places the user's file at exactly that moment.
    model.server.onHandler("POST", "/v1/chat/completions", [&](const FakeServer::Request &) {
        writeFile(mine, "mine");
        return FakeServer::json(FakeModel::completion(QStringLiteral("<h2>x</h2>")));
    });
    UseModel use(model);
    builder.project.aiRefinePrivacy = true;
    // The new name and the later clock give the second build something else to write and stamp. If
    // it went through, the stored time would be an hour past the first.
    builder.project.name = QStringLiteral("Renamed");
    clock.advance(3600);
    const auto result = build(true);
    // Shows the model was really asked, so notes.txt was added during the build and not before it.
    EXPECT_EQ(model.chats().size(), 1);
    ASSERT_TRUE(std::holds_alternative<SiteBuildError>(result));
    EXPECT_EQ(std::get<SiteBuildError>(result).kind(), SiteBuildError::Kind::TargetNotOurs);
    EXPECT_EQ(read(QStringLiteral("index.html")), before);
    EXPECT_TRUE(exists(QStringLiteral("notes.txt")));
    EXPECT_EQ(store.fetch<SiteProject>(builder.project.id)->lastBuiltAt, firstStamp);
    // Only folders are listed here, because store.sqlite lies in the same temporary folder. A
    // staging folder left behind would show up.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("site")});
}

// Feeds path-like text in through locale codes and slugs. Slugs are reduced to plain file names:
// "../../../outside" becomes "outside", "/etc/passwd" becomes "etc-passwd", and "..", which leaves
// nothing usable, becomes "untitled".
TEST_F(SiteFixture, HostileNamesStayInsideTheSiteFolder) {
    builder.primaryDraft = draft();
    builder.primaryDraftLocales = {locale(QStringLiteral("../../escaped")), locale(QStringLiteral("/tmp/abs")),
                                   locale(QStringLiteral("de-DE"))};
    builder.project.includeBlog = true;
    builder.project.includeDocs = true;
    auto post = BlogPost::create(QStringLiteral("x"));
    post.slug = QStringLiteral("../../../outside");
    auto dotPost = BlogPost::create(QStringLiteral(".."));
    dotPost.slug = QStringLiteral("..");
    auto page = DocPage::create(QStringLiteral("y"));
    page.slug = QStringLiteral("/etc/passwd");
    builder.blogPosts = {post, dotPost};
    builder.docPages = {page};
    built();

    const auto written = files();
    EXPECT_TRUE(written.contains(QStringLiteral("blog/outside.html")));
    EXPECT_TRUE(written.contains(QStringLiteral("blog/untitled.html")));
    EXPECT_TRUE(written.contains(QStringLiteral("docs/etc-passwd.html")));
    EXPECT_TRUE(written.contains(QStringLiteral("de-DE/index.html")));
    for (const auto &name : written) EXPECT_FALSE(name.contains(QStringLiteral(".."))) << name.toStdString();
    // Only locales of the locale table get a folder; the others are left out everywhere.
    EXPECT_FALSE(read(QStringLiteral("index.html")).contains(QStringLiteral("escaped")));
    // Counts every file below the temporary folder, which is the parent of the site. An equal
    // number means none was written beside the site folder.
    EXPECT_EQ(filesBelow(temp.path()).size(), written.size());
}
