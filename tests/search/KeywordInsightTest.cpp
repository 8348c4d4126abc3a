/*
 * Checks how a page of search results is turned into scores, a mean rating and related words for
 * one keyword. Small builders make results in which only names and ratings vary,
 * `KeywordInsight::fromResults` condenses them, and free functions turn the scores into captions,
 * verdicts and tints. Difficulty grows with title hits and the result total, and opportunity is
 * what difficulty leaves of 100. The tests share no state, so each can run alone and in any order.
 */
#include "search/KeywordInsight.h"

#include <gtest/gtest.h>

namespace {

// `count` results of which the first `hits` carry "habit" in their name; the
// first ten share `ratings` rating counts between them.
QList<AppResult> page(int count, int hits, qint64 ratings = 0) {
    // The ratings are split by whole-number division over at most ten results: 1'000'000 on a full
    // page gives 100'000 each, and 50 on a page of five gives 10 each. A remainder would be lost,
    // so pass totals that divide evenly. With a count of 0 the loop never runs and nothing is
    // divided by zero.
    QList<AppResult> results;
    for (int i = 0; i < count; ++i) {
        AppResult r;
        r.id = i + 1;
        r.trackName = i < hits ? QStringLiteral("Habit %1").arg(i) : QStringLiteral("Zz %1").arg(i);
        r.ratingCount = i < 10 ? ratings / std::min(count, 10) : 0;
        results.append(r);
    }
    return results;
}

// A rating of 0 stands for an unrated app, which the mean leaves out.
AppResult named(const QString &name, double rating = 0, qint64 ratingCount = 0) {
    AppResult r;
    r.trackName = name;
    r.averageRating = rating;
    r.ratingCount = ratingCount;
    return r;
}

}

// With no results popularity still has a floor of 5, while difficulty falls to 0 and opportunity
// rises to 100. The mean has no ratings to divide by and must come out as 0.
TEST(KeywordInsight, AnEmptyResultGivesTheFloorValues) {
    const auto insight = KeywordInsight::fromResults(QStringLiteral("nothing"), {});
    EXPECT_EQ(insight.totalResults, 0);
    EXPECT_TRUE(insight.topApps.isEmpty());
    EXPECT_TRUE(insight.relatedTerms.isEmpty());
    EXPECT_EQ(insight.titleHits, 0);
    EXPECT_EQ(insight.averageRating, 0);
    EXPECT_EQ(insight.popularity(), 5);
    EXPECT_EQ(insight.difficulty(), 0);
    EXPECT_EQ(insight.opportunity(), 100);
    EXPECT_EQ(difficultyVerdict(insight.difficulty()), QStringLiteral("Underserved \u2014 go for it"));
    EXPECT_EQ(formatRating(insight.averageRating), QStringLiteral("0.0"));
}

