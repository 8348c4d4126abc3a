// What changed since the previous visit, the live figures' percentage, and
// how the apps grid matches drafts to icons and bundle identifiers.
#include "DashboardFixture.h"

#include "dashboard/AppsGridLogic.h"
#include "dashboard/DashboardKeys.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/SinceLastVisit.h"
#include "ui/LiveStatsModel.h"

struct SinceVisitTest : DashboardFixture {
    AscFakeServer asc;
    FixedClock clock{QDateTime(QDate(2026, 5, 10), QTime(12, 0), berlin()), berlin()};
    DashboardModel model{DashboardModel::Options{asc.url(), &defaults, &clock}};
};

TEST_F(SinceVisitTest, CountsWhatArrivedStrictlyAfterThePreviousVisit) {
    SinceLastVisit first;
    EXPECT_EQ(first.count(model, {}), SinceVisit{});   // first visit ever
    EXPECT_EQ(model.lastSeenAt(), clock.now());

    const QDateTime cutoff = clock.now();
    clock.advance(3 * 86400);
    const auto day = [](const QDateTime &date, qint64 units) {
        SalesPoint p;
        p.date = date;
        p.units = units;
        return p;
    };
    asc.on("GET", "/v1/apps/a1/appStoreVersions",
           FakeServer::json(dataList({versionItem("v1", "2", "IN_REVIEW", cutoff.addSecs(1)), versionItem("v2", "1", "READY_FOR_SALE"),
                                      versionItem("v3", "0.9", "READY_FOR_SALE", cutoff)})));
    asc.on("GET", "/v1/apps/a1/customerReviews",
           FakeServer::json(dataList({reviewItem("r1", 5, cutoff.addSecs(60)), reviewItem("r2", 4, cutoff)})));
    model.setSelectedAppID(QStringLiteral("a1"));
    awaitSync(model.loadDetails(testCredentials()));

    SinceLastVisit visit;
    const QList<SalesPoint> sales{day(cutoff.addSecs(-1), 100), day(cutoff, 50), day(cutoff.addSecs(3600), 7), day(cutoff.addDays(1), 3)};
    EXPECT_EQ(visit.count(model, sales), (SinceVisit{10, 1, 1}));
    EXPECT_EQ(visit.sessionCutoff(), cutoff);
    EXPECT_EQ(model.lastSeenAt(), clock.now());

    // Later counts of the same screen keep the first cut-off.
    clock.advance(60);
    EXPECT_EQ(visit.count(model, sales), (SinceVisit{10, 1, 1}));
    EXPECT_EQ(model.lastSeenAt(), clock.now().addSecs(-60));

    // Totals a hostile report would overflow stay at the top.
    const QList<SalesPoint> huge{day(cutoff.addDays(1), std::numeric_limits<qint64>::max()), day(cutoff.addDays(2), 5)};
    EXPECT_EQ(visit.count(model, huge).downloads, std::numeric_limits<qint64>::max());
}

TEST(LiveFigures, PercentAgainstTheAverageIsTruncatedTowardZero) {
    TempFolder folder;
    Defaults defaults(folder.path(QStringLiteral("d.json")));
    const auto series = [](QList<qint64> units) {
        QList<SalesPoint> points;
        for (qsizetype i = 0; i < units.size(); ++i) {
            SalesPoint p;
            p.date = QDateTime(QDate(2026, 1, 1).addDays(i), QTime(12, 0), QTimeZone::utc());
            p.units = units[i];
            points.append(p);
        }
        return points;
    };
    struct Case {
        QList<qint64> units;   // oldest first, the last one is today
        std::optional<qint64> percent;
    };
    const QList<Case> cases{
        {{6, 9}, 50}, {{6, 5}, -16}, {{100, 120}, 20}, {{100, 80}, -20}, {{100, 100}, 0}, {{0, 7}, std::nullopt}, {{7}, std::nullopt},
        // Only the seven entries before the newest are averaged.
        {{1000, 2, 2, 2, 2, 2, 2, 2, 3}, 50},
    };
    for (const auto &c : cases) {
        LiveStatsModel live(&defaults);
        live.applySalesPoints(series(c.units));
        EXPECT_EQ(live.todaysDownloads(), c.units.last());
        EXPECT_EQ(live.percentVsAverage(), c.percent) << c.units.size() << " days, today " << c.units.last();
    }
}

TEST(AppsGrid, MatchKeys) {
    const QList<std::pair<QString, QString>> cases{
        {"My App — imported", "myapp"},
        {"my-app", "myapp"},
        {"Notes - imported - imported", "notes"},
        {"Café Ünïcode 2", "caféünïcode2"},
        {"𐐀pp 🚀!", "𐐨pp"},   // a letter outside the basic plane, lower-cased
        {"", ""},
    };
    for (const auto &[text, key] : cases) EXPECT_EQ(AppsGridLogic::matchKey(text), key) << text.toStdString();
}

struct AppsGridTest : DashboardFixture {};

TEST_F(AppsGridTest, IconProjectsAndBundleIdentifiersOfACard) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    IconProject linkedEmpty = insert(IconProject::create(QStringLiteral("Linked but empty")));
    IconProject byName = IconProject::create(QStringLiteral("my-app icon"));
    byName.setMasterImage(image);
    byName = insert(byName);
    IconProject symbolsOnly = IconProject::create(QStringLiteral("🚀"));
    symbolsOnly.setMasterImage(image);
    symbolsOnly = insert(symbolsOnly);

    MetadataDraft draft = MetadataDraft::create(QStringLiteral("My App — imported"));
    draft = insert(draft);
    SiteProject site = SiteProject::create(QStringLiteral("site"));
    site.linkedDraftID = draft.id.toString();
    site.linkedIconID = linkedEmpty.id.toString();
    site.bundleIDForLookup = QStringLiteral("com.site.app");

    // The linked project has no image, so the name match decides.
    const QList<IconProject> icons{symbolsOnly, linkedEmpty, byName};
    EXPECT_EQ(AppsGridLogic::linkedIconProject(draft, {site}, icons)->id, byName.id);
    // A short key matches nothing; a name without letters or digits matches no draft.
    draft.appName = QStringLiteral("Ab");
    EXPECT_FALSE(AppsGridLogic::linkedIconProject(draft, {site}, icons));
    draft.appName = QStringLiteral("Zebra");
    EXPECT_FALSE(AppsGridLogic::linkedIconProject(draft, {site}, icons));

    // Looked up: the draft's own identifier first; shown: the site's first.
    EXPECT_EQ(AppsGridLogic::lookupKey(draft, {site}), QStringLiteral("com.site.app"));
    draft.cachedBundleID = QStringLiteral("com.draft.app");
    EXPECT_EQ(AppsGridLogic::lookupKey(draft, {site}), QStringLiteral("com.draft.app"));
    EXPECT_EQ(AppsGridLogic::shownBundleID(draft, site), QStringLiteral("com.site.app"));
    EXPECT_EQ(AppsGridLogic::shownBundleID(draft, std::nullopt), QStringLiteral("com.draft.app"));
    draft.cachedBundleID = QString();
    EXPECT_FALSE(AppsGridLogic::lookupKey(draft, {}));
    EXPECT_EQ(AppsGridLogic::displayName(draft), QStringLiteral("Zebra"));
}
