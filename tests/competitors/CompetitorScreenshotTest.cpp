// Renders the two competitor screens with seeded data, and with a year of
// daily snapshots for 50 competitors. Set TOLVAREN_SCREENSHOT_DIR to keep the PNGs.
#include "ScreensFixture.h"

#include "competitors/CompetitorHistory.h"
#include "competitors/views/CompetitorViewKit.h"
#include "competitors/views/GapAnalysisCards.h"
#include "competitors/views/SideBySideCard.h"
#include "competitors/views/WeeklyDigestCard.h"
#include "store/LocaleMetadata.h"
#include "support/Patience.h"
#include "support/Screenshot.h"

#include <QTest>

using namespace CompetitorsTest;
using Screenshot::capture;
using Screenshot::colourCount;

namespace {

// Fills the fixture's store with three competitors whose histories are chosen so that the number
// of detected changes is known in advance.
struct CompetitorScreenshots : ScreenFixture {
    // Read once per test, so all seeded times are offsets from the same instant.
    QDateTime now = QDateTime::currentDateTimeUtc();

    // The bundle ID comes from the seller: "Harbor Labs" gives "com.harborlabs.app". The last
    // check lies one hour more than addedDaysAgo back, so 1 means added a day ago and checked two
    // hours ago.
    TrackedCompetitor competitor(qint64 id, const QString &name, const QString &seller, int addedDaysAgo) {
        auto c = TrackedCompetitor::create(id, QStringLiteral("com.") + seller.toLower().remove(QLatin1Char(' ')) + QStringLiteral(".app"),
                                           name, QStringLiteral("us"), seller);
        c.addedAt = now.addDays(-addedDaysAgo);
        c.lastCheckedAt = now.addSecs(-3600 * (addedDaysAgo + 1));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns the competitor.
        EXPECT_FALSE(store.insert(c).has_value());
        return c;
    }
    // Rating and rating count have defaults, so two snapshots that don't set them are equal there
    // and differ only in the fields the caller varies.
    CompetitorSnapshot snapshot(const TrackedCompetitor &c, const QString &version, double price, qint64 shots, const QString &notes,
                                const QString &description, const QDateTime &when, double rating = 4.6, qint64 ratings = 1843) {
        CompetitorSnapshot s;
        s.version = version;
        s.trackName = c.name;
        s.sellerName = c.sellerName;
        s.price = price;
        s.averageRating = rating;
        s.ratingCount = ratings;
        s.screenshotCount = shots;
        s.releaseNotes = notes;
        s.appDescription = description;
        return snap(c, s, when);
    }
    // Has to return void for ASSERT to compile. A failing ASSERT ends seed() only, not the test
    // that called it.
    void seed() {
        const auto tides = competitor(1, QStringLiteral("TideCast"), QStringLiteral("Harbor Labs"), 1);
        // The two TideCast snapshots differ in version, price, screenshot count, release notes and
        // description, which makes five changes.
        snapshot(tides, QStringLiteral("3.1"), 2.99, 8, QStringLiteral("Bug fixes."),
                 QStringLiteral("Accurate tides for 12,000 stations."), now.addDays(-9));
        auto latest = snapshot(tides, QStringLiteral("3.2"), 3.99, 10, QStringLiteral("New: surf forecasts and a home-screen widget."),
                               QStringLiteral("Accurate tides and surf forecasts for 12,000 stations, with widgets."), now.addSecs(-5 * 3600));
        // The summary is added to a snapshot that is already stored, hence save() and not
        // insert().
        latest.aiSummary = QStringLiteral("TideCast is widening from tide tables to surfers: a new forecast feature, two more "
                                          "screenshots to show it and a higher price signal a push upmarket.");
        ASSERT_FALSE(store.save(latest).has_value());
        // Both Moonwater snapshots share version, price, screenshots and notes, so only the
        // description counts as a change. The long name with a dash and an ampersand also puts the
        // layout to work.
        const auto moon = competitor(2, QStringLiteral("Moonwater — Tides & Moon Phases for Anglers"), QStringLiteral("Selene Apps"), 3);
        snapshot(moon, QStringLiteral("5.0"), 0, 6, QString(), QStringLiteral("Moon phases and tides."), now.addDays(-3));
        snapshot(moon, QStringLiteral("5.0"), 0, 6, QString(), QStringLiteral("Moon phases, tides and solunar fishing times."),
                 now.addDays(-2));
        const auto ghost = competitor(3, QStringLiteral("Ghost Tides"), QStringLiteral("Quiet Co"), 6);
        // Ghost Tides has no snapshots and its check time is taken away again, so the screens also
        // get a competitor without any data.
        auto unchecked = ghost;
        unchecked.lastCheckedAt.reset();
        ASSERT_FALSE(store.save(unchecked).has_value());
    }
};

}

