// The suggestion of the day: the rules in their order and at their
// boundaries, and the pinning until local midnight.
#include "DashboardFixture.h"

#include "dashboard/DailySuggestion.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/DashboardStoreFacts.h"

using namespace DailySuggestion;

namespace {

// Noon on a summer-time day in Berlin, two hours ahead of UTC. The rules are given this moment as
// an argument, so offsets in hours land exactly on their boundaries.
const QDateTime now(QDate(2026, 5, 10), QTime(12, 0), berlin());

AppStoreVersionInfo version(const QString &versionString, const QString &state, std::optional<QDateTime> created) {
    AppStoreVersionInfo v;
    v.versionString = versionString;
    v.state = state;
    v.createdDate = created;
    return v;
}

CustomerReview review(qint64 rating, const QDateTime &created) {
    CustomerReview r;
    r.id = QStringLiteral("r");
    r.rating = rating;
    r.createdDate = created;
    return r;
}

// Inputs with which no rule fires.
Inputs silent() {
    // The rules for competitors, icons, screenshots and keywords ask through callables, so a test
    // replaces just the answer it cares about. Returning true from the last three means something
    // exists already and keeps those rules quiet.
    Inputs inputs;
    inputs.competitors = [] { return QList<Competitor>{}; };
    inputs.anyIconImage = [] { return true; };
    inputs.anyScreenshotImage = [] { return true; };
    inputs.anySavedKeyword = [] { return true; };
    return inputs;
}

// The last member is a callable too. It captures previous by value, because it is called after
// this function has returned.
Competitor competitor(const QString &name, std::optional<QDateTime> checked, bool previous) {
    return Competitor{name, checked, [previous] { return previous; }};
}

// No suggestion becomes an empty string, which lets the table below write "no rule fires" as an
// empty title.
QString titleOf(const Inputs &inputs) {
    const auto s = evaluate(inputs, now, berlin());
    return s ? s->title : QString();
}

}

TEST(DailySuggestion, WholeDaysAndDayKeys) {
    // 30 hours before noon on 10 May is 06:00 on 9 May, so one full day has passed. 23 hours
    // before is 13:00 on 9 May, which falls an hour short. A moment in the future counts as 0, not
    // as a negative number.
    EXPECT_EQ(wholeDays(now.addSecs(-30 * 3600), now, berlin()), 1);
    EXPECT_EQ(wholeDays(now.addSecs(-23 * 3600), now, berlin()), 0);
    EXPECT_EQ(wholeDays(now.addSecs(3600), now, berlin()), 0);
    // Across the spring change of clocks a calendar day is 23 hours long.
    const QDateTime afterChange(QDate(2026, 3, 29), QTime(12, 0), berlin());
    // In Berlin the clocks go from 02:00 to 03:00 that night, so 23 hours before noon is noon on
    // 28 March. Dividing the seconds by 86,400 would give 0 here; counting calendar days gives 1.
    EXPECT_EQ(wholeDays(afterChange.addSecs(-23 * 3600), afterChange, berlin()), 1);
    EXPECT_EQ(dayKey(QDateTime(QDate(2026, 5, 10), QTime(23, 59), berlin()), berlin()), QStringLiteral("2026-05-10"));
    // 22:30 UTC is 00:30 the next day in Berlin, so the key depends on the zone passed in, not on
    // the moment's own.
    EXPECT_EQ(dayKey(QDateTime(QDate(2026, 5, 10), QTime(22, 30), QTimeZone::utc()), berlin()), QStringLiteral("2026-05-11"));
}