TEST(KeywordInsight, ScoresFollowTheWorkedExamples) {
    // A page of 50 counts as 250 results, whereas 49 stay 49. That alone lifts the difficulty sum
    // from 9 to 50 between the first two rows. The sums fit 5 points per title hit, at most 100,
    // plus a fifth of the total rounded down: 12 hits in 49 results give 60 + 9 = 69.
    const struct {
        const char *name;
        int count, hits;
        qint64 ratings;
        int totalResults, popularity, difficultySum, difficulty, opportunity;
        Tint tint;
    } cases[] = {
        {"full page", 50, 0, 0, 250, 25, 50, 25, 75, Tint::Green},
        {"49 results", 49, 0, 0, 49, 5, 9, 4, 96, Tint::Green},
        {"halves round away from zero", 5, 4, 50, 5, 7, 21, 10, 90, Tint::Green},
        {"a million ratings", 50, 4, 1'000'000, 250, 79, 70, 35, 65, Tint::Orange},
        {"ten million ratings", 50, 10, 10'000'000, 250, 100, 100, 50, 50, Tint::Orange},
        {"12 hits, 49 results", 49, 12, 0, 49, 20, 69, 34, 66, Tint::Green},
        {"13 hits, 29 results", 29, 13, 0, 29, 18, 70, 35, 65, Tint::Orange},
        {"13 hits, full page", 50, 13, 0, 250, 40, 115, 57, 43, Tint::Orange},
        {"16 hits, full page", 50, 16, 0, 250, 40, 130, 65, 35, Tint::Red},
        {"20 hits cap the title score", 50, 20, 0, 250, 40, 150, 75, 25, Tint::Red},
        {"24 hits cap the title score", 50, 24, 0, 250, 40, 150, 75, 25, Tint::Red},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto insight = KeywordInsight::fromResults(QStringLiteral("habit"), page(c.count, c.hits, c.ratings));
        EXPECT_EQ(insight.totalResults, c.totalResults);
        EXPECT_EQ(insight.titleHits, c.hits);
        EXPECT_EQ(insight.popularity(), c.popularity);
        EXPECT_EQ(insight.difficultySum(), c.difficultySum);
        // Difficulty is half the sum, rounded down: 69 gives 34 and is still green, 70 gives 35
        // and turns orange. Opportunity is then 100 less that, so 66 and 65.
        EXPECT_EQ(insight.difficulty(), c.difficulty);
        EXPECT_EQ(insight.opportunity(), c.opportunity);
        EXPECT_EQ(difficultyTint(insight.difficulty()), c.tint);
        // However long the page is, no more than 24 apps are kept, although hits and totals are
        // counted over all of it.
        EXPECT_LE(insight.topApps.size(), 24);
    }
    // The screen's own boundary: 7 hits with 174 and 175 results.
    EXPECT_EQ(keywordDifficultySum(7, 174), 69);
    // 7 hits give 35 points and 174 results give 34, so 69 halves to 34. One more result makes the
    // sum 70 and the difficulty 35, the first value of the next band.
    EXPECT_EQ(keywordDifficulty(7, 174), 34);
    EXPECT_EQ(keywordDifficulty(7, 175), 35);
    EXPECT_EQ(keywordDifficulty(24, 250), 75);
}

TEST(KeywordInsight, RatingsCountOnlyWhereTheRuleSays) {
    QList<AppResult> results;
    for (int i = 0; i < 12; ++i) results.append(named(QStringLiteral("App %1").arg(i), i < 2 ? 0.0 : 4.0, i < 10 ? 0 : 5'000'000));
    // Makes the last app differ from the other rated ones, so the mean shows how far it reaches:
    // over the first ten apps alone it would be 4.0, over all rated ones it is 37 / 10.
    results[11].averageRating = 1.0;
    const auto insight = KeywordInsight::fromResults(QStringLiteral("zzz"), results);
    // Apps 11 and 12 hold all the ratings but lie beyond the first ten: no rating part.
    EXPECT_EQ(insight.popularity(), 5);
    // Unrated results are left out of the mean; every rated one counts: (9 × 4 + 1) / 10.
    EXPECT_DOUBLE_EQ(insight.averageRating, 3.7);
    EXPECT_EQ(formatRating(insight.averageRating), QStringLiteral("3.7"));
}

TEST(KeywordInsight, TitleHitsMatchTheWholeTermIgnoringCase) {
    // The first two names hold the term in one piece, whatever their case and wherever it stands.
    // The third has a word in between and the fourth has the words the other way round, so neither
    // counts.
    const auto insight = KeywordInsight::fromResults(
        QStringLiteral("Habit Tracker"),
        {named("HABIT TRACKER Pro"), named("My habit tracker"), named("Habit Daily Tracker"), named("Tracker of habits")});
    EXPECT_EQ(insight.titleHits, 2);
}

