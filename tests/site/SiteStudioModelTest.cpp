/*
 * Drives SiteStudioModel without widgets, against a real store file, and compares what the model
 * shows with what the store holds. Tests seed sites with insert(), whose minute argument decides
 * their place in the list, newest first, then select a site and call the model. Edits wait in
 * edits() until their delay runs out, flush() is called or the model is destroyed, so a test has
 * to bring one of these about before it looks for an edit in the store. The hint test at the end
 * needs no store and sets a static function against what SiteAddress says of the same text.
 */
#include "SiteStudioFixture.h"

#include "ConnectTestSupport.h"
#include "connect/ASCService.h"
#include "site/SiteAddress.h"
#include "site/SiteEntries.h"
#include "support/Patience.h"

#include <QTest>

using SiteStudioModelTest = SiteStudioFixture;

namespace {
// Keeps the order of the list, so a comparison checks the sorting as well as the names.
QStringList names(const QList<SiteProject> &sites) {
    QStringList result;
    for (const auto &site : sites) result << site.name;
    return result;
}
}

TEST_F(SiteStudioModelTest, FirstVisitCreatesSiteOneAndNamesCountTheList) {
    SiteStudioModel model(store, options());
    model.ensureSelection();
    ASSERT_EQ(model.projects().size(), 1);
    EXPECT_EQ(model.selectedProject()->name, "Site 1");
    EXPECT_EQ(store.fetch<SiteProject>().size(), 1) << "saved at once";

    // The clock has to move, or both sites would carry the same stamp. The list runs newest first,
    // which is why projects().last() below is Site 1.
    clock.advance(60);
    model.newSite();
    EXPECT_EQ(model.selectedProject()->name, "Site 2");
    // Names aren't unique: delete number 1, and the next new site is number 2 again.
    const auto first = model.projects().last();
    // One site is left, so the next name counts 1 + 1 and comes out as "Site 2" once more. Code
    // that needs to tell sites apart has to use the id.
    model.deleteSite(first.id, false);
    clock.advance(60);
    model.newSite();
    EXPECT_EQ(names(model.projects()), (QStringList{"Site 2", "Site 2"}));
}

TEST_F(SiteStudioModelTest, DuplicateCopiesSourcesAndLooksButNotTheRest) {
    auto source = SiteProject::create(QStringLiteral("Launch"));
    source.linkedDraftID = QStringLiteral("MetadataDraft/x");
    source.selectedScreenshotIDs = {QStringLiteral("ScreenshotProject/a")};
    source.ctaText = QStringLiteral("Get it");
    source.themeRaw = QStringLiteral("Dark");
    source.supportEmail = QStringLiteral("help@example.com");
    source.includePrivacy = false;
    source.includeReviews = true;
    source.includeLocales = false;
    source.isPortfolio = true;
    source.includeBlog = true;
    source.ascAppID = QStringLiteral("99");
    source = insert(source, 0);
    SiteStudioModel model(store, options());
    model.setSelectedID(source.id);
    model.duplicateSelected();
    // The duplicate becomes the selected site, so this reads the copy and no longer the source.
    const auto copy = *model.selectedProject();
    EXPECT_EQ(copy.name, "Launch copy");
    EXPECT_NE(copy.id, source.id);
    EXPECT_EQ(copy.linkedDraftID, source.linkedDraftID);
    EXPECT_EQ(copy.selectedScreenshotIDs, source.selectedScreenshotIDs);
    EXPECT_EQ(copy.ctaText, "Get it");
    EXPECT_EQ(copy.themeRaw, "Dark");
    EXPECT_EQ(copy.supportEmail, source.supportEmail);
    EXPECT_FALSE(copy.includePrivacy);
    // For these four switches the source holds the opposite value, so the checks show that the
    // copy starts afresh here. The "99" of ascAppID is dropped in the same way.
    EXPECT_FALSE(copy.includeReviews);
    EXPECT_TRUE(copy.includeLocales);
    EXPECT_FALSE(copy.isPortfolio);
    EXPECT_FALSE(copy.includeBlog);
    EXPECT_TRUE(copy.ascAppID.isEmpty());
}

