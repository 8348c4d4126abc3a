/*
 * Checks the functions that turn the link texts kept in a site into the stored projects they stand
 * for, plus the toggles and labels for choosing them. The fixture tests insert records with a
 * number that sets their age, a higher one being newer, then read newest-first lists and pass
 * those to the resolvers. A resolver sees the lists it is given, not the store, so the tests read
 * again after a save or removal. The toggle and label tests need no store and work on plain
 * values.
 */
#include "SiteStudioFixture.h"

#include "site/SiteResolvers.h"

using namespace SiteResolvers;

using SiteResolversTest = SiteStudioFixture;

TEST_F(SiteResolversTest, DraftAndIconResolveByIdentifierOrNameInListOrder) {
    auto older = insert(MetadataDraft::create(QStringLiteral("Launch")), 1);
    auto newer = insert(MetadataDraft::create(QStringLiteral("Launch")), 2);
    // Without a draft whose name is empty, the empty-link check below would pass even if the
    // resolver compared an empty link with names.
    auto unnamed = insert(MetadataDraft::create(QString()), 3);
    auto icon = insert(IconProject::create(QStringLiteral("Logo")), 1);
    const auto lists = SourceLists::read(store);

    SiteProject site;
    EXPECT_FALSE(linkedDraft(site, lists.drafts)) << "an empty link never matches the draft with an empty name";
    EXPECT_FALSE(linkedIcon(site, lists.icons));

    // The older draft comes second in the list, so getting it back shows that the identity decided
    // and not the shared name.
    site.linkedDraftID = identityText(older);
    EXPECT_EQ(linkedDraft(site, lists.drafts)->id, older.id);
    site.linkedDraftID = QStringLiteral("Launch");   // a name: the newest draft of that name
    EXPECT_EQ(linkedDraft(site, lists.drafts)->id, newer.id);
    site.linkedDraftID = QStringLiteral("launch");   // exact text only
    EXPECT_FALSE(linkedDraft(site, lists.drafts));

    site.linkedIconID = identityText(icon);
    EXPECT_EQ(linkedIcon(site, lists.icons)->id, icon.id);
    store.remove(icon);
    EXPECT_FALSE(linkedIcon(site, SourceLists::read(store).icons)) << "a deleted icon resolves to nothing";
    Q_UNUSED(unnamed);
}

TEST_F(SiteResolversTest, SelectedScreenshotsAndPromosComeInListOrderNotSelectionOrder) {
    auto a = insert(ScreenshotProject::create(QStringLiteral("A")), 1);
    auto b = insert(ScreenshotProject::create(QStringLiteral("B")), 2);
    auto c = insert(ScreenshotProject::create(QStringLiteral("C")), 3);
    auto promo = insert(PromoGraphicProject::create(QStringLiteral("Hero")), 1);
    SiteProject site;
    // The last entry matches no stored screenshot: resolving drops it without failing, while the
    // site keeps its text. B is stored but left unselected to show that the list is filtered.
    site.selectedScreenshotIDs = {identityText(a), identityText(c), QStringLiteral("ScreenshotProject/gone")};
    site.selectedPromoIDs = {identityText(promo)};

    auto lists = SourceLists::read(store);
    auto names = [](const QList<ScreenshotProject> &list) {
        QStringList result;
        for (const auto &project : list) result << project.name;
        return result;
    };
    // Newest first the list is C, B, A; dropping the unselected B leaves C, A, although the
    // selection says A, C.
    EXPECT_EQ(names(selectedScreenshots(site, lists.screenshots)), (QStringList{"C", "A"}));
    EXPECT_EQ(selectedPromos(site, lists.promos).size(), 1);

    // An hour past the fixture's clock makes A newer than C. The save has to come before the next
    // read, or the list would keep its old order.
    a.updatedAt = clock.now().addSecs(3600);   // editing A later moves it to the front
    store.save(a);
    lists = SourceLists::read(store);
    EXPECT_EQ(names(selectedScreenshots(site, lists.screenshots)), (QStringList{"A", "C"}));
    EXPECT_EQ(selectedCountText(site.selectedScreenshotIDs), "3 selected") << "the stale entry still counts";
    Q_UNUSED(b);
}

TEST(SiteResolvers, ToggleRulesOfChipsAndPortfolioMembers) {
    // One starting list and one ID, with the result expected from each of the two toggles.
    struct Case {
        QStringList list;
        QString id;
        QStringList chips;     // toggledID
        QStringList members;   // toggledMember
    };
    const QList<Case> cases = {
        {{}, "A", {"A"}, {"A"}},
        {{"A", "C"}, "B", {"A", "C", "B"}, {"A", "C", "B"}},
        {{"A", "C", "B"}, "C", {"A", "B"}, {"A", "B"}},
        {{"A", "B", "A"}, "A", {"B", "A"}, {"B"}},   // chips remove the first, members every copy
    };
    for (const auto &c : cases) {
        EXPECT_EQ(toggledID(c.list, c.id), c.chips) << c.list.join(',').toStdString();
        EXPECT_EQ(toggledMember(c.list, c.id), c.members) << c.list.join(',').toStdString();
    }
    // Checking A, C, B gives [A, C, B]; unchecking C gives [A, B]; checking C again appends it.
    QStringList members;
    for (const auto *id : {"A", "C", "B", "C", "C"}) members = toggledMember(members, QString::fromLatin1(id));
    EXPECT_EQ(members, (QStringList{"A", "B", "C"}));
}

TEST_F(SiteResolversTest, PortfolioCandidatesLeaveOutTheShownSiteAndPortfolios) {
    auto shown = insert(SiteProject::create(QStringLiteral("Shown")), 1);
    auto other = insert(SiteProject::create(QStringLiteral("Other")), 2);
    auto portfolio = SiteProject::create(QStringLiteral("Folio"));
    // Set before the insert, so that the stored record fetched below carries the flag.
    portfolio.isPortfolio = true;
    portfolio = insert(portfolio, 3);
    auto older = insert(SiteProject::create(QStringLiteral("Older")), 0);
    // Newest first this gives Folio, Other, Shown, Older; the flag removes Folio and the ID
    // removes Shown.
    const auto sites = store.fetch(Query<SiteProject>().orderBy(&SiteProject::updatedAt, SortOrder::Descending));
    QStringList names;
    for (const auto &site : portfolioCandidates(sites, shown.id)) names << site.name;
    EXPECT_EQ(names, (QStringList{"Other", "Older"}));
    Q_UNUSED(other);
    Q_UNUSED(older);
}

TEST(SiteResolvers, SourceTexts) {
    auto draft = MetadataDraft::create(QStringLiteral("Spring"));
    EXPECT_EQ(draftOptionText(draft), "Spring");
    // With an app name set, that name leads and the draft's own name moves into parentheses.
    draft.appName = QStringLiteral("Tide");
    EXPECT_EQ(draftOptionText(draft), "Tide (Spring)");
    auto shot = ScreenshotProject::create(QStringLiteral("Home"));
    shot.setPreset(CanvasPreset::iPad13);
    EXPECT_EQ(screenshotChipText(shot), "Home · iPad 13\"");
    auto promo = PromoGraphicProject::create(QStringLiteral("Hero"));
    // A raw preset that matches no known case still gets a label, that of Open Graph.
    promo.presetRaw = QStringLiteral("nonsense");
    EXPECT_EQ(promoChipText(promo), "Hero · Open Graph");
}
