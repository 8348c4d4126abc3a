// Keyword opportunities as text work: the tokenizer, phrases, scores, the
// mining rules, the orders, the CSV bytes and the keywords-field merge.
#include "search/KeywordOpportunity.h"

#include <gtest/gtest.h>

using namespace KeywordOpportunities;

namespace {

// Builds a row with a fresh random id on each call, so two rows made from the same arguments still
// differ by id. A test that compares whole rows therefore has to copy one. Left out, the context
// is an empty string, which the CSV test expects as a pair of quotes.
KeywordOpportunity row(const QString &term, int score, int competitors = 1, int frequency = 1, const QString &context = {}) {
    return {QUuid::createUuid(), term, competitors, frequency, context, score};
}

QStringList opportunityTerms(const QList<KeywordOpportunity> &list) {
    QStringList out;
    for (const auto &o : list) out.append(o.term);
    return out;
}

// Returns a pointer into the caller's list, or nullptr when no term matches exactly. The list must
// be a named variable that outlives the pointer; a temporary would leave it dangling. Callers
// assert that it isn't null before they read through it.
const KeywordOpportunity *find(const QList<KeywordOpportunity> &list, const QString &term) {
    for (const auto &o : list)
        if (o.term == term) return &o;
    return nullptr;
}

// Sets only the draft and the descriptions and leaves every other option of the input at its
// default. Tests change saved terms, the minimum length, the phrase switches or the result limit
// afterwards. Each list entry is one competitor, and std::nullopt is one that has no description.
MiningInput input(const QString &draft, const QList<std::optional<QString>> &descriptions) {
    MiningInput in;
    in.draftText = draft;
    in.descriptions = descriptions;
    return in;
}

}

// Each case lists every word in order but only some of the contexts. For "Track your habits daily.
// Track sleep!" there are six words and five distinct ones, and "track" keeps the context of the
// first clause although the second holds it too.
TEST(KeywordOpportunityText, TokenizerCutsClausesAndWordsAndKeepsTheFirstClause) {
    struct Case {
        QString text;
        QStringList words;
        QList<std::pair<QString, QString>> contexts;
    };
    // A full stop ends a clause even inside a number: "Version 2.5 is out" gives "2" the context
    // "Version 2" and "5" the context "5 is out". Hyphens and apostrophes split words but not
    // clauses, so the pieces of "Wi-Fi" and "don't" share one context.
    const QList<Case> cases = {
        {QString(), {}, {}},
        {QStringLiteral(" .!?\n\t. "), {}, {}},
        {QStringLiteral("Track your habits daily. Track sleep!"),
         {"track", "your", "habits", "daily", "track", "sleep"},
         {{"track", "Track your habits daily"}, {"daily", "Track your habits daily"}, {"sleep", "Track sleep"}}},
        {QStringLiteral("Version 2.5 is out"),
         {"version", "2", "5", "is", "out"},
         {{"version", "Version 2"}, {"2", "Version 2"}, {"5", "5 is out"}, {"out", "5 is out"}}},
        {QStringLiteral("Wi-Fi sync, don't stop"),
         {"wi", "fi", "sync", "don", "t", "stop"},
         {{"wi", "Wi-Fi sync, don't stop"}, {"t", "Wi-Fi sync, don't stop"}}},
        // A carriage return before the line feed stays in the clause.
        {QStringLiteral("Plan days\r\nRest"), {"plan", "days", "rest"}, {{"plan", "Plan days\r"}, {"rest", "Rest"}}},
        // Letters of any script, accents (composed or not), digits; emoji and symbols separate.
        {QStringLiteral("Caf\u00e9 cafe\u0301 \u65e5\u8a18\U0001F60Amp3s \u2014 \u0130stanbul"),
         {QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301"), QStringLiteral("\u65e5\u8a18"), "mp3s",
          QStringLiteral("i\u0307stanbul")},
         {}},
        // No-break spaces (Zs) and tabs are trimmed; a colon or semicolon ends nothing.
        {QStringLiteral("\u00a0\tFocus: deep; work\u00a0"), {"focus", "deep", "work"}, {{"deep", "Focus: deep; work"}}},
    };
    for (const auto &c : cases) {
        const auto tokens = tokenize(c.text);
        EXPECT_EQ(tokens.words, c.words) << c.text.toStdString();
        for (const auto &[word, context] : c.contexts) EXPECT_EQ(tokens.contexts.value(word), context) << word.toStdString();
        // Exactly one context is kept per distinct word, so this also catches an extra entry that
        // the partial list above doesn't name.
        EXPECT_EQ(tokens.contexts.size(), QSet<QString>(c.words.cbegin(), c.words.cend()).size());
    }
}