TEST_F(SiteStudioModelTest, DeletingASiteDeletesOrKeepsItsPostsAndPagesAsChosen) {
    auto keep = insert(SiteProject::create(QStringLiteral("Keep")), 1);
    auto drop = insert(SiteProject::create(QStringLiteral("Drop")), 2);
    // Posts and pages refer to their site by this text, so it still finds them once the site
    // itself is gone.
    const auto keepText = SiteResolvers::identityText(keep), dropText = SiteResolvers::identityText(drop);
    SiteEntries::insertPost(store, keepText);
    SiteEntries::insertPage(store, keepText, 0);
    SiteEntries::insertPost(store, dropText);
    SiteEntries::insertPage(store, dropText, 0);
    // Belongs to neither site, and must outlive both deletions: only entries with the deleted
    // site's own text may go.
    SiteEntries::insertPost(store, QStringLiteral("SiteProject/other"));

    SiteStudioModel model(store, options());
    // One post and one page make 2; the entries of the other site and the stray post don't count.
    EXPECT_EQ(model.attachedEntryCount(drop.id), 2);
    model.setSelectedID(drop.id);
    model.deleteSite(drop.id, true);
    EXPECT_EQ(SiteEntries::posts(store, dropText).size(), 0);
    EXPECT_EQ(SiteEntries::pages(store, dropText).size(), 0);
    EXPECT_EQ(model.selectedID(), keep.id) << "the next site is chosen";

    model.deleteSite(keep.id, false);
    EXPECT_EQ(SiteEntries::posts(store, keepText).size(), 1) << "kept as the user chose";
    EXPECT_EQ(SiteEntries::pages(store, keepText).size(), 1);
    EXPECT_EQ(SiteEntries::posts(store, QStringLiteral("SiteProject/other")).size(), 1);
    // Deleting the last site makes no new one in its place, so callers have to expect an empty
    // selection.
    EXPECT_FALSE(model.selectedProject());
    EXPECT_FALSE(model.selectedID());
}

TEST_F(SiteStudioModelTest, EditsShowAtOnceMoveTheSiteUpAndSurviveSwitchingAndClosing) {
    auto a = insert(SiteProject::create(QStringLiteral("A")), 1);
    auto b = insert(SiteProject::create(QStringLiteral("B")), 2);
    {
        SiteStudioModel model(store, options());
        model.edits().setDelay(std::chrono::hours(1));   // only a flush saves in this test
        model.setSelectedID(a.id);
        // B is stamped two minutes after the start. The clock must pass that before the edit
        // stamps A, or A would not rise above B.
        clock.advance(600);
        model.setField(&SiteProject::companyName, QStringLiteral("Ulmora"));
        EXPECT_EQ(names(model.projects()), (QStringList{"A", "B"})) << "the edited site moves to the top at once";
        EXPECT_EQ(model.selectedProject()->companyName, "Ulmora");
        // The model lays pending edits over the stored record, so until a save the two differ on
        // purpose.
        EXPECT_TRUE(store.fetch<SiteProject>(a.id)->companyName.isEmpty()) << "not yet saved";

        model.setSelectedID(b.id);   // switching keeps A's pending edit
        model.setField(&SiteProject::blogTitle, QStringLiteral("News"));
        EXPECT_EQ(model.project(a.id)->companyName, "Ulmora");
        model.setTheme(SiteTheme::glass);
    }   // closing the screen saves what is pending
    EXPECT_EQ(store.fetch<SiteProject>(a.id)->companyName, "Ulmora");
    EXPECT_EQ(store.fetch<SiteProject>(a.id)->updatedAt, clock.now());
    EXPECT_EQ(store.fetch<SiteProject>(b.id)->blogTitle, "News");
    // The stored text is not the enum's name: SiteTheme::glass is written as "Liquid Glass", and
    // saved sites depend on that spelling.
    EXPECT_EQ(store.fetch<SiteProject>(b.id)->themeRaw, "Liquid Glass");
}

TEST_F(SiteStudioModelTest, DebouncedSaveKeepsFieldsOtherScreensChanged) {
    auto site = insert(SiteProject::create(QStringLiteral("A")), 1);
    SiteStudioModel model(store, options());
    model.edits().setDelay(std::chrono::milliseconds(20));
    model.setSelectedID(site.id);
    model.setField(&SiteProject::supportEmail, QStringLiteral("a@example.com"));
    // The pending save must put just the edited field into the record as the store then has it.
    // Writing back the whole site as the model first read it would lose lastBuiltAt.
    auto other = *store.fetch<SiteProject>(site.id);   // another writer changes another field meanwhile
    other.lastBuiltAt = clock.now();
    store.save(other);
    // Waits for the delay to run out by itself; a flush() would leave the delayed save untested.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.edits().hasPending(); }, patientMs));
    const auto stored = store.fetch<SiteProject>(site.id);
    EXPECT_EQ(stored->supportEmail, "a@example.com");
    EXPECT_EQ(stored->lastBuiltAt, clock.now());
}

