// Exchange rates with their same-day cache, the month forecast and the smooth chart curve.
#include "AnalyticsTestSupport.h"
#include <QTimeZone>
#include "support/FixedClock.h"

#include "analytics/AnalyticsKeys.h"
#include "analytics/AnalyticsModel.h"
#include "analytics/ExchangeRatesService.h"
#include "analytics/SalesForecast.h"
#include "analytics/SmoothCurve.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the numbers behind the sales charts: currency rates fetched from a fake server and cached
// in a test store, a month forecast computed from daily points, and a curve drawn through chart
// points. The rate tests run the service against a clock they move by hand, and use the request
// count and the stored defaults to tell a cached answer from a fetched one. The forecast and curve
// tests call pure calculations with fixed input, so their expected values can be worked out by
// hand.
struct RatesFixture {
    FakeServer server;
    TestDefaults store;
    FixedClock clock{QDateTime(QDate(2024, 5, 10), QTime(9, 0), Qt::UTC), QTimeZone::utc()};
    // Declared last because it is built from the server's address, the store and the clock;
    // members are initialised in this order and destroyed in reverse, so the service goes first.
    ExchangeRatesService service{server.url(), &store.defaults, clock};
};

}

TEST(ExchangeRates, ATableIsReusedOnlyOnTheSameDeviceDayForTheSameBase) {
    RatesFixture f;
    f.server.on("GET", "/latest", FakeServer::json(R"({"amount":1,"base":"USD","date":"2024-05-09","rates":{"EUR":0.92,"USD":3}})"));
    const auto first = awaitSync(f.service.rates(QStringLiteral("USD")));
    EXPECT_EQ(first.base, QStringLiteral("USD"));
    EXPECT_EQ(first.date, QStringLiteral("2024-05-09"));
    EXPECT_EQ(first.rates, (QMap<QString, double>{{"EUR", 0.92}, {"USD", 1.0}}));   // the base is 1, whatever was sent
    EXPECT_EQ(f.server.last().target, "/latest?from=USD");

    f.clock.advance(3600 * 14);   // 23:00 the same day
    EXPECT_EQ(awaitSync(f.service.rates(QStringLiteral("USD"))), first);
    // Still one request: the second answer came from the cache, 14 hours after the first.
    EXPECT_EQ(f.server.count(), 1);

    f.server.on("GET", "/latest", FakeServer::json(R"({"base":"EUR","date":"2024-05-09","rates":{"USD":1.08}})"));
    EXPECT_EQ(awaitSync(f.service.rates(QStringLiteral("EUR"))).base, QStringLiteral("EUR"));   // another base asks again
    EXPECT_EQ(f.server.count(), 2);

    // 23:00 plus two hours is 01:00 on 11 May, so the device's date has changed although little
    // time has passed.
    f.clock.advance(3600 * 2);   // the next day
    f.server.on("GET", "/latest", FakeServer::json(R"({"base":"USD","date":"2024-05-09","rates":{"EUR":0.93}})"));
    EXPECT_EQ(awaitSync(f.service.rates(QStringLiteral("USD"))).rates.value(QStringLiteral("EUR")), 0.93);
    EXPECT_EQ(f.server.count(), 3);
    // The fetch time comes from the injected clock, not from the system's, which is what lets the
    // test move the day.
    EXPECT_EQ(f.service.loadCachedRates()->fetchedAt, f.clock.now());
}

namespace {

// A rate table of `count` made-up three-letter currencies.
QByteArray tableOf(int count) {
    QJsonObject rates;
    for (int i = 0; i < count; ++i) {
        // Counts in base 26 so that codes don't repeat: 0 gives AAA, 27 gives ABB and 676 gives
        // BAA. The closing 0 ends the C string.
        const char code[] = {char('A' + i / 676 % 26), char('A' + i / 26 % 26), char('A' + i % 26), 0};
        rates.insert(QLatin1String(code), 1.0 + i);
    }
    return QJsonDocument(QJsonObject{{"base", "USD"}, {"date", "2024-05-09"}, {"rates", rates}}).toJson(QJsonDocument::Compact);
}

}