TEST(KeywordInsight, PopularityReadingsFollowTheBands) {
    // The caption spans five either side of the value, kept within 5 and 100: 11 reads 6 to 16,
    // but 5 starts at 5 and 98 stops at 100. The values sit on the band edges 10, 30 and 60.
    const struct { int p; const char *caption; Tint tint; } cases[] = {
        {5, "Low \u00B7 5\u201310", Tint::Secondary},     {10, "Low \u00B7 5\u201315", Tint::Secondary},
        {11, "Mid \u00B7 6\u201316", Tint::Blue},         {30, "Mid \u00B7 25\u201335", Tint::Blue},
        {31, "High \u00B7 26\u201336", Tint::Green},      {42, "High \u00B7 37\u201347", Tint::Green},
        {60, "High \u00B7 55\u201365", Tint::Green},      {61, "Very High \u00B7 56\u201366", Tint::Purple},
        {98, "Very High \u00B7 93\u2013100", Tint::Purple}, {100, "Very High \u00B7 95\u2013100", Tint::Purple},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(popularityCaption(c.p), QString::fromUtf8(c.caption)) << c.p;
        EXPECT_EQ(popularityTint(c.p), c.tint) << c.p;
    }
    // Each pair of rows straddles a limit: 35 is the first competitive value and 65 the first
    // crowded one.
    const struct { int d; const char *verdict; Tint tint; } difficulties[] = {
        {0, "Underserved \u2014 go for it", Tint::Green},   {34, "Underserved \u2014 go for it", Tint::Green},
        {35, "Competitive but breakable", Tint::Orange},    {64, "Competitive but breakable", Tint::Orange},
        {65, "Crowded \u2014 niche it down", Tint::Red},    {100, "Crowded \u2014 niche it down", Tint::Red},
    };
    for (const auto &c : difficulties) {
        EXPECT_EQ(difficultyVerdict(c.d), QString::fromUtf8(c.verdict)) << c.d;
        EXPECT_EQ(difficultyTint(c.d), c.tint) << c.d;
    }
}

TEST(KeywordInsight, RelatedTermsSkipQueryWordsStopWordsAndShortWords) {
    // "daily" appears once in each of the first two names and twice in the third, which makes 4.
    // Case and punctuation must not split that count.
    const QList<AppResult> results = {
        named("Habit Tracker: Daily Goals"), named("Daily Planner - Habit App"), named("Goals & Daily Routine, daily!"),
        named("Free Pro Best App for you"), named("Go to it"), named("Caf\u00e9 Journal \u00b7 Journal"),
    };
    const auto terms = countRelatedTerms(QStringLiteral("habit tracker"), results);
    ASSERT_GE(terms.size(), 6);
    EXPECT_EQ(terms[0], (RelatedTerm{"daily", 4}));     // twice in one name counts twice
    EXPECT_EQ(terms[1], (RelatedTerm{"goals", 2}));
    EXPECT_EQ(terms[2], (RelatedTerm{"journal", 2}));
    for (const auto &t : terms) {
        EXPECT_FALSE(relatedTermStopWords().contains(t.term)) << t.term.toStdString();
        EXPECT_GE(t.term.size(), 3);
        EXPECT_NE(t.term, QStringLiteral("habit"));
        EXPECT_NE(t.term, QStringLiteral("tracker"));
    }
    // An accented letter is part of the word; were it a break, "caf" would be counted instead.
    EXPECT_TRUE(std::any_of(terms.begin(), terms.end(), [](const RelatedTerm &t) { return t.term == QStringLiteral("caf\u00e9"); }));

    // A hyphenated term stays one query word, so its halves count as related words.
    const auto hyphen = countRelatedTerms(QStringLiteral("photo-editor"), {named("Photo-Editor Studio"), named("Photo Lab")});
    // Equal counts keep the order in which the words first appear: "studio" comes before "lab",
    // which sorting by letter would reverse.
    EXPECT_EQ(hyphen, (QList<RelatedTerm>{{"photo", 2}, {"editor", 1}, {"studio", 1}, {"lab", 1}}));

    // Only the twelve heaviest reach the insight.
    QList<AppResult> many;
    // Name number i holds the words from "worda" up to the i-th letter, so "worda" is in all 20
    // names and every later word in one fewer. The twelfth, "wordl", is in 20 - 11 = 9, which
    // makes it the last one kept.
    for (int i = 0; i < 20; ++i) {
        QString name;
        for (int w = 0; w <= i; ++w) name += QStringLiteral("word%1 ").arg(QChar(u'a' + w));
        many.append(named(name));
    }
    const auto insight = KeywordInsight::fromResults(QStringLiteral("x"), many);
    ASSERT_EQ(insight.relatedTerms.size(), 12);
    EXPECT_EQ(insight.relatedTerms.first(), (RelatedTerm{"worda", 20}));
    EXPECT_EQ(insight.relatedTerms.last(), (RelatedTerm{"wordl", 9}));
}
