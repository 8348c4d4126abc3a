// Daily sales and subscription reports: the day walk, gzip decoding and the TSV readers.
#include "ConnectTestSupport.h"
#include "ReportFixtures.h"

#include "connect/ASCService.h"
#include "connect/reports/ReportDecoding.h"
#include "platform/TextUnits.h"
#include "support/FixedClock.h"
#include "support/Patience.h"

#include <QSet>
#include <QTimeZone>
#include <QUrlQuery>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include <sys/mman.h>

using ReportFixtures::gzip;
using ReportFixtures::salesHeader;
using ReportFixtures::salesRow;
using ReportFixtures::tsv;

namespace {

// Report days are calendar dates in this zone, while the tests set their clocks in UTC. Points are
// converted back through it before their dates are compared, since a UTC date could be one day
// ahead: 03:00 UTC on 10 May is still 9 May here.
const QTimeZone losAngeles("America/Los_Angeles");

// Takes the asked-for day out of the raw query, so that one handler can answer differently per
// day. The text is yyyy-MM-dd, which means plain string comparison also orders it by date.
QString reportDate(const FakeServer::Request &request) {
    return QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("filter[reportDate]"));
}

// A clock that moves on only when the fake server says so (a slow answer).
class ServerClock final : public Clock {
public:
    // Time stands at `start` until a handler calls advance(). The elapsed seconds are atomic
    // because handlers move them on while the service may be reading now() for another request.
    explicit ServerClock(QDateTime start) : m_start(std::move(start)) {}
    QDateTime now() const override { return m_start.addSecs(m_elapsed.load()); }
    QTimeZone timeZone() const override { return QTimeZone::utc(); }
    void advance(qint64 seconds) { m_elapsed += seconds; }

private:
    QDateTime m_start;
    std::atomic<qint64> m_elapsed{0};
};

// The smallest report with a sale: the header and one row of product type 1 for app 111. Its
// proceeds are `units` × 0.70 USD, so a test that picks the units knows both totals of the point.
QByteArray oneSaleReport(const QString &units) {
    return tsv({salesHeader(), salesRow(QStringLiteral("1"), units, QStringLiteral("0.70"), QStringLiteral("USD"), QStringLiteral("USD"),
                                        QStringLiteral("111"), QStringLiteral("Focus"))});
}

// Reads the day back in the zone the report was asked for; comparing the UTC date of `point.date`
// would tie the tests to the hour of day the service stores.
QDate losAngelesDay(const SalesPoint &point) { return point.date.toTimeZone(losAngeles).date(); }

}

// Five days are asked for and each gets a different kind of answer, so one fetch covers the
// outcomes that are skipped (404, the 400 about no sales, an empty file) and those that give a
// point (plain text, gzip). The later fetches then show which of these outcomes are remembered.
TEST(SalesReports, DaysAreLosAngelesDatesNewestFirstAndDaysWithoutAReportAreSkipped) {
    AscFakeServer server;
    server.onHandler("GET", "/v1/salesReports", [](const FakeServer::Request &request) {
        const QString day = reportDate(request);
        if (day == QStringLiteral("2024-05-08")) return FakeServer::json(R"({"errors":[{"status":"404","code":"NOT_FOUND"}]})", 404);
        if (day == QStringLiteral("2024-05-07")) {
            return FakeServer::json(R"({"errors":[{"status":"400","detail":"There were no sales for the date specified."}]})", 400);
        }
        if (day == QStringLiteral("2024-05-06")) return FakeServer::text(oneSaleReport(QStringLiteral("6")), 200, "text/plain");
        if (day == QStringLiteral("2024-05-04")) return FakeServer::text(gzip(QByteArray()), 200, "application/a-gzip");
        // The last digit of the date becomes the units sold, so a point shows which day's file it
        // was read from: 2024-05-05 sells 5.
        return FakeServer::text(gzip(oneSaleReport(day.right(1))), 200, "application/a-gzip");
    });
    // 03:00 UTC on 10 May is still the evening of 9 May in Los Angeles: yesterday there is 8 May.
    FixedClock clock(QDateTime(QDate(2024, 5, 10), QTime(3, 0), Qt::UTC));
    // The service takes "today" from this clock and not from the system, which is what keeps the
    // expected dates fixed.
    ASCService service(server.url(), clock);
    auto credentials = testCredentials();
    // The stray spaces and line end must be gone from the request: the target compared below holds
    // the bare 85012345.
    credentials.vendorNumber = QStringLiteral("  85012345\n");

    const auto points = awaitSync(service.fetchSalesPoints(credentials, 5));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 5);
    // The days are asked for a few at a time, so they may arrive in any order.
    QStringList days;
    for (const auto &request : requests) days.append(reportDate(request));
    days.sort();
    EXPECT_EQ(days, (QStringList{"2024-05-04", "2024-05-05", "2024-05-06", "2024-05-07", "2024-05-08"}));
    const auto newest = std::find_if(requests.begin(), requests.end(), [](const auto &r) { return reportDate(r) == "2024-05-08"; });
    ASSERT_NE(newest, requests.end());
    // The whole target is compared, so the order of the filters and the report version are pinned
    // along with their values.
    EXPECT_EQ(newest->target,
              "/v1/salesReports?filter[frequency]=DAILY&filter[reportType]=SALES&filter[reportSubType]=SUMMARY"
              "&filter[vendorNumber]=85012345&filter[reportDate]=2024-05-08&filter[version]=1_1");
    for (const auto &request : requests) {
        EXPECT_EQ(request.header("Accept"), "application/a-gzip");
        EXPECT_EQ(request.bearerToken(), requests[0].bearerToken());   // one token for the whole fetch
    }

    // Oldest first; a plain text body is read as it is; an empty file is a day without a report.
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(losAngelesDay(points[0]), QDate(2024, 5, 5));
    EXPECT_EQ(points[0].units, 5);
    EXPECT_EQ(losAngelesDay(points[1]), QDate(2024, 5, 6));
    EXPECT_EQ(points[1].units, 6);
    EXPECT_DOUBLE_EQ(points[1].proceeds, 6 * 0.70);

    // The days that had no report aren't asked for again today, by this service or another.
    server.clear();
    // A second service on the same server shows that the memory of missing days is shared between
    // instances. Clearing the server drops its recorded requests but keeps the handler, so the
    // same two points come back.
    ASCService other(server.url(), clock);
    EXPECT_EQ(awaitSync(other.fetchSalesPoints(credentials, 5)).size(), 2);
    days.clear();
    for (const auto &request : server.requests()) days.append(reportDate(request));
    days.sort();
    // 7 and 8 May were refused as having no report and are now answered from memory. 4 May is
    // asked for again: an empty file gives no point, but it isn't remembered as missing. The two
    // days with sales are downloaded again as well.
    EXPECT_EQ(days, (QStringList{"2024-05-04", "2024-05-05", "2024-05-06"}));
    // The next Los Angeles day they are asked for again.
    server.clear();
    // One day on, it is the evening of 10 May in Los Angeles, so six days reach from 9 May back to
    // 4 May. All six requests arrive, 7 and 8 May among them, because what was remembered held for
    // the earlier day only.
    clock.advance(24 * 3600);
    awaitSync(other.fetchSalesPoints(credentials, 6));
    EXPECT_EQ(server.count(), 6);
}