TEST(ExchangeRates, RefusedOrForeignAnswersFailAndKeepTheCache) {
    // A 50 MB answer: a table's shape, 50 MB of it.
    const QByteArray flood = R"({"base":"USD","date":"2024-05-09","rates":{"EUR":0.9},"pad":")" + QByteArray(50 << 20, 'x') + R"("})";
    // One refused answer: what the server sends, and in `says` a fragment the error's description
    // must contain, so a case can't pass by failing for another reason.
    struct Case {
        int status;
        QByteArray body;
        const char *says;
        QByteArray type = "application/json";
    };
    // The cases cover a bad status, the wrong base, a missing date, text that isn't JSON, too many
    // bytes, too many currencies, and tables in which no currency besides the base has both a
    // usable code and a positive finite rate. 1e999 is beyond the range of a double.
    const Case cases[] = {
        {404, R"({"message":"not found","base":"USD","date":"x"})", "status 404"},
        {200, R"({"base":"EUR","date":"2024-05-09","rates":{"USD":1.08}})", "instead of USD"},   // not the base asked for
        {200, R"({"base":"USD","date":"2024-05-09","rates":{"EUR":"0.9"}})", "isn't a rate table"},
        {200, R"({"base":"USD","date":"2024-05-09","rates":{}})", "isn't a rate table"},
        {200, R"({"base":"USD","date":"2024-05-09","rates":{"USD":1,"GBP":0,"eur":0.9}})", "isn't a rate table"},   // nothing usable
        {200, R"({"base":"USD","rates":{"EUR":0.9}})", "isn't a rate table"},
        {200, "<html>busy</html>", "isn't a rate table"},
        {200, flood, "far larger than a rate table", "application/octet-stream"},   // sent as it is, not compressed
        {200, tableOf(ExchangeRatesService::maxCurrencies + 1), "isn't a rate table"},
        {200, R"({"base":"USD","date":"2024-05-09","rates":{"eur":0.9}})", "isn't a rate table"},
        {200, R"({"base":"USD","date":"2024-05-09","rates":{"<b>EUR</b>":0.9}})", "isn't a rate table"},
        {200, R"({"base":"USD","date":"2024-05-09","rates":{"EUR":0}})", "isn't a rate table"},
        {200, R"({"base":"USD","date":"2024-05-09","rates":{"EUR":-0.9}})", "isn't a rate table"},
        {200, R"({"base":"USD","date":"2024-05-09","rates":{"EUR":1e999}})", "isn't a rate table"},
    };
    for (const auto &c : cases) {
        // Cut to 80 bytes, or a failure in the flood case would print 50 MB.
        const std::string name = c.body.left(80).toStdString();
        RatesFixture f;
        // Fetched a day before the clock's now, so the service has to ask the server, yet the
        // table must survive the refusal unchanged.
        const ExchangeRatesService::Rates old{"USD", "2024-05-01", {{"USD", 1}, {"EUR", 0.8}}, f.clock.now().addDays(-1)};
        f.service.saveCachedRates(old);
        f.server.on("GET", "/latest", FakeServer::text(c.body, c.status, c.type));
        try {
            awaitSync(f.service.rates(QStringLiteral("USD")));
            // Reached only when no error was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << name;
        } catch (const ExchangeRatesError &error) {
            EXPECT_TRUE(error.description().contains(QLatin1String(c.says))) << name << ": " << error.description().toStdString();
        }
        EXPECT_EQ(f.service.loadCachedRates(), old) << name;
        // The small file shows that neither the flood nor the oversized table was written to disk
        // on the way to the error.
        EXPECT_LT(QFileInfo(f.store.folder.path(QStringLiteral("defaults.json"))).size(), 4096) << name;
    }

    // The largest table that passes is cached.
    RatesFixture f;
    f.server.on("GET", "/latest", FakeServer::json(tableOf(ExchangeRatesService::maxCurrencies)));
    // One more than the limit, because the answer has no USD entry and the base is added with rate
    // 1. The limit applies to the currencies sent.
    EXPECT_EQ(awaitSync(f.service.rates(QStringLiteral("USD"))).rates.size(), ExchangeRatesService::maxCurrencies + 1);
    EXPECT_TRUE(f.service.loadCachedRates());
}