TEST(DailySuggestion, EachRuleAtItsBoundaries) {
    struct Case {
        const char *what;
        std::function<void(Inputs &)> edit;
        QString title;   // empty: no rule fires
    };
    const QString trophy = QStringLiteral("🎉 Today's downloads are your highest ever. Share it on X / Mastodon.");
    const QList<Case> cases{
        {"silent", [](Inputs &) {}, ""},
        {"record", [](Inputs &i) { i.todaysDownloads = 42; i.storedBest = 42; }, trophy},
        {"below the best", [](Inputs &i) { i.todaysDownloads = 42; i.storedBest = 43; }, ""},
        {"no downloads", [](Inputs &i) { i.todaysDownloads = 0; i.storedBest = 0; }, ""},
        {"in review 8 days",
         [](Inputs &i) { i.versions = {version("2.1", "in_review", now.addDays(-8))}; },
         "v2.1 has been in review for 8 days — consider an expedited review request."},
        {"a version string holding a placeholder stays as sent",
         [](Inputs &i) { i.versions = {version("%2", "IN_REVIEW", now.addDays(-9))}; },
         "v%2 has been in review for 9 days — consider an expedited review request."},
        {"in review 7 days 23 hours", [](Inputs &i) { i.versions = {version("2.1", "IN_REVIEW", now.addSecs(-(8 * 24 - 1) * 3600))}; }, ""},
        {"only the first in review counts",
         [](Inputs &i) { i.versions = {version("2.0", "IN_REVIEW", now.addDays(-2)), version("1.9", "IN_REVIEW", now.addDays(-10))}; }, ""},
        {"in review without a date", [](Inputs &i) { i.versions = {version("2.0", "IN_REVIEW", std::nullopt)}; }, ""},
        {"review 30 hours old", [](Inputs &i) { i.reviewsNeedingReply = {review(4, now.addSecs(-30 * 3600))}; },
         "Reply to that ★★★★ review from 1 day ago"},
        {"review 5 hours old", [](Inputs &i) { i.reviewsNeedingReply = {review(4, now.addSecs(-5 * 3600))}; },
         "Reply to that ★★★★ review from 0 days ago"},
        {"review with an outlandish rating", [](Inputs &i) { i.reviewsNeedingReply = {review(1'000'000'000, now.addDays(-3))}; },
         "Reply to that ★★★★★ review from 3 days ago"},
        {"competitor checked 47 hours ago",
         [](Inputs &i) { i.competitors = [] { return QList<Competitor>{competitor("Rival", now.addSecs(-47 * 3600), true)}; }; },
         "Rival updated recently — see what changed."},
        {"competitor checked 48 hours ago",
         [](Inputs &i) { i.competitors = [] { return QList<Competitor>{competitor("Rival", now.addSecs(-48 * 3600), true)}; }; }, ""},
        {"first recent competitor has no earlier snapshot",
         [](Inputs &i) {
             i.competitors = [] {
                 // "Old" has never been checked and is passed over. "New" is the first recent one,
                 // and the rule stops at it even though it has no earlier snapshot; "Other" would
                 // qualify but is not tried.
                 return QList<Competitor>{competitor("Old", std::nullopt, true), competitor("New", now.addSecs(-3600), false),
                                          competitor("Other", now.addSecs(-3600), true)};
             };
         },
         ""},
        {"no icon image", [](Inputs &i) { i.anyIconImage = [] { return false; }; },
         "Your icon set is empty. Drop a 1024 master in Icon Lab — takes 30 seconds."},
        {"no screenshot image", [](Inputs &i) { i.anyScreenshotImage = [] { return false; }; },
         "No screenshots yet. Start composing one in Screenshot Studio."},
        {"no keyword", [](Inputs &i) { i.anySavedKeyword = [] { return false; }; },
         "Save your first keyword from Keyword Research — Tolvaren can then track rank daily."},
        {"the first rule wins",
         [&](Inputs &i) {
             // Three rules could fire with these inputs: the download record, the review and the
             // missing keyword. The record's title is expected, so its rule has to be asked before
             // the others.
             i.todaysDownloads = 5;
             i.reviewsNeedingReply = {review(1, now)};
             i.anySavedKeyword = [] { return false; };
         },
         trophy},
        {"review before icon",
         [](Inputs &i) {
             // The title must speak of the two-star review, the first in the list, and not of the
             // five-star one that has just come in. The missing icon image would fire as well but
             // ranks below reviews.
             i.reviewsNeedingReply = {review(2, now.addDays(-2)), review(5, now)};
             i.anyIconImage = [] { return false; };
         },
         "Reply to that ★★ review from 2 days ago"},
    };
    for (const auto &c : cases) {
        // Each case edits a fresh copy, so nothing set by one case carries over into the next.
        Inputs inputs = silent();
        c.edit(inputs);
        EXPECT_EQ(titleOf(inputs), c.title) << c.what;
    }
}

// Gives the tests that need a store and settings a suite name of their own; the plain TESTs above
// work on values alone.
struct DailySuggestionStore : DashboardFixture {};

TEST_F(DailySuggestionStore, StoreBackedRulesReadTheStore) {
    // The summary the screen reads on a worker thread, read here on this one.
    const auto inputsAt = [&](const QDateTime &moment) {
        Inputs inputs;
        // The summary is a temporary that is gone at the end of this statement, while the
        // callables it fills in are called later by evaluate. They must therefore own what they
        // read. The store is read anew on each call, so rows inserted in between are seen.
        DashboardStoreFacts::read(store, moment).fill(inputs);
        return inputs;
    };
    const auto fired = [&] { return evaluate(inputsAt(now), now, berlin()); };
    // With an empty store the icon, screenshot and keyword rules could all fire, and the icon
    // comes first. Each step below satisfies one rule and so uncovers the next.
    EXPECT_EQ(fired()->tool, SidebarItem::iconLab);

    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // One project without a picture and one with: a single picture anywhere is enough to quiet the
    // icon rule.
    insert(IconProject::create(QStringLiteral("empty")));
    IconProject withImage = IconProject::create(QStringLiteral("full"));
    ASSERT_TRUE(withImage.setMasterImage(image));
    insert(withImage);
    EXPECT_EQ(fired()->tool, SidebarItem::screenshotStudio);

    ScreenshotProject shot = ScreenshotProject::create(QStringLiteral("shot"));
    ImageCoding::assign(shot.screenshotData, image);
    insert(shot);
    EXPECT_EQ(fired()->tool, SidebarItem::keywordResearch);

    // The last of the three gaps is closed, and there is no competitor yet, so nothing is left to
    // suggest.
    insert(SavedKeyword::create(QStringLiteral("notes"), QStringLiteral("us"), 1, 1, 0, 10, 4.5, {}, {}));
    EXPECT_FALSE(fired());

    // A competitor checked within two days, with two snapshots.
    TrackedCompetitor rival = TrackedCompetitor::create(1, "com.rival", "Rival", "us", "Seller");
    rival.lastCheckedAt = QDateTime::currentDateTimeUtc();
    rival = insert(rival);
    // Taken after lastCheckedAt, so the check lies just before the moment of evaluation. The fixed
    // now would not stand in any known relation to the real clock used for the competitor.
    const QDateTime later = QDateTime::currentDateTimeUtc();
    // A recent check alone isn't enough: without snapshots there is nothing to compare, and the
    // rule stays quiet.
    EXPECT_FALSE(evaluate(inputsAt(later), later, berlin()));
    for (int i = 0; i < 2; ++i) {
        CompetitorSnapshot snapshot;
        snapshot.competitor = rival.id;
        // The snapshots are one second apart, so one of them is clearly the earlier one.
        snapshot.capturedAt = QDateTime::currentDateTimeUtc().addSecs(-i);
        insert(snapshot);
    }
    const auto suggestion = evaluate(inputsAt(later), later, berlin());
    ASSERT_TRUE(suggestion);
    EXPECT_EQ(suggestion->title, QStringLiteral("Rival updated recently — see what changed."));
}

TEST_F(DailySuggestionStore, TheFirstSuggestionOfADayStaysPinnedUntilMidnight) {
    FixedClock clock(now, berlin());
    // Pins are kept in the test's own defaults, and the day they belong to follows from the clock,
    // which the test moves by hand.
    DashboardModel model(DashboardModel::Options{{}, &defaults, &clock});

    Inputs inputs = silent();
    inputs.account = QStringLiteral("issuer/A");
    EXPECT_FALSE(resolve(model, inputs));
    EXPECT_FALSE(defaults.contains(DashboardKeys::todaySuggestion));   // nothing fired, nothing stored

    // The account's lists couldn't be read: the empty icon set would fire,
    // but what an unread account leaves out isn't pinned for the day.
    inputs.anyIconImage = [] { return false; };
    inputs.accountRead = false;
    EXPECT_FALSE(resolve(model, inputs));
    EXPECT_FALSE(defaults.contains(DashboardKeys::todaySuggestion));
    inputs.anyIconImage = [] { return true; };
    inputs.accountRead = true;

    inputs.reviewsNeedingReply = {review(3, now.addDays(-1))};
    const auto morning = resolve(model, inputs);
    ASSERT_TRUE(morning);
    EXPECT_EQ(morning->tool, SidebarItem::reviews);
    EXPECT_EQ(morning->tint, SuggestionTint::blue);
    const auto stored = model.cachedSuggestion("2026-05-10", inputs.account);
    ASSERT_TRUE(stored);
    // The pin is stored as plain text: the day, symbol, tint, title and tool, the last by name.
    // Reading it back has to turn the names into a tool and a tint again, which the end of this
    // test tries with unknown names. The extra parentheses keep the commas within the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(*stored, (CachedSuggestion{"2026-05-10", "bubble.left.fill", "blue", morning->title, "reviews"}));

    // The review gets answered and a record day begins: the pin holds.
    inputs.reviewsNeedingReply.clear();
    inputs.todaysDownloads = 9;
    clock.set(QDateTime(QDate(2026, 5, 10), QTime(23, 59), berlin()));
    // Evaluated afresh, these inputs would give the download record, which leads to analytics.
    // Getting the morning's suggestion back unchanged shows that the pin is consulted first.
    EXPECT_EQ(resolve(model, inputs), morning);
    // A later load that fails doesn't say the pinned review beside the failure to read the reviews;
    // it stays pinned, and shows again once the lists are read.
    Inputs failed = inputs;
    failed.accountRead = false;
    EXPECT_FALSE(resolve(model, failed));
    EXPECT_EQ(resolve(model, inputs), morning);
    // Another account's Home that day isn't shown this account's pin: its own inputs decide.
    Inputs other = inputs;
    other.account = QStringLiteral("issuer/B");
    EXPECT_EQ(resolve(model, other)->tool, SidebarItem::analytics);

    // A new local day evaluates afresh.
    clock.set(QDateTime(QDate(2026, 5, 11), QTime(0, 0), berlin()));
    // One minute later the day key is 2026-05-11, so yesterday's pin no longer matches. The nine
    // downloads now decide, and their suggestion becomes the new day's pin.
    EXPECT_EQ(resolve(model, inputs)->tool, SidebarItem::analytics);
    // A pin that reads no list of the account still shows after a failed load.
    failed.todaysDownloads = 0;
    // With no downloads the record rule can't fire, so analytics can only come from the pin.
    EXPECT_EQ(resolve(model, failed)->tool, SidebarItem::analytics);

    // A pin naming no known tool is replaced.
    model.saveSuggestion(CachedSuggestion{"2026-05-11", "x", "nonsense", "Gone", "noSuchTool"}, AccountRecord::Owner(inputs.account, inputs.lease));
    EXPECT_EQ(resolve(model, inputs)->tool, SidebarItem::analytics);
    // The replacement is also written back, so the unusable pin is gone from the settings and not
    // merely skipped.
    EXPECT_EQ(model.cachedSuggestion("2026-05-11", inputs.account)->action, QStringLiteral("analytics"));
    // An unknown tint name still shows, in the accent colour.
    model.saveSuggestion(CachedSuggestion{"2026-05-11", "x", "nonsense", "Kept", "reviews"}, AccountRecord::Owner(inputs.account, inputs.lease));
    const auto kept = resolve(model, inputs);
    // The inputs would still give the download record, so this title can only have come from the
    // saved pin.
    EXPECT_EQ(kept->title, QStringLiteral("Kept"));
    EXPECT_FALSE(kept->tint);
}
