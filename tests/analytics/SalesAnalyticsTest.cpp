// The analytics screen model: the shared daily sales cache, the refresh flow
// against fake App Store Connect and rate servers, and the derived figures.
#include "AnalyticsTestSupport.h"
#include <QTimeZone>
#include "support/FixedClock.h"
#include "support/Patience.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsModel.h"
#include "analytics/SalesForecast.h"
#include "analytics/AnalyticsText.h"
#include "connect/ASCService.h"

#include <QTest>
#include <QUrlQuery>

#include <atomic>

#include <gtest/gtest.h>

using ReportFixtures::gzip;
using ReportFixtures::salesHeader;
using ReportFixtures::salesRow;
using ReportFixtures::tsv;

namespace {

// Runs AnalyticsModel against in-process fake servers and checks its cache, its refresh and its
// figures. Refresh tests build a Servers bundle, seed its store through the model's static save
// functions, then await refresh() and read the model's getters, the store and the servers' request
// log. Seeding and changed answers must come before the refresh that is to meet them. The fixed
// clock decides what counts as now, so expected times are exact. The figure tests at the end need
// no server: they pass hand-made SalesPoint lists to static functions and compare the results with
// sums worked out by hand.
QDateTime pacificTime(QDate day, int hour, int minute) { return QDateTime(day, QTime(hour, minute), pacific()); }

// Builds a report of a single row for app 111, with the one currency in both currency columns.
// Proceeds are per unit, so "2" and "0.70" make 1.40 for the day.
QByteArray saleReport(const QString &units, const QString &proceeds, const QString &currency) {
    return gzip(tsv({salesHeader(), salesRow(QStringLiteral("1"), units, proceeds, currency, currency, QStringLiteral("111"), QStringLiteral("Focus"))}));
}

// App Store Connect with one app and a sales report on every day, and a rate service.
struct Servers {
    AscFakeServer asc;
    FakeServer rates;
    TestDefaults store;
    // 18:00 UTC is 20:00 in Berlin and 11:00 in Los Angeles, so the device and the Pacific zone
    // agree on the date. Texts that show a time are expected in Berlin time.
    FixedClock clock{QDateTime(QDate(2024, 5, 10), QTime(18, 0), Qt::UTC), QTimeZone(QByteArrayLiteral("Europe/Berlin"))};

    Servers() {
        asc.on("GET", "/v1/apps", FakeServer::json(jsonList({appItem("111", "Focus")})));
        // The answer ignores which day is asked for, so each daily request brings the same 2 units
        // and 1.40 EUR, and totals are simply a multiple of the number of days.
        asc.on("GET", "/v1/salesReports", FakeServer::text(saleReport("2", "0.70", "EUR"), 200, "application/a-gzip"));
        // Rates are units per one dollar: at 0.5, a euro amount doubles when converted. The list
        // leaves out USD itself, which lets a test check that the base currency is filled in.
        rates.on("GET", "/latest", FakeServer::json(R"({"amount":1.0,"base":"USD","date":"2024-05-10","rates":{"EUR":0.5}})"));
    }
    // The options carry plain pointers to this object's store and clock, so a Servers must outlive
    // the models made from it. Tests declare it first, which destroys it last.
    AnalyticsModel::Options options() {
        return AnalyticsModel::Options{asc.url(), rates.url(), &store.defaults, &clock};
    }
    int salesRequests() const {
        int count = 0;
        // The comparison adds 1 for a sales request and 0 for another path. Requests the server
        // refused are counted too.
        for (const auto &request : asc.requests()) count += request.path == "/v1/salesReports";
        return count;
    }
};

// Changes nothing but the vendor number. Tests save a cache under testCredentials() and refresh
// with these, expecting to find it, so the vendor number must not be part of accountID().
ASCCredentials withVendor(const QString &vendor) {
    auto credentials = testCredentials();
    credentials.vendorNumber = vendor;
    return credentials;
}

}