TEST(ExchangeRates, CurrenciesWithoutAUsableCodeOrRateAreLeftOutAndTheRestIsKept) {
    RatesFixture f;
    // Only EUR and AUD are usable. The others have a zero, negative or non-numeric rate, or a code
    // that isn't three capital letters; USD's 7 gives way to the base's fixed 1.
    f.server.on("GET", "/latest", FakeServer::json(R"({"base":"USD","date":"2024-05-09","rates":{
        "EUR":0.92,"GBP":0,"JPY":-150,"CHF":"0.9","SEK":null,"NOK":{},"CAD":true,"eur":1.1,"<b>X</b>":2,"USDX":3,
        "USD":7,"AUD":1.5}})"));
    const auto rates = awaitSync(f.service.rates(QStringLiteral("USD")));
    const QMap<QString, double> kept{{"EUR", 0.92}, {"AUD", 1.5}, {"USD", 1.0}};
    EXPECT_EQ(rates.rates, kept);
    // Only the cleaned table is cached, and it reads back as today's table.
    EXPECT_EQ(f.store.defaults.value(AnalyticsKeys::exchangeRates).toObject().value("rates").toObject().keys(),
              QStringList({"AUD", "EUR", "USD"}));
    EXPECT_EQ(f.service.loadCachedRates(), rates);
    EXPECT_EQ(awaitSync(f.service.rates(QStringLiteral("USD"))), rates);
    EXPECT_EQ(f.server.count(), 1);

    // Proceeds in a dropped currency stay out of the approximate total.
    const auto total = AnalyticsModel::convert({{"EUR", 92}, {"GBP", 50}, {"USD", 10}}, rates, QStringLiteral("USD"));
    // A rate says how much of a currency one USD buys, so amounts are divided by it: 92 / 0.92 +
    // 10 = 110.
    EXPECT_DOUBLE_EQ(total.amount, 110);
    // GBP is named as excluded, so the caller can tell that the total is incomplete.
    EXPECT_EQ(total.excluded, QStringList{"GBP"});
}

TEST(ExchangeRates, ASilentOrTricklingServiceEndsAtTheDeadlineAndSaysSo) {
    auto trickle = FakeServer::json(R"({"base":"USD","date":"2024-05-09","rates":{"EUR":0.9}})");
    // The body has 54 bytes, so it needs more than two seconds. A timeout that restarts with each
    // byte would never fire; only a limit on the whole request ends this one.
    trickle.trickle = std::chrono::milliseconds(50);   // a byte at a time, never silent for long
    auto silent = FakeServer::json(R"({"base":"USD","date":"2024-05-09","rates":{"EUR":0.9}})");
    silent.gate = std::make_shared<FakeServer::Gate>();   // opened only when the server goes
    for (const auto &answer : {trickle, silent}) {
        RatesFixture f;
        // A second service on the fixture's server and store, with the deadline cut to 300 ms to
        // keep the test short and the usual limit on the answer's size.
        ExchangeRatesService quick(f.server.url(), &f.store.defaults, f.clock, AnalyticsKeys::exchangeRates, nullptr,
                                   {std::chrono::milliseconds(300), ExchangeRatesService::answerLimit});
        f.server.on("GET", "/latest", answer);
        try {
            awaitSync(quick.rates(QStringLiteral("USD")));
            ADD_FAILURE() << "answered";
        } catch (const ExchangeRatesError &error) {
            EXPECT_EQ(error.description(), QStringLiteral("The exchange-rate service didn't answer in time."));
        }
        // The part that arrived before the deadline must not be cached.
        EXPECT_FALSE(quick.loadCachedRates());
    }
}

TEST(ExchangeRates, AHugeTableCachedUncheckedIsDropped) {
    RatesFixture f;
    QByteArray rates = "{";
    for (int i = 0; i < 20000; ++i) rates += (i ? ",\"C" : "\"C") + QByteArray::number(i) + "\":1";
    // Written straight into the defaults, past the service's own checks, as a table of 20,000
    // entries.
    f.store.defaults.setValue(AnalyticsKeys::exchangeRates, QJsonObject{{"base", "USD"}, {"date", "2024-05-10"},
                                                                        {"rates", QJsonDocument::fromJson(rates + '}').object()},
                                                                        {"fetchedAt", 737'000'000.0}});
    EXPECT_FALSE(f.service.loadCachedRates());
    // The server fails on purpose: with no new table to overwrite the old entry, its absence below
    // shows that it was dropped.
    f.server.on("GET", "/latest", FakeServer::json("down", 503));
    EXPECT_THROW(awaitSync(f.service.rates(QStringLiteral("USD"))), ExchangeRatesError);
    EXPECT_FALSE(f.store.defaults.contains(AnalyticsKeys::exchangeRates));
    EXPECT_LT(QFileInfo(f.store.folder.path(QStringLiteral("defaults.json"))).size(), 4096);
}

