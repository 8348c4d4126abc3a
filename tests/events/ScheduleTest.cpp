// Schedule entries: instant texts, the stagger table, reading existing schedules.
#include "EventsFixture.h"

#include "events/EventSchedule.h"

using namespace EventSchedule;

namespace {
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()); }

// Publish carries 7 odd seconds, so a test can tell whether seconds survive, and the end lies at
// 02:30 so that a backward shift changes its date. The codes come in as a set, which has no order:
// any order seen in entries() is made there.
Draft picked(QSet<QString> codes, bool stagger) {
    Draft draft;
    draft.publishStart = utc(2026, 6, 1, 14, 0, 7);
    draft.eventStart = utc(2026, 6, 2, 14, 0);
    draft.eventEnd = utc(2026, 6, 9, 2, 30);
    draft.selected = std::move(codes);
    draft.stagger = stagger;
    return draft;
}
}

TEST(EventSchedule, InstantsAreUtcWithWholeSecondsAndZWhateverTheZone) {
    EXPECT_EQ(instantText(utc(2026, 6, 1, 14, 0)), "2026-06-01T14:00:00Z");
    // Tokyo is nine hours ahead of UTC, so 09:05:30.999 there is 00:05:30 UTC. The 999
    // milliseconds are cut off, not rounded up to 31 seconds.
    const QDateTime tokyo(QDate(2026, 6, 1), QTime(9, 5, 30, 999), QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(instantText(tokyo), "2026-06-01T00:05:30Z");
    EXPECT_EQ(parseInstant("2026-06-01T14:00:00.000Z"), utc(2026, 6, 1, 14, 0));
    EXPECT_EQ(parseInstant("2026-06-01T16:00:00+02:00"), utc(2026, 6, 1, 14, 0));
    EXPECT_FALSE(parseInstant("2026-06-01T14:00:00"));   // no zone: not an instant
    EXPECT_FALSE(parseInstant("soon"));
}

TEST(EventSchedule, StaggeredEntriesComeInCodeOrderShiftedToTheSameLocalTime) {
    const auto entries = picked({"USA", "GBR", "JPN", "MEX"}, true).entries();
    ASSERT_EQ(entries.size(), 4);
    // Hours added to the picked USA instant. They are negative where local time runs ahead of the
    // USA, since the same clock time comes earlier there.
    const struct {
        const char *code;
        int hours;
    } expected[] = {{"GBR", -5}, {"JPN", -14}, {"MEX", 1}, {"USA", 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i].territories, QStringList{expected[i].code});
        // One shift serves all three instants, so lead time and event length stay the same
        // everywhere; JPN gets -14 * 3600 = -50400 seconds.
        const qint64 shift = expected[i].hours * 3600;
        EXPECT_EQ(entries[i].publishStart, instantText(utc(2026, 6, 1, 14, 0, 7).addSecs(shift))) << expected[i].code;
        EXPECT_EQ(entries[i].eventStart, instantText(utc(2026, 6, 2, 14, 0).addSecs(shift)));
        EXPECT_EQ(entries[i].eventEnd, instantText(utc(2026, 6, 9, 2, 30).addSecs(shift)));
    }
    // JPN moves back across midnight; MEX's end moves forward an hour.
    EXPECT_EQ(entries[1].publishStart, "2026-06-01T00:00:07Z");
    // 02:30 on 9 June less 14 hours is 12:30 on 8 June.
    EXPECT_EQ(entries[1].eventEnd, "2026-06-08T12:30:00Z");
    EXPECT_EQ(entries[2].eventEnd, "2026-06-09T03:30:00Z");
}

TEST(EventSchedule, WithoutStaggeringEveryEntryCarriesThePickedInstantsAndCodesSortByBytes) {
    // By country name ARE would come last of these four; by code it comes first, as E sorts before
    // G and R before U.
    const auto entries = picked({"AUS", "ARG", "ARE", "NZL"}, false).entries();
    QStringList codes;
    for (const auto &entry : entries) {
        codes += entry.territories;
        EXPECT_EQ(entry.publishStart, "2026-06-01T14:00:07Z");
        EXPECT_EQ(entry.eventEnd, "2026-06-09T02:30:00Z");
    }
    EXPECT_EQ(codes, QStringList({"ARE", "ARG", "AUS", "NZL"}));
}

