// The dashboard's frame and smaller cards: the greeting, the change arrows,
// the forecast line, the latest reviews' rows, and the store summary the
// screen reads on a worker thread.
#include "DashboardFixture.h"
#include "support/DefaultLocale.h"

#include "dashboard/DashboardCards.h"
#include "dashboard/DashboardStoreFacts.h"
#include "support/Patience.h"

#include <QFutureWatcher>
#include <QTest>

using namespace DashboardCards;

TEST(DashboardCards, GreetingByHourAndFirstName) {
    const QTimeZone zone = berlin();
    const auto at = [&](int hour, int minute) { return QDateTime(QDate(2026, 5, 10), QTime(hour, minute), zone); };
    const struct {
        QDateTime now;
        QString name;
        QString greeting;
    } cases[] = {
        {at(11, 59), QString(), "Good morning"},
        {at(12, 0), QString(), "Good afternoon"},
        {at(17, 59), "Ada", "Good afternoon, Ada"},
        {at(18, 0), "Ada Lovelace", "Good evening, Ada"},
        {at(0, 0), "   ", "Good morning"},
        {at(9, 0), "  Grace  Hopper", "Good morning, Grace"},
    };
    // Only the first word of the name is used, and spaces before or between words don't count, so
    // "  Grace  Hopper" gives Grace. A name of nothing but spaces is treated as none and adds no
    // comma. Morning runs from midnight up to 11:59, afternoon from 12:00 up to 17:59.
    for (const auto &c : cases) EXPECT_EQ(greeting(c.now, zone, c.name), c.greeting) << c.name.toStdString();
    // The hour is the zone's, not the moment's own.
    EXPECT_EQ(greeting(QDateTime(QDate(2026, 5, 10), QTime(10, 30), QTimeZone::utc()), zone, {}), "Good afternoon");
}

TEST(DashboardCards, ForecastLineAndChangeArrows) {
    // Counts are grouped by the default locale, so it is fixed for the length of this test. Under
    // a German locale, for one, the total would read 12.345.
    const DefaultLocale us("en_US");
    SalesForecast forecast;
    // The total is deliberately not the sum of the parts, 312 + 208 = 520: forecastLines prints
    // the fields as given and doesn't recompute them.
    forecast.forecastMonth = 12345;
    forecast.mtdUnits = 312;
    forecast.projectedRemaining = 208;
    forecast.daysRemaining = 1;
    forecast.monthName = QStringLiteral("May");
    forecast.prevMonthName = QStringLiteral("April");

    forecast.lastMonthTotal = 0;   // no change against an empty month
    auto lines = forecastLines(forecast);
    EXPECT_EQ(lines.headline, "May forecast:");
    EXPECT_EQ(lines.total, "12,345");   // grouped as every count
    EXPECT_EQ(lines.unit, "downloads");
    EXPECT_EQ(lines.detail, "MTD 312 + 208 projected (1 day left)");
    forecast.daysRemaining = 0;
    forecast.forecastMonth = 1;
    // Exactly one takes the singular and zero takes the plural, so "0 days" here and "1 day"
    // above; the unit follows the same rule with "download".
    EXPECT_EQ(forecastLines(forecast).detail, "MTD 312 + 208 projected (0 days left)");
    EXPECT_EQ(forecastLines(forecast).unit, "download");
    // This still looks at the first result, made with last month at 0. A percentage of an empty
    // month would mean dividing by zero, so no change is given, while the month's name is still
    // shown.
    EXPECT_FALSE(lines.change);
    EXPECT_EQ(lines.previousMonth, "vs April");

    const struct {
        qint64 forecast, lastMonth;
        const char *text;
    } changes[] = {{996, 1000, "▲ 0%"}, {98, 100, "▼ 2%"}, {520, 450, "▲ 15%"}};
    for (const auto &c : changes) {
        forecast.forecastMonth = c.forecast;
        forecast.lastMonthTotal = c.lastMonth;
        // Percentages are cut off toward zero, not rounded: 520 against 450 is 15.56 and shows as
        // 15. 996 against 1000 is -0.4 and becomes 0, and the arrow goes by that cut value, so it
        // points up.
        EXPECT_EQ(forecastLines(forecast).changeText, QString::fromUtf8(c.text)) << c.forecast;
    }
    // The smallest qint64 has no positive counterpart in the type, since its magnitude is one more
    // than the largest value. Simply negating it to drop the sign would overflow.
    EXPECT_EQ(changeText(std::numeric_limits<qint64>::min()), "▼ 9223372036854775808%");
}

TEST(DashboardCards, LatestReviewsStarsAndSetupSteps) {
    QList<CustomerReview> reviews(5);
    for (int i = 0; i < 5; ++i) reviews[i].id = QString::number(i);
    // Five reviews go in and the first three come out in the order given, so the last one shown
    // has id 2. A shorter list comes back whole.
    const auto shown = latestReviews(reviews);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.last().id, "2");
    EXPECT_EQ(latestReviews(reviews.mid(0, 2)).size(), 2);
    EXPECT_EQ(stars(2), "★★");
    EXPECT_EQ(stars(9), "★★★★★");   // outside the store's range: clamped
    EXPECT_EQ(stars(-3), "");
    EXPECT_EQ(noReviewsText(false), "Pick an app in the header to see its reviews.");
    EXPECT_EQ(noReviewsText(true), "No reviews yet for this app.");

    const auto steps = setupSteps(false, true, false);
    ASSERT_EQ(steps.size(), 3);
    // The finished flags follow the arguments in their order, one for each step.
    EXPECT_EQ((QList<bool>{steps[0].done, steps[1].done, steps[2].done}), (QList<bool>{false, true, false}));
    EXPECT_EQ(steps[2].button, "Run");
}

