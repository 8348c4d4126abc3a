/*
 * Exercises saved search keywords and their rank histories: building a keyword from search
 * metrics, looking one up, saving it to several countries, reading back positions and wording the
 * results. Three small builders supply the data; snapshots get fixed capture times, so history
 * order depends on the test and not on the clock. Tests that need storage open an ObjectStore on a
 * file in a temporary folder, and some reach that same file a second way, through a worker's own
 * connection. The remaining tests call pure text and tint functions with tables of edge values.
 */
#include "search/KeywordTracking.h"
#include "search/RankHistory.h"

#include "store/ObjectStore.h"
#include "support/AwaitSync.h"
#include "support/Temp.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace KeywordTracking;

namespace {

KeywordInsight insightFor(const QString &term, int titleHits, int totalResults, const QStringList &appNames, const QStringList &related) {
    KeywordInsight insight;
    insight.term = term;
    insight.titleHits = titleHits;
    insight.totalResults = totalResults;
    // 4.25 is exactly representable in binary, so the test can compare the stored rating with
    // plain equality.
    insight.averageRating = 4.25;
    for (const auto &name : appNames) {
        AppResult app;
        app.trackName = name;
        insight.topApps.append(app);
    }
    // The weight 2 is filler: the saved CSV is expected to hold only the words.
    for (const auto &word : related) insight.relatedTerms.append({word, 2});
    return insight;
}

SavedKeyword saved(const QString &term, const QString &country) { return SavedKeyword::create(term, country, 0, 100, 0, 0, 0, {}, {}); }

// Overwrites the capture time with a fixed UTC midnight plus the given minutes, so tests choose
// order and ties exactly. Minute 20 becomes 00:20.
KeywordRankSnapshot snap(const QString &term, const QString &country, const QString &bundle, int position, int minute) {
    auto s = KeywordRankSnapshot::create(term, country, bundle, position, 50);
    s.capturedAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).addSecs(minute * 60);
    return s;
}

}

TEST(KeywordTracking, ASavedKeywordCarriesTheResultsMetrics) {
    // Six app names go in so that the cut to five shows: F must be missing from the joined names
    // below.
    const auto keyword = keywordFrom(insightFor(QStringLiteral("Habit Tracker"), 24, 250, {"A", "B", "C", "D", "E", "F"}, {"daily", "goals"}),
                                     QStringLiteral("gb"));
    EXPECT_EQ(keyword.term, QStringLiteral("Habit Tracker"));
    EXPECT_EQ(keyword.country, QStringLiteral("gb"));
    // The key lowercases the term, while the term field itself keeps the spelling it was given.
    EXPECT_EQ(keyword.compositeKey, QStringLiteral("habit tracker|gb"));
    // Difficulty and opportunity are complements that add up to 100, here 75 and 25, and 34 and 66
    // in the second case.
    EXPECT_EQ(keyword.difficulty, 75);
    EXPECT_EQ(keyword.opportunity, 25);
    EXPECT_EQ(keyword.titleHits, 24);
    EXPECT_EQ(keyword.totalResults, 250);
    EXPECT_EQ(keyword.averageRating, 4.25);
    EXPECT_EQ(keyword.relatedTermsCSV, QStringLiteral("daily,goals"));
    EXPECT_EQ(keyword.topAppNamesCSV, QStringLiteral("A \u00B7 B \u00B7 C \u00B7 D \u00B7 E"));

    // Covers the short inputs: fewer than five apps are listed without padding, and no related
    // terms gives an empty string.
    const auto few = keywordFrom(insightFor(QStringLiteral("x"), 7, 174, {"One", "Two", "Three"}, {}), QStringLiteral("us"));
    EXPECT_EQ(few.difficulty, 34);
    EXPECT_EQ(few.opportunity, 66);
    EXPECT_TRUE(few.relatedTermsCSV.isEmpty());
    EXPECT_EQ(few.topAppNamesCSV, QStringLiteral("One \u00B7 Two \u00B7 Three"));
}