// Measures how many requests overlap by holding answers back in the handler. If the service asked
// for one day at a time, the first answer would wait out its patience, `most` would stay 1 and the
// check after the fetch would fail.
TEST(SalesReports, DaysAreAskedForAFewAtATime) {
    AscFakeServer server;
    std::mutex mutex;
    std::condition_variable changed;
    int now = 0, most = 0;
    server.onHandler("GET", "/v1/salesReports", [&](const FakeServer::Request &) {
        {
            // Each answer waits until two were under way together (the tests' patience is only a backstop).
            std::unique_lock lock(mutex);
            // `now` counts the handlers inside this block and `most` keeps its highest value. Both
            // change under the mutex, because handlers run at the same time.
            most = std::max(most, ++now);
            changed.notify_all();
            // Waiting releases the mutex, which is what lets a second handler in to raise `most`.
            // Once it has reached 2 the condition stays true, so later requests pass without
            // waiting.
            changed.wait_for(lock, std::chrono::milliseconds(patientMs), [&] { return most >= 2; });
            --now;
        }
        // Packing the answer happens after the lock is released, so it doesn't hold up other
        // handlers that want to be counted.
        return FakeServer::text(gzip(oneSaleReport(QStringLiteral("1"))), 200, "application/a-gzip");
    });
    FixedClock clock(QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC));
    ASCService service(server.url(), clock);
    EXPECT_EQ(awaitSync(service.fetchSalesPoints(testCredentials(), 30)).size(), 30);
    EXPECT_EQ(server.count(), 30);
    // Handlers write `most` under this mutex, so the test takes it too before reading the final
    // value.
    std::lock_guard lock(mutex);
    EXPECT_GT(most, 1);
    EXPECT_LE(most, ASCService::reportDaysAtOnce);
}

// A day without a report is skipped, but other refusals end the fetch with an http error carrying
// the server's status. The second case is the close one: it has the same status 400 as a day
// without sales and differs only in its detail text.
TEST(SalesReports, AnyOtherRefusalFailsTheWholeFetch) {
    struct Case {
        const char *name;
        FakeServer::Response answer;
        int status;
    };
    const Case cases[] = {
        {"server error", FakeServer::json(R"({"errors":[{"status":"500"}]})", 500), 500},
        {"400 about something else",
         FakeServer::json(R"({"errors":[{"status":"400","detail":"Invalid vendor number specified."}]})", 400), 400},
        {"unauthorised", FakeServer::json(R"({"errors":[{"status":"401"}]})", 401), 401},
    };
    for (const auto &c : cases) {
        AscFakeServer server;
        // `c` may be captured by reference because the table outlives the server, which is made
        // anew in each round so that its request count starts at zero.
        server.onHandler("GET", "/v1/salesReports", [&c](const FakeServer::Request &request) {
            // Text comparison is enough here because ISO dates sort by day. Of the 30 days asked
            // for, 9 and 8 May succeed, and every day from 7 May back is refused.
            if (reportDate(request) <= QStringLiteral("2024-05-07")) return c.answer;
            return FakeServer::text(gzip(oneSaleReport(QStringLiteral("1"))), 200, "application/a-gzip");
        });
        FixedClock clock(QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC));
        ASCService service(server.url(), clock);
        const auto error = expectASCError(service.fetchSalesPoints(testCredentials(), 30));
        EXPECT_EQ(error.kind(), ASCError::Kind::http) << c.name;
        EXPECT_EQ(error.status(), c.status) << c.name;
        // No older day is asked for once a refusal came: the two good days, and
        // at most one refused day per request under way.
        EXPECT_GE(server.count(), 3) << c.name;
        // Two good days plus at most one refused request in each slot that was under way. A fetch
        // that carried on after the refusal would come near 30.
        EXPECT_LE(server.count(), 2 + ASCService::reportDaysAtOnce) << c.name;
    }
}

// Each call here ends before the network is reached, which the single count at the end proves for
// them all. The service needs no fixed clock, since no date is ever sent.
TEST(SalesReports, VendorNumberAndCredentialsAreCheckedBeforeAnyRequest) {
    AscFakeServer server;
    ASCService service(server.url());
    auto credentials = testCredentials();
    // Whitespace alone counts as no vendor number, for sales and subscriptions alike.
    credentials.vendorNumber = QStringLiteral(" \t\n");
    EXPECT_EQ(expectASCError(service.fetchSalesPoints(credentials, 30)).kind(), ASCError::Kind::missingVendorNumber);
    EXPECT_EQ(expectASCError(service.fetchSubscriptionSnapshot(credentials, 5)).kind(), ASCError::Kind::missingVendorNumber);
    auto keyless = testCredentials();
    keyless.privateKeyPEM.clear();
    // Asking for zero days still fails without a key: credentials are checked before the service
    // sees that there is nothing to fetch. With valid credentials the same call gives an empty
    // list.
    EXPECT_EQ(expectASCError(service.fetchSalesPoints(keyless, 0)).kind(), ASCError::Kind::missingCredentials);
    EXPECT_TRUE(awaitSync(service.fetchSalesPoints(testCredentials(), 0)).isEmpty());
    EXPECT_EQ(server.count(), 0);
}

// Twelve answers of four minutes each take the clock 48 minutes on, well past the age at which a
// token is replaced. Requests overlap, so the exact number of tokens isn't fixed; the test checks
// that there is more than one and that none was replaced too early.
TEST(SalesReports, ALongFetchSignsAFreshTokenOnceTheCurrentOneIsTenMinutesOld) {
    const QDateTime start(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC);
    ServerClock clock(start);
    AscFakeServer server;
    server.onHandler("GET", "/v1/salesReports", [&clock](const FakeServer::Request &) {
        // The clock moves before the answer is sent, so the service sees the later time when it
        // prepares its next request.
        clock.advance(4 * 60);   // each day takes four minutes to answer
        return FakeServer::json(R"({"errors":[]})", 404);
    });
    ASCService service(server.url(), clock);
    EXPECT_TRUE(awaitSync(service.fetchSalesPoints(testCredentials(), 12)).isEmpty());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 12);
    // Tokens are told apart by their issue time, so requests that share a token add one entry to
    // the set.
    QSet<qint64> issued;
    for (const auto &request : requests) {
        // The signature is checked on each request, so a token signed in the middle of the fetch
        // has to be as valid as the first.
        EXPECT_TRUE(TestKeys::verifyJwtES256(testKey().publicPem, request.bearerToken()));
        issued.insert(tokenClaims(request.bearerToken())["iat"].toInteger());
    }
    const qint64 t0 = start.toSecsSinceEpoch();
    // The first token serves until it is older than ten minutes; then a new one is signed.
    EXPECT_TRUE(issued.contains(t0));
    EXPECT_GT(issued.size(), 1);
    // An issue time is either the start or more than 600 seconds after it. A token signed at 8
    // minutes would fail here; one signed at 12 minutes, the first four-minute step past ten,
    // passes. The seconds since the start are printed on failure.
    for (const qint64 iat : issued) EXPECT_TRUE(iat == t0 || iat > t0 + 10 * 60) << iat - t0;
}

// Goes through what a gzip file may hold (optional header fields, several members, padding) and
// the damage that must be reported. A failure gives no value and, when a string is passed for it,
// a message.
TEST(SalesReports, GzipIsDecodedWithZlibsOwnChecks) {
    const QByteArray report = tsv({salesHeader(), salesRow("1", "3", "0.70", "EUR", "USD", "111", "Focus")});
    QString error;

    // A stored file name, comment and header CRC are skipped properly.
    auto decoded = ASCService::gunzip(gzip(report, "S_D_85012345_20240509.txt", "daily"), &error);
    ASSERT_TRUE(decoded) << error.toStdString();
    EXPECT_EQ(*decoded, report);

    // Far more than eight times its compressed size comes out whole.
    QByteArray large = salesHeader().join('\t').toUtf8() + '\n';
    while (large.size() < 3'000'000) large += salesRow("1", "1", "0.70", "USD", "USD", "111", "Focus").join('\t').toUtf8() + '\n';
    const QByteArray packed = gzip(large);
    ASSERT_GT(large.size(), 8 * packed.size());
    decoded = ASCService::gunzip(packed);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, large);

    // Several members one after another, and zero padding after the last.
    decoded = ASCService::gunzip(gzip("first\n") + gzip("second\n") + QByteArray(16, '\0'));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, "first\nsecond\n");

    // A damaged CRC, a cut-off file and trailing rubbish are failures, not short reports.
    QByteArray badCrc = gzip(report);
    // A gzip member ends in eight bytes, the CRC-32 and then the text length, four bytes each.
    // Counting eight from the end hits the first CRC byte, so the text inflates in full and only
    // the check can notice the damage.
    badCrc[badCrc.size() - 8] = static_cast<char>(badCrc[badCrc.size() - 8] ^ 0x55);
    EXPECT_FALSE(ASCService::gunzip(badCrc, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("check"))) << error.toStdString();
    EXPECT_FALSE(ASCService::gunzip(gzip(report).left(30), &error));
    // Unlike zero padding, other bytes after the last member make the whole file fail, even though
    // the member before them is complete.
    EXPECT_FALSE(ASCService::gunzip(gzip(report) + "junk"));

    // Bytes that aren't gzip pass unchanged; so does the empty body.
    EXPECT_EQ(ASCService::gunzip(report), report);
    EXPECT_EQ(ASCService::gunzip(QByteArray()), QByteArray());
}