TEST(SalesCache, FreshnessFollowsThePacificDayWhateverTheDeviceZone) {
    TestDefaults store;
    const QList<SalesPoint> points{salesDay(QDate(2024, 5, 9), 4)};
    // 23:30 in Los Angeles is already the next morning in Tokyo and Berlin; 00:10 the next
    // Pacific day is the same Tokyo day as the save, yet the cache is stale.
    AnalyticsModel::saveCachedPoints(testCredentials(), points, pacificTime(QDate(2024, 5, 9), 23, 30), &store.defaults);
    EXPECT_TRUE(AnalyticsModel::isCacheStale(testCredentials().accountID(), pacificTime(QDate(2024, 5, 10), 0, 10), &store.defaults));
    // The same kind of check with the instant given in Tokyo time: 23:59 Pacific on 9 May is 15:59
    // on 10 May there. It must be turned back into the Pacific day before comparing, or the cache
    // would look a day old.
    EXPECT_FALSE(AnalyticsModel::isCacheStale(testCredentials().accountID(), pacificTime(QDate(2024, 5, 9), 23, 59).toTimeZone(QTimeZone("Asia/Tokyo")), &store.defaults));

    AnalyticsModel::saveCachedPoints(testCredentials(), points, pacificTime(QDate(2024, 5, 10), 0, 10), &store.defaults);
    // Nearly 24 hours old and still fresh: the calendar day decides, not the age.
    EXPECT_FALSE(AnalyticsModel::isCacheStale(testCredentials().accountID(), pacificTime(QDate(2024, 5, 10), 23, 59), &store.defaults));
    // Midnight exactly already belongs to the new Pacific day.
    EXPECT_TRUE(AnalyticsModel::isCacheStale(testCredentials().accountID(), pacificTime(QDate(2024, 5, 11), 0, 0), &store.defaults));

    const auto cache = AnalyticsModel::loadCachedPoints(testCredentials().accountID(), &store.defaults);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->points, points);
    // QDateTime equality compares instants, so this holds even if the stored time comes back in
    // another zone.
    EXPECT_EQ(cache->fetchedAt, pacificTime(QDate(2024, 5, 10), 0, 10));
}

TEST(SalesCache, AMissingDateOrUnreadablePointsCountAsNoCache) {
    TestDefaults store;
    AnalyticsModel::saveCachedPoints(testCredentials(), {salesDay(QDate(2024, 5, 9), 4)}, QDateTime::currentDateTimeUtc(), &store.defaults);
    // Only the date goes; the points stay in the store. Both the freshness check and the load have
    // to treat points without a date as no cache.
    store.defaults.remove(AnalyticsKeys::salesLastFetched);
    EXPECT_TRUE(AnalyticsModel::isCacheStale(testCredentials().accountID(), QDateTime::currentDateTimeUtc(), &store.defaults));
    EXPECT_FALSE(AnalyticsModel::loadCachedPoints(testCredentials().accountID(), &store.defaults));

    // A fresh date over points that don't decode: fresh by date, but no cache to read.
    store.defaults.setDate(AnalyticsKeys::salesLastFetched, QDateTime::currentDateTimeUtc());
    // Valid JSON of the expected outer shape, but with text where the unit count should be a
    // number, so decoding is what fails.
    store.defaults.setValue(AnalyticsKeys::salesPoints, QJsonArray{QJsonObject{{"units", "many"}}});
    // isCacheStale() goes by the date and does not look at the points. Code that gets "fresh" must
    // still handle an empty result from loadCachedPoints().
    EXPECT_FALSE(AnalyticsModel::isCacheStale(testCredentials().accountID(), QDateTime::currentDateTimeUtc(), &store.defaults));
    EXPECT_FALSE(AnalyticsModel::loadCachedPoints(testCredentials().accountID(), &store.defaults));

    // An empty list is a cache.
    AnalyticsModel::saveCachedPoints(testCredentials(), {}, QDateTime::currentDateTimeUtc(), &store.defaults);
    const auto cache = AnalyticsModel::loadCachedPoints(testCredentials().accountID(), &store.defaults);
    // The optional is set though the list is empty. "Fetched, nothing sold" has to stay distinct
    // from "never fetched".
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->points.isEmpty());
}