TEST(EventSchedule, DatesMustRunPublishThenStartThenEnd) {
    Draft draft = picked({"USA"}, false);
    EXPECT_TRUE(draft.datesInOrder());
    draft.publishStart = draft.eventStart;   // publishing as it starts is fine
    EXPECT_TRUE(draft.datesInOrder());
    // One second past the start is enough to refuse the dates.
    draft.publishStart = draft.eventStart.addSecs(1);
    EXPECT_FALSE(draft.datesInOrder());
    draft = picked({"USA"}, false);
    // Unlike publish and start, start and end may not be equal: an event of no length is refused.
    draft.eventEnd = draft.eventStart;
    EXPECT_FALSE(draft.datesInOrder());
}

TEST(EventSchedule, DefaultsAndPresets) {
    const QDateTime now = utc(2026, 12, 13, 10, 30, 15);
    // Four, five and twelve days after `now`, with the time of day kept to the second.
    const Draft draft = Draft::defaults(now);
    EXPECT_EQ(draft.publishStart, utc(2026, 12, 17, 10, 30, 15));
    EXPECT_EQ(draft.eventStart, utc(2026, 12, 18, 10, 30, 15));
    EXPECT_EQ(draft.eventEnd, utc(2026, 12, 25, 10, 30, 15));
    EXPECT_EQ(draft.selected, QSet<QString>{"USA"});
    EXPECT_FALSE(draft.stagger);
    EXPECT_EQ(territories().size(), 44);
    // A set drops repeats, so this needs 44 distinct codes, as many as the table has rows.
    const QStringList codes = allCodes();
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 44);
    for (const auto &preset : presets())
        for (const auto &code : preset.codes) EXPECT_TRUE(codes.contains(code)) << code.toStdString();
    EXPECT_EQ(territoryCount(1), "1 territory");
    EXPECT_EQ(territoryCount(0), "0 territories");
}

TEST(EventSchedule, ExistingSchedulesBecomeTheSharedDates) {
    const QDateTime now = utc(2026, 12, 13, 10, 0);
    // The same instants everywhere: staggering off.
    const ASC::EventTerritorySchedule usa{{"USA", "CAN"}, "2027-01-05T14:00:00Z", "2027-01-06T14:00:00Z", "2027-01-10T14:00:00Z"};
    auto draft = Draft::fromExisting({usa}, now);
    EXPECT_EQ(draft.selected, (QSet<QString>{"USA", "CAN"}));
    EXPECT_EQ(draft.eventStart, utc(2027, 1, 6, 14, 0));
    EXPECT_FALSE(draft.stagger);
    EXPECT_FALSE(draft.mixedDates);

    // What a staggered save sent reads back as staggered, at USA time.
    Draft sent = picked({"GBR", "JPN"}, true);
    // Neither entry is for the USA, so the shared dates have to be worked back: GBR's 09:00:07
    // plus 5 hours and JPN's 00:00:07 plus 14 hours both give 14:00:07.
    draft = Draft::fromExisting(sent.entries(), now);
    EXPECT_TRUE(draft.stagger);
    EXPECT_EQ(draft.publishStart, sent.publishStart);
    EXPECT_EQ(draft.eventEnd, sent.eventEnd);
    EXPECT_EQ(draft.entries(), sent.entries());

    // Dates that no shared set holds: the first entry's, flagged.
    const ASC::EventTerritorySchedule other{{"DEU"}, "2027-02-01T09:00:00Z", "2027-02-02T09:00:00Z", "2027-02-03T09:00:00Z"};
    draft = Draft::fromExisting({usa, other}, now);
    EXPECT_TRUE(draft.mixedDates);
    // Mixed dates lose no territory: USA and CAN from the first entry, DEU from the second.
    EXPECT_EQ(draft.selected.size(), 3);

    // Nothing readable: the defaults.
    const ASC::EventTerritorySchedule broken{{"USA"}, "soon", "", ""};
    EXPECT_EQ(Draft::fromExisting({broken}, now).eventStart, Draft::defaults(now).eventStart);
}