TEST_F(CompetitorScreenshots, Activity) {
    seed();
    fakeModel.answer(QStringLiteral(R"({"overview":"Two rivals are moving upmarket with forecasts and fishing features.",)"
                                    R"("actions":["Add a widget","Test a surf forecast teaser","Raise the price to $3.99","Refresh screenshots","x","y"],)"
                                    R"("watchlist":["TideCast pricing","Moonwater's solunar times"]})"));
    auto view = screen<CompetitorActivityView>(1100, 1500);
    // The click only starts the digest. The answer comes through the event loop, so the test waits
    // for the model to hold it before counting rows or taking the picture.
    QTest::mouseClick(view->digestCard()->generateButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().weeklyDigest().has_value(); }, patientMs));
    settle();
    // Ghost Tides is listed as well: a tracked competitor needs no snapshot to get a row.
    EXPECT_EQ(view->trackedRows().size(), 3);
    EXPECT_EQ(view->changeRows().size(), 6);   // five kinds of TideCast, then Moonwater's description
    // A screen that came out blank would have only a handful of colours, so the threshold catches
    // that without comparing pixels.
    EXPECT_GT(colourCount(capture(*view, QStringLiteral("competitor-activity"))), 60);
}

TEST_F(CompetitorScreenshots, CompareAndGaps) {
    seed();
    auto mine = MetadataDraft::create(QStringLiteral("Main listing"));
    mine.appName = QStringLiteral("Tide Pal");
    mine.subtitle = QStringLiteral("Tides, moon & surf at a glance");
    mine.keywords = QStringLiteral("tide,tides,moon,surf,fishing,beach,ocean");
    mine.appDescription = QStringLiteral("Tide Pal shows today's tides, the moon and the surf for every beach you love, with "
                                         "widgets and no ads. Plan a walk at low tide or a sunrise paddle in seconds.");
    mine.whatsNew = QStringLiteral("Dark mode.");
    ASSERT_FALSE(store.insert(mine).has_value());
    // One extra locale on the draft is expected to read "2 locales" below: the draft itself counts
    // as the other one.
    LocaleMetadata german;
    german.locale = QStringLiteral("de-DE");
    german.draft = mine.id;
    ASSERT_FALSE(store.insert(german).has_value());
    for (qint64 id : {1, 2, 3}) appStore.set(id, lookupItem(id, QStringLiteral("1.0"), 0, 0));
    // TideCast's lookup answers last, so the column order checked below can't simply be the order
    // of arrival.
    appStore.delays[1] = 200;

    auto view = screen<CompetitorCompareView>(1200, 2000);
    for (int i = 0; i < 3; ++i) {
        // Because the chips are replaced after a click, chips() is asked again on each turn; a
        // pointer kept from before could dangle.
        QTest::mouseClick(view->chips()[i], Qt::LeftButton);   // each click rebuilds the chips
        settle();
    }
    // The fake gives the answer set last, so this one must be in place before the click, and the
    // matrix answer follows only once the analysis has arrived.
    fakeModel.answer(QStringLiteral(
        R"({"gaps":["Surf forecasts","Solunar fishing times"],"differentiators":["No ads","Widgets on every size"],"quickWins":[],)"
        R"("risks":["TideCast's price rise may make them look premium"],"positioning":"The calm, ad-free tide app for everyday beach-goers."})"));
    QTest::mouseClick(view->promptRow()->runButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().analysis().has_value(); }, patientMs));
    // Indices start at 1: the forecast row with index 1 belongs to TideCast, the first column. The
    // solunar row also names 7 and 0, which match none of the three competitors, and the card must
    // still draw.
    fakeModel.answer(QStringLiteral(
        R"({"rows":[{"name":"Tide tables","competitorIndices":[1,2,3],"inMyApp":true},)"
        R"({"name":"Surf forecast","competitorIndices":[1],"inMyApp":false},)"
        R"({"name":"Solunar fishing times for every station worldwide","competitorIndices":[2,7,0],"inMyApp":false},)"
        R"({"name":"Home-screen widgets","competitorIndices":[1],"inMyApp":true}],"insight":"Everyone has tides; forecasts set TideCast apart."})"));
    QTest::mouseClick(view->parityCard()->buildButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().parity().has_value(); }, patientMs));
    settle();
    EXPECT_EQ(view->model().parityCompetitorOrder(),
              (QStringList{"TideCast", "Moonwater — Tides & Moon Phases for Anglers", "Ghost Tides"}));
    // Three picked competitors and one more column for the user's own app. The year test gets five
    // from four picks in the same way.
    EXPECT_EQ(view->sideBySide()->columns().size(), 4);
    EXPECT_EQ(view->localesLabel()->text(), QStringLiteral("2 locales"));
    EXPECT_GT(colourCount(capture(*view, QStringLiteral("competitor-compare"))), 60);
}