// The limit counts inflated bytes and is inclusive: exactly 65,536 bytes pass. It is given as an
// argument so that the test can cross it with little data.
TEST(SalesReports, GzipStopsAtItsOutputLimit) {
    const qint64 limit = 64 * 1024;
    const QByteArray exact(limit, 'x');
    QString error;
    const auto whole = ASCService::gunzip(gzip(exact), &error, limit);
    ASSERT_TRUE(whole) << error.toStdString();
    EXPECT_EQ(whole->size(), limit);

    // A small file that inflates far beyond the limit, in one member or spread over several.
    const QByteArray bomb = gzip(QByteArray(16 * 1024 * 1024, '\0'));
    // Makes sure the packed file is smaller than the limit itself, so the refusal has to come from
    // the 16 MiB it inflates to and not from its own size.
    ASSERT_LT(bomb.size(), 64 * 1024);
    // The second file holds 65,536 bytes in one member and a single byte in the next. It goes over
    // by one only if the limit covers the sum of the members, not each by itself.
    for (const QByteArray &packed : {bomb, gzip(exact) + gzip("x")}) {
        // Cleared in each round, so a message left by the file before can't satisfy the check
        // below.
        error.clear();
        EXPECT_FALSE(ASCService::gunzip(packed, &error, limit));
        EXPECT_TRUE(error.contains(QStringLiteral("far more than any report"))) << error.toStdString();
    }
    // The default has to leave room for large genuine reports, so it is kept above 100 MiB.
    EXPECT_GT(ASCService::gunzipLimit, 100ll * 1024 * 1024);
}

// A damaged file must not be taken for a day without sales, which would silently drop that day
// from the totals. The test covers damage to the gzip data, text that isn't UTF-8, and a damaged
// day competing with a refusal.
TEST(SalesReports, AReportThatDoesntDecodeFailsTheFetchForThatDay) {
    AscFakeServer server;
    QByteArray broken = gzip(oneSaleReport(QStringLiteral("2")));
    // One flipped bit in the trailer leaves the compressed text intact, so the row could still be
    // read; the trailer check alone makes the day fail.
    broken[broken.size() - 5] = static_cast<char>(broken[broken.size() - 5] ^ 0x01);   // the stored size
    server.on("GET", "/v1/salesReports", FakeServer::text(broken, 200, "application/a-gzip"));
    FixedClock clock(QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC));
    ASCService service(server.url(), clock);
    auto error = expectASCError(service.fetchSalesPoints(testCredentials(), 3));
    EXPECT_EQ(error.kind(), ASCError::Kind::parseFailed);
    // Every day downloads, then they decode side by side; the failure named is the newest day's.
    EXPECT_TRUE(error.detail().contains(QStringLiteral("2024-05-09"))) << error.detail().toStdString();
    EXPECT_EQ(server.count(), 3);

    // This answer replaces the earlier one. Its gzip data is valid, but the bytes FF and FE never
    // occur in UTF-8, so the failure comes from reading the text and not from unpacking it.
    server.on("GET", "/v1/salesReports", FakeServer::text(gzip("Units\t\xff\xfe\n1\t2\n"), 200, "application/a-gzip"));
    error = expectASCError(service.fetchSalesPoints(testCredentials(), 3));
    EXPECT_TRUE(error.detail().contains(QStringLiteral("UTF-8"))) << error.detail().toStdString();

    // A refusal of an older day doesn't hide the newer day that didn't decode.
    server.onHandler("GET", "/v1/salesReports", [broken](const FakeServer::Request &request) {
        if (reportDate(request) == QStringLiteral("2024-05-09")) return FakeServer::text(broken, 200, "application/a-gzip");
        return FakeServer::json(R"({"errors":[{"status":"500"}]})", 500);
    });
    error = expectASCError(service.fetchSalesPoints(testCredentials(), 3));
    EXPECT_EQ(error.kind(), ASCError::Kind::parseFailed);
    EXPECT_TRUE(error.detail().contains(QStringLiteral("2024-05-09"))) << error.detail().toStdString();
}

// Each row tries one rule of the reader, and the totals are chosen so that breaking a rule changes
// a number. The arguments after the proceeds are the customer's currency and then the currency of
// proceeds, which differ in the first rows to show which one is the key.
TEST(SalesReports, ProceedsArePerUnitAndKeyedByTheCurrencyOfProceeds) {
    const QDateTime day(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC);
    const QByteArray report = tsv(
        {salesHeader(),
         salesRow("1", "3", "0.70", "EUR", "USD", "111", "Focus"),          // 3 × 0.70 in USD
         salesRow("1F", "-1", "0.70", "EUR", "USD", "111", ""),            // a refund subtracts; an empty title keeps the earlier
         salesRow("IA1", "2", "1.50", "GBP", "gbp", "222", "Coins"),       // in-app purchase: proceeds only
         salesRow("1T", "1.5", "2", "JPY", "", "333", "Tablet"),           // no currency of proceeds: the customer's; decimal units
         salesRow("F1", "1,234", "9.99", "USD", "USD", "444", "Mac"),      // a grouped number reads as 0
         salesRow("7F", "+2", "0", "USD", "USD", "", "Update"),            // no Apple identifier: total only
         {QStringLiteral("APPLE"), QStringLiteral("US")}},                 // too few cells: skipped
        "\r\n");
    const auto point = ASCService::parseSalesReport(report, day);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->date, day);
    // The sum is 5.5, and the half rounds up to 6. Rounding happens once, on the total, not row by
    // row.
    EXPECT_EQ(point->units, 6);   // 3 − 1 + 1.5 + 0 + 2, rounded
    // `proceeds` covers US dollars alone: 2.10 less the refund of 0.70 gives 1.40. The pounds and
    // yen appear only in the map by currency.
    EXPECT_DOUBLE_EQ(point->proceeds, 3 * 0.70 - 0.70);
    // "gbp" is filed under its upper-case name, and the map lists its keys in alphabetical order.
    EXPECT_EQ(point->proceedsByCurrency.keys(), (QStringList{"GBP", "JPY", "USD"}));
    EXPECT_DOUBLE_EQ(point->proceedsByCurrency["GBP"], 3.0);
    EXPECT_DOUBLE_EQ(point->proceedsByCurrency["JPY"], 3.0);
    EXPECT_DOUBLE_EQ(point->proceedsByCurrency["USD"], 3 * 0.70 - 0.70);
    // Per-app counts are rounded apart from the total: 3 − 1 = 2 for app 111, and 1.5 becomes 2
    // for app 333. They add up to 4 and not 6, because the update row names no app. App 222 had
    // only an in-app purchase, so it isn't listed.
    EXPECT_EQ(point->unitsByApp, (QMap<QString, qint64>{{"111", 2}, {"333", 2}, {"444", 0}}));
    EXPECT_EQ(point->titlesByApp, (QMap<QString, QString>{{"111", "Focus"}, {"333", "Tablet"}, {"444", "Mac"}}));
}

