/*
 * Drives the assistant card from request to stored draft, against a temporary object store and a
 * fake model server. A test scripts the model's answer, lets the card generate, then checks the
 * prompt the server received, the result the card holds and what apply writes to the store.
 * Generation is asynchronous, so results are read only after finish has waited for it. The two
 * static helpers that merge keywords and build the context text are checked on their own with
 * plain values.
 */
#include "ai/AIAssistantCardModel.h"
#include "FakeModel.h"
#include "store/MetadataDraft.h"
#include "store/ObjectStore.h"
#include "support/Patience.h"
#include "support/Temp.h"
#include "support/Settle.h"

#include <QTest>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QString str(const char *utf8) { return QString::fromUtf8(utf8); }

// Members are destroyed in reverse order, so the store goes before the folder that holds its
// database file. The draft member is the copy that was inserted; a card writes to the store and
// leaves it alone, so tests use it as the baseline for unchanged fields.
struct CardFixture {
    TempFolder folder;
    ObjectStore store;
    FakeModel model;
    MetadataDraft draft;

    CardFixture() {
        EXPECT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))));
        draft = MetadataDraft::create(QStringLiteral("Tally project"));
        draft.appName = QStringLiteral("Tally");
        draft.appDescription = QStringLiteral("Timer app");
        // Uneven spacing, a capital and an empty entry are deliberate: the prompt must carry this
        // text as it stands, while a merge tidies it.
        draft.keywords = QStringLiteral("timer, Focus ,,pomodoro");
        // A fixed time in the past lets a test see that apply moved the timestamp forward.
        draft.updatedAt = QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc());
        EXPECT_FALSE(store.insert(draft));
    }
    // A missing draft comes back as a default one, so a comparison fails instead of reading an
    // empty optional.
    MetadataDraft stored() const { return store.fetch<MetadataDraft>(draft.id).value_or(MetadataDraft{}); }
};

// Waits for change signals until generation ends; it returns at once if the card is already done.
// The assertion leaves only this function on a timeout, so the calling test carries on to its own
// checks.
void finish(AIAssistantCardModel &card) {
    QSignalSpy spy(&card, &AIAssistantCardModel::changed);
    while (card.isGenerating()) ASSERT_TRUE(spy.wait(patientMs));
}

}

