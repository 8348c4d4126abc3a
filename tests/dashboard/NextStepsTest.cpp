// The next-steps rules: which listing fields yield which steps, and which
// steps the panel lists under each scope.
#include "DashboardFixture.h"

#include "dashboard/NextSteps.h"

using namespace NextSteps;

namespace {

// A draft whose fields all pass the field rules.
MetadataDraft completeDraft(const QString &name) {
    MetadataDraft draft = MetadataDraft::create(name);
    draft.appName = QString(18, QLatin1Char('a'));
    draft.subtitle = QString(18, QLatin1Char('s'));
    draft.keywords = QString(80, QLatin1Char('k'));
    draft.appDescription = QString(600, QLatin1Char('d'));
    draft.whatsNew = QStringLiteral("Fixes");
    return draft;
}

QStringList suffixes(const QList<Step> &steps, const MetadataDraft &draft) {
    QStringList result;
    for (const auto &step : steps) result.append(step.id.mid(draft.id.toString().size()));
    return result;
}

}

struct NextStepsTest : DashboardFixture {};

TEST_F(NextStepsTest, FieldRulesAndTheirBoundaries) {
    struct Case {
        const char *what;
        std::function<void(MetadataDraft &)> edit;
        QStringList expected;   // the field steps (before ".audit")
        QString detail;         // of the first step, when checked
        SidebarItem tool = SidebarItem::metadataEditor;
    };
    const QString flag = QStringLiteral("🇸🇪");   // one character of four code units
    const QList<Case> cases{
        {"complete", [](MetadataDraft &) {}, {}, {}},
        {"title 17", [](MetadataDraft &d) { d.appName = QString(17, 'a'); }, {".title.short"},
         "You're using only 17/30 chars. Append one strong keyword phrase — Title carries the most weight."},
        {"title of 17 flags counts characters", [&](MetadataDraft &d) { d.appName = flag.repeated(17); }, {".title.short"},
         "You're using only 17/30 chars. Append one strong keyword phrase — Title carries the most weight."},
        {"title of 18 flags", [&](MetadataDraft &d) { d.appName = flag.repeated(18); }, {}, {}},
        {"title empty", [](MetadataDraft &d) { d.appName.clear(); }, {".title.empty"},
         "The Title is the single biggest ASO ranking factor. Add it (up to 30 characters)."},
        {"subtitle 17", [](MetadataDraft &d) { d.subtitle = QString(17, 's'); }, {".subtitle.short"},
         "Only 17/30 chars used. Every extra keyword can lift you a tier."},
        {"subtitle empty", [](MetadataDraft &d) { d.subtitle.clear(); }, {".subtitle.empty"}, {}},
        {"keywords 79", [](MetadataDraft &d) { d.keywords = QString(79, 'k'); }, {".keywords.short"},
         "You're at 79/100. Use Keyword Opportunity to find what you're missing.", SidebarItem::keywordOpportunity},
        {"keywords empty", [](MetadataDraft &d) { d.keywords.clear(); }, {".keywords.empty"}, {}, SidebarItem::keywordResearch},
        {"description 599", [](MetadataDraft &d) { d.appDescription = QString(599, 'd'); }, {".desc.short"}, {}},
        {"description empty", [](MetadataDraft &d) { d.appDescription.clear(); }, {".desc.short"}, {}},
        {"what's new empty", [](MetadataDraft &d) { d.whatsNew.clear(); }, {".whatsnew.empty"},
         "An empty What's New looks dormant. Even \"Performance improvements\" beats blank."},
        {"what's new of one space", [](MetadataDraft &d) { d.whatsNew = QStringLiteral(" "); }, {}, {}},
    };
    const Context context{true, {}};
    for (const auto &c : cases) {
        MetadataDraft draft = insert(completeDraft(QStringLiteral("Draft")));
        c.edit(draft);
        const auto steps = buildSteps(draft, context);
        QStringList expected = c.expected;
        expected << ".audit" << ".preview" << ".shots";
        EXPECT_EQ(suffixes(steps, draft), expected) << c.what;
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(steps.first().tool, c.tool) << c.what;
            if (!c.detail.isEmpty()) {
                EXPECT_EQ(steps.first().detail, c.detail) << c.what;
            }
        }
    }
}