// A window of n words is dropped whole when one of them is a stop word. In "track your habits
// daily" with n = 2, "your" removes the first two windows and leaves "habits daily"; with n = 3
// both windows hold it, so nothing is left. Sizes 0 and 1 give no phrases, nor does a window
// longer than the text.
TEST(KeywordOpportunityText, PhrasesSkipWindowsWithStopWordsAndRunAcrossClauses) {
    const struct {
        QStringList words;
        int n;
        QStringList phrases;
    } cases[] = {
        {{"track", "your", "habits", "daily"}, 2, {"habits daily"}},
        {{"track", "your", "habits", "daily"}, 3, {}},
        {{"a", "to", "do", "list"}, 2, {"a to", "to do", "do list"}},
        {{"a", "to", "do", "list"}, 1, {}},
        {{"a", "to", "do", "list"}, 0, {}},
        {{"alone"}, 2, {}},
        {{"sleep", "better", "wake", "rested"}, 3, {"sleep better wake", "better wake rested"}},
        {{"best", "photo", "editor", "photo", "editor"}, 2, {"photo editor", "editor photo", "photo editor"}},
    };
    // Repeated phrases stay in the list, as "photo editor" does in the last case, and their order
    // is that of the text.
    for (const auto &c : cases) EXPECT_EQ(ngrams(c.words, c.n), c.phrases) << c.words.join(' ').toStdString() << " n=" << c.n;
    EXPECT_EQ(ngrams(tokenize(QStringLiteral("Sleep better. Wake rested")).words, 2),
              (QStringList{"sleep better", "better wake", "wake rested"}));
    // These totals pin both word lists, so adding or removing a word also means changing the
    // number here.
    EXPECT_EQ(stopWords().size(), 96);
    EXPECT_EQ(fillerWords().size(), 19);
}

// The expected values add up from breadth, frequency, a phrase bonus and length. "journaling"
// gives 20 + 6 + 3 = 29, "habit tracker" 30 + 8 + 10 + 4 = 52. For "daily mood tracker" the
// frequency part would be 36 but stops at 35, so 40 + 35 + 10 + 6 = 91.
TEST(KeywordOpportunityText, ScoresFollowTheWorkedExamplesAndCaps) {
    EXPECT_EQ(score(QStringLiteral("journaling"), 2, 3), 29);
    EXPECT_EQ(score(QStringLiteral("habit tracker"), 3, 4), 52);
    EXPECT_EQ(score(QStringLiteral("daily mood tracker"), 4, 18), 91);
    // Every part at its cap; counts that would overflow a sum stay capped.
    EXPECT_EQ(score(QString(60, QLatin1Char('a')) + QStringLiteral(" b"), 9, 500), 100);
    // Multiplying either count first would overflow a 32-bit int, so the caps have to hold for
    // counts of this size as well.
    EXPECT_EQ(score(QStringLiteral("abc"), 2'000'000'000, 2'000'000'000), 40 + 35 + 1);
}