TEST_F(CompetitorScreenshots, AYearOfSnapshotsForFiftyCompetitors) {
    // 50 competitors checked daily for a year, each day's listing changed: 18,250 snapshots.
    const QString description = QString(1500, QLatin1Char('d'));
    QList<TrackedCompetitor> competitors;
    QList<CompetitorSnapshot> snapshots;
    for (int c = 0; c < 50; ++c) {
        competitors.append(competitor(1000 + c, QStringLiteral("Competitor %1").arg(c), QStringLiteral("Seller %1").arg(c), c));
        // Runs from the oldest day to the newest. The version's second part is 365 - day, so day
        // 365 gives 1.0 and yesterday gives 1.364, the version expected on both screens.
        for (int day = 365; day >= 1; --day) {
            CompetitorSnapshot s;
            // Each competitor is captured one minute before the previous one, which gives every
            // snapshot of a day its own time and a definite newest-first order.
            s.capturedAt = now.addDays(-day).addSecs(-60 * c);
            s.version = QStringLiteral("1.%1").arg(365 - day);
            s.trackName = competitors.last().name;
            // The day number at the end makes each description differ from its neighbour, so the
            // long texts have to be compared right to their end.
            s.appDescription = description + QString::number(day);
            // Cycles through 5, 6 and 7, so the screenshot count changes every day too.
            s.screenshotCount = 5 + day % 3;
            s.competitor = competitors.last().id;
            snapshots.append(s);
        }
    }
    // All snapshots go in with a single call on the list rather than 18,250 separate inserts.
    ASSERT_FALSE(store.insert(snapshots).has_value());

    auto activity = screen<CompetitorActivityView>(1100, 1400);
    ASSERT_EQ(activity->trackedRows().size(), 50);
    EXPECT_EQ(activity->trackedRows()[0]->findChild<QLabel *>(QStringLiteral("snapshotLabel"))->text(), QStringLiteral("365 snapshots"));
    // Every day brings several changes per competitor, thousands in all, yet the list stops at 30
    // rows.
    ASSERT_EQ(activity->changeRows().size(), 30);
    // Newest first: competitor 0 was captured a minute after competitor 1 each day.
    EXPECT_EQ(activity->shownChanges()[0].competitor.name, QStringLiteral("Competitor 0"));
    EXPECT_EQ(activity->shownChanges()[0].newValue, QStringLiteral("1.364"));
    EXPECT_GT(colourCount(capture(*activity, QStringLiteral("competitor-activity-year"))), 40);

    auto compare = screen<CompetitorCompareView>(1200, 1200);
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(compare->chips()[i], Qt::LeftButton);
        settle();
    }
    const auto columns = compare->sideBySide()->columns();
    ASSERT_EQ(columns.size(), 5);
    // Column 0 is not a competitor, so index 1 is the first one picked. The label may shorten what
    // it paints, so the full text is compared.
    EXPECT_EQ(columns[1]->findChild<CompetitorViewKit::ElidedLabel *>(QStringLiteral("value:Version"))->fullText(), QStringLiteral("1.364"));
    EXPECT_GT(colourCount(capture(*compare, QStringLiteral("competitor-compare-year"))), 40);
}