TEST_F(SiteStudioModelTest, TogglesWriteTheirListsAndStamp) {
    auto site = insert(SiteProject::create(QStringLiteral("A")), 1);
    SiteStudioModel model(store, options());
    model.setSelectedID(site.id);
    // A toggle adds an absent id and removes a present one: A, C and B go in, the second C takes C
    // out, and A and B remain. The ids needn't name existing sites.
    for (const auto *id : {"A", "C", "B", "C"}) model.toggleMember(QString::fromLatin1(id));
    model.toggleScreenshot(QStringLiteral("S1"));
    model.toggleScreenshot(QStringLiteral("S2"));
    model.toggleScreenshot(QStringLiteral("S1"));
    model.togglePromo(QStringLiteral("P"));
    model.edits().flush();
    const auto stored = store.fetch<SiteProject>(site.id);
    EXPECT_EQ(stored->portfolioMemberSiteIDs, (QStringList{"A", "B"}));
    EXPECT_EQ(stored->selectedScreenshotIDs, (QStringList{"S2"}));
    EXPECT_EQ(stored->selectedPromoIDs, (QStringList{"P"}));
    EXPECT_EQ(stored->updatedAt, clock.now());
}

TEST_F(SiteStudioModelTest, AppsLoadOnlyWithCompleteCredentialsAndAFailureShowsNone) {
    AscFakeServer asc;
    asc.on("GET", "/v1/apps", FakeServer::json(R"({"data":[{"type":"apps","id":"1","attributes":{"name":"Tide",
        "bundleId":"com.example.tide","sku":"t","primaryLocale":"en-US"}}]})"));
    SiteStudioModel model(store, options(asc.url()));
    // waitFor runs the event loop until the coroutine is done, so the checks after it see the
    // finished load.
    QCoro::waitFor(model.loadASCApps());
    EXPECT_EQ(asc.count(), 0) << "no request without complete credentials";
    EXPECT_TRUE(model.ascApps().isEmpty());

    // The model already exists at this point: it has to look at the credentials on each load, not
    // just when it is built.
    credentials.setCredentials(testCredentials());
    QCoro::waitFor(model.loadASCApps());
    ASSERT_EQ(model.ascApps().size(), 1);
    EXPECT_EQ(model.ascApps().first().bundleId, "com.example.tide");
    EXPECT_FALSE(model.isLoadingASC());

    asc.on("GET", "/v1/apps", FakeServer::json(R"({"errors":[{"status":"500"}]})", 500));
    ASCService::forgetAppLists();   // the list read a moment ago is no longer fresh
    QCoro::waitFor(model.loadASCApps());
    // The app loaded before is dropped on failure, so an old list can't pass for the account's
    // present one.
    EXPECT_TRUE(model.ascApps().isEmpty());
    EXPECT_FALSE(model.status()) << "a failed apps request says nothing";
}

// The build's closing hint follows the address field: nothing typed asks for
// an address, an address that can't name pages says no sitemap was made, and
// what the field says nothing about (blanks, control characters) adds nothing.
TEST(SiteStudioModelHint, TheSuccessHintFollowsWhatTheFieldSays) {
    const QString add = QStringLiteral(" (Add a Canonical website URL in Contact + Links for sitemap.xml to be generated.)");
    const QString notFull =
        QStringLiteral(" (The Canonical website URL in Contact + Links isn't a full web address, so no sitemap.xml was generated.)");
    const std::pair<QString, QString> cases[] = {
        {QString(), add},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("\u0001\u0002"), QString()},
        {QStringLiteral("example.com"), notFull},
        {QStringLiteral("https://exa mple.com/"), notFull},
        {QStringLiteral("https://example.com/#top"), QString()},
        {QStringLiteral("https://example.com/"), QString()},
        {QStringLiteral("https://example.com:0/"), notFull},
        {QStringLiteral("https://999.1.1.1/"), notFull},
    };
    for (const auto &[typed, hint] : cases) {
        auto site = SiteProject::create(QStringLiteral("Site"));
        site.websiteURL = typed;
        const auto shown = SiteStudioModel::successHint(site);
        if (hint == notFull) {
            // The status gives the reason the field gives.
            const auto reason = SiteAddress::reasonWith(typed);
            // Must hold before the reason is read below. A failure here ends the whole test, not
            // just this case.
            ASSERT_TRUE(reason.has_value()) << typed.toStdString();
            // chopped(1) takes off the closing bracket, so the reason lands inside the brackets
            // and the bracket is put back after it.
            EXPECT_EQ(shown, notFull.chopped(1) + u' ' + *reason + u')');
        } else {
            EXPECT_EQ(shown, hint) << typed.toStdString();
        }
        // Holds both ways: the field speaks of a missing sitemap exactly when the hint does. An
        // address without a problem counts as empty text, and the one with "#top" may have a
        // message as long as it doesn't mention this.
        EXPECT_EQ(hint == notFull, SiteAddress::problemWith(typed).value_or(QString()).contains(QStringLiteral("no sitemap.xml")))
            << typed.toStdString();
    }
}
