// The status tiles: values, subtitles and tints from the focus app's details
// and the store's keywords and competitors.
#include "DashboardFixture.h"

#include "dashboard/StatusTiles.h"
#include "support/DefaultLocale.h"

using namespace StatusTiles;

struct StatusTilesTest : DashboardFixture {
    AscFakeServer asc;
    FixedClock clock{QDateTime(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc())};
    DashboardModel model{DashboardModel::Options{asc.url(), &defaults, &clock}};

    QList<Tile> load(const QList<QJsonObject> &versions, const QList<QJsonObject> &reviews) {
        asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(dataList(versions)));
        asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(dataList(reviews)));
        model.setSelectedAppID(QStringLiteral("a1"));
        awaitSync(model.loadDetails(testCredentials()));
        return build(model, {}, {}, {}, clock.now());
    }
};

TEST_F(StatusTilesTest, SubmissionsAndReviews) {
    auto tiles = load({}, {});
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[0].value, QStringLiteral("All clear"));
    EXPECT_EQ(tiles[0].subtitle, QStringLiteral("No active versions"));
    EXPECT_EQ(tiles[0].tint, Tint::green);
    EXPECT_EQ(tiles[1].value, QStringLiteral("0 new"));
    EXPECT_EQ(tiles[1].subtitle, QStringLiteral("Quiet week"));
    EXPECT_EQ(tiles[1].tint, Tint::green);

    tiles = load({versionItem("v1", "2.0", "IN_REVIEW"), versionItem("v2", "1.9", "REJECTED")}, {});
    EXPECT_EQ(tiles[0].value, QStringLiteral("1 in review"));
    EXPECT_EQ(tiles[0].tint, Tint::red);
    EXPECT_EQ(tiles[0].subtitle, QStringLiteral("v2.0 · In Review · —"));

    tiles = load({versionItem("v1", "1.0", "READY_FOR_SALE", clock.now().addDays(-1))},
                 {reviewItem("r1", 5, clock.now()), reviewItem("r2", 4, clock.now()), reviewItem("r3", 4, clock.now())});
    EXPECT_EQ(tiles[0].value, QStringLiteral("All clear"));
    EXPECT_EQ(tiles[0].subtitle, QStringLiteral("v1.0 · Ready For Sale · yesterday"));
    EXPECT_EQ(tiles[1].value, QStringLiteral("3 new"));
    EXPECT_EQ(tiles[1].subtitle, QStringLiteral("avg 4.3★, 3 unreplied"));
    {
        // The average is written as the region writes decimals, beside its grouped count.
        const DefaultLocale german("de_DE");
        EXPECT_EQ(build(model, {}, {}, {}, clock.now())[1].subtitle, QStringLiteral("avg 4,3★, 3 unreplied"));
    }
    EXPECT_EQ(tiles[1].tint, Tint::blue);

    // While the checks didn't read every app, nothing found is no all-clear; what was found stays.
    tiles = build(model, {}, {}, {}, clock.now(), AppsChecked{1, 40});
    EXPECT_EQ(tiles[0].value, QStringLiteral("1 of 40 checked"));
    EXPECT_EQ(tiles[0].tint, Tint::orange);
    EXPECT_EQ(tiles[0].subtitle, QStringLiteral("v1.0 · Ready For Sale · yesterday"));
    tiles = load({versionItem("v1", "2.0", "WAITING_FOR_REVIEW")}, {});
    EXPECT_EQ(build(model, {}, {}, {}, clock.now(), AppsChecked{1, 40})[0].value, QStringLiteral("1 waiting"));

    // Failed lists are shown as failed, not as "All clear" or "Quiet week".
    asc.on("GET", "/v1/apps/a1/appStoreVersions", FakeServer::json(R"({"errors":[]})", 500));
    asc.on("GET", "/v1/apps/a1/customerReviews", FakeServer::json(R"({"errors":[]})", 500));
    awaitSync(model.loadDetails(testCredentials()));
    tiles = build(model, {}, {}, {}, clock.now());
    EXPECT_TRUE(model.versions().isEmpty());
    EXPECT_EQ(tiles[0].value, QStringLiteral("—"));
    EXPECT_EQ(tiles[0].subtitle, QStringLiteral("Couldn't load versions"));
    EXPECT_EQ(tiles[1].value, QStringLiteral("—"));
    EXPECT_EQ(tiles[1].subtitle, QStringLiteral("Couldn't load reviews"));
}