// Text that is valid but has nothing to count gives a point of zeros, whereas text that isn't
// UTF-8 gives no point at all; the last check marks that border.
TEST(SalesReports, ReportsWithoutRowsOrNeededColumnsGiveAnEmptyPoint) {
    const QDateTime day(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC);
    struct Case {
        const char *name;
        QByteArray report;
    };
    // Sales column names must match letter for letter, so lower-case names count as missing
    // columns. The subscription reader differs: it accepts another letter case.
    const Case cases[] = {
        {"header only", tsv({salesHeader()})},
        {"no Units column", tsv({{"Title", "Developer Proceeds", "Product Type Identifier"}, {"Focus", "0.70", "1"}})},
        {"names in another case", tsv({{"units", "developer proceeds", "product type identifier"}, {"1", "0.70", "1"}})},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases) {
        const auto point = ASCService::parseSalesReport(c.report, day);
        ASSERT_TRUE(point) << c.name;
        EXPECT_EQ(point->units, 0) << c.name;
        EXPECT_EQ(point->proceeds, 0) << c.name;
        EXPECT_TRUE(point->proceedsByCurrency.isEmpty()) << c.name;
    }
    // An empty header cell keeps the later names over their own columns.
    const auto point = ASCService::parseSalesReport(tsv({{"Units", "", "Developer Proceeds", "Product Type Identifier", "Currency of Proceeds"},
                                                         {"2", "x", "0.50", "1", "USD"}}),
                                                    day);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->units, 2);
    EXPECT_DOUBLE_EQ(point->proceeds, 1.0);
    // C3 opens a two-byte character, but 28 can't continue one, so the text isn't valid UTF-8.
    EXPECT_FALSE(ASCService::parseSalesReport("Units\t\xc3\x28", day));
}

// Totals are summed as doubles and then turned into 64-bit integers, a conversion that is
// undefined in C++ when the value doesn't fit. The results must stop at the ends of the integer
// range instead.
TEST(SalesReports, AbsurdUnitCountsHoldAtTheEndsOfTheTotal) {
    const QDateTime day(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC);
    const auto row = [](const QString &units, const QString &app) { return salesRow("1", units, "0", "USD", "USD", app, "Focus"); };
    // For app 111, two counts of 1e308 exceed the largest double (about 1.8e308), so the sum
    // itself overflows. For app 333, −9.3e18 lies just below the smallest 64-bit integer, about
    // −9.22e18.
    const auto point = ASCService::parseSalesReport(
        tsv({salesHeader(), row("1e300", "111"), row("1e308", "111"), row("1e308", "111"), row("-1e300", "222"), row("-9.3e18", "333")}), day);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->units, std::numeric_limits<qint64>::max());
    EXPECT_EQ(point->unitsByApp, (QMap<QString, qint64>{{"111", std::numeric_limits<qint64>::max()},
                                                        {"222", std::numeric_limits<qint64>::min()},
                                                        {"333", std::numeric_limits<qint64>::min()}}));
}

// 1e308 × 1e308 overflows within a single row, so the limit has to hold for the product as well as
// for the sum. An infinity let through could later turn into "not a number" when opposite signs
// meet.
TEST(SalesReports, AbsurdProceedsHoldAtTheEndsOfTheTotal) {
    const QDateTime day(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC);
    constexpr double top = std::numeric_limits<double>::max();
    const auto row = [](const QString &units, const QString &proceeds, const QString &currency) {
        return salesRow("1", units, proceeds, currency, currency, "111", "Focus");
    };
    // The last row adds 2.5 to a euro total already held at the bottom. That is far too small to
    // change a double of this size, so the total stays exactly at −`top`.
    const auto point = ASCService::parseSalesReport(tsv({salesHeader(), row("1e308", "1e308", "USD"), row("1e308", "1e308", "USD"),
                                                         row("1e308", "-1e308", "EUR"), row("1", "2.5", "EUR")}),
                                                    day);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->proceeds, top);
    EXPECT_EQ(point->proceedsByCurrency.value("USD"), top);
    EXPECT_EQ(point->proceedsByCurrency.value("EUR"), -top);
}

// ---- Subscriptions ---------------------------------------------------------------------------

namespace {

// subscriptionRow() fills its cells in this same order. One test removes "Developer Proceeds" by
// its position, index 6, from both, so a column moved or added before it has to be changed there
// too.
QStringList subscriptionHeader() {
    return {"App Name", "App Apple ID", "Subscription Name", "Subscription Apple ID", "Subscription Group ID",
            "Standard Subscription Duration", "Developer Proceeds", "Active Standard Price Subscriptions",
            "Active Free Trial Introductory Offer Subscriptions", "Active Pay Up Front Introductory Offer Subscriptions",
            "Active Pay As You Go Introductory Offer Subscriptions", "Billing Retry", "Grace Period"};
}

// A row of app 111 in group g1, with cells in the order of subscriptionHeader(). The counts after
// `active` default to "0", so a test names only those it is about.
QStringList subscriptionRow(const QString &subID, const QString &duration, const QString &proceeds, const QString &active,
                            const QString &trial = "0", const QString &upFront = "0", const QString &asYouGo = "0",
                            const QString &retry = "0", const QString &grace = "0") {
    return {"Focus", "111", "Focus " + subID, subID, "g1", duration, proceeds, active, trial, upFront, asYouGo, retry, grace};
}

}

// Several rows with the same subscription ID become one: their counts add up, and the proceeds per
// period are the median of the usable samples. The revenue is that median times the standard
// subscriptions, scaled to a month by the duration.
TEST(SubscriptionReports, RowsFoldIntoOnePerSubscriptionWithMedianProceedsAndMonthlyRevenue) {
    const QDateTime day(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC);
    const QByteArray report = tsv(
        {subscriptionHeader(),
         subscriptionRow("456", "1 Month", "4.99", "10", "2", "1", "1", "1", "0"),
         subscriptionRow("456", "1 Month", "3.49", "5", "0", "0", "2", "0", "1"),
         subscriptionRow("456", "1 Month", "0", "0"),
         subscriptionRow("789", "1 YEAR", "30.0", "12"),
         subscriptionRow("555", "1 Week", "1.0", "1"),
         subscriptionRow("", "1 Month", "9.99", "40"),                      // no subscription Apple ID: ignored
         subscriptionRow("600", "6 Months", "-2", "3")},                    // a negative proceeds cell is no sample
        "\r\n");
    const auto snapshot = ASCService::parseSubscriptionReport(report, day);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->reportDate, day);
    // Eight lines give four rows: the three for 456 are folded together, and the one without a
    // subscription ID is dropped, so its 40 subscriptions are missing from the totals too.
    ASSERT_EQ(snapshot->rows.size(), 4);

    const auto &monthly = snapshot->rows[0];   // highest monthly revenue first
    EXPECT_EQ(monthly.id(), QStringLiteral("111.456"));
    EXPECT_EQ(monthly.activeStandard, 15);
    EXPECT_EQ(monthly.activeFreeTrial, 2);
    // Both paid introductory offers go into one count: pay up front gives 1 + 0 and pay as you go
    // 1 + 2, which makes 4.
    EXPECT_EQ(monthly.activeIntro, 4);
    EXPECT_EQ(monthly.billingRetry, 1);
    EXPECT_EQ(monthly.gracePeriod, 1);
    // The samples are 4.99 and 3.49, and their median is the mean, 4.24. The third row, with zero
    // proceeds and no active subscriptions, adds no sample; with it the median would be 3.49.
    EXPECT_DOUBLE_EQ(monthly.proceedsPerPeriod, 4.24);
    EXPECT_DOUBLE_EQ(monthly.monthlyRevenue, 4.24 * 15);
    EXPECT_EQ(snapshot->rows[1].subscriptionAppleID, QStringLiteral("789"));
    // 30.00 a year for 12 subscriptions is 30 × 12 / 12 = 30.00 a month. The duration "1 YEAR" is
    // recognised despite its capitals.
    EXPECT_DOUBLE_EQ(snapshot->rows[1].monthlyRevenue, 30.0);
    // One weekly subscription at 1.00 is counted as 4.345 weeks to the month.
    EXPECT_DOUBLE_EQ(snapshot->rows[2].monthlyRevenue, 4.345);
    EXPECT_EQ(snapshot->rows[3].subscriptionAppleID, QStringLiteral("600"));
    // Subscription 600 has no usable proceeds, so it earns nothing and sorts last, but its 3
    // subscriptions still count in the total below.
    EXPECT_EQ(snapshot->rows[3].monthlyRevenue, 0);

    EXPECT_EQ(snapshot->totalActiveStandard(), 15 + 12 + 1 + 3);
    EXPECT_EQ(snapshot->totalFreeTrial(), 2);
    // At risk means billing retry and grace period together, here 1 + 1.
    EXPECT_EQ(snapshot->totalAtRisk(), 2);

    // Header names in another letter case are found; without "Developer Proceeds" nothing earns.
    QStringList upper = subscriptionHeader();
    for (auto &name : upper) name = name.toUpper();
    // The same position is removed from the header and from the row; taking it from one alone
    // would shift the cells after it under the wrong names.
    upper.removeAt(6);
    QStringList row = subscriptionRow("456", "1 Month", "4.99", "10");
    row.removeAt(6);
    const auto noProceeds = ASCService::parseSubscriptionReport(tsv({upper, row}), day);
    ASSERT_TRUE(noProceeds);
    ASSERT_EQ(noProceeds->rows.size(), 1);
    EXPECT_EQ(noProceeds->rows[0].activeStandard, 10);
    EXPECT_EQ(noProceeds->rows[0].monthlyRevenue, 0);
}