TEST(KeywordOpportunityText, MiningKeepsWhatTheRulesAllow) {
    // One competitor: a term that occurs once stays.
    auto one = mine(input(QString(), {QStringLiteral("Journaling helps.")}));
    // The order is by falling score: the phrase gets 10 + 2 + 10 + 5 = 27, "journaling" 10 + 2 + 3
    // = 15 and "helps" 10 + 2 + 1 = 13.
    EXPECT_EQ(opportunityTerms(one), (QStringList{"journaling helps", "journaling", "helps"}));

    // Two competitors: twice in one description is dropped, three times stays, two descriptions stay.
    auto two = mine(input(QString(), {QStringLiteral("Planner planner. Journal journal journal. Mood"), QStringLiteral("Mood.")}));
    EXPECT_EQ(find(two, "planner"), nullptr);
    ASSERT_NE(find(two, "journal"), nullptr);
    // The two counts differ in kind: competitorCount is the number of descriptions with the term,
    // frequency its occurrences over all of them. Three uses by one competitor are 1 and 3.
    EXPECT_EQ(find(two, "journal")->competitorCount, 1);
    EXPECT_EQ(find(two, "journal")->frequency, 3);
    ASSERT_NE(find(two, "mood"), nullptr);
    EXPECT_EQ(find(two, "mood")->competitorCount, 2);

    // A competitor without a snapshot still counts: N is 2, so one occurrence is not enough.
    EXPECT_TRUE(mine(input(QString(), {QStringLiteral("Journaling helps."), std::nullopt})).isEmpty());
}

TEST(KeywordOpportunityText, MiningFiltersDraftWordsSavedTermsStopFillerAndNumbers) {
    auto in = input(QStringLiteral("Mood journal"),
                    {QStringLiteral("Mood tracker for kids. Smart planner 2024 mp3s pro premium. Habit Tracker. don't wi-fi. "
                                    "Best photo editor. Photos")});
    // Saved terms are compared without regard to case, so the capitals here still remove the
    // lower-case terms that mining produces. There is one description, so a single occurrence is
    // enough and a missing term was removed by a filter, not by the count.
    in.savedTerms = {QStringLiteral("HABIT TRACKER"), QStringLiteral("Photos")};
    const auto results = mine(in);
    const auto found = opportunityTerms(results);
    for (const char *dropped : {"mood", "for kids", "tracker for", "2024", "pro", "premium", "habit tracker", "photos", "don",
                                "wi", "fi", "best photo editor", "best photo", "smart", "t"})
        EXPECT_FALSE(found.contains(QString::fromLatin1(dropped))) << dropped;
    // The draft drops single words only; filler words may stand in phrases; letters and digits mix.
    for (const char *kept : {"mood tracker", "smart planner", "mp3s", "tracker", "photo editor", "planner"})
        EXPECT_TRUE(found.contains(QString::fromLatin1(kept))) << kept;

    // With a minimum length of 6, "photo" goes alone but stays inside a phrase.
    in.minWordLength = 6;
    // The minimum applies to single words only: "photo" has five letters and goes, "planner" has
    // seven and stays.
    const auto longer = opportunityTerms(mine(in));
    EXPECT_FALSE(longer.contains("photo"));
    EXPECT_TRUE(longer.contains("photo editor"));
    EXPECT_TRUE(longer.contains("planner"));

    in.includeBigrams = false;
    in.includeTrigrams = false;
    for (const auto &term : opportunityTerms(mine(in))) EXPECT_FALSE(term.contains(' ')) << term.toStdString();
}

TEST(KeywordOpportunityText, SampleContextIsTheFirstClauseOfTheFirstCompetitor) {
    // The leading blanks are trimmed from the context while the quotation marks inside it stay.
    // The frequency of 3 comes from two uses in the first description and one in the second.
    const auto results = mine(input(QString(), {QStringLiteral("  Write a \"Journal\" entry.  Journal again."),
                                                QStringLiteral("Journal of the second one.")}));
    const auto *journal = find(results, "journal");
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->sampleContext, QStringLiteral("Write a \"Journal\" entry"));
    EXPECT_EQ(journal->competitorCount, 2);
    EXPECT_EQ(journal->frequency, 3);
    const auto *phrase = find(results, "journal again");
    // With two competitors a phrase used once may be filtered out, so its context is checked only
    // if it is there. Phrases carry no sample context, unlike single words.
    if (phrase) {
        EXPECT_TRUE(phrase->sampleContext.isEmpty());
    }
}

