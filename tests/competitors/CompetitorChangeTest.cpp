/*
 * Checks how stored snapshots of a competitor become a list of changes: which fields count, how
 * values are written and cut, which tint a price gets and how several competitors are ordered.
 * Each test stores snapshots with snap() at chosen times and then derives the changes from the
 * store, so the capture times decide which snapshot is old and which is new. changes() handles one
 * competitor, and allChanges() merges the lists of several.
 */
#include "CompetitorsFixture.h"

#include "competitors/CompetitorChange.h"

using namespace CompetitorsTest;

namespace {

using ChangeTest = StoreFixture;

// Shortens each change to "name:field", so one list comparison shows both which changes exist and
// their order.
QStringList fields(const QList<CompetitorChange> &changes) {
    QStringList out;
    for (const auto &c : changes) out.append(c.competitor.name + QLatin1Char(':') + c.field);
    return out;
}

}

TEST_F(ChangeTest, FewerThanTwoSnapshotsOrOnlyUncomparedDifferencesGiveNoChange) {
    const auto competitor = track(1, QStringLiteral("Acme"));
    // Checked with no snapshot and then with one: a first snapshot has nothing to differ from, so
    // it is not itself a change.
    EXPECT_TRUE(CompetitorChange::changes(store, competitor).isEmpty());
    snap(competitor, listing(), at(2));
    EXPECT_TRUE(CompetitorChange::changes(store, competitor).isEmpty());

    auto other = listing();
    other.averageRating = 4.9;
    other.ratingCount = 1200;
    other.sellerName = QStringLiteral("New Owner");
    other.fileSizeBytes = 1 << 30;
    other.minimumOSVersion = QStringLiteral("18.0");
    other.trackName = QStringLiteral("Cafe\u0301 Notes");   // same as the precomposed form below
    // This name differs from the first snapshot's, "Acme Notes". The empty result thus also shows
    // that the comparison covers the two newest snapshots and leaves out older ones. The two
    // spellings of é differ in code units, so a plain string comparison would report a change.
    snap(competitor, [] { auto s = listing(); s.trackName = QStringLiteral("Caf\u00e9 Notes"); return s; }(), at(3));
    snap(competitor, other, at(4));
    EXPECT_TRUE(CompetitorChange::changes(store, competitor).isEmpty());
}

TEST_F(ChangeTest, EveryKindInTableOrderWithItsIconTintAndValues) {
    const auto competitor = track(1, QStringLiteral("Acme"));
    // before and after differ in all six compared fields, so that each kind appears once.
    auto before = listing(QStringLiteral("2.3"), 0.99, 6);
    before.appDescription = QString(130, QLatin1Char('a'));
    snap(competitor, before, at(2));
    auto after = listing(QStringLiteral("2.4"), 1.99, 10);
    after.trackName = QStringLiteral("Acme Notes Pro");
    after.releaseNotes = QStringLiteral("New widgets.");
    // Descriptions are compared in full but shown cut at 120. Both shown values are therefore the
    // same 120 letters, and the change is still reported.
    after.appDescription = QString(120, QLatin1Char('a')) + QStringLiteral("bbbbbbbbbb");   // differs after 120 only
    snap(competitor, after, at(3));

    const auto changes = CompetitorChange::changes(store, competitor);
    // Stops the test on a wrong count, since the loop below indexes six entries.
    ASSERT_EQ(changes.size(), 6);
    // Rows are in the order in which changes() must list the kinds. The prices go through
    // priceText(), so the table doesn't fix a currency format.
    const struct { const char *field, *icon; Tint tint; QString oldValue, newValue; } expected[] = {
        {"version", "shippingbox.fill", Tint::Blue, "2.3", "2.4"},
        {"name", "textformat", Tint::Purple, "Acme Notes", "Acme Notes Pro"},
        {"price", "dollarsign.circle.fill", Tint::Red, CompetitorChange::priceText(0.99), CompetitorChange::priceText(1.99)},
        {"screenshots", "photo.on.rectangle.angled", Tint::Orange, "6", "10"},
        {"what's new", "doc.text.fill", Tint::Green, "Bug fixes.", "New widgets."},
        {"description", "text.alignleft", Tint::Yellow, QString(120, QLatin1Char('a')), QString(120, QLatin1Char('a'))},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].field, QString::fromUtf8(expected[i].field));
        EXPECT_EQ(changes[i].icon, QLatin1String(expected[i].icon));
        EXPECT_EQ(changes[i].tint, expected[i].tint);
        EXPECT_EQ(changes[i].oldValue, expected[i].oldValue);
        EXPECT_EQ(changes[i].newValue, expected[i].newValue);
        // A change is dated by the newer snapshot, at(3), not by the time at which the list is
        // derived.
        EXPECT_EQ(changes[i].detectedAt, at(3));
        EXPECT_EQ(changes[i].competitor.id, competitor.id);
    }
    // priceText() stands on both sides of the comparison above, so this makes sure that it really
    // writes the amount.
    EXPECT_TRUE(CompetitorChange::priceText(1.99).contains(QStringLiteral("1")));
    // A fresh identity every time the list is derived.
    EXPECT_NE(CompetitorChange::changes(store, competitor)[0].id, changes[0].id);
}