TEST(KeywordTracking, EntriesAndOtherCountriesCompareTermsWithoutCase) {
    // Newest first, as the screen lists them.
    const QList<SavedKeyword> list = {saved("Habit Tracker", "de"), saved("habit tracker", "gb"), saved("focus", "us"),
                                      saved("habit tracker", "us")};
    // The result carries the spelling already stored, not the one asked for.
    EXPECT_EQ(existingEntry(list, QStringLiteral("HABIT tracker"), QStringLiteral("us"))->term, QStringLiteral("habit tracker"));
    EXPECT_FALSE(existingEntry(list, QStringLiteral("habit tracker"), QStringLiteral("fr")).has_value());
    EXPECT_FALSE(existingEntry(list, QStringLiteral("habit tracker"), QStringLiteral("US")).has_value());   // the country as selected
    // The country asked about is left out, and codes come back in upper case although they are
    // stored in lower case.
    EXPECT_EQ(otherCountries(list, QStringLiteral("Habit tracker"), QStringLiteral("us")), (QStringList{"DE", "GB"}));
    EXPECT_EQ(alsoTrackedText(otherCountries(list, QStringLiteral("habit tracker"), QStringLiteral("us"))),
              QStringLiteral("Also tracked in DE, GB"));
    // "focus" is saved only in the country asked about, so the list of others is empty and the
    // text vanishes instead of ending in a bare "in".
    EXPECT_TRUE(alsoTrackedText(otherCountries(list, QStringLiteral("focus"), QStringLiteral("us"))).isEmpty());
    EXPECT_TRUE(isSavedIn(list, QStringLiteral("HABIT TRACKER"), QStringLiteral("gb")));
    EXPECT_FALSE(isSavedIn(list, QStringLiteral("habit tracker"), QStringLiteral("fr")));
}

TEST(KeywordTracking, RankHistoryKeepsTheLast14OfTheTrackedApp) {
    // Declared before the store, so it is destroyed after it and the database file outlives the
    // connection.
    TempFolder folder;
    ObjectStore store;
    // open returns an optional error, so an empty value means success. ASSERT stops the test here
    // because nothing later makes sense without a store.
    ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))).has_value());
    QList<KeywordRankSnapshot> all;
    // Position equals minute, and rows are stored latest first. A reader that trusted insertion
    // order instead of capture time would return the history backwards.
    for (int i = 20; i >= 1; --i) all.append(snap("habit", "us", "com.me.app", i, i));
    // This row and the next two are decoys, each differing from the wanted history in one field:
    // app, country or letter case. They sit at minute 30 with position 1, so if one leaked in, the
    // last position would read 1 instead of 20. Terms are therefore matched here with case, unlike
    // in the saved keyword lookups.
    all.append(snap("habit", "us", "com.other", 1, 30));
    all.append(snap("habit", "gb", "com.me.app", 1, 30));
    all.append(snap("Habit", "us", "com.me.app", 1, 30));
    // Equal times keep the order they were stored in.
    all.append(snap("tied", "us", "com.me.app", 5, 1));
    all.append(snap("tied", "us", "com.me.app", 9, 1));
    ASSERT_FALSE(store.insert(all).has_value());
    const QList<RankHistory::Key> keys = {{"habit", "us"}, {"tied", "us"}, {"never", "us"}};

    // On the calling thread, and on a worker through a read-only connection of its own: the same histories.
    const auto here = RankHistory::read(store, keys, QStringLiteral("com.me.app"), 14);
    auto future = RankHistory::load(store.path(), keys, QStringLiteral("com.me.app"), 14);
    future.waitForFinished();
    const auto there = future.result();
    for (const auto &histories : {here, there}) {
        const auto history = histories.value({"habit", "us"});
        ASSERT_EQ(history.size(), 14);
        // Twenty snapshots limited to 14 drop minutes 1 to 6, leaving positions 7 to 20, oldest
        // first.
        EXPECT_EQ(history.first().position, 7);   // the 7th oldest
        EXPECT_EQ(history.last().position, 20);
        ASSERT_EQ(histories.value({"tied", "us"}).size(), 2);
        EXPECT_EQ(histories.value({"tied", "us"}).first().position, 5);
        // A key without snapshots is absent from the result, not mapped to an empty list.
        EXPECT_FALSE(histories.contains({"never", "us"}));
    }
    // Of snapshots of the same moment, the newest is the one stored last (the
    // order the store's index gives without sorting).
    for (const auto &histories : {RankHistory::read(store, keys, QStringLiteral("com.me.app"), 1),
                                  RankHistory::load(store.path(), keys, QStringLiteral("com.me.app"), 1).result()}) {
        ASSERT_EQ(histories.value({"tied", "us"}).size(), 1);
        EXPECT_EQ(histories.value({"tied", "us"}).first().position, 9);
        // The limit counts from the newest end, so one entry means minute 20.
        EXPECT_EQ(histories.value({"habit", "us"}).first().position, 20);
    }
    // With no app chosen there is nothing to track, so the result is empty even though the keys
    // have snapshots.
    EXPECT_TRUE(RankHistory::read(store, keys, QString(), 14).isEmpty());
    auto missing = RankHistory::load(folder.path(QStringLiteral("absent.sqlite")), keys, QStringLiteral("com.me.app"), 14);
    missing.waitForFinished();
    EXPECT_TRUE(missing.result().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.path(QStringLiteral("absent.sqlite"))));   // reading creates nothing

    // Position 0 means unranked and counts as 51, the value plottedRank gives it. So 0 to 12 is 51
    // - 12 = 39 up, and 5 to 0 is 51 - 5 = 46 down. A smaller position is better, hence green for
    // a falling number.
    const struct { int first, last; const char *text; Tint tint; } changes[] = {
        {0, 12, "Up 39", Tint::Green}, {5, 0, "Down 46", Tint::Red}, {0, 0, "No change", Tint::Secondary}, {3, 3, "No change", Tint::Secondary},
    };
    for (const auto &c : changes) {
        const auto label = changeLabel({snap("t", "us", "b", c.first, 1), snap("t", "us", "b", c.last, 2)});
        EXPECT_EQ(label.text, QString::fromLatin1(c.text));
        EXPECT_EQ(label.tint, c.tint);
    }
    // The first and last of the 14 entries are compared: from 7 to 20 is 13 down.
    EXPECT_EQ(changeLabel(here.value({"habit", "us"})).text, QStringLiteral("Down 13"));
}