TEST(KeywordOpportunityText, TheCutKeepsTheHighestScoresAndEqualScoresInTermOrder) {
    QString text;
    for (const char *word : {"zebra", "mango", "apple", "kiwis", "lemon"}) text += QString::fromLatin1(word) + QStringLiteral(". ");
    auto in = input(QString(), {text});
    in.includeBigrams = in.includeTrigrams = false;
    // Five words tie and three fit, so the sort by term must come before the cut; cutting in text
    // order would keep "zebra" and "mango".
    in.maxResults = 3;
    const auto results = mine(in);
    EXPECT_EQ(opportunityTerms(results), (QStringList{"apple", "kiwis", "lemon"}));   // all score 10 + 2 + 1
    for (const auto &r : results) EXPECT_EQ(r.score, 13);
    EXPECT_EQ(runStatus(int(results.size())), QStringLiteral("Found 3 terms used by your competitors but not your draft."));
    EXPECT_EQ(runStatus(1), QStringLiteral("Found 1 term used by your competitors but not your draft."));
    // A limit of 0 means no results, not an unlimited number.
    in.maxResults = 0;
    EXPECT_TRUE(mine(in).isEmpty());
    EXPECT_EQ(runStatus(0), QStringLiteral("No new opportunities found. Try adding more competitors or lowering filters."));
}

TEST(KeywordOpportunityText, OrdersAreStableOnOneKey) {
    // Ties are built in: two rows have 3 competitors and two have 2 competitors with frequency 9.
    // Each sort must leave tied rows in list order, so breadth gives "photo editor" before "2go".
    // In alphabetical order the digit comes first, and the space puts "photo editor" ahead of
    // "photoeditor".
    const QList<KeywordOpportunity> list{row("photos", 80, 2, 9), row("photo editor", 70, 3, 1), row("photoeditor", 60, 2, 9),
                                         row("2go", 50, 3, 4)};
    EXPECT_EQ(opportunityTerms(sorted(list, SortBy::score)), (QStringList{"photos", "photo editor", "photoeditor", "2go"}));
    EXPECT_EQ(opportunityTerms(sorted(list, SortBy::breadth)), (QStringList{"photo editor", "2go", "photos", "photoeditor"}));
    EXPECT_EQ(opportunityTerms(sorted(list, SortBy::frequency)), (QStringList{"photos", "photoeditor", "2go", "photo editor"}));
    EXPECT_EQ(opportunityTerms(sorted(list, SortBy::alphabetical)), (QStringList{"2go", "photo editor", "photoeditor", "photos"}));

    EXPECT_EQ(rawValue(SortBy::alphabetical).toUtf8(), QByteArray("A \xE2\x86\x92 Z"));
    EXPECT_EQ(sortByFromRawValue(QStringLiteral("A \u2192 Z")), SortBy::alphabetical);
    EXPECT_EQ(sortByFromRawValue(QStringLiteral("Competitors")), SortBy::breadth);
    // Raw values must match exactly, so another case or a trailing space gives no order at all.
    EXPECT_FALSE(sortByFromRawValue(QStringLiteral("score")).has_value());
    EXPECT_FALSE(sortByFromRawValue(QStringLiteral("Score ")).has_value());

    // Equality covers every field, texts under canonical equivalence.
    auto a = row(QStringLiteral("caf\u00e9"), 10);
    // Copying keeps the random id; a second row() call would differ by id and hide what is
    // compared here.
    auto b = a;
    b.term = QStringLiteral("cafe\u0301");
    EXPECT_EQ(a, b);
    b.score = 11;
    EXPECT_FALSE(a == b);
}