TEST_F(StatusTilesTest, KeywordMovementAndCompetitorChecks) {
    const auto keyword = [](const QString &term) { return SavedKeyword::create(term, QStringLiteral("us"), 1, 1, 0, 10, 4, {}, {}); };
    const auto snapshot = [&](const QString &term, int position, int daysAgo) {
        auto s = KeywordRankSnapshot::create(term, QStringLiteral("us"), QStringLiteral("com.any"), position, 100);
        s.capturedAt = clock.now().addDays(-daysAgo);
        return s;
    };
    const QList<SavedKeyword> keywords{keyword("up"), keyword("down"), keyword("unranked"), keyword("single"), keyword("same")};
    // Listed in no particular order; an older third snapshot doesn't count.
    const QList<KeywordRankSnapshot> snapshots{snapshot("up", 9, 1),  snapshot("up", 30, 3),      snapshot("up", 12, 2),
                                               snapshot("down", 5, 2), snapshot("down", 8, 1),    snapshot("unranked", 0, 2),
                                               snapshot("unranked", 9, 1), snapshot("single", 3, 1), snapshot("same", 4, 1),
                                               snapshot("same", 4, 2), snapshot("Up", 50, 0)};
    const auto movement = keywordMovement(keywords, snapshots);
    EXPECT_EQ(movement.improved, 1);
    EXPECT_EQ(movement.worsened, 1);

    TrackedCompetitor old = TrackedCompetitor::create(1, "a", "A", "us", "S");
    old.lastCheckedAt = clock.now().addDays(-8);
    TrackedCompetitor never = TrackedCompetitor::create(2, "b", "B", "us", "S");
    auto tiles = build(model, {}, {}, {old, never}, clock.now());
    EXPECT_EQ(tiles[2].value, QStringLiteral("Stable"));
    EXPECT_EQ(tiles[2].subtitle, QStringLiteral("0 tracked"));
    EXPECT_EQ(tiles[3].value, QStringLiteral("2 tracked"));
    EXPECT_EQ(tiles[3].subtitle, QStringLiteral("No recent checks"));

    TrackedCompetitor fresh = TrackedCompetitor::create(3, "c", "C", "us", "S");
    fresh.lastCheckedAt = clock.now().addDays(-1);
    tiles = build(model, keywords, snapshots, {old, never, fresh}, clock.now());
    EXPECT_EQ(tiles[2].value, QStringLiteral("▲ 1 · ▼ 1"));
    EXPECT_EQ(tiles[2].subtitle, QStringLiteral("5 tracked"));
    EXPECT_EQ(tiles[3].subtitle, QStringLiteral("1 checked in 7 days"));

    // Counts in the tiles are grouped, the C locale's included.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    KeywordMovement many;
    many.improved = 1200;
    many.worsened = 3;
    tiles = build(model, 2000, many, 1500, 1001, clock.now());
    QLocale::setDefault(before);
    EXPECT_EQ(tiles[2].value, QStringLiteral("▲ 1,200 · ▼ 3"));
    EXPECT_EQ(tiles[2].subtitle, QStringLiteral("2,000 tracked"));
    EXPECT_EQ(tiles[3].value, QStringLiteral("1,500 tracked"));
    EXPECT_EQ(tiles[3].subtitle, QStringLiteral("1,001 checked in 7 days"));
}