TEST(KeywordTracking, RankTextsAndTints) {
    // The rows sit on both sides of each colour boundary: green to 3, blue to 10, orange to 25,
    // then red. Unranked gets a dash and the neutral tint.
    const struct { int position; const char *text; Tint tint; } cases[] = {
        {0, "\u2014", Tint::Secondary}, {1, "#1", Tint::Green},   {3, "#3", Tint::Green},    {4, "#4", Tint::Blue}, {10, "#10", Tint::Blue},
        {11, "#11", Tint::Orange},      {25, "#25", Tint::Orange}, {26, "#26", Tint::Red},   {50, "#50", Tint::Red},
    };
    for (const auto &c : cases) {
        // Needs UTF-8 because the dash lies outside Latin-1; the ASCII-only tables can use
        // fromLatin1.
        EXPECT_EQ(rankText(c.position), QString::fromUtf8(c.text));
        EXPECT_EQ(rankTint(c.position), c.tint) << c.position;
    }
    EXPECT_EQ(plottedRank(0), 51);
    EXPECT_EQ(plottedRank(7), 7);
}

TEST(KeywordTracking, SavingInSeveralCountriesSkipsThoseAlreadySaved) {
    TempFolder folder;
    ObjectStore store;
    ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))).has_value());
    // Differs from the insight's term in case only, so skipping "gb" also shows that duplicates
    // are found without regard to case.
    auto existing = saved("Habit Tracker", "gb");
    existing.savedAt = QDateTime::currentDateTimeUtc().addSecs(-60);   // saved earlier, not in the same millisecond
    ASSERT_FALSE(store.insert(existing).has_value());
    const auto insight = insightFor(QStringLiteral("habit tracker"), 3, 40, {"A"}, {"daily"});

    const auto result = saveInCountries(store, insight, {"us", "gb", "de", "au"});
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(multiSaveStatus(result.added, result.skipped), QStringLiteral("Added 3 new countries, skipped 1 already saved."));
    const auto newestFirst = store.fetch(Query<SavedKeyword>().orderBy(&SavedKeyword::savedAt, SortOrder::Descending));
    QStringList order;
    for (const auto &k : newestFirst) order.append(k.country);
    // Save times follow the requested order with the first country newest, so sorting by newest
    // gives back us, de, au. The earlier "gb" comes last.
    EXPECT_EQ(order, (QStringList{"us", "de", "au", "gb"}));

    QStringList all;
    for (const auto &row : storefrontCountries()) all.append(row.code);
    ASSERT_EQ(all.size(), 32);
    // Four of the 32 storefronts are already saved, which leaves 28 to add.
    EXPECT_EQ(saveInCountries(store, insight, all).added, 28);
    const auto again = saveInCountries(store, insight, all);
    EXPECT_EQ(multiSaveStatus(again.added, again.skipped), QStringLiteral("Added 0 new countries, skipped 32 already saved."));
    EXPECT_EQ(store.fetch<SavedKeyword>().size(), 32);

    // The skipped part is dropped when its count is zero, and one country takes the singular.
    EXPECT_EQ(multiSaveStatus(1, 0), QStringLiteral("Added 1 new country."));
    EXPECT_EQ(multiSaveButtonTitle(1), QStringLiteral("Save to 1 country"));
    EXPECT_EQ(multiSaveButtonTitle(0), QStringLiteral("Save to 0 countries"));
    EXPECT_EQ(multiSaveButtonTitle(32), QStringLiteral("Save to 32 countries"));
}

