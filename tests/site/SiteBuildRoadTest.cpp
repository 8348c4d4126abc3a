#include "SiteStudioFixture.h"

#include "ConnectTestSupport.h"
#include "site/SiteAddress.h"
#include "site/SiteBuilder.h"
#include "site/SiteEntries.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {
const char *kReviews = R"({"data":[{"type":"customerReviews","id":"r1","attributes":{"rating":5,"title":"Lovely",
  "body":"Does the job","reviewerNickname":"ann","createdDate":"2026-02-20T10:00:00Z","territory":"USA"}}]})";
}

// The build, preview and export road against real folders, the real generator
// and a fake App Store Connect for the reviews.
struct SiteBuildRoadTest : SiteStudioFixture {
    AscFakeServer asc;
    std::unique_ptr<SiteStudioModel> model;
    QList<QUrl> opened;
    QStringList revealed;
    QList<std::optional<QString>> exportAnswers;   // what the save panel returns, one per opening
    int panelsOpened = 0;
    int anotherFolderAsked = 0;
    bool wantsAnotherFolder = false;
    QStringList suggestions;   // the folder names the save panel offered
    SiteProject site;

    void SetUp() override {
        SiteStudioFixture::SetUp();
        credentials.setCredentials(testCredentials());
        site = SiteProject::create(QStringLiteral("MyApp"));
        ASSERT_FALSE(store.insert(site));
        model = std::make_unique<SiteStudioModel>(store, options(asc.url()));
        SiteStudioModel::Seams seams;
        seams.openInBrowser = [this](const QUrl &page) { opened.append(page); };
        seams.revealFolder = [this](const QString &folder) { revealed.append(folder); };
        seams.chooseExportFolder = [this](const QString &suggested) -> std::optional<QString> {
            suggestions.append(suggested);
            return panelsOpened < exportAnswers.size() ? exportAnswers[panelsOpened++] : std::nullopt;
        };
        seams.chooseAnotherFolder = [this](const QString &) {
            ++anotherFolderAsked;
            return wantsAnotherFolder;
        };
        model->setSeams(seams);
        model->setSelectedID(site.id);
    }
    void build(bool preview) { QCoro::waitFor(model->buildSite(site.id, preview)); }
};