// Counts are added in three places: between rows of one subscription, between the two introductory
// offers, and across subscriptions for the totals. Signed overflow is undefined in C++, so each of
// these sums has to stop at the end of the range.
TEST(SubscriptionReports, HugeCountsSaturateInsteadOfWrapping) {
    const QDateTime day(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC);
    const QString max = QStringLiteral("9223372036854775807"), min = QStringLiteral("-9223372036854775808");
    const QByteArray report = tsv({subscriptionHeader(),
                                   subscriptionRow("456", "1 Month", "1", max, max, max, max, max, max),
                                   subscriptionRow("456", "1 Month", "1", max, max, max, max, max, max),
                                   subscriptionRow("789", "1 Month", "1", min, "0", "0", "0", max, "0"),
                                   subscriptionRow("789", "1 Month", "1", min, "0", "0", "0", "0", max)});
    const auto snapshot = ASCService::parseSubscriptionReport(report, day);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->rows.size(), 2);
    const qint64 top = std::numeric_limits<qint64>::max(), bottom = std::numeric_limits<qint64>::min();
    // The rows are found by subscription ID, so the test doesn't depend on how they are sorted.
    // The next line compares addresses to take whichever row is left.
    const auto &full = snapshot->rows[0].subscriptionAppleID == QStringLiteral("456") ? snapshot->rows[0] : snapshot->rows[1];
    const auto &negative = &full == &snapshot->rows[0] ? snapshot->rows[1] : snapshot->rows[0];
    for (const qint64 value : {full.activeStandard, full.activeFreeTrial, full.activeIntro, full.billingRetry, full.gracePeriod}) {
        EXPECT_EQ(value, top);
    }
    // Two rows of the smallest value must stay there: an addition that wrapped would give 0.
    EXPECT_EQ(negative.activeStandard, bottom);
    EXPECT_EQ(snapshot->totalFreeTrial(), top);
    // Each row alone already has the largest value in both billing retry and grace period, so this
    // total passes the limit again with every further addition.
    EXPECT_EQ(snapshot->totalAtRisk(), top);
}

// The search goes back one day at a time from yesterday and stops at the first report. The request
// counts matter as much as the snapshot, since they show where it stopped.
TEST(SubscriptionReports, TheNewestDayWithAReportIsUsed) {
    AscFakeServer server;
    server.onHandler("GET", "/v1/salesReports", [](const FakeServer::Request &request) {
        if (reportDate(request) == QStringLiteral("2024-05-09")) return FakeServer::json(R"({"errors":[]})", 404);
        return FakeServer::text(gzip(tsv({subscriptionHeader(), subscriptionRow("456", "1 Month", "4.99", "10")})), 200,
                                "application/a-gzip");
    });
    FixedClock clock(QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC));
    ASCService service(server.url(), clock);
    const auto snapshot = awaitSync(service.fetchSubscriptionSnapshot(testCredentials(), 5));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->reportDate.toTimeZone(losAngeles).date(), QDate(2024, 5, 8));
    // 9 May was refused and 8 May answered, after which nothing older was asked for. Sales days
    // are requested several at a time; here a day is asked for only when the newer one had no
    // report.
    ASSERT_EQ(server.count(), 2);
    EXPECT_EQ(server.last().target,
              "/v1/salesReports?filter[frequency]=DAILY&filter[reportType]=SUBSCRIPTION&filter[reportSubType]=SUMMARY"
              "&filter[vendorNumber]=85012345&filter[reportDate]=2024-05-08&filter[version]=1_3");

    // A header-only report is a snapshot with no rows, and ends the search.
    server.clear();
    // The first search left 9 May remembered as missing. Without this the next search would skip
    // it and start at 8 May.
    ASCService::forgetMissingReports();
    server.onHandler("GET", "/v1/salesReports", [](const FakeServer::Request &) {
        return FakeServer::text(gzip(tsv({subscriptionHeader()})), 200, "application/a-gzip");
    });
    const auto empty = awaitSync(service.fetchSubscriptionSnapshot(testCredentials(), 5));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->rows.isEmpty());
    EXPECT_EQ(server.count(), 1);

    // An empty file (plain or gzip) is a day without a report: the search goes on to older days.
    server.clear();
    ASCService::forgetMissingReports();
    // Both forms of an empty file are tried, and the report stands on the third day back. A header
    // without rows ended the search above, whereas a file with no text at all doesn't.
    server.onHandler("GET", "/v1/salesReports", [](const FakeServer::Request &request) {
        const QString day = reportDate(request);
        if (day == QStringLiteral("2024-05-09")) return FakeServer::text(gzip(QByteArray()), 200, "application/a-gzip");
        if (day == QStringLiteral("2024-05-08")) return FakeServer::text(QByteArray(), 200, "application/a-gzip");
        return FakeServer::text(gzip(tsv({subscriptionHeader(), subscriptionRow("456", "1 Month", "4.99", "10")})), 200,
                                "application/a-gzip");
    });
    const auto older = awaitSync(service.fetchSubscriptionSnapshot(testCredentials(), 5));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->reportDate.toTimeZone(losAngeles).date(), QDate(2024, 5, 7));
    ASSERT_EQ(older->rows.size(), 1);
    EXPECT_EQ(server.count(), 3);

    // No day with a report: no snapshot and no error, after every day was asked.
    server.clear();
    // Nothing is forgotten before this search, and still all five days are asked for. That shows
    // that the empty files of 9 and 8 May weren't remembered as missing.
    server.onHandler("GET", "/v1/salesReports", [](const FakeServer::Request &) { return FakeServer::json(R"({"errors":[]})", 404); });
    EXPECT_FALSE(awaitSync(service.fetchSubscriptionSnapshot(testCredentials(), 5)));
    EXPECT_EQ(server.count(), 5);
}

// The memory of missing days is shared by the whole process and kept per vendor, so the test
// empties it first and again at the end to leave nothing for other tests.
TEST(SalesReports, ForgettingNoReportDaysOfOneVendorKeepsTheOthers) {
    AscFakeServer server;
    server.on("GET", "/v1/salesReports", FakeServer::json(R"({"errors":[]})", 404));
    FixedClock clock(QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC));
    ASCService service(server.url(), clock);
    ASCService::forgetMissingReports();
    // The call throws whether the 404 comes from the server or from memory, so the exception can't
    // tell the two apart; the server's request count does.
    const auto ask = [&](const char *vendor) {
        EXPECT_THROW(awaitSync(service.fetchSalesReportDay(QStringLiteral("2024-05-09"), QString::fromLatin1(vendor),
                                                       ASCToken(QStringLiteral("t"), testCredentials().lease))),
                     ASCError);
    };
    ask("111");
    ask(" 111");
    ask("222");
    // "111" and " 111" each reach the server: this call remembers the vendor number as it was
    // passed, without trimming it.
    ASSERT_EQ(server.count(), 3);
    // Each vendor's day is answered from memory now.
    ask("111");
    ask(" 111");
    ask("222");
    EXPECT_EQ(server.count(), 3);
    // One vendor's Refresh asks again for its own day only, however its number was typed.
    ASCService::forgetMissingReports(QStringLiteral("111 "));
    ask("111");
    ask(" 111");
    ask("222");
    EXPECT_EQ(server.count(), 5);
    // 222 was asked for last, so had it reached the server, its request would be the last one
    // recorded.
    EXPECT_FALSE(server.last().target.contains("filter[vendorNumber]=222&")) << server.last().target.toStdString();
    ASCService::forgetMissingReports();
}