// The sheet's save through a second connection: the app's store announces the
// new keywords once (none when nothing was new), and a closed store keeps nothing.
TEST(KeywordTracking, SavingInSeveralCountriesBesideTheAppsConnectionAnnouncesWhatItKept) {
    TempFolder folder;
    ObjectStore store;
    ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))).has_value());
    auto existing = saved("Habit Tracker", "gb");
    ASSERT_FALSE(store.insert(existing).has_value());
    QList<StoreChange> heard;
    // The signal reports changes for other model types too, so only those about saved keywords are
    // collected.
    QObject::connect(&store, &ObjectStore::changedRecords, [&](ModelType type, const StoreChange &change) {
        if (type == ModelType::SavedKeyword) heard.append(change);
    });
    const auto insight = insightFor(QStringLiteral("habit tracker"), 3, 40, {"A"}, {"daily"});

    const auto result = awaitSync(saveInCountriesBeside(&store, insight, {"us", "gb", "de"}));
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(store.count(Query<SavedKeyword>()), 3);
    // Two keywords were inserted but one change is announced, so listeners refresh once per save
    // and not once per country.
    ASSERT_EQ(heard.size(), 1);
    EXPECT_TRUE(heard[0].insertedOrRemoved);

    const auto again = awaitSync(saveInCountriesBeside(&store, insight, {"us", "gb"}));
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.skipped, 2);
    EXPECT_EQ(heard.size(), 1);   // nothing new, nothing said

    store.close();
    const auto closed = awaitSync(saveInCountriesBeside(&store, insight, {"fr"}));
    EXPECT_EQ(closed.error, QStringLiteral("the store is closed"));
    EXPECT_EQ(closed.added, 0);
    // Reopening the same file lets the count prove that the refused save wrote no "fr" row.
    ASSERT_FALSE(store.open(folder.path(QStringLiteral("store.sqlite"))).has_value());
    EXPECT_EQ(store.count(Query<SavedKeyword>()), 3);
}

TEST(KeywordTracking, LastRunLineAndRelativeDates) {
    // The functions take the current time as an argument, so a fixed moment makes the wording
    // repeatable.
    const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
    // Without a last run the change count is ignored, even when it is 3.
    EXPECT_EQ(lastRunText(std::nullopt, 3, now), QStringLiteral("Hasn't run yet"));
    EXPECT_EQ(lastRunText(now.addSecs(-3 * 3600), 1, now), QStringLiteral("Last run 3 hours ago \u00B7 1 change"));
    EXPECT_EQ(lastRunText(now.addDays(-1), 0, now), QStringLiteral("Last run yesterday \u00B7 0 changes"));
    EXPECT_EQ(lastRunText(now.addDays(-1), 2, now), QStringLiteral("Last run yesterday \u00B7 2 changes"));
    {
        // The default locale is shared by the whole process, so it is kept here and put back at
        // the end of the block. The checks between are EXPECT, which do not return early, so a
        // mismatch cannot skip the restore.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(lastRunText(now.addDays(-1), 1234, now), QStringLiteral("Last run yesterday \u00B7 1,234 changes"));
        // Only the digit grouping follows the locale; the words stay English.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(lastRunText(now.addDays(-1), 1234, now), QStringLiteral("Last run yesterday \u00B7 1.234 changes"));
        // Qt's C locale omits group separators by default, yet the comma is still expected here.
        QLocale::setDefault(QLocale::c());
        EXPECT_EQ(lastRunText(now.addDays(-1), 1234, now), QStringLiteral("Last run yesterday \u00B7 1,234 changes"));
        QLocale::setDefault(before);
    }
    // Negative offsets lie in the past. One day, week, month or year gets a named form such as
    // "last week", while one minute or hour keeps its number. Remainders do not show: 15 days
    // reads as 2 weeks.
    const struct { qint64 seconds; const char *text; } dates[] = {
        {-20, "now"}, {-60, "1 minute ago"}, {-300, "5 minutes ago"}, {-3600, "1 hour ago"}, {-86'400 * 3, "3 days ago"},
        {-86'400 * 8, "last week"}, {-86'400 * 15, "2 weeks ago"}, {-86'400 * 40, "last month"}, {-86'400 * 400, "last year"},
        {7200, "in 2 hours"}, {86'400, "tomorrow"},
    };
    for (const auto &c : dates) EXPECT_EQ(relativeDateText(now.addSecs(c.seconds), now), QString::fromLatin1(c.text)) << c.seconds;
}