TEST_F(ChangeTest, PriceTintAndReleaseNotesRules) {
    // A rise is red and a fall green, as seen by a buyer. Going from free to paid counts as a rise
    // like any other.
    const struct { double from, to; Tint tint; } prices[] = {
        {0.99, 1.99, Tint::Red}, {1.99, 0.99, Tint::Green}, {0, 2.99, Tint::Red}};
    for (const auto &p : prices) {
        // The number is made from the new price, which differs in each row, so every round gets a
        // competitor of its own with just two snapshots.
        const auto competitor = track(qint64(p.to * 100), QStringLiteral("P"));
        snap(competitor, listing(QStringLiteral("1"), p.from), at(2));
        snap(competitor, listing(QStringLiteral("1"), p.to), at(3));
        const auto changes = CompetitorChange::changes(store, competitor);
        ASSERT_EQ(changes.size(), 1);
        EXPECT_EQ(changes[0].tint, p.tint) << p.from << " → " << p.to;
        EXPECT_EQ(changes[0].oldValue, CompetitorChange::priceText(p.from));
    }

    // Notes that became empty are no change; notes that appeared are, with an empty old value.
    const auto emptied = track(10, QStringLiteral("E"));
    snap(emptied, listing(), at(2));
    snap(emptied, [] { auto s = listing(); s.releaseNotes.clear(); return s; }(), at(3));
    EXPECT_TRUE(CompetitorChange::changes(store, emptied).isEmpty());
    const auto appeared = track(11, QStringLiteral("A"));
    snap(appeared, [] { auto s = listing(); s.releaseNotes.clear(); return s; }(), at(2));
    snap(appeared, listing(), at(3));
    const auto changes = CompetitorChange::changes(store, appeared);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].field, QStringLiteral("what's new"));
    // QString() equals any empty string, null or not, so this asks for an empty old value and
    // rules out a placeholder such as a dash.
    EXPECT_EQ(changes[0].oldValue, QString());
}

TEST_F(ChangeTest, CutCountsUserPerceivedCharacters) {
    const auto competitor = track(1, QStringLiteral("Acme"));
    const QString flag = QStringLiteral("\U0001F1F8\U0001F1EA");   // one character, four code units
    auto before = listing();
    before.appDescription = QString();
    // 130 flags make 520 code units, well past the limit by any way of counting.
    for (int i = 0; i < 130; ++i) before.appDescription += flag;
    snap(competitor, before, at(2));
    snap(competitor, listing(), at(3));
    const auto changes = CompetitorChange::changes(store, competitor);
    ASSERT_EQ(changes.size(), 1);
    // 120 flags of four code units are 480. Cutting at 120 code units would leave 30 flags, and at
    // 120 code points 60.
    EXPECT_EQ(changes[0].oldValue, before.appDescription.left(120 * flag.size()));
}

TEST_F(ChangeTest, AllChangesNewestCompetitorFirstThenQueryAndKindOrder) {
    const auto early = track(1, QStringLiteral("Early"));
    const auto late = track(2, QStringLiteral("Late"));
    const auto tie = track(3, QStringLiteral("Tie"));
    // The shared at(1) snapshot is the old side for each competitor, and the second one changes
    // version and screenshots. Late is newest; Early and Tie are detected at the same moment.
    for (const auto &[competitor, when] : {std::pair{early, at(5)}, std::pair{late, at(9)}, std::pair{tie, at(5)}}) {
        snap(competitor, listing(QStringLiteral("1"), 0, 5), at(1));
        snap(competitor, listing(QStringLiteral("2"), 0, 6), when);
    }
    const auto all = CompetitorChange::allChanges(store, {early, late, tie});
    // Sorting by detection time has to keep equal entries in place: Early stays before Tie as
    // passed in, and version stays before screenshots within a competitor.
    EXPECT_EQ(fields(all), (QStringList{"Late:version", "Late:screenshots", "Early:version", "Early:screenshots",
                                        "Tie:version", "Tie:screenshots"}));
    // The same tie with the arguments swapped puts Tie first, so the order passed in decides, not
    // the order of storing.
    EXPECT_EQ(fields(CompetitorChange::allChanges(store, {tie, early})).first(), QStringLiteral("Tie:version"));
}