TEST_F(NextStepsTest, ABrandNewDraftGetsEveryStepInRuleOrder) {
    const MetadataDraft draft = insert(MetadataDraft::create(QStringLiteral("Untitled draft")));
    const auto steps = buildSteps(draft, Context{});
    EXPECT_EQ(suffixes(steps, draft), (QStringList{".title.empty", ".subtitle.empty", ".keywords.empty", ".desc.short", ".whatsnew.empty",
                                                    ".audit", ".preview", ".track", ".shots"}));
    for (const auto &step : steps) {
        EXPECT_EQ(step.appName, QStringLiteral("Untitled draft"));   // no appName: the draft's name
        EXPECT_EQ(step.draftID, draft.id);
        EXPECT_TRUE(step.id.startsWith(draft.id.toString()));
    }
    EXPECT_EQ(label(steps.first().priority), QStringLiteral("HIGH IMPACT"));
    const auto top = visibleSteps(steps, {}, topScope);
    EXPECT_EQ(suffixes(top, draft), (QStringList{".title.empty", ".subtitle.empty", ".keywords.empty"}));
}

TEST_F(NextStepsTest, OnlyTheFirstSiteLinkedToTheDraftDecidesTheScreenshotsStep) {
    const MetadataDraft draft = insert(completeDraft(QStringLiteral("A")));
    const QString key = draft.id.toString();
    SiteProject other = SiteProject::create(QStringLiteral("other"));
    other.linkedDraftID = QStringLiteral("MetadataDraft/another");
    other.selectedScreenshotIDs = {QStringLiteral("ScreenshotProject/x")};
    SiteProject withShots = SiteProject::create(QStringLiteral("with"));
    withShots.linkedDraftID = key;
    withShots.selectedScreenshotIDs = {QStringLiteral("ScreenshotProject/x")};
    SiteProject withoutShots = SiteProject::create(QStringLiteral("without"));
    withoutShots.linkedDraftID = key;

    const auto hasShots = [&](QList<SiteProject> sites) {
        return suffixes(buildSteps(draft, Context{true, sites}), draft).contains(".shots");
    };
    EXPECT_TRUE(hasShots({}));
    EXPECT_TRUE(hasShots({other}));
    EXPECT_FALSE(hasShots({other, withShots}));
    EXPECT_TRUE(hasShots({withoutShots, withShots}));
    EXPECT_FALSE(hasShots({withShots, withoutShots}));
}

TEST_F(NextStepsTest, TopPicksSpreadOverDraftsAndAllKeepsDraftOrder) {
    QList<MetadataDraft> drafts;
    for (int i = 0; i < 4; ++i) drafts.append(insert(MetadataDraft::create(QStringLiteral("Draft %1").arg(i))));
    const Context context{};
    const auto idsOf = [](const QList<Step> &steps) {
        QStringList ids;
        for (const auto &s : steps) ids.append(s.id);
        return ids;
    };
    const auto key = [&](int draft, const char *suffix) { return drafts[draft].id.toString() + QLatin1String(suffix); };

    const auto two = allSteps(drafts.mid(0, 2), context);
    EXPECT_EQ(idsOf(visibleSteps(two, {}, topScope)),
              (QStringList{key(0, ".title.empty"), key(0, ".subtitle.empty"), key(0, ".keywords.empty"), key(1, ".title.empty")}));

    const auto four = allSteps(drafts, context);
    EXPECT_EQ(idsOf(visibleSteps(four, {}, topScope)),
              (QStringList{key(0, ".title.empty"), key(0, ".subtitle.empty"), key(0, ".keywords.empty"), key(1, ".title.empty"),
                           key(2, ".title.empty")}));
    // Any scope other than "all" picks the same way.
    EXPECT_EQ(visibleSteps(four, {}, QStringLiteral("bogus")), visibleSteps(four, {}, topScope));

    // A dismissed step is gone and the next eligible one moves up.
    const QSet<QString> dismissed{key(0, ".subtitle.empty")};
    EXPECT_EQ(idsOf(visibleSteps(allSteps(drafts.mid(0, 1), context), dismissed, topScope)),
              (QStringList{key(0, ".title.empty"), key(0, ".keywords.empty"), key(0, ".audit")}));

    // "all": by draft, rule order, uncapped, dismissals still apply.
    const auto all = visibleSteps(four, dismissed, allScope);
    EXPECT_EQ(all.size(), four.size() - 1);
    EXPECT_EQ(all.first().id, key(0, ".title.empty"));
    EXPECT_EQ(all[1].id, key(0, ".keywords.empty"));
    EXPECT_EQ(all.last().id, key(3, ".shots"));
}

TEST_F(NextStepsTest, DraftsWhoseOnlyHighStepIsTheTitleGiveThreePicks) {
    QList<MetadataDraft> drafts;
    for (int i = 0; i < 3; ++i) {
        MetadataDraft draft = completeDraft(QStringLiteral("D%1").arg(i));
        draft.appName.clear();
        drafts.append(insert(draft));
    }
    const auto top = visibleSteps(allSteps(drafts, Context{true, {}}), {}, topScope);
    ASSERT_EQ(top.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(top[i].id, drafts[i].id.toString() + ".title.empty");
    EXPECT_TRUE(visibleSteps(allSteps({}, Context{}), {}, topScope).isEmpty());
}