TEST(SalesReports, TheReportIsReadFromItsBytesWhateverItsLinesLookLike) {
    const QDateTime day(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC);
    const QByteArray header = salesHeader().join('\t').toUtf8();
    // Proceeds of 1.00 per unit make the expected proceeds equal to the units, so the table needs
    // just one number per case.
    const auto row = [](const char *units, const char *title) {
        return salesRow("1", units, "1.00", "USD", "USD", "111", title).join('\t').toUtf8();
    };
    struct Case {
        const char *name;
        QByteArray report;
        std::optional<qint64> units;   // nothing: the report is refused as not UTF-8
        QString title;
    };
    // A carriage return is dropped only as part of a line end, and blank lines count for nothing.
    // The refused cases each break a different rule of UTF-8: a character written too long, a
    // surrogate, a value past the last code point, and a character cut short.
    const Case cases[] = {
        {"byte-order mark before the header", "\xEF\xBB\xBF" + header + "\n" + row("2", "Focus") + "\n", 2, "Focus"},
        {"CR LF, blank lines, no final line end", header + "\r\n\r\n\n" + row("2", "Focus") + "\r\n\n" + row("3", "Focus"), 5, "Focus"},
        {"a lone CR inside a cell stays in it", header + "\n" + row("2", "Fo\rcus") + "\n", 2, "Fo\rcus"},
        {"a line of tabs only is too short", header + "\n\t\t\t\n" + row("4", "Focus") + "\n", 4, "Focus"},
        {"four-byte characters in a title", header + "\n" + row("1", "Focus \xF0\x9F\x8E\xAF") + "\n", 1, QString::fromUtf8("Focus \xF0\x9F\x8E\xAF")},
        // Raw bytes after the row's last cell (the row helper itself writes valid UTF-8).
        {"an overlong slash", header + "\n" + row("1", "Focus") + "\xC0\xAF\n", std::nullopt, {}},
        {"an encoded surrogate", header + "\n" + row("1", "Focus") + "\xED\xA0\x80\n", std::nullopt, {}},
        {"above U+10FFFF", header + "\n" + row("1", "Focus") + "\xF4\x90\x80\x80\n", std::nullopt, {}},
        {"a character cut off at the end", header + "\n" + row("1", "Focus") + "\xE2\x82", std::nullopt, {}},
    };
    for (const auto &c : cases) {
        // The byte check agrees with Qt's strict decoder on every case.
        EXPECT_EQ(TextUnits::isValidUtf8(c.report), TextUnits::decodeUtf8Strict(c.report).has_value()) << c.name;
        const auto point = ASCService::parseSalesReport(c.report, day);
        // Whether there is a point at all is compared first, because the reads below need both
        // values to be present.
        ASSERT_EQ(point.has_value(), c.units.has_value()) << c.name;
        if (!point) continue;
        EXPECT_EQ(point->units, *c.units) << c.name;
        EXPECT_EQ(point->titlesByApp.value("111"), c.title) << c.name;
        EXPECT_DOUBLE_EQ(point->proceeds, double(*c.units)) << c.name;
    }
}

// Checks through the service that results are put back in date order and that each stays with its
// own day. Units and number of rows both follow from the date, so a point given to the wrong day
// would show a wrong total.
TEST(SalesReports, DaysDecodedSideBySideGiveTheSamePointsAsOneAfterAnother) {
    AscFakeServer server;
    server.onHandler("GET", "/v1/salesReports", [](const FakeServer::Request &request) {
        const QString day = reportDate(request);
        if (day == QStringLiteral("2024-05-05")) return FakeServer::text(gzip(QByteArray()), 200, "application/a-gzip");
        QByteArray report = salesHeader().join('\t').toUtf8() + '\n';
        // Every day a different size, so the workers finish out of order.
        const int rows = 1 + (day.right(1).toInt() * 37) % 200;
        for (int i = 0; i < rows; ++i) report += salesRow("1", day.right(1), "1.00", "USD", "USD", "111", "Focus").join('\t').toUtf8() + '\n';
        return FakeServer::text(gzip(report), 200, "application/a-gzip");
    });
    FixedClock clock(QDateTime(QDate(2024, 5, 10), QTime(12, 0), Qt::UTC));
    ASCService service(server.url(), clock);
    const auto points = awaitSync(service.fetchSalesPoints(testCredentials(), 8));
    QList<QDate> dates;
    for (const auto &point : points) {
        dates.append(losAngelesDay(point));
        const int digit = losAngelesDay(point).day() % 10;
        // Each row sells as many units as the day's last digit, so 6 May must total 6 × 23 = 138.
        EXPECT_EQ(point.units, qint64(digit) * (1 + (digit * 37) % 200)) << losAngelesDay(point).toString().toStdString();
    }
    // Oldest first; the day with an empty file has no point.
    EXPECT_EQ(dates, (QList<QDate>{QDate(2024, 5, 2), QDate(2024, 5, 3), QDate(2024, 5, 4), QDate(2024, 5, 6), QDate(2024, 5, 7),
                                   QDate(2024, 5, 8), QDate(2024, 5, 9)}));
}

TEST(SalesReports, ManyDaysDecodedTogetherMatchDecodingEachInTurn) {
    // Days of different sizes (so threads finish out of order), with every
    // outcome a day can have: a point, no report, and each kind of failure.
    QList<ReportDecoding::SalesDay> days;
    const QDateTime start(QDate(2024, 5, 1), QTime(7, 0), Qt::UTC);
    for (int i = 0; i < 40; ++i) {
        QByteArray report = salesHeader().join('\t').toUtf8() + '\n';
        // The remainders mix product types, negative and zero units, two ways of writing proceeds
        // and a lower-case currency, so the comparison covers more than one path through the
        // reader.
        for (int row = 0; row < 1 + (i * 53) % 400; ++row) {
            report += salesRow(row % 3 ? "1" : "IA1", QString::number(row % 7 - 1), row % 2 ? "0.70" : "1.4e0", "EUR",
                               row % 5 ? "USD" : "eur", QString::number(100 + row % 4), QStringLiteral("App %1").arg(row % 4))
                          .join('\t')
                          .toUtf8() +
                      '\n';
        }
        QByteArray body = gzip(report);
        if (i == 7) body = gzip(QByteArray());                       // no report that day
        if (i == 13) body = report;                                  // served uncompressed
        if (i == 21) body = gzip("Units\t\xff\xfe\n1\t2\n");         // not UTF-8
        // Six bytes from the end lies within the CRC, which fills the eighth to the fifth byte
        // from the end.
        if (i == 30) body[body.size() - 6] = static_cast<char>(body[body.size() - 6] ^ 0x01);   // a damaged checksum
        days.append({body, start.addDays(i), start.addDays(i).date().toString(Qt::ISODate)});
    }
    // The results have to be the same for each thread count, so one of them can't depend on which
    // thread finished first.
    for (const int threads : {0, 1, 3}) {
        const auto together = ReportDecoding::decodeSalesDays(days, threads);
        ASSERT_EQ(together.size(), days.size());
        for (qsizetype i = 0; i < days.size(); ++i) {
            // The reference is the same day decoded by itself, with the same body, date and day
            // text; the day text matters because error messages name it.
            const auto alone = ReportDecoding::decodeSalesDay(days[i].body, days[i].day, days[i].dayText);
            EXPECT_EQ(together[i].error, alone.error) << i;
            ASSERT_EQ(together[i].point.has_value(), alone.point.has_value()) << i;
            if (!alone.point) continue;
            SalesPoint expected = *alone.point;
            expected.id = together[i].point->id;   // a fresh identifier per record
            EXPECT_EQ(*together[i].point, expected) << i;
        }
        // A day without a report has neither a point nor an error, which is how callers tell it
        // from a failure.
        EXPECT_FALSE(together[7].point || together[7].error);
        EXPECT_TRUE(together[21].error && together[21].error->contains("UTF-8"));
        EXPECT_TRUE(together[30].error && together[30].error->contains(days[30].dayText));
        // Guards the comparison itself: if both ways gave empty points, the loop above would pass
        // without having compared anything.
        EXPECT_GT(together[12].point->units, 0);
    }
    EXPECT_TRUE(ReportDecoding::decodeSalesDays({}).isEmpty());
}

