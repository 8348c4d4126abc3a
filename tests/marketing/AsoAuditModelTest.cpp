// The audit's inputs, the run and its failure, on a real store and a fake model.
#include "MarketingFixture.h"

#include "marketing/AsoAuditModel.h"
#include "store/SavedKeyword.h"
#include "store/TrackedCompetitor.h"
#include "support/AwaitSync.h"
#include "ui/SidebarSelectionStore.h"

namespace {

// Adds helpers that put keywords and competitors straight into the fixture's store with back-dated
// times, so each test decides what counts as newest: a larger secondsAgo means an older record.
// The tests then let AsoAuditModel read that store, choose a draft, run the audit through the fake
// model and look at the report, the error or the prompt that was sent.
struct AsoAuditModelTest : MarketingFixture {
    void addKeyword(const QString &term, int difficulty, int secondsAgo) {
        // The value after the difficulty is 100 - difficulty, so term0 with difficulty 40 carries
        // 60, which the prompt prints as its opportunity.
        auto keyword = SavedKeyword::create(term, QStringLiteral("us"), difficulty, 100 - difficulty, 0, 0, 0, {}, {});
        keyword.savedAt = QDateTime::currentDateTime().addSecs(-secondsAgo);
        // insert returns a reason only when it fails. ASSERT leaves this helper, not the test that
        // called it, and compiles here only because the helper returns void.
        ASSERT_FALSE(store.insert(keyword).has_value());
    }
    TrackedCompetitor addCompetitor(const QString &name, int secondsAgo, const QString &snapshotName = {}) {
        auto competitor = TrackedCompetitor::create(secondsAgo, QStringLiteral("com.example.") + name, name, QStringLiteral("us"), {});
        competitor.addedAt = QDateTime::currentDateTime().addSecs(-secondsAgo);
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value.
        EXPECT_FALSE(store.insert(competitor).has_value());
        if (!snapshotName.isEmpty()) {
            for (int age : {100, 10}) {   // the newer snapshot is the one that counts
                CompetitorSnapshot snapshot;
                snapshot.competitor = competitor.id;
                snapshot.capturedAt = QDateTime::currentDateTime().addSecs(-age);
                snapshot.trackName = age == 10 ? snapshotName : QStringLiteral("old name");
                // Both snapshots get the same description, so it is the name that tells which of
                // the two was read.
                snapshot.appDescription = QStringLiteral("About ") + snapshotName;
                EXPECT_FALSE(store.insert(snapshot).has_value());
            }
        }
        return competitor;
    }
};

}