TEST(AIAssistantCard, KeywordMerge) {
    struct Case {
        QString existing;
        QStringList suggestions;
        QString expected;
    };
    // Existing entries are trimmed and blanks dropped, then suggestions are added unless they
    // match an earlier entry in any letter case. In the first row "focus" is skipped because
    // "Focus" is there, and the empty suggestion vanishes. In the second, "A" repeats "a", so the
    // first spelling stays.
    const Case cases[] = {
        {QStringLiteral("timer, Focus ,,pomodoro"), {QStringLiteral("focus"), QStringLiteral("study timer"), QString()},
         QStringLiteral("timer, Focus, pomodoro, study timer")},
        {QString(), {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b")}, QStringLiteral("a, b")},
        {QStringLiteral("\ttimer ,  "), {QStringLiteral(" focus")}, QStringLiteral("timer,  focus")},   // suggestions keep their spaces
        {QStringLiteral(",,"), {}, QString()},
    };
    for (const auto &c : cases) EXPECT_EQ(AIAssistantCardModel::mergedKeywords(c.existing, c.suggestions), c.expected) << c.existing.toStdString();
}

TEST(AIAssistantCard, ContextText) {
    // The description wins over the subtitle, which is left out here and serves only when the
    // description is empty, as in the next check.
    EXPECT_EQ(AIAssistantCardModel::contextText(QStringLiteral("Timer app"), QStringLiteral("Sub"), QStringLiteral(" launch week ")),
              QStringLiteral("Timer app\nlaunch week"));
    EXPECT_EQ(AIAssistantCardModel::contextText({}, QStringLiteral("Sub"), {}), QStringLiteral("Sub"));
    EXPECT_EQ(AIAssistantCardModel::contextText({}, {}, QStringLiteral(" \t ")), QString());
    EXPECT_EQ(AIAssistantCardModel::contextText({}, {}, QStringLiteral("line\n")), QStringLiteral("line\n"));   // line breaks are no spaces
}

TEST(AIAssistantCard, GenerateAndApplyASubtitle) {
    CardFixture f;
    // The model wraps its answer in quotes, and the result is expected without them.
    f.model.answer(QByteArray("\"Count anything, fast\""));
    AIAssistantCardModel card(f.store, f.draft.id, f.model.endpoint());
    EXPECT_TRUE(card.canGenerate());
    EXPECT_EQ(card.hint(), QString());
    card.setExtraContext(QStringLiteral(" launch week "));
    card.generate();
    EXPECT_TRUE(card.isGenerating());
    EXPECT_FALSE(card.canGenerate());
    finish(card);
    EXPECT_EQ(card.result(), QStringLiteral("Count anything, fast"));
    // The extra context was typed with spaces around it; here they are trimmed and the text
    // follows the description on its own line.
    EXPECT_EQ(f.model.user(), str("App name: Tally\nContext: Timer app\nlaunch week\n\nReturn ONLY the subtitle text, nothing else."));

    // The picker moved on: Apply still writes the field the result was made for.
    card.setAction(AIAction::description);
    const auto before = QDateTime::currentDateTimeUtc();
    card.apply();
    const auto draft = f.stored();
    EXPECT_EQ(draft.subtitle, QStringLiteral("Count anything, fast"));
    EXPECT_EQ(draft.appDescription, QStringLiteral("Timer app"));
    // Allows the stored time to read back up to one millisecond earlier than the clock value taken
    // before apply.
    EXPECT_GE(draft.updatedAt, before.addMSecs(-1));
    EXPECT_FALSE(card.hasResult());
}

TEST(AIAssistantCard, KeywordSuggestionsMergeIntoTheDraft) {
    CardFixture f;
    f.model.answer(QByteArray(R"({"keywords":["focus","study timer",""]})"));
    AIAssistantCardModel card(f.store, f.draft.id, f.model.endpoint());
    card.setAction(AIAction::keywords);
    card.generate();
    finish(card);
    // The raw list keeps the duplicate and the empty suggestion; both are filtered only when apply
    // merges them into the draft.
    EXPECT_EQ(card.keywordResult(), (QStringList{QStringLiteral("focus"), QStringLiteral("study timer"), QString()}));
    EXPECT_TRUE(card.result().isEmpty());
    EXPECT_EQ(f.model.user(), str("App: Tally\nDescription: Timer app\nExisting keywords (avoid duplicates): timer, Focus ,,pomodoro"));
    card.apply();
    EXPECT_EQ(f.stored().keywords, QStringLiteral("timer, Focus, pomodoro, study timer"));
}

TEST(AIAssistantCard, HeadlineUsesTheContextAsTypedAndWritesNoListingField) {
    CardFixture f;
    f.model.answer(QByteArray(R"({"headline":"Count in a tap","subheadline":"Every tally, one tap away"})"));
    AIAssistantCardModel card(f.store, f.draft.id, f.model.endpoint());
    card.setAction(AIAction::screenshotHeadline);
    card.setExtraContext(QStringLiteral(" launch week "));
    card.generate();
    finish(card);
    // Unlike the subtitle prompt, this one keeps the typed spaces, hence the two blanks after the
    // colon, and leaves the description out.
    EXPECT_EQ(f.model.user(), QStringLiteral("App: Tally\nScreenshot is about:  launch week "));
    EXPECT_EQ(card.result(), QStringLiteral("Count in a tap\nEvery tally, one tap away"));
    card.apply();
    const auto draft = f.stored();
    EXPECT_EQ(draft.subtitle, f.draft.subtitle);
    EXPECT_EQ(draft.appDescription, f.draft.appDescription);
    EXPECT_EQ(draft.keywords, f.draft.keywords);
    EXPECT_EQ(draft.promoText, f.draft.promoText);
    // Apply still saves the draft, so its timestamp moves even though the listing fields stay the
    // same.
    EXPECT_GT(draft.updatedAt, f.draft.updatedAt);
    EXPECT_FALSE(card.hasResult());
}

TEST(AIAssistantCard, DescriptionPitchFallsBackToTheEmptyDescription) {
    CardFixture f;
    f.draft.appDescription.clear();
    f.draft.subtitle.clear();
    ASSERT_FALSE(f.store.save(f.draft));
    AIAssistantCardModel card(f.store, f.draft.id, f.model.endpoint());
    card.setAction(AIAction::description);
    card.generate();
    finish(card);
    // With description, subtitle and extra context all empty, a dash stands in for the pitch.
    EXPECT_EQ(f.model.user(), str("App name: Tally\nElevator pitch / context: —"));
    card.apply();
    // No answer was scripted, so this is the fake model's default reply.
    EXPECT_EQ(f.stored().appDescription, QStringLiteral("ok"));
}

TEST(AIAssistantCard, FailureShowsTheErrorUntilTheNextGeneration) {
    CardFixture f;
    f.model.server.on("POST", "/v1/chat/completions", FakeServer::text("model crashed", 500));
    AIAssistantCardModel card(f.store, f.draft.id, f.model.endpoint());
    card.generate();
    finish(card);
    EXPECT_EQ(card.errorMessage(), std::optional<QString>(QStringLiteral("Generation failed: The on-device model returned HTTP 500.\nmodel crashed")));
    EXPECT_FALSE(card.hasResult());
    card.dismiss();
    // Dismiss drops a result but leaves an error in place.
    EXPECT_TRUE(card.errorMessage());

    f.model.answer(QByteArray("Better"));
    card.generate();
    // Checked before finish, since the old error must go when generation starts, not when it
    // succeeds.
    EXPECT_FALSE(card.errorMessage());
    finish(card);
    EXPECT_EQ(card.result(), QStringLiteral("Better"));
    card.dismiss();
    EXPECT_FALSE(card.hasResult());
    // Dismissing a result writes nothing to the draft.
    EXPECT_EQ(f.stored().subtitle, f.draft.subtitle);
}

TEST(AIAssistantCard, AppNameGatesGenerate) {
    CardFixture f;
    AIAssistantCardModel card(f.store, f.draft.id, f.model.endpoint());
    struct Case {
        QString name;
        bool canGenerate;
        QString hint;
    };
    // A name of only spaces blocks generation just as an empty one does, but shows no hint. The
    // last row shows that the same card recovers once a real name is stored.
    const Case cases[] = {
        {QString(), false, QStringLiteral("Add an app name above first.")},
        {QStringLiteral(" \t"), false, QString()},
        {QStringLiteral("Tally"), true, QString()},
    };
    for (const auto &c : cases) {
        auto draft = f.stored();
        draft.appName = c.name;
        ASSERT_FALSE(f.store.save(draft));   // the card follows the store
        EXPECT_EQ(card.appName(), c.name);
        EXPECT_EQ(card.canGenerate(), c.canGenerate) << c.name.toStdString();
        EXPECT_EQ(card.hint(), c.hint);
    }
}

TEST(AIAssistantCard, ApplyToADeletedDraftSaysSo) {
    CardFixture f;
    AIAssistantCardModel card(f.store, f.draft.id, f.model.endpoint());
    card.generate();
    finish(card);
    ASSERT_TRUE(card.hasResult());
    // Removed after the result has arrived, so that apply is the step that finds the draft gone.
    ASSERT_FALSE(f.store.remove(f.draft.id));
    card.apply();
    EXPECT_EQ(card.errorMessage(), std::optional<QString>(QStringLiteral("Couldn't apply: This draft no longer exists.")));
    EXPECT_FALSE(card.hasResult());
    // Apply must not bring the deleted draft back by saving it.
    EXPECT_TRUE(f.store.fetch<MetadataDraft>().isEmpty());
}

TEST(AIAssistantCard, ACardThatGoesAwayStopsItsGeneration) {
    CardFixture f;
    auto slow = FakeServer::json(FakeModel::completion(QStringLiteral("late")));
    // The gate holds the server's answer back until the test opens it, which keeps the request in
    // flight while the card is deleted.
    slow.gate = std::make_shared<FakeServer::Gate>();
    f.model.server.on("POST", "/v1/chat/completions", slow);
    auto *card = new AIAssistantCardModel(f.store, f.draft.id, f.model.endpoint());
    card->generate();
    // Deleting earlier could cancel the request before it reached the server, and the late answer
    // would go untested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.gate->waiting() == 1; }, patientMs));
    delete card;
    // The cancelled request resumes on a later pass and must not touch the card; the answer comes too late.
    slow.gate->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model.server.answering() == 0; }, patientMs));
    // Gives callbacks still queued after the answer a chance to run, so that a stray write would
    // show in the check below.
    settleEvents();
    EXPECT_EQ(f.stored().subtitle, f.draft.subtitle);
}