TEST(KeywordOpportunityText, CsvQuotesFieldsAndKeepsEveryRowOnOneLine) {
    const QList<KeywordOpportunity> rows{row("journaling", 29, 2, 3, QStringLiteral("Write a \"daily\" note, then rest\r")),
                                         row("habit tracker", 52, 3, 4), row("caf\u00e9", 13, 1, 1,
                                                                            QStringLiteral("Caf\u00e9\u2028menu"))};
    // Text fields are quoted and inner quotes doubled, while numbers stay bare. The carriage
    // return and the U+2028 line separator each become a space, which keeps a row on one line.
    // Rows are joined by line feeds with none after the last.
    EXPECT_EQ(csv(rows).toUtf8(), QByteArray("term,score,competitors,frequency,context\n"
                                             "\"journaling\",29,2,3,\"Write a \"\"daily\"\" note, then rest \"\n"
                                             "\"habit tracker\",52,3,4,\"\"\n"
                                             "\"caf\xC3\xA9\",13,1,1,\"Caf\xC3\xA9 menu\""));
    EXPECT_EQ(csv({}), QStringLiteral("term,score,competitors,frequency,context"));
}

// The field is split at commas, trimmed and freed of empty parts, then joined again with ", ".
// Existing keywords keep their own capitals. In the second case "zen" and "habit tracker" are
// already there and "focus" is given twice, so one term is added.
TEST(KeywordOpportunityText, AppendKeepsOrderAndAddsOnlyNewTermsIgnoringCase) {
    const struct {
        QString field;
        QStringList terms;
        QString keywords;
        int added;
    } cases[] = {
        {QStringLiteral("planner, habit tracker"), {"habit tracker", "journaling"}, QStringLiteral("planner, habit tracker, journaling"), 1},
        {QStringLiteral(" Zen ,, Habit Tracker,\tmood "), {"habit tracker", "zen", "focus", "focus"}, QStringLiteral("Zen, Habit Tracker, mood, focus"), 1},
        {QString(), {"a b", "c"}, QStringLiteral("a b, c"), 2},
        {QStringLiteral("x"), {}, QStringLiteral("x"), 0},
    };
    for (const auto &c : cases) {
        const auto result = appendTerms(c.field, c.terms);
        EXPECT_EQ(result.keywords, c.keywords) << c.field.toStdString();
        EXPECT_EQ(result.added, c.added) << c.field.toStdString();
    }
}

TEST(KeywordOpportunityText, SavedKeywordCarriesScoreAndCountry) {
    const auto keyword = savedKeyword(row(QStringLiteral("habit tracker"), 52), QStringLiteral("gb"));
    // The key joins term and country with a bar, the form in which saved keywords are identified
    // elsewhere in the tests.
    EXPECT_EQ(keyword.compositeKey, QStringLiteral("habit tracker|gb"));
    EXPECT_EQ(keyword.opportunity, 52);
    EXPECT_EQ(keyword.difficulty, 0);
    EXPECT_TRUE(keyword.relatedTermsCSV.isEmpty());
    EXPECT_TRUE(keyword.topAppNamesCSV.isEmpty());
}

TEST(KeywordOpportunityText, HostileTextsGiveBoundedResults) {
    // One enormous word, broken surrogates, symbols only, thousands of empty clauses.
    const QString huge(1'000'000, QLatin1Char('x'));
    // Lone halves of a surrogate pair are put in one by one, since a string literal can't hold
    // them. They have to act as separators, leaving "alpha" and "beta" as words.
    QString broken = QStringLiteral("alpha ");
    broken += QChar(0xD800);
    broken += QStringLiteral("beta ");
    broken += QChar(0xDC00);
    const auto results = mine(input(QString(), {huge, broken, QStringLiteral("\U0001F600 \u2192 +++ ###"), QString(50'000, QLatin1Char('.'))}));
    ASSERT_EQ(results.size(), 0);   // four competitors: every term stands in one description once
    const auto alone = mine(input(QString(), {huge + QStringLiteral(". ") + broken}));
    ASSERT_EQ(alone.size(), 6);   // the huge word, alpha, beta and the three phrases they make
    EXPECT_EQ(alone.first().score, 10 + 2 + 15 + 10);
    EXPECT_EQ(alone.first().term, huge + QStringLiteral(" alpha"));   // equal scores in term order: the shorter phrase first
    // One line feed follows the header and one each row but the last, so six rows give six.
    EXPECT_EQ(csv(alone).count(QLatin1Char('\n')), 6);
    EXPECT_TRUE(tokenize(QStringLiteral("\U0001F600\uFE0F \u2192")).words.isEmpty());
}