TEST(ExchangeRates, TheBaseIsEncodedAndAnUnreadableCacheIsNoCache) {
    RatesFixture f;
    // The date is missing and the rates are a string, so the entry reads as no cache instead of as
    // an empty table.
    f.store.defaults.setValue(AnalyticsKeys::exchangeRates, QJsonObject{{"base", "USD"}, {"rates", "none"}});
    EXPECT_FALSE(f.service.loadCachedRates());
    // The answer must repeat the odd base exactly, since a table for another base is refused.
    f.server.on("GET", "/latest", FakeServer::json(R"({"base":"U&S D","date":"d","rates":{"EUR":0.9}})"));
    awaitSync(f.service.rates(QStringLiteral("U&S D")));
    // Left unencoded, the & would end the parameter and the server would see only "U".
    EXPECT_EQ(f.server.last().target, "/latest?from=U%26S%20D");
}

namespace {

// Builds one point per consecutive day: the first count belongs to `from`, the next to the day
// after, and so on.
QList<SalesPoint> days(QDate from, const QList<qint64> &units) {
    QList<SalesPoint> points;
    for (qsizetype i = 0; i < units.size(); ++i) points.append(salesDay(from.addDays(i), units[i]));
    return points;
}

// 20:00 Pacific time in June is already 03:00 the next day in UTC, so a forecast that took its
// date from UTC would be a day off.
QDateTime evening(QDate day) { return QDateTime(day, QTime(20, 0), pacific()); }

}

TEST(SalesForecast, ProjectsFromTheDayAfterTheLastReportedDay) {
    // One point on the 10th of a 30-day month, seen that evening.
    auto forecast = SalesForecast::make({salesDay(QDate(2024, 6, 10), 10)}, evening(QDate(2024, 6, 10)), pacific(), QLocale(QLocale::English));
    ASSERT_TRUE(forecast);
    EXPECT_EQ(forecast->mtdUnits, 10);
    // The average is taken over the reported points, 10 / 1, not over the ten days elapsed. Twenty
    // days at 10 give 200, and the 10 already sold make 210.
    EXPECT_DOUBLE_EQ(forecast->avgDaily, 10.0);
    EXPECT_EQ(forecast->daysElapsed, 10);
    EXPECT_EQ(forecast->daysRemaining, 20);
    EXPECT_EQ(forecast->projectedRemaining, 200);
    EXPECT_EQ(forecast->forecastMonth, 210);
    EXPECT_EQ(forecast->monthName, QStringLiteral("June"));
    EXPECT_EQ(forecast->prevMonthName, QStringLiteral("May"));

    // On the 12th the newest report is still the 10th's: the 11th and 12th are projected too.
    forecast = SalesForecast::make({salesDay(QDate(2024, 6, 10), 10)}, evening(QDate(2024, 6, 12)), pacific());
    EXPECT_EQ(forecast->daysRemaining, 20);
    EXPECT_EQ(forecast->forecastMonth, 210);

    // The last day of the month reported: nothing left to project.
    forecast = SalesForecast::make(days(QDate(2024, 6, 28), {1, 2, 3}), evening(QDate(2024, 6, 30)), pacific());
    EXPECT_EQ(forecast->daysRemaining, 0);
    EXPECT_EQ(forecast->forecastMonth, forecast->mtdUnits);
    EXPECT_EQ(forecast->mtdUnits, 6);

    // Without points there is no last reported day to project from, so the result is empty, not a
    // forecast of zero.
    EXPECT_FALSE(SalesForecast::make({}, evening(QDate(2024, 6, 30)), pacific()));
}