TEST(SalesReports, CellsAndNumbersReadAsTheGeneralRulesReadThem) {
    // Rows split at every tab, whatever the cell lengths around the
    // eight-byte steps of the scan, with and without a cell limit.
    const QList<QByteArray> lines = {"", "\t", "a", "a\tb", "\t\t\t\t\t\t\t\t\t", "12345678\t", "1234567\t8\t\t",
                                     "APPLE\tUS\tDeveloper\t1F\t0.70\tEUR\t\xc3\xa9t\xc3\xa9\t\tlast cell, longer than a word"};
    for (const QByteArray &line : lines) {
        const QList<QByteArray> expected = line.split('\t');
        for (const qsizetype limit : {qsizetype(1), qsizetype(3), std::numeric_limits<qsizetype>::max()}) {
            ReportDecoding::Cells cells;
            ReportDecoding::splitCells(line, cells, limit);
            const qsizetype wanted = std::min<qsizetype>(expected.size(), limit);
            // With a limit the splitter may return more cells than asked for, so the size is only
            // a lower bound and the comparison covers the first `wanted` cells.
            ASSERT_GE(cells.size(), wanted) << line.toStdString();
            for (qsizetype i = 0; i < wanted; ++i) EXPECT_EQ(cells[i], expected[i]) << line.toStdString() << " cell " << i;
        }
    }
    // Short plain decimals take a quicker path than the rest: both give the
    // correctly rounded value from_chars gives, or nothing.
    const QList<QByteArray> numbers = {"0", "-0", "3", "-1", "0.70", "1.", ".5", "9.99", "123456789012345", "1234567890123456",
                                       "0.1000000000000001", "-999999999999.999", "+2", "1e3", "1E-2", "00012", "",
                                       ".", "-", "+", "+-1", "1.2.3", "1,234", " 1", "1 ", "0x10", "nan", "inf", "1e999"};
    for (const QByteArray &number : numbers) {
        // from_chars doesn't accept a leading plus, while readDecimal does, so the reference steps
        // over it. It stays in front of a minus, which makes "+-1" unreadable for both.
        const char *begin = number.constData() + (number.startsWith('+') && number.size() > 1 && number[1] != '-');
        double expected = 0;
        const auto [at, error] = std::from_chars(begin, number.constData() + number.size(), expected);
        // The number must use up the whole cell and be finite: "1,234" stops at the comma and
        // "1.2.3" at the second point, while "nan" and "inf" are read by from_chars but turned
        // down here.
        const bool readable = !number.isEmpty() && error == std::errc() && at == number.constData() + number.size() &&
                              std::isfinite(expected) && !(number.startsWith('+') && number.size() > 1 && number[1] == '-');
        const auto value = ReportDecoding::readDecimal(number);
        ASSERT_EQ(value.has_value(), readable) << number.toStdString();
        if (value) {
            EXPECT_EQ(*value, expected) << number.toStdString();
            // −0 equals 0 in the comparison above, so a lost sign would go unnoticed without this
            // check.
            EXPECT_EQ(std::signbit(*value), std::signbit(expected)) << number.toStdString();
        }
    }
}

namespace {

// A day's point read the plain way: every line, every cell, then the columns
// picked out. The reading the sales reader does in one pass must agree with it.
SalesPoint pointReadCellByCell(const QByteArray &report, const QDateTime &day) {
    SalesPoint point;
    point.date = day;
    ReportDecoding::Cells cells;
    std::optional<qsizetype> units, proceeds, type, proceedsCurrency, customerCurrency, app, title;
    bool header = true, usable = true;
    double unitTotal = 0;
    QMap<QString, double> appUnits, currencies;
    QList<QString> currencyOrder;
    ReportDecoding::forEachLine(report, [&](QByteArrayView line) {
        ReportDecoding::splitCells(line, cells);
        // The first column with the name wins when a header repeats one, and a missing name gives
        // no position.
        const auto column = [&](const char *name) -> std::optional<qsizetype> {
            for (qsizetype i = 0; i < cells.size(); ++i)
                if (cells[i] == QByteArrayView(name)) return i;
            return std::nullopt;
        };
        if (std::exchange(header, false)) {
            units = column("Units"), proceeds = column("Developer Proceeds"), type = column("Product Type Identifier");
            proceedsCurrency = column("Currency of Proceeds"), customerCurrency = column("Customer Currency");
            app = column("Apple Identifier"), title = column("Title");
            usable = units && proceeds && type;
            // Ending the walk here is essential when a needed column is missing: the code for the
            // rows below reads the three positions without checking them again.
            return usable;
        }
        // A row must reach the furthest of the three needed columns; with positions 0, 2 and 5 it
        // needs at least six cells. The optional columns are read through cellAt, so a row may end
        // before them.
        if (cells.size() <= std::max({*units, *proceeds, *type})) return true;
        const double rowUnits = ReportDecoding::readDecimal(cells[*units]).value_or(0);
        const QByteArrayView kind = cells[*type];
        // These types count as units. Other types, such as IA1, skip this block but still add
        // their proceeds below.
        if (kind == "1" || kind == "1F" || kind == "1T" || kind == "F1" || kind == "7F") {
            unitTotal += rowUnits;
            if (const auto id = ReportDecoding::cellAt(cells, app); !id.isEmpty()) {
                appUnits[QString::fromUtf8(id)] += rowUnits;
                // A later title replaces an earlier one, but an empty one doesn't erase it.
                if (const auto name = ReportDecoding::cellAt(cells, title); !name.isEmpty())
                    point.titlesByApp[QString::fromUtf8(id)] = QString::fromUtf8(name);
            }
        }
        const double amount = ReportDecoding::readDecimal(cells[*proceeds]).value_or(0) * rowUnits;
        QByteArrayView currency = ReportDecoding::cellAt(cells, proceedsCurrency);
        // The row's proceeds are left out when it names no currency of proceeds and has no cell
        // for the customer's. A customer cell that is present but empty still counts, and files
        // the amount under an empty name.
        if (currency.isEmpty() && !ReportDecoding::hasCell(cells, customerCurrency)) return true;
        if (currency.isEmpty()) currency = ReportDecoding::cellAt(cells, customerCurrency);
        const QString cell = QString::fromUtf8(currency);
        // Totals are kept by the currency as written, so "USD" and "usd" stay apart until the end.
        // The order of first appearance is noted because the map would sort them, and adding
        // doubles in another order can change the last digit.
        if (!currencies.contains(cell)) currencyOrder.append(cell);
        currencies[cell] += amount;
        return true;
    });
    point.units = std::llround(unitTotal);
    for (auto it = appUnits.cbegin(); it != appUnits.cend(); ++it) point.unitsByApp[it.key()] = std::llround(it.value());
    for (const auto &cell : currencyOrder) {
        // Spellings that differ only in case are joined here, in the order they were first met.
        // The points are compared exactly, so the reader has to add them up in the same order.
        point.proceedsByCurrency[cell.toUpper()] += currencies.value(cell);
        if (cell.toUpper() == QStringLiteral("USD")) point.proceeds += currencies.value(cell);
    }
    return point;
}

}