TEST_F(SiteBuildRoadTest, PreviewWritesAFreshFolderEachTimeAndOpensItsIndex) {
    build(true);
    build(true);
    ASSERT_EQ(opened.size(), 2);
    const QRegularExpression name(QStringLiteral("^Tolvaren-Site-Preview-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QStringList folders;
    for (const auto &page : opened) {
        const QFileInfo index(page.toLocalFile());
        EXPECT_EQ(index.fileName(), "index.html");
        EXPECT_TRUE(index.isFile());
        EXPECT_EQ(index.dir().absolutePath(), QDir(folder.path()).absoluteFilePath(index.dir().dirName()));
        EXPECT_TRUE(name.match(index.dir().dirName()).hasMatch()) << index.dir().dirName().toStdString();
        folders << index.dir().dirName();
    }
    EXPECT_NE(folders[0], folders[1]);
    EXPECT_TRUE(QDir(folder.path(folders[0])).exists()) << "an earlier preview stays";
    EXPECT_EQ(model->status(), "Opened preview in your default browser. (Add a Canonical website URL in Contact + Links "
                               "for sitemap.xml to be generated.)");
    EXPECT_EQ(model->lastBuiltFolder(), folder.path(folders[1]));
    EXPECT_FALSE(model->isBuilding());
    EXPECT_TRUE(store.fetch<SiteProject>(site.id)->lastBuiltAt) << "the build time is stored";
}

TEST_F(SiteBuildRoadTest, ExportNeverReplacesAFolderThatIsNotOurs) {
    const auto foreign = folder.path(QStringLiteral("MyApp-site"));
    QDir().mkpath(foreign);
    QFile keep(foreign + "/thesis.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("years of work");
    keep.close();

    exportAnswers = {foreign};
    build(false);   // the user declines to pick another folder
    EXPECT_EQ(anotherFolderAsked, 1);
    EXPECT_TRUE(QFile::exists(foreign + "/thesis.txt"));
    EXPECT_FALSE(QFile::exists(foreign + "/index.html"));
    EXPECT_FALSE(model->status()) << "a cancelled export says nothing";
    EXPECT_FALSE(model->isBuilding());
    EXPECT_TRUE(revealed.isEmpty());

    // Picking another folder after the question exports there.
    const auto fresh = folder.path(QStringLiteral("exports/MyApp-site"));
    exportAnswers = {foreign, fresh};
    panelsOpened = 0;
    wantsAnotherFolder = true;
    build(false);
    EXPECT_TRUE(QFile::exists(foreign + "/thesis.txt"));
    EXPECT_TRUE(QFile::exists(fresh + "/index.html"));
    EXPECT_EQ(model->status(), "Exported site to MyApp-site. (Add a Canonical website URL in Contact + Links for sitemap.xml to be generated.)");
    EXPECT_EQ(revealed, QStringList{fresh});

    // An earlier export is replaced without asking; a website URL drops the hint.
    anotherFolderAsked = 0;
    model->setField(&SiteProject::websiteURL, QStringLiteral(" "));
    exportAnswers = {fresh};
    panelsOpened = 0;
    build(false);
    EXPECT_EQ(anotherFolderAsked, 0);
    EXPECT_EQ(model->status(), "Exported site to MyApp-site.");

    // An earlier export the user has since added a file to isn't ours alone any more.
    QFile added(fresh + "/notes.txt");
    ASSERT_TRUE(added.open(QIODevice::WriteOnly));
    added.close();
    exportAnswers = {fresh};
    panelsOpened = 0;
    wantsAnotherFolder = false;
    build(false);
    EXPECT_EQ(anotherFolderAsked, 1);
    EXPECT_TRUE(QFile::exists(fresh + "/notes.txt"));
    EXPECT_TRUE(QFile::exists(fresh + "/index.html"));
    EXPECT_FALSE(model->status());
    EXPECT_FALSE(model->isBuilding());
}

TEST_F(SiteBuildRoadTest, CancelledPanelEndsSilently) {
    exportAnswers = {std::nullopt};
    build(false);
    EXPECT_EQ(suggestions, QStringList{"MyApp-site"});
    EXPECT_FALSE(model->status());
    EXPECT_FALSE(model->isBuilding());
    EXPECT_FALSE(model->lastBuiltFolder());

    // A name with a slash is offered as one folder name, not as a folder inside another.
    model->setField(&SiteProject::name, QStringLiteral("Tide/Moon"));
    suggestions.clear();
    build(false);
    EXPECT_EQ(suggestions, QStringList{"Tide-Moon-site"});
}

// Reviews are asked for only with testimonials on, an app picked and complete
// credentials; the site is built in every case, and when it asked for
// testimonials and shows none (no app, no credentials, a read that failed,
// no review of 4 or 5 stars) the status line says why.
TEST_F(SiteBuildRoadTest, ReviewsAreAskedForOnlyUnderAllThreeConditionsAndMissingTestimonialsAreExplained) {
    const FakeServer::Response fourStars = FakeServer::json(kReviews);
    const FakeServer::Response lowRatings = FakeServer::json(
        R"({"data":[{"type":"customerReviews","id":"r9","attributes":{"rating":2,"title":"Meh","body":"No.","reviewerNickname":"x",)"
        R"("createdDate":"2026-01-02T10:00:00Z","territory":"USA"}}]})");
    const FakeServer::Response refused = FakeServer::json(R"({"errors":[{"status":"401"}]})", 401);
    struct Case {
        const char *what;
        bool include;
        QString app;
        bool complete;
        std::optional<FakeServer::Response> answer;   // none: nothing asked
        QString says;                                  // the sentence after "Opened preview in your default browser."
    };
    const Case cases[] = {
        {"testimonials off", false, "42", true, std::nullopt, {}},
        {"no app picked", true, "", true, std::nullopt, QStringLiteral(" No testimonials: no app is picked under Reviews testimonials.")},
        {"no credentials", true, "42", false, std::nullopt,
         QStringLiteral(" No testimonials: App Store Connect isn't connected in Settings, so no reviews were read.")},
        {"reviews read", true, "42", true, fourStars, {}},
        {"none of 4 or 5 stars", true, "42", true, lowRatings,
         QStringLiteral(" No testimonials: the app's only review has fewer than 4 stars.")},
        {"an expired key", true, "42", true, refused,
         QStringLiteral(" No testimonials: reading the app's reviews failed. App Store Connect answered HTTP 401")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.answer) asc.on("GET", "/v1/apps/42/customerReviews", *c.answer);
        model->setField(&SiteProject::includeReviews, c.include);
        model->setField(&SiteProject::ascAppID, c.app);
        credentials.setCredentials(c.complete ? testCredentials() : ASCCredentials{});
        asc.clear();
        build(true);
        EXPECT_EQ(asc.count(), c.answer ? 1 : 0);
        const QString opened = QStringLiteral("Opened preview in your default browser.");
        ASSERT_TRUE(model->status());
        EXPECT_TRUE(model->status()->startsWith(opened + c.says)) << model->status()->toStdString();
        if (c.says.isEmpty()) EXPECT_FALSE(model->status()->contains(QStringLiteral("testimonials"))) << model->status()->toStdString();
        // The sentence comes before the hint on the site's address, which the site has none of.
        EXPECT_TRUE(model->status()->endsWith(SiteStudioModel::successHint(*store.fetch<SiteProject>(site.id))));
    }
    EXPECT_EQ(asc.last().target, "/v1/apps/42/customerReviews?limit=30&sort=-createdDate&include=response");
}

TEST_F(SiteBuildRoadTest, OnlyTheSitesOwnPostsAndLiveMembersReachTheGenerator) {
    const auto text = SiteResolvers::identityText(site);
    auto mine = BlogPost::create(QStringLiteral("Ours"));
    mine.siteID = text;
    auto theirs = BlogPost::create(QStringLiteral("Theirs"));
    theirs.siteID = QStringLiteral("SiteProject/other");
    store.insert(mine);
    store.insert(theirs);
    model->setField(&SiteProject::includeBlog, true);
    build(true);
    const QDir built(*model->lastBuiltFolder());
    EXPECT_TRUE(QFile::exists(built.filePath("blog/ours.html")));
    EXPECT_FALSE(QFile::exists(built.filePath("blog/theirs.html")));

    model->setField(&SiteProject::includeBlog, false);
    build(true);
    EXPECT_FALSE(QDir(*model->lastBuiltFolder()).exists("blog")) << "a switched-off blog gets no posts";

    // A portfolio whose member list names a deleted site keeps the others in order.
    auto alpha = SiteProject::create(QStringLiteral("Alpha"));
    alpha.includeReviews = true;   // and no app picked: its testimonials can't be read
    auto a = insert(alpha, 1);
    auto b = insert(SiteProject::create(QStringLiteral("Beta")), 2);
    model->setField(&SiteProject::isPortfolio, true);
    model->setField(&SiteProject::portfolioMemberSiteIDs,
                    QStringList{SiteResolvers::identityText(b), QStringLiteral("SiteProject/deleted"), SiteResolvers::identityText(a)});
    build(true);
    QFile index(QDir(*model->lastBuiltFolder()).filePath("index.html"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const auto html = QString::fromUtf8(index.readAll());
    EXPECT_GT(html.indexOf("Alpha"), html.indexOf("Beta")) << "members keep their order";
    EXPECT_GE(html.indexOf("Beta"), 0);
    EXPECT_TRUE(model->status()->contains(
        QStringLiteral("No testimonials on \u201cAlpha\u201d: no app is picked under Reviews testimonials.")))
        << model->status()->toStdString();
    EXPECT_EQ(model->status()->count(QStringLiteral("No testimonials")), 1) << "Beta asked for none";
}

// What the address field and the build's status say about a hostile address
// is what the build wrote: a refused address writes no sitemap, no sitemap
// line in robots.txt and no canonical links, and its message quotes the text
// as typed, each control character written as its code.
TEST_F(SiteBuildRoadTest, TheStatusTheFieldAndTheWrittenFilesAgreeOnEveryAddress) {
    const QString nul(QChar(0));
    struct Case {
        QString typed;
        QString base;     // the address pages are written with; empty: refused
        QString quoted;   // a part of the message, for a refused address
    };
    const Case cases[] = {
        {QStringLiteral("https://exa\u0001mple.com/"), {}, QStringLiteral("\u201cexa\\u0001mple.com\u201d can't be a host name")},
        {QStringLiteral("https://exa\u0007mple.com/"), {}, QStringLiteral("\u201cexa\\u0007mple.com\u201d can't be a host name")},
        {QStringLiteral("https://exa\u007Fmple.com/"), {}, QStringLiteral("\u201cexa\\u007Fmple.com\u201d can't be a host name")},
        {QStringLiteral("https://example.com\u0085/app/"), {}, QStringLiteral("\u201cexample.com\\u0085\u201d can't be a host name")},
        // Control characters around "://" don't hide the one in the host.
        {QStringLiteral("http") + nul + u':' + nul + nul + QStringLiteral("//e\u001Aex.htm"), {},
         QStringLiteral("\u201ce\\u001Aex.htm\u201d can't be a host name")},
        // Nor does one in the scheme, the "://", the port or the user name pass as another address.
        {QStringLiteral("ht\u0001tps://example.com/"), {}, QStringLiteral("\u201cht\\u0001tps://example.com\u201d holds a control character")},
        {QStringLiteral("https:/\u001B/example.com/"), {}, QStringLiteral("\u201chttps:/\\u001B/example.com\u201d holds a control character")},
        {QStringLiteral("https://example.com:80\u000180/"), {}, QStringLiteral("\u201cexample.com:80\\u000180\u201d holds a control character")},
        {QStringLiteral("https://me\u0001@example.com/"), {}, QStringLiteral("\u201cme\\u0001@example.com\u201d holds a control character")},
        // Nor one in the path: the pages would name another folder than the one typed.
        {QStringLiteral("https://example.com/a\u0001pp/"), {}, QStringLiteral("\u201c/a\\u0001pp/\u201d holds a control character")},
        {QStringLiteral("https://example.com/app\u007F/index.html"), {},
         QStringLiteral("\u201c/app\\u007F/index.html\u201d holds a control character")},
        // At the ends they are left out, as a browser leaves them, and so are tabs
        // and line breaks in the path, and anything in a query the pages leave out.
        {QStringLiteral("\u0001 https://example.com/a\tb/\r\n \u007F"), QStringLiteral("https://example.com/ab/"), {}},
        {QStringLiteral("https://example.com/app/?ref=a\u0001b"), QStringLiteral("https://example.com/app/"), {}},
        {QStringLiteral("https://example.com/"), QStringLiteral("https://example.com/"), {}},
    };
    const QString refusedHint = QStringLiteral(" (The Canonical website URL in Contact + Links isn't a full web address, so no sitemap.xml was generated. ");
    for (const auto &c : cases) {
        SCOPED_TRACE(QString(c.typed).replace(QChar(0), QStringLiteral("\\0")).toStdString());
        model->setField(&SiteProject::websiteURL, c.typed);
        build(true);
        ASSERT_TRUE(model->lastBuiltFolder());
        const QDir built(*model->lastBuiltFolder());
        const auto read = [&built](const char *name) {
            QFile file(built.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const auto field = SiteAddress::problemWith(model->selectedProject()->websiteURL).value_or(QString());
        const auto status = model->status().value_or(QString());
        const bool refused = c.base.isEmpty();
        // The field, the status and the files: all three say the same.
        EXPECT_EQ(field.contains(QStringLiteral("no sitemap.xml")), refused) << field.toStdString();
        EXPECT_EQ(status.contains(refusedHint), refused) << status.toStdString();
        EXPECT_EQ(built.exists(QStringLiteral("sitemap.xml")), !refused);
        EXPECT_EQ(read("robots.txt").contains(QStringLiteral("Sitemap:")), !refused) << read("robots.txt").toStdString();
        EXPECT_EQ(read("index.html").contains(QStringLiteral("rel=\"canonical\"")), !refused);
        if (refused) {
            EXPECT_TRUE(field.startsWith(c.quoted)) << field.toStdString();
            EXPECT_TRUE(status.contains(c.quoted)) << status.toStdString();
        } else {
            EXPECT_EQ(read("robots.txt"), QStringLiteral("User-agent: *\nAllow: /\n\nSitemap: ") + c.base + QStringLiteral("sitemap.xml"));
            EXPECT_TRUE(read("index.html").contains(QStringLiteral("<link rel=\"canonical\" href=\"") + c.base + u'"'));
        }
    }
}
