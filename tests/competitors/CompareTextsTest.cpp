/*
 * Checks the exact wording of the comparison and activity screens, then the queries that fetch a
 * competitor's newest snapshots. The text functions are called directly with literal or freshly
 * built values and need no store, so a changed dash, plural or separator shows up as a failed
 * comparison. The history test at the end uses a store, because capture order, ties and deletion
 * can't be seen without stored records.
 */
#include "CompetitorsFixture.h"
#include "support/DefaultLocale.h"

#include "competitors/ActivityTexts.h"
#include "competitors/CompareTexts.h"
#include "competitors/CompetitorChange.h"
#include "competitors/CompetitorHistory.h"

using namespace CompetitorsTest;

TEST(CompareTexts, KeywordCountSplitsAtCommasWithoutTrimming) {
    // Empty pieces are dropped but spaces are kept: "a,,b, c" gives a, b and " c", so 3, and " , "
    // gives two pieces of one space each, so 2. Trimming first would turn that last case into 0.
    const struct { const char *keywords; qsizetype count; } cases[] = {
        {"a,,b, c", 3}, {",", 0}, {"", 0}, {"one", 1}, {" , ", 2}, {"a,b,", 2}};
    for (const auto &c : cases) EXPECT_EQ(CompareTexts::keywordCount(QString::fromUtf8(c.keywords)), c.count) << c.keywords;
}

TEST(CompareTexts, PreviewsCutAtUserPerceivedCharacters) {
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");   // one character, four code units
    const QString accented = QStringLiteral("e\u0301");            // one character, two code points
    QString exact;
    // 110 flags of four code units and 110 accented letters of two make 660 code units but 220
    // characters. Counting code units or code points would cut this text, which fits exactly.
    for (int i = 0; i < 220; ++i) exact += i % 2 ? flag : accented;
    EXPECT_EQ(CompareTexts::preview(exact, 220), exact);
    // One character over the limit drops the x and adds the ellipsis, which is not counted within
    // the 220.
    EXPECT_EQ(CompareTexts::preview(exact + QStringLiteral("x"), 220), exact + QStringLiteral("…"));
    EXPECT_EQ(CompareTexts::charsText(exact), QStringLiteral("220 chars"));
    EXPECT_EQ(CompareTexts::charsText(flag), QStringLiteral("1 char"));
    // The pair 160 and 161 fixes the release notes limit: a text of exactly 160 stays whole, one
    // more is cut.
    EXPECT_EQ(CompareTexts::preview(QString(160, 'n'), CompareTexts::releaseNotesPreview), QString(160, 'n'));
    EXPECT_EQ(CompareTexts::preview(QString(161, 'n'), CompareTexts::releaseNotesPreview), QString(160, 'n') + QStringLiteral("…"));
}

TEST(CompareTexts, ColumnsWithAndWithoutTheirRecords) {
    const DefaultLocale us("en_US");   // counts are grouped as the region groups them
    // Joins label and value so that one comparison covers the rows' order, labels and values
    // together.
    const auto values = [](const QList<CompareTexts::Row> &rows) {
        QStringList out;
        for (const auto &row : rows) out.append(row.label + QLatin1Char('=') + row.value);
        return out;
    };
    // Without a draft the text rows show a dash, but Locales is still 1, because the number passed
    // in counts the locales beyond the first.
    EXPECT_EQ(values(CompareTexts::draftRows(std::nullopt, 0)),
              (QStringList{"Locales=1", "Keywords=—", "Description=—", "What's New=—"}));
    auto draft = MetadataDraft::create(QStringLiteral("Draft"));
    draft.keywords = QStringLiteral("tide,surf,,moon");
    draft.appDescription = QStringLiteral("Tides.");
    // Locales is 2 + 1 = 3, and the empty piece in "tide,surf,,moon" leaves 3 keywords. What's New
    // reads "0 chars" and not a dash: here the dash means there is no draft, not that a field is
    // empty.
    EXPECT_EQ(values(CompareTexts::draftRows(draft, 2)),
              (QStringList{"Locales=3", "Keywords=3", "Description=6 chars", "What's New=0 chars"}));

    // A missing snapshot still gives "Free" and "0" for price and screenshots; the other rows show
    // the dash.
    EXPECT_EQ(values(CompareTexts::competitorRows(std::nullopt)),
              (QStringList{"Version=—", "Price=Free", "Rating=—", "Screenshots=0", "Description=—"}));
    auto snapshot = listing(QStringLiteral("4.2"), 2.99, 8);
    // 4.56 is rounded to one decimal, 4.6, and the 1200 ratings are grouped as 1,200 under en_US.
    // The expected price is built with priceText(), so this test doesn't fix the currency format.
    snapshot.averageRating = 4.56;
    snapshot.ratingCount = 1200;
    EXPECT_EQ(values(CompareTexts::competitorRows(snapshot)),
              (QStringList{"Version=4.2", "Price=" + CompetitorChange::priceText(2.99), "Rating=4.6★ (1,200)", "Screenshots=8",
                           "Description=19 chars"}));
    // For a competitor's version, unlike a draft's texts, an empty string shows the dash even
    // though the record exists.
    snapshot.version.clear();
    EXPECT_EQ(CompareTexts::competitorRows(snapshot).first().value, QStringLiteral("—"));
    EXPECT_EQ(CompareTexts::ratingText(0, 0), QStringLiteral("0.0★ (0)"));
    // NaN is false for both > 0 and <= 0, so it ends up as "Free" just when the code asks whether
    // the price is above zero.
    for (double notAbove : {0.0, -1.0, std::nan("")}) EXPECT_EQ(CompareTexts::priceText(notAbove), QStringLiteral("Free"));
}