// Reports of every shape, made at random (the same each run): rows shorter
// and longer than the columns read, empty cells and lines, CR LF and stray
// CRs, a last line without a line end, columns in any order, cells that end
// exactly on the sixteen-byte steps of the scan.
TEST(SalesReports, TheOnePassReadingAgreesWithReadingEveryLineAndCell) {
    std::mt19937 random(20240509);
    // Returns one element by value, chosen with equal chance; std::size lets it take the plain
    // arrays below.
    const auto pick = [&random](const auto &list) { return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(random)]; };
    const char *const names[] = {"Units", "Developer Proceeds", "Product Type Identifier", "Currency of Proceeds", "Customer Currency",
                                 "Apple Identifier", "Title", "Provider", "SKU", "Country Code"};
    // One cell holds exactly sixteen bytes and another ends in a carriage return, which becomes
    // part of the line end when it comes last before a line feed. "USD" and "usd" make the reader
    // join two spellings.
    const char *const values[] = {"", "1", "1F", "1T", "F1", "7F", "IA1", "3", "-1", "12", "0.70", "2.5e1", "1234567890123456",
                                  "USD", "usd", "EUR", "111", "222", "1400000001", "Focus", "Focus Pro Max Deluxe", "x\r", "\xc3\xa9t\xc3\xa9"};
    const char *const lineEnds[] = {"\n", "\r\n", "\n\n", "\r\r\n", "\n\r\n"};
    const QDateTime day(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC);
    for (int round = 0; round < 400; ++round) {
        QList<QByteArray> columns;
        for (const char *name : names)
            if (random() % 8) columns.append(name);
        std::shuffle(columns.begin(), columns.end(), random);
        QByteArray report = (random() % 5 == 0 ? "\xEF\xBB\xBF" : "") + columns.join('\t') + pick(lineEnds);
        const int rows = int(random() % 40);
        for (int row = 0; row < rows; ++row) {
            QList<QByteArray> cells;
            // A row has between none and three more cells than there are columns, which covers
            // both rows cut short and rows running on past the header.
            const int count = int(random() % (columns.size() + 4));
            for (int cell = 0; cell < count; ++cell) cells.append(pick(values));
            report += cells.join('\t');
            if (row + 1 < rows || random() % 3) report += pick(lineEnds);
        }
        // Prints the report when a check fails; without it a failing round couldn't be told from
        // the other 399.
        SCOPED_TRACE(report.toStdString());
        const auto read = ASCService::parseSalesReport(report, day);
        ASSERT_TRUE(read);
        SalesPoint expected = pointReadCellByCell(report, day);
        // Each point gets an identifier of its own, so it is copied over before the comparison;
        // all the other fields have to match.
        expected.id = read->id;
        EXPECT_EQ(*read, expected);
    }
}

// A report naming many apps and currencies (past the few a short list holds)
// totals each one as one naming a handful does, in the order first met.
TEST(SalesReports, ManyDistinctAppsAndCurrenciesAreEachTotalled) {
    QList<QStringList> lines{salesHeader()};
    for (int row = 0; row < 3000; ++row) {
        // 7 has no factor in common with 400, nor 3 with 40, so the remainders run through all 400
        // apps and all 40 currencies in a scattered order before they repeat.
        const int app = (row * 7) % 400, currency = (row * 3) % 40;
        lines.append(salesRow(QStringLiteral("1"), QString::number(row % 5 + 1), QStringLiteral("0.50"), QStringLiteral("C%1").arg(currency),
                              QStringLiteral("C%1").arg(currency), QString::number(1000 + app), QStringLiteral("App %1").arg(app)));
    }
    const QByteArray report = tsv(lines);
    const QDateTime day(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC);
    const auto read = ASCService::parseSalesReport(report, day);
    ASSERT_TRUE(read);
    SalesPoint expected = pointReadCellByCell(report, day);
    expected.id = read->id;
    EXPECT_EQ(read->unitsByApp.size(), 400);
    EXPECT_EQ(read->proceedsByCurrency.size(), 40);
    EXPECT_EQ(*read, expected);
}

// Helpers decode only when there is enough text to repay them (each faults in
// buffers of its own): by the sizes the gzip trailers state.
TEST(SalesReports, SmallFetchesAreDecodedOnFewerThreads) {
    // The filler compresses to almost nothing, so the packed size says little about the work to
    // come; the text size in the gzip trailer is what sets the two kinds of day apart.
    const auto day = [](int rows) { return gzip(tsv({salesHeader()}) + QByteArray(rows * 128, 'x')); };
    const QByteArray small = day(100), large = day(20'000);   // 13 KB and 2.6 MB of text
    EXPECT_EQ(ReportCore::statedTextSize(std::string_view(large.constData(), size_t(large.size()))),
              std::uint64_t(20'000 * 128 + tsv({salesHeader()}).size()));
    // Without a gzip trailer to read, the length of the body itself is the text size.
    EXPECT_EQ(ReportCore::statedTextSize("plain text"), std::uint64_t(10));
    const auto threads = [](const QList<QByteArray> &days, int available) {
        std::vector<std::string_view> views;
        // The views point into `days`, which lives until the call has returned, so nothing is
        // copied.
        for (const auto &d : days) views.emplace_back(d.constData(), size_t(d.size()));
        return ReportCore::threadsFor(views, available);
    };
    // Thirty small days hold about 390 KB of text together, which is still too little for a second
    // thread. Thirty large ones hold about 77 MB, enough for several, up to the number available.
    EXPECT_EQ(threads(QList<QByteArray>(30, small), 8), 1);
    EXPECT_EQ(threads({large}, 8), 1);
    EXPECT_GT(threads(QList<QByteArray>(30, large), 8), 2);
    EXPECT_LE(threads(QList<QByteArray>(30, large), 8), 8);
    EXPECT_EQ(threads(QList<QByteArray>(30, large), 1), 1);
    EXPECT_EQ(threads(QList<QByteArray>(2, large), 8), 2);   // never more threads than days
    // Without any days the answer is still one thread, never zero.
    EXPECT_EQ(threads({}, 8), 1);
}

// A file whose trailer claims far more text than it holds (a hostile or broken
// download) is refused, and the room made after the claim is not made resident
// beyond what was written: a few such days decoded side by side can't take
// hundreds of megabytes each.
TEST(SalesReports, ATrailerClaimingHugeTextCostsOnlyTheMemoryWritten) {
    std::mt19937 random(7);
    QByteArray noise(256 * 1024, Qt::Uninitialized);   // incompressible, so deflate may expand it a thousandfold
    for (auto &byte : noise) byte = char(random());
    QByteArray body = gzip(noise);
    // 96 MiB is about 384 times the size of the packed noise, a ratio deflate can reach, so the
    // claim can't be dismissed from the sizes alone.
    const quint32 claimed = 96u * 1024 * 1024;
    // The text length is the last four bytes of a gzip file, lowest byte first. The compressed
    // data and the CRC stay as they were.
    for (int i = 0; i < 4; ++i) body[body.size() - 4 + i] = char(claimed >> (8 * i));

    ReportCore::Buffer buffer;
    const std::string_view view(body.constData(), size_t(body.size()));
    // Inflating ends after 256 KiB, far from the 96 MiB claimed, and a text that doesn't match the
    // claim is a failure.
    EXPECT_FALSE(ReportCore::inflateWhole(view, buffer));
    ASSERT_GE(buffer.capacity(), size_t(claimed));   // the room was made after the claim
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // mincore fills in one byte per memory page, so the capacity is rounded up to whole pages.
    std::vector<unsigned char> resident((buffer.capacity() + page - 1) / page);
    // The call accepts only an address at the start of a page, so this also relies on the buffer
    // beginning on one.
    ASSERT_EQ(mincore(buffer.data(), buffer.capacity(), resident.data()), 0);
    // The lowest bit of each byte tells whether that page is in memory; the other bits mean
    // nothing here.
    const auto pages = std::count_if(resident.begin(), resident.end(), [](unsigned char p) { return p & 1; });
    // The bound leaves ample room above the 256 KiB written but is a twelfth of the claim, so
    // filling or clearing the whole buffer would go past it.
    EXPECT_LE(size_t(pages) * page, 8u * 1024 * 1024);

    // The streaming decoder says why, and the app reports the day as damaged.
    EXPECT_FALSE(ReportCore::inflateStream(view, buffer).empty());
    const auto decoded = ReportDecoding::decodeSalesDay(body, QDateTime(QDate(2024, 5, 9), QTime(12, 0), Qt::UTC), QStringLiteral("May 9"));
    EXPECT_FALSE(decoded.point);
    ASSERT_TRUE(decoded.error);
    EXPECT_TRUE(decoded.error->contains(QStringLiteral("couldn't be decompressed"))) << decoded.error->toStdString();
}