TEST_F(DashboardFixture, StoreSummaryReadOnAWorkerThread) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    insert(SavedKeyword::create(QStringLiteral("notes"), QStringLiteral("us"), 1, 1, 0, 10, 4.5, {}, {}));
    insert(SavedKeyword::create(QStringLiteral("todo"), QStringLiteral("us"), 1, 1, 0, 10, 4.5, {}, {}));
    insert(SavedKeyword::create(QStringLiteral("timer"), QStringLiteral("de"), 1, 1, 0, 10, 4.5, {}, {}));
    // "notes": a year of daily ranks, the newest two 12 then 9 (improved); "todo"
    // newest 3 after 1 (worsened), in another app; "timer": one snapshot (skipped).
    for (int day = 365; day >= 2; --day) {
        auto old = KeywordRankSnapshot::create(QStringLiteral("notes"), QStringLiteral("us"), QStringLiteral("com.me.app"), 40, 100);
        old.capturedAt = now.addDays(-day);
        insert(old);
    }
    const auto snapshot = [&](const char *term, const char *country, const char *bundle, int position, int daysAgo) {
        auto s = KeywordRankSnapshot::create(QString::fromUtf8(term), QString::fromUtf8(country), QString::fromUtf8(bundle), position, 100);
        s.capturedAt = now.addDays(-daysAgo);
        insert(s);
    };
    snapshot("notes", "us", "com.me.app", 12, 1);
    snapshot("notes", "us", "com.me.app", 9, 0);
    snapshot("notes", "US", "com.me.app", 1, 0);   // another storefront spelling: not this keyword's
    snapshot("todo", "us", "com.other", 1, 2);
    snapshot("todo", "us", "com.me.app", 3, 1);
    snapshot("timer", "de", "com.me.app", 5, 0);

    // The newest-added competitor checked recently is the one the suggestion looks at.
    TrackedCompetitor older = TrackedCompetitor::create(1, "com.a", "Older", "us", "Seller");
    older.addedAt = now.addDays(-10);
    older.lastCheckedAt = now.addSecs(-3600);
    older = insert(older);
    TrackedCompetitor newer = TrackedCompetitor::create(2, "com.b", "Newer", "us", "Seller");
    newer.addedAt = now.addDays(-1);
    // Eight days ago lies outside the seven days counted below, while the older competitor's check
    // an hour ago lies inside.
    newer.lastCheckedAt = now.addDays(-8);
    newer = insert(newer);
    for (int i = 0; i < 2; ++i) {
        CompetitorSnapshot s;
        s.competitor = older.id;
        s.capturedAt = now.addSecs(-i);
        insert(s);
    }

    QFutureWatcher<DashboardStoreFacts> watcher;
    // The worker is given the file's path, not this thread's store object, so it reads through an
    // opening of its own. The rows above must be in the file before this call.
    watcher.setFuture(DashboardStoreFacts::load(store.path(), now));
    // The watcher hears of the result through events, so the wait has to keep the event loop
    // running; blocking this thread would leave isFinished false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, patientMs));
    const DashboardStoreFacts facts = watcher.result();
    EXPECT_EQ(facts.savedKeywordCount, 3);
    EXPECT_EQ(facts.keywordMovement.improved, 1);
    EXPECT_EQ(facts.keywordMovement.worsened, 1);
    ASSERT_EQ(facts.competitors.size(), 2);
    // The order is by the date added, newest first: a day ago comes before ten days ago, although
    // the other one was checked more recently.
    EXPECT_EQ(facts.competitors[0].name, "Newer");
    EXPECT_FALSE(facts.competitors[0].hasPreviousSnapshot);   // not checked recently: passed over
    EXPECT_TRUE(facts.competitors[1].hasPreviousSnapshot);
    EXPECT_EQ(facts.checkedSince(now.addDays(-7)), 1);
    EXPECT_FALSE(facts.anyIconImage);
    EXPECT_FALSE(facts.anyScreenshotImage);

    // A store that can't be opened is an empty summary, not a crash.
    QFutureWatcher<DashboardStoreFacts> missing;
    // Nothing in this test creates the folder "nowhere", so the file can't be opened. The future
    // must finish with a result all the same, because the watcher's result is read right after the
    // wait.
    missing.setFuture(DashboardStoreFacts::load(folder.path(QStringLiteral("nowhere/none.sqlite")), now));
    ASSERT_TRUE(QTest::qWaitFor([&] { return missing.isFinished(); }, patientMs));
    EXPECT_EQ(missing.result().savedKeywordCount, 0);
}