TEST(CompareTexts, MatrixColumnsAnswerToOneBasedNumbers) {
    // Columns count from 0 and the stored numbers from 1, so column 0 looks for 1 and column 2 for
    // 3. Column -1 would look for 0, which is in the list, so a negative column has to be refused
    // before the lookup. The repeated 1 does no harm.
    FeatureParityRow row{QStringLiteral("Sync"), {3, 1, 1, 0, -2}, true};
    EXPECT_TRUE(CompareTexts::hasFeature(row, 0));
    EXPECT_FALSE(CompareTexts::hasFeature(row, 1));
    EXPECT_TRUE(CompareTexts::hasFeature(row, 2));   // shown only when a third column exists
    EXPECT_FALSE(CompareTexts::hasFeature(row, -1));
}

TEST(CompareTexts, LabelsAndButtonTitles) {
    auto draft = MetadataDraft::create(QStringLiteral("Main draft"));
    EXPECT_EQ(CompareTexts::draftEntry(draft), QStringLiteral("Main draft"));
    draft.appName = QStringLiteral("Tide Pal");
    EXPECT_EQ(CompareTexts::draftEntry(draft), QStringLiteral("Tide Pal · Main draft"));
    EXPECT_EQ(CompareTexts::localesCaption(2), QStringLiteral("3 locales"));
    EXPECT_EQ(CompareTexts::pickedCaption(0, 0), QStringLiteral("0 of 0 picked · max 4"));

    // The running state wins over having a result.
    EXPECT_EQ(CompareTexts::runButtonTitle(false, false), QStringLiteral("Run analysis"));
    // The first argument says that the work is running, the second that a result exists.
    EXPECT_EQ(CompareTexts::runButtonTitle(true, true), QStringLiteral("Analyzing…"));
    EXPECT_EQ(CompareTexts::runButtonTitle(false, true), QStringLiteral("Re-analyze"));
    EXPECT_EQ(CompareTexts::buildButtonTitle(false, false), QStringLiteral("Build matrix"));
    EXPECT_EQ(CompareTexts::buildButtonTitle(true, true), QStringLiteral("Building…"));
    EXPECT_EQ(CompareTexts::buildButtonTitle(false, true), QStringLiteral("Rebuild"));
    EXPECT_EQ(ActivityTexts::digestButtonTitle(false, false), QStringLiteral("Generate"));
    EXPECT_EQ(ActivityTexts::digestButtonTitle(true, true), QStringLiteral("Generating…"));
    EXPECT_EQ(ActivityTexts::digestButtonTitle(false, true), QStringLiteral("Regenerate"));

    // Zero takes the plural; 1 alone takes the singular.
    EXPECT_EQ(ActivityTexts::trackingLine(0), QStringLiteral("Tracking 0 competitors"));
    EXPECT_EQ(ActivityTexts::trackingLine(1), QStringLiteral("Tracking 1 competitor"));
    EXPECT_EQ(ActivityTexts::snapshotLine(1), QStringLiteral("1 snapshot"));
    auto competitor = TrackedCompetitor::create(7, QStringLiteral("com.acme.notes"), QStringLiteral("Acme"), QStringLiteral("gb"),
                                                QStringLiteral("Acme Ltd"));
    // The country is stored as "gb" and shown in capitals.
    EXPECT_EQ(ActivityTexts::competitorDetails(competitor), QStringLiteral("Acme Ltd · com.acme.notes · GB"));
}

using HistoryTest = StoreFixture;

// The snapshots are stored out of time order, and B's is newer than all of A's, so the query has
// to sort by capture time and keep to one competitor.
TEST_F(HistoryTest, NewestSnapshotsComeFromTheIndexInCaptureOrder) {
    const auto a = track(1, QStringLiteral("A"));
    const auto b = track(2, QStringLiteral("B"));
    snap(a, listing(QStringLiteral("1")), at(3));
    snap(a, listing(QStringLiteral("2")), at(5));
    snap(b, listing(QStringLiteral("9")), at(9));
    snap(a, listing(QStringLiteral("tie-first")), at(4));
    snap(a, listing(QStringLiteral("tie-second")), at(4));
    const auto versions = [](const QList<CompetitorSnapshot> &list) {
        QStringList out;
        for (const auto &s : list) out.append(s.version);
        return out;
    };
    // With a limit of 3, version "1" from at(3) falls off. The two snapshots from at(4) keep the
    // order in which they were stored.
    EXPECT_EQ(versions(CompetitorHistory::newest(store, a.id, 3)), (QStringList{"2", "tie-first", "tie-second"}));
    // The same answer as ordering every snapshot of the competitor.
    const auto all = store.children<CompetitorSnapshot>(a.id);
    // Ids are compared because the tied snapshots share a capture time, so a time comparison would
    // accept the wrong one.
    EXPECT_EQ(CompetitorHistory::newest(store, a.id, 2)[1].id, TrackedCompetitor::previousSnapshot(all)->id);
    EXPECT_EQ(CompetitorHistory::latest(store, b.id)->version, QStringLiteral("9"));
    EXPECT_EQ(CompetitorHistory::count(store, a.id), 4);
    // An id that belongs to no competitor counts 0 and is not an error.
    EXPECT_EQ(CompetitorHistory::count(store, PersistentId()), 0);
    ASSERT_FALSE(store.remove(a).has_value());
    // a is a local copy, so its id is still usable after the removal to show that no snapshots are
    // found under it.
    EXPECT_EQ(CompetitorHistory::count(store, a.id), 0);
    EXPECT_FALSE(CompetitorHistory::latest(store, a.id).has_value());
}