TEST(AnalyticsRefresh, WithoutCredentialsNothingIsRequestedAndTheCacheShows) {
    Servers s;
    // Three days old on purpose: without a key nothing newer can be fetched, so even a stale cache
    // is shown.
    AnalyticsModel::saveCachedPoints(testCredentials(), {salesDay(QDate(2024, 5, 9), 4)}, s.clock.now().addDays(-3), &s.store.defaults);
    // The identifiers without the key: the account's cache shows.
    ASCCredentials identifiers = testCredentials();
    // The account is recognised by its identifiers, so its cache can still be found once the key
    // is gone.
    identifiers.privateKeyPEM.clear();
    AnalyticsModel model(s.options());
    awaitSync(model.refresh(identifiers, false));
    EXPECT_EQ(model.status(), AnalyticsModel::credentialsHint);
    EXPECT_EQ(model.points().size(), 1);
    // No identifiers: no account, and nobody's cache.
    AnalyticsModel none(s.options());
    awaitSync(none.refresh(ASCCredentials{}, false));
    EXPECT_EQ(none.status(), AnalyticsModel::credentialsHint);
    // The store still holds the other account's point here, so an empty list shows that the cache
    // is looked up by account.
    EXPECT_TRUE(none.points().isEmpty());
    EXPECT_EQ(s.asc.count(), 0);
    EXPECT_EQ(s.rates.count(), 0);
}

TEST(AnalyticsRefresh, ABlankVendorNumberAsksForOneAfterAppsAndRates) {
    Servers s;
    AnalyticsModel model(s.options());
    // Spaces and a tab must count as no vendor number. The refresh still loads apps and rates,
    // which don't need one, and stops before sales.
    awaitSync(model.refresh(withVendor(QStringLiteral("  \t ")), false));
    EXPECT_EQ(model.status(), AnalyticsModel::vendorNumberHint);
    ASSERT_EQ(model.apps().size(), 1);
    ASSERT_TRUE(model.rates());
    // The server's table names only EUR, so the 1.0 for USD was added by the model as the base
    // currency's own rate.
    EXPECT_EQ(model.rates()->rates.value(QStringLiteral("USD")), 1.0);
    EXPECT_EQ(s.salesRequests(), 0);
    EXPECT_FALSE(model.isLoading());
}

TEST(AnalyticsRefresh, TodaysCacheSparesTheSalesRequestUnlessForced) {
    Servers s;
    // Ten minutes before the fixed now, hence the same Pacific day and fresh.
    AnalyticsModel::saveCachedPoints(testCredentials(), {salesDay(QDate(2024, 5, 9), 4)}, s.clock.now().addSecs(-600), &s.store.defaults);
    // Last month read whole already: only the 30 days are asked for.
    AnalyticsModel::savePreviousMonthUnits(testCredentials(), SalesForecast::previousMonthDays(s.clock.now(), s.clock.timeZone()).first, 0, &s.store.defaults);
    AnalyticsModel model(s.options());
    awaitSync(model.refresh(withVendor(QStringLiteral("85012345")), false));
    EXPECT_EQ(s.salesRequests(), 0);
    ASSERT_EQ(model.points().size(), 1);
    // 4 is the seeded figure; a day from the server would have 2.
    EXPECT_EQ(model.points().first().units, 4);

    awaitSync(model.refresh(withVendor(QStringLiteral("85012345")), true));
    // One request per day. Had last month's units not been saved above, days of that month would
    // be requested as well and raise this count.
    EXPECT_EQ(s.salesRequests(), 30);
    EXPECT_EQ(model.points().size(), 30);
    EXPECT_EQ(model.lastFetched(), s.clock.now());
    EXPECT_FALSE(model.status());
    const auto cache = AnalyticsModel::loadCachedPoints(testCredentials().accountID(), &s.store.defaults);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->points.size(), 30);
    // Proceeds are per unit: 2 × 0.70 EUR a day, and EUR at 0.5 per dollar.
    EXPECT_NEAR(model.currencyTotals().value(QStringLiteral("EUR")), 42.0, 1e-9);
    ASSERT_TRUE(model.convertedTotal(QStringLiteral("USD")));
    // 30 days × 2 units × 0.70 is 42 EUR, and 42 / 0.5 is 84 USD.
    EXPECT_NEAR(model.convertedTotal(QStringLiteral("USD"))->amount, 84.0, 1e-9);
}

