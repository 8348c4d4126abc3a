// The release-notes writer: when Generate is on, what the model gets, and
// applying the notes to a draft, on a real store file and a fake model.
#include "MarketingFixture.h"

#include "marketing/ChangelogModel.h"
#include "support/AwaitSync.h"

// Covers the conversions that need no store. Audiences and sources are looked up by the exact text
// of their labels, so the lower-case word business finds nothing.
TEST(Changelog, RawValuesAndLineCounts) {
    EXPECT_EQ(Changelog::audienceFrom(QStringLiteral("Business / pro")), ChangelogAudience::business);
    EXPECT_FALSE(Changelog::audienceFrom(QStringLiteral("business")).has_value());
    EXPECT_EQ(Changelog::sourceFrom(QStringLiteral("From before/after screenshots")), ChangelogSource::screenshots);

    const struct {
        // UTF-16 literals, so that the Unicode line separators can be written in place; fromUtf16
        // reads up to the closing zero.
        const char16_t *text;
        int lines;
    } cases[] = {
        {u"", 0},
        {u"\nSave\n   \nCancel\n", 3},
        {u"Save\r\nCancel", 2},
        {u"a\u2028b\u0085c\u000bd", 4},
        {u"\n\n\n", 0},
    };
    // Empty lines don't count but lines of blanks do: the second case gives 3 for Save, the three
    // spaces and Cancel. A carriage return with a line feed makes no extra line, and U+2028,
    // U+0085 and the vertical tab each break one.
    for (const auto &c : cases) EXPECT_EQ(Changelog::lineCount(QString::fromUtf16(c.text)), c.lines) << QString::fromUtf16(c.text).toStdString();
}

// Whether Generate is on depends on the chosen source alone, and the model's answer is trimmed
// before it becomes the output.
TEST_F(MarketingFixture, ChangelogGeneratesOnlyWithInputAndSendsTheAudienceAsWritten) {
    auto ai = readyService();
    ChangelogModel changelog(store, ai.get());
    EXPECT_FALSE(changelog.canGenerate());
    changelog.setGitLog(QStringLiteral(" \t \t"));
    EXPECT_FALSE(changelog.canGenerate());   // spaces and tabs only
    changelog.setGitLog(QStringLiteral("\n\n"));
    EXPECT_TRUE(changelog.canGenerate());    // line breaks count
    changelog.setSource(ChangelogSource::screenshots);
    // The git log still holds the two line breaks that were enough a moment ago, so a no here
    // shows that the log is left out while screenshots are the source.
    changelog.beforeText = QStringLiteral("   ");
    EXPECT_FALSE(changelog.canGenerate());
    // Text on one side is enough; the other still holds only blanks.
    changelog.afterText = QStringLiteral("Save");
    EXPECT_TRUE(changelog.canGenerate());

    changelog.setSource(ChangelogSource::gitLog);
    changelog.setGitLog(QStringLiteral("fix: crash on launch\n"));
    changelog.audience = ChangelogAudience::devs;
    model.answer(QStringLiteral("  \u2022 Fixed a crash at launch. \U0001F680\n"));
    awaitSync(changelog.generate());
    EXPECT_EQ(changelog.output(), QStringLiteral("\u2022 Fixed a crash at launch. \U0001F680"));
    // Counts characters as a reader sees them: the rocket is one here, although it takes two
    // UTF-16 units and the string's size would be 29.
    EXPECT_EQ(changelog.status(), QStringLiteral("Done. 28 chars."));
    EXPECT_TRUE(model.system().contains(QStringLiteral("Developers")));
    EXPECT_TRUE(model.user().contains(QStringLiteral("fix: crash on launch")));

    model.server.on("POST", "/v1/chat/completions", FakeServer::json("{}", 500));
    awaitSync(changelog.generate());
    // The notes from the earlier good run are gone after the failure, so they can't be mistaken
    // for the new result.
    EXPECT_TRUE(changelog.output().isEmpty());
    EXPECT_TRUE(changelog.status()->startsWith(QStringLiteral("Generation failed: ")));
    EXPECT_FALSE(changelog.isRunning());
}

// applyQuestion only says what should be asked, and applyToWhatsNew writes without asking. The
// caller has to put the question first and apply only after a yes.
TEST_F(MarketingFixture, ChangelogApplyAsksBeforeReplacingOrGoingOverTheLimitAndReportsAFailedSave) {
    auto older = addDraft(QStringLiteral("Older"), QStringLiteral("A"), 10);
    auto newest = addDraft(QStringLiteral("Newest"), QStringLiteral("B"), 1);
    auto ai = readyService();
    ChangelogModel changelog(store, ai.get());
    model.answer(QStringLiteral("New notes"));
    changelog.setGitLog(QStringLiteral("feat: x"));
    awaitSync(changelog.generate());

    // No target chosen: the newest draft, whose What's New is empty: no question.
    EXPECT_FALSE(changelog.applyQuestion().has_value());
    changelog.applyToWhatsNew();
    // Reads the draft back from the store, since the status line alone wouldn't prove a write.
    EXPECT_EQ(store.fetch<MetadataDraft>(newest.id)->whatsNew, QStringLiteral("New notes"));
    EXPECT_EQ(changelog.status(), QStringLiteral("Applied to Newest \u2192 What's New."));

    // A draft with other text asks first; the same text again doesn't.
    older.whatsNew = QStringLiteral("Typed by hand");
    older.subtitle = QStringLiteral("Changed elsewhere");
    ASSERT_FALSE(store.save(older).has_value());
    // The target stays chosen for the rest of the test, so the long notes go to this draft as
    // well.
    changelog.setApplyTarget(older.id);
    ASSERT_TRUE(changelog.applyQuestion().has_value());
    EXPECT_TRUE(changelog.applyQuestion()->contains(QStringLiteral("already has What's New text")));
    changelog.applyToWhatsNew();
    const auto stored = store.fetch<MetadataDraft>(older.id);
    EXPECT_EQ(stored->whatsNew, QStringLiteral("New notes"));
    EXPECT_EQ(stored->subtitle, QStringLiteral("Changed elsewhere"));   // the rest of the record as stored
    EXPECT_FALSE(changelog.applyQuestion().has_value());

    // Over 4,000 characters: asked, and applied whole when the answer is yes.
    model.answer(QString(4001, QLatin1Char('n')));
    awaitSync(changelog.generate());
    ASSERT_TRUE(changelog.applyQuestion().has_value());
    EXPECT_TRUE(changelog.applyQuestion()->contains(QStringLiteral("4,001 characters")));
    changelog.applyToWhatsNew();
    EXPECT_EQ(store.fetch<MetadataDraft>(older.id)->whatsNew.size(), 4001);

    // A store that refuses the write: the status line says so.
    ObjectStore readOnly;
    ASSERT_FALSE(readOnly.openForReading(store.path()).has_value());
    ChangelogModel failing(readOnly, ai.get());
    model.answer(QStringLiteral("Other notes"));
    failing.setGitLog(QStringLiteral("feat: y"));
    awaitSync(failing.generate());
    failing.applyToWhatsNew();
    ASSERT_TRUE(failing.status().has_value());
    EXPECT_TRUE(failing.status()->startsWith(QStringLiteral("Couldn't save"))) << failing.status()->toStdString();
    // Looked up through the writable store: the refused notes must not have reached the file.
    EXPECT_NE(store.fetch<MetadataDraft>(older.id)->whatsNew, QStringLiteral("Other notes"));
}
