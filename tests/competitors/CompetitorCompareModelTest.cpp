/*
 * Drives CompetitorCompareModel through its public calls and checks what it publishes: the picked
 * competitors, the chosen draft, the gap analysis and the feature matrix. Competitors and
 * snapshots go into the fixture's store, appStore plays the lookup host and fakeModel the AI
 * endpoint, so each test sets the answers first, then runs a task and waits for it. Callers pass
 * the current competitor or draft list into each call, and the model holds its picks against that
 * list. The failure cases also check that an earlier result survives a failed run.
 */
#include "CompetitorsFixture.h"

#include "competitors/CompetitorCompareModel.h"

#include "ai/AIService.h"
#include "ai/FakeModel.h"
#include "support/AwaitSync.h"
#include "support/Patience.h"
#include "support/Settle.h"

#include <QTest>

using namespace CompetitorsTest;

namespace {

using CompareTest = ModelFixture<CompetitorCompareModel>;

const char *parityAnswer = R"({"rows":[{"name":"Sync","competitorIndices":[1,3],"inMyApp":true}],"insight":"Close race."})";
const char *modelGapAnswer = R"({"gaps":["g"],"differentiators":[],"quickWins":[],"risks":[],"positioning":"p"})";

}

TEST_F(CompareTest, PickingStopsAtFourAndDeletedPicksDoNotCount) {
    QList<TrackedCompetitor> competitors;
    // Six competitors against four places leave C5 and C6 over, so the limit can be hit and a
    // freed place filled again.
    for (int i = 1; i <= 6; ++i) competitors.append(track(i, QStringLiteral("C%1").arg(i)));
    for (int i = 0; i < 4; ++i) model->toggle(competitors[i].id, competitors);
    EXPECT_EQ(model->pickedCount(competitors), 4);
    EXPECT_FALSE(model->canToggle(competitors[4].id, competitors));
    // The limit holds in toggle() itself, not just in canToggle(): a fifth pick is ignored without
    // an error.
    model->toggle(competitors[4].id, competitors);
    EXPECT_FALSE(model->isPicked(competitors[4].id));
    EXPECT_TRUE(model->canToggle(competitors[0].id, competitors));   // a picked one can always go

    // A picked competitor deleted elsewhere frees its place.
    ASSERT_FALSE(store.remove(competitors[1]).has_value());
    // The picks are counted against the list passed in, so dropping C2 takes the count from 4 to
    // 3. Later indices shift by one, which makes index 3 C5.
    competitors.removeAt(1);
    EXPECT_EQ(model->pickedCount(competitors), 3);
    model->toggle(competitors[3].id, competitors);   // C5
    EXPECT_TRUE(model->isPicked(competitors[3].id));

    // Selected ones come in list order, not picking order.
    QStringList names;
    // The reversed list is C6, C5, C4, C3, C1. C6 was never picked and drops out, which leaves the
    // four expected names.
    QList<TrackedCompetitor> reversed(competitors.rbegin(), competitors.rend());
    for (const auto &c : model->selectedCompetitors(reversed)) names.append(c.name);
    EXPECT_EQ(names, (QStringList{"C5", "C4", "C3", "C1"}));
}

TEST_F(CompareTest, DraftSelectionFallsBackToTheFirstButNeverMoves) {
    auto first = MetadataDraft::create(QStringLiteral("First"));
    auto second = MetadataDraft::create(QStringLiteral("Second"));
    ASSERT_FALSE(store.insert(first).has_value());
    ASSERT_FALSE(store.insert(second).has_value());
    EXPECT_FALSE(model->selectedDraft({}).has_value());
    // With nothing chosen yet, the first draft of the list passed in stands in for a choice.
    EXPECT_EQ(model->selectedDraft({first, second})->id, first.id);
    // The list starts with the second draft, so its ID is stored. The next call must not replace
    // it, even though that draft is absent from its list.
    model->fillDraftSelection({second, first});
    EXPECT_EQ(model->selectedDraftID(), second.id);
    model->fillDraftSelection({first});
    EXPECT_EQ(model->selectedDraftID(), second.id);
    // The fallback to the first draft applies only while no ID is stored. A stored ID with no
    // match gives nothing instead of silently switching to another draft.
    EXPECT_FALSE(model->selectedDraft({first}).has_value());   // the picked one is gone
}