TEST(AnalyticsRefresh, AnEmptyAnswerIsACacheAndAFailureFallsBackToIt) {
    Servers s;
    // A 404 means that no report exists for the day. With that answer for every day the refresh
    // still succeeds: it saves an empty cache and shows a hint, not an error.
    s.asc.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[{"status":"404"}]})", 404));
    AnalyticsModel model(s.options());
    awaitSync(model.refresh(withVendor(QStringLiteral("85012345")), false));
    EXPECT_TRUE(model.points().isEmpty());
    EXPECT_EQ(model.status(), AnalyticsModel::noReportsHint);
    const auto empty = AnalyticsModel::loadCachedPoints(testCredentials().accountID(), &s.store.defaults);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->points.isEmpty());

    // A refused report and a missing rate service: the error's own words, the cache, no rates. Refresh
    // asks again for the days that had no report a moment ago.
    AnalyticsModel::saveCachedPoints(testCredentials(), {salesDay(QDate(2024, 5, 1), 7)}, s.clock.now().addDays(-2), &s.store.defaults);
    // Registering the path again replaces the 404 answer. Unlike a 404, a 500 is a failure and
    // must not overwrite the cache.
    s.asc.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[{"detail":"no"}]})", 500));
    s.rates.on("GET", "/latest", FakeServer::json("{}", 503));
    s.store.defaults.remove(AnalyticsKeys::exchangeRates);   // today's table would still serve
    awaitSync(model.refresh(withVendor(QStringLiteral("85012345")), true));
    ASSERT_TRUE(model.status());
    EXPECT_TRUE(model.status()->contains(QStringLiteral("500"))) << model.status()->toStdString();
    ASSERT_EQ(model.points().size(), 1);
    // The time shown belongs to the cached figures, two days ago, not to the attempt that just
    // failed.
    EXPECT_EQ(model.lastFetched(), s.clock.now().addDays(-2));
    EXPECT_FALSE(model.rates());
    // Without rates there is no total at all, which keeps an unknown amount from reading as zero.
    EXPECT_FALSE(model.convertedTotal(QStringLiteral("USD")));
    EXPECT_FALSE(model.isLoading());
}

TEST(AnalyticsRefresh, ASupersededRefreshPublishesNothing) {
    Servers s;
    auto calls = std::make_shared<std::atomic<int>>(0);
    const auto slow = std::make_shared<FakeServer::Gate>();
    s.asc.onHandler("GET", "/v1/apps", [calls, slow](const FakeServer::Request &) {
        // fetch_add returns the count before adding, so only the very first request gets the held
        // "Slow" answer and later ones get "Fast".
        if (calls->fetch_add(1) == 0) {
            auto response = FakeServer::json(jsonList({appItem("111", "Slow")}));
            response.gate = slow;
            return response;
        }
        return FakeServer::json(jsonList({appItem("222", "Fast")}));
    });
    AnalyticsModel model(s.options());
    auto first = model.refresh(withVendor(QString()), false);
    // Wait until the first request is held at the gate. Otherwise the second refresh could arrive
    // first and receive "Slow" itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->waiting() > 0; }, patientMs));
    awaitSync(model.refresh(withVendor(QString()), false));
    // Opened only after the newer refresh has finished, so the outdated answer arrives last, when
    // it could do the most harm.
    slow->open();
    // The old refresh must run to its end before the checks; they would prove nothing while it had
    // yet to try publishing.
    awaitSync(std::move(first));
    ASSERT_EQ(model.apps().size(), 1);
    EXPECT_EQ(model.apps().first().name, QStringLiteral("Fast"));
}

TEST(AnalyticsRefresh, ARefreshThatStopsEarlyEndsTheSpinnerOfTheOneItReplaced) {
    Servers s;
    auto calls = std::make_shared<std::atomic<int>>(0);
    const QByteArray report = saleReport("2", "0.70", "EUR");
    s.asc.onHandler("GET", "/v1/salesReports", [calls, report](const FakeServer::Request &) {
        // Requests 1, 31, 61 and so on wait half a second. That keeps a 30-day load running long
        // enough for a newer refresh to overtake it.
        const auto delay = std::chrono::milliseconds(calls->fetch_add(1) % 30 == 0 ? 500 : 0);
        auto response = FakeServer::text(report, 200, "application/a-gzip");
        response.delay = delay;
        return response;
    });
    AnalyticsModel model(s.options());
    auto forced = model.refresh(withVendor(QStringLiteral("85012345")), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isLoading(); }, patientMs));
    // Credentials removed meanwhile, or a blank vendor number: the newer refresh stops before sales.
    awaitSync(model.refresh(ASCCredentials{}, false));
    // The newer refresh never starts a sales load of its own, so it has to clear the loading flag
    // the replaced one had set.
    EXPECT_FALSE(model.isLoading());
    awaitSync(std::move(forced));
    // Checked again after the replaced refresh has ended: it may neither turn the flag back on
    // nor, below, put its own status over the newer hint.
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.status(), AnalyticsModel::credentialsHint);

    auto again = model.refresh(withVendor(QStringLiteral("85012345")), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.isLoading(); }, patientMs));
    // The same takeover with a blank vendor number, this time forced: forcing doesn't get past the
    // missing number.
    awaitSync(model.refresh(withVendor(QStringLiteral(" ")), true));
    awaitSync(std::move(again));
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.status(), AnalyticsModel::vendorNumberHint);
}