// The entry lists hold everything that was chosen, 20 keywords and 7 competitors; the cut to 15
// and 5 shows up only in the prompt.
TEST_F(AsoAuditModelTest, SendsKeywordsWithoutAMadeUpPopularityAndTheNewestTickedCompetitors) {
    addDraft(QStringLiteral("Old"), QStringLiteral("Older App"), 60);
    const auto draft = addDraft(QStringLiteral("Draft"), QStringLiteral("Focus Timer"), 1);
    for (int i = 0; i < 20; ++i) addKeyword(QStringLiteral("term%1").arg(i), 40, i);   // term0 is the newest
    QList<TrackedCompetitor> competitors;
    // rival0 is the newest and rival6 the oldest, each one second apart, which fixes the order the
    // later checks rely on.
    for (int i = 0; i < 7; ++i) competitors.append(addCompetitor(QStringLiteral("rival%1").arg(i), i, QStringLiteral("Rival %1").arg(i)));
    const auto bare = addCompetitor(QStringLiteral("bare"), 0);   // no snapshot: no entry
    const auto unticked = addCompetitor(QStringLiteral("other"), 3, QStringLiteral("Other"));

    auto ai = readyService();
    model.answer(reportJson(72));
    AsoAuditModel audit(store, ai.get());
    audit.comeIntoView();
    EXPECT_EQ(audit.selectedDraft()->id, draft.id);
    EXPECT_EQ(audit.savedKeywordCount(), 20);
    for (const auto &c : competitors) audit.toggleCompetitor(c.id);
    audit.toggleCompetitor(bare.id);
    Q_UNUSED(unticked);

    const auto entries = audit.keywordEntries();
    // ASSERT here and for the rivals below, because first() must not be called on an empty list.
    ASSERT_EQ(entries.size(), 20);
    EXPECT_EQ(entries.first().term, QStringLiteral("term0"));
    EXPECT_FALSE(entries.first().popularity.has_value());
    const auto rivals = audit.competitorEntries();
    ASSERT_EQ(rivals.size(), 7);
    EXPECT_EQ(rivals.first().name, QStringLiteral("Rival 0"));   // from the newest snapshot, newest added first
    EXPECT_EQ(rivals.first().description, QStringLiteral("About Rival 0"));
    EXPECT_TRUE(rivals.first().subtitle.isEmpty());

    awaitSync(audit.runAudit());
    ASSERT_TRUE(audit.report().has_value());
    EXPECT_EQ(audit.report()->score, 72);
    EXPECT_FALSE(audit.isRunning());
    EXPECT_FALSE(audit.errorMessage().has_value());

    const QString prompt = model.user();
    EXPECT_TRUE(prompt.contains(QStringLiteral("App name: Focus Timer\nSubtitle: Plan your day")));
    // 60 is what 100 - 40 would give if a popularity were worked out from the difficulty.
    EXPECT_FALSE(prompt.contains(QStringLiteral("popularity 60"))) << prompt.toStdString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("  - term0: difficulty 40, opportunity 60\n  - term1:")));
    // term0 to term14 are the 15 newest. The colon matters in these checks, since a bare term1
    // would also match term10 to term19.
    EXPECT_TRUE(prompt.contains(QStringLiteral("term14:")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("term15:")));
    // The prompt counts competitors from 1, so the fifth is rival4; rival5 and rival6 were ticked
    // too but fall past the limit.
    EXPECT_TRUE(prompt.contains(QStringLiteral("Competitor 5: Rival 4")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("Rival 5")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("Other")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("old name")));
}

TEST_F(AsoAuditModelTest, AFailedRunLeavesOnlyTheErrorAndClearKeepsTheChoices) {
    const auto first = addDraft(QStringLiteral("One"), QStringLiteral("First"), 5);
    const auto second = addDraft(QStringLiteral("Two"), QStringLiteral("Second"), 1);
    auto ai = readyService();
    model.answer(reportJson(90));
    AsoAuditModel audit(store, ai.get());
    // Picks the older draft on purpose: falling back to the newest one would give a different id.
    audit.setSelectedDraftID(first.id);
    audit.comeIntoView();   // nothing pending: the choice stays
    EXPECT_EQ(audit.selectedDraft()->id, first.id);

    awaitSync(audit.runAudit());
    ASSERT_TRUE(audit.report().has_value());
    audit.clear();
    EXPECT_FALSE(audit.report().has_value());
    EXPECT_EQ(audit.selectedDraft()->id, first.id);

    // Answers the same route with a 500 from now on, in place of the good report.
    model.server.on("POST", "/v1/chat/completions", FakeServer::json(R"({"error":"boom"})", 500));
    awaitSync(audit.runAudit());
    EXPECT_FALSE(audit.report().has_value());
    ASSERT_TRUE(audit.errorMessage().has_value());
    EXPECT_TRUE(audit.errorMessage()->startsWith(QStringLiteral("Audit failed: "))) << audit.errorMessage()->toStdString();

    // Another screen's request wins once; a deleted choice falls back to the newest draft.
    SidebarSelectionStore::shared().setPendingDraftID(second.id.toString());
    // Coming into view takes the pending id and empties it, so a later visit won't override what
    // the user picks afterwards.
    audit.comeIntoView();
    EXPECT_EQ(audit.selectedDraft()->id, second.id);
    EXPECT_FALSE(SidebarSelectionStore::shared().pendingDraftID().has_value());
    audit.setSelectedDraftID(first.id);
    // No visit follows the removal: the fallback has to happen when selectedDraft is next read.
    ASSERT_FALSE(store.remove(first.id).has_value());
    EXPECT_EQ(audit.selectedDraft()->id, second.id);
}