TEST(SalesForecast, AverageRoundingMonthsAndConfidence) {
    // 2.5 a day with one day left projects 3; 17 over 7 days (2.43) projects 2.
    auto forecast = SalesForecast::make(days(QDate(2024, 6, 28), {2, 3}), evening(QDate(2024, 6, 29)), pacific());
    // 5 units over 2 days times one remaining day is 2.5, and the half rounds up.
    EXPECT_EQ(forecast->projectedRemaining, 3);
    forecast = SalesForecast::make(days(QDate(2024, 6, 23), {2, 2, 2, 3, 3, 3, 2}), evening(QDate(2024, 6, 29)), pacific());
    EXPECT_EQ(forecast->projectedRemaining, 2);

    // Ten points in shuffled order: the seven latest by date make the average.
    auto shuffled = days(QDate(2024, 6, 1), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The swaps put the counts 10 and 7 early in the list and 1 and 4 late. Taking the last seven
    // list entries would average 40 / 7, about 5.71, instead of 7.
    std::swap(shuffled[0], shuffled[9]);
    std::swap(shuffled[3], shuffled[6]);
    forecast = SalesForecast::make(shuffled, evening(QDate(2024, 6, 10)), pacific());
    EXPECT_DOUBLE_EQ(forecast->avgDaily, 7.0);   // mean of 4…10

    // Only last month's days: no month-to-date, last month's total, and their average projected.
    forecast = SalesForecast::make(days(QDate(2024, 5, 30), {4, 6}), evening(QDate(2024, 6, 1)), pacific());
    EXPECT_EQ(forecast->mtdUnits, 0);
    EXPECT_EQ(forecast->lastMonthTotal, 10);
    // June has no report yet, so all 30 days are projected at May's average of 5, which gives 150.
    // Against May's 10 that is (150 − 10) / 10, or 1400 %.
    EXPECT_EQ(forecast->daysRemaining, 30);
    EXPECT_EQ(forecast->projectedRemaining, 150);
    EXPECT_EQ(forecast->percentVsLastMonth(), 1400);

    struct Confidence {
        int elapsed, remaining;
        const char *text;
    };
    // The share is elapsed / (elapsed + remaining): 6 of 30 is 20 %, and 5 of 31 is 16.1 %, shown
    // as 16. With both at 0 the text must say 0 % and not divide by zero.
    for (const auto &c : {Confidence{6, 24, "moderate (20% of month elapsed)"}, Confidence{5, 26, "low (16% of month elapsed)"},
                          Confidence{15, 15, "high (50% of month elapsed)"}, Confidence{24, 6, "very high (80% of month elapsed)"},
                          Confidence{0, 0, "low (0% of month elapsed)"}}) {
        SalesForecast value;
        value.daysElapsed = c.elapsed;
        value.daysRemaining = c.remaining;
        EXPECT_EQ(value.confidenceText(), QLatin1String(c.text));
    }
    struct Versus {
        qint64 forecast, last;
        std::optional<qint64> percent;
    };
    // (101 − 300) / 300 is −66.3 %, which becomes −66, where rounding down would give −67. With
    // nothing sold last month there is no percentage at all.
    for (const auto &c : {Versus{150, 100, 50}, Versus{101, 300, -66}, Versus{5, 0, std::nullopt}}) {
        SalesForecast value;
        value.forecastMonth = c.forecast;
        value.lastMonthTotal = c.last;
        EXPECT_EQ(value.percentVsLastMonth(), c.percent);
    }
}

TEST(SalesForecast, MonthNamesFollowTheLocale) {
    // Russian spells a month differently when it stands alone and when it follows a day number, so
    // a name taken from a date format would be the wrong form.
    const auto forecast = SalesForecast::make({salesDay(QDate(2024, 6, 10), 1)}, evening(QDate(2024, 6, 10)), pacific(), QLocale(QLocale::Russian));
    EXPECT_EQ(forecast->monthName, QStringLiteral("июнь"));   // the nominative, not "июня"
}

TEST(SmoothCurve, PassesThroughEveryPointAndKeepsShortSeries) {
    const QList<QPointF> points{{0, 0}, {1, 5}, {2, 1}, {3, 1}, {4, 8}};
    const auto curve = SmoothCurve::catmullRom(points, 8);
    // Five points have four gaps of 8 steps each, plus the starting point: 33. Input point i
    // therefore sits at index i * 8, which the next check relies on.
    ASSERT_EQ(curve.size(), 4 * 8 + 1);
    for (qsizetype i = 0; i < points.size(); ++i) EXPECT_EQ(curve[i * 8], points[i]);
    for (const auto &p : curve) EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));

    // Repeated points and wildly different axis scales stay finite and ordered in x.
    const QList<QPointF> dates{{1.7e12, 3}, {1.7e12 + 8.64e7, 3}, {1.7e12 + 8.64e7, 3}, {1.7e12 + 2 * 8.64e7, 900000}};
    // The second and third points coincide, so a spline that divides by the distance between
    // neighbours would divide by zero. The x values are also vastly larger than the y values.
    const auto boxed = SmoothCurve::catmullRomInBox(dates, 6);
    EXPECT_EQ(boxed.first(), dates.first());
    EXPECT_EQ(boxed.last(), dates.last());
    for (const auto &p : boxed) EXPECT_TRUE(std::isfinite(p.y()));
    // The allowance of 1 is for rounding: it is tiny beside x values near 1.7e12 and gaps of
    // 8.64e7.
    for (qsizetype i = 1; i < boxed.size(); ++i) EXPECT_GE(boxed[i].x(), boxed[i - 1].x() - 1);

    const QList<QPointF> two{{0, 1}, {1, 2}};
    // Two points only make a straight line, so they come back as they are, without steps in
    // between.
    EXPECT_EQ(SmoothCurve::catmullRom(two), two);
}