// App Store Connect refusing for too many requests, past the wait the client
// keeps: the refresh asks it nothing more (no sales days after a refused app
// list, no days of last month after refused sales), says the refusal once and
// shows the cached figures.
TEST(AnalyticsRefresh, ARefusalForTooManyRequestsEndsTheRefresh) {
    struct Case {
        const char *name;
        const char *refusedPath;
        int salesRequests;   // the refused ones included
        bool bannerSaysIt;   // the connection banner says it, else the sales status
    };
    // Sales days are requested in groups, so one whole group is already out when the refusal
    // arrives, and no further group may follow. A refused app list comes before any sales request,
    // hence 0.
    const Case cases[] = {
        {"the sales", "/v1/salesReports", ASCService::reportDaysAtOnce, false},
        {"the app list", "/v1/apps", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Servers s;
        // This memory lives in ASCService, not in the model, so it outlasts a test. Days
        // remembered as missing from an earlier test could be skipped and lower the request count.
        ASCService::forgetMissingReports();
        // Two days old, holding no day of last month's first week: a refresh
        // that went on would read those days of last month too.
        AnalyticsModel::saveCachedPoints(testCredentials(), {salesDay(QDate(2024, 5, 1), 4)}, s.clock.now().addDays(-2), &s.store.defaults);
        s.asc.on("GET", c.refusedPath, tooManyRequests("3600"));
        AnalyticsModel model(s.options());
        awaitSync(model.refresh(withVendor(QStringLiteral("85012345")), false));

        // Counted before the retry below, so it covers the first refresh alone.
        EXPECT_EQ(s.salesRequests(), c.salesRequests);
        // Retry a minute later meets the same refusal: it says so, and when, where the failure shows.
        const std::pair<QString, QString> tries[] = {{rateLimitedText("21:00"), {}},   // an hour from 18:00 UTC, in Berlin
                                                     {rateLimitedText("21:01"), QStringLiteral("\nTried again at 20:01:00; it failed again.")}};
        // The first round checks the original refusal, then moves the clock and refreshes again;
        // the second checks the outcome of that retry and leaves the loop.
        for (const auto &[refused, retried] : tries) {
            if (c.bannerSaysIt) {
                EXPECT_EQ(model.connection(), AnalyticsModel::Connection::failed);
                EXPECT_EQ(model.connectionTitle(), QStringLiteral("App Store Connect asked Tolvaren to wait"));
                EXPECT_EQ(model.connectionProblem(), refused);
                EXPECT_EQ(model.retriedNote(), retried);
                // The banner already gives the reason, so the sales status stays unset and the
                // failure is not said twice.
                EXPECT_FALSE(model.status()) << model.status()->toStdString();
            } else {
                // A sales refusal has no banner, so the status carries both the reason and, after
                // a retry, the note about it.
                EXPECT_EQ(model.status(), std::optional<QString>(refused + retried));
            }
            ASSERT_EQ(model.points().size(), 1);
            EXPECT_EQ(model.points().first().units, 4);
            EXPECT_FALSE(model.isLoading());
            EXPECT_FALSE(model.isRefreshing());
            EXPECT_TRUE(model.loadFailed());
            if (!retried.isEmpty()) break;
            // One minute on it is 20:01 in Berlin. The refusal again asks for an hour, which moves
            // the stated end from 21:00 to 21:01.
            s.clock.advance(60);
            awaitSync(model.refresh(withVendor(QStringLiteral("85012345")), true));
        }
    }
}

TEST(AnalyticsFigures, CurrencyTotalsRankingAndTheApproximateTotal) {
    const QList<SalesPoint> points{salesDay(QDate(2024, 5, 1), 1, {{"EUR", 1.5}, {"USD", 2}}), salesDay(QDate(2024, 5, 2), 1, {{"EUR", 0.5}})};
    const auto totals = AnalyticsModel::currencyTotals(points);
    EXPECT_EQ(totals, (QMap<QString, double>{{"EUR", 2.0}, {"USD", 2.0}}));
    // Ordered by amount, largest first: 5, 3, 1.
    EXPECT_EQ(AnalyticsModel::rankedCurrencies({{"EUR", 1}, {"GBP", 5}, {"USD", 3}}), (QStringList{"GBP", "USD", "EUR"}));

    ExchangeRatesService::Rates rates{"USD", "2024-05-10", {{"EUR", 0.9}, {"USD", 1.0}, {"JPY", 0}, {"NEG", -2}}, {}};
    // 10 / 1.0 + 9 / 0.9 gives 20. JPY has a zero rate, NEG a negative one and XYZ none; all three
    // are left out of the sum and reported by name in alphabetical order.
    const auto converted = AnalyticsModel::convert({{"USD", 10}, {"EUR", 9}, {"XYZ", 5}, {"JPY", 100}, {"NEG", 3}}, rates, "USD");
    EXPECT_NEAR(converted.amount, 20.0, 1e-9);
    EXPECT_EQ(converted.excluded, (QStringList{"JPY", "NEG", "XYZ"}));
    EXPECT_FALSE(converted.isEmpty());
    // Only currencies without a rate: no figure at all rather than a made-up 0.
    EXPECT_TRUE(AnalyticsModel::convert({{"XYZ", 5}}, rates, "USD").isEmpty());
    // Nothing to convert is a true zero, unlike amounts that were all left out, so this result is
    // not empty.
    EXPECT_FALSE(AnalyticsModel::convert({}, rates, "USD").isEmpty());

    // Absurd amounts hold at the largest figure rather than turning into inf or NaN.
    constexpr double top = std::numeric_limits<double>::max();
    // EUR would add up to infinity and is held at the maximum; USD cancels out to exactly 0.
    const QList<SalesPoint> absurd{salesDay(QDate(2024, 5, 1), 1, {{"EUR", top}, {"USD", top}}),
                                   salesDay(QDate(2024, 5, 2), 1, {{"EUR", top}, {"USD", -top}})};
    EXPECT_EQ(AnalyticsModel::currencyTotals(absurd), (QMap<QString, double>{{"EUR", top}, {"USD", 0.0}}));
    // The EUR part alone overflows, as the maximum / 0.9 exceeds what a double holds, and adding
    // the USD part must not push it over again.
    EXPECT_EQ(AnalyticsModel::convert({{"EUR", top}, {"USD", top}}, rates, "USD").amount, top);
}

TEST(AnalyticsFigures, PerAppBreakdownAndDailySeries) {
    const QList<SalesPoint> points{salesDay(QDate(2024, 5, 1), 5, {}, {{"a", 2}, {"b", 3}}, {{"a", "Alpha"}}),
                                   salesDay(QDate(2024, 5, 2), 6, {}, {{"a", 6}}, {{"a", "Alpha later"}, {"b", "Beta"}}),
                                   salesDay(QDate(2024, 5, 3), 1, {}, {{"c", 1}})};
    // Units add up over the days and sort downwards: a has 2 + 6 = 8. The earliest title wins, so
    // a stays "Alpha"; b sold on the first day but takes its title from the second; c has none and
    // gets a dash.
    const auto breakdown = AnalyticsModel::appBreakdown(points);
    ASSERT_EQ(breakdown.size(), 3);
    EXPECT_EQ(breakdown[0], (AnalyticsModel::AppUnits{"a", "Alpha", 8}));
    EXPECT_EQ(breakdown[1], (AnalyticsModel::AppUnits{"b", "Beta", 3}));
    EXPECT_EQ(breakdown[2], (AnalyticsModel::AppUnits{"c", "—", 1}));

    const auto all = AnalyticsModel::dailyUnits(points, std::nullopt);
    EXPECT_EQ((QList<qint64>{all[0].units, all[1].units, all[2].units}), (QList<qint64>{5, 6, 1}));
    const auto unknown = AnalyticsModel::dailyUnits(points, QStringLiteral("zzz"));
    // An app without sales still gets one entry per day, each at zero, so the series keeps its
    // length.
    ASSERT_EQ(unknown.size(), 3);
    for (const auto &day : unknown) EXPECT_EQ(day.units, 0);
}

TEST(AnalyticsFigures, DownloadsTilesAndTheirCaptions) {
    // last7 sums the last seven points and prior7 up to seven before them. The change is cut
    // toward zero: (5 - 3) / 3 gives 66, and (1 - 3) / 3 gives -66. With nothing in the prior week
    // it is 0, which avoids dividing by zero.
    struct Case {
        QList<qint64> units;
        qint64 last7, prior7, change;
        const char *caption;
    };
    const Case cases[] = {
        {{1, 1, 1}, 3, 0, 0, "▲ 0% vs prior 7"},
        {{4, 1, 1, 1, 1, 1, 1, 1}, 7, 4, 75, "▲ 75% vs prior 7"},   // 8 points: prior 7 is the first alone
        {{0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 5}, 5, 3, 66, "▲ 66% vs prior 7"},
        {{0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 1}, 1, 3, -66, "▼ 66% vs prior 7"},
    };
    for (const auto &c : cases) {
        QList<SalesPoint> points;
        for (qsizetype i = 0; i < c.units.size(); ++i) points.append(salesDay(QDate(2024, 4, 1).addDays(i), c.units[i]));
        const auto figures = AnalyticsModel::downloadFigures(points);
        EXPECT_EQ(figures.last7, c.last7);
        EXPECT_EQ(figures.prior7, c.prior7);
        EXPECT_EQ(figures.changePercent, c.change);
        EXPECT_EQ(AnalyticsText::weekChangeCaption(figures.changePercent), QString::fromUtf8(c.caption));
    }
    // Totals that would overflow saturate instead of wrapping to a negative figure.
    const QList<SalesPoint> huge{salesDay(QDate(2024, 5, 1), std::numeric_limits<qint64>::max()), salesDay(QDate(2024, 5, 2), 5)};
    EXPECT_EQ(AnalyticsModel::downloadFigures(huge).total, std::numeric_limits<qint64>::max());
    // The lowest qint64 has no positive counterpart in that type, so the caption must get its
    // magnitude without simply negating the value.
    EXPECT_EQ(AnalyticsText::changeArrow(std::numeric_limits<qint64>::min()), QStringLiteral("▼ 9223372036854775808%"));
}

TEST(AnalyticsFigures, CaptionsOfTheProceedsTileAndTheBanner) {
    // The "≈" prefix marks a converted total and selects this caption. For a plain currency the
    // count decides: 0 or 1 gives "Developer share", more gives the number tracked.
    EXPECT_EQ(AnalyticsText::proceedsCaption(QStringLiteral("≈USD"), 1), QStringLiteral("Converted via ECB rates"));
    EXPECT_EQ(AnalyticsText::proceedsCaption(QStringLiteral("EUR"), 1), QStringLiteral("Developer share"));
    EXPECT_EQ(AnalyticsText::proceedsCaption(QStringLiteral("EUR"), 0), QStringLiteral("Developer share"));
    EXPECT_EQ(AnalyticsText::proceedsCaption(QStringLiteral("EUR"), 3), QStringLiteral("3 currencies tracked"));
    ASCCredentials credentials{QStringLiteral("69c2246b57643ab6"), QStringLiteral("2X9R4HXF34"), QStringLiteral("k"), QString()};
    EXPECT_EQ(AnalyticsText::issuerCaption(credentials), QStringLiteral("Issuer 69a6de70… · Key 2X9R4HXF34"));
    credentials.issuerID = QStringLiteral("short");
    // The issuer is cut to its first eight characters, and the ellipsis is added even when a
    // shorter one was not cut.
    EXPECT_EQ(AnalyticsText::issuerCaption(credentials), QStringLiteral("Issuer short… · Key 2X9R4HXF34"));
    // The days a figure covers take the form of their count: a cache of one day, the month's last day.
    EXPECT_EQ(AnalyticsText::lastDaysCaption(30), QStringLiteral("Last 30 days"));
    EXPECT_EQ(AnalyticsText::lastDaysCaption(1), QStringLiteral("Last 1 day"));
    // Only a count of one takes the singular; zero reads as a plural.
    EXPECT_EQ(AnalyticsText::days(0), QStringLiteral("0 days"));
}