TEST_F(CompareTest, GapAnalysisGuardsAndSendsOnlyCompetitorsWithSnapshots) {
    // An empty list ends the run with an error and leaves the analyzing flag down.
    awaitSync(model->runGapAnalysis(std::nullopt, {}));
    EXPECT_EQ(model->error(), CompetitorCompareModel::pickOneError);
    EXPECT_FALSE(model->isAnalyzing());

    const auto a = track(1, QStringLiteral("Alpha"));
    const auto b = track(2, QStringLiteral("Beta"));
    const auto c = track(3, QStringLiteral("Gamma"));
    // Three competitors are passed but none has a snapshot yet, so the run must stop before any
    // chat is sent.
    awaitSync(model->runGapAnalysis(std::nullopt, {a, b, c}));
    EXPECT_EQ(model->error(), CompetitorCompareModel::noDataError);
    EXPECT_TRUE(fakeModel.chats().isEmpty());

    // Only Beta gets a snapshot, so the prompt may name Beta but neither Alpha nor Gamma.
    snap(b, listing(QStringLiteral("4.2"), 2.99), at(2));
    fakeModel.answer(QString::fromUtf8(modelGapAnswer));
    awaitSync(model->runGapAnalysis(std::nullopt, {a, b, c}));
    EXPECT_FALSE(model->error().has_value());
    ASSERT_TRUE(model->analysis().has_value());
    EXPECT_EQ(model->analysis()->positioning, QStringLiteral("p"));
    EXPECT_TRUE(fakeModel.user().contains(QStringLiteral("Beta")));
    EXPECT_FALSE(fakeModel.user().contains(QStringLiteral("Alpha")));
    EXPECT_FALSE(fakeModel.user().contains(QStringLiteral("Gamma")));
    EXPECT_TRUE(fakeModel.user().startsWith(QStringLiteral("MY APP: (unnamed)")));   // no draft: empty texts

    auto draft = MetadataDraft::create(QStringLiteral("Mine"));
    draft.appName = QStringLiteral("Focus Timer");
    awaitSync(model->runGapAnalysis(draft, {b}));
    EXPECT_TRUE(fakeModel.user().startsWith(QStringLiteral("MY APP: Focus Timer")));

    fakeModel.server.on("POST", "/v1/chat/completions", FakeServer::json("{}", 500));
    awaitSync(model->runGapAnalysis(std::nullopt, {b}));
    EXPECT_TRUE(model->error()->startsWith(QStringLiteral("AI failed: ")));
    EXPECT_EQ(model->analysis()->positioning, QStringLiteral("p"));   // the earlier result stays
}

TEST_F(CompareTest, ParityKeepsListOrderWhateverLookupEndsFirst) {
    const auto first = track(1, QStringLiteral("First"));
    const auto failing = track(2, QStringLiteral("Failing"));
    const auto third = track(3, QStringLiteral("Third"));
    appStore.set(1, lookupItem(1, QStringLiteral("1.0"), 0, 0));
    appStore.set(3, lookupItem(3, QStringLiteral("1.0"), 0, 0));
    // The lookup of ID 2 fails, yet that competitor must keep its place in both the prompt and the
    // column order.
    appStore.failing = {2};
    appStore.delays[1] = 400;   // the first one answers last
    fakeModel.answer(QString::fromUtf8(parityAnswer));

    QStringList progress;
    QObject::connect(model.get(), &CompetitorCompareModel::changed, model.get(), [&] {
        // The changed signal can come several times within one stage, so a text equal to the last
        // one is skipped and the list holds just the transitions.
        if (model->parityProgress() && (progress.isEmpty() || progress.last() != *model->parityProgress()))
            progress.append(*model->parityProgress());
    });
    awaitSync(model->buildFeatureParity(std::nullopt, {first, failing, third}));

    EXPECT_EQ(progress, (QStringList{CompetitorCompareModel::lookingUpProgress, CompetitorCompareModel::buildingProgress}));
    EXPECT_FALSE(model->parityProgress().has_value());
    EXPECT_FALSE(model->isBuildingParity());
    EXPECT_EQ(model->parityCompetitorOrder(), (QStringList{"First", "Failing", "Third"}));
    ASSERT_TRUE(model->parity().has_value());
    EXPECT_EQ(model->parity()->rows[0].competitorIndices, (QList<qint64>{1, 3}));
    const QString prompt = fakeModel.user();
    EXPECT_LT(prompt.indexOf(QStringLiteral("First")), prompt.indexOf(QStringLiteral("Failing")));
    EXPECT_LT(prompt.indexOf(QStringLiteral("Failing")), prompt.indexOf(QStringLiteral("Third")));

    // A failed rebuild keeps the earlier matrix with its own columns.
    fakeModel.server.on("POST", "/v1/chat/completions", FakeServer::json("{}", 500));
    // Only one competitor is passed here. Had its name replaced the column order, the kept rows
    // with indices 1 and 3 would no longer match their columns.
    awaitSync(model->buildFeatureParity(std::nullopt, {third}));
    EXPECT_TRUE(model->error()->startsWith(QStringLiteral("Matrix build failed: ")));
    EXPECT_EQ(model->parityCompetitorOrder(), (QStringList{"First", "Failing", "Third"}));
    EXPECT_FALSE(model->parityProgress().has_value());
}

TEST_F(CompareTest, ParityLooksUpAtMostFourAtOnce) {
    QList<TrackedCompetitor> competitors;
    // One gate holds all six answers, so the server's request count equals the number of lookups
    // in flight.
    const auto answers = std::make_shared<FakeServer::Gate>();
    for (int i = 1; i <= 6; ++i) {
        competitors.append(track(i, QStringLiteral("C%1").arg(i)));
        appStore.set(i, lookupItem(i, QStringLiteral("1.0"), 0, 0));
        appStore.gates[i] = answers;
    }
    fakeModel.answer(QString::fromUtf8(parityAnswer));
    auto task = model->buildFeatureParity(std::nullopt, competitors);
    ASSERT_TRUE(QTest::qWaitFor([&] { return appStore.server.count() >= 4; }, patientMs));
    // Reaching four is not enough: a fifth request sent slightly later has to get its chance to
    // show up before the count is checked.
    settleEvents();
    EXPECT_EQ(appStore.server.count(), 4);   // the fifth waits for the first wave
    // The task can't finish while its lookups are held, so the gate opens before the wait.
    answers->open();
    awaitSync(std::move(task));
    EXPECT_EQ(appStore.server.count(), 6);
    EXPECT_EQ(model->parityCompetitorOrder().size(), 6);
}
